// The plane a mirror object reflects in and the matrix of that reflection, without GL:
// the reflection render places the mirror, takes its plane and draws the scene through
// the matrix.
#pragma once
#include <array>
#include <optional>

#include "engine/scene/scene.h"

// normal . x + offset = 0, with a unit normal.
struct MirrorPlane {
  _3DK_VECTOR normal;
  float offset;
};

// A column-major 4 x 4 matrix as GL takes it.
using Matrix4 = std::array<float, 16>;

// The point transformed by the column-major matrix (w taken as 1).
_3DK_VECTOR TransformPoint(const Matrix4& m, const _3DK_VECTOR& p);

// The plane of the object's first face after the placement `model`; when that face is
// degenerate (or indexes outside the vertices), the average plane of all its faces
// (area-weighted normal through the mean of their corners). None when the object has no
// face that spans a plane.
std::optional<MirrorPlane> MirrorPlaneOf(const _3DK_OBJECT& o, const Matrix4& model);

// The reflection about the plane: x - 2 (n . x + offset) n.
Matrix4 ReflectionMatrix(const MirrorPlane& plane);
