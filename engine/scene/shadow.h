// Stencil shadows: per shadow-casting object the faces that face the light, the
// silhouette edges between lit and unlit faces (and the border edges of open meshes),
// their extrusion away from the light into quads, and the depth-pass stencil count of
// those quads (front faces increment, back faces decrement). Also the shadowed draw of a
// scene as the effect player's draw-scene operator does it.
//
// Depth-pass counting is right while the camera is outside every shadow volume; a camera
// inside one inverts that shadow. A scene keeps its camera out of the volumes (casters
// above the camera's reach, or lights placed so that no volume sweeps the camera path).
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"

// The CPU half of one object's shadow volume: fills lightvisible and contour and writes
// the quads A, A', B', B of every silhouette edge into scene->volume, in face and edge
// order. offset is the object's position at the time. Answers the number of quads (also
// stored in volumequads); 0 for an object whose arrays are missing.
int32_t BuildShadowVolume(_3DK_SCENE* scene, int32_t object, _3DK_VECTOR light, _3DK_VECTOR offset);

// Renders the shadow volumes of every visible shadow-casting object into the stencil
// buffer for the light position. The caller clears the stencil buffer before and tests
// it afterwards.
void ShadowPass(_3DK_SCENE* scene, _3DK_VECTOR light, float time);

// Eye-light render, shadow pass with light slot 0 at the time, depth clear, then the lit
// render where the stencil is 0: shadowed pixels keep the eye-light picture.
void RenderSceneShadowed(_3DK_SCENE* scene, float time);
