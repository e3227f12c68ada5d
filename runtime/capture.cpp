// Frame-counted capture of a timeline into PNG files, and the switches that choose it.
#include "runtime/capture.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "framework/base/cfg.h"
#include "framework/image/TL.h"
#include "runtime/binding.h"
#include "runtime/gl.h"
#include "runtime/size.h"
#include "runtime/video.h"
#include "runtime/window.h"

namespace {

// Times are whole milliseconds, so above 1000 fps neighbouring frames would share a time.
constexpr int32_t kMaxFps = 1000;
constexpr int32_t kMinSize = 16, kMaxSize = 8192;

// The whole text must be the number: "25x" stops before the end and fails, as do an empty text and
// a value too large for 64 bits.
bool ParseNumber(std::string_view text, int64_t* value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ReadSize(CaptureOptions* options, std::string* error) {
  if (SYS_CfgGet("size", SYS_CFG_FLAG) != 1) return true;
  const char* text = SYS_CfgGetText("size");
  if (ParseSize(text ? text : "", &options->width, &options->height, kMinSize, kMaxSize)) return true;
  *error = "-size needs WIDTHxHEIGHT, each from " + std::to_string(kMinSize) + " to " + std::to_string(kMaxSize) +
           (text ? std::string(", not \"") + text + "\"" : std::string()) + ".";
  return false;
}

// The value of a switch that names a file or directory: present, not empty, not a switch.
bool ReadPathSwitch(const char* name, const char* what, std::string* value, std::string* error) {
  if (SYS_CfgGet(name, SYS_CFG_FLAG) != 1) return true;
  const char* text = SYS_CfgGetText(name);
  // A value that begins with '-' counts as missing; a name that really starts so can be given as
  // ./-name.
  if (!text || !*text || text[0] == '-') {
    *error = std::string("-") + name + " needs " + what + ".";
    return false;
  }
  *value = LaunchPath(text);
  return true;
}

// A video takes its own defaults, and libx264's 4:2:0 pictures need an even size.
bool ReadVideoDefaultsAndSize(CaptureOptions* options, std::string* error) {
  if (options->video.empty()) return ReadSize(options, error);
  if (!options->directory.empty()) {
    *error = "-capture and -video cannot be used together.";
    return false;
  }
  // The defaults go in first, so that -size here and -fps later in ReadCaptureOptions can replace
  // them.
  options->fps = kVideoFps;
  options->width = kVideoWidth;
  options->height = kVideoHeight;
  if (!ReadSize(options, error)) return false;
  if (options->width % 2 != 0 || options->height % 2 != 0) {
    *error = "-size needs an even width and height for -video, not " + std::to_string(options->width) + "x" +
             std::to_string(options->height) + ".";
    return false;
  }
  return true;
}

}  // namespace

// The range is checked on the 64-bit number before it is narrowed, so 4294967297 is refused and
// does not wrap to 1. That needs min and max to fit 32 bits.
bool ReadNumberSwitch(const char* name, int64_t min, int64_t max, int32_t* value, std::string* error) {
  if (SYS_CfgGet(name, SYS_CFG_FLAG) != 1) return true;
  const char* text = SYS_CfgGetText(name);
  int64_t number = 0;
  if (!text || !ParseNumber(text, &number) || number < min || number > max) {
    *error = std::string("-") + name + " needs a whole number from " + std::to_string(min) + " to " +
             std::to_string(max) + (text ? std::string(", not \"") + text + "\"" : std::string()) + ".";
    return false;
  }
  *value = static_cast<int32_t>(number);
  return true;
}

// Looks at argv itself, so it does not depend on the option store being filled. The program name
// in argv[0] is passed over.
bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i] ? argv[i] : "");
    if (arg == "--help" || arg == "-help" || arg == "-h" || arg == "-?" || arg == "/?") return true;
  }
  return false;
}

bool ReadCaptureOptions(CaptureOptions* options, std::string* error) {
  *options = CaptureOptions{};
  if (!ReadPathSwitch("capture", "the directory the frames go to", &options->directory, error) ||
      !ReadPathSwitch("video", "the name of the video file to write", &options->video, error))
    return false;
  if (options->directory.empty() && options->video.empty()) return true;
  if (!ReadVideoDefaultsAndSize(options, error)) return false;
  if (!ReadNumberSwitch("from", 0, kCaptureTimeLimit, &options->from, error) ||
      !ReadNumberSwitch("to", 1, kCaptureTimeLimit, &options->to, error) ||
      !ReadNumberSwitch("fps", 1, kMaxFps, &options->fps, error))
    return false;
  options->toGiven = SYS_CfgGet("to", SYS_CFG_FLAG) == 1;
  // An empty range is refused too. Without -to the end is 175000, so -from 200000 alone fails
  // here.
  if (options->to <= options->from) {
    *error = "-to (" + std::to_string(options->to) + ") must lie after -from (" + std::to_string(options->from) + ").";
    return false;
  }
  return true;
}

// Rounds up: from 100 at 25 fps gives (2500 + 999) / 1000 = 3, whose time of 120 is the first
// multiple of 40 ms not before 100.
int64_t CaptureFirstFrame(const CaptureOptions& options) {
  return options.numberFromTimeZero ? (static_cast<int64_t>(options.from) * options.fps + 999) / 1000 : 0;
}

// Each time is worked out from the frame number, not by adding steps, so rounding down does not
// build up: at 30 fps from 0 the times are 0, 33, 66, 100.
int64_t CaptureFrameTime(const CaptureOptions& options, int64_t k) {
  if (!options.numberFromTimeZero) return options.from + 1000 * k / options.fps;
  return 1000 * (CaptureFirstFrame(options) + k) / options.fps;
}

int32_t CaptureFrameCount(const CaptureOptions& options) {
  // The smallest k whose time reaches "to".
  int64_t span = static_cast<int64_t>(options.to) - options.from;
  if (span <= 0) return 0;
  // An estimate from the span alone, which the two loops correct when numbering from time 0 shifts
  // the times. From 100 to 200 at 25 fps it gives 3, but the frame times are then 120, 160 and
  // 200; the last is not before the end, so the count drops to 2.
  int64_t k = (span * options.fps + 999) / 1000;
  while (k > 0 && CaptureFrameTime(options, k - 1) >= options.to) --k;
  while (CaptureFrameTime(options, k) < options.to) ++k;
  return static_cast<int32_t>(k);
}

std::string CaptureFramePath(const CaptureOptions& options, int32_t k) {
  char name[32];
  snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(CaptureFirstFrame(options) + k));
  return (std::filesystem::path(options.directory) / name).string();
}

int32_t SaveFramePng(const char* path, int32_t width, int32_t height) {
  pxBitmap bitmap = txCreateDummy(TX_TYPE_BGR, width, height);
  if (!bitmap) return -1;
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
  // With GL's default alignment of 4, a row of 30 pixels (90 bytes) would be padded to 92 and the
  // read would run past the end of rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
  // GL gives the bottom row first; the image wants the top row first.
  size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int32_t y = 0; y < height; ++y)
    memcpy(bitmap->image[0] + rowBytes * y, rows.data() + rowBytes * (height - 1 - y), rowBytes);
  int32_t result = txSave(TX_FILTER_PNG, path, bitmap);
  txFree(&bitmap);
  return result == 0 ? 0 : -1;
}

// Needs a current GL context and drawFrame set. Frames already written stay on disk after a
// failure or a quit, and a quit still answers 0.
int32_t RunCapture(const CaptureOptions& options) {
  std::error_code failed;
  std::filesystem::create_directories(options.directory, failed);
  if (failed) {
    fprintf(stderr, "capture: cannot create the directory %s: %s\n", options.directory.c_str(),
            failed.message().c_str());
    return 1;
  }
  int32_t count = CaptureFrameCount(options);
  printf("capture: %d frames of %dx%d from %d ms to %d ms at %d fps into %s\n", count, screenWidth, screenHeight,
         options.from, options.to, options.fps, options.directory.c_str());
  for (int32_t k = 0; k < count && quitFlag == 0; ++k) {
    auto time = static_cast<int32_t>(CaptureFrameTime(options, k));
    options.drawFrame(time);
    std::string path = CaptureFramePath(options, k);
    if (SaveFramePng(path.c_str(), screenWidth, screenHeight) != 0) {
      fprintf(stderr, "capture: cannot write %s\n", path.c_str());
      return 1;
    }
    // SaveFramePng reads the back buffer, whose contents are undefined after a swap, so the frame
    // is presented after it is saved.
    PresentFrame();
    printf("capture: frame %d/%d at %d ms -> %s\n", k + 1, count, time, path.c_str());
  }
  fflush(stdout);
  return 0;
}

// The final 0 keeps a driver already chosen in SDL_VIDEODRIVER. SDL reads the variable when its
// video starts, so this has to be called before that.
void UseOffscreenVideoWithoutDisplay() {
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}
