// The scene builder's allocations.
#include "engine/scene/builder.h"

namespace {

// True when the values went into the array, or there were none.
template <typename T>
bool copied(std::span<const T> values, const T* array) {
  return values.empty() || array;
}

}  // namespace

bool BeginScene(_3DK_SCENE* scene, std::string_view name, int32_t materials, int32_t objects) {
  *scene = _3DK_SCENE{};
  _3DK_SetString(&scene->name, std::string(name));
  scene->materialcount = materials;
  scene->objectcount = objects;
  scene->materials = NewSceneArray<_3DK_MATERIAL>(*scene, "", materials, kSceneMaterials);
  scene->objects = NewSceneArray<_3DK_OBJECT>(*scene, "", objects, kSceneObjects);
  return scene->materials && scene->objects;
}

bool CopySceneTables(_3DK_SCENE* scene, const std::vector<_3DK_MATERIAL>& materials,
                     const std::vector<_3DK_OBJECT>& objects) {
  scene->materialcount = int32_t(materials.size());
  scene->objectcount = int32_t(objects.size());
  scene->materials = CopySceneArray(*scene, "", materials, kSceneMaterials);
  scene->objects = CopySceneArray(*scene, "", objects, kSceneObjects);
  return scene->materials && scene->objects;
}

std::string SceneArrayPurpose(const _3DK_SCENE& scene, std::string_view owner, const char* what) {
  std::string purpose(scene.name.view());
  if (!owner.empty()) purpose += " " + std::string(owner);
  return purpose + what;
}

bool SetCameraTracks(_3DK_SCENE* scene, const std::vector<_3DK_KEYVECTOR>& positions,
                     const std::vector<_3DK_KEYVECTOR>& targets) {
  scene->camposcount = int32_t(positions.size());
  scene->camtargetcount = int32_t(targets.size());
  scene->campos = CopySceneArray(*scene, "", positions, kSceneCameraPositions);
  scene->camtarget = CopySceneArray(*scene, "", targets, kSceneCameraTargets);
  return scene->campos && scene->camtarget;
}

bool SetLightTrack(const _3DK_SCENE& scene, _3DK_LIGHT* light, const std::vector<_3DK_KEYVECTOR>& keys) {
  light->keycount = int32_t(keys.size());
  light->keys = CopySceneArray(scene, light->name.view(), keys, kSceneLightKeys);
  return keys.empty() || light->keys;
}

bool SetObjectMesh(const _3DK_SCENE& scene, _3DK_OBJECT* object, const SceneMesh& mesh) {
  const std::string_view owner = object->name.view();
  object->vertexcount = int32_t(mesh.vertices.size());
  object->facecount = int32_t(mesh.faces.size());
  object->stripcount = int32_t(mesh.strip.size());
  object->hasnormals = !mesh.normals.empty();
  object->hasuv = !mesh.uvs.empty();
  object->hascolors = !mesh.colors.empty();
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
  object->neighbours = NewSceneArray<_3DK_FACE>(scene, object->name.view(), object->facecount, kSceneNeighbours);
  if (!object->neighbours) return false;
  ComputeNeighbours(object);
  return true;
}

bool SetObjectTrack(const _3DK_SCENE& scene, _3DK_OBJECT* object, const std::vector<_3DK_KEYVECTOR>& keys) {
  object->poskeycount = int32_t(keys.size());
  object->poskeys = CopySceneArray(scene, object->name.view(), keys, kScenePositionKeys);
  return keys.empty() || object->poskeys;
}

bool SetSceneLights(_3DK_SCENE* scene, const std::vector<SceneLight>& lights) {
  for (size_t slot = 0; slot < lights.size() && slot < _3DK_LIGHTS; ++slot) {
    const SceneLight& from = lights[slot];
    _3DK_LIGHT& light = scene->lights[slot];
    _3DK_SetString(&light.name, from.name);
    light.pos = from.pos;
    light.ambient = from.ambient;
    light.diffuse = from.diffuse;
    light.specular = from.specular;
    light.enabled = 1;
    if (!SetLightTrack(*scene, &light, from.keys)) return false;
  }
  return true;
}
