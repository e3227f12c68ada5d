// The studio's JSON: the project as the page sees it (api/project, "hello", "reloaded"),
// the tracks both ways, the "state" message, and the replies to the page's commands.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/effects/player.h"
#include "engine/effects/project.h"
#include "engine/effects/tracks.h"

struct StudioTracks {
  SyncTiming timing;
  std::vector<SyncTrack> tracks;
};

// Where the project comes from and how it stands, for the project answer.
struct StudioProjectFacts {
  std::string name;
  bool pack = false;
  std::string path;  // the project file, or the pack
  int32_t lengthMs = 0;
  bool music = false;
  std::string error;  // the last failed reload, or ""
};

std::string StudioProjectJson(const VQX_Project& project, const StudioTracks& tracks, const StudioProjectFacts& facts);

// Reads the page's tracks object; false with the reason for a malformed one (a key row
// outside 0..2^32-1, a value that is not finite, an interpolation outside 0..3, a bpm or
// rows per beat that is not positive, a track without a name, two tracks of one name).
bool StudioReadTracks(const nlohmann::json& json, StudioTracks* tracks, std::string* error);

struct StudioState {
  double ms = 0;
  bool paused = false;
  double frameMs = 0;
  double fps = 0;
  std::optional<std::pair<int32_t, int32_t>> loop;
  std::vector<PlayerOperatorTime> costs;
};
std::string StudioStateJson(const StudioState& state);
