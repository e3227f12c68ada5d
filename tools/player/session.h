// velmora-player's running project: where it comes from (a folder or a pack), the loaded
// project, the frame it draws at a time, and its reload when files change on disk.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effects/project.h"
#include "tools/player/options.h"

class PlayerSession {
 public:
  // Mounts the folder or the pack of the project and finds the project in it. False with
  // the reason.
  bool Mount(const PlayerOptions& options, std::string* error);
  // Loads the project and draws it ahead once, leaving no trace. False with the reason.
  bool Load(std::string* error);
  void Release();

  VQX_Project* Project() { return &project_; }
  bool IsPack() const { return !pack_.empty(); }
  // The project file in its folder, or the pack.
  std::filesystem::path SourcePath() const { return pack_.empty() ? folder_ / entry_ : pack_; }
  // The folder that holds the project (empty for a pack) and the project's entry name.
  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& Entry() const { return entry_; }
  // Replaces the project by the records of the JSON text. With the same scenes and layer
  // animations and no pictures the loaded ones stay and only the operators change; else
  // everything loads anew, as a reload does. False with the reason (the project stays).
  bool Apply(std::string_view json, std::string* error);
  // One operator's record as JSON text, and its place in the project.
  struct OperatorRecord {
    int32_t index = 0;
    std::string json;
  };
  // As Apply, with the project as it is but for the operators replaced by these records.
  bool ApplyOperators(const std::vector<OperatorRecord>& records, std::string* error);
  // The project's track file through the framework's files: the project's name with
  // ".rocket" in its folder or pack; for a pack, a file of that name beside the pack wins.
  std::string TrackEntry() const;
  // Where the track file is written: beside the project, or beside the pack.
  std::filesystem::path TrackPath() const;
  // The latest key end of the project.
  int32_t Length() const;
  // The music to play: the -music file, else "music.ogg" in the folder or pack; "" for none.
  std::string Music(const PlayerOptions& options) const;

  // Takes the state of every file the project may load (the project file, its track file,
  // and data/, textures/ and shaders/; for a pack the pack and a track file beside it);
  // then Changed answers the files changed since, and Reload loads the project anew
  // (evicting those files from the caches), keeping the old project when the new one fails.
  // Like Load, a reload draws the new project ahead once, so that its first frames do not
  // wait for the GL driver.
  void Watch();
  std::vector<std::string> Changed();
  // The track file as the player itself just wrote it (for a sync editor): no change for
  // the watch to reload.
  void TrackFileWritten();
  // shadersRebuilt (when given) tells whether the post-effect shaders were built anew.
  bool Reload(const std::vector<std::string>& changed, std::string* error, bool* shadersRebuilt = nullptr);

 private:
  std::map<std::string, std::filesystem::file_time_type> Scan() const;
  std::string jsonName() const;
  bool replaceOperator(VQX_Project* project, const OperatorRecord& record, std::string* error) const;
  bool adopt(VQX_Project* fresh, std::string* error);

  std::filesystem::path folder_;  // the folder that holds the project, or empty for a pack
  std::filesystem::path pack_;    // the pack that holds it, or empty
  std::string entry_;             // the project's name through the framework's files
  VQX_Project project_;
  std::map<std::string, std::filesystem::file_time_type> stamps_;
};
