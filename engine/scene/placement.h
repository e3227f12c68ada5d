// Where things are at a time and how camera-facing sprites are laid out, without GL: the
// vector arithmetic, object and light positions, an object's material and the sprite
// corners. The renderer, the shadow pass, the particles and the flares share them.
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"

inline _3DK_VECTOR operator+(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline _3DK_VECTOR operator-(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline _3DK_VECTOR operator*(const _3DK_VECTOR& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline _3DK_VECTOR Cross(const _3DK_VECTOR& a, const _3DK_VECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Position of the object's track at the time, (0, 0, 0) when it has no keys.
_3DK_VECTOR ObjectOffsetAt(const _3DK_SCENE* scene, int32_t object, float time);
// Light slot's track position at the time when it has keys, its static pos otherwise.
_3DK_VECTOR LightPositionOf(const _3DK_SCENE* scene, int32_t slot, float time);

// The object's material, or null when its index is out of range.
const _3DK_MATERIAL* ObjectMaterial(const _3DK_SCENE* scene, int32_t object);
// True for a flare object: a material in range whose flaresize is above 0.
bool IsFlareObject(const _3DK_SCENE* scene, int32_t object);

// Right and up axes of camera-facing sprites for the settings' eye and target; false when
// the view direction makes them undefined (looking straight along z).
bool BillboardAxes(_3DK_VECTOR* right, _3DK_VECTOR* up);
// Writes the four corners of a sprite at pos with half size s in triangle-strip order:
// pos - sR, pos - sU, pos + sU, pos + sR (texture coordinates (0,0), (1,0), (0,1), (1,1)).
void SpriteCorners(const _3DK_VECTOR& pos, float size, const _3DK_VECTOR& right, const _3DK_VECTOR& up,
                   _3DK_VECTOR corners[4]);
inline constexpr float kSpriteTexCoords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
