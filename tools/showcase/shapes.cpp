// Shape builders: parametric grids (sphere, torus, knot, cylinder wall), boxes, caps and
// floors, and the welding of corners that share a place.
#include "tools/showcase/shapes.h"

#include <cmath>
#include <map>
#include <tuple>

namespace showcase {

namespace {

// Builds triangle meshes by sampling a parametric surface over the unit square, or by laying down
// flat quads and fans. Grid runs the lambda it is handed by the curved shapes and the floor, Box
// goes through addQuad, and a closed Cylinder adds addCap discs to its band. Corners enter through
// addVertex and faces through addTriangle, which reads the stored normals to choose the winding,
// so vertices must go in before their triangles. Weld belongs after the last Append, because the
// list it returns matches the faces only as they stand at that call.
constexpr double kTau = 6.28318530717958647692;

_3DK_VECTOR vec(double x, double y, double z) { return {float(x), float(y), float(z)}; }
_3DK_VECTOR sub(_3DK_VECTOR a, _3DK_VECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
_3DK_VECTOR cross(_3DK_VECTOR a, _3DK_VECTOR b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(_3DK_VECTOR a, _3DK_VECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector has no direction, so it yields +z instead of dividing by zero.
_3DK_VECTOR unit(_3DK_VECTOR a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0 ? _3DK_VECTOR{a.x / l, a.y / l, a.z / l} : _3DK_VECTOR{0, 0, 1};
}

// Adds the triangle turned so that it faces the way its vertex normals point.
void addTriangle(Shape* s, int32_t a, int32_t b, int32_t c) {
  const auto& p = s->positions;
  const _3DK_VECTOR facing = cross(sub(p[b], p[a]), sub(p[c], p[a]));
  const auto& n = s->normals;
  const _3DK_VECTOR normal = {n[a].x + n[b].x + n[c].x, n[a].y + n[b].y + n[c].y, n[a].z + n[b].z + n[c].z};
  // Swapping b and c reverses the winding. With normals along +z, corners (0,0,0), (0,1,0),
  // (1,0,0) give a cross product of z = -1, so the face is stored as a, c, b. A collapsed triangle
  // gives 0 and keeps its order.
  s->faces.push_back(dot(facing, normal) >= 0 ? _3DK_FACE{a, b, c} : _3DK_FACE{a, c, b});
}

// The three lists grow together, so the returned index is valid in all of them.
int32_t addVertex(Shape* s, _3DK_VECTOR position, _3DK_VECTOR normal, float u, float v) {
  s->positions.push_back(position);
  s->normals.push_back(unit(normal));
  s->uvs.push_back({u, v});
  return int32_t(s->positions.size()) - 1;
}

// A flat quad from four corners in order around it, facing `normal`.
void addQuad(Shape* s, const _3DK_VECTOR corner[4], _3DK_VECTOR normal, float tiles) {
  static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
  int32_t index[4];
  for (int k = 0; k < 4; ++k) index[k] = addVertex(s, corner[k], normal, kU[k] * tiles, kV[k] * tiles);
  addTriangle(s, index[0], index[1], index[2]);
  addTriangle(s, index[0], index[2], index[3]);
}

// A disc of `segments` steps at height z facing up or down, for closing a cylinder.
void addCap(Shape* s, float radius, float z, int32_t segments, bool up) {
  const _3DK_VECTOR normal{0, 0, up ? 1.f : -1.f};
  const int32_t centre = addVertex(s, {0, 0, z}, normal, 0.5f, 0.5f);
  const int32_t first = int32_t(s->positions.size());
  for (int32_t j = 0; j < segments; ++j) {
    const double a = kTau * j / segments;
    addVertex(s, vec(radius * std::cos(a), radius * std::sin(a), z), normal, float(0.5 + 0.5 * std::cos(a)),
              float(0.5 + 0.5 * std::sin(a)));
  }
  // The modulo closes the fan: with 8 segments the last triangle joins rim vertices 7 and 0. The
  // rim needs no repeated vertex, as its texture coordinates also come back to their start.
  for (int32_t j = 0; j < segments; ++j) addTriangle(s, centre, first + j, first + (j + 1) % segments);
}

}  // namespace

// The base is taken before the lists grow: with 24 vertices present, an added face 0, 1, 2 becomes
// 24, 25, 26. `other` must be a different shape, since its lists are read while these grow.
void Shape::Append(const Shape& other) {
  const int32_t base = int32_t(positions.size());
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
  for (const _3DK_FACE& f : other.faces) faces.push_back({f.a + base, f.b + base, f.c + base});
}

void Shape::Move(_3DK_VECTOR offset) {
  for (_3DK_VECTOR& p : positions) p = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
}

void Shape::TurnAboutZ(double radians) {
  const float c = float(std::cos(radians)), s = float(std::sin(radians));
  for (std::vector<_3DK_VECTOR>* list : {&positions, &normals})
    for (_3DK_VECTOR& p : *list) p = {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

std::vector<_3DK_FACE> Shape::Weld() {
  std::map<std::tuple<float, float, float>, int32_t> first;
  std::vector<int32_t> welded(positions.size());
  // try_emplace leaves an existing entry alone, so later vertices at a position get the lowest
  // index there. The match is exact, without tolerance, which is why the builders must return
  // identical coordinates where a surface closes.
  for (size_t i = 0; i < positions.size(); ++i)
    welded[i] = first.try_emplace({positions[i].x, positions[i].y, positions[i].z}, int32_t(i)).first->second;
  std::vector<_3DK_FACE> kept, original;
  for (const _3DK_FACE& f : faces) {
    const _3DK_FACE w{welded[size_t(f.a)], welded[size_t(f.b)], welded[size_t(f.c)]};
    // Two equal corners mean the triangle has no area, as in the rows touching a sphere's poles.
    // Skipping it before both pushes keeps entry k of the two lists the same triangle.
    if (w.a == w.b || w.b == w.c || w.a == w.c) continue;
    kept.push_back(f);
    original.push_back(w);
  }
  faces = kept;
  return original;
}

// Both step counts must be at least 1, as they are divisors. The last step gives exactly 1.0,
// which the builders test for to close a surface.
Shape Grid(const Surface& at, int32_t uSteps, int32_t vSteps, float uTiles, float vTiles) {
  Shape s;
  for (int32_t i = 0; i <= uSteps; ++i)
    for (int32_t j = 0; j <= vSteps; ++j) {
      const SurfacePoint p = at(double(i) / uSteps, double(j) / vSteps);
      addVertex(&s, p.position, p.normal, uTiles * float(i) / float(uSteps), vTiles * float(j) / float(vSteps));
    }
  // A row holds vSteps + 1 vertices: with vSteps = 3, index(1, 2) is 6.
  const auto index = [vSteps](int32_t i, int32_t j) { return i * (vSteps + 1) + j; };
  for (int32_t i = 0; i < uSteps; ++i)
    for (int32_t j = 0; j < vSteps; ++j) {
      addTriangle(&s, index(i, j), index(i + 1, j), index(i + 1, j + 1));
      addTriangle(&s, index(i, j), index(i + 1, j + 1), index(i, j + 1));
    }
  return s;
}

Shape Box(_3DK_VECTOR h) {
  Shape s;
  const _3DK_VECTOR x{h.x, 0, 0}, y{0, h.y, 0}, z{0, 0, h.z};
  // Cyclic order makes a cross b point along n. On the -1 side the corners therefore run clockwise
  // seen from outside, and addTriangle turns them.
  const _3DK_VECTOR axes[3][3] = {{x, y, z}, {y, z, x}, {z, x, y}};
  for (const auto& axis : axes)
    for (float side : {1.f, -1.f}) {
      const _3DK_VECTOR n = axis[0], a = axis[1], b = axis[2];
      const auto corner = [&](float i, float j) {
        return _3DK_VECTOR{side * n.x + i * a.x + j * b.x, side * n.y + i * a.y + j * b.y,
                           side * n.z + i * a.z + j * b.z};
      };
      const _3DK_VECTOR corners[4] = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
      addQuad(&s, corners, unit({side * n.x, side * n.y, side * n.z}), 1);
    }
  return s;
}

Shape Sphere(float radius, int32_t rings, int32_t segments) {
  return Grid(
      [radius](double u, double v) {
        // Poles and the seam come out exactly equal, so they weld.
        const double theta = u * kTau / 2, phi = v >= 1 ? 0 : v * kTau;
        // sin of a rounded pi is about 1e-16, not 0, which would scatter the lower pole's vertices
        // over slightly different positions.
        const double ring = u <= 0 || u >= 1 ? 0 : std::sin(theta);
        const _3DK_VECTOR n = vec(ring * std::cos(phi), ring * std::sin(phi), std::cos(theta));
        return SurfacePoint{{n.x * radius, n.y * radius, n.z * radius}, n};
      },
      rings, segments, 1, 2);
}

Shape Torus(float ringRadius, float tubeRadius, int32_t rings, int32_t sides) {
  return Grid(
      [=](double u, double v) {
        const double a = u >= 1 ? 0 : u * kTau, b = v >= 1 ? 0 : v * kTau;
        const _3DK_VECTOR n = vec(std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b));
        // Distance from the z axis: radii 2 and 0.5 give 2.5 on the outside and 1.5 on the inside.
        // The tube must be thinner than the ring to stay clear of the axis.
        const double r = ringRadius + tubeRadius * std::cos(b);
        return SurfacePoint{vec(r * std::cos(a), r * std::sin(a), tubeRadius * std::sin(b)), n};
      },
      rings, sides, 4, 1);
}

Shape Cylinder(float radius, float height, int32_t segments, bool closed) {
  Shape s = Grid(
      [=](double u, double v) {
        // Here v runs around and u runs up, in a single step.
        const double a = v >= 1 ? 0 : v * kTau;
        return SurfacePoint{vec(radius * std::cos(a), radius * std::sin(a), u * height),
                            vec(std::cos(a), std::sin(a), 0)};
      },
      1, segments, 1, 2);
  if (!closed) return s;
  addCap(&s, radius, 0, segments, false);
  addCap(&s, radius, height, segments, true);
  return s;
}

Shape Floor(float half, int32_t cells, float tiles) {
  return Grid(
      [half](double u, double v) {
        return SurfacePoint{vec((2 * u - 1) * half, (2 * v - 1) * half, 0), {0, 0, 1}};
      },
      cells, cells, tiles, tiles);
}

Shape Knot(float radius, float tube, int32_t p, int32_t q, int32_t steps, int32_t sides) {
  const auto centre = [=](double t) {
    // r swings between 0.24 and 1 times the radius. Whole p and q bring the curve back to its
    // start after one turn of t.
    const double r = radius * (0.62 + 0.38 * std::cos(q * t));
    return vec(r * std::cos(p * t), r * std::sin(p * t), radius * 0.38 * std::sin(q * t));
  };
  return Grid(
      [=](double u, double v) {
        const double t = u >= 1 ? 0 : u * kTau, a = v >= 1 ? 0 : v * kTau;
        // The tangent is a short chord; its step has to stay large enough to survive the rounding
        // of positions to float.
        const _3DK_VECTOR c = centre(t), ahead = centre(t + 1e-3);
        const _3DK_VECTOR tangent = unit(sub(ahead, c));
        // A tangent along z would make this cross product zero. With p nonzero the curve keeps
        // moving around the axis, as r never reaches 0. The frame depends on t alone, so the first
        // and last rings coincide.
        const _3DK_VECTOR side = unit(cross(tangent, {0, 0, 1}));
        const _3DK_VECTOR up = cross(side, tangent);
        const float ca = float(std::cos(a)), sa = float(std::sin(a));
        const _3DK_VECTOR n{side.x * ca + up.x * sa, side.y * ca + up.y * sa, side.z * ca + up.z * sa};
        return SurfacePoint{{c.x + tube * n.x, c.y + tube * n.y, c.z + tube * n.z}, n};
      },
      steps, sides, 8, 1);
}

}  // namespace showcase
