// The command line of velmora-player. Switches are matched like the show's: after "-" or
// "/", in any case; an argument beginning with "/" that names no switch, or that names an
// existing file or folder, is a path.
#include "tools/player/options.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <string_view>
#include <vector>

#include "framework/base/cfg.h"

const char kPlayerUsage[] =
    "Usage: velmora-player PROJECT [switches]\n"
    "PROJECT is an effect project (.vqx), its JSON source (.json), or a pack holding the\n"
    "project. The folder or pack that holds it provides data/, textures/ and shaders/.\n"
    "  -project NAME         the project's entry in a pack with more than one\n"
    "  -music FILE.ogg       play this music (default: music.ogg beside the project or in\n"
    "                        its pack); project time follows the music\n"
    "  -length MS            stop at MS (default: the latest key end of the project)\n"
    "  -start MS             start at MS\n"
    "  -size WxH             window size (default 1024x768)\n"
    "  -window, -fullscreen  windowed (default) or full screen\n"
    "  -debug                overlay with time, fps and per operator its name, value and\n"
    "                        milliseconds; seek keys (Left/Right 1 s, Page Up/Down 5 s,\n"
    "                        Home restarts)\n"
    "  -loop FROM TO         play the range FROM..TO over and over\n"
    "  -capture DIR          write frames to DIR/frame-NNNNNN.png, headless; takes -from,\n"
    "                        -to, -fps (default 25) and -size\n"
    "  -video OUT.mp4        render into an H.264 video through ffmpeg with the music (a\n"
    "                        silent video, with a warning, without music); -fps default 60,\n"
    "                        -size default 1280x720\n"
    "  -bench                per five-second section, frames at evenly spaced times: their\n"
    "                        median and worst milliseconds; with -debug also the cost of\n"
    "                        every operator in the slowest section\n"
    "  -frames N             frames per section for -bench (default 20)\n"
    "  -csv FILE             also write the -bench table as CSV\n"
    "  -watch                reload the project when it or a file it loads changes\n"
    "  -v, -c, -debug-...    the framework's diagnostic log switches\n"
    "  --help                this text\n"
    "Escape or closing the window quits. Exit status: 0 done, 1 error, 2 bad switch.\n";

namespace {

constexpr int32_t kMaxSide = 8192, kMaxFrames = 100000;

// Switches and how many values follow each.
struct Switch {
  const char* name;
  int32_t values;
};
constexpr Switch kSwitches[] = {
    {"project", 1}, {"music", 1}, {"length", 1}, {"start", 1},  {"size", 1},    {"window", 0},
    {"fullscreen", 0}, {"debug", 0}, {"loop", 2},  {"capture", 1}, {"video", 1}, {"from", 1},
    {"to", 1},      {"fps", 1},   {"bench", 0},  {"frames", 1}, {"csv", 1},   {"watch", 0},
    {"v", 0},       {"c", 0},     {"mf", 1},    {"debug-log", 1},
};

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

const Switch* findSwitch(const std::string& name) {
  for (const Switch& s : kSwitches)
    if (name == s.name) return &s;
  static constexpr Switch kFrameworkFlag = {"", 0};
  if (name.rfind("debug-", 0) == 0 || name.rfind("disable-", 0) == 0) return &kFrameworkFlag;
  return nullptr;
}

bool parseNumber(const std::string& text, int64_t min, int64_t max, int32_t* value) {
  int64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < min || number > max)
    return false;
  *value = static_cast<int32_t>(number);
  return true;
}

bool parseSize(const std::string& text, int32_t* width, int32_t* height) {
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && parseNumber(text.substr(0, x), 16, kMaxSide, width) &&
         parseNumber(text.substr(x + 1), 16, kMaxSide, height);
}

bool isSwitch(std::string_view arg) {
  if (arg.size() < 2) return false;
  if (arg[0] == '-') return !(std::isdigit(static_cast<unsigned char>(arg[1])));
  return arg[0] == '/' && findSwitch(lower(arg.substr(1))) != nullptr && SYS_CfgIsSwitch(std::string(arg).c_str());
}

bool apply(const std::string& name, const std::vector<std::string>& values, PlayerOptions* o, std::string* error) {
  auto number = [&](int32_t* value, int64_t min, int64_t max, size_t i = 0) {
    if (parseNumber(values[i], min, max, value)) return true;
    *error = "-" + name + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not \"" + values[i] + "\".";
    return false;
  };
  if (name == "project") o->projectName = values[0];
  if (name == "music") o->music = values[0];
  if (name == "csv") o->csv = values[0];
  if (name == "fullscreen") o->fullScreen = true;
  if (name == "window") o->fullScreen = false;
  if (name == "debug") o->debug = true;
  if (name == "bench") o->bench = true;
  if (name == "watch") o->watch = true;
  if (name == "length") return number(&o->length, 1, INT32_MAX);
  if (name == "start") return number(&o->start, 0, INT32_MAX);
  if (name == "frames") return number(&o->benchFrames, 1, kMaxFrames);
  if (name == "size" && !parseSize(values[0], &o->width, &o->height)) {
    *error = "-size needs WIDTHxHEIGHT, each from 16 to " + std::to_string(kMaxSide) + ", not \"" + values[0] + "\".";
    return false;
  }
  if (name == "loop") {
    o->loop = true;
    if (!number(&o->loopFrom, 0, INT32_MAX, 0) || !number(&o->loopTo, 1, INT32_MAX, 1)) return false;
    if (o->loopTo <= o->loopFrom) {
      *error = "-loop needs FROM before TO.";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error) {
  *options = PlayerOptions{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!isSwitch(arg)) {
      if (!options->project.empty()) {
        *error = "more than one PROJECT: " + options->project + " and " + arg + ".";
        return false;
      }
      options->project = arg;
      continue;
    }
    const std::string name = lower(arg.substr(arg[1] == '-' ? 2 : 1));
    const Switch* s = findSwitch(name);
    if (!s) {
      *error = "unknown switch " + arg + ".";
      return false;
    }
    if (i + s->values >= argc) {
      if (s->values > 0) {
        *error = arg + " needs " + std::to_string(s->values) + (s->values == 1 ? " value." : " values.");
        return false;
      }
    }
    std::vector<std::string> values;
    for (int k = 0; k < s->values; ++k) values.emplace_back(argv[++i]);
    if (!apply(name, values, options, error)) return false;
  }
  if (options->project.empty()) {
    *error = "no PROJECT given.";
    return false;
  }
  return true;
}
