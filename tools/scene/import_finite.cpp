// The importer's refusal of non-finite numbers: an infinite or NaN coordinate, normal,
// colour, transform, camera or light value or key in the model, or one that the turn into
// scene space makes infinite, ends the import with the object and the field named.
#include <cmath>
#include <string>

#include "tools/scene/import-internal.h"

namespace {

// The overloads for vectors, colours, quaternions and matrices reduce to this one. They stand
// above the templates because an unqualified call there finds functions of this unnamed namespace
// only if they are already declared.
bool finite(float v) { return std::isfinite(v); }
bool finite(const aiVector3D& v) { return finite(v.x) && finite(v.y) && finite(v.z); }
bool finite(const aiColor4D& c) { return finite(c.r) && finite(c.g) && finite(c.b) && finite(c.a); }
bool finite(const aiColor3D& c) { return finite(c.r) && finite(c.g) && finite(c.b); }
bool finite(const aiQuaternion& q) { return finite(q.w) && finite(q.x) && finite(q.y) && finite(q.z); }
bool finite(const aiMatrix4x4& m) {
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      if (!finite(m[r][c])) return false;
  return true;
}
bool finite(const _3DK_VECTOR& v) { return finite(v.x) && finite(v.y) && finite(v.z); }

// The index of the first value that is not finite, or -1.
template <typename T>
long firstNonFinite(const T* values, unsigned count) {
  // A mesh without normals, texture coordinates or colours has a null array while the count is
  // still its number of vertices, so null passes as nothing to refuse.
  if (!values) return -1;
  for (unsigned i = 0; i < count; ++i)
    if (!finite(values[i])) return long(i);
  return -1;
}

// Tests the key's time as well as its value. The time is a double and goes straight to
// std::isfinite; narrowing it to float could turn a large finite time into infinity.
template <typename Key>
long firstNonFiniteKey(const Key* keys, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (!std::isfinite(keys[i].mTime) || !finite(keys[i].mValue)) return long(i);
  return -1;
}

// Builds the message for all the checks that name an item: mesh, body, vertex and 12 give "mesh
// body: vertex 12 is not finite". A negative index is left out of the text.
std::string refuse(const std::string& what, const std::string& name, const std::string& field, long index = -1) {
  return what + " " + name + ": " + field + (index >= 0 ? " " + std::to_string(index) : "") + " is not finite";
}

// All four arrays are scanned first, then the first bad one in table order is reported, so a bad
// vertex is named before a bad normal. Of the texture coordinate and colour sets, only set 0 is
// examined.
std::string checkMesh(const aiMesh& mesh) {
  const std::string name = mesh.mName.C_Str();
  const struct {
    const char* field;
    long at;
  } arrays[] = {{"vertex", firstNonFinite(mesh.mVertices, mesh.mNumVertices)},
                {"normal", firstNonFinite(mesh.mNormals, mesh.mNumVertices)},
                {"texture coordinate", firstNonFinite(mesh.mTextureCoords[0], mesh.mNumVertices)},
                {"vertex colour", firstNonFinite(mesh.mColors[0], mesh.mNumVertices)}};
  for (const auto& array : arrays)
    if (array.at >= 0) return refuse("mesh", name, array.field, array.at);
  return "";
}

// Goes depth first, a parent before its children, and passes the first message found straight up.
// An empty string means the whole subtree is finite.
std::string checkNodes(const aiNode* node) {
  if (!finite(node->mTransformation)) return refuse("node", node->mName.C_Str(), "transform");
  for (unsigned c = 0; c < node->mNumChildren; ++c) {
    std::string why = checkNodes(node->mChildren[c]);
    if (!why.empty()) return why;
  }
  return "";
}

std::string checkCamera(const aiCamera& camera) {
  const bool ok = finite(camera.mPosition) && finite(camera.mLookAt) && finite(camera.mUp) &&
                  finite(camera.mHorizontalFOV) && finite(camera.mClipPlaneNear) && finite(camera.mClipPlaneFar) &&
                  finite(camera.mAspect);
  return ok ? "" : refuse("camera", camera.mName.C_Str(), "position, direction, angle or clip plane");
}

std::string checkLight(const aiLight& light) {
  const bool ok = finite(light.mPosition) && finite(light.mDirection) && finite(light.mColorDiffuse) &&
                  finite(light.mColorSpecular) && finite(light.mColorAmbient) && finite(light.mAttenuationConstant) &&
                  finite(light.mAttenuationLinear) && finite(light.mAttenuationQuadratic);
  return ok ? "" : refuse("light", light.mName.C_Str(), "position, direction, colour or attenuation");
}

// A channel is reported under the name of the node it moves, with the index of the bad key within
// its own track.
std::string checkChannel(const aiNodeAnim& channel) {
  const std::string node = channel.mNodeName.C_Str();
  const struct {
    const char* field;
    long at;
  } keys[] = {{"position key", firstNonFiniteKey(channel.mPositionKeys, channel.mNumPositionKeys)},
              {"rotation key", firstNonFiniteKey(channel.mRotationKeys, channel.mNumRotationKeys)},
              {"scale key", firstNonFiniteKey(channel.mScalingKeys, channel.mNumScalingKeys)}};
  for (const auto& key : keys)
    if (key.at >= 0) return refuse("node", node, key.field, key.at);
  return "";
}

std::string checkModel(const aiScene& model) {
  std::string why;
  // The empty test in each loop condition stops the search at the first message, so a later check
  // cannot overwrite it.
  for (unsigned i = 0; why.empty() && i < model.mNumMeshes; ++i) why = checkMesh(*model.mMeshes[i]);
  // Needs a root node; ImportInProcess turns away a model without one before this runs.
  if (why.empty()) why = checkNodes(model.mRootNode);
  for (unsigned i = 0; why.empty() && i < model.mNumCameras; ++i) why = checkCamera(*model.mCameras[i]);
  for (unsigned i = 0; why.empty() && i < model.mNumLights; ++i) why = checkLight(*model.mLights[i]);
  // Covers the channels of all animations, although NodeChannel looks only in the first.
  for (unsigned a = 0; why.empty() && a < model.mNumAnimations; ++a)
    for (unsigned c = 0; why.empty() && c < model.mAnimations[a]->mNumChannels; ++c)
      why = checkChannel(*model.mAnimations[a]->mChannels[c]);
  return why;
}

std::string checkKeys(const char* track, const std::vector<_3DK_KEYVECTOR>& keys) {
  for (size_t k = 0; k < keys.size(); ++k)
    if (!finite(_3DK_VECTOR{keys[k].x, keys[k].y, keys[k].z})) return refuse("camera", track, "key", long(k));
  return "";
}

}  // namespace

// Runs before materials and meshes are imported, so a refusal here comes before those steps use
// the numbers.
bool CheckFiniteModel(ImportState& state) {
  state.error = checkModel(state.model);
  return state.error.empty();
}

// Finite input can still overflow on the way into scene space: a coordinate of 1e30 with a scale
// of 1e10 gives 1e40, above the float limit of about 3.4e38. Expects state.error to be empty on
// entry, since the loops run only while it is.
bool CheckFiniteScene(ImportState& state) {
  for (const ImportedObject& object : state.objects) {
    for (size_t v = 0; v < object.vertices.size() && state.error.empty(); ++v)
      if (!finite(object.vertices[v])) state.error = refuse("object", object.name, "vertex", long(v));
    for (size_t k = 0; k < object.poskeys.size() && state.error.empty(); ++k) {
      const _3DK_KEYVECTOR& key = object.poskeys[k];
      if (!finite(_3DK_VECTOR{key.x, key.y, key.z})) state.error = refuse("object", object.name, "position key", long(k));
    }
    for (size_t k = 0; k < object.scalekeys.size() && state.error.empty(); ++k) {
      const _3DK_KEYVECTOR& key = object.scalekeys[k];
      if (!finite(_3DK_VECTOR{key.x, key.y, key.z})) state.error = refuse("object", object.name, "scale key", long(k));
    }
    // The first three quaternion components borrow the vector overload; the fourth is tested on
    // its own.
    for (size_t k = 0; k < object.rotkeys.size() && state.error.empty(); ++k) {
      const float* q = object.rotkeys[k].q;
      if (!finite(_3DK_VECTOR{q[0], q[1], q[2]}) || !finite(q[3]))
        state.error = refuse("object", object.name, "rotation key", long(k));
    }
    // Leaves at the first bad object, so the message keeps that object's name.
    if (!state.error.empty()) return false;
  }
  if (state.error.empty()) state.error = checkKeys("position", state.campos);
  if (state.error.empty()) state.error = checkKeys("target", state.camtarget);
  const bool planes = finite(state.cameranear) && finite(state.camerafar) && finite(state.camerafov);
  if (state.error.empty() && !planes) state.error = "camera: near plane, far plane or angle is not finite";
  // Diagonal squares the extents, so it can overflow while each vertex is finite: an extent of
  // 1e20 squares to 1e40. Empty bounds return 1 and pass.
  if (state.error.empty() && !finite(state.bounds.Diagonal()))
    state.error = "the model's size is beyond the numbers a scene holds (the bounds diagonal is not finite)";
  return state.error.empty();
}
