// The command line of velmora-player, read by the tools' parser with the show's rules:
// switches after "-" or "/", in any case; an argument beginning with "/" that names no
// switch, or that names an existing file or folder, is a path.
#include "tools/player/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <vector>

#include "runtime/size.h"
#include "runtime/synclink.h"
#include "tools/common/args.h"

// Turns argv into a filled PlayerOptions or a sentence saying why not. ParsePlayerOptions first
// lifts out the values that may follow -sync and -studio, since kSwitches gives each switch a
// fixed number of values, then hands the remaining arguments to the parser. The read helpers check
// one switch or group each and write straight into the options; an absent switch leaves its
// default in place. Their chain stops at the first failure with the options partly filled, so a
// caller may use them only after true. The usage text repeats the defaults by hand, so a default
// changed in PlayerOptions needs an edit here too.
const char kPlayerUsage[] =
    "Usage: velmora-player PROJECT [switches]\n"
    "PROJECT is an effect project (.vqx), its JSON source (.json), or a pack holding the\n"
    "project. The folder or pack that holds it provides data/, textures/ and shaders/.\n"
    "  -project NAME         the project's entry in a pack with more than one\n"
    "  -music FILE.ogg       play this music (default: music.ogg beside the project or in\n"
    "                        its pack); project time follows the music\n"
    "  -length MS            stop at MS (default: the latest key end of the project, or\n"
    "                        without keys the music's length)\n"
    "  -start MS             start at MS\n"
    "  -size WxH             window size (default 1024x768)\n"
    "  -window, -fullscreen  windowed (default) or full screen\n"
    "  -debug                overlay (scaled text on a dark box): time, fps over the\n"
    "                        last second, the frame's total operator milliseconds, and\n"
    "                        per operator its index, name, type name, value and\n"
    "                        milliseconds, then any shader errors; seek keys (Left/Right\n"
    "                        1 s, Page Up/Down 5 s, Home restarts), one seek per press\n"
    "  -loop FROM TO         play the range FROM..TO over and over\n"
    "  -capture DIR          write frames to DIR/frame-NNNNNN.png, headless; takes -from,\n"
    "                        -to (default: the project's length, as for -length), -fps\n"
    "                        (default 25) and -size; NNNNNN counts frames from time 0\n"
    "  -video OUT.mp4        render into an H.264 video through ffmpeg with the music (a\n"
    "                        silent video, with a warning, without music); -fps default 60,\n"
    "                        -size default 1280x720\n"
    "  -bench                per five-second section, frames at evenly spaced times: their\n"
    "                        median and worst milliseconds; with -debug also every\n"
    "                        section's cost per operator as CSV section,operator,index,\n"
    "                        name,type,ms (ms per frame, the costliest first)\n"
    "  -frames N             frames per section for -bench (default 20)\n"
    "  -csv FILE             also write the -bench table as CSV to FILE, and with -debug\n"
    "                        the operator profile to FILE's name + \"-profile\"\n"
    "  -watch                reload the project when it or a file it loads changes\n"
    "  -sync [HOST:PORT]     follow a sync-tracker editor (default 127.0.0.1:1338): its\n"
    "                        keys, seeks, pause and save; tries again every second\n"
    "  -studio [PORT]        serve the studio, a timeline of the project in the browser,\n"
    "                        on PORT (default 8338; 0 any free port); prints its address\n"
    "                        \"studio: http://HOST:PORT/TOKEN/\"; reloads changed files as\n"
    "                        -watch does; headless without a display\n"
    "  -studio-host HOST     listen on HOST instead of 127.0.0.1\n"
    "  -studio-save DIR      the folder the studio saves a pack's or a .vqx project's edits\n"
    "                        in (default NAME-studio/ beside a pack, NAME.json beside a .vqx)\n"
    "  Space pauses and resumes; while paused Up/Down step one row, Page Up/Down one beat.\n"
    "  With the project's track file NAME.rocket beside it, its tracks drive the values\n"
    "                        (see docs/sync.md)\n"
    "  -v, -c, -debug-...    the framework's diagnostic log switches\n"
    "  --help                this text\n"
    "Escape or closing the window quits. Exit status: 0 done, 1 error, 2 bad switch.\n";

namespace {

// The side limits hold for width and height separately: 1920x1080 passes, while 8x600 fails
// because 8 is below 16.
constexpr int32_t kMinSide = 16, kMaxSide = 8192, kMaxFrames = 100000;

// The player's switches and how many values follow each; the framework's diagnostic
// switches are collected apart by the parser.
constexpr std::initializer_list<velmora::ToolSwitch> kSwitches = {
    {"project", 1},    {"music", 1},  {"length", 1},      {"start", 1},       {"size", 1},  {"window", 0},
    {"fullscreen", 0}, {"debug", 0},  {"loop", 2},        {"capture", 1},     {"video", 1}, {"from", 1},
    {"to", 1},         {"fps", 1},    {"bench", 0},       {"frames", 1},      {"csv", 1},   {"watch", 0},
    {"sync", 0},       {"studio", 0}, {"studio-host", 1}, {"studio-save", 1},
};

// Accepts the text only if all of it is one decimal number within min..max, both included; *value
// is untouched on failure. The limits must themselves fit int32_t, because the cast at the end
// relies on them.
bool parseNumber(const std::string& text, int64_t min, int64_t max, int32_t* value) {
  int64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops quietly at the first character it cannot use, so the end check is what
  // rejects "12x". A number too large even for int64_t comes back through ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < min || number > max)
    return false;
  *value = static_cast<int32_t>(number);
  return true;
}

// A whole-number switch value within the limits, else false with the reason.
bool readNumber(const velmora::ToolArgs& args, const char* name, int64_t min, int64_t max, int32_t* value,
                std::string* error, size_t index = 0) {
  // An absent switch counts as success and keeps the caller's default. That is how length stays
  // -1, a value -length itself cannot give because its minimum is 1.
  if (!args.Has(name)) return true;
  // The index picks among the values of one switch, so it must be below the count kSwitches gives
  // for that name; only -loop uses 1.
  const std::string text = args.Values(name)[index];
  if (parseNumber(text, min, max, value)) return true;
  *error = std::string("-") + name + " needs a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not \"" + text + "\".";
  return false;
}

bool readSize(const velmora::ToolArgs& args, PlayerOptions* o, std::string* error) {
  if (!args.Has("size")) return true;
  const std::string text = args.Value("size");
  if (ParseSize(text, &o->width, &o->height, kMinSide, kMaxSide)) return true;
  *error = "-size needs WIDTHxHEIGHT, each from " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) +
           ", not \"" + text + "\".";
  return false;
}

// Both ends are stored before they are compared, so a refused range is still left in the options.
// FROM equal to TO is refused as well: "-loop 5000 5000" would play nothing.
bool readLoop(const velmora::ToolArgs& args, PlayerOptions* o, std::string* error) {
  o->loop = args.Has("loop");
  if (!o->loop) return true;
  if (!readNumber(args, "loop", 0, INT32_MAX, &o->loopFrom, error, 0) ||
      !readNumber(args, "loop", 1, INT32_MAX, &o->loopTo, error, 1))
    return false;
  if (o->loopTo > o->loopFrom) return true;
  *error = "-loop needs FROM before TO.";
  return false;
}

// The one PROJECT among the arguments.
bool readProject(const std::vector<std::string>& positional, PlayerOptions* o, std::string* error) {
  // With three or more paths the message still names just the first two.
  if (positional.size() > 1) {
    *error = "more than one PROJECT: " + positional[0] + " and " + positional[1] + ".";
    return false;
  }
  if (positional.empty()) {
    *error = "no PROJECT given.";
    return false;
  }
  // Kept exactly as typed; whether the path exists is not checked here.
  o->project = positional[0];
  return true;
}

// Takes the optional value after the switch NAME out of the arguments (the next argument
// when it is not a switch and `fits` it) into *value, so the parser sees the switch alone.
std::vector<char*> takeOptionalValue(std::vector<char*> rest, const std::string& wanted,
                                     bool (*fits)(const std::string&), std::string* value) {
  // Starts at 1 to pass over the program name. If the switch is repeated, the last fitting value
  // wins, and a later bare one does not clear it.
  for (size_t i = 1; i < rest.size(); ++i) {
    std::string name = rest[i];
    // Drops the whole run of leading dashes and slashes, so "-sync" and "/SYNC" both end up as
    // "sync" after lowering. An argument made only of such characters becomes empty and matches
    // nothing.
    name.erase(0, name.find_first_not_of("-/"));
    // The lambda takes unsigned char because tolower is undefined for negative char values, which
    // bytes outside ASCII can be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // A bare "sync" still begins with its own first letter, so it is left alone as a possible
    // PROJECT.
    if (name != wanted || rest[i][0] == name[0]) continue;
    // "-studio 9000 show.vqx" gives up 9000, while in "-studio show.vqx" the path fails allDigits
    // and stays behind as the PROJECT.
    if (i + 1 < rest.size() && rest[i + 1][0] != '-' && fits(rest[i + 1])) {
      *value = rest[i + 1];
      // Removes only the pointer from this copy of the list; argv and its strings stay as they
      // were.
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
  return rest;
}

// -sync takes HOST:PORT (a value with a colon), -studio a PORT (digits only).
bool hasColon(const std::string& text) { return text.find(':') != std::string::npos; }
// The empty test is needed because all_of is true for an empty range.
bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Expects o->watch to hold the -watch switch already, since it is only ever raised here.
bool readStudio(const velmora::ToolArgs& args, const std::string& port, PlayerOptions* o, std::string* error) {
  o->studio = args.Has("studio");
  // Passing the current host as the fallback keeps the default when the switch is absent, so the
  // check below can run with or without -studio.
  o->studioHost = args.Value("studio-host", o->studioHost);
  o->studioSave = args.Value("studio-save");
  if (!o->studio && (args.Has("studio-host") || args.Has("studio-save"))) {
    *error = "-studio-host and -studio-save go with -studio.";
    return false;
  }
  if (o->studioHost.empty() || o->studioHost.find_first_of(":/ ") != std::string::npos) {
    *error = "-studio-host needs a host name or IPv4 address, not \"" + o->studioHost + "\".";
    return false;
  }
  o->watch = o->watch || o->studio;  // disk edits reach the page
  // No port keeps the default. The text is known to be digits, so only the range can fail, as with
  // 70000.
  if (port.empty() || parseNumber(port, 0, 65535, &o->studioPort)) return true;
  *error = "-studio needs a port from 0 to 65535, not \"" + port + "\".";
  return false;
}

// The parsed host and port are thrown away: this only tests the address early, and the options
// keep the text.
bool readSync(PlayerOptions* o, std::string* error) {
  std::string host;
  uint16_t port = 0;
  if (!o->sync || SyncParseAddress(o->syncAddress, &host, &port)) return true;
  *error = "-sync needs HOST:PORT with a port from 1 to 65535, not \"" + o->syncAddress + "\".";
  return false;
}

// The parser's failure in the player's words.
std::string failureText(const velmora::ToolArgs& args) {
  // Any failure other than an unknown switch is worded as missing values; a count of 2 gives
  // "needs 2 values."
  if (args.Failure() == velmora::ToolArgsFailure::kUnknownSwitch)
    return "unknown switch " + args.FailedArgument() + ".";
  const int32_t values = args.FailedValues();
  return args.FailedArgument() + " needs " + std::to_string(values) + (values == 1 ? " value." : " values.");
}

}  // namespace

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions* options, std::string* error) {
  *options = PlayerOptions{};
  velmora::ToolArgs args({.anyCase = true, .slashSwitches = true});
  std::string studioPort;
  std::vector<char*> rest =
      takeOptionalValue(std::vector<char*>(argv, argv + argc), "sync", hasColon, &options->syncAddress);
  // Works on the list the first pass returned, so both values are gone before parsing.
  rest = takeOptionalValue(std::move(rest), "studio", allDigits, &studioPort);
  // The parser's own message in *error is replaced by the player's wording.
  if (!args.Parse(static_cast<int>(rest.size()), rest.data(), kSwitches, error)) {
    *error = failureText(args);
    return false;
  }
  PlayerOptions& o = *options;
  o.projectName = args.Value("project");
  o.music = args.Value("music");
  o.csv = args.Value("csv");
  // -window wins over -fullscreen in whichever order they are given.
  o.fullScreen = args.Has("fullscreen") && !args.Has("window");
  o.debug = args.Has("debug");
  o.bench = args.Has("bench");
  o.watch = args.Has("watch");
  o.sync = args.Has("sync");
  // The order decides which of several mistakes is reported; a missing PROJECT comes last, after
  // every bad switch value.
  return readNumber(args, "length", 1, INT32_MAX, &o.length, error) &&
         readNumber(args, "start", 0, INT32_MAX, &o.start, error) &&
         readNumber(args, "frames", 1, kMaxFrames, &o.benchFrames, error) && readSize(args, &o, error) &&
         readLoop(args, &o, error) && readSync(&o, error) && readStudio(args, studioPort, &o, error) &&
         readProject(args.Positional(), &o, error);
}
