// Where the scene tool looks for and writes a scene's textures unless told otherwise: the
// same folder the effect player reads, so generate, import, render and the player agree.
#pragma once
#include <filesystem>
#include <string>

// A scene in a project's "data" folder has its textures in the project's "textures"
// folder (PROJECT/data/NAME.3dk -> PROJECT/textures); any other scene file has them in
// the folder "textures" beside it.
inline std::string TexturesBeside(const std::string& scenePath) {
  const std::filesystem::path folder = std::filesystem::path(scenePath).parent_path();
  if (folder.filename() == "data") return (folder.parent_path() / "textures").string();
  return (folder / "textures").string();
}
