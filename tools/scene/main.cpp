// velmora-scene: shows, converts, configures, checks, evaluates, imports and draws scene
// files with the scene engine's own reader and writer; only render and view open a window.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/scene/config.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "framework/base/main.h"
#include "framework/image/TL.h"
#include "runtime/size.h"
#include "tools/common/args.h"
#include "tools/scene/describe.h"
#include "tools/scene/draw.h"
#include "tools/scene/generate.h"
#include "tools/scene/generate_textures.h"
#include "tools/scene/import.h"
#include "tools/scene/texture_folder.h"

namespace {

// Printed to standard error after a reason by usage, and to standard output by --help. A new
// command needs a line here, an entry in kCommands and a branch in run; a new switch needs a line
// here and an entry in main's table.
const char kUsage[] =
    "usage: velmora-scene COMMAND ARGUMENTS [SWITCHES]\n"
    "\n"
    "  info [--json] SCENE        name, version, counts, camera, every material, object and\n"
    "                             light, maxpass, maxfaces and the loader's warnings\n"
    "  convert [--compress] IN OUT  load and save (a file before 1.2 comes out as 1.2 with\n"
    "                             its neighbours); --compress packs the large arrays\n"
    "  config SCENE OUT.cfg       write a configuration file for the scene\n"
    "  apply SCENE CFG OUT        read a configuration file into the scene and save it\n"
    "  export-text SCENE PATH     write the vertices to PATHv and the faces to PATHf\n"
    "  check SCENE                report what would spoil an object's picture or shadow (open\n"
    "                             or crowded edges, unwelded seam copies, cracks where\n"
    "                             vertices nearly meet, degenerate faces, key order);\n"
    "                             exit 1 when a shadow caster is not closed\n"
    "  eval SCENE TIME            camera, object and light positions at TIME as JSON\n"
    "  generate OUT [--objects N] [--rings N] [--sides N] [--minor N] [--seed N] [--textures DIR]\n"
    "                             write a generated scene of rings (tori) and the textures\n"
    "                             it names into DIR (default: see TEXTURES below)\n"
    "  import MODEL OUT [--textures DIR] [--scale S] [--shadows] [--twx] [--name NAME] [--up y|z]\n"
    "         [--strict] [--memory-limit MB] [--time-limit S]\n"
    "                             a model file (OBJ, glTF, Collada, FBX, PLY, STL, 3DS, ...)\n"
    "                             as a scene; textures go to DIR (default: see TEXTURES below);\n"
    "                             a texture not found is a warning unless --strict; the import\n"
    "                             runs in a child process limited to MB of address space\n"
    "                             (default 4096) and S seconds (default 120); 0 lifts a limit\n"
    "  render SCENE OUT.png [--time MS] [--size WxH] [--textures DIR] [--particles N]\n"
    "         [--shadows] [--flares] [--wireframe] [--immediate]\n"
    "                             one frame into a PNG (N particle runs, the last kept)\n"
    "  view SCENE [--size WxH] [--textures DIR] [--frames N] [--immediate]\n"
    "                             a window playing the camera track: Space pauses, Left and\n"
    "                             Right seek, S P F W switch shadows, particles, flares and\n"
    "                             wireframes, a click prints the object under the mouse\n"
    "\n"
    "TEXTURES: generate, import, render and view write and read a scene's textures in the\n"
    "folder --textures names, else for a scene in a project's data/ folder the project's\n"
    "textures/ folder (PROJECT/data/rings.3dk -> PROJECT/textures, where velmora-player\n"
    "reads them), else the folder textures/ beside the scene.\n"
    "\n"
    "Switches take one or two dashes and may follow the arguments; an argument beginning\n"
    "with \"/\" is a path. Framework switches such as -v may be given as well.\n"
    "Exit status: 0 done, 1 bad input (the reason on standard error), 2 usage error.\n";

// The handlers return these through run to main, which makes them the process's exit status.
// kBadInput also serves check when a shadow caster is open, although nothing failed to load.
enum { kDone = 0, kBadInput = 1, kUsageError = 2 };
// The error text in drawOptions spells these limits out as "1 to 8192", so a change here needs the
// same change there.
constexpr int32_t kMinSide = 1, kMaxSide = 8192;  // of a render or view window

// Filled by collectWarning while a scene loads and read afterwards by info and check. It lives at
// file level because the hook is a plain function that gets only the text.
std::vector<std::string> warnings;

// Copies the text into a string, so the caller's buffer need not outlive the call.
void collectWarning(const char* text) { warnings.emplace_back(text); }

// Returns the status so that a caller can report and leave in one statement; drawOptions drops the
// value and returns false instead.
int usage(const std::string& why) {
  fprintf(stderr, "velmora-scene: %s\n%s", why.c_str(), kUsage);
  return kUsageError;
}

// Leaves out the usage text, since the command line was well formed and the reason would be lost
// above a long listing.
int badInput(const std::string& why) {
  fprintf(stderr, "velmora-scene: %s\n", why.c_str());
  return kBadInput;
}

// A whole number or a real within the limits, else false.
template <typename T>
bool parseNumber(const std::string& text, T* value) {
  // from_chars skips no blanks and takes no leading plus sign. The end check refuses trailing
  // text: "12x" parses as 12 but stops at the x, so the result is false although *value already
  // holds 12. Empty text and numbers too large for T fail through ec. For a float T, "inf" and
  // "nan" do parse, so callers that need a finite number test for it themselves.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The drawing switches shared by render and view; false after a usage message.
bool drawOptions(const velmora::ToolArgs& args, const std::string& scene, DrawOptions* options) {
  options->scene = scene;
  options->textures = args.Value("textures");
  // Parsed only when given, so without the switch the width and height that DrawOptions starts
  // with stay in force.
  if (args.Has("size") && !ParseSize(args.Value("size"), &options->width, &options->height, kMinSide, kMaxSide)) {
    usage("--size needs WxH, each side 1 to 8192");
    return false;
  }
  if (args.Has("time") && (!parseNumber(args.Value("time"), &options->time) || !std::isfinite(options->time))) {
    usage("--time needs a number");
    return false;
  }
  // Pairs each switch with the field it fills, so both share one parse and one message.
  const struct {
    const char* name;
    int32_t* value;
  } counts[] = {{"particles", &options->particleRuns}, {"frames", &options->maxFrames}};
  for (const auto& count : counts) {
    // The fields are signed, so "-3" parses and has to be refused by the comparison, which runs
    // only after a successful parse.
    if (args.Has(count.name) && (!parseNumber(args.Value(count.name), count.value) || *count.value < 0)) {
      usage(std::string("--") + count.name + " needs a whole number of 0 or more");
      return false;
    }
  }
  options->frame.shadows = args.Has("shadows");
  options->frame.flares = args.Has("flares");
  options->frame.wireframe = args.Has("wireframe");
  options->immediate = args.Has("immediate");
  return true;
}

// drawOptions has already printed the reason, so only the status is left to return. operands[1]
// exists for render alone: kCommands gives view a single argument, and the conditional keeps it
// from being read there.
int draw(const velmora::ToolArgs& args, const std::string& command, const std::vector<std::string>& operands) {
  DrawOptions options;
  if (!drawOptions(args, operands[0], &options)) return kUsageError;
  return command == "render" ? RenderCommand(options, operands[1]) : ViewCommand(options);
}

// The loaded scene, released when it goes.
class LoadedScene {
 public:
  LoadedScene() = default;
  // Runs on every way out of run, also after a failed Load, which is why scene_ starts zeroed
  // rather than uninitialised.
  ~LoadedScene() { ReleaseScene(&scene_); }
  // A copy would pass the same scene contents to ReleaseScene a second time.
  LoadedScene(const LoadedScene&) = delete;
  LoadedScene& operator=(const LoadedScene&) = delete;
  bool Load(const std::string& path, EngineError* error) { return LoadScene(&scene_, path.c_str(), error) == 0; }
  // The pointer is valid only while this object lives; the object keeps ownership, so callers must
  // not release it.
  _3DK_SCENE* get() { return &scene_; }

 private:
  _3DK_SCENE scene_{};
};

// Only reads the scene: releasing it stays with the caller, whether the save worked or not. Flags
// of 0 write the plain form; convert passes _3DK_SAVE_PACKED for --compress.
int save(const _3DK_SCENE* scene, const std::string& path, uint32_t flags) {
  EngineError error;
  if (SaveSceneEx(scene, path.c_str(), flags, &error) != 0) return badInput(EngineErrorText(error));
  return kDone;
}

int info(_3DK_SCENE* scene, bool json) {
  const auto report = DescribeScene(*scene, warnings);
  // Text from a scene file may hold bytes that are not valid UTF-8. By default dump throws on
  // them; this handler writes the replacement character instead, so the report still comes out.
  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  if (json)
    printf("%s\n", report.dump(2, ' ', false, replace).c_str());
  else
    fputs(PlainText(report).c_str(), stdout);
  return kDone;
}

// Loader warnings are printed first but do not count in the closing total, which covers the
// findings of CheckScene alone.
int check(_3DK_SCENE* scene) {
  const SceneCheck result = CheckScene(*scene);
  for (const std::string& warning : warnings) printf("warning: %s\n", warning.c_str());
  for (const std::string& finding : result.findings) printf("%s\n", finding.c_str());
  printf("%d objects, %zu findings\n", scene->objectcount, result.findings.size());
  // The number of findings does not decide the status: five findings without an open shadow caster
  // still give 0.
  return result.openShadowCaster ? kBadInput : kDone;
}

int eval(_3DK_SCENE* scene, const std::string& timeText) {
  float time = 0;
  // The time is an operand here, not a switch, so a bad one gives status 1 without the usage text,
  // whereas a bad --time gives 2.
  if (!parseNumber(timeText, &time) || !std::isfinite(time))
    return badInput("time \"" + timeText + "\" is not a number");
  const auto report = EvaluateScene(*scene, time);
  printf("%s\n", report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  return kDone;
}

int generate(const velmora::ToolArgs& args, const std::string& out) {
  SceneGenOptions options;
  // options.minor is a uint8_t, while the table below needs int32_t pointers. The wider copy also
  // keeps an out-of-range number intact until it is checked.
  int32_t minor = options.minor;
  const struct {
    const char* name;
    int32_t* value;
  } numbers[] = {
      {"objects", &options.objects}, {"rings", &options.rings}, {"sides", &options.sides}, {"minor", &minor}};
  for (const auto& number : numbers)
    if (args.Has(number.name) && !parseNumber(args.Value(number.name), number.value))
      return usage(std::string("--") + number.name + " needs a whole number");
  if (args.Has("seed") && !parseNumber(args.Value("seed"), &options.seed)) return usage("--seed needs a whole number");
  // Must come before the cast, which keeps only the low eight bits: 300 would silently become 44.
  if (minor < 0 || minor > 255) return usage("--minor must be 0..255");
  options.minor = static_cast<uint8_t>(minor);
  _3DK_SCENE scene{};
  if (GenerateScene(&scene, options) != 0) return badInput("the options give a scene beyond the limits");
  // The result is held back so that the scene is released before either return.
  const int result = save(&scene, out, 0);
  ReleaseScene(&scene);
  if (result != kDone) return result;
  // Reached only once the scene is saved, so a failed save writes no textures. If the textures
  // fail instead, the scene file stays on disk and the status is 1.
  const std::string textures = args.Has("textures") ? args.Value("textures") : TexturesBeside(out);
  txInit(nullptr);
  if (WriteGeneratedTextures(textures) != 0) return badInput("cannot write the textures into " + textures);
  return kDone;
}

int importModel(const velmora::ToolArgs& args, const std::string& model, const std::string& out) {
  ImportOptions options;
  options.model = model;
  options.out = out;
  options.textures = args.Value("textures");
  options.name = args.Value("name");
  options.shadows = args.Has("shadows");
  options.twx = args.Has("twx");
  options.strict = args.Has("strict");
  // These fields are unsigned, so from_chars itself refuses a minus sign and no comparison with 0
  // is needed as in drawOptions. A 0 passes through and lifts the limit.
  const struct {
    const char* name;
    unsigned* value;
  } limits[] = {{"memory-limit", &options.memoryLimitMb}, {"time-limit", &options.timeLimitSeconds}};
  for (const auto& limit : limits)
    if (args.Has(limit.name) && !parseNumber(args.Value(limit.name), limit.value))
      return usage(std::string("--") + limit.name + " needs a whole number of 0 or more");
  if (args.Has("scale") && !parseNumber(args.Value("scale"), &options.scale)) return usage("--scale needs a number");
  const std::string up = args.Value("up");
  if (args.Has("up") && up != "y" && up != "z") return usage("--up takes y or z");
  // The whole text was compared above, so "yz" is already refused and the first letter says
  // everything; 0 stands for no --up given.
  options.up = up.empty() ? 0 : up[0];
  return ImportCommand(options);
}

// The count covers the operands after the command name, so main compares the positional arguments
// with it plus one: convert IN OUT has 3 = 2 + 1.
struct Command {
  const char* name;
  size_t arguments;
};
// run and its handlers index operands without checking the size, relying on these counts being
// exact. Raising an index there means raising the count here.
const Command kCommands[] = {{"info", 1},        {"convert", 2}, {"config", 2}, {"apply", 3},
                             {"export-text", 2}, {"check", 1},   {"eval", 2},   {"generate", 1},
                             {"import", 2},      {"render", 2},  {"view", 1}};

// Expects main to have matched the command and its argument count; it checks neither.
int run(const velmora::ToolArgs& args) {
  const auto& positional = args.Positional();
  const std::string command = positional[0];
  const std::vector<std::string> operands(positional.begin() + 1, positional.end());
  // These commands leave before the load below: generate's first operand is a file to write,
  // import's is a foreign model, and draw hands the path on in its options.
  if (command == "generate") return generate(args, operands[0]);
  if (command == "import") return importModel(args, operands[0], operands[1]);
  if (command == "render" || command == "view") return draw(args, command, operands);
  // Declared here so that every return below releases the scene before main shuts the framework
  // down.
  LoadedScene scene;
  EngineError error;
  if (!scene.Load(operands[0], &error)) return badInput(EngineErrorText(error));
  _3DK_SCENE* s = scene.get();
  if (command == "info") return info(s, args.Has("json"));
  if (command == "convert") return save(s, operands[1], args.Has("compress") ? _3DK_SAVE_PACKED : 0u);
  if (command == "config")
    return WriteSceneConfig(s, operands[1].c_str(), &error) == 0 ? kDone : badInput(EngineErrorText(error));
  // The output is written only after the configuration was read without error, so a bad
  // configuration file leaves OUT untouched.
  if (command == "apply")
    return ReadSceneConfig(s, operands[1].c_str(), &error) == 0 ? save(s, operands[2], 0)
                                                                : badInput(EngineErrorText(error));
  if (command == "export-text")
    return ExportMeshText(s, operands[1].c_str(), &error) == 0 ? kDone : badInput(EngineErrorText(error));
  if (command == "check") return check(s);
  // eval is the only name left here. A command added to kCommands without its own branch above
  // would end up here too.
  return eval(s, operands[1]);
}

}  // namespace

int main(int argc, char** argv) {
  velmora::ToolArgs args;
  std::string error;
  // The flag tells whether the switch takes a value. The table serves all commands together, so a
  // switch means the same form everywhere, as --textures does for generate, import, render and
  // view.
  if (!args.Parse(argc, argv,
                  {{"help", false},
                   {"h", false},
                   {"json", false},
                   {"compress", false},
                   {"objects", true},
                   {"rings", true},
                   {"sides", true},
                   {"minor", true},
                   {"seed", true},
                   {"textures", true},
                   {"scale", true},
                   {"shadows", false},
                   {"twx", false},
                   {"strict", false},
                   {"memory-limit", true},
                   {"time-limit", true},
                   {"name", true},
                   {"up", true},
                   {"time", true},
                   {"size", true},
                   {"particles", true},
                   {"frames", true},
                   {"flares", false},
                   {"wireframe", false},
                   {"immediate", false}},
                  &error))
    return usage(error);
  // Comes before the command checks, so --help alone prints the text and gives 0 instead of "no
  // command", and the framework is never started.
  if (args.Has("help") || args.Has("h")) {
    fputs(kUsage, stdout);
    return kDone;
  }
  const auto& positional = args.Positional();
  if (positional.empty()) return usage("no command");
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (positional[0] == c.name) command = &c;
  if (!command) return usage("unknown command " + positional[0]);
  if (positional.size() != command->arguments + 1)
    return usage(std::string(command->name) + " takes " + std::to_string(command->arguments) + " arguments");

  SYS_BaseInit(nullptr, args.FrameworkArgc(), args.FrameworkArgv(), nullptr);
  SceneEngineStart();
  // Has to be in place before run loads a scene, or the loader's warnings would not reach the list
  // that info and check print.
  SceneSetWarningHook(collectWarning);
  // Kept in a variable so that SYS_BaseDone follows on success and failure alike, after run has
  // destroyed its LoadedScene.
  const int status = run(args);
  SYS_BaseDone();
  return status;
}
