// The model importer's shared state: the model read by the model-loading library, the
// transform into scene space, and the objects, materials and tracks gathered before they
// become a scene. Only the importer's sources use it.
#pragma once
#include <assimp/scene.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/scene/builder.h"
#include "engine/scene/scene.h"
#include "tools/scene/import.h"

// One object of the scene, in ordinary containers until the scene is built.
struct ImportedObject {
  std::string name;
  int32_t material = 0;
  std::vector<_3DK_VECTOR> vertices, normals;
  std::vector<_3DK_TEXTCOORD> uvs;
  std::vector<_3DK_RGB> colors;
  std::vector<_3DK_FACE> faces, origfaces;
  std::vector<uint16_t> strip;
  std::vector<_3DK_KEYVECTOR> poskeys, scalekeys;
  std::vector<_3DK_KEYQUAT> rotkeys;
  _3DK_VECTOR pivot{};
  bool closed = false;  // every edge of the welded surface has exactly two faces
};

// Axis-aligned bounds of the imported geometry in scene space.
struct ImportBounds {
  _3DK_VECTOR min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
  void Add(const _3DK_VECTOR& p);
  bool Empty() const { return min.x > max.x; }
  _3DK_VECTOR Centre() const;
  float Diagonal() const;  // at least 1, so an empty or flat model still gets a camera
};

// A warning that may concern many meshes, nodes, materials or lights: printed once, on
// one line that names them and counts them. `one` and `many` follow the name(s), as in
// "mesh" + " body" + one, or "3 meshes (a, b, c)" + many.
struct WarningKind {
  std::string noun, nouns, one, many;
};
struct WarningGroup {
  WarningKind kind;
  std::vector<std::string> names;
};

struct ImportState {
  ImportState(const ImportOptions& o, const aiScene& m, const aiMatrix4x4& t) : options(o), model(m), toScene(t) {}
  const ImportOptions& options;
  const aiScene& model;
  aiMatrix4x4 toScene;  // axis turn and scale: model space to scene space
  std::vector<_3DK_MATERIAL> materials;
  std::vector<ImportedObject> objects;
  std::unordered_set<std::string> objectNames;
  std::vector<SceneLight> lights;
  std::vector<_3DK_KEYVECTOR> campos, camtarget;
  float camerafov = 0, cameranear = 0, camerafar = 0;
  ImportBounds bounds;
  std::vector<std::string> warnings;
  std::vector<WarningGroup> warningGroups;
  std::string error;  // set when the import fails
  // Files and folders this import made, in the order made; a failed import removes them.
  std::vector<std::filesystem::path> created;
  int createdReport = -1;  // a pipe that hears each path in created, one a line, or -1
};

// Adds the name to the kind's warning (see WarningKind).
void Warn(ImportState& state, const WarningKind& kind, const std::string& name);

// Notes a file or folder the import made (see ImportState::created).
void NoteCreated(ImportState& state, const std::filesystem::path& path);
// The import in the calling process; createdReport as in ImportState. 0 done, 1 failed.
int ImportInProcess(const ImportOptions& options, int createdReport);
// Runs ImportInProcess in a child process under the options' limits (see import_guard.cpp).
int RunGuardedImport(const ImportOptions& options);

// Creates the folder and any missing folders above it, each noted in state.created.
// False with the reason in why.
bool CreateFolders(ImportState& state, const std::filesystem::path& folder, std::string* why);

// Scene-space position of a model-space point under a node's global transform.
_3DK_VECTOR ToVector(const aiVector3D& v);
// The node's transform from its own space to the model's root space.
aiMatrix4x4 NodeGlobalTransform(const aiNode* node);
// Milliseconds of an animation key time.
int32_t KeyMilliseconds(const aiAnimation& animation, double ticks);
// The channel of the first animation that moves the named node, or null.
const aiNodeAnim* NodeChannel(const aiScene& model, const aiString& node);
// The node's own transform at the tick: its channel's translation, rotation and scale keys
// (linear, spherical, linear; held outside them) over its file transform, which is all
// there is without a channel.
aiMatrix4x4 NodeLocalAt(const aiNode* node, const aiNodeAnim* channel, double tick);

// Opacity per material name (and id) of a Collada file, read from the file's own
// transparency values by the format's rule (see import_collada.cpp); empty for other
// formats and for materials the file gives no transparency.
std::map<std::string, float> ColladaOpacities(ImportState& state);
// Materials and their textures (copied or converted into the texture folder). False with
// state.error set when a texture cannot be read or written.
bool ImportMaterials(ImportState& state);
// One object per mesh and node, split over the array limits; node translation channels
// become position keys. False with state.error set when the model breaks the limits.
bool ImportMeshes(ImportState& state);
// Camera tracks (from the model's first camera, else an orbit around the bounds), light
// slots (point lights, else one default light) and the warnings for the model's content
// the engine cannot show.
void ImportCameraAndLights(ImportState& state);
// False with state.error naming the object and field when a number of the model is
// infinite or NaN (CheckFiniteModel), or becomes so in scene space (CheckFiniteScene).
bool CheckFiniteModel(ImportState& state);
bool CheckFiniteScene(ImportState& state);
void WarnUnshown(ImportState& state);
