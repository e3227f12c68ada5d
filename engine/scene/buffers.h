// The GL half of the scene preparation: per-object buffer objects (vertices, faces,
// normals, texture coordinates) and the scene's shadow-volume buffers, made only when a
// GL context is current and the runtime's GL unit has its buffer entry points; and their
// release. Installed into PrepareScene and ReleaseScene (prepare.h) by SceneGLStart.
#pragma once

#include "engine/scene/scene.h"

// Makes (or makes again) the buffer objects of a prepared scene; nothing without a current context. The
// volume vertex buffer gets room for the largest object's quads once, so the shadow pass
// only overwrites it.
void PrepareSceneBuffers(_3DK_SCENE* scene);
// Deletes every buffer object of the scene and clears the names; nothing without a
// current context (the names are then only cleared).
void ReleaseSceneBuffers(_3DK_SCENE* scene);

// Installs the two operations as the preparation's GL hooks; SceneGLStart calls it, and
// from then on every PrepareScene makes the buffers and every ReleaseScene deletes them.
void SceneBuffersStart();
