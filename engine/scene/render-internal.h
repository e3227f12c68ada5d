// What the GL layer's sources share: the camera set-up of every variant, positions at a
// time, the billboard axes of sprites, range-checked material access, the material state
// block, the silhouette draw and the size of the current frame buffer. Over the demo's GL
// and GLU units (runtime/gl.h, runtime/glu.h).
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"
#include "runtime/gl.h"
#include "runtime/glu.h"

inline _3DK_VECTOR operator+(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline _3DK_VECTOR operator-(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline _3DK_VECTOR operator*(const _3DK_VECTOR& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const _3DK_VECTOR& a, const _3DK_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Which spelling of the "not renderable" line a variant writes.
enum CameraLogLine { kCameraLogRender, kCameraLogCamera };

// True when both camera tracks have keys; otherwise writes the variant's log line.
bool SceneCameraReady(const _3DK_SCENE* scene, CameraLogLine line);
// Depth test on, texture matrix identity, projection = perspective of the scene × uniform
// scale (scale 1: none), eye and target at the time stored in the engine settings.
void LoadSceneProjection(const _3DK_SCENE* scene, float time, float scale);
// Modelview = look from the settings' eye to their target, z up.
void LoadCameraModelview();

// Position of the object's track at the time, (0, 0, 0) when it has no keys.
_3DK_VECTOR ObjectOffsetAt(const _3DK_SCENE* scene, int32_t object, float time);
// Light slot's track position at the time when it has keys, its static pos otherwise.
_3DK_VECTOR LightPositionOf(const _3DK_SCENE* scene, int32_t slot, float time);
// Sets GL lights 0 to 7 from the light slots, positions through the current modelview.
void SetSceneLights(const _3DK_SCENE* scene, float time);

// The object's material, or null when its index is out of range.
const _3DK_MATERIAL* ObjectMaterial(const _3DK_SCENE* scene, int32_t object);
// True for a flare object: a material in range whose flaresize is above 0.
bool IsFlareObject(const _3DK_SCENE* scene, int32_t object);

// Alpha test, blend, depth test and (when asked) the depth function of the material.
void ApplyMaterialState(const _3DK_MATERIAL* material, bool depthFunction);

// Right and up axes of camera-facing sprites for the settings' eye and target; false when
// the view direction makes them undefined (looking straight along z).
bool BillboardAxes(_3DK_VECTOR* right, _3DK_VECTOR* up);
// Writes the four corners of a sprite at pos with half size s in triangle-strip order:
// pos - sR, pos - sU, pos + sU, pos + sR (texture coordinates (0,0), (1,0), (0,1), (1,1)).
void SpriteCorners(const _3DK_VECTOR& pos, float size, const _3DK_VECTOR& right, const _3DK_VECTOR& up,
                   _3DK_VECTOR corners[4]);
inline constexpr float kSpriteTexCoords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// One sprite as a triangle strip in immediate mode, with the current colour.
void DrawSpriteStrip(const _3DK_VECTOR corners[4]);

// The object in flat black from its memory arrays (culling as backfacecull).
void DrawObjectSilhouette(const _3DK_SCENE* scene, int32_t object, float time);

// Binds a buffer object when the demo's GL unit has the entry point (0: none).
void BindGLBuffer(GLenum target, uint32_t buffer);

// Width and height of the current frame buffer (the window of the current context);
// 0 x 0 without one.
void CurrentFrameSize(int32_t* width, int32_t* height);
