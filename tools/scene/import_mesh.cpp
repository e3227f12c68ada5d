// The importer's objects: every triangle mesh of every node becomes one object (its mesh
// has one material) with the node's transform baked into its vertices, in scene space.
// The faces are ordered for the vertex cache; the original faces index positions welded
// with a small tolerance, so faces split at texture seams still share their edges; an
// object of at most 65,535 vertices gets a 16-bit triangle strip. A mesh over the
// engine's array limits is split into several objects.
// Animation: a node moved by its own channel or by a channel of a node above it is sampled
// at every key time of those channels. When only its place changes, its vertices keep the
// turn and scale of the first sample around the node's origin and the samples' origins
// become position keys. When it turns or changes size, its vertices stay in the node's
// own space (turned into scene space, mirrored once when the node's transform mirrors)
// and each sample is split into position, rotation and scale keys; the object's pivot is
// then the node's origin, about which the engine turns and scales it.
// The library hands over texture coordinates of every format with v = 0 at the picture's
// bottom row; the engine's pictures start with their top row, so v is turned over.
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "tools/scene/import-internal.h"

namespace {

constexpr float kWeldTolerance = 1e-5f;  // of the mesh's bounds diagonal
constexpr size_t kMaxStripVertices = 65535;
constexpr size_t kLimit = _3DK_MAX_ELEMENTS;

struct MeshInScene {
  unsigned materialIndex = 0;
  std::string name;
  std::vector<_3DK_VECTOR> positions, normals;
  std::vector<_3DK_TEXTCOORD> uvs;
  std::vector<_3DK_RGB> colors;
  std::vector<uint32_t> indices;  // three per triangle, in vertex-cache order
  std::vector<int32_t> welded;    // per vertex: the index of its welded position
  std::vector<_3DK_KEYVECTOR> keys, scalekeys;
  std::vector<_3DK_KEYQUAT> rotkeys;
  bool turning = false;  // rotation and scale keys; pivot at the node's origin
};

_3DK_VECTOR transformPoint(const aiMatrix4x4& m, const aiVector3D& v) { return ToVector(m * v); }

struct CellHash {
  size_t operator()(const std::array<int64_t, 3>& c) const {
    // Unsigned products: cells far from the origin must wrap, not overflow.
    return size_t(uint64_t(c[0]) * 73856093u) ^ size_t(uint64_t(c[1]) * 19349663u) ^ size_t(uint64_t(c[2]) * 83492791u);
  }
};

// Joins positions that fall into one cell of a grid of the tolerance's size.
std::vector<int32_t> weldPositions(const std::vector<_3DK_VECTOR>& positions) {
  ImportBounds bounds;
  for (const _3DK_VECTOR& p : positions) bounds.Add(p);
  const double cell = double(bounds.Diagonal()) * kWeldTolerance;
  std::unordered_map<std::array<int64_t, 3>, int32_t, CellHash> cells;
  cells.reserve(positions.size());
  std::vector<int32_t> welded(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const _3DK_VECTOR& p = positions[i];
    const std::array<int64_t, 3> key{std::llround(p.x / cell), std::llround(p.y / cell), std::llround(p.z / cell)};
    welded[i] = cells.emplace(key, int32_t(i)).first->second;
  }
  return welded;
}

// Every key time of the channels that move the node or a node above it, in order; empty
// when none does.
std::vector<double> motionTicks(const ImportState& state, const aiNode* node) {
  std::vector<double> ticks;
  for (; node; node = node->mParent) {
    const aiNodeAnim* channel = NodeChannel(state.model, node->mName);
    if (!channel) continue;
    for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) ticks.push_back(channel->mPositionKeys[k].mTime);
    for (unsigned k = 0; k < channel->mNumRotationKeys; ++k) ticks.push_back(channel->mRotationKeys[k].mTime);
    for (unsigned k = 0; k < channel->mNumScalingKeys; ++k) ticks.push_back(channel->mScalingKeys[k].mTime);
  }
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  return ticks;
}

// The node's scene-space transform at the tick, every node above it at that tick too.
aiMatrix4x4 globalAt(const ImportState& state, const aiNode* node, double tick) {
  aiMatrix4x4 global;
  for (; node; node = node->mParent) global = NodeLocalAt(node, NodeChannel(state.model, node->mName), tick) * global;
  return state.toScene * global;
}

bool sameLinearPart(const aiMatrix4x4& a, const aiMatrix4x4& b, float tolerance = 1e-6f) {
  float largest = 0, difference = 0;
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 3; ++c) {
      largest = std::max(largest, std::abs(a[r][c]));
      difference = std::max(difference, std::abs(a[r][c] - b[r][c]));
    }
  return difference <= largest * tolerance;
}

// True when the transform is a rotation and a scale along the axes after it, as the
// engine's tracks hold it (no shear).
bool splitsExactly(const aiMatrix4x4& m, const aiVector3D& scaling, const aiQuaternion& rotation,
                   const aiVector3D& position) {
  const aiMatrix4x4 back(scaling, rotation, position);
  return sameLinearPart(m, back, 1e-3f);  // products of many nodes' transforms round off
}

// Sets the mesh's keys from the node's samples; the transform its vertices take (their
// own space, or the first sample's turn and scale) in *vertexTransform and their origin
// in *origin. False when the node does not move at all.
bool motionKeys(ImportState& state, const aiNode* node, MeshInScene* into, aiMatrix4x4* vertexTransform,
                aiVector3D* origin) {
  const std::vector<double> ticks = motionTicks(state, node);
  if (ticks.empty()) return false;
  const aiAnimation& animation = *state.model.mAnimations[0];
  std::vector<aiMatrix4x4> samples;
  for (double tick : ticks) samples.push_back(globalAt(state, node, tick));
  into->turning = !std::all_of(samples.begin(), samples.end(),
                               [&](const aiMatrix4x4& m) { return sameLinearPart(m, samples[0]); });
  if (!into->turning) {
    *vertexTransform = samples[0];
    *origin = samples[0] * aiVector3D(0, 0, 0);
    for (size_t k = 0; k < ticks.size(); ++k) {
      const _3DK_VECTOR p = transformPoint(samples[k], aiVector3D(0, 0, 0));
      into->keys.push_back({KeyMilliseconds(animation, ticks[k]), p.x, p.y, p.z});
    }
    return true;
  }
  // The vertices take the turn into scene space (z up, --scale), so that they lie as the
  // model shows them when the node has no turn of its own; a mirroring transform also
  // mirrors them, which leaves a proper turn for the keys.
  aiMatrix4x4 mirror;
  if (samples[0].Determinant() < 0) mirror.a1 = -1;
  *vertexTransform = state.toScene * mirror;
  *origin = aiVector3D(0, 0, 0);
  const aiMatrix4x4 intoVertexSpace = aiMatrix4x4(*vertexTransform).Inverse();
  bool exact = true;
  aiQuaternion previous(1, 0, 0, 0);
  for (size_t k = 0; k < ticks.size(); ++k) {
    const aiMatrix4x4 turn = samples[k] * intoVertexSpace;
    aiVector3D scaling, position;
    aiQuaternion rotation;
    turn.Decompose(scaling, rotation, position);
    exact = exact && splitsExactly(turn, scaling, rotation, position);
    // The shorter way from the key before: q and -q are the same rotation.
    const float along = previous.w * rotation.w + previous.x * rotation.x + previous.y * rotation.y +
                        previous.z * rotation.z;
    if (along < 0) rotation = aiQuaternion(-rotation.w, -rotation.x, -rotation.y, -rotation.z);
    previous = rotation;
    const int32_t ms = KeyMilliseconds(animation, ticks[k]);
    into->keys.push_back({ms, position.x, position.y, position.z});
    into->rotkeys.push_back({ms, {rotation.w, rotation.x, rotation.y, rotation.z}});
    into->scalekeys.push_back({ms, scaling.x, scaling.y, scaling.z});
  }
  if (!exact)
    Warn(state,
         {"node", "nodes", ": its animated transform shears (a scale across a turn); drawn as turn and scale only",
          ": their animated transforms shear (a scale across a turn); drawn as turn and scale only"},
         node->mName.C_Str());
  return true;
}

// The mesh's vertex attributes in scene space, one entry per vertex of the file.
void readAttributes(const aiMesh* mesh, const aiMatrix4x4& global, const aiVector3D& origin, MeshInScene* placed) {
  aiMatrix3x3 normalMatrix(global);
  normalMatrix.Inverse().Transpose();
  placed->positions.reserve(mesh->mNumVertices);
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    placed->positions.push_back(ToVector(global * mesh->mVertices[v] - origin));
    if (mesh->mNormals) placed->normals.push_back(ToVector((normalMatrix * mesh->mNormals[v]).NormalizeSafe()));
    if (const aiVector3D* uv = mesh->mTextureCoords[0]) placed->uvs.push_back({uv[v].x, 1 - uv[v].y});
    if (const aiColor4D* c = mesh->mColors[0]) placed->colors.push_back({c[v].r, c[v].g, c[v].b});
  }
}

template <typename T>
void addStream(std::vector<meshopt_Stream>* streams, const std::vector<T>& values) {
  if (!values.empty()) streams->push_back({values.data(), sizeof(T), sizeof(T)});
}

template <typename T>
void remapValues(std::vector<T>* values, const std::vector<uint32_t>& remap, size_t unique) {
  if (values->empty()) return;
  std::vector<T> joined(unique);
  meshopt_remapVertexBuffer(joined.data(), values->data(), values->size(), sizeof(T), remap.data());
  *values = std::move(joined);
}

// Joins vertices whose every attribute is equal, and the indices with them.
void joinIdentical(MeshInScene* placed, std::vector<uint32_t>* indices) {
  std::vector<meshopt_Stream> streams;
  addStream(&streams, placed->positions);
  addStream(&streams, placed->normals);
  addStream(&streams, placed->uvs);
  addStream(&streams, placed->colors);
  std::vector<uint32_t> remap(placed->positions.size());
  const size_t unique = meshopt_generateVertexRemapMulti(remap.data(), indices->data(), indices->size(),
                                                         placed->positions.size(), streams.data(), streams.size());
  meshopt_remapIndexBuffer(indices->data(), indices->data(), indices->size(), remap.data());
  remapValues(&placed->positions, remap, unique);
  remapValues(&placed->normals, remap, unique);
  remapValues(&placed->uvs, remap, unique);
  remapValues(&placed->colors, remap, unique);
}

_3DK_VECTOR cross(const _3DK_VECTOR& a, const _3DK_VECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Smooth normals for a mesh without its own: the area-weighted face normals summed over
// each welded position, so a seam does not show as a crease.
void smoothNormals(MeshInScene* placed) {
  std::vector<_3DK_VECTOR> sums(placed->positions.size(), _3DK_VECTOR{0, 0, 0});
  const auto& p = placed->positions;
  for (size_t i = 0; i + 2 < placed->indices.size(); i += 3) {
    const uint32_t* t = &placed->indices[i];
    const _3DK_VECTOR a = p[t[0]], b = p[t[1]], c = p[t[2]];
    const _3DK_VECTOR n = cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    for (int k = 0; k < 3; ++k) {
      _3DK_VECTOR& sum = sums[size_t(placed->welded[t[k]])];
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
  }
  placed->normals.resize(p.size());
  for (size_t v = 0; v < p.size(); ++v) {
    const _3DK_VECTOR& n = sums[size_t(placed->welded[v])];
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    placed->normals[v] = length > 0 ? _3DK_VECTOR{n.x / length, n.y / length, n.z / length} : _3DK_VECTOR{0, 0, 1};
  }
}

float dot(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// False when a normal of the file has no length, or when most faces' normals point
// against the face's own winding (then the picture would be dark where it is lit).
bool fileNormalsUsable(const MeshInScene& placed, const std::vector<uint32_t>& indices) {
  for (const _3DK_VECTOR& n : placed.normals)
    if (!(dot(n, n) > 0.5f)) return false;
  size_t against = 0, faces = 0;
  const auto& p = placed.positions;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const uint32_t* t = &indices[i];
    const _3DK_VECTOR a = p[t[0]], b = p[t[1]], c = p[t[2]];
    const _3DK_VECTOR face = cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    const _3DK_VECTOR& n0 = placed.normals[t[0]], &n1 = placed.normals[t[1]], &n2 = placed.normals[t[2]];
    const float along = dot(face, {n0.x + n1.x + n2.x, n0.y + n1.y + n2.y, n0.z + n1.z + n2.z});
    if (along != 0) ++faces;
    if (along < 0) ++against;
  }
  return against * 2 <= faces;
}

MeshInScene placeMesh(ImportState& state, const aiNode* node, const aiMesh* mesh) {
  MeshInScene placed;
  placed.materialIndex = mesh->mMaterialIndex;
  placed.name = mesh->mName.length ? mesh->mName.C_Str() : node->mName.C_Str();
  aiMatrix4x4 global = state.toScene * NodeGlobalTransform(node);
  aiVector3D origin(0, 0, 0);
  motionKeys(state, node, &placed, &global, &origin);
  readAttributes(mesh, global, origin, &placed);
  if (placed.turning) {
    const aiMatrix4x4 first = globalAt(state, node, motionTicks(state, node).front());
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) state.bounds.Add(transformPoint(first, mesh->mVertices[v]));
  } else {
    for (const _3DK_VECTOR& p : placed.positions) state.bounds.Add({p.x + origin.x, p.y + origin.y, p.z + origin.z});
  }
  const bool mirrored = global.Determinant() < 0;
  std::vector<uint32_t> indices;
  indices.reserve(size_t(mesh->mNumFaces) * 3);
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3) continue;
    indices.insert(indices.end(), {face.mIndices[0], face.mIndices[mirrored ? 2 : 1], face.mIndices[mirrored ? 1 : 2]});
  }
  if (!placed.normals.empty() && !fileNormalsUsable(placed, indices)) {
    Warn(state,
         {"mesh", "meshes", ": its normals are zero or face against its faces; made from the faces instead",
          ": their normals are zero or face against their faces; made from the faces instead"},
         placed.name);
    placed.normals.clear();
  }
  joinIdentical(&placed, &indices);
  placed.indices.resize(indices.size());
  meshopt_optimizeVertexCache(placed.indices.data(), indices.data(), indices.size(), placed.positions.size());
  placed.welded = weldPositions(placed.positions);
  if (placed.normals.empty()) smoothNormals(&placed);
  return placed;
}

// True when every welded edge of the object borders exactly two faces.
bool closedSurface(const std::vector<_3DK_FACE>& origfaces) {
  std::vector<std::pair<int32_t, int32_t>> edges;
  edges.reserve(origfaces.size() * 3);
  for (const _3DK_FACE& f : origfaces)
    for (int k = 0; k < 3; ++k) edges.emplace_back(std::minmax(f.at(k), f.at((k + 1) % 3)));
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) ++j;
    if (j - i != 2) return false;
    i = j;
  }
  return !edges.empty();
}

void addStrip(ImportedObject* object, const std::vector<uint32_t>& local) {
  if (object->vertices.size() > kMaxStripVertices) return;
  std::vector<uint32_t> strip(meshopt_stripifyBound(local.size()));
  strip.resize(meshopt_stripify(strip.data(), local.data(), local.size(), object->vertices.size(), 0));
  if (strip.size() > kLimit) return;
  object->strip.assign(strip.begin(), strip.end());
}

// Copies the vertex into the object, once, and gives its index there.
class PartBuilder {
 public:
  PartBuilder(const MeshInScene& mesh, ImportedObject* object)
      : mesh_(mesh), object_(object), local_(mesh.positions.size(), -1), localWelded_(mesh.positions.size(), -1) {}

  int32_t Add(uint32_t v) {
    if (local_[v] >= 0) return local_[v];
    local_[v] = int32_t(object_->vertices.size());
    object_->vertices.push_back(mesh_.positions[v]);
    if (!mesh_.normals.empty()) object_->normals.push_back(mesh_.normals[v]);
    if (!mesh_.uvs.empty()) object_->uvs.push_back(mesh_.uvs[v]);
    if (!mesh_.colors.empty()) object_->colors.push_back(mesh_.colors[v]);
    return local_[v];
  }
  // The welded position's index: the object index of the first vertex at that position.
  int32_t Welded(uint32_t v) {
    const uint32_t w = uint32_t(mesh_.welded[v]);
    if (localWelded_[w] < 0) localWelded_[w] = Add(v);
    return localWelded_[w];
  }
  // New vertices the triangle would bring.
  size_t Cost(const uint32_t* t) const {
    size_t cost = 0;
    for (int k = 0; k < 3; ++k) cost += local_[t[k]] < 0 ? 2 : 0;  // itself and perhaps its welded twin
    return cost;
  }

 private:
  const MeshInScene& mesh_;
  ImportedObject* object_;
  std::vector<int32_t> local_, localWelded_;
};

std::string uniqueName(ImportState& state, const std::string& base) {
  std::string name = base.empty() ? "object" : base;
  for (int n = 2; state.objectNames.count(name); ++n) name = base + "#" + std::to_string(n);
  state.objectNames.insert(name);
  return name;
}

// Splits the mesh into objects within the array limits, in vertex-cache order.
void addObjects(ImportState& state, const MeshInScene& mesh) {
  size_t next = 0;
  while (next < mesh.indices.size()) {
    ImportedObject object;
    object.name = uniqueName(state, mesh.name);
    object.material = int32_t(std::min<unsigned>(mesh.materialIndex, unsigned(state.materials.size() - 1)));
    object.poskeys = mesh.keys;
    object.rotkeys = mesh.rotkeys;
    object.scalekeys = mesh.scalekeys;
    PartBuilder part(mesh, &object);
    std::vector<uint32_t> local;
    for (; next < mesh.indices.size(); next += 3) {
      const uint32_t* t = &mesh.indices[next];
      if (object.faces.size() >= kLimit || object.vertices.size() + part.Cost(t) > kLimit) break;
      object.faces.push_back({part.Add(t[0]), part.Add(t[1]), part.Add(t[2])});
      object.origfaces.push_back({part.Welded(t[0]), part.Welded(t[1]), part.Welded(t[2])});
      local.insert(local.end(),
                   {uint32_t(object.faces.back().a), uint32_t(object.faces.back().b), uint32_t(object.faces.back().c)});
    }
    ImportBounds bounds;
    for (const _3DK_VECTOR& p : object.vertices) bounds.Add(p);
    object.pivot = mesh.turning ? _3DK_VECTOR{0, 0, 0} : bounds.Centre();
    object.closed = closedSurface(object.origfaces);
    addStrip(&object, local);
    state.objects.push_back(std::move(object));
  }
}

bool addNode(ImportState& state, const aiNode* node) {
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    const aiMesh* mesh = state.model.mMeshes[node->mMeshes[i]];
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) {
      Warn(state, {"mesh", "meshes", " holds only points or lines; skipped", " hold only points or lines; skipped"},
           mesh->mName.C_Str());
      continue;
    }
    addObjects(state, placeMesh(state, node, mesh));
    if (state.objects.size() > _3DK_MAX_OBJECTS) {
      state.error = "the model makes more than the " + std::to_string(_3DK_MAX_OBJECTS) + " objects a scene holds";
      return false;
    }
  }
  for (unsigned c = 0; c < node->mNumChildren; ++c)
    if (!addNode(state, node->mChildren[c])) return false;
  return true;
}

// Flare materials (size -1 until now) take half the bounds diagonal of their largest object as their size.
void sizeFlares(ImportState& state) {
  for (const ImportedObject& object : state.objects) {
    _3DK_MATERIAL& m = state.materials[size_t(object.material)];
    if (m.flaresize == 0) continue;  // not a flare
    ImportBounds bounds;
    for (const _3DK_VECTOR& p : object.vertices) bounds.Add(p);
    m.flaresize = std::max(m.flaresize, bounds.Diagonal() / 2);
  }
  for (_3DK_MATERIAL& m : state.materials)
    if (m.flaresize < 0) m.flaresize = 1;
}

}  // namespace

bool ImportMeshes(ImportState& state) {
  if (!addNode(state, state.model.mRootNode)) return false;
  if (state.objects.empty()) {
    state.error = "the model " + state.options.model + " holds no triangles";
    return false;
  }
  sizeFlares(state);
  return true;
}
