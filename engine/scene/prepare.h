// Scene preparation without GL: per-face normals, centres, planes and flags, the neighbour
// table through an edge map, and the shared shadow-volume arrays; release of everything a
// scene owns. The GL layer adds its buffer objects through the hooks below.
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

// Frees every array the object owns (its record stays).
void ReleaseObject(_3DK_OBJECT* object);
// Frees every array the scene owns (after the GL release hook) and zeroes the record.
void ReleaseScene(_3DK_SCENE* scene);

// Set by the GL layer: prepare runs at the end of PrepareScene (when a GL context is
// current, the hook's own concern), release at the start of ReleaseScene.
typedef void (*SceneHook_t)(_3DK_SCENE* scene);
void SceneSetGLHooks(SceneHook_t prepare, SceneHook_t release);

// The engine's tracked blocks (tag "[pas]"): zero-filled, null for 0 bytes or when the
// size does not fit a tracked block; released with SceneMemFree(&pointer).
void* SceneMemGet(int64_t bytes, const char* purpose);
void SceneMemFree(void* slot);
