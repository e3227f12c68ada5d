// Scene preparation without GL: per-face normals, centres, planes and flags, the neighbour
// table through an edge map, and the shared shadow-volume arrays; release of everything a
// scene owns. The GL layer adds its buffer objects through the hooks below, which exist
// only from SceneGLStart on.
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"

// Runs after a scene is read: maxpass, maxfaces, zeroed rotations, the per-face arrays,
// neighbours for files before version 1.2 (or files without them), the volume arrays and
// their quad indices, volumelength 1000; then the GL preparation hook when one is set.
// Every index must already be in range (the loader checks). 0, or -1 with the
// framework's error set (out of memory, a scene too large for its volume arrays).
int32_t PrepareScene(_3DK_SCENE* scene);

// Fills neighbours (allocated for facecount faces) from origfaces: for each face the
// face across its edges (a,b), (b,c), (c,a), -1 for none. Gives exactly the result of
// the pairwise search over all face pairs i < j in order, including which face wins on
// an edge shared by three or more faces, in O(n log n).
void ComputeNeighbours(_3DK_OBJECT* object);

// True when every edge of every face has a neighbour (a closed mesh); false for a mesh
// with border edges or without a neighbour table.
bool ObjectIsClosed(const _3DK_OBJECT& object);

// Frees every array the object owns (its record stays).
void ReleaseObject(_3DK_OBJECT* object);
// Frees every array the scene owns (after the GL release hook) and zeroes the record.
void ReleaseScene(_3DK_SCENE* scene);

// The GL layer's share of a scene's preparation and release: prepare runs at the end of
// PrepareScene (when a GL context is current, the hook's own concern), release at the
// start of ReleaseScene. SceneGLStart (render.h) installs them through SceneBuffersStart
// (buffers.h); before that, and in programs without the GL layer, scenes are prepared and
// released without buffer objects. Scenes prepared before the hooks are installed get
// their buffers from PrepareSceneBuffers (buffers.h) only when it is called for them.
typedef void (*SceneHook_t)(_3DK_SCENE* scene);
// Installs both hooks, or removes both with two nulls. One hook without the other is
// refused (-1, SYS_ERR_INVALID, the hooks stay as they were): buffers made without their
// release would never be freed.
int32_t SceneSetGLHooks(SceneHook_t prepare, SceneHook_t release);
// Whether the GL hooks are installed, so that PrepareScene makes buffer objects.
bool SceneGLHooksInstalled();

// The engine's tracked blocks (tag "[pas]"): zero-filled, null for 0 bytes or when the
// size does not fit a tracked block; released with SceneMemFree(&pointer).
void* SceneMemGet(int64_t bytes, const char* purpose);
// As SceneMemGet without the zero fill, for an array that a read fills whole.
void* SceneMemGetUnfilled(int64_t bytes, const char* purpose);
void SceneMemFree(void* slot);
