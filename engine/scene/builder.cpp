// The scene builder's allocations.
#include "engine/scene/builder.h"

bool BeginScene(_3DK_SCENE* scene, std::string_view name, int32_t materials, int32_t objects) {
  *scene = _3DK_SCENE{};
  _3DK_SetString(&scene->name, std::string(name));
  scene->materialcount = materials;
  scene->objectcount = objects;
  scene->materials = NewSceneArray<_3DK_MATERIAL>(*scene, "", materials, " materials");
  scene->objects = NewSceneArray<_3DK_OBJECT>(*scene, "", objects, " objects");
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
  scene->campos = CopySceneArray(*scene, "", positions, " camera positions");
  scene->camtarget = CopySceneArray(*scene, "", targets, " camera target positions");
  return scene->campos && scene->camtarget;
}

bool SetLightTrack(const _3DK_SCENE& scene, _3DK_LIGHT* light, const std::vector<_3DK_KEYVECTOR>& keys) {
  light->keycount = int32_t(keys.size());
  light->keys = CopySceneArray(scene, light->name.view(), keys, kSceneLightKeys);
  return keys.empty() || light->keys;
}
