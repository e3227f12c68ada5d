// The files a project's scenes and layer animations load besides themselves: the names
// under which the loader asks for their textures. Shared by the loader, which checks them
// before anything loads, and by velmora-project check, which reports every missing one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"

struct ife_interface;

inline constexpr const char* kVqxDataFolder = "data/";
inline constexpr const char* kVqxTextureFolder = "textures";
inline constexpr const char* kVqxConfigSuffix = ".cfg";

// "textures/NAME" for every colour, environment and sprite texture the scene loads ("$framebuffer$.jpg" is none).
std::vector<std::string> VqxSceneTextures(const _3DK_SCENE& scene);
// "textures/NAME" for every layer that names an image file (not "white.tga", "RT", "GLOW" or "BUF...").
std::vector<std::string> VqxLayerTextures(const ife_interface& ife);
// The configuration file names of a scene file "data/NAME.EXT": "data/NAME.cfg" first, then
// "data/NAME.EXT.cfg" (one name when the scene file has no extension).
std::vector<std::string> VqxSceneConfigNames(const std::string& scenePath);
// The scene's configuration file that exists, or "" for none. When both names exist the
// first is used and `warning` says that the other is ignored.
std::string VqxSceneConfig(const std::string& scenePath, std::string* warning);

// For a scene or layer path whose file name still holds "/" or ":" (only the text after
// the last backslash names the file in data/): a hint how to write it; else "".
std::string VqxPathHint(std::string_view path);

// The first of the files that is missing, or "".
std::string VqxFirstMissing(const std::vector<std::string>& files);
