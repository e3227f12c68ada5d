// The resource half of effect projects: the process-wide scene cache (a scene file used
// by several projects, or twice in one, is read once and its arrays shared), loading
// everything a project names (scenes with their configuration files, textures and
// particle pools; layer animations), releasing it again, and forgetting cached files
// that changed on disk so that the next load reads them anew.
//
// Files resolve through the framework's files, in a folder or a pack alike: "data/" +
// name for scenes, their configuration files ("data/NAME.cfg" for the scene file
// "data/NAME.3dk", or the older "data/NAME.3dk.cfg") and layer animations,
// "textures/" for textures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effects/project.h"
#include "engine/error.h"

enum {
  kVqxSceneCacheSlots = 256,  // distinct scene files held at one time
  kVqxParticlePool = 5000,    // particles of each loaded scene
};

// Forgets every cached scene, so the next load reads its file anew; a scene goes when
// the last project using it is released.
void VqxEmptySceneCache();
// Scene files the cache holds (still in use or not).
int32_t VqxSceneCacheCount();

// Reads the project (binary, or its JSON source when the path ends in ".json") and loads
// what it names. 0, or -1 with the reason in error (where: "Effect project PATH" when a
// file the project names failed); nothing stays loaded or allocated then.
int32_t VqxLoadProject(VQX_Project* project, const char* path, EngineError* error);
// Loads the scenes and layer animations of records read by VqxRead or VqxReadJson, with
// their textures through the engine's host. A missing or malformed file is an error, not
// the end of the program: 0, or -1 with the reason; the project's resources are released then.
int32_t VqxLoadResources(VQX_Project* project, EngineError* error);
// Releases the scenes (their shared arrays, particle pools and textures once, when the
// last project using them goes), the layer animations with their textures, and the records.
void VqxReleaseProject(VQX_Project* project);

// Forgets the cached copies of a file that changed: a scene or its configuration file
// ("data/NAME", "data/NAME.cfg") leaves the scene cache, a texture leaves the texture
// cache. Projects still using the old copies keep them until they are released.
void VqxEvictFile(const std::string& name);
// Forgets every cached scene and texture, as when the pack holding them changed.
void VqxEvictAll();

// Warnings about what a project loads or does that is accepted but likely a mistake
// (configuration lines that set nothing or read no number, a scene with two configuration
// files, operators the player skips), logged by their finders. VqxWarn keeps one; VqxTakeWarnings
// answers those kept since the last call, so a program can show each once.
void VqxWarn(const std::string& text);
std::vector<std::string> VqxTakeWarnings();
