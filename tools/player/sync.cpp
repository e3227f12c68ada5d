// velmora-player's sync tracks: loading and binding, the editor's commands, pause and
// row stepping over the framework timer and the music.
#include "tools/player/sync.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/effects/player.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/time.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"
#include "runtime/music.h"
#include "tools/player/session.h"

namespace {

// Keeps one position in two forms, the framework timer with its music while playing and row_ while
// paused, and converts between them through the driver's timing grid. Key edits go into the
// driver's tracks; file_ is the copy that is read, bound and written, and it catches up with the
// edits when Store is called. Frame runs once per picture: it lets the link deliver the editor's
// commands first, then answers the time to draw.
void logLine(const std::string& line) {
  fprintf(stderr, "velmora-player: %s\n", line.c_str());
  SYS_DbgLog((line + "\n").c_str());
}

// Uses the monotonic clock, so a change of the system's date or time does not disturb the link's
// timing.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A row as the protocol carries it.
uint32_t protocolRow(double row) { return static_cast<uint32_t>(std::clamp(std::floor(row), 0.0, 4294967295.0)); }

// Moves the timer (and the music with it) to the millisecond.
void setTimer(int32_t ms) {
  // The adjustment is the reading minus the wanted time: a reading of 5000 and a target of 2000
  // pass 3000.
  SYS_TimerSetAdjust(SYS_TimerGet() - ms);
  if (demoMusic) TSS_SetMusicTime(demoMusic, ms);
}

std::vector<std::string> trackNames(const SyncDriver& driver) {
  std::vector<std::string> names;
  for (const SyncBinding& b : driver.Bindings()) names.push_back(b.name);
  return names;
}

}  // namespace

bool PlayerSync::Load(PlayerSession& session, bool readFile, std::string* error) {
  if (readFile) {
    // Reads into a local, so a malformed file returns before file_ or the paused row has changed.
    SyncTrackFile file;
    const std::string entry = session.TrackEntry();
    // SYS_FileExist answers 0 for a file that is there; without one the empty file goes on to be
    // bound.
    if (SYS_FileExist(entry.c_str()) == 0 && !SyncReadTrackFile(entry.c_str(), &file, error)) return false;
    // Has to come before bind, because it still needs the driver's old grid.
    keepPausedTime(file.timing);
    file_ = std::move(file);
  } else {
    driver_.Store(&file_);  // the edits so far go on to the reloaded project
  }
  bind(session);
  return true;
}

void PlayerSync::bind(PlayerSession& session) {
  session_ = &session;
  savePath_ = session.TrackPath();
  const std::vector<std::string> uniforms[kSyncPostPrograms] = {SyncPostUniforms(0), SyncPostUniforms(1)};
  driver_.Bind(*session.Project(), SyncBindings(*session.Project(), uniforms), file_);
  PlayerUseTracks(&driver_);
  // A different project can have other bindings, so the editor is given the new names in binding
  // order.
  if (link_) link_->SetTracks(trackNames(driver_));
}

void PlayerSync::Replace(PlayerSession& session, const SyncTiming& timing, std::vector<SyncTrack> tracks) {
  keepPausedTime(timing);
  file_.timing = timing;
  file_.tracks = std::move(tracks);
  bind(session);
}

// Converts row to time on the old grid and back on the new one: row 40 at 10 rows a second is 4000
// ms, which is row 80 at 20 rows a second.
void PlayerSync::keepPausedTime(const SyncTiming& timing) { row_ = timing.RowAt(driver_.Timing().MsAt(row_)); }

void PlayerSync::SeekMs(double ms) {
  ms = std::max(0.0, ms);
  // The row may be fractional here, so a paused seek shows the exact time asked for.
  row_ = driver_.Timing().RowAt(ms);
  setTimer(static_cast<int32_t>(std::ceil(ms)));
}

void PlayerSync::Link(const std::string& host, uint16_t port) {
  link_ = std::make_unique<SyncLink>(host, port, logLine);
  // Tracks may have been bound before the link existed, so it gets their names at once.
  link_->SetTracks(trackNames(driver_));
}

double PlayerSync::Frame(int32_t timerMs) {
  if (link_) link_->Update(steadyMs(), *this);
  const SyncTiming& timing = driver_.Timing();
  if (paused_) {
    const double ms = timing.MsAt(row_);
    // Pulls the timer back to the paused time in each frame; the picture itself uses the unrounded
    // time returned below.
    SYS_TimerSetAdjust(SYS_TimerGet() - static_cast<int32_t>(std::floor(ms)));  // the timer waits
    return ms;
  }
  if (link_) link_->SendRow(protocolRow(timing.RowAt(timerMs)));
  return timerMs;
}

bool PlayerSync::HandleKey(int32_t key) {
  const double beat = driver_.Timing().rowsPerBeat;
  if (key == WMK_SPACE) {
    // Pausing snaps down to a whole row, so that stepping moves from row to row.
    if (!paused_) row_ = std::floor(driver_.Timing().RowAt(SYS_TimerGet()));
    setPaused(!paused_);
    return true;
  }
  if (!paused_) return false;
  switch (key) {
    case WMK_UP: seekTo(row_ - 1); break;
    case WMK_DOWN: seekTo(row_ + 1); break;
    case WMK_PAGEUP: seekTo(row_ - beat); break;
    case WMK_PAGEDOWN: seekTo(row_ + beat); break;
    default: return false;
  }
  // Frame sends no rows while paused, so a step made by key is reported here.
  if (link_) link_->SendRow(protocolRow(row_));
  return true;
}

std::vector<std::string> PlayerSync::OverlayLines(double ms) const {
  const SyncTiming& timing = driver_.Timing();
  const double row = paused_ ? row_ : std::floor(timing.RowAt(ms));
  const int64_t whole = static_cast<int64_t>(row);
  // With 8 rows per beat, row 70 is beat 8 and bar 2, counted from 0 with four beats to a bar.
  const int64_t beat = whole / timing.rowsPerBeat;
  char line[160];
  snprintf(line, sizeof line, "ROW %lld  BEAT %lld  BAR %lld%s", static_cast<long long>(whole),
           static_cast<long long>(beat), static_cast<long long>(beat / 4), paused_ ? "  PAUSED" : "");
  std::vector<std::string> lines = {line};
  if (link_) lines.push_back(link_->Connected() ? "EDITOR CONNECTED" : "NO EDITOR");
  return lines;
}

void PlayerSync::SetKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) {
  driver_.Tracks()[track].SetKey({row, value, interpolation});
}

void PlayerSync::DeleteKey(uint32_t track, uint32_t row) { driver_.Tracks()[track].DeleteKey(row); }

void PlayerSync::SetRow(uint32_t row) { seekTo(row); }

void PlayerSync::Pause(bool paused) {
  // A repeated pause request keeps row_, which may have been stepped since the first one.
  if (paused && !paused_) row_ = std::floor(driver_.Timing().RowAt(SYS_TimerGet()));
  setPaused(paused);
}

bool PlayerSync::SaveTracksTo(const std::filesystem::path& path, std::string* error) {
  // Without this the file would be written without the edits made since the last Store.
  driver_.Store(&file_);
  return SyncWriteTrackFile(path, file_, error);
}

void PlayerSync::SaveTracks() {
  std::string error;
  if (!SaveTracksTo(savePath_, &error)) return logLine("sync: " + error);
  if (session_) session_->TrackFileWritten();
  logLine("sync: saved " + savePath_.string());
}

void PlayerSync::seekTo(double row) {
  // Clamping here lets HandleKey step below row 0 and simply stay at 0.
  row_ = protocolRow(row);
  // The first millisecond at or after the row, so the row's own keys show.
  setTimer(static_cast<int32_t>(std::ceil(driver_.Timing().MsAt(row_))));
}

void PlayerSync::setPaused(bool paused) {
  // The music call below is the same for pausing and resuming, so it may run only on a real change
  // of state.
  if (paused == paused_) return;
  paused_ = paused;
  if (demoMusic) TSS_PauseMusic(demoMusic);
  if (!paused) setTimer(static_cast<int32_t>(std::ceil(driver_.Timing().MsAt(row_))));
}
