// The scene renderer: draws one prepared scene for a scene time with fixed-function GL.
// Camera from the two camera tracks, up to eight lights, objects in render-pass order
// with the per-material state block, the optional environment-map pass, and the variants
// that share this code (mirrored, scaled, eye lights, reflection, picking, wireframe,
// silhouettes). Also the scene's textures (through the runtime's texture cache) and the
// object lookups. Needs a current GL context and the runtime's GL and GLU units; vertex data
// comes from the buffer objects of buffers.h.
#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/scene/scene.h"

// Result of FindObject when no object has the name; of PickObject when nothing was hit.
enum { _3DK_NOT_FOUND = 65535, _3DK_NO_PICK = -1 };

// The texture name that selects frame-buffer slot 0 instead of a file.
inline constexpr const char* _3DK_FRAMEBUFFER_TEXTURE = "$framebuffer$.jpg";

// Settings of the GL layer beside the engine settings of scene.h.
struct SceneGLSettings {
  bool immediate = false;  // particles one strip per sprite in immediate mode (the reference)
  int32_t glowsize = 8;    // edge of the glow texture and of the corner copied into it
};
extern SceneGLSettings sceneGLSettings;

// Installs the GL layer into the scene preparation (buffers.h) and sets its settings to
// their start values. Run once, after SceneEngineStart and before the scenes that should
// get buffer objects are loaded: scenes loaded earlier have none.
void SceneGLStart();

// Loads every texture the scene names from the folder: colour textures with the
// material's magtype, environment maps and particle sprites with mode 3. Every file is
// checked before anything loads: a missing file, or a path longer than a short string,
// fails with -1 and the framework's error set (text naming the file); nothing is loaded.
// A file the host cannot load fails the same way, and what loaded before it is released.
// The reason goes to error too when it is given.
int32_t LoadSceneTextures(_3DK_SCENE* scene, const char* folder, EngineError* error = nullptr);
// Releases the colour, environment and sprite textures and clears the handles.
void ReleaseSceneTextures(_3DK_SCENE* scene);

// The lit passes: camera, lights, passes 0 to maxpass in object order.
void RenderScene(_3DK_SCENE* scene, float time);
// As RenderScene with worldscale applied once, after the camera: the mirror image.
void RenderSceneMirrored(_3DK_SCENE* scene, float time);
// As RenderScene with projscale on the projection, without clip plane and without the
// per-material depth function.
void RenderSceneScaled(_3DK_SCENE* scene, float time);
// projscale on the projection, the lights set before the camera (their positions go
// through the modelview current at the call) and the scene-light object draw; the clip
// plane and the per-material depth function as in RenderScene.
void RenderSceneEyeLights(_3DK_SCENE* scene, float time);
// Planar reflection in the mirror object's plane (its first face, or the average plane
// of its faces when that one is degenerate): the other objects and the scene's lights
// mirrored, clipped to the mirror's pixels through the stencil buffer and to what lies in
// front of the mirror; then the mirror with its own material (a see-through material
// shows the reflection), then the other objects as the lit passes draw them. Leaves the
// stencil buffer cleared. Draws nothing for a mirror out of range; a mirror that spans no
// plane is drawn without a reflection.
void RenderSceneReflection(_3DK_SCENE* scene, int32_t mirror, float time);

// Index of the object drawn at (pickx, picky) of the engine settings (y counted from the
// top of the viewport), or _3DK_NO_PICK.
int32_t PickObject(_3DK_SCENE* scene, float time);

// The camera folded into the projection (modelview and texture matrix identity), depth
// test on: from the tracks at the time, or from the given eye and target. Both need the
// scene's camera tracks and log that a scene without them is not renderable.
void SetCamera(_3DK_SCENE* scene, float time);
void SetCameraAt(_3DK_SCENE* scene, _3DK_VECTOR eye, _3DK_VECTOR target);

// The object's triangle edges as lines of width 2 in the grey level; nothing for an
// index out of range.
void DrawWireframe(_3DK_SCENE* scene, int32_t object, float grey, float time);
// The object in flat black; nothing for an index out of range.
void DrawSilhouette(_3DK_SCENE* scene, int32_t object, float time);

void ShowObjects(_3DK_SCENE* scene, const char* name);
void HideObjects(_3DK_SCENE* scene, const char* name);
// Index of the last object with the name, or _3DK_NOT_FOUND.
int32_t FindObject(const _3DK_SCENE* scene, const char* name);
void SetWorldOffset(float x, float y, float z);
// Clears colour (to 0, 0, 0, 0), depth and stencil.
void SceneClear();
