// velmora-player: plays an effect project in a window, or renders it headless into
// pictures or a video, measures it section by section, or reloads it live while its
// author edits its files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/effects/loader.h"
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
#include "tools/player/overlay.h"
#include "tools/player/session.h"
#include "tools/player/settle.h"
#include "tools/player/studio/studio.h"
#include "tools/player/sync.h"

namespace {

enum { kOk = 0, kFailed = 1, kUsageError = 2 };
constexpr int32_t kSectionMs = 5000;
constexpr int32_t kWatchIntervalMs = 250;

PlayerOptions options;
PlayerSession session;
PlayerSync tracks;
Studio studio;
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
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, kFontTextureSize, kFontTextureSize, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
               image);
}

FrameRate frameRate;

double realSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The overlay's lines for the frame just drawn.
std::vector<std::string> overlayLines(int32_t ms) {
  std::vector<std::string> lines = OverlayLines({.ms = ms,
                                                 .fps = frameRate.Value(),
                                                 .project = session.Project(),
                                                 .times = &PlayerOperatorTimes(),
                                                 .shaderErrors = &PlayerShaderErrors()});
  // The row, beat and bar with the editor's state and the tracks that drove values come
  // right after the time line.
  std::vector<std::string> sync = tracks.OverlayLines(ms);
  for (const std::string& name : tracks.DrivingTracks()) sync.push_back("TRACK " + name);
  lines.insert(lines.begin() + 1, sync.begin(), sync.end());
  return lines;
}

void drawOverlay(int32_t ms) {
  DrawOverlayLines(FitOverlayLines(overlayLines(ms), OverlayScale(screenWidth)), screenWidth, screenHeight,
                   fontTexture);
}

// Warnings of the loads and of the player (skipped operators) on standard error, each once.
void reportWarnings() {
  for (const std::string& warning : VqxTakeWarnings())
    fprintf(stderr, "velmora-player: warning: %s\n", warning.c_str());
}

// The errors of the last shader build on standard error, then what happens about them.
void reportShaderErrors(const char* outcome) {
  for (const std::string& error : PlayerShaderErrors()) fprintf(stderr, "velmora-player: %s\n", error.c_str());
  if (!PlayerShaderErrors().empty()) fprintf(stderr, "velmora-player: %s\n", outcome);
}

// Reloads the project once files changed and then stayed as they are for one poll; polls
// at most every kWatchIntervalMs of real time.
void watchFiles() {
  static auto last = std::chrono::steady_clock::now();
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::milliseconds(kWatchIntervalMs)) return;
  last = now;
  static SettledChanges settled;
  const std::vector<std::string> changed = settled.Poll(session.Changed());
  if (changed.empty()) return;
  std::string error;
  bool shadersRebuilt = false;
  const std::string trackFile = session.TrackPath().filename().string();
  const bool tracksChanged = std::find(changed.begin(), changed.end(), trackFile) != changed.end();
  const bool reloaded =
      session.Reload(changed, &error, &shadersRebuilt) && tracks.Load(session, tracksChanged, &error);
  if (shadersRebuilt) reportShaderErrors("the last good shader stays");
  if (!reloaded) {
    fprintf(stderr, "velmora-player: %s; the last good version goes on playing\n", error.c_str());
    if (options.studio) studio.ReloadFailed(error);
    return;
  }
  if (options.studio) studio.Reloaded();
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
  // After the project's last key nothing draws: the frame starts black instead of
  // keeping whatever the buffer held.
  if (ms > session.Length()) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  RunProject(session.Project(), static_cast<float>(ms));
  reportWarnings();
  if (options.debug) drawOverlay(ms);
}

void drawFrame(int32_t ms) { drawFrameAt(ms); }

// The keys of play: the sync keys (Space, and row and beat steps while paused) first, then
// with -debug the seek keys.
// Presses only: a release must not toggle the pause or seek a second time.
void handlePlayKeys() {
  if (lastKeyPress == 0 || tracks.HandleKey(lastKeyPress)) return;
  if (options.debug && HandleDebugSeekKeys(lastKeyPress)) frameRate.Reset();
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
    if (options.studio) studio.BeforeFrame();
    int32_t now = SYS_TimerGet();
    if (options.loop && (now >= options.loopTo || now < options.loopFrom)) {
      SYS_TimerSetAdjust(now - options.loopFrom);
      seekMusic();
      now = SYS_TimerGet();
      frameRate.Reset();
    }
    if (!options.loop && !options.sync && !options.studio && !tracks.Paused() && now >= length) break;
    frameRate.Frame(realSeconds());
    const auto begin = std::chrono::steady_clock::now();
    const double ms = tracks.Frame(now);
    drawFrameAt(ms);
    if (options.studio) {
      glFinish();  // the frame time the studio shows holds the GL's work too
      studio.AfterFrame(ms, frameRate.Value(),
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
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

// A CSV field: as it is, or quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// With -debug: where every section's time goes, operator by operator, in milliseconds per
// frame (the costliest first within a section): section, the operator's type name, its
// index, its own name, its type number, ms.
std::string operatorProfile(const std::vector<SectionTimes>& sections) {
  std::string text = "section,operator,index,name,type,ms\n";
  const VQX_Project* project = session.Project();
  for (size_t s = 0; s < sections.size(); ++s) {
    std::vector<std::pair<double, int32_t>> costs;
    for (const auto& [index, ms] : sections[s].operatorMs)
      costs.emplace_back(ms / double(sections[s].ms.size()), index);
    std::sort(costs.begin(), costs.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [ms, index] : costs) {
      const VQX_Operator& op = project->operators[index];
      const VqxOperatorInfo* info = VqxFindOperator(op.type);
      char cost[32];
      snprintf(cost, sizeof cost, "%.3f", ms);
      text += std::to_string(s) + "," + (info ? info->name : "?") + "," + std::to_string(index) + "," +
              csvField(std::string(op.name.view())) + "," + std::to_string(op.type) + "," + cost + "\n";
    }
  }
  return text;
}

// The file the operator profile goes to beside the -csv file: NAME.csv -> NAME-profile.csv.
std::string profilePath(const std::string& csv) {
  const std::filesystem::path path(csv);
  return (path.parent_path() / (path.stem().string() + "-profile" + path.extension().string())).string();
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream file(LaunchPath(path.c_str()));
  file << text;
  if (file.good()) return true;
  fprintf(stderr, "velmora-player: cannot write %s\n", path.c_str());
  return false;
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
  const std::string profile = options.debug ? operatorProfile(sections) : "";
  fputs(profile.c_str(), stdout);
  if (options.csv.empty()) return kOk;
  const bool written =
      writeText(options.csv, table) && (profile.empty() || writeText(profilePath(options.csv), profile));
  return written ? kOk : kFailed;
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

int32_t fail(const std::string& why) {
  fprintf(stderr, "velmora-player: %s\n", why.c_str());
  return kFailed;
}

// Where the project ends: -length, else the latest key end, else the music's end.
int32_t projectLength(const std::string& music) {
  if (options.length > 0) return options.length;
  if (session.Length() > 0) return session.Length();
  return music.empty() ? 0 : std::max(0, MusicLengthMs(music.c_str()));
}

// A capture or video without -to ends where the project ends; a range must hold a frame.
bool captureRange(CaptureOptions* capture, int32_t length, std::string* error) {
  if (!capture->toGiven) capture->to = length;
  if (capture->to <= capture->from) {
    *error = "the project ends at " + std::to_string(length) + " ms, not after -from (" +
             std::to_string(capture->from) + "); give -to or -length";
    return false;
  }
  if (CaptureFrameCount(*capture) > 0) return true;
  *error = "no frame at " + std::to_string(capture->fps) + " fps lies from " + std::to_string(capture->from) +
           " ms to before " + std::to_string(capture->to) + " ms";
  return false;
}

// Everything after the window is open and the project loaded.
int32_t run(CaptureOptions capture, const std::string& music) {
  if (!music.empty() && MusicLengthMs(music.c_str()) < 0)
    return fail("cannot play the music " + music + ": it is missing or not an Ogg Vorbis file");
  const int32_t length = projectLength(music);
  std::string error;
  if ((!capture.directory.empty() || !capture.video.empty()) && !captureRange(&capture, length, &error))
    return fail(error);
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
  capture->numberFromTimeZero = true;
  if (!capture->directory.empty() || !capture->video.empty()) {
    options.width = capture->width > 0 ? capture->width : options.width;
    options.height = capture->height > 0 ? capture->height : options.height;
    capture->width = options.width;
    capture->height = options.height;
    options.fullScreen = false;
  }
  return true;
}

// Shaders that do not build end the program at the start, except under -watch, where the
// author fixes them while it plays.
bool startShadersUsable(std::string* error) {
  if (PlayerShaderErrors().empty()) return true;
  if (options.watch) {
    reportShaderErrors("post effects without their program draw unshaded until the shaders are fixed");
    return true;
  }
  reportShaderErrors("fix the shaders, or play with -watch to fix them while it runs");
  *error = "the shaders do not build";
  return false;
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
  const bool loaded = startShadersUsable(&error) && session.Load(&error) && tracks.Load(session, true, &error);
  startup.loaded = MillisecondsSinceProcessStart();
  if (!loaded) {
    fail(error);
    session.Release();
  } else {
    if (options.watch) session.Watch();
    if (options.sync) startLink();
    if (options.studio && !studio.Start(&options, &session, &tracks, session.Music(options), &error)) {
      code = fail(error);
    } else {
      code = run(capture, session.Music(options));
    }
    studio.Stop();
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
  if (!capture.directory.empty() || !capture.video.empty() || options.bench || options.studio)
    UseOffscreenVideoWithoutDisplay();
  RunInitChain();
  const int32_t code = playProject(capture);
  SYS_FileUnmountAll();
  SYS_BaseDone();
  return code;
}
