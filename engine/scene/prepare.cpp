// Scene preparation without GL (face normals, centres and planes, per-face flags, the
// neighbour table, the shadow-volume arrays) and the release of a scene's arrays.
#include "engine/scene/prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"

namespace {

SceneHook_t glPrepare = nullptr;
SceneHook_t glRelease = nullptr;

constexpr float kVolumeLength = 1000;
constexpr int32_t kQuadsPerFace = 3;    // a face has at most three silhouette edges
constexpr int32_t kIndicesPerQuad = 6;  // two triangles
constexpr int32_t kVerticesPerQuad = 4;
constexpr int32_t kFlagSlack = 16;  // extra bytes of the per-face flag arrays

template <typename T>
T* newArray(int64_t count, const std::string& name) {
  return static_cast<T*>(SceneMemGet(count * int64_t(sizeof(T)), name.c_str()));
}

// For an array that is written whole before anything reads it.
template <typename T>
T* newUnfilledArray(int64_t count, const std::string& name) {
  return static_cast<T*>(SceneMemGetUnfilled(count * int64_t(sizeof(T)), name.c_str()));
}

_3DK_VECTOR minus(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

_3DK_VECTOR cross(const _3DK_VECTOR& a, const _3DK_VECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit vector; a zero vector stays zero.
_3DK_VECTOR normalize(const _3DK_VECTOR& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0) return {0, 0, 0};
  return {v.x / length, v.y / length, v.z / length};
}

std::string objectName(const _3DK_SCENE& scene, const _3DK_OBJECT& object) {
  return std::string(scene.name.view()) + " " + std::string(object.name.view());
}

void releaseFaceData(_3DK_OBJECT* o) {
  SceneMemFree(&o->planes);
  SceneMemFree(&o->lightvisible);
  SceneMemFree(&o->contour);
  SceneMemFree(&o->facecenters);
  SceneMemFree(&o->facenormals);
  SceneMemFree(&o->tangents);
  SceneMemFree(&o->binormals);
}

// The per-face and per-vertex arrays of one object, normals, centres and planes filled.
bool prepareFaces(const _3DK_SCENE& scene, _3DK_OBJECT* o) {
  releaseFaceData(o);
  const std::string name = objectName(scene, *o);
  const int64_t faces = o->facecount;
  o->planes = newUnfilledArray<_3DK_PLANE>(faces, name + " planes");
  o->lightvisible = newArray<uint8_t>(faces + kFlagSlack, name + " light flags");
  o->contour = newArray<uint8_t>(3 * faces + kFlagSlack, name + " contour");
  o->facecenters = newUnfilledArray<_3DK_VECTOR>(faces, name + " face centers");
  o->facenormals = newUnfilledArray<_3DK_VECTOR>(faces, name + " face normals");
  o->tangents = newArray<_3DK_VECTOR>(o->vertexcount, name + " tangents");
  o->binormals = newArray<_3DK_VECTOR>(o->vertexcount, name + " binormals");
  if (!o->lightvisible || !o->contour) return false;
  if (faces > 0 && (!o->planes || !o->facecenters || !o->facenormals)) return false;
  if (o->vertexcount > 0 && (!o->tangents || !o->binormals)) return false;
  for (int32_t f = 0; f < o->facecount; ++f) {
    const _3DK_VECTOR& a = o->vertices[o->faces[f].a];
    const _3DK_VECTOR& b = o->vertices[o->faces[f].b];
    const _3DK_VECTOR& c = o->vertices[o->faces[f].c];
    const _3DK_VECTOR n = normalize(cross(minus(a, b), minus(c, b)));
    o->facenormals[f] = n;
    o->facecenters[f] = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    o->planes[f] = {n.x, n.y, n.z, -(n.x * a.x + n.y * a.y + n.z * a.z)};
  }
  return true;
}

// The indices of quad slots first..end - 1: the quad A, A', B', B of slot q as the triangles
// A A' B' and B' B A.
void fillQuadIndices(int32_t* index, int64_t first, int64_t end) {
  for (int64_t q = first; q < end; ++q, index += kIndicesPerQuad) {
    const auto a = static_cast<int32_t>(kVerticesPerQuad * q);
    const int32_t quad[kIndicesPerQuad] = {a, a + 1, a + 2, a + 2, a + 3, a};
    std::copy(quad, quad + kIndicesPerQuad, index);
  }
}

// The volume index array of quads slots (hundreds of megabytes for a large scene, read only
// by the upload into its buffer object): two slots, three vectors, at a time with SSE2
// stores that go around the cache, so the fresh memory is not read before it is written.
void fillVolumeIndex(int32_t* index, int64_t quads) {
  int64_t q = 0;
#if defined(__SSE2__)
  if (reinterpret_cast<uintptr_t>(index) % 16 == 0) {
    __m128i v0 = _mm_setr_epi32(0, 1, 2, 2), v1 = _mm_setr_epi32(3, 0, 4, 5), v2 = _mm_setr_epi32(6, 6, 7, 4);
    const __m128i step = _mm_set1_epi32(2 * kVerticesPerQuad);
    auto* out = reinterpret_cast<__m128i*>(index);
    for (; q + 2 <= quads; q += 2, out += 3) {
      _mm_stream_si128(out, v0);
      _mm_stream_si128(out + 1, v1);
      _mm_stream_si128(out + 2, v2);
      v0 = _mm_add_epi32(v0, step), v1 = _mm_add_epi32(v1, step), v2 = _mm_add_epi32(v2, step);
    }
    _mm_sfence();
  }
#endif
  fillQuadIndices(index + q * kIndicesPerQuad, q, quads);
}

// The shared shadow-volume arrays: 12 vertices and 18 quad indices per face of the scene.
int32_t prepareVolume(_3DK_SCENE* scene, int64_t totalFaces) {
  SceneMemFree(&scene->volume);
  SceneMemFree(&scene->volumeindex);
  constexpr int64_t kVertexBytes = kQuadsPerFace * kVerticesPerQuad * int64_t(sizeof(_3DK_VECTOR));
  if (totalFaces * kVertexBytes > INT32_MAX)
    return errFailEx(SYS_ERR_RANGE, "the scene has more faces than its shadow volumes can hold");
  scene->volumefaces = static_cast<int32_t>(totalFaces);
  scene->volumelength = kVolumeLength;
  if (totalFaces == 0) return 0;
  const std::string name(scene->name.view());
  // The shadow pass writes the volume before it draws from it; its pages are touched only
  // as far as the largest caster's volume reaches.
  scene->volume = newUnfilledArray<_3DK_VECTOR>(totalFaces * kQuadsPerFace * kVerticesPerQuad, name + " volume");
  scene->volumeindex = newUnfilledArray<int32_t>(totalFaces * kQuadsPerFace * kIndicesPerQuad, name + " volume index");
  if (!scene->volume || !scene->volumeindex) return errFail(SYS_ERR_NO_MEMORY);
  fillVolumeIndex(scene->volumeindex, totalFaces * kQuadsPerFace);
  return 0;
}

// One edge of one face: its two vertex indices (smaller first) as one key, and where it is.
struct EdgeUse {
  uint64_t key;
  uint32_t slot;  // 3 x face + edge
};

// Sorts by key, equal keys staying in slot order: a stable radix sort over the key's
// digits (16 bits wide for large meshes, 8 for small ones), skipping the digits in which
// every key agrees.
void sortEdges(std::vector<EdgeUse>* edges) {
  const int digitBits = edges->size() >= (size_t(1) << 16) ? 16 : 8;
  const uint64_t digitMask = (uint64_t(1) << digitBits) - 1;
  uint64_t differing = 0;
  for (const EdgeUse& edge : *edges) differing |= edge.key ^ edges->front().key;
  std::vector<EdgeUse> sorted(edges->size());
  std::vector<uint32_t> start(size_t(digitMask) + 1);
  for (int shift = 0; shift < 64; shift += digitBits) {
    if (((differing >> shift) & digitMask) == 0) continue;
    std::fill(start.begin(), start.end(), 0);
    for (const EdgeUse& edge : *edges) ++start[(edge.key >> shift) & digitMask];
    uint32_t total = 0;
    for (uint32_t& bucket : start) total += std::exchange(bucket, total);
    for (const EdgeUse& edge : *edges) sorted[start[(edge.key >> shift) & digitMask]++] = edge;
    edges->swap(sorted);
  }
}

uint64_t edgeKey(int32_t v0, int32_t v1) {
  const auto a = static_cast<uint32_t>(v0), b = static_cast<uint32_t>(v1);
  return a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a;
}

// An open caster's volume is not closed where its border runs, so the shadow pass counts
// it from the camera side only; the log says so once, when the scene is prepared.
void noteOpenCaster(const _3DK_SCENE& scene, const _3DK_OBJECT& o) {
  if (!o.castshadow || o.facecount == 0 || ObjectIsClosed(o)) return;
  SYS_DbgLog(("[3dk] open shadow caster " + objectName(scene, o) +
              ": its shadow is counted in front of the scene's depth (depth-pass) and turns inside "
              "out when the camera is inside it\n")
                 .c_str());
}

}  // namespace

bool ObjectIsClosed(const _3DK_OBJECT& object) {
  if (!object.neighbours) return false;
  for (int32_t f = 0; f < object.facecount; ++f)
    for (int k = 0; k < 3; ++k) {
      const int32_t n = object.neighbours[f].at(k);
      if (n < 0 || n >= object.facecount) return false;
    }
  return true;
}

void* SceneMemGet(int64_t bytes, const char* purpose) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  return _SYS_MemGet(static_cast<int32_t>(bytes), "[pas]", 0, purpose);
}

void* SceneMemGetUnfilled(int64_t bytes, const char* purpose) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  return _SYS_MemGetUnfilled(static_cast<int32_t>(bytes), "[pas]", 0, purpose);
}

void SceneMemFree(void* slot) { _SYS_MemFree(slot, "[pas]", 0); }

int32_t SceneSetGLHooks(SceneHook_t prepare, SceneHook_t release) {
  errClear();
  if (!prepare != !release) return errFailEx(SYS_ERR_INVALID, "GL hooks must be set in pairs");
  glPrepare = prepare;
  glRelease = release;
  return 0;
}

bool SceneGLHooksInstalled() { return glPrepare != nullptr; }

// The pairwise search gives face i, for each of its edges still without a neighbour when
// its turn comes, the first later face j sharing that edge, and sets every matching edge
// of j to i (a later i overwrites). Sorting the edge uses finds that j next to i's own use.
void ComputeNeighbours(_3DK_OBJECT* object) {
  const int32_t faceCount = object->facecount;
  _3DK_FACE* neighbours = object->neighbours;
  const _3DK_FACE* faces = object->origfaces ? object->origfaces : object->faces;
  if (!neighbours || faceCount <= 0) return;
  std::fill(neighbours, neighbours + faceCount, _3DK_FACE{-1, -1, -1});
  if (!faces) return;
  const size_t uses = size_t(faceCount) * 3;
  std::vector<EdgeUse> edges(uses);
  for (int32_t f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k)
      edges[size_t(f) * 3 + k] = {edgeKey(faces[f].at(k), faces[f].at((k + 1) % 3)), uint32_t(f) * 3 + uint32_t(k)};
  sortEdges(&edges);
  std::vector<uint32_t> position(uses);
  for (size_t p = 0; p < uses; ++p) position[edges[p].slot] = uint32_t(p);

  auto faceAt = [&](size_t p) { return int32_t(edges[p].slot / 3); };
  for (int32_t i = 0; i < faceCount; ++i)
    for (int a = 0; a < 3; ++a) {
      if (neighbours[i].at(a) != -1) continue;
      const size_t p = position[size_t(i) * 3 + a];
      const uint64_t key = edges[p].key;
      size_t q = p + 1;
      while (q < uses && edges[q].key == key && faceAt(q) == i) ++q;
      if (q == uses || edges[q].key != key) continue;
      const int32_t j = faceAt(q);
      neighbours[i].at(a) = j;
      for (; q < uses && edges[q].key == key && faceAt(q) == j; ++q) neighbours[j].at(edges[q].slot % 3) = i;
    }
}

int32_t PrepareScene(_3DK_SCENE* scene) {
  errClear();
  if (!scene) return errFail(SYS_ERR_INVALID);
  scene->maxpass = 0;
  scene->maxfaces = 0;
  int64_t totalFaces = 0;
  const bool oldFile = scene->major == 1 && scene->minor < 2;
  for (int32_t i = 0; i < scene->objectcount; ++i) {
    _3DK_OBJECT* o = &scene->objects[i];
    totalFaces += o->facecount;
    scene->maxfaces = std::max(scene->maxfaces, o->facecount);
    scene->maxpass = std::max(scene->maxpass, o->passno);
    o->rotation = {0, 0, 0};
    if (!prepareFaces(*scene, o)) return errFail(SYS_ERR_NO_MEMORY);
    if (o->facecount > 0 && (oldFile || !o->neighbours)) {
      if (!o->neighbours)
        o->neighbours = newArray<_3DK_FACE>(o->facecount, objectName(*scene, *o) + " connectivity list");
      if (!o->neighbours) return errFail(SYS_ERR_NO_MEMORY);
      ComputeNeighbours(o);
    }
    noteOpenCaster(*scene, *o);
  }
  if (prepareVolume(scene, totalFaces) != 0) return -1;
  if (glPrepare) glPrepare(scene);
  return 0;
}

void ReleaseObject(_3DK_OBJECT* o) {
  releaseFaceData(o);
  SceneMemFree(&o->strip);
  SceneMemFree(&o->vertices);
  SceneMemFree(&o->faces);
  SceneMemFree(&o->origfaces);
  SceneMemFree(&o->neighbours);
  SceneMemFree(&o->colors);
  SceneMemFree(&o->uvs);
  SceneMemFree(&o->normals);
  SceneMemFree(&o->poskeys);
  SceneMemFree(&o->rotkeys);
  SceneMemFree(&o->scalekeys);
}

void ReleaseScene(_3DK_SCENE* scene) {
  if (!scene) return;
  if (glRelease) glRelease(scene);
  for (int32_t i = 0; scene->objects && i < scene->objectcount; ++i) ReleaseObject(&scene->objects[i]);
  for (_3DK_LIGHT& light : scene->lights) SceneMemFree(&light.keys);
  SceneMemFree(&scene->objects);
  SceneMemFree(&scene->materials);
  SceneMemFree(&scene->campos);
  SceneMemFree(&scene->camtarget);
  SceneMemFree(&scene->camposease);
  SceneMemFree(&scene->camtargetease);
  SceneMemFree(&scene->particlepool);
  SceneMemFree(&scene->volume);
  SceneMemFree(&scene->volumeindex);
  *scene = _3DK_SCENE{};
}
