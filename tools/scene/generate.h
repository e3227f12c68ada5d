// Generated scenes for the tool, the tests, the fuzz seeds and the benchmark: rings
// (closed tori) cut open at a texture seam, whose original faces weld the seam again,
// with materials, keyed lights, object tracks and camera tracks.
#pragma once
#include <cstdint>

#include "engine/scene/scene.h"

struct SceneGenOptions {
  int32_t objects = 3;
  int32_t rings = 8;  // segments around each torus
  int32_t sides = 6;  // segments around its tube
  uint8_t minor = 2;  // file version 1.minor; below 2 the scene carries no neighbours
  uint32_t seed = 1;
};

// Fills a zeroed scene with tracked arrays (release it with ReleaseScene). Each object has
// (rings + 1) x (sides + 1) vertices and 2 x rings x sides faces. 0, or -1 when the
// options break the scene's limits or memory runs out.
int32_t GenerateScene(_3DK_SCENE* scene, const SceneGenOptions& options);
