// Animation tracks: camera tangents, the camera's Bézier segments, the linear object and
// light position tracks and the object rotation and scale tracks.
#include "engine/scene/tracks.h"

#include <cmath>
#include <string>

#include "engine/scene/prepare.h"
#include "framework/base/error.h"

namespace {

// Evaluates the keyed motion of a scene at a given time. ComputeCameraTangents has to run before
// CameraAt, which needs the tangent arrays it allocates and fills; the other tracks work from
// their keys alone. The functions that take a scene check it, the index and the key arrays, and
// answer a neutral value when something is absent. They then call a track evaluator, which checks
// nothing and needs at least one key. An evaluator settles the times at or beyond its ends first,
// then takes the pair of keys from segmentAt and the position between them from share.
constexpr float kTangentShare = 1.0f / 6;

_3DK_VECTOR position(const _3DK_KEYVECTOR& key) { return {key.x, key.y, key.z}; }

// Neighbours at 0 and 12 give 12 / 6 = 2. A sixth is the Bézier form of a Catmull-Rom spline: half
// the neighbours' distance is the slope, and a third of the slope is the handle. Key times play no
// part.
_3DK_VECTOR tangentOf(const _3DK_KEYVECTOR& before, const _3DK_KEYVECTOR& after) {
  return {(after.x - before.x) * kTangentShare, (after.y - before.y) * kTangentShare,
          (after.z - before.z) * kTangentShare};
}

void computeTangents(const _3DK_KEYVECTOR* keys, int32_t count, _3DK_VECTOR* tangents) {
  // The end formulas read keys[1] and keys[count - 2], so shorter tracks must leave here.
  if (count < 2) {
    if (count == 1) tangents[0] = {0, 0, 0};
    return;
  }
  tangents[0] = tangentOf(keys[0], keys[1]);
  tangents[count - 1] = tangentOf(keys[count - 2], keys[count - 1]);
  for (int32_t i = 1; i < count - 1; ++i) tangents[i] = tangentOf(keys[i - 1], keys[i + 1]);
}

// The segment of time: the last i below count - 1 with frame[i] <= time < frame[i + 1];
// -1 when there is none (only with unsorted keys). The caller handles the times at and
// beyond the ends. A segment of two equal key times is never chosen.
template <typename Key>
int32_t segmentAt(const Key* keys, int32_t count, float time) {
  int32_t found = -1;
  // With frames 0, 10, 10, 20 and time 10, segment 0 fails 10 < 10, segment 1 fails the same test
  // and segment 2 is taken, so the later of two equal keys holds.
  for (int32_t i = 0; i + 1 < count; ++i)
    if (float(keys[i].frame) <= time && time < float(keys[i + 1].frame)) found = i;
  return found;
}

template <typename Key>
float share(const Key* keys, int32_t i, float time) {
  // A double holds every int32 exactly, where a float rounds large key times. The division needs
  // two different frames, which segmentAt guarantees. Time 15 between 10 and 20 gives 0.5.
  const double from = keys[i].frame, to = keys[i + 1].frame;
  return static_cast<float>((double(time) - from) / (to - from));
}

constexpr _3DK_KEYQUAT kNoRotation{0, {1, 0, 0, 0}};

_3DK_KEYQUAT normalised(const _3DK_KEYQUAT& key) {
  const float* q = key.q;
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // An infinite length would turn finite components into zeros, so it is rejected before the
  // division like zero and NaN.
  if (!(length > 0) || !std::isfinite(length)) return kNoRotation;
  return {0, {q[0] / length, q[1] / length, q[2] / length, q[3] / length}};
}

// Spherical interpolation from a to b (both of unit length) along the shorter arc.
_3DK_KEYQUAT slerp(const _3DK_KEYQUAT& a, _3DK_KEYQUAT b, float u) {
  float cosine = a.q[0] * b.q[0] + a.q[1] * b.q[1] + a.q[2] * b.q[2] + a.q[3] * b.q[3];
  // A quaternion and its negative are the same rotation, so negating b selects the shorter arc. b
  // is a copy, so the caller's key keeps its sign.
  if (cosine < 0) {
    for (float& c : b.q) c = -c;
    cosine = -cosine;
  }
  float wa = 1 - u, wb = u;
  // Nearly equal rotations keep the linear weights: their sine is close to zero and would spoil
  // the division, and rounding can lift the cosine above 1, where acos gives NaN.
  if (cosine < 0.9995f) {
    const float angle = std::acos(cosine), sine = std::sin(angle);
    wa = std::sin((1 - u) * angle) / sine;
    wb = std::sin(u * angle) / sine;
  }
  _3DK_KEYQUAT out{};
  for (int k = 0; k < 4; ++k) out.q[k] = wa * a.q[k] + wb * b.q[k];
  return normalised(out);
}

int32_t newTangents(const _3DK_SCENE& scene, int32_t count, const char* suffix, _3DK_VECTOR** slot) {
  SceneMemFree(slot);
  if (count <= 0) return 0;
  const std::string name = std::string(scene.name.view()) + suffix;
  *slot = static_cast<_3DK_VECTOR*>(SceneMemGet(int64_t(count) * sizeof(_3DK_VECTOR), name.c_str()));
  return *slot ? 0 : errFail(SYS_ERR_NO_MEMORY);
}

}  // namespace

int32_t ComputeCameraTangents(_3DK_SCENE* scene) {
  errClear();
  if (!scene) return errFail(SYS_ERR_INVALID);
  // A failed allocation leaves its slot null, and CameraAt answers zero vectors while either slot
  // is null.
  if (newTangents(*scene, scene->camposcount, " camera position tangents", &scene->camposease) != 0 ||
      newTangents(*scene, scene->camtargetcount, " camera target tangents", &scene->camtargetease) != 0)
    return -1;
  if (scene->camposease) computeTangents(scene->campos, scene->camposcount, scene->camposease);
  if (scene->camtargetease) computeTangents(scene->camtarget, scene->camtargetcount, scene->camtargetease);
  return 0;
}

_3DK_VECTOR BezierTrackAt(const _3DK_KEYVECTOR* keys, const _3DK_VECTOR* tangents, int32_t count, float time) {
  // The negated test also sends a NaN time to the first key.
  if (!(time > float(keys[0].frame))) return position(keys[0]);
  if (time >= float(keys[count - 1].frame)) return position(keys[count - 1]);
  const int32_t i = segmentAt(keys, count, time);
  if (i < 0) return position(keys[count - 1]);
  const float u = share(keys, i, time), v = 1 - u;
  // The weights add up to 1; at u = 0.5 they are 1/8, 3/8, 3/8, 1/8. The inner control points are
  // p0 + t0 and p1 - t1, so keys 0 and 12 with tangents 2 and 2 use 0, 2, 10, 12 and give 6
  // halfway.
  const float b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
  const _3DK_VECTOR p0 = position(keys[i]), p1 = position(keys[i + 1]);
  const _3DK_VECTOR& t0 = tangents[i];
  const _3DK_VECTOR& t1 = tangents[i + 1];
  return {b0 * p0.x + b1 * (p0.x + t0.x) + b2 * (p1.x - t1.x) + b3 * p1.x,
          b0 * p0.y + b1 * (p0.y + t0.y) + b2 * (p1.y - t1.y) + b3 * p1.y,
          b0 * p0.z + b1 * (p0.z + t0.z) + b2 * (p1.z - t1.z) + b3 * p1.z};
}

_3DK_VECTOR LinearTrackAt(const _3DK_KEYVECTOR* keys, int32_t count, float time) {
  if (!(float(keys[0].frame) < time)) return position(keys[0]);
  if (time >= float(keys[count - 1].frame)) return position(keys[count - 1]);
  const int32_t i = segmentAt(keys, count, time);
  if (i < 0) return position(keys[count - 1]);
  const float u = share(keys, i, time);
  return {keys[i].x + (keys[i + 1].x - keys[i].x) * u, keys[i].y + (keys[i + 1].y - keys[i].y) * u,
          keys[i].z + (keys[i + 1].z - keys[i].z) * u};
}

void CameraAt(const _3DK_SCENE* scene, float time, _3DK_VECTOR* eye, _3DK_VECTOR* target) {
  *eye = {0, 0, 0};
  *target = {0, 0, 0};
  if (!scene || !scene->campos || !scene->camtarget || !scene->camposease || !scene->camtargetease ||
      scene->camposcount <= 0 || scene->camtargetcount <= 0)
    return;
  *eye = BezierTrackAt(scene->campos, scene->camposease, scene->camposcount, time);
  *target = BezierTrackAt(scene->camtarget, scene->camtargetease, scene->camtargetcount, time);
}

_3DK_VECTOR ObjectPositionAt(const _3DK_SCENE* scene, int32_t object, float time) {
  if (!scene || object < 0 || object >= scene->objectcount) return {0, 0, 0};
  const _3DK_OBJECT& o = scene->objects[object];
  if (o.poskeycount <= 0 || !o.poskeys) return {0, 0, 0};
  return LinearTrackAt(o.poskeys, o.poskeycount, time);
}

_3DK_VECTOR LightPositionAt(const _3DK_SCENE* scene, int32_t slot, float time) {
  if (!scene || slot < 0 || slot >= _3DK_LIGHTS) return {0, 0, 0};
  const _3DK_LIGHT& l = scene->lights[slot];
  if (l.keycount <= 0 || !l.keys) return {0, 0, 0};
  return LinearTrackAt(l.keys, l.keycount, time);
}

_3DK_KEYQUAT RotationTrackAt(const _3DK_KEYQUAT* keys, int32_t count, float time) {
  if (!(float(keys[0].frame) < time)) return normalised(keys[0]);
  if (time >= float(keys[count - 1].frame)) return normalised(keys[count - 1]);
  const int32_t i = segmentAt(keys, count, time);
  if (i < 0) return normalised(keys[count - 1]);
  // slerp needs unit quaternions, so the keys are normalised here at each call while the stored
  // ones stay as loaded.
  return slerp(normalised(keys[i]), normalised(keys[i + 1]), share(keys, i, time));
}

_3DK_KEYQUAT ObjectRotationAt(const _3DK_SCENE* scene, int32_t object, float time) {
  if (!scene || object < 0 || object >= scene->objectcount) return kNoRotation;
  const _3DK_OBJECT& o = scene->objects[object];
  if (o.rotkeycount <= 0 || !o.rotkeys) return kNoRotation;
  return RotationTrackAt(o.rotkeys, o.rotkeycount, time);
}

_3DK_VECTOR ObjectScaleAt(const _3DK_SCENE* scene, int32_t object, float time) {
  // The neutral scale is one, as zero would collapse the object to a point.
  if (!scene || object < 0 || object >= scene->objectcount) return {1, 1, 1};
  const _3DK_OBJECT& o = scene->objects[object];
  if (o.scalekeycount <= 0 || !o.scalekeys) return {1, 1, 1};
  return LinearTrackAt(o.scalekeys, o.scalekeycount, time);
}
