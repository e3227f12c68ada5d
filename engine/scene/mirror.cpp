/*
 * Finds the plane of a mirror object and builds the matrix that reflects points across it.
 * Vertices go through the model matrix first, so the plane lies in the space that matrix maps
 * into. The first face decides the plane, and an average over the usable faces stands in when that
 * face is degenerate or has bad indices. A plane holds the points p with Dot(normal, p) + offset =
 * 0, which ReflectionMatrix relies on.
 */
#include "engine/scene/mirror.h"

#include <cmath>

#include "engine/scene/placement.h"

namespace {

// Compared with the squared length of a cross product, so twice the area must exceed about 1e-6.
constexpr float kDegenerateArea = 1e-12f;

bool faceInRange(const _3DK_OBJECT& o, const _3DK_FACE& f) {
  for (int k = 0; k < 3; ++k) {
    if (f.at(k) < 0 || f.at(k) >= o.vertexcount) return false;
  }
  return true;
}

// Twice the area of the placed face times its unit normal; zero for a face out of range.
_3DK_VECTOR faceNormal(const _3DK_OBJECT& o, const _3DK_FACE& f, const Matrix4& model, _3DK_VECTOR corners[3]) {
  if (!faceInRange(o, f)) return {0, 0, 0};
  for (int k = 0; k < 3; ++k) corners[k] = TransformPoint(model, o.vertices[f.at(k)]);
  return Cross(corners[1] - corners[0], corners[2] - corners[0]);
}

std::optional<MirrorPlane> planeThrough(const _3DK_VECTOR& normal, const _3DK_VECTOR& point) {
  const float length = std::sqrt(Dot(normal, normal));
  // Written as a negated test so that a NaN length is rejected too.
  if (!(length * length > kDegenerateArea)) return std::nullopt;
  const _3DK_VECTOR unit = normal * (1 / length);
  return MirrorPlane{unit, -Dot(unit, point)};
}

std::optional<MirrorPlane> averagePlane(const _3DK_OBJECT& o, const Matrix4& model) {
  _3DK_VECTOR normal{0, 0, 0}, sum{0, 0, 0};
  int32_t used = 0;
  for (int32_t i = 0; i < o.facecount; ++i) {
    _3DK_VECTOR corners[3]{};
    const _3DK_VECTOR n = faceNormal(o, o.faces[i], model, corners);
    if (Dot(n, n) <= kDegenerateArea) continue;
    // Normals are added unscaled, so larger faces weigh more; faces pointing opposite ways can
    // cancel out, and planeThrough then returns no plane.
    normal = normal + n;
    sum = sum + corners[0] + corners[1] + corners[2];
    used += 3;
  }
  if (used == 0) return std::nullopt;
  return planeThrough(normal, sum * (1.0f / static_cast<float>(used)));
}

}  // namespace

_3DK_VECTOR TransformPoint(const Matrix4& m, const _3DK_VECTOR& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

std::optional<MirrorPlane> MirrorPlaneOf(const _3DK_OBJECT& o, const Matrix4& model) {
  if (!o.faces || !o.vertices || o.facecount <= 0) return std::nullopt;
  _3DK_VECTOR corners[3]{};
  const _3DK_VECTOR first = faceNormal(o, o.faces[0], model, corners);
  if (auto plane = planeThrough(first, corners[0])) return plane;
  return averagePlane(o, model);
}

// Column-major, with the translation in the last line. For the plane y = 2 (normal 0, 1, 0, offset
// -2), y becomes -y + 4, so 5 maps to -1.
Matrix4 ReflectionMatrix(const MirrorPlane& plane) {
  const _3DK_VECTOR& n = plane.normal;
  const float d = plane.offset;
  return {1 - 2 * n.x * n.x, -2 * n.x * n.y,     -2 * n.x * n.z,     0,
          -2 * n.y * n.x,    1 - 2 * n.y * n.y,  -2 * n.y * n.z,     0,
          -2 * n.z * n.x,    -2 * n.z * n.y,     1 - 2 * n.z * n.z,  0,
          -2 * d * n.x,      -2 * d * n.y,       -2 * d * n.z,       1};
}
