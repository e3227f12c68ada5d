// velmora-player's project: mounting, loading, and reloading changed files.
#include "tools/player/session.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/effects/json.h"
#include "engine/effects/loader.h"
#include "engine/effects/operators.h"
#include "engine/effects/player.h"
#include "framework/base/file.h"
#include "framework/base/mem.h"
#include "runtime/binding.h"
#include "tools/common/project_source.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultMusic[] = "music.ogg";
// The folders the loader reads a project's files from.
const char* const kWatchedFolders[] = {"data", "textures", "shaders"};

// Loads the project entry; false with the engine's error text.
bool loadEntry(const std::string& entry, VQX_Project* project, std::string* error) {
  EngineError failure;
  if (VqxLoadProject(project, entry.c_str(), &failure) == 0) return true;
  *error = EngineErrorText(failure);
  return false;
}

bool samePaths(const ShortString* a, const ShortString* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (a[i].view() != b[i].view()) return false;
  return true;
}

bool hasPictures(const VQX_Project& project) {
  for (int32_t i = 0; i < project.operatorcount; ++i)
    if (project.operators[i].type == VQX_OP_PICTURE) return true;
  return project.pictures != nullptr;
}

// Whether the fresh records can take over the loaded scenes and layer animations as they are.
bool sameResources(const VQX_Project& loaded, const VQX_Project& fresh) {
  return loaded.scenecount == fresh.scenecount && loaded.layercount == fresh.layercount &&
         samePaths(loaded.scenepaths, fresh.scenepaths, fresh.scenecount) &&
         samePaths(loaded.layerpaths, fresh.layerpaths, fresh.layercount) && !hasPictures(loaded) &&
         !hasPictures(fresh);
}

}  // namespace

bool PlayerSession::Mount(const PlayerOptions& options, std::string* error) {
  ProjectSource source;
  if (!MountProjectSource(LaunchPath(options.project.c_str()), options.projectName, &source, error)) return false;
  folder_ = source.folder;
  pack_ = source.pack;
  entry_ = source.entry;
  return true;
}

bool PlayerSession::Load(std::string* error) {
  if (!loadEntry(entry_, &project_, error)) return false;
  PlayerWarmProject(&project_);
  return true;
}

void PlayerSession::Release() { VqxReleaseProject(&project_); }

std::string PlayerSession::TrackEntry() const {
  if (!pack_.empty()) {
    std::error_code failed;
    if (fs::is_regular_file(TrackPath(), failed)) return TrackPath().string();
  }
  return fs::path(entry_).replace_extension(".rocket").string();
}

fs::path PlayerSession::TrackPath() const {
  const fs::path name = fs::path(entry_).filename().replace_extension(".rocket");
  return (pack_.empty() ? folder_ : pack_.parent_path()) / name;
}

int32_t PlayerSession::Length() const {
  int32_t end = 0;
  for (int32_t i = 0; i < project_.operatorcount; ++i)
    for (int32_t k = 0; k < project_.operators[i].keycount; ++k) end = std::max(end, project_.operators[i].keys[k].end);
  return end;
}

std::string PlayerSession::Music(const PlayerOptions& options) const {
  if (!options.music.empty()) {
    if (SYS_FileExist(options.music.c_str()) == 0) return options.music;
    return LaunchPath(options.music.c_str());
  }
  return SYS_FileExist(kDefaultMusic) == 0 ? kDefaultMusic : "";
}

// The watched files of a folder: its project file, its track file, and everything in the
// folders the loader reads from (scenes with their configuration files and layer
// animations in data/, pictures and scene textures in textures/, the post-effect shaders
// in shaders/). Anything else there (captured frames, logs, redirected output) is not
// the project's and must not make it reload; nor is the music, which a reload does not
// read again.
std::map<std::string, fs::file_time_type> PlayerSession::Scan() const {
  std::map<std::string, fs::file_time_type> stamps;
  auto stamp = [&stamps](const fs::path& path, const std::string& name) {
    std::error_code failed;
    if (fs::is_regular_file(path, failed)) stamps[name] = fs::last_write_time(path, failed);
  };
  const std::string trackName = TrackPath().filename().string();
  if (!pack_.empty()) {
    stamp(pack_, pack_.string());
    stamp(TrackPath(), trackName);  // a loose track file beside the pack wins over the pack's
  } else {
    const std::string project = fs::path(entry_).filename().string();
    for (const std::string& name : {project, trackName}) stamp(folder_ / name, name);
    for (const char* sub : kWatchedFolders) {
      std::error_code failed;
      for (auto it = fs::recursive_directory_iterator(folder_ / sub, failed);
           !failed && it != fs::recursive_directory_iterator(); it.increment(failed))
        stamp(it->path(), (fs::path(sub) / it->path().lexically_relative(folder_ / sub)).generic_string());
    }
  }
  return stamps;
}

void PlayerSession::Watch() { stamps_ = Scan(); }

std::vector<std::string> PlayerSession::Changed() {
  std::map<std::string, fs::file_time_type> now = Scan();
  std::vector<std::string> changed;
  for (const auto& [name, stamp] : now) {
    auto old = stamps_.find(name);
    if (old == stamps_.end() || old->second != stamp) changed.push_back(name);
  }
  for (const auto& [name, stamp] : stamps_)
    if (!now.count(name)) changed.push_back(name);
  stamps_ = std::move(now);
  return changed;
}

void PlayerSession::TrackFileWritten() {
  std::error_code failed;
  const fs::file_time_type stamp = fs::last_write_time(TrackPath(), failed);
  if (!failed) stamps_[TrackPath().filename().string()] = stamp;
}

bool PlayerSession::Reload(const std::vector<std::string>& changed, std::string* error, bool* shadersRebuilt) {
  if (!pack_.empty()) {
    // A pack changes as a whole: mount it anew and read everything again.
    SYS_FileUnmountAll();
    if (SYS_FilePackOpen(pack_.string().c_str()) != 0) {
      *error = pack_.string() + " cannot be mounted: " + SYS_FilePackWhy();
      return false;
    }
    VqxEvictAll();
  }
  bool shaders = !pack_.empty();
  for (const std::string& name : changed) {
    VqxEvictFile(name);
    if (name.rfind("shaders/", 0) == 0) shaders = true;
  }
  if (shaders) PlayerLoadPostPrograms();
  if (shadersRebuilt) *shadersRebuilt = shaders;
  VQX_Project fresh;
  if (!loadEntry(entry_, &fresh, error)) return false;
  VqxReleaseProject(&project_);
  project_ = fresh;
  PlayerWarmProject(&project_);
  return true;
}

bool PlayerSession::Apply(std::string_view json, std::string* error) {
  VQX_Project fresh;
  EngineError failure;
  if (VqxFromJson(json, jsonName().c_str(), &fresh, &failure) != 0) {
    *error = EngineErrorText(failure);
    return false;
  }
  return adopt(&fresh, error);
}

bool PlayerSession::ApplyOperators(const std::vector<OperatorRecord>& records, std::string* error) {
  VQX_Project fresh;
  if (VqxCopyRecords(project_, &fresh) != 0) {
    *error = "no memory for a copy of the project";
    return false;
  }
  for (const OperatorRecord& record : records) {
    if (!replaceOperator(&fresh, record, error)) {
      VqxFree(&fresh);
      return false;
    }
  }
  return adopt(&fresh, error);
}

std::string PlayerSession::jsonName() const { return fs::path(entry_).filename().replace_extension(".json").string(); }

bool PlayerSession::replaceOperator(VQX_Project* project, const OperatorRecord& record, std::string* error) const {
  if (record.index < 0 || record.index >= project->operatorcount) {
    *error = "there is no operator " + std::to_string(record.index) + "; the project has " +
             std::to_string(project->operatorcount);
    return false;
  }
  VQX_Operator op;
  EngineError failure;
  if (VqxOperatorFromJson(record.json, jsonName().c_str(), record.index, &op, &failure) != 0) {
    *error = EngineErrorText(failure);
    return false;
  }
  SYS_MemFree(&project->operators[record.index].keys);
  project->operators[record.index] = op;
  return true;
}

// Takes fresh records over as the project, keeping the loaded scenes and layer animations
// when they stay the same.
bool PlayerSession::adopt(VQX_Project* fresh, std::string* error) {
  EngineError failure;
  if (sameResources(project_, *fresh)) {
    std::swap(fresh->scenes, project_.scenes);
    std::swap(fresh->layers, project_.layers);
  } else if (VqxLoadResources(fresh, &failure) != 0) {
    *error = EngineErrorText(failure);
    VqxFree(fresh);
    return false;
  }
  VqxReleaseProject(&project_);
  project_ = *fresh;
  *fresh = VQX_Project{};
  return true;
}
