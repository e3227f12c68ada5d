// Where the scene tool looks for and writes a scene's textures unless told otherwise.
#pragma once
#include <filesystem>
#include <string>

// The folder "textures" beside the scene file.
inline std::string TexturesBeside(const std::string& scenePath) {
  return (std::filesystem::path(scenePath).parent_path() / "textures").string();
}
