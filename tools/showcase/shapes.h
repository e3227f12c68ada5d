// Meshes of the showcase scenes in the form the scene engine stores: positions, normals,
// texture coordinates and triangles wound counter-clockwise seen from outside. Corners
// that sit at the same place (seams, poles, hard edges) stay separate vertices for their
// own normals and coordinates, and are welded again in the original faces, so that the
// shadow volumes find closed surfaces.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/scene/scene.h"

namespace showcase {

struct Shape {
  std::vector<_3DK_VECTOR> positions;
  std::vector<_3DK_VECTOR> normals;
  std::vector<_3DK_TEXTCOORD> uvs;
  std::vector<_3DK_FACE> faces;

  void Append(const Shape& other);
  void Move(_3DK_VECTOR offset);
  // Turns positions and normals about the z axis through the origin.
  void TurnAboutZ(double radians);
  // Faces over the first vertex at each position; faces whose corners weld together
  // are dropped from both lists.
  std::vector<_3DK_FACE> Weld();
};

// A surface over the unit square: `at` gives the position and the normal for (u, v).
// Vertices on the last row and column repeat the first ones when the surface closes.
struct SurfacePoint {
  _3DK_VECTOR position, normal;
};
using Surface = std::function<SurfacePoint(double u, double v)>;
Shape Grid(const Surface& at, int32_t uSteps, int32_t vSteps, float uTiles, float vTiles);

// The shapes, centred on the origin unless said otherwise.
Shape Box(_3DK_VECTOR half);
Shape Sphere(float radius, int32_t rings, int32_t segments);
Shape Torus(float ringRadius, float tubeRadius, int32_t rings, int32_t sides);
// Standing on z = 0; closed by two caps, or an open band.
Shape Cylinder(float radius, float height, int32_t segments, bool closed = true);
// A square of 2 * half on z = 0 facing up, `tiles` texture repeats across.
Shape Floor(float half, int32_t cells, float tiles);
// A torus knot tube (p turns around the axis, q through the hole).
Shape Knot(float radius, float tube, int32_t p, int32_t q, int32_t steps, int32_t sides);

}  // namespace showcase
