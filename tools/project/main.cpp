// velmora-project: turns effect projects into readable JSON and back, and checks a
// project's structure, its indices and the files it names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/effects/json.h"
#include "engine/effects/operators.h"
#include "engine/effects/project.h"
#include "engine/effects/resources.h"
#include "engine/effects/track_bake.h"
#include "engine/effects/track_binding.h"
#include "engine/effects/track_file.h"
#include "engine/effects/track_dump.h"
#include "engine/error.h"
#include "engine/scene/config.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/window/WM.h"
#include "runtime/glu.h"
#include "runtime/ife/ife.h"
#include "runtime/shader/shader.h"
#include "runtime/units.h"
#include "tools/common/args.h"
#include "tools/common/project_source.h"

namespace {

// Runs one command per process: main parses the switches, starts the framework and hands the
// positional arguments to run, which picks the command's function and returns its exit status.
// Apart from build, the commands read their project through readSource, which also mounts its
// folder or pack; that mount stays until main unmounts it, because scenes, layer animations,
// textures and shaders are looked up through it afterwards. The track commands share
// ProjectTracks, which joins the project, its track file and the driver that binds them.
const char kUsage[] =
    "usage: velmora-project dump PROJECT [OUT.json]\n"
    "       velmora-project build SOURCE.json OUT.vqx\n"
    "       velmora-project check PROJECT\n"
    "       velmora-project tracks PROJECT\n"
    "       velmora-project bake PROJECT OUT\n"
    "       velmora-project export-tracks PROJECT FOLDER\n"
    "       velmora-project import-tracks PROJECT FOLDER\n"
    "\n"
    "dump   writes the project as JSON to OUT.json, or to standard output.\n"
    "build  writes the binary project that the JSON source describes.\n"
    "check  reads the scenes, their configuration files and the layer animations\n"
    "       without drawing, and reports every index of the project that is out of\n"
    "       range (targets, objects, screen textures, axes, engine slots, the fixed\n"
    "       objects and layer animation of the built-in effects) and every scene, layer\n"
    "       animation or texture that is missing or malformed in the project's folder,\n"
    "       and compiles the post-effect shaders (shaders/post1.vert + .frag, post2) in\n"
    "       a hidden GL context, naming each error's file and line; exit 1 when it\n"
    "       reports anything.\n"
    "tracks lists every sync track that can drive the project (see docs/sync.md), in the\n"
    "       order a sync editor is asked for them, each with the number of keys it has\n"
    "       in the project's track file NAME.rocket.\n"
    "bake   writes the project with its value tracks baked into ordinary keys to OUT\n"
    "       (.vqx or .json), and the tracks that cannot be keys (camera, colour,\n"
    "       uniforms) into OUT's own track file.\n"
    "export-tracks writes every track with keys as a binary sync_NAME.track file into\n"
    "       FOLDER; import-tracks reads the project's tracks from such files in FOLDER\n"
    "       into its track file.\n"
    "PROJECT is a binary project (.vqx), its JSON source (.json), or a pack holding the\n"
    "project, as velmora-player takes it; -project NAME names the entry in a pack that\n"
    "holds more than one project.\n"
    "Switches take one or two dashes; an argument beginning with \"/\" is a path.\n"
    "Framework switches such as -v or -debug-file may be given as well.\n"
    "Exit status: 0 done, 1 bad input or problems found, 2 usage error.\n";

// The command functions return these values, and main passes them on unchanged as the exit status.
enum { kOk = 0, kBadInput = 1, kUsageError = 2 };

// The length test comes first because size() - 5 would wrap round for a shorter name. The
// comparison is case-sensitive, so "A.JSON" counts as binary.
bool isJsonName(const std::string& name) { return name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0; }

// Prints why on standard error; answers the exit status of bad input.
int complain(const std::string& why) {
  fprintf(stderr, "velmora-project: %s\n", why.c_str());
  return kBadInput;
}

int reportError(const EngineError& error) { return complain(EngineErrorText(error)); }

std::string projectEntry;  // -project: the project's entry in a pack

// Reads a binary project, or a JSON source when the name ends in ".json" (then with the
// line of each operator, when asked for).
bool readAny(const std::string& path, VQX_Project* project, EngineError* error,
             std::vector<int32_t>* operatorLines = nullptr) {
  // Both readers answer 0 on success. A binary project leaves operatorLines untouched, and check
  // takes an empty list to mean that there are no lines to name.
  return (isJsonName(path) ? VqxReadJsonLines(path.c_str(), project, error, operatorLines)
                           : VqxRead(path.c_str(), project, error)) == 0;
}

// Mounts the project's folder or pack and reads the project from it. False after
// reporting why on standard error.
bool readSource(const std::string& path, VQX_Project* project, std::vector<int32_t>* operatorLines = nullptr) {
  ProjectSource source;
  std::string why;
  // A path that is not itself a project file is a folder or pack; mounting it also fills in
  // source.entry, the name read below.
  if (!IsProjectName(path) && !MountProjectSource(path, projectEntry, &source, &why)) {
    complain(why);
    return false;
  }
  if (IsProjectName(path)) {
    // A project file reads directly; its folder provides the files it names.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as demo.vqx has an empty parent path, so the current folder is mounted
    // instead.
    SYS_FilePackOpen(folder.empty() ? "." : folder.string().c_str());
    source.entry = path;
  }
  EngineError error;
  if (readAny(source.entry, project, &error, operatorLines)) return true;
  reportError(error);
  return false;
}

int dump(const std::string& in, const std::string& out) {
  VQX_Project project;
  EngineError error;
  if (!readSource(in, &project)) return kBadInput;
  int status = kOk;
  if (out.empty())
    fputs(VqxToJson(project).c_str(), stdout);
  else if (VqxWriteJson(out.c_str(), project, &error) != 0)
    status = reportError(error);
  VqxFree(&project);
  return status;
}

int build(const std::string& in, const std::string& out) {
  VQX_Project project;
  EngineError error;
  // Reads the source directly and mounts nothing, since the conversion opens none of the files
  // that the project names.
  if (VqxReadJson(in.c_str(), &project, &error) != 0) return reportError(error);
  int status = VqxWrite(out.c_str(), project, &error) == 0 ? kOk : reportError(error);
  VqxFree(&project);
  return status;
}

// Scenes and layer animations are looked up under the data folder by the part of the stored path
// that VqxPathName returns, not by the whole stored path.
std::string dataName(const ShortString& path) { return kVqxDataFolder + std::string(VqxPathName(path)); }

// Reads every scene (and its configuration file) without drawing, reports the missing
// and malformed ones and the textures they name that are missing, and notes each scene's
// object count for the index checks (-1 where the scene could not be read).
std::vector<int32_t> checkScenes(const VQX_Project& project, std::vector<std::string>* problems) {
  // Starts at -1 so that each early continue below leaves its scene marked as unread.
  std::vector<int32_t> objects(project.scenecount, -1);
  for (int32_t i = 0; i < project.scenecount; ++i) {
    const std::string name = dataName(project.scenepaths[i]);
    const std::string heading = "scene " + std::to_string(i) + ": ";
    // SYS_FileExist answers 0 when the file exists, so any other value means missing; the same
    // test recurs throughout these checks.
    if (SYS_FileExist(name.c_str()) != 0) {
      problems->push_back(heading + name + " is missing" + VqxPathHint(project.scenepaths[i].view()));
      continue;
    }
    _3DK_SCENE scene{};
    EngineError error;
    if (LoadSceneEx(&scene, name.c_str(), _3DK_LOAD_UNPREPARED, &error) != 0) {
      problems->push_back(heading + EngineErrorText(error));
      continue;
    }
    std::string twoConfigs;
    const std::string config = VqxSceneConfig(name, &twoConfigs);
    // Two competing configuration files are a problem to report, but the one chosen is still read
    // and checked.
    if (!twoConfigs.empty()) problems->push_back(heading + twoConfigs);
    std::vector<std::string> warnings;
    if (!config.empty() && ReadSceneConfigWarning(&scene, config.c_str(), &error, &warnings) != 0)
      problems->push_back(heading + EngineErrorText(error));
    for (const std::string& warning : warnings) problems->push_back(heading + warning);
    for (const std::string& texture : VqxSceneTextures(scene))
      if (SYS_FileExist(texture.c_str()) != 0) problems->push_back(heading + "the texture " + texture + " is missing");
    // Reached even when the configuration or a texture failed, because the object count comes from
    // the scene file alone.
    objects[i] = scene.objectcount;
    // Releasing inside the loop keeps no more than one scene in memory; the count has been copied
    // out by then.
    ReleaseScene(&scene);
  }
  return objects;
}

// Parses every layer animation into project.layers (left empty where one is missing or
// malformed), so that the index checks can see their layers.
void parseLayers(VQX_Project* project, std::vector<std::string>* problems) {
  if (project->layercount == 0) return;
  // The array has one entry per layer path, so an animation that fails keeps its place and the
  // indices of the others do not shift.
  project->layers = static_cast<ife_interface*>(
      SYS_MemGet(project->layercount * static_cast<int64_t>(sizeof(ife_interface)), "check: layer animations"));
  if (!project->layers) {
    problems->push_back("no memory for the layer animations");
    return;
  }
  for (int32_t i = 0; i < project->layercount; ++i) {
    const std::string name = dataName(project->layerpaths[i]);
    const std::string heading = "layer animation " + std::to_string(i) + ": ";
    if (SYS_FileExist(name.c_str()) != 0) {
      problems->push_back(heading + name + " is missing" + VqxPathHint(project->layerpaths[i].view()));
      continue;
    }
    SYS_File_t* file = SYS_FileOpen(name.c_str(), SYS_FILE_TEXT);
    std::string error;
    if (!file) {
      problems->push_back(heading + name + " cannot be opened");
    } else if (IfeParse(file, name.c_str(), &project->layers[i], &error) != 0) {
      problems->push_back(heading + error);
    } else {
      // Textures are looked up only after a successful parse, since the names come from the parsed
      // layers.
      for (const std::string& texture : VqxLayerTextures(project->layers[i]))
        if (SYS_FileExist(texture.c_str()) != 0) problems->push_back(heading + "the texture " + texture + " is missing");
    }
    // Closes the file whether the parse succeeded or failed; the handle is null only when opening
    // failed.
    if (file) SYS_FileClose(file);
  }
}

// The post-effect shader pairs of the project's folder or pack: both files or neither.
std::vector<std::string> shaderPairs(std::vector<std::string>* problems) {
  std::vector<std::string> stems;
  for (const char* stem : {"shaders/post1", "shaders/post2"}) {
    const std::string vertex = std::string(stem) + ".vert", pixel = std::string(stem) + ".frag";
    const bool hasVertex = SYS_FileExist(vertex.c_str()) == 0, hasPixel = SYS_FileExist(pixel.c_str()) == 0;
    if (hasVertex && hasPixel) stems.push_back(stem);
    // True when exactly one half is there. With only post1.vert present, the message says that
    // shaders/post1.frag is missing beside shaders/post1.vert.
    if (hasVertex != hasPixel)
      problems->push_back((hasVertex ? pixel : vertex) + " is missing beside " + (hasVertex ? vertex : pixel) +
                          "; the pair is not used");
  }
  return stems;
}

// Compiles and links the post-effect shaders in a hidden GL context (SDL's offscreen
// driver), reporting each error with its file, line and the compiler's text.
void checkShaders(std::vector<std::string>* problems) {
  const std::vector<std::string> stems = shaderPairs(problems);
  // Returning here means that a project without a complete shader pair needs no window or GL
  // context, so it can be checked on a machine that offers neither.
  if (stems.empty()) return;
  // Must be set before wmInit, since SDL reads it when its video part starts. The final 0 keeps a
  // driver that the user has already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  wm_window_t* window = nullptr;
  std::string why;
  if (wmInit() == 0) window = wmNewWindow(0, 0, 64, 64);
  // The steps run from left to right and stop at the first failure. When the window is what
  // failed, why is still empty and the message carries no detail in brackets.
  if (!window || wmShowWindow(window) != 0 || StartRuntimeUnits(0, nullptr, {.onOpenWindow = true}, &why) != 0) {
    problems->push_back("the shaders could not be compiled: no GL context" + (why.empty() ? "" : " (" + why + ")"));
  } else {
    for (const std::string& stem : stems) {
      // Errors are gathered for each stem, so a broken first pair does not hide errors in the
      // second.
      ShaderBuild build = BuildShader(ShortString(stem + ".vert"), ShortString(stem + ".frag"));
      for (const std::string& error : build.errors) problems->push_back(error);
      DeleteShader(&build);
    }
    // Runs only after a successful start, and before the window that carries the GL context is
    // destroyed.
    DoneGLUUnit();
  }
  if (window) wmDestroyWindow(window);
  wmDone();
}

int check(const std::string& path) {
  VQX_Project project;
  std::vector<int32_t> operatorLines;  // in a JSON source
  if (!readSource(path, &project, &operatorLines)) return kBadInput;
  std::vector<std::string> problems;
  // Scenes and layers are read before the operators are checked, because VqxCheckOperator compares
  // their indices with the object counts and the parsed layers.
  std::vector<int32_t> objects = checkScenes(project, &problems);
  // One unread scene turns the object checks off for the whole project: counts of 12, -1 and 7
  // make this false, and a null pointer is passed on.
  const bool allScenes = std::find(objects.begin(), objects.end(), -1) == objects.end();
  parseLayers(&project, &problems);
  checkShaders(&problems);
  // Object indices are checked when every scene could be read.
  const VqxLoadedCounts counts{allScenes ? objects.data() : nullptr};
  for (const std::string& problem : problems) printf("%s: %s\n", path.c_str(), problem.c_str());
  // An operator's findings name its line in a JSON source.
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    std::vector<std::string> findings;
    VqxCheckOperator(project, i, counts, &findings);
    // Gives a prefix such as demo.json:42 for a JSON source and the bare path for a binary
    // project.
    const std::string where = operatorLines.empty() ? path : path + ":" + std::to_string(operatorLines[size_t(i)]);
    for (const std::string& finding : findings) printf("%s: %s\n", where.c_str(), finding.c_str());
    // Added after the loop that prints problems, so the findings count towards the exit status
    // without being printed twice.
    problems.insert(problems.end(), findings.begin(), findings.end());
  }
  if (problems.empty())
    printf("%s: %d scenes, %d layer animations, %d operators; no problems found\n", path.c_str(), project.scenecount,
           project.layercount, project.operatorcount);
  VqxFree(&project);
  return problems.empty() ? kOk : kBadInput;
}

// Swaps the extension, so demo.vqx and demo.json share demo.rocket. For a pack the track file lies
// beside the pack, not inside it.
std::filesystem::path trackPathOf(const std::string& project) {
  return std::filesystem::path(project).replace_extension(".rocket");
}

// A project's records with its tracks bound (its folder or pack mounted for its shaders),
// freed when it goes.
struct ProjectTracks {
  VQX_Project project;
  SyncTrackFile file;
  SyncDriver driver;

  // Has to be spelled out, because declaring the copy constructor, even as deleted, removes the
  // implicit default one.
  ProjectTracks() = default;
  // The destructor frees the project's records, so a copy would free them a second time.
  ProjectTracks(const ProjectTracks&) = delete;
  ProjectTracks& operator=(const ProjectTracks&) = delete;
  ~ProjectTracks() { VqxFree(&project); }

  // False with the reason on standard error.
  bool Read(const std::string& path) {
    if (!readSource(path, &project)) return false;
    const std::string trackFile = trackPathOf(path).string();
    std::string why;
    // A missing track file is no error: file stays empty and the project is bound without keys.
    if (std::filesystem::exists(trackFile) && !SyncReadTrackFile(trackFile.c_str(), &file, &why)) {
      complain(why);
      return false;
    }
    // Comes after readSource, because the uniforms are taken from shaders in the folder or pack
    // that it mounted.
    const std::vector<std::string> uniforms[kSyncPostPrograms] = {SyncPostUniforms(0), SyncPostUniforms(1)};
    driver.Bind(project, SyncBindings(project, uniforms), file);
    return true;
  }
};

int tracks(const std::string& path) {
  ProjectTracks read;
  if (!read.Read(path)) return kBadInput;
  // Bindings and tracks run in parallel: entry i of one belongs to entry i of the other. Bake and
  // import rely on this as well.
  for (size_t i = 0; i < read.driver.Bindings().size(); ++i)
    printf("%s\t%zu\n", read.driver.Bindings()[i].name.c_str(), read.driver.Tracks()[i].Keys().size());
  return kOk;
}

int bake(const std::string& in, const std::string& out) {
  ProjectTracks read;
  if (!read.Read(in)) return kBadInput;
  std::string why;
  EngineError error;
  // Changes only the project in memory; the input file stays as it was unless OUT names the same
  // file.
  if (!SyncBakeValues(&read.project, read.driver, &why)) return complain(why);
  if ((isJsonName(out) ? VqxWriteJson(out.c_str(), read.project, &error)
                       : VqxWrite(out.c_str(), read.project, &error)) != 0)
    return reportError(error);
  // What stays tracks: everything but the value tracks just baked.
  for (size_t i = 0; i < read.driver.Bindings().size(); ++i)
    if (read.driver.Bindings()[i].drive == SYNC_DRIVE_VALUE) read.driver.Tracks()[i].Clear();
  read.driver.Store(&read.file);
  bool any = false;
  for (const SyncTrack& t : read.file.tracks) any = any || !t.Empty();
  // When value tracks were all there was, nothing is left to store and no track file is written.
  if (any && !SyncWriteTrackFile(trackPathOf(out), read.file, &why)) return complain(why);
  return kOk;
}

int exportTracks(const std::string& path, const std::string& folder) {
  ProjectTracks read;
  if (!read.Read(path)) return kBadInput;
  std::string why;
  for (const SyncTrack& track : read.driver.Tracks()) {
    // A track without keys produces no file, and import later takes a missing file to mean that
    // the track is unchanged.
    if (track.Empty()) continue;
    if (!SyncWriteTrackDump(std::filesystem::path(folder) / SyncTrackDumpName(track.Name()), track, &why))
      return complain(why);
  }
  return kOk;
}

int importTracks(const std::string& path, const std::string& folder) {
  ProjectTracks read;
  if (!read.Read(path)) return kBadInput;
  std::string why;
  int32_t imported = 0;
  for (size_t i = 0; i < read.driver.Tracks().size(); ++i) {
    // Builds the name with the same function as the export, from the binding's name, so exported
    // files are found again.
    const std::filesystem::path dump =
        std::filesystem::path(folder) / SyncTrackDumpName(read.driver.Bindings()[i].name);
    // A track without a file keeps the keys it had in the track file, so a folder holding a few
    // dumps updates just those tracks.
    if (!std::filesystem::exists(dump)) continue;
    // A bad dump returns before anything is written, so the project's track file keeps its old
    // contents even if earlier dumps were read.
    if (!SyncReadTrackDump(dump, &read.driver.Tracks()[i], &why)) return complain(why);
    ++imported;
  }
  // Copies the imported keys from the driver into the file record; without it the old keys would
  // be written back.
  read.driver.Store(&read.file);
  if (!SyncWriteTrackFile(trackPathOf(path), read.file, &why)) return complain(why);
  printf("%d tracks imported into %s\n", imported, trackPathOf(path).string().c_str());
  return kOk;
}

int usage(const std::string& why) {
  fprintf(stderr, "velmora-project: %s\n%s", why.c_str(), kUsage);
  return kUsageError;
}

int run(const std::vector<std::string>& p) {
  // Needs at least one argument, which main has checked before the call.
  const std::string& command = p[0];
  if (command == "dump" && (p.size() == 2 || p.size() == 3)) return dump(p[1], p.size() == 3 ? p[2] : "");
  if (command == "build" && p.size() == 3) return build(p[1], p[2]);
  if (command == "check" && p.size() == 2) return check(p[1]);
  if (command == "tracks" && p.size() == 2) return tracks(p[1]);
  if (command == "bake" && p.size() == 3) return bake(p[1], p[2]);
  if (command == "export-tracks" && p.size() == 3) return exportTracks(p[1], p[2]);
  if (command == "import-tracks" && p.size() == 3) return importTracks(p[1], p[2]);
  // A known command gets here only with a wrong argument count. A new command must be added to
  // this list too, or that mistake is reported as an unknown command.
  const std::vector<std::string> known = {"dump", "build", "check", "tracks", "bake", "export-tracks", "import-tracks"};
  return usage(std::find(known.begin(), known.end(), command) != known.end()
                   ? "wrong number of arguments for " + command
                   : "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  velmora::ToolArgs args;
  std::string error;
  // The number beside each switch is how many values it takes, so project consumes the argument
  // after it. Mistakes end here, before the framework is started.
  if (!args.Parse(argc, argv, {{"help", 0}, {"h", 0}, {"project", 1}}, &error)) return usage(error);
  if (args.Has("help") || args.Has("h")) {
    fputs(kUsage, stdout);
    return kOk;
  }
  if (args.Positional().empty()) return usage("no command");
  projectEntry = args.Value("project");
  SYS_BaseInit(nullptr, args.FrameworkArgc(), args.FrameworkArgv(), nullptr);
  SceneEngineStart();
  // The status is held back so that unmounting and shutdown run after failed commands as well.
  int status = run(args.Positional());
  SYS_FileUnmountAll();
  SYS_BaseDone();
  return status;
}
