// Positions at a time, object materials and sprite corners, without GL.
#include "engine/scene/placement.h"

#include <cmath>

#include "engine/scene/tracks.h"

_3DK_VECTOR ObjectOffsetAt(const _3DK_SCENE* scene, int32_t object, float time) {
  if (scene->objects[object].poskeycount == 0) return {0, 0, 0};
  return ObjectPositionAt(scene, object, time);
}

// A key count without a key array also falls back to the static position.
_3DK_VECTOR LightPositionOf(const _3DK_SCENE* scene, int32_t slot, float time) {
  const _3DK_LIGHT& light = scene->lights[slot];
  return light.keycount >= 1 && light.keys ? LightPositionAt(scene, slot, time) : light.pos;
}

// Callers must handle null, as IsFlareObject does by answering false.
const _3DK_MATERIAL* ObjectMaterial(const _3DK_SCENE* scene, int32_t object) {
  const int32_t material = scene->objects[object].material;
  if (material < 0 || material >= scene->materialcount || !scene->materials) return nullptr;
  return &scene->materials[material];
}

bool IsFlareObject(const _3DK_SCENE* scene, int32_t object) {
  const _3DK_MATERIAL* m = ObjectMaterial(scene, object);
  return m && m->flaresize > 0;
}

bool BillboardAxes(_3DK_VECTOR* right, _3DK_VECTOR* up) {
  const _3DK_VECTOR d = sceneSettings.eye - sceneSettings.target;
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // This is perpendicular to d, and its length is h times the length of d. For d = (3, 12, 4), h
  // is 5, u is (-36, 25, -48) with length 65, and right becomes (-0.8, 0, 0.6).
  const _3DK_VECTOR u = {-d.x * d.y, d.x * d.x + d.z * d.z, -d.y * d.z};
  const float length = std::sqrt(Dot(u, u));
  // h is 0 when d has no x or z part, a view straight along y. The outputs are then left
  // unwritten.
  if (h == 0 || length == 0) return false;
  *right = {-d.z / h, 0, d.x / h};
  *up = u * (1 / length);
  return true;
}

void SpriteCorners(const _3DK_VECTOR& pos, float size, const _3DK_VECTOR& right, const _3DK_VECTOR& up,
                   _3DK_VECTOR corners[4]) {
  // The corners lie on the axes, so size is the distance from centre to corner: size 2 gives sides
  // of about 2.83.
  corners[0] = pos - right * size;
  corners[1] = pos - up * size;
  corners[2] = pos + up * size;
  corners[3] = pos + right * size;
}
