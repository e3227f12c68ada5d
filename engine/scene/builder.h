// Building a scene in memory for the scene writer: the scene's material and object tables,
// the arrays of its objects, lights and camera, each from the engine's allocator under the
// purpose the loader gives the same array ("<scene> <owner> vertex vectors"), so that a
// built scene is released, reported and saved like a loaded one. What goes into the
// records' fields stays with the assembler.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/prepare.h"
#include "engine/scene/scene.h"

// The purposes of the arrays, as the loader names them.
inline constexpr const char* kSceneMaterials = " materials";
inline constexpr const char* kSceneObjects = " objects";
inline constexpr const char* kSceneCameraPositions = " camera positions";
inline constexpr const char* kSceneCameraTargets = " camera target positions";
inline constexpr const char* kSceneVertexVectors = " vertex vectors";
inline constexpr const char* kSceneVertexNormals = " vertex normals";
inline constexpr const char* kSceneUvs = " UV coordinates";
inline constexpr const char* kSceneVertexColours = " vertex color list";
inline constexpr const char* kSceneFaces = " face list";
inline constexpr const char* kSceneOriginalFaces = " orignal face list";
inline constexpr const char* kSceneNeighbours = " connectivity list";
inline constexpr const char* kSceneStrip = " triangle strip";
inline constexpr const char* kScenePositionKeys = " position vectors";
inline constexpr const char* kSceneRotationKeys = " rotation quats";
inline constexpr const char* kSceneScaleKeys = " scale vectors";
inline constexpr const char* kSceneLightKeys = " light positions";

// Clears the scene, names it and allocates its tables of materials and objects (zeroed).
// False when memory runs out; ReleaseScene takes back what was made.
bool BeginScene(_3DK_SCENE* scene, std::string_view name, int32_t materials, int32_t objects);

// The purpose of an array of the scene's element `owner` (an object or a light), or of
// the scene itself when the owner is empty.
std::string SceneArrayPurpose(const _3DK_SCENE& scene, std::string_view owner, const char* what);

// A zeroed array of `count` elements for the owner, or null without memory.
template <typename T>
T* NewSceneArray(const _3DK_SCENE& scene, std::string_view owner, int64_t count, const char* what) {
  return static_cast<T*>(SceneMemGet(count * int64_t(sizeof(T)), SceneArrayPurpose(scene, owner, what).c_str()));
}

// A copy of the values for the owner; null for no values or without memory.
template <typename T>
T* CopySceneArray(const _3DK_SCENE& scene, std::string_view owner, std::span<const T> values, const char* what) {
  if (values.empty()) return nullptr;
  T* array = NewSceneArray<T>(scene, owner, int64_t(values.size()), what);
  if (array) std::memcpy(array, values.data(), values.size() * sizeof(T));
  return array;
}
template <typename T>
T* CopySceneArray(const _3DK_SCENE& scene, std::string_view owner, const std::vector<T>& values, const char* what) {
  return CopySceneArray(scene, owner, std::span<const T>(values), what);
}

// The tables of a named scene, copied from material and object records the caller filled
// (the objects' arrays come afterwards). False when memory runs out.
bool CopySceneTables(_3DK_SCENE* scene, const std::vector<_3DK_MATERIAL>& materials,
                     const std::vector<_3DK_OBJECT>& objects);

// An object's geometry in the caller's arrays; the empty ones stay null in the object.
struct SceneMesh {
  std::span<const _3DK_VECTOR> vertices{}, normals{};
  std::span<const _3DK_TEXTCOORD> uvs{};
  std::span<const _3DK_RGB> colors{};
  std::span<const _3DK_FACE> faces{}, origfaces{};
  std::span<const uint16_t> strip{};
};

// Copies the mesh into the named object: its arrays, their counts and the flags for
// normals, UVs and colours. False when memory runs out.
bool SetObjectMesh(const _3DK_SCENE& scene, _3DK_OBJECT* object, const SceneMesh& mesh);
// The object's neighbour table over its (welded) faces, computed; false without memory.
bool AddObjectNeighbours(const _3DK_SCENE& scene, _3DK_OBJECT* object);
// The object's position track; true for no keys.
bool SetObjectTrack(const _3DK_SCENE& scene, _3DK_OBJECT* object, const std::vector<_3DK_KEYVECTOR>& keys);
// The object's rotation and scale tracks; true for no keys.
bool SetObjectTurnTracks(const _3DK_SCENE& scene, _3DK_OBJECT* object, const std::vector<_3DK_KEYQUAT>& rotations,
                         const std::vector<_3DK_KEYVECTOR>& scales);

// The camera's position and target tracks; false without memory (or without keys).
bool SetCameraTracks(_3DK_SCENE* scene, const std::vector<_3DK_KEYVECTOR>& positions,
                     const std::vector<_3DK_KEYVECTOR>& targets);
// A light's position track; true for no keys.
bool SetLightTrack(const _3DK_SCENE& scene, _3DK_LIGHT* light, const std::vector<_3DK_KEYVECTOR>& keys);

// A light switched on at its position, with its colours and its position track.
struct SceneLight {
  std::string name{};
  _3DK_VECTOR pos{};
  _3DK_RGB ambient{}, diffuse{}, specular{};
  std::vector<_3DK_KEYVECTOR> keys{};
};
// Fills the scene's light slots in order with the lights (those past the last slot are
// left out); false without memory for a track.
bool SetSceneLights(_3DK_SCENE* scene, const std::vector<SceneLight>& lights);
