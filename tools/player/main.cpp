// velmora-player: plays an effect project in a window, or renders it headless into
// pictures or a video, measures it section by section, or reloads it live while its
// author edits its files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/effects/operators.h"
#include "engine/effects/player.h"
#include "engine/scene/render.h"
#include "engine/scene/scene.h"
#include "framework/base/cfg.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/time.h"
#include "framework/image/TL.h"
#include "framework/sound/TSS_Music.h"
#include "runtime/binding.h"
#include "runtime/capture.h"
#include "runtime/draw.h"
#include "runtime/gl.h"
#include "runtime/music.h"
#include "runtime/startup.h"
#include "runtime/units.h"
#include "runtime/video.h"
#include "runtime/window.h"
#include "tools/player/options.h"
#include "tools/player/session.h"
#include "tools/player/sync.h"

namespace {

enum { kOk = 0, kFailed = 1, kUsageError = 2 };
constexpr int32_t kSectionMs = 5000;
constexpr int32_t kWatchIntervalMs = 250;
constexpr int32_t kFpsIntervalMs = 1000;

PlayerOptions options;
PlayerSession session;
PlayerSync tracks;
uint32_t fontTexture = 0;
StartupTimes startup;  // logged as "start-up: ..." once the first frame is presented

void printMessage(const char* text) { fprintf(stderr, "velmora-player: %s\n", text ? text : ""); }

// The units the player needs, in the show's order, without the show's dialogs.
void startUnits(int argc, char** argv) {
  StartRuntimeUnits(argc, argv, {.messageShower = printMessage});
  SceneEngineStart();
}

int32_t playerSetup() {
  demoSettings.width = options.width;
  demoSettings.height = options.height;
  demoSettings.fullScreen = options.fullScreen ? -1 : 0;
  demoSettings.vsync = 0;
  return 0;
}

void makeFontTexture() {
  uint8_t image[kFontTextureSize * kFontTextureSize];
  BuildFontImage(image);
  glGenTextures(1, &fontTexture);
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, kFontTextureSize, kFontTextureSize, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
               image);
}

// Frames per second over the last second of play.
class FrameRate {
 public:
  void Frame(int32_t now) {
    ++frames_;
    if (now - since_ < kFpsIntervalMs) return;
    value_ = 1000.0 * frames_ / std::max(1, now - since_);
    since_ = now;
    frames_ = 0;
  }
  double Value() const { return value_; }

 private:
  int32_t since_ = 0, frames_ = 0;
  double value_ = 0;
};
FrameRate frameRate;

// The overlay: time and fps, the row, beat and bar with the editor's state, the tracks that
// drove values, then one line per operator that ran with its value and cost.
void drawOverlay(double ms) {
  glViewport(0, 0, screenWidth, screenHeight);
  for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  glMatrixMode(GL_MODELVIEW);
  glUseProgramObjectARB(0);
  glColor3f(1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_ONE, GL_ONE);
  char line[256];
  snprintf(line, sizeof line, "%d MS  FPS %.1f", static_cast<int32_t>(ms), frameRate.Value());
  DrawText(line, 0, 1, 1);
  int32_t row = 2;
  for (const std::string& text : tracks.OverlayLines(ms)) DrawText(text.c_str(), 0, 1, static_cast<float>(row++));
  for (const std::string& name : tracks.DrivingTracks())
    DrawText(("TRACK " + name).c_str(), 0, 1, static_cast<float>(row++));
  const VQX_Project* project = session.Project();
  for (const PlayerOperatorTime& t : PlayerOperatorTimes()) {
    const VqxOperatorInfo* info = VqxFindOperator(project->operators[t.index].type);
    snprintf(line, sizeof line, "%d %s %.1f %.2f MS", t.index, info ? info->name : "?", t.value, t.ms);
    DrawText(line, 0, 1, static_cast<float>(row++));
  }
}

// Reloads the project when files changed, at most every kWatchIntervalMs of real time.
void watchFiles() {
  static auto last = std::chrono::steady_clock::now();
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::milliseconds(kWatchIntervalMs)) return;
  last = now;
  const std::vector<std::string> changed = session.Changed();
  if (changed.empty()) return;
  std::string error;
  const std::string trackFile = session.TrackPath().filename().string();
  const bool tracksChanged = std::find(changed.begin(), changed.end(), trackFile) != changed.end();
  if (!session.Reload(changed, &error) || !tracks.Load(session, tracksChanged, &error)) {
    fprintf(stderr, "velmora-player: %s; the last good version goes on playing\n", error.c_str());
    return;
  }
  for (const std::string& name : changed) {
    printf("reloaded %s\n", name.c_str());
    SYS_DbgLog(("reloaded " + name).c_str());
  }
  fflush(stdout);
}

void drawFrameAt(double ms) {
  if (options.watch) watchFiles();
  glViewport(0, 0, screenWidth, screenHeight);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  RunProject(session.Project(), static_cast<float>(ms));
  if (options.debug) drawOverlay(ms);
}

void drawFrame(int32_t ms) { drawFrameAt(ms); }

// The keys of play: the sync keys (Space, and row and beat steps while paused) first, then
// with -debug the seek keys.
void handlePlayKeys() {
  if (lastKeyCode == 0 || tracks.HandleKey(lastKeyCode)) return;
  if (options.debug) HandleDebugSeekKeys();
}

void seekMusic() {
  if (demoMusic) TSS_SetMusicTime(demoMusic, SYS_TimerGet());
}

int32_t play(int32_t length, const std::string& music) {
  SYS_TimerReset();
  SYS_TimerSetAdjust(-options.start);
  if (!music.empty()) {
    StartMusic(music.c_str());
    seekMusic();
  }
  startup.musicStarted = MillisecondsSinceProcessStart();
  while (quitFlag == 0) {
    int32_t now = SYS_TimerGet();
    if (options.loop && (now >= options.loopTo || now < options.loopFrom)) {
      SYS_TimerSetAdjust(now - options.loopFrom);
      seekMusic();
      now = SYS_TimerGet();
    }
    if (!options.loop && !options.sync && !tracks.Paused() && now >= length) break;
    frameRate.Frame(now);
    drawFrameAt(tracks.Frame(now));
    handlePlayKeys();
    PresentFrame();
    if (startup.firstFrame < 0) {
      startup.firstFrame = MillisecondsSinceProcessStart();
      LogStartupTimes(startup);
    }
  }
  if (!music.empty()) StopMusic();
  return kOk;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct SectionTimes {
  int32_t start, end;
  std::vector<double> ms;
  std::map<int32_t, double> operatorMs;  // per operator index, summed over the frames (with -debug)
};

void addOperatorTimes(SectionTimes* section) {
  for (const PlayerOperatorTime& t : PlayerOperatorTimes()) section->operatorMs[t.index] += t.ms;
}

// With -debug: where the slowest section's time goes, operator by operator (milliseconds
// per frame, the costliest first).
std::string profileOfSlowest(const std::vector<SectionTimes>& sections) {
  const auto slowest = std::max_element(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
    return median(a.ms) < median(b.ms);
  });
  std::vector<std::pair<double, int32_t>> costs;
  for (const auto& [index, ms] : slowest->operatorMs) costs.emplace_back(ms / double(slowest->ms.size()), index);
  std::sort(costs.rbegin(), costs.rend());
  std::string text = "profile of section " + std::to_string(slowest - sections.begin()) + "\noperator,type,name,ms\n";
  const VQX_Project* project = session.Project();
  for (const auto& [ms, index] : costs) {
    const VQX_Operator& op = project->operators[index];
    char line[400];
    snprintf(line, sizeof line, "%d,%d,%s,%.3f\n", index, op.type, std::string(op.name.view()).c_str(), ms);
    text += line;
  }
  return text;
}

// Frames at evenly spaced times inside every five-second section, each finished before
// the next; the table on standard output and, with -csv, in a file.
int32_t bench(int32_t length) {
  std::vector<SectionTimes> sections;
  for (int32_t start = options.start; start < length; start += kSectionMs) {
    SectionTimes section{start, std::min(length, start + kSectionMs), {}, {}};
    for (int32_t k = 0; k < options.benchFrames; ++k) {
      const double t = section.start + (k + 0.5) * (section.end - section.start) / options.benchFrames;
      const auto begin = std::chrono::steady_clock::now();
      drawFrame(static_cast<int32_t>(t));
      glFinish();
      section.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
      addOperatorTimes(&section);
      PresentFrame();
    }
    sections.push_back(section);
  }
  std::string table = "section,start_ms,end_ms,frames,median_ms,worst_ms\n";
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionTimes& s = sections[i];
    char line[160];
    snprintf(line, sizeof line, "%zu,%d,%d,%zu,%.3f,%.3f\n", i, s.start, s.end, s.ms.size(), median(s.ms),
             *std::max_element(s.ms.begin(), s.ms.end()));
    table += line;
  }
  fputs(table.c_str(), stdout);
  if (options.debug && !sections.empty()) fputs(profileOfSlowest(sections).c_str(), stdout);
  if (options.csv.empty()) return kOk;
  std::ofstream csv(LaunchPath(options.csv.c_str()));
  csv << table;
  if (csv.good()) return kOk;
  fprintf(stderr, "velmora-player: cannot write %s\n", options.csv.c_str());
  return kFailed;
}

int32_t exportVideo(CaptureOptions capture, const std::string& music) {
  std::string ffmpeg, error;
  if (!CheckVideoExport(capture, &ffmpeg, &error)) {
    fprintf(stderr, "velmora-player: %s\n", error.c_str());
    return kFailed;
  }
  if (music.empty()) fprintf(stderr, "velmora-player: warning: no music; the video is silent\n");
  capture.soundtrack = music;
  return RunVideoExport(capture, ffmpeg);
}

// Everything after the window is open and the project loaded.
int32_t run(const CaptureOptions& capture, const std::string& music) {
  const int32_t length = options.length > 0 ? options.length : session.Length();
  if (!capture.directory.empty()) return RunCapture(capture);
  if (!capture.video.empty()) return exportVideo(capture, music);
  if (options.bench) return bench(length);
  return play(length, music);
}

int32_t usageError(const std::string& why) {
  fprintf(stderr, "velmora-player: %s\n%s", why.c_str(), kPlayerUsage);
  return kUsageError;
}

bool readCapture(CaptureOptions* capture, std::string* error) {
  if (!ReadCaptureOptions(capture, error)) return false;
  capture->drawFrame = drawFrame;
  if (!capture->directory.empty() || !capture->video.empty()) {
    options.width = capture->width > 0 ? capture->width : options.width;
    options.height = capture->height > 0 ? capture->height : options.height;
    capture->width = options.width;
    capture->height = options.height;
    options.fullScreen = false;
  }
  return true;
}

int32_t fail(const std::string& why) {
  fprintf(stderr, "velmora-player: %s\n", why.c_str());
  return kFailed;
}

void startLink() {
  std::string host;
  uint16_t port = 0;
  SyncParseAddress(options.syncAddress, &host, &port);  // checked with the switches
  tracks.Link(host, port);
}

int32_t playProject(const CaptureOptions& capture) {
  std::string error;
  if (!session.Mount(options, &error)) return fail(error);
  demoSetupDialog = playerSetup;
  int32_t width = options.width, height = options.height, fullScreen = 0;
  CreateDemoWindow("velmora-player", &width, &height, &fullScreen);
  screenWidth = width;
  screenHeight = height;
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  SceneGLStart();
  makeFontTexture();
  StartPlayer(width, height);
  PlayerTimeOperators(options.debug);
  startup.setupDone = MillisecondsSinceProcessStart();
  int32_t code = kFailed;
  const bool loaded = session.Load(&error) && tracks.Load(session, true, &error);
  startup.loaded = MillisecondsSinceProcessStart();
  if (!loaded) {
    fail(error);
    session.Release();
  } else {
    if (options.watch) session.Watch();
    if (options.sync) startLink();
    code = run(capture, session.Music(options));
    session.Release();
  }
  StopPlayer();
  glDeleteTextures(1, &fontTexture);
  CloseDemoWindow();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    fputs(kPlayerUsage, stdout);
    return kOk;
  }
  std::string error;
  if (!ParsePlayerOptions(argc, argv, &options, &error)) return usageError(error);
  startUnits(argc, argv);
  CaptureOptions capture;
  if (!readCapture(&capture, &error)) {
    SYS_BaseDone();
    return usageError(error);
  }
  if (!capture.directory.empty() || !capture.video.empty() || options.bench) UseOffscreenVideoWithoutDisplay();
  RunInitChain();
  const int32_t code = playProject(capture);
  SYS_FileUnmountAll();
  SYS_BaseDone();
  return code;
}
