// Scene configuration files (camera lens values and named materials, objects and lights
// tuned without re-exporting the scene) and the mesh-text export. The text format is
// described in config.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/scene/scene.h"

// Applies every line of the file to the scene, then sets maxpass to the largest passno.
// -1 with the framework's error set and the reason in error (when given: file is the
// path, what a text naming it) when the file does not open or an object integer is
// malformed; lines before a malformed one stay applied.
int32_t ReadSceneConfig(_3DK_SCENE* scene, const char* path, EngineError* error = nullptr);
// As ReadSceneConfig; lines that are accepted but doubtful (no such setting or key, a name
// no element has, a value that is not a number or flag) add "PATH, line N: why" to warnings.
int32_t ReadSceneConfigWarning(_3DK_SCENE* scene, const char* path, EngineError* error,
                               std::vector<std::string>* warnings);
// Writes a configuration file for the scene, with its explanatory comment lines; -1 with
// the reason in error (when given) when the file cannot be written.
int32_t WriteSceneConfig(const _3DK_SCENE* scene, const char* path, EngineError* error = nullptr);
// One line of a configuration file holding the stored value of a configuration field
// (a chunk id of fields.h whose table row has a config place): "key=value" for a scene
// field, "section(name).key=value" for the material, object or light of the index, which
// the caller keeps in range; with its line end. "" for other chunks.
std::string SceneConfigLine(const _3DK_SCENE* scene, uint8_t chunk, int32_t index);
// Writes path + "v" (every object's vertices) and path + "f" (every object's faces); -1
// with the reason in error (when given) when one cannot be written.
int32_t ExportMeshText(const _3DK_SCENE* scene, const char* path, EngineError* error = nullptr);
