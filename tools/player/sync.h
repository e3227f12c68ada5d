// velmora-player's sync tracks: the project's track file bound to its operators, the
// optional link to a sync-tracker editor, and the pause with its row stepping.
//
// The player asks it once per frame for the time to draw: while playing the timer's time,
// while paused the exact time of the paused row (so an edited key shows at once).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/track_binding.h"
#include "engine/effects/track_file.h"
#include "runtime/synclink.h"

class PlayerSession;

class PlayerSync : public SyncLinkHandler {
 public:
  // Binds the tracks to the loaded project: those of the project's track file when readFile
  // (none when there is no file), else the tracks as they are now, edits included. False
  // with the reason for a malformed file (the tracks stay as they were).
  bool Load(PlayerSession& session, bool readFile, std::string* error);
  // Starts linking to the editor at the address.
  void Link(const std::string& host, uint16_t port);

  // Updates the link and answers the project time to draw, given the timer's time.
  double Frame(int32_t timerMs);
  // Space pauses and resumes; while paused Up/Down step one row and Page Up/Page Down one
  // beat. True when the key was one of them (so the seek keys leave it alone).
  bool HandleKey(int32_t key);

  bool Paused() const { return paused_; }
  const SyncDriver& Driver() const { return driver_; }
  // Replaces every track and the grid with the ones given and binds them to the project.
  void Replace(PlayerSession& session, const SyncTiming& timing, std::vector<SyncTrack> tracks);
  // Moves to the millisecond (paused: shows it; playing: goes on from it); the music follows.
  void SeekMs(double ms);
  // The overlay's lines: row, beat and bar, and whether an editor is connected.
  std::vector<std::string> OverlayLines(double ms) const;
  // The tracks that drove a value in the last frame.
  const std::vector<std::string>& DrivingTracks() const { return driver_.Used(); }

  // What the editor asks for.
  void SetKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) override;
  void DeleteKey(uint32_t track, uint32_t row) override;
  void SetRow(uint32_t row) override;
  void Pause(bool paused) override;
  void SaveTracks() override;
  // Writes the tracks as they are now to the track file at the path. False with the reason.
  bool SaveTracksTo(const std::filesystem::path& path, std::string* error);

 private:
  void bind(PlayerSession& session);
  // Moves the paused row onto the new grid so that the paused frame keeps its time.
  void keepPausedTime(const SyncTiming& timing);
  void seekTo(double row);
  void setPaused(bool paused);

  SyncTrackFile file_;
  SyncDriver driver_;
  std::filesystem::path savePath_;
  PlayerSession* session_ = nullptr;  // the session bound last
  std::unique_ptr<SyncLink> link_;
  bool paused_ = false;
  double row_ = 0;  // the row shown while paused
};
