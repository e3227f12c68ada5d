// The files a project's scenes and layer animations load besides themselves: the names
// under which the loader asks for their textures. Shared by the loader, which checks them
// before anything loads, and by velmora-project check, which reports every missing one.
#pragma once
#include <string>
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
// The first of the files that is missing, or "".
std::string VqxFirstMissing(const std::vector<std::string>& files);
