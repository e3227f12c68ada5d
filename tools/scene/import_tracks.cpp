// The importer's camera and lights, and its report of what the scene cannot show.
//
// Camera: the model's first camera, at every key time of its node's translation and
// rotation channels (or once, without them), gives a position key and a target key. The
// target lies on the view direction at the distance from the camera to the centre of the
// model's bounds (at least a hundredth of the bounds diagonal), so the target track stays
// inside the model while the camera moves. The file's horizontal field of view (the
// whole angle) becomes the engine's vertical one through the camera's aspect (4:3 when it
// gives none). The library's glTF reader hands over yfov x aspect as the horizontal angle
// and repeats the camera node's translation as the camera's own position; both are
// undone for glTF files. A model without a camera gets a 16-second orbit around the
// centre of its bounds, 1.2 diagonals away and a third of a diagonal above, starting in
// front (at the side for a model flat across x).
//
// Lights: point lights fill the eight light slots in the model's order, their colours
// scaled down to at most 1; a model without point lights gets one white light above, in
// front (on the orbit's starting side) and to the right.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/scene/import-internal.h"

namespace {

constexpr float kOrbitMs = 16000, kOrbitKeys = 8;
constexpr float kOrbitDistance = 1.2f, kOrbitHeight = 0.35f;
constexpr float kPictureAspect = 4.0f / 3.0f;
constexpr float kMinFov = 0.05f, kMaxFov = 3.0f;

// The value of a key track at the tick (linear between keys, held outside them).
template <typename Key, typename Value, typename Mix>
Value sampleKeys(const Key* keys, unsigned count, double tick, Value fallback, Mix mix) {
  if (count == 0) return fallback;
  if (tick <= keys[0].mTime) return keys[0].mValue;
  for (unsigned k = 0; k + 1 < count; ++k)
    if (tick < keys[k + 1].mTime) {
      const double span = keys[k + 1].mTime - keys[k].mTime;
      return mix(keys[k].mValue, keys[k + 1].mValue, span > 0 ? float((tick - keys[k].mTime) / span) : 0.0f);
    }
  return keys[count - 1].mValue;
}

// The node's scene-space transform at the tick of its channel (its file transform
// without one), its parents at rest.
aiMatrix4x4 nodeAt(const ImportState& state, const aiNode* node, const aiNodeAnim* channel, double tick) {
  return state.toScene * NodeGlobalTransform(node->mParent) * NodeLocalAt(node, channel, tick);
}

// Every key time of the channel's translation and rotation keys, in order (one time 0
// without a channel).
std::vector<double> keyTicks(const aiNodeAnim* channel) {
  std::vector<double> ticks;
  if (channel) {
    for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) ticks.push_back(channel->mPositionKeys[k].mTime);
    for (unsigned k = 0; k < channel->mNumRotationKeys; ++k) ticks.push_back(channel->mRotationKeys[k].mTime);
  }
  if (ticks.empty()) ticks.push_back(0);
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  return ticks;
}

int32_t milliseconds(const ImportState& state, double tick) {
  return state.model.mNumAnimations ? KeyMilliseconds(*state.model.mAnimations[0], tick) : 0;
}

_3DK_KEYVECTOR keyOf(int32_t ms, const aiVector3D& p) { return {ms, p.x, p.y, p.z}; }

// True when the model file's extension is the given one (lower case), in any case.
bool hasExtension(const ImportState& state, const char* wanted) {
  std::string ext = std::filesystem::path(state.options.model).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == wanted;
}

bool gltfFile(const ImportState& state) { return hasExtension(state, ".gltf") || hasExtension(state, ".glb"); }

float verticalFov(const ImportState& state, const aiCamera& camera) {
  const float aspect = camera.mAspect > 0 ? camera.mAspect : kPictureAspect;
  if (gltfFile(state)) return camera.mHorizontalFOV / aspect;
  return 2 * std::atan(std::tan(camera.mHorizontalFOV / 2) / aspect);
}

void cameraFromModel(ImportState& state, const aiCamera& camera, const aiNode* node) {
  const aiNodeAnim* channel = NodeChannel(state.model, node->mName);
  const _3DK_VECTOR c = state.bounds.Centre();
  const aiVector3D centre(c.x, c.y, c.z);
  const aiVector3D own = gltfFile(state) ? aiVector3D(0, 0, 0) : camera.mPosition;
  for (double tick : keyTicks(channel)) {
    const aiMatrix4x4 world = nodeAt(state, node, channel, tick);
    const aiVector3D position = world * own;
    const aiVector3D direction = (aiMatrix3x3(world) * camera.mLookAt).NormalizeSafe();
    const float distance = std::max((centre - position).Length(), state.bounds.Diagonal() / 100);
    const int32_t ms = milliseconds(state, tick);
    state.campos.push_back(keyOf(ms, position));
    state.camtarget.push_back(keyOf(ms, position + direction * distance));
  }
  if (camera.mHorizontalFOV > 0) state.camerafov = std::clamp(verticalFov(state, camera), kMinFov, kMaxFov);
  if (camera.mClipPlaneNear > 0 && camera.mClipPlaneFar > camera.mClipPlaneNear) {
    // The planes lie in the camera node's space: its scale (a file's unit, the --scale) applies.
    const float scale = std::cbrt(std::abs(nodeAt(state, node, nullptr, 0).Determinant()));
    state.cameranear = camera.mClipPlaneNear * scale;
    state.camerafar = camera.mClipPlaneFar * scale;
  }
}

void orbitCamera(ImportState& state) {
  const _3DK_VECTOR c = state.bounds.Centre();
  const float d = state.bounds.Diagonal();
  // A model flat across x would be seen edge-on from the front: the orbit starts at its side.
  const bool flatAcrossX = state.bounds.max.x - state.bounds.min.x <= d * 1e-4f;
  const float start = flatAcrossX ? float(M_PI) / 2 : 0;
  for (int k = 0; k <= int(kOrbitKeys); ++k) {
    const float angle = start + 2 * float(M_PI) * float(k) / kOrbitKeys;
    const int32_t ms = int32_t(kOrbitMs * float(k) / kOrbitKeys);
    state.campos.push_back({ms, c.x + kOrbitDistance * d * std::sin(angle), c.y - kOrbitDistance * d * std::cos(angle),
                            c.z + kOrbitHeight * d});
  }
  state.camtarget.push_back({0, c.x, c.y, c.z});
  state.camtarget.push_back({int32_t(kOrbitMs), c.x, c.y, c.z});
}

_3DK_RGB lightColour(const aiColor3D& c) {
  const float top = std::max({c.r, c.g, c.b, 1.0f});
  return {c.r / top, c.g / top, c.b / top};
}

void pointLight(ImportState& state, const aiLight& light, const aiNode* node) {
  SceneLight slot;
  slot.name = light.mName.C_Str();
  const aiNodeAnim* channel = NodeChannel(state.model, node->mName);
  slot.pos = ToVector(nodeAt(state, node, nullptr, 0) * light.mPosition);
  if (channel && channel->mNumPositionKeys > 0)
    for (double tick : keyTicks(channel))
      slot.keys.push_back(keyOf(milliseconds(state, tick), nodeAt(state, node, channel, tick) * light.mPosition));
  slot.ambient = lightColour(light.mColorAmbient);
  slot.diffuse = lightColour(light.mColorDiffuse);
  slot.specular = lightColour(light.mColorSpecular);
  state.lights.push_back(slot);
}

void defaultLight(ImportState& state) {
  const _3DK_VECTOR c = state.bounds.Centre();
  const float d = state.bounds.Diagonal();
  SceneLight light;
  light.name = "default light";
  // Off the centre's axis planes too, so a flat model lying in one of them is still lit.
  light.pos = {c.x + d / 2, c.y - d, c.z + d};
  light.ambient = {0.2f, 0.2f, 0.2f};
  light.diffuse = light.specular = {1, 1, 1};
  state.lights.push_back(light);
}

const char* lightKind(aiLightSourceType type) {
  switch (type) {
    case aiLightSource_DIRECTIONAL: return "directional";
    case aiLightSource_SPOT: return "spot";
    case aiLightSource_AMBIENT: return "ambient";
    case aiLightSource_AREA: return "area";
    default: return "unknown";
  }
}

void importLights(ImportState& state) {
  size_t extra = 0;
  for (unsigned i = 0; i < state.model.mNumLights; ++i) {
    const aiLight& light = *state.model.mLights[i];
    const aiNode* node = state.model.mRootNode->FindNode(light.mName);
    if (light.mType != aiLightSource_POINT || !node) {
      const std::string kind = lightKind(light.mType);
      Warn(state,
           {"light", "lights", " is a " + kind + " light; the engine has point lights only, not shown",
            " are " + kind + " lights; the engine has point lights only, not shown"},
           light.mName.C_Str());
    } else if (state.lights.size() == _3DK_LIGHTS) {
      ++extra;
    } else {
      pointLight(state, light, node);
    }
  }
  if (extra)
    state.warnings.push_back(std::to_string(extra) + " point lights beyond the eight light slots are not shown");
  if (state.lights.empty()) defaultLight(state);
}

}  // namespace

aiMatrix4x4 NodeLocalAt(const aiNode* node, const aiNodeAnim* channel, double tick) {
  if (!channel) return node->mTransformation;
  aiVector3D scaling, position;
  aiQuaternion rotation;
  node->mTransformation.Decompose(scaling, rotation, position);
  position = sampleKeys(channel->mPositionKeys, channel->mNumPositionKeys, tick, position,
                        [](const aiVector3D& a, const aiVector3D& b, float u) { return a + (b - a) * u; });
  rotation = sampleKeys(channel->mRotationKeys, channel->mNumRotationKeys, tick, rotation,
                        [](const aiQuaternion& a, const aiQuaternion& b, float u) {
                          aiQuaternion out;
                          aiQuaternion::Interpolate(out, a, b, u);
                          return out.Normalize();
                        });
  scaling = sampleKeys(channel->mScalingKeys, channel->mNumScalingKeys, tick, scaling,
                       [](const aiVector3D& a, const aiVector3D& b, float u) { return a + (b - a) * u; });
  return aiMatrix4x4(scaling, rotation, position);
}

void ImportCameraAndLights(ImportState& state) {
  const float d = state.bounds.Diagonal();
  state.cameranear = d / 1000;
  state.camerafar = d * 10;
  const aiNode* cameraNode =
      state.model.mNumCameras ? state.model.mRootNode->FindNode(state.model.mCameras[0]->mName) : nullptr;
  if (cameraNode && hasExtension(state, ".3ds")) {
    // The library hands over 3DS cameras without their target: their direction is lost.
    state.warnings.push_back("the 3DS camera " + std::string(cameraNode->mName.C_Str()) +
                             " comes without its direction; an orbit around the model is used instead");
    cameraNode = nullptr;
  }
  if (cameraNode)
    cameraFromModel(state, *state.model.mCameras[0], cameraNode);
  else
    orbitCamera(state);
  if (state.model.mNumCameras > 1)
    state.warnings.push_back("the model has " + std::to_string(state.model.mNumCameras) +
                             " cameras; the first one is used");
  importLights(state);
}

void WarnUnshown(ImportState& state) {
  const aiScene& model = state.model;
  for (unsigned i = 0; i < model.mNumMeshes; ++i) {
    const aiMesh& mesh = *model.mMeshes[i];
    const std::string name = mesh.mName.C_Str();
    if (mesh.mNumBones)
      Warn(state, {"mesh", "meshes", " has bones; drawn in its rest pose", " have bones; drawn in their rest pose"},
           name);
    if (mesh.mNumAnimMeshes)
      Warn(state, {"mesh", "meshes", " has morph targets; not shown", " have morph targets; not shown"}, name);
  }
  if (model.mNumAnimations > 1)
    state.warnings.push_back("the model has " + std::to_string(model.mNumAnimations) +
                             " animations; only the first one is used");
  if (!model.mNumAnimations) return;
  const aiAnimation& animation = *model.mAnimations[0];
  if (animation.mNumMorphMeshChannels || animation.mNumMeshChannels)
    state.warnings.push_back("the animation has mesh or morph channels; not shown");
}
