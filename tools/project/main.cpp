// velmora-project: turns effect projects into readable JSON and back, and checks a
// project's structure, its indices and the files it names.
#include <algorithm>
#include <cstdio>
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
#include "runtime/ife/ife.h"
#include "tools/common/args.h"

namespace {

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
    "       animation or texture that is missing or malformed in the project's folder;\n"
    "       exit 1 when it reports anything.\n"
    "tracks lists every sync track that can drive the project (see docs/sync.md), in the\n"
    "       order a sync editor is asked for them, each with the number of keys it has\n"
    "       in the project's track file NAME.rocket.\n"
    "bake   writes the project with its value tracks baked into ordinary keys to OUT\n"
    "       (.vqx or .json), and the tracks that cannot be keys (camera, colour,\n"
    "       uniforms) into OUT's own track file.\n"
    "export-tracks writes every track with keys as a binary sync_NAME.track file into\n"
    "       FOLDER; import-tracks reads the project's tracks from such files in FOLDER\n"
    "       into its track file.\n"
    "PROJECT is a binary project (.vqx) or its JSON source (.json).\n"
    "Switches take one or two dashes; an argument beginning with \"/\" is a path.\n"
    "Framework switches such as -v or -debug-file may be given as well.\n"
    "Exit status: 0 done, 1 bad input or problems found, 2 usage error.\n";

enum { kOk = 0, kBadInput = 1, kUsageError = 2 };

bool isJsonName(const std::string& name) { return name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0; }

int reportError(const EngineError& error) {
  fprintf(stderr, "velmora-project: %s\n", EngineErrorText(error).c_str());
  return kBadInput;
}

// Reads a binary project, or a JSON source when the name ends in ".json".
bool readAny(const std::string& path, VQX_Project* project, EngineError* error) {
  return (isJsonName(path) ? VqxReadJson(path.c_str(), project, error) : VqxRead(path.c_str(), project, error)) == 0;
}

int dump(const std::string& in, const std::string& out) {
  VQX_Project project;
  EngineError error;
  if (!readAny(in, &project, &error)) return reportError(error);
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
  if (VqxReadJson(in.c_str(), &project, &error) != 0) return reportError(error);
  int status = VqxWrite(out.c_str(), project, &error) == 0 ? kOk : reportError(error);
  VqxFree(&project);
  return status;
}

// The folder that holds the file, for mounting ("." for a bare name).
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string dataName(const ShortString& path) { return kVqxDataFolder + std::string(VqxPathName(path)); }

// Reads every scene (and its configuration file) without drawing, reports the missing
// and malformed ones and the textures they name that are missing, and notes each scene's
// object count for the index checks (-1 where the scene could not be read).
std::vector<int32_t> checkScenes(const VQX_Project& project, std::vector<std::string>* problems) {
  std::vector<int32_t> objects(project.scenecount, -1);
  for (int32_t i = 0; i < project.scenecount; ++i) {
    const std::string name = dataName(project.scenepaths[i]);
    const std::string heading = "scene " + std::to_string(i) + ": ";
    if (SYS_FileExist(name.c_str()) != 0) {
      problems->push_back(heading + name + " is missing");
      continue;
    }
    _3DK_SCENE scene{};
    EngineError error;
    if (LoadSceneEx(&scene, name.c_str(), _3DK_LOAD_UNPREPARED, &error) != 0) {
      problems->push_back(heading + EngineErrorText(error));
      continue;
    }
    const std::string config = name + kVqxConfigSuffix;
    if (SYS_FileExist(config.c_str()) == 0 && ReadSceneConfig(&scene, config.c_str(), &error) != 0)
      problems->push_back(heading + EngineErrorText(error));
    for (const std::string& texture : VqxSceneTextures(scene))
      if (SYS_FileExist(texture.c_str()) != 0) problems->push_back(heading + "the texture " + texture + " is missing");
    objects[i] = scene.objectcount;
    ReleaseScene(&scene);
  }
  return objects;
}

// Parses every layer animation into project.layers (left empty where one is missing or
// malformed), so that the index checks can see their layers.
void parseLayers(VQX_Project* project, std::vector<std::string>* problems) {
  if (project->layercount == 0) return;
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
      problems->push_back(heading + name + " is missing");
      continue;
    }
    SYS_File_t* file = SYS_FileOpen(name.c_str(), SYS_FILE_TEXT);
    std::string error;
    if (!file) {
      problems->push_back(heading + name + " cannot be opened");
    } else if (IfeParse(file, name.c_str(), &project->layers[i], &error) != 0) {
      problems->push_back(heading + error);
    } else {
      for (const std::string& texture : VqxLayerTextures(project->layers[i]))
        if (SYS_FileExist(texture.c_str()) != 0) problems->push_back(heading + "the texture " + texture + " is missing");
    }
    if (file) SYS_FileClose(file);
  }
}

int check(const std::string& path) {
  VQX_Project project;
  EngineError error;
  if (!readAny(path, &project, &error)) return reportError(error);
  std::vector<std::string> problems;
  if (SYS_FilePackOpen(folderOf(path).c_str()) != 0)
    problems.push_back("the folder " + folderOf(path) + " cannot be mounted");
  std::vector<int32_t> objects = checkScenes(project, &problems);
  const bool allScenes = std::find(objects.begin(), objects.end(), -1) == objects.end();
  parseLayers(&project, &problems);
  // Object indices are checked when every scene could be read.
  const VqxLoadedCounts counts{allScenes ? objects.data() : nullptr};
  for (int32_t i = 0; i < project.operatorcount; ++i) VqxCheckOperator(project, i, counts, &problems);
  for (const std::string& problem : problems) printf("%s: %s\n", path.c_str(), problem.c_str());
  if (problems.empty())
    printf("%s: %d scenes, %d layer animations, %d operators; no problems found\n", path.c_str(), project.scenecount,
           project.layercount, project.operatorcount);
  VqxFree(&project);
  return problems.empty() ? kOk : kBadInput;
}

std::filesystem::path trackPathOf(const std::string& project) {
  return std::filesystem::path(project).replace_extension(".rocket");
}

// The project's records with its tracks bound (the folder mounted for its shaders). False
// with the reason on standard error.
bool readTracks(const std::string& path, VQX_Project* project, SyncTrackFile* file, SyncDriver* driver) {
  EngineError error;
  if (!readAny(path, project, &error)) return reportError(error), false;
  if (SYS_FilePackOpen(folderOf(path).c_str()) != 0) {
    fprintf(stderr, "velmora-project: the folder %s cannot be mounted\n", folderOf(path).c_str());
    return false;
  }
  const std::string trackFile = trackPathOf(path).string();
  std::string why;
  if (std::filesystem::exists(trackFile) && !SyncReadTrackFile(trackFile.c_str(), file, &why)) {
    fprintf(stderr, "velmora-project: %s\n", why.c_str());
    return false;
  }
  const std::vector<std::string> uniforms[kSyncPostPrograms] = {SyncPostUniforms(0), SyncPostUniforms(1)};
  driver->Bind(*project, SyncBindings(*project, uniforms), *file);
  return true;
}

int tracks(const std::string& path) {
  VQX_Project project;
  SyncTrackFile file;
  SyncDriver driver;
  const bool read = readTracks(path, &project, &file, &driver);
  for (size_t i = 0; read && i < driver.Bindings().size(); ++i)
    printf("%s\t%zu\n", driver.Bindings()[i].name.c_str(), driver.Tracks()[i].Keys().size());
  VqxFree(&project);
  return read ? kOk : kBadInput;
}

int bake(const std::string& in, const std::string& out) {
  VQX_Project project;
  SyncTrackFile file;
  SyncDriver driver;
  if (!readTracks(in, &project, &file, &driver)) return VqxFree(&project), kBadInput;
  std::string why;
  EngineError error;
  int status = kOk;
  if (!SyncBakeValues(&project, driver, &why)) {
    fprintf(stderr, "velmora-project: %s\n", why.c_str());
    status = kBadInput;
  } else if ((isJsonName(out) ? VqxWriteJson(out.c_str(), project, &error) : VqxWrite(out.c_str(), project, &error)) != 0) {
    status = reportError(error);
  } else {
    // What stays tracks: everything but the value tracks just baked.
    for (size_t i = 0; i < driver.Bindings().size(); ++i)
      if (driver.Bindings()[i].drive == SYNC_DRIVE_VALUE) driver.Tracks()[i].Clear();
    driver.Store(&file);
    bool any = false;
    for (const SyncTrack& t : file.tracks) any = any || !t.Empty();
    if (any && !SyncWriteTrackFile(trackPathOf(out), file, &why)) {
      fprintf(stderr, "velmora-project: %s\n", why.c_str());
      status = kBadInput;
    }
  }
  VqxFree(&project);
  return status;
}

int exportTracks(const std::string& path, const std::string& folder) {
  VQX_Project project;
  SyncTrackFile file;
  SyncDriver driver;
  int status = readTracks(path, &project, &file, &driver) ? kOk : kBadInput;
  std::string why;
  for (size_t i = 0; status == kOk && i < driver.Tracks().size(); ++i) {
    const SyncTrack& track = driver.Tracks()[i];
    if (track.Empty()) continue;
    if (!SyncWriteTrackDump(std::filesystem::path(folder) / SyncTrackDumpName(track.Name()), track, &why)) {
      fprintf(stderr, "velmora-project: %s\n", why.c_str());
      status = kBadInput;
    }
  }
  VqxFree(&project);
  return status;
}

int importTracks(const std::string& path, const std::string& folder) {
  VQX_Project project;
  SyncTrackFile file;
  SyncDriver driver;
  int status = readTracks(path, &project, &file, &driver) ? kOk : kBadInput;
  std::string why;
  int32_t imported = 0;
  for (size_t i = 0; status == kOk && i < driver.Tracks().size(); ++i) {
    const std::filesystem::path dump = std::filesystem::path(folder) / SyncTrackDumpName(driver.Bindings()[i].name);
    if (!std::filesystem::exists(dump)) continue;
    if (!SyncReadTrackDump(dump, &driver.Tracks()[i], &why)) {
      fprintf(stderr, "velmora-project: %s\n", why.c_str());
      status = kBadInput;
    }
    ++imported;
  }
  if (status == kOk) {
    driver.Store(&file);
    if (!SyncWriteTrackFile(trackPathOf(path), file, &why)) {
      fprintf(stderr, "velmora-project: %s\n", why.c_str());
      status = kBadInput;
    } else {
      printf("%d tracks imported into %s\n", imported, trackPathOf(path).string().c_str());
    }
  }
  VqxFree(&project);
  return status;
}

int usage(const std::string& why) {
  fprintf(stderr, "velmora-project: %s\n%s", why.c_str(), kUsage);
  return kUsageError;
}

int run(const std::vector<std::string>& p) {
  const std::string& command = p[0];
  if (command == "dump" && (p.size() == 2 || p.size() == 3)) return dump(p[1], p.size() == 3 ? p[2] : "");
  if (command == "build" && p.size() == 3) return build(p[1], p[2]);
  if (command == "check" && p.size() == 2) return check(p[1]);
  if (command == "tracks" && p.size() == 2) return tracks(p[1]);
  if (command == "bake" && p.size() == 3) return bake(p[1], p[2]);
  if (command == "export-tracks" && p.size() == 3) return exportTracks(p[1], p[2]);
  if (command == "import-tracks" && p.size() == 3) return importTracks(p[1], p[2]);
  const std::vector<std::string> known = {"dump", "build", "check", "tracks", "bake", "export-tracks", "import-tracks"};
  return usage(std::find(known.begin(), known.end(), command) != known.end()
                   ? "wrong number of arguments for " + command
                   : "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  velmora::ToolArgs args;
  std::string error;
  if (!args.Parse(argc, argv, {{"help", false}, {"h", false}}, &error)) return usage(error);
  if (args.Has("help") || args.Has("h")) {
    fputs(kUsage, stdout);
    return kOk;
  }
  if (args.Positional().empty()) return usage("no command");
  SYS_BaseInit(nullptr, args.FrameworkArgc(), args.FrameworkArgv(), nullptr);
  SceneEngineStart();
  int status = run(args.Positional());
  SYS_FileUnmountAll();
  SYS_BaseDone();
  return status;
}
