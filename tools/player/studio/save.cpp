// The studio's save places and atomic writes.
#include "tools/player/studio/save.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

// Plans where a save goes and writes each file so that the old one stays until the new one is
// complete. A pack comes first: "demo.pack" saves into "demo-studio" beside it unless a save
// folder is given. Otherwise a JSON entry keeps its place and ignores the save folder.
StudioSavePlan StudioPlanSave(const fs::path& folder, const fs::path& pack, const std::string& entry,
                              const std::string& saveFolder) {
  const fs::path stem = fs::path(entry).filename().stem();
  fs::path json = stem, tracks = stem;
  json += ".json";
  tracks += ".rocket";
  if (!pack.empty()) {
    fs::path into = pack.parent_path() / pack.stem();
    into += "-studio";
    const fs::path target = saveFolder.empty() ? into : fs::path(saveFolder);
    return {target / json, target / tracks, target};
  }
  const bool isJson = fs::path(entry).extension() == ".json";
  const fs::path target = isJson || saveFolder.empty() ? folder : fs::path(saveFolder);
  return {target / (isJson ? fs::path(entry) : json), target / tracks, {}};
}

bool StudioWriteFile(const fs::path& path, const std::string& text, std::string* error) {
  fs::path temporary = path;
  temporary += ".tmp";
  std::error_code failed;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), failed);
  {
    // The block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings out write errors, such as a full disk, before good is asked.
    out.flush();
    if (!out.good()) {
      *error = "cannot write " + temporary.string();
      fs::remove(temporary, failed);
      return false;
    }
  }
  fs::rename(temporary, path, failed);
  if (!failed) return true;
  *error = "cannot replace " + path.string() + ": " + failed.message();
  fs::remove(temporary, failed);
  return false;
}
