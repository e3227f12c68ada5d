// Where a tool finds an effect project: a .vqx or .json file in a folder, or an entry of
// a pack (a named one, or the pack's only project).
#pragma once
#include <filesystem>
#include <string>

struct ProjectSource {
  std::filesystem::path folder;  // the folder that holds the project, or empty for a pack
  std::filesystem::path pack;    // the pack that holds it, or empty
  std::string entry;             // the project's name through the framework's files
};

// True for a project's file name (".vqx" or ".json").
bool IsProjectName(const std::string& name);

// Mounts the folder of a project file, or the pack, and names the project entry in it:
// the entry `wanted` when given, else the pack's only .vqx or .json entry. False with
// the reason.
bool MountProjectSource(const std::filesystem::path& path, const std::string& wanted, ProjectSource* source,
                        std::string* error);
