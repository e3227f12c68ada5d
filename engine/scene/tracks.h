// Animation tracks: the smooth camera tracks (cubic Bézier segments over tangents
// computed once at load), the piecewise linear object and light position tracks, and the
// object rotation (spherical, along the shorter arc) and scale (linear) tracks.
// Key times are int32 in the scene's time unit; the time passed in is a float.
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"

// Allocates and fills camposease and camtargetease, one tangent per key: a sixth of the
// difference of the neighbouring keys (the key itself at the ends). A one-key track gets
// a zero tangent. 0, or -1 out of memory.
int32_t ComputeCameraTangents(_3DK_SCENE* scene);

// Eye and target at the time. Both tracks need keys and tangents (the scene is otherwise
// not renderable); without them eye and target are (0, 0, 0).
void CameraAt(const _3DK_SCENE* scene, float time, _3DK_VECTOR* eye, _3DK_VECTOR* target);
// Position of an object with position keys, of a light slot with keys; (0, 0, 0) for an
// index out of range or a track without keys.
_3DK_VECTOR ObjectPositionAt(const _3DK_SCENE* scene, int32_t object, float time);
_3DK_VECTOR LightPositionAt(const _3DK_SCENE* scene, int32_t slot, float time);
// Rotation of an object with rotation keys as a unit quaternion (w, x, y, z), identity
// (1, 0, 0, 0) without keys or for an index out of range; scale of an object with scale
// keys, (1, 1, 1) without.
_3DK_KEYQUAT ObjectRotationAt(const _3DK_SCENE* scene, int32_t object, float time);
_3DK_VECTOR ObjectScaleAt(const _3DK_SCENE* scene, int32_t object, float time);

// The track evaluations themselves, for count >= 1 keys. Before the first key the first
// holds, from the last key on the last; keys with equal times never divide by zero (the
// later key holds from that time).
_3DK_VECTOR BezierTrackAt(const _3DK_KEYVECTOR* keys, const _3DK_VECTOR* tangents, int32_t count, float time);
_3DK_VECTOR LinearTrackAt(const _3DK_KEYVECTOR* keys, int32_t count, float time);
// A rotation track at the time, normalised (frame set to 0); a key of zero length (or
// not finite) counts as no rotation.
_3DK_KEYQUAT RotationTrackAt(const _3DK_KEYQUAT* keys, int32_t count, float time);
