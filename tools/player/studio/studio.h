// The studio inside velmora-player: the server started beside the playing project, the
// page's commands carried out on the main thread once per frame (play, pause, seek, scrub,
// loop, edits, saves, preview), and what the page is told back (state, replies, reloads,
// pictures).
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/effects/player.h"
#include "tools/player/options.h"
#include "tools/player/session.h"
#include "tools/player/studio/server.h"

class PlayerSync;

class Studio {
 public:
  // Starts the server for the loaded project and prints its address. False with the reason.
  bool Start(PlayerOptions* options, PlayerSession* session, PlayerSync* tracks, const std::string& music,
             std::string* error);
  void Stop();

  // Before the frame's time is taken: waits for the frame's turn (at most 60 a second),
  // then carries out what the pages asked since the last frame.
  void BeforeFrame();
  // After the frame at ms is drawn and before it is presented: the replies that wait for
  // this frame, the state now and then, and the preview pictures.
  void AfterFrame(double ms, double fps, double frameMs);

  // The watch reloaded the project, or failed to (the last good version plays on).
  void Reloaded();
  void ReloadFailed(const std::string& error);

 private:
  struct Preview {
    bool on = false;
    int32_t width = 0;
  };

  void handle(const StudioMessage& message);
  void command(int64_t client, const nlohmann::json& message);
  void edit(int64_t client, const nlohmann::json& message);
  void refuse(int64_t client, const nlohmann::json& id, const std::string& error);
  bool followsLastEdit(int64_t client, const nlohmann::json& message) const;
  static bool readOperatorRecords(const nlohmann::json& list, std::vector<PlayerSession::OperatorRecord>* records,
                                  std::string* error);
  void save(int64_t client, const nlohmann::json& message);
  bool unpack(const std::filesystem::path& folder, std::string* error);
  void scrub(double ms);
  void endGrain();
  void publish();
  void sendPreviews();
  void noteFrame(std::chrono::steady_clock::time_point now, double frameMs);
  void reply(int64_t client, const nlohmann::json& message);

  StudioServer server_;
  PlayerOptions* options_ = nullptr;
  PlayerSession* session_ = nullptr;
  PlayerSync* tracks_ = nullptr;
  std::string music_;
  std::string reloadError_;
  std::map<int64_t, Preview> previews_;
  std::vector<std::pair<int64_t, nlohmann::json>> applied_;  // (client, edit id) shown by the next frame
  std::optional<std::pair<int64_t, nlohmann::json>> lastEdit_;  // the edit the project comes from, if any
  std::chrono::steady_clock::time_point nextFrame_, nextState_, nextPreview_, grainEnd_;
  bool grain_ = false;
  // Operator costs come from one frame in several (see noteFrame).
  std::chrono::steady_clock::time_point nextTiming_, frameStart_;
  bool timed_ = false, untimedSeen_ = false;
  std::vector<PlayerOperatorTime> costs_;
  double frameMs_ = 0;
};
