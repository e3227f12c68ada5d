// velmora-scene import: reads the model through the model-loading library (triangulated,
// checked, unused materials dropped), gathers materials, objects, tracks and lights in
// scene space (z up), builds the scene records and saves them with the engine's writer
// under a temporary name that is renamed to OUT at the end.
#include "tools/scene/import.h"

#include <assimp/postprocess.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "engine/error.h"
#include "engine/scene/builder.h"
#include "engine/scene/file.h"
#include "engine/scene/prepare.h"
#include "tools/scene/import-internal.h"

namespace {

// Identical vertices are joined and missing normals made by the importer itself (faster
// than the library's steps on large models, and smooth across texture seams).
constexpr unsigned kReadSteps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure |
                                aiProcess_RemoveRedundantMaterials;
constexpr float kFovRadians = 0.8f;

// Formats whose convention is y up: every one but STL (made for printers, whose build
// plate is x-y), 3DS and Blender, which are z up. OBJ and PLY carry no up axis; their
// common writers (Wavefront, Blender's defaults, the Stanford scans) put y up.
bool yUpFormat(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext != ".stl" && ext != ".3ds" && ext != ".blend";
}

// The up axis: --up, else the file's own "UpAxis" entry (1 y, 2 z) where the library
// reads one, else the format's convention.
bool yUp(const ImportOptions& options, const aiScene& model) {
  if (options.up) return options.up == 'y';
  int32_t axis = 0;
  if (model.mMetaData && model.mMetaData->Get("UpAxis", axis) && (axis == 1 || axis == 2)) return axis == 1;
  return yUpFormat(options.model);
}

aiMatrix4x4 sceneTransform(const ImportOptions& options, const aiScene& model) {
  aiMatrix4x4 scale;
  aiMatrix4x4::Scaling(aiVector3D(options.scale), scale);
  if (!yUp(options, model)) return scale;
  // A quarter turn about x: the model's +y becomes +z, its +z becomes -y.
  aiMatrix4x4 turn;
  aiMatrix4x4::RotationX(float(M_PI / 2), turn);
  return turn * scale;
}

bool fillObject(const _3DK_SCENE& scene, _3DK_OBJECT* o, const ImportedObject& from, bool shadows) {
  _3DK_SetString(&o->name, from.name);
  o->material = from.material;
  o->visible = 1;
  o->backfacecull = 1;
  o->castshadow = shadows && from.closed;
  o->scenelight = 1;
  for (int r = 0; r < 4; ++r) o->matrix.m[r][r] = 1;
  o->pivot = from.pivot;
  const SceneMesh mesh{.vertices = from.vertices,
                       .normals = from.normals,
                       .uvs = from.uvs,
                       .colors = from.colors,
                       .faces = from.faces,
                       .origfaces = from.origfaces,
                       .strip = from.strip};
  return SetObjectMesh(scene, o, mesh) && SetObjectTrack(scene, o, from.poskeys) &&
         SetObjectTurnTracks(scene, o, from.rotkeys, from.scalekeys) && AddObjectNeighbours(scene, o);
}

// The scene records from the gathered state. False when memory runs out.
bool buildScene(_3DK_SCENE* scene, const ImportState& state, const std::string& name) {
  _3DK_SetString(&scene->name, name);
  scene->major = _3DK_MAJOR_VERSION;
  scene->minor = _3DK_MINOR_VERSION;
  scene->camerafov = state.camerafov;
  scene->cameranear = state.cameranear;
  scene->camerafar = state.camerafar;
  scene->viewdistance = state.camerafar;
  scene->lightfactor = 1;
  if (!CopySceneTables(scene, state.materials, std::vector<_3DK_OBJECT>(state.objects.size()))) return false;
  for (int32_t i = 0; i < scene->objectcount; ++i)
    if (!fillObject(*scene, &scene->objects[i], state.objects[size_t(i)], state.options.shadows)) return false;
  for (const ImportedObject& object : state.objects) {
    const _3DK_MATERIAL& m = state.materials[size_t(object.material)];
    if (m.blend != 0) scene->objects[&object - state.objects.data()].passno = m.texturebits == 32 ? 2 : 1;
  }
  return SetSceneLights(scene, state.lights) && SetCameraTracks(scene, state.campos, state.camtarget);
}

std::string defaultName(const ImportOptions& options) {
  if (!options.name.empty()) return options.name;
  return std::filesystem::path(options.model).stem().string();
}

int fail(const std::string& why) {
  fprintf(stderr, "velmora-scene: %s\n", why.c_str());
  return 1;
}

// Saves under a temporary name beside OUT and renames it, so OUT is either the whole new
// scene or what it was before.
bool saveAtomically(ImportState& state, const _3DK_SCENE* scene) {
  const std::string& out = state.options.out;
  const std::filesystem::path temporary = out + ".part";
  if (!CreateFolders(state, std::filesystem::absolute(out).parent_path(), &state.error)) return false;
  NoteCreated(state, temporary);
  EngineError saveError;
  if (SaveSceneEx(scene, temporary.c_str(), 0, &saveError) != 0) {
    state.error = "cannot write " + out + ": " + EngineErrorText(saveError);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, out, error);
  if (error) state.error = "cannot write " + out + ": " + error.message();
  return !error;
}

constexpr size_t kNamesShown = 4;

// "mesh a" for one name; "12 meshes (a, b, c, d, ...)" for more.
std::string named(const WarningGroup& group) {
  if (group.names.size() == 1) return group.kind.noun + " " + group.names[0];
  std::string list;
  for (size_t i = 0; i < group.names.size() && i < kNamesShown; ++i) list += (i ? ", " : "") + group.names[i];
  if (group.names.size() > kNamesShown) list += ", ...";
  return std::to_string(group.names.size()) + " " + group.kind.nouns + " (" + list + ")";
}

// Each warning once, in the order first given, then one line per kind of warning that
// names meshes, nodes, materials or lights.
void printWarnings(const ImportState& state) {
  std::unordered_set<std::string> shown;
  for (const std::string& warning : state.warnings)
    if (shown.insert(warning).second) fprintf(stderr, "velmora-scene: warning: %s\n", warning.c_str());
  for (const WarningGroup& group : state.warningGroups) {
    const std::string& says = group.names.size() == 1 ? group.kind.one : group.kind.many;
    fprintf(stderr, "velmora-scene: warning: %s%s\n", named(group).c_str(), says.c_str());
  }
}

// Removes what a failed import made, newest first (a folder only once it is empty).
void removeCreated(const std::vector<std::filesystem::path>& created) {
  std::error_code ignored;
  for (auto it = created.rbegin(); it != created.rend(); ++it) std::filesystem::remove(*it, ignored);
}

bool hasGeometry(const aiScene& model) {
  for (unsigned i = 0; i < model.mNumMeshes; ++i)
    if (model.mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) return true;
  return false;
}

}  // namespace

void ImportBounds::Add(const _3DK_VECTOR& p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

_3DK_VECTOR ImportBounds::Centre() const {
  if (Empty()) return {0, 0, 0};
  return {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
}

float ImportBounds::Diagonal() const {
  if (Empty()) return 1;
  const float dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
  return std::max(1e-3f, std::sqrt(dx * dx + dy * dy + dz * dz));
}

_3DK_VECTOR ToVector(const aiVector3D& v) { return {v.x, v.y, v.z}; }

aiMatrix4x4 NodeGlobalTransform(const aiNode* node) {
  aiMatrix4x4 global;
  for (; node; node = node->mParent) global = node->mTransformation * global;
  return global;
}

int32_t KeyMilliseconds(const aiAnimation& animation, double ticks) {
  const double perSecond = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
  const double ms = std::round(ticks / perSecond * 1000.0);
  return int32_t(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

const aiNodeAnim* NodeChannel(const aiScene& model, const aiString& node) {
  if (model.mNumAnimations == 0) return nullptr;
  const aiAnimation& animation = *model.mAnimations[0];
  for (unsigned c = 0; c < animation.mNumChannels; ++c)
    if (animation.mChannels[c]->mNodeName == node) return animation.mChannels[c];
  return nullptr;
}

void Warn(ImportState& state, const WarningKind& kind, const std::string& name) {
  for (WarningGroup& group : state.warningGroups)
    if (group.kind.one == kind.one) {
      if (std::find(group.names.begin(), group.names.end(), name) == group.names.end()) group.names.push_back(name);
      return;
    }
  state.warningGroups.push_back({kind, {name}});
}

void NoteCreated(ImportState& state, const std::filesystem::path& path) {
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  state.created.push_back(absolute);
  if (state.createdReport < 0) return;
  const std::string line = absolute.string() + "\n";
  if (write(state.createdReport, line.data(), line.size()) != ssize_t(line.size())) {
    // The guard then cannot clean up after a crash; the import itself still cleans up.
  }
}

bool CreateFolders(ImportState& state, const std::filesystem::path& folder, std::string* why) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path at = std::filesystem::absolute(folder).lexically_normal();
       !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!std::filesystem::create_directory(*it, error) && error) {
      *why = "cannot create the folder " + it->string() + ": " + error.message();
      return false;
    }
    NoteCreated(state, *it);
  }
  if (!std::filesystem::is_directory(folder, error)) {
    *why = "cannot use " + folder.string() + " as a folder: it is a file";
    return false;
  }
  return true;
}

// The import itself, in the process that runs it.
int ImportInProcess(const ImportOptions& options, int createdReport) {
  Assimp::Importer importer;
  const aiScene* model = importer.ReadFile(options.model, kReadSteps);
  if (!model || (model->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !model->mRootNode) {
    std::string reason = importer.GetErrorString();
    if (reason.empty() && model)
      reason = "the library reads it as incomplete (" + std::string(hasGeometry(*model) ? "" : "no triangles; ") +
               std::to_string(model->mNumCameras) + " cameras, " + std::to_string(model->mNumLights) + " lights)";
    return fail("cannot read the model " + options.model + ": " + (reason.empty() ? "the library gives no reason" : reason));
  }
  if (!hasGeometry(*model)) return fail("the model " + options.model + " holds no triangles");
  ImportState state{options, *model, sceneTransform(options, *model)};
  state.createdReport = createdReport;
  state.camerafov = kFovRadians;
  bool done = CheckFiniteModel(state) && ImportMaterials(state) && ImportMeshes(state);
  if (done) {
    ImportCameraAndLights(state);
    done = CheckFiniteScene(state);
  }
  if (done) {
    WarnUnshown(state);
    printWarnings(state);
    _3DK_SCENE scene{};
    done = buildScene(&scene, state, defaultName(options));
    if (!done) state.error = "out of memory building the scene";
    done = done && saveAtomically(state, &scene);
    ReleaseScene(&scene);
  }
  if (done) return 0;
  removeCreated(state.created);
  return fail(state.error);
}

int ImportCommand(const ImportOptions& options) {
  if (!(options.scale > 0) || !std::isfinite(options.scale)) return fail("--scale must be a positive number");
  return RunGuardedImport(options);
}
