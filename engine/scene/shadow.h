// Stencil shadows: per shadow-casting object the faces that face the light, the
// silhouette edges between lit and unlit faces (and the border edges of open meshes),
// their extrusion away from the light into quads, and the stencil count of those quads.
// Also the shadowed draw of a scene as the effect player's draw-scene operator does it.
//
// Two counts. Depth-pass counts the volume faces in front of the scene's depth (front
// faces up, back faces down); it needs no caps but is right only while the near plane of
// the view lies outside the volume. Depth-fail counts the faces behind the scene's depth
// (back faces up, front faces down) of a volume closed by a front cap (the lit faces) and
// a back cap (the lit faces extruded), drawn with depth clamping so that the far plane
// cannot open it; it is right wherever the camera stands. The pass uses depth-fail for a
// closed caster whose volume may reach the near plane and depth-pass everywhere else;
// open casters (border edges) always use depth-pass, and the preparation logs them.
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"

enum class ShadowCount {
  kDepthPass,  // side quads only
  kDepthFail,  // side quads, then the front and back caps
};

// The caps of a closed volume: after the side quads, the volume array holds the caster's
// vertices moved by its offset (the front cap's corners) and then the same vertices
// extruded away from the light (the back cap's); the lit faces index both, the back cap
// with the winding reversed.
struct ShadowCaps {
  int32_t vertices = 0;              // the caster's vertex count
  int32_t triangles = 0;             // lit faces
  const int32_t* indices = nullptr;  // 3 per lit face, valid until the next build
};

// A ball in scene space: the bounds of a caster or of the near rectangle of the view.
struct ShadowBall {
  _3DK_VECTOR centre;
  float radius;
};

// The CPU half of one object's shadow volume: fills lightvisible and contour and writes
// the quads A, A', B', B of every silhouette edge into scene->volume, in face and edge
// order. With caps it also writes the caps (ShadowCaps); when they do not fit the volume
// array (a closed mesh always fits unless it has many vertices no face uses) caps->indices
// stays null. offset is the object's position at the time. Answers the number of side
// quads (also stored in volumequads); 0 for an object whose arrays are missing.
int32_t BuildShadowVolume(_3DK_SCENE* scene, int32_t object, _3DK_VECTOR light, _3DK_VECTOR offset,
                          ShadowCaps* caps = nullptr);

// False only when the volume that a caster inside `caster` throws away from `light` can
// not touch `view` (the volume lies in the cone from the light around the caster's ball);
// a light inside the caster's ball may reach everything.
bool ShadowMayReach(const ShadowBall& caster, _3DK_VECTOR light, const ShadowBall& view);

// The count the shadow pass uses for the object with the current GL matrices: depth-fail
// for a closed caster whose volume may reach the near rectangle of the view (when depth
// clamping exists), depth-pass otherwise.
ShadowCount ChooseShadowCount(const _3DK_SCENE* scene, int32_t object, _3DK_VECTOR light, _3DK_VECTOR offset);

// Renders the shadow volumes of every visible shadow-casting object into the stencil
// buffer for the light position. The caller clears the stencil buffer before and tests
// it afterwards.
void ShadowPass(_3DK_SCENE* scene, _3DK_VECTOR light, float time);

// Eye-light render, shadow pass with light slot 0 at the time, depth clear, then the lit
// render where the stencil is 0: shadowed pixels keep the eye-light picture.
void RenderSceneShadowed(_3DK_SCENE* scene, float time);
