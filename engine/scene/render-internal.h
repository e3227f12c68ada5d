// What the GL layer's sources share: the camera set-up of every variant, the lights, the
// material state block, the sprite and silhouette draws and the size of the current frame
// buffer. Over the runtime's GL and GLU units (runtime/gl.h, runtime/glu.h); the GL-free helpers
// they use (positions at a time, sprite corners, material access) are in placement.h.
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"
#include "runtime/gl.h"
#include "runtime/glu.h"

// Which spelling of the "not renderable" line a variant writes.
enum CameraLogLine { kCameraLogRender, kCameraLogCamera };

// True when both camera tracks have keys; otherwise writes the variant's log line.
bool SceneCameraReady(const _3DK_SCENE* scene, CameraLogLine line);
// Depth test on, texture matrix identity, projection = perspective of the scene × uniform
// scale (scale 1: none), eye and target at the time stored in the engine settings.
void LoadSceneProjection(const _3DK_SCENE* scene, float time, float scale);
// Modelview = look from the settings' eye to their target, z up.
void LoadCameraModelview();

// Sets GL lights 0 to 7 from the light slots, positions through the current modelview.
void SetSceneLights(const _3DK_SCENE* scene, float time);

// Alpha test, blend, depth test and (when asked) the depth function of the material.
void ApplyMaterialState(const _3DK_MATERIAL* material, bool depthFunction);

// One sprite as a triangle strip in immediate mode, with the current colour.
void DrawSpriteStrip(const _3DK_VECTOR corners[4]);

// The object in flat black from its memory arrays (culling as backfacecull).
void DrawObjectSilhouette(const _3DK_SCENE* scene, int32_t object, float time);

// Binds a buffer object when the runtime's GL unit has the entry point (0: none).
void BindGLBuffer(GLenum target, uint32_t buffer);

// Width and height of the current frame buffer (the window of the current context);
// 0 x 0 without one.
void CurrentFrameSize(int32_t* width, int32_t* height);
