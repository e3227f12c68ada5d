// Finding an effect project in a folder or a pack.
#include "tools/common/project_source.h"

#include <system_error>
#include <vector>

#include "framework/base/file.h"

namespace fs = std::filesystem;

namespace {

// The project entry of the mounted pack: the one named, or its only .vqx or .json entry.
bool findInPack(const std::string& wanted, std::string* entry, std::string* error) {
  // Reads the first mounted pack, so the caller must have opened the pack before. With no pack the
  // loop is skipped and the search ends in an error.
  SYS_Pack* pack = SYS_PackGetFirst();
  std::vector<std::string> candidates;
  for (int32_t i = 0; pack && i < SYS_PackGetCount(pack); ++i) {
    SYS_PackEntryInfo_t info{};
    if (SYS_PackGetEntry(pack, i, &info) != 0) continue;
    const std::string name = info.name;
    // A wanted name must match the whole entry name and may have any extension; without one, the
    // extension decides.
    if (!wanted.empty() ? name == wanted : IsProjectName(name)) candidates.push_back(name);
  }
  if (candidates.size() == 1) {
    *entry = candidates[0];
    return true;
  }
  *error = !wanted.empty() ? "the pack holds no entry " + wanted
           : candidates.empty()
               ? std::string("the pack holds no .vqx or .json project")
               : "the pack holds " + std::to_string(candidates.size()) + " projects; name one with -project";
  return false;
}

}  // namespace

bool IsProjectName(const std::string& name) {
  // The size test guards the subtraction, which would wrap around for a name shorter than the
  // ending. The match is case-sensitive.
  auto endsWith = [&](const std::string& end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(".vqx") || endsWith(".json");
}

bool MountProjectSource(const fs::path& path, const std::string& wanted, ProjectSource* source, std::string* error) {
  *source = ProjectSource{};
  std::error_code failed;
  // The error_code overload keeps a missing or unreadable path from throwing; it then counts as
  // not a file.
  if (!fs::is_regular_file(path, failed)) {
    *error = path.string() + " is not a file";
    return false;
  }
  if (IsProjectName(path.filename().string())) {
    // A bare "demo.vqx" has an empty parent path, so the current folder is mounted instead. The
    // entry keeps the path as given: "fx/demo.vqx" mounts "fx" and names "fx/demo.vqx". The wanted
    // name plays no part for a project file.
    source->folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    source->entry = path.string();
    if (SYS_FilePackOpen(source->folder.string().c_str()) == 0) return true;
    *error = "the folder " + source->folder.string() + " cannot be mounted";
    return false;
  }
  source->pack = path;
  if (SYS_FilePackOpen(path.string().c_str()) != 0) {
    *error = path.string() + " is neither a project (.vqx, .json) nor a pack: " + SYS_FilePackWhy();
    return false;
  }
  // Must follow the successful open above, since the search goes through the mounted pack.
  return findInPack(wanted, &source->entry, error);
}
