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
#include "runtime/binding.h"
#include "tools/common/project_source.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultMusic[] = "music.ogg";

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

std::map<std::string, fs::file_time_type> PlayerSession::Scan() const {
  std::map<std::string, fs::file_time_type> stamps;
  std::error_code failed;
  if (!pack_.empty()) {
    stamps[pack_.string()] = fs::last_write_time(pack_, failed);
    return stamps;
  }
  for (auto it = fs::recursive_directory_iterator(folder_, failed); !failed && it != fs::recursive_directory_iterator();
       it.increment(failed)) {
    if (!it->is_regular_file(failed)) continue;
    stamps[fs::relative(it->path(), folder_, failed).generic_string()] = it->last_write_time(failed);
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
  const std::string name = fs::path(entry_).filename().replace_extension(".json").string();
  if (VqxFromJson(json, name.c_str(), &fresh, &failure) != 0) {
    *error = EngineErrorText(failure);
    return false;
  }
  if (sameResources(project_, fresh)) {
    std::swap(fresh.scenes, project_.scenes);
    std::swap(fresh.layers, project_.layers);
  } else if (VqxLoadResources(&fresh, &failure) != 0) {
    *error = EngineErrorText(failure);
    VqxFree(&fresh);
    return false;
  }
  VqxReleaseProject(&project_);
  project_ = fresh;
  return true;
}
