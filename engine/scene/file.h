// Scene files: loading a scene from its chunk file (with the camera tangents and the
// preparation of prepare.h) and saving a scene as a chunk file. The format is described
// in file.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "engine/error.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"

enum {
  _3DK_CHUNK_HEADER = 20,  // tag "TK", type, id, count, size, packed size, index
  _3DK_MAJOR_VERSION = 1,
  _3DK_MINOR_VERSION = 2,  // files written by this engine; earlier ones lack neighbours
};

// Load and save flags.
enum : uint32_t {
  _3DK_LOAD_UNPREPARED = 1u,  // read and check the file, compute the camera tangents, no preparation
  _3DK_SAVE_PACKED = 1u,      // every array as a compressed block
};

// Fills a scene from the file (through the virtual file system), then computes the camera
// tangents and prepares the scene. The scene is zeroed first. A file that cannot be read or
// that breaks the format fails with -1, the framework's error set and the reason in error
// (when given: file is the path, what a text that names the file, the chunk and its
// offset); the scene is then zeroed again and holds no allocation. 0 when loaded.
int32_t LoadScene(_3DK_SCENE* scene, const char* path, EngineError* error = nullptr);
int32_t LoadSceneEx(_3DK_SCENE* scene, const char* path, uint32_t flags, EngineError* error = nullptr);
// Writes the whole scene in the writer's chunk order, payloads plain. 0, or -1 with the
// framework's error set and the reason in error (when given).
int32_t SaveScene(const _3DK_SCENE* scene, const char* path, EngineError* error = nullptr);
int32_t SaveSceneEx(const _3DK_SCENE* scene, const char* path, uint32_t flags, EngineError* error = nullptr);

// Receives every warning line of the loader (skipped chunks, size corruption), besides
// the log. Null switches it off.
typedef void (*SceneWarningHook_t)(const char* text);
void SceneSetWarningHook(SceneWarningHook_t hook);
// Writes one warning line of the engine ("[3dk] " + text) to the log and the hook.
void SceneWarning(const std::string& text);
