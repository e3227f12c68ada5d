// The scene cache and the loading and release of what an effect project names.
#include "engine/effects/loader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/effects/json.h"
#include "engine/effects/operators.h"
#include "engine/effects/player.h"
#include "engine/effects/resources.h"
#include "engine/host.h"
#include "engine/scene/config.h"
#include "engine/scene/file.h"
#include "engine/scene/particles.h"
#include "engine/scene/prepare.h"
#include "engine/scene/render.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "runtime/binding.h"
#include "runtime/ife/ife.h"

namespace {

// Loads what an effect project names (scenes, then layer animations, then pictures) and hands it
// back in one place, so a failed load and a normal release share the same path. Scenes go through
// a cache counted by users: projects with the same scene file hold copies of one record and share
// its arrays, which are freed when the last user lets go. Eviction only marks slots stale, so
// running projects keep what they have while the next load reads the file again. Cache and warning
// list are state of the whole file, with no locking here.
const std::string kDataFolder = kVqxDataFolder;
const char* const kTextureFolder = kVqxTextureFolder;
constexpr int32_t kPictureLoadMode = 1;  // linear, one level: pictures are drawn near their own size
// Gathers until VqxTakeWarnings empties it. A scene answered from the cache adds nothing, since
// its files are not read again.
std::vector<std::string> warnings;

// One scene file: the record first loaded from it (projects hold copies that share its
// arrays) and how many project scenes use it. A stale slot lost its name to a change of
// its file and goes when its last user does.
struct CacheSlot {
  std::string name;
  _3DK_SCENE scene{};
  int32_t users = 0;
  bool stale = false;
};

// Pointers into this vector last only until the next push_back or erase, so none may be kept
// across a load or a drop.
std::vector<CacheSlot> sceneCache;

// Call this only at zero users, because project scenes are shallow copies of this record. The
// scene itself goes last, after the textures and pool that are reached through it.
void releaseSlotScene(CacheSlot* slot) {
  ReleaseSceneTextures(&slot->scene);
  ReleaseParticlePool(&slot->scene);
  ReleaseScene(&slot->scene);
}

CacheSlot* findByName(std::string_view name) {
  // Skipping stale slots lets a fresh slot of the same name stand beside an old one that is still
  // in use.
  for (CacheSlot& slot : sceneCache)
    if (!slot.stale && slot.name == name) return &slot;
  return nullptr;
}

// The slot whose arrays the project scene shares; every loaded scene has its own pool.
CacheSlot* findByArrays(const _3DK_SCENE& scene) {
  // Stale slots must match here too, or their last user could not count them down. The name would
  // not do, as two slots may bear the same one.
  for (CacheSlot& slot : sceneCache)
    if (slot.scene.particlepool == scene.particlepool) return &slot;
  return nullptr;
}

// Releases first and erases afterwards, since a CacheSlot has no destructor that would free the
// scene's arrays.
void dropUnused() {
  for (CacheSlot& slot : sceneCache)
    if (slot.users == 0) releaseSlotScene(&slot);
  std::erase_if(sceneCache, [](const CacheSlot& slot) { return slot.users == 0; });
}

// Reads the scene file, its configuration file when there is one, its textures, and
// gives it a particle pool. False with the reason; the scene is empty then.
bool readScene(const std::string& name, _3DK_SCENE* scene, EngineError* error) {
  const std::string path = kDataFolder + name;
  if (LoadSceneEx(scene, path.c_str(), 0, error) != 0) return false;
  std::string twoConfigs;
  const std::string config = VqxSceneConfig(path, &twoConfigs);
  std::vector<std::string> lineWarnings;
  if (!twoConfigs.empty()) lineWarnings.push_back(twoConfigs);
  // A scene without a configuration file is fine: the empty name skips the read and ok stays true.
  bool ok = config.empty() || ReadSceneConfigWarning(scene, config.c_str(), error, &lineWarnings) == 0;
  // Runs before ok is looked at, so the warnings come out even when reading the configuration
  // failed.
  for (const std::string& warning : lineWarnings) {
    SYS_DbgLog(("[vqx] warning: " + warning + "\n").c_str());
    VqxWarn(warning);
  }
  if (ok) {
    // Looks for every texture before loading one, so that the error can name the missing file and
    // the scene that wants it.
    const std::string missing = VqxFirstMissing(VqxSceneTextures(*scene));
    if (!missing.empty()) *error = EngineError{missing, "the texture " + missing + " of " + path + " is missing", ""};
    ok = missing.empty() && LoadSceneTextures(scene, kTextureFolder, error) == 0;
  }
  if (ok && CreateParticlePool(scene, kVqxParticlePool) != 0) {
    // Only this failure comes after the textures were loaded, so they are given back here, before
    // the common ReleaseScene below.
    ReleaseSceneTextures(scene);
    *error = EngineError{path, "no memory for the particles of " + path, ""};
    ok = false;
  }
  if (!ok) ReleaseScene(scene);
  return ok;
}

bool loadScene(const ShortString& path, _3DK_SCENE* scene, EngineError* error) {
  // The cache goes by the name without its folder: "C:\scenes\room" and "D:\old\room" both become
  // "room", and the second takes the first one's slot, raising users from 1 to 2.
  const std::string name(VqxPathName(path));
  if (CacheSlot* slot = findByName(name)) {
    *scene = slot->scene;
    ++slot->users;
    SYS_DbgLog(("[CACHE] cached load " + name + "\n").c_str());
    return true;
  }
  // Stale slots count towards the limit as long as a project uses them. A name already cached was
  // answered above, so a full cache still serves it.
  if (sceneCache.size() >= kVqxSceneCacheSlots) {
    *error = EngineError{
        kDataFolder + name,
        "more than " + std::to_string(kVqxSceneCacheSlots) + " distinct scene files; " + name + " is one too many", ""};
    return false;
  }
  if (!readScene(name, scene, error)) {
    error->what += VqxPathHint(path.view());
    return false;
  }
  // Enters the cache only after a complete load, with the calling project as its first user; a
  // failed read leaves no slot behind.
  sceneCache.push_back(CacheSlot{name, *scene, 1, false});
  return true;
}

void releaseScene(_3DK_SCENE* scene) {
  CacheSlot* slot = findByArrays(*scene);
  // The slot pointer is dead after dropUnused, which may erase the slot. A scene that matches no
  // slot is merely cleared.
  if (slot && --slot->users == 0) dropUnused();
  *scene = _3DK_SCENE{};
}

bool loadLayers(VQX_Project* project, EngineError* error) {
  if (project->layercount == 0) return true;
  project->layers = static_cast<ife_interface*>(
      SYS_MemGet(project->layercount * static_cast<int64_t>(sizeof(ife_interface)), "VqxLoadResources: layers"));
  if (!project->layers) {
    *error = EngineError{"", "no memory for the layer animations", ""};
    return false;
  }
  // The same texture functions are passed to IfeRelease later, so layers give their textures back
  // the way they got them.
  const IfeTextures textures = PlayerLayerTextures();
  for (int32_t i = 0; i < project->layercount; ++i) {
    IfeLoadingStep();
    const std::string path = kDataFolder + std::string(VqxPathName(project->layerpaths[i]));
    std::string why;
    if (IfeLoadChecked(&project->layers[i], ShortString(path), ShortString(kTextureFolder), textures, &why) != 0) {
      *error = EngineError{path, why, ""};
      return false;
    }
  }
  return true;
}

bool loadScenes(VQX_Project* project, EngineError* error) {
  if (project->scenecount == 0) return true;
  project->scenes = static_cast<_3DK_SCENE*>(
      SYS_MemGet(project->scenecount * static_cast<int64_t>(sizeof(_3DK_SCENE)), "VqxLoadResources: scenes"));
  if (!project->scenes) {
    *error = EngineError{"", "no memory for the scenes", ""};
    return false;
  }
  for (int32_t i = 0; i < project->scenecount; ++i) {
    IfeLoadingStep();
    if (!loadScene(project->scenepaths[i], &project->scenes[i], error)) return false;
  }
  return true;
}

// The picture of operator `index` into texture; false with the reason.
bool loadPicture(const VQX_Operator& op, int32_t index, uint32_t* texture, EngineError* error) {
  const std::string heading = "operator " + std::to_string(index) + " \"" + std::string(op.name.view()) + "\" (picture): ";
  const std::string name = VqxPictureName(op);
  const std::string path = std::string(kTextureFolder) + "/" + name;
  if (const std::string problem = VqxFileNameProblem(name); !problem.empty()) {
    *error = EngineError{path, heading + "the file name \"" + name + "\" " + problem, ""};
    return false;
  }
  // SYS_FileExist answers 0 for a file that is there.
  if (SYS_FileExist(path.c_str()) != 0) {
    *error = EngineError{path, heading + "the picture " + path + " is missing", ""};
    return false;
  }
  std::string why;
  *texture = EngineGetHost().loadTexture(ShortString(path), kPictureLoadMode, &why);
  if (*texture) return true;
  *error = EngineError{path, heading + "the picture " + path + " does not load (" + why + ")", ""};
  return false;
}

// The picture of every picture operator, loaded now so that its first frame does not wait.
bool loadPictures(VQX_Project* project, EngineError* error) {
  for (int32_t i = 0; i < project->operatorcount; ++i) {
    if (project->operators[i].type != VQX_OP_PICTURE) continue;
    // Made at the first picture operator, so a project without one needs no array. It has one
    // entry per operator, not per picture: with five operators and a picture at index 3, the
    // handle goes to pictures[3].
    if (!project->pictures) {
      project->pictures = static_cast<uint32_t*>(
          SYS_MemGet(project->operatorcount * static_cast<int64_t>(sizeof(uint32_t)), "VqxLoadResources: pictures"));
      if (!project->pictures) {
        *error = EngineError{"", "no memory for the pictures", ""};
        return false;
      }
    }
    if (!loadPicture(project->operators[i], i, &project->pictures[i], error)) return false;
  }
  return true;
}

void releasePictures(VQX_Project* project) {
  // Handles of 0 belong to operators of other types or to pictures that never loaded, and are
  // passed over.
  for (int32_t i = 0; project->pictures && i < project->operatorcount; ++i)
    if (project->pictures[i]) EngineGetHost().releaseTexture(project->pictures[i]);
  SYS_MemFree(&project->pictures);
}

// Also clears up after a load that stopped halfway, hence the test of each array before its loop.
// It needs the counts and operators of the project, so it must run before VqxFree.
void releaseResources(VQX_Project* project) {
  releasePictures(project);
  for (int32_t i = 0; project->scenes && i < project->scenecount; ++i) releaseScene(&project->scenes[i]);
  const IfeTextures textures = PlayerLayerTextures();
  for (int32_t i = 0; project->layers && i < project->layercount; ++i) IfeRelease(&project->layers[i], textures);
  SYS_MemFree(&project->scenes);
  SYS_MemFree(&project->layers);
}

bool endsWith(std::string_view text, std::string_view end) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the end. Case matters: ".JSON" does not match ".json".
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Scenes in use survive this as stale slots and still show in VqxSceneCacheCount until their
// projects release them.
void VqxEmptySceneCache() {
  for (CacheSlot& slot : sceneCache) slot.stale = true;
  dropUnused();
}

int32_t VqxSceneCacheCount() { return static_cast<int32_t>(sceneCache.size()); }

int32_t VqxLoadResources(VQX_Project* project, EngineError* error) {
  // Stops at the first failure, whose reason stays in error. The project's own records are left to
  // the caller to free.
  if (loadScenes(project, error) && loadLayers(project, error) && loadPictures(project, error)) return 0;
  releaseResources(project);
  return -1;
}

int32_t VqxLoadProject(VQX_Project* project, const char* path, EngineError* error) {
  const bool json = endsWith(path, ".json");
  if ((json ? VqxReadJson(path, project, error) : VqxRead(path, project, error)) != 0) return -1;
  if (VqxLoadResources(project, error) == 0) return 0;
  // Replaces the file named by the failed loader with the project, while the reason in what still
  // tells which resource it was.
  error->where = std::string("Effect project ") + path;
  VqxFree(project);
  return -1;
}

void VqxReleaseProject(VQX_Project* project) {
  releaseResources(project);
  VqxFree(project);
}

void VqxEvictFile(const std::string& name) {
  for (CacheSlot& slot : sceneCache) {
    const std::string path = kDataFolder + slot.name;
    // A change to a configuration file makes its scene stale as well, because its settings were
    // read into the cached record.
    const std::vector<std::string> configs = VqxSceneConfigNames(path);
    if (name == path || std::find(configs.begin(), configs.end(), name) != configs.end()) slot.stale = true;
  }
  dropUnused();
  // A forgotten texture stays with its users; the next request loads the file anew.
  EngineGetHost().evictTexture(name);
}

void VqxEvictAll() {
  VqxEmptySceneCache();
  EngineGetHost().evictAllTextures();
}

void VqxWarn(const std::string& text) { warnings.push_back(text); }

// Moves the list out and leaves an empty one, so each warning is handed over once.
std::vector<std::string> VqxTakeWarnings() { return std::exchange(warnings, {}); }
