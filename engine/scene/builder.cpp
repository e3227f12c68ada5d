// The scene builder's allocations.
#include "engine/scene/builder.h"

namespace {

// True when the values went into the array, or there were none.
template <typename T>
bool copied(std::span<const T> values, const T* array) {
  // CopySceneArray returns null for an empty source too, so only a null array with values to copy
  // means that memory ran out.
  return values.empty() || array;
}

// Copies the values into an array of the owner and sets its count; false when the array
// stays null (no values, or no memory).
template <typename T>
bool setArray(const _3DK_SCENE& scene, std::string_view owner, const std::vector<T>& values, const char* what,
              int32_t* count, T** array) {
  *count = int32_t(values.size());
  *array = CopySceneArray(scene, owner, values, what);
  // An empty list gives false just like a failed allocation; callers that accept empty lists add
  // their own empty() test. The count is already set by then, so after a failure it can be
  // non-zero beside a null array.
  return *array != nullptr;
}

}  // namespace

// The reset overwrites the array pointers without freeing anything, so a scene that still owns
// arrays must be released first.
bool BeginScene(_3DK_SCENE* scene, std::string_view name, int32_t materials, int32_t objects) {
  *scene = _3DK_SCENE{};
  // The name has to be set before the allocations, because SceneArrayPurpose reads it for every
  // array.
  _3DK_SetString(&scene->name, std::string(name));
  scene->materialcount = materials;
  scene->objectcount = objects;
  scene->materials = NewSceneArray<_3DK_MATERIAL>(*scene, "", materials, kSceneMaterials);
  scene->objects = NewSceneArray<_3DK_OBJECT>(*scene, "", objects, kSceneObjects);
  return scene->materials && scene->objects;
}

bool CopySceneTables(_3DK_SCENE* scene, const std::vector<_3DK_MATERIAL>& materials,
                     const std::vector<_3DK_OBJECT>& objects) {
  // Both copies run before either result is tested, so both tables have their count and pointer
  // set even when one fails. An empty table also makes the result false.
  const bool materialsSet = setArray(*scene, "", materials, kSceneMaterials, &scene->materialcount, &scene->materials);
  const bool objectsSet = setArray(*scene, "", objects, kSceneObjects, &scene->objectcount, &scene->objects);
  return materialsSet && objectsSet;
}

// The suffix brings its own leading space: scene "hall", owner "lamp" and " light positions" give
// "hall lamp light positions", and with an empty owner " materials" gives "hall materials".
std::string SceneArrayPurpose(const _3DK_SCENE& scene, std::string_view owner, const char* what) {
  std::string purpose(scene.name.view());
  if (!owner.empty()) purpose += " " + std::string(owner);
  return purpose + what;
}

bool SetCameraTracks(_3DK_SCENE* scene, const std::vector<_3DK_KEYVECTOR>& positions,
                     const std::vector<_3DK_KEYVECTOR>& targets) {
  // Nothing here excuses an empty list: five positions and no targets return false, yet the
  // positions are stored.
  const bool positionsSet = setArray(*scene, "", positions, kSceneCameraPositions, &scene->camposcount, &scene->campos);
  const bool targetsSet = setArray(*scene, "", targets, kSceneCameraTargets, &scene->camtargetcount, &scene->camtarget);
  return positionsSet && targetsSet;
}

bool SetLightTrack(const _3DK_SCENE& scene, _3DK_LIGHT* light, const std::vector<_3DK_KEYVECTOR>& keys) {
  // setArray must stand first: it also runs for no keys and then sets the count to 0 and the
  // pointer to null. The light's name must be set already, as it goes into the purpose.
  return setArray(scene, light->name.view(), keys, kSceneLightKeys, &light->keycount, &light->keys) || keys.empty();
}

bool SetObjectMesh(const _3DK_SCENE& scene, _3DK_OBJECT* object, const SceneMesh& mesh) {
  const std::string_view owner = object->name.view();
  // Normals, UVs and colours get no count of their own, so each non-empty one must be as long as
  // the vertices; PrepareSceneBuffers reads vertexcount elements from the normals and UVs.
  object->vertexcount = int32_t(mesh.vertices.size());
  object->facecount = int32_t(mesh.faces.size());
  object->stripcount = int32_t(mesh.strip.size());
  object->hasnormals = !mesh.normals.empty();
  object->hasuv = !mesh.uvs.empty();
  object->hascolors = !mesh.colors.empty();
  // Every copy is attempted before the check at the end, so after a failure each pointer is either
  // null or a complete array. A flag such as hasnormals can then be set beside a null array.
  object->vertices = CopySceneArray(scene, owner, mesh.vertices, kSceneVertexVectors);
  object->normals = CopySceneArray(scene, owner, mesh.normals, kSceneVertexNormals);
  object->uvs = CopySceneArray(scene, owner, mesh.uvs, kSceneUvs);
  object->colors = CopySceneArray(scene, owner, mesh.colors, kSceneVertexColours);
  object->faces = CopySceneArray(scene, owner, mesh.faces, kSceneFaces);
  object->origfaces = CopySceneArray(scene, owner, mesh.origfaces, kSceneOriginalFaces);
  object->strip = CopySceneArray(scene, owner, mesh.strip, kSceneStrip);
  return copied(mesh.vertices, object->vertices) && copied(mesh.normals, object->normals) &&
         copied(mesh.uvs, object->uvs) && copied(mesh.colors, object->colors) && copied(mesh.faces, object->faces) &&
         copied(mesh.origfaces, object->origfaces) && copied(mesh.strip, object->strip);
}

bool AddObjectNeighbours(const _3DK_SCENE& scene, _3DK_OBJECT* object) {
  // Takes one entry per face from facecount, so SetObjectMesh has to run first.
  object->neighbours = NewSceneArray<_3DK_FACE>(scene, object->name.view(), object->facecount, kSceneNeighbours);
  if (!object->neighbours) return false;
  ComputeNeighbours(object);
  return true;
}

bool SetObjectTrack(const _3DK_SCENE& scene, _3DK_OBJECT* object, const std::vector<_3DK_KEYVECTOR>& keys) {
  return setArray(scene, object->name.view(), keys, kScenePositionKeys, &object->poskeycount, &object->poskeys) ||
         keys.empty();
}

bool SetObjectTurnTracks(const _3DK_SCENE& scene, _3DK_OBJECT* object, const std::vector<_3DK_KEYQUAT>& rotations,
                         const std::vector<_3DK_KEYVECTOR>& scales) {
  const std::string_view owner = object->name.view();
  // Unlike the camera tracks, this stops early: when the rotations fail, the scale count and
  // pointer are left untouched.
  return (setArray(scene, owner, rotations, kSceneRotationKeys, &object->rotkeycount, &object->rotkeys) ||
          rotations.empty()) &&
         (setArray(scene, owner, scales, kSceneScaleKeys, &object->scalekeycount, &object->scalekeys) || scales.empty());
}

bool SetSceneLights(_3DK_SCENE* scene, const std::vector<SceneLight>& lights) {
  // Slots beyond the given lights are not changed, so they keep whatever state they had, including
  // enabled.
  for (size_t slot = 0; slot < lights.size() && slot < _3DK_LIGHTS; ++slot) {
    const SceneLight& from = lights[slot];
    _3DK_LIGHT& light = scene->lights[slot];
    // Named before SetLightTrack, which builds the purpose of the key array from this name.
    _3DK_SetString(&light.name, from.name);
    light.pos = from.pos;
    light.ambient = from.ambient;
    light.diffuse = from.diffuse;
    light.specular = from.specular;
    light.enabled = 1;
    // A failure leaves the earlier slots filled and this one already enabled, with its key count
    // set but no keys.
    if (!SetLightTrack(*scene, &light, from.keys)) return false;
  }
  return true;
}
