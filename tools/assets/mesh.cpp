/*
 * Builds indexed triangle meshes from signed fields, quad cages, swept paths and revolved
 * profiles, and writes them out as raw arrays. Positions and normals run in parallel and faces
 * index both, so code that adds a vertex has to extend the two arrays together. Each builder lays
 * down its vertices, derives the faces from that layout by index arithmetic, and ends in
 * OrientAndClean, which needs the normals already in place because it settles the winding from
 * them. CloseOpenEnds comes after a builder, since it recognises a hole by edges that lack a
 * reverse and so depends on consistent winding.
 */
#include "tools/assets/mesh.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "framework/base/endian.h"
#include "tools/assets/output.h"

namespace gen {

// The base is taken before the insertion, because the other mesh's indices count from its own
// first vertex. With 10 positions already here, its face {0, 1, 2} becomes {10, 11, 12}.
void Mesh::Append(const Mesh& other) {
  const int32_t base = static_cast<int32_t>(positions.size());
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  for (const auto& f : other.faces) faces.push_back({f[0] + base, f[1] + base, f[2] + base});
}

void Mesh::Translate(Vec3 offset) {
  for (Vec3& p : positions) p += offset;
}

// Scales about the origin, so a caller wanting another centre translates before and after, as
// BuildBody does. Normals stay valid for a positive factor, because uniform scaling keeps
// directions.
void Mesh::Scale(double factor) {
  for (Vec3& p : positions) p = p * factor;
}

// An empty mesh gives an inverted box, with low at 1e30 and high at -1e30.
void Mesh::Bounds(Vec3* low, Vec3* high) const {
  Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  for (const Vec3& p : positions) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  *low = lo;
  *high = hi;
}

namespace {

void PutFloat(std::vector<uint8_t>* out, double v) { SYS_AppendLEFloat(*out, static_cast<float>(v)); }

// Central differences: two field samples per axis, 2 * e apart, which makes six evaluations for
// each call.
Vec3 Gradient(const Field& field, Vec3 p, double e) {
  return Vec3{field({p.x + e, p.y, p.z}) - field({p.x - e, p.y, p.z}),
              field({p.x, p.y + e, p.z}) - field({p.x, p.y - e, p.z}),
              field({p.x, p.y, p.z + e}) - field({p.x, p.y, p.z - e})} /
         (2 * e);
}

}  // namespace

bool WriteMeshRaw(const Mesh& mesh, const std::string& directory, const std::string& name, std::string* error) {
  std::vector<uint8_t> faces, vertices, normals;
  for (const auto& f : mesh.faces)
    for (int32_t index : f) SYS_AppendLE32(faces, static_cast<uint32_t>(index));
  // Normals are read with the position's index, so that array must be at least as long.
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3 p = mesh.positions[i], n = mesh.normals[i];
    PutFloat(&vertices, p.x), PutFloat(&vertices, p.y), PutFloat(&vertices, p.z);
    PutFloat(&normals, n.x), PutFloat(&normals, n.y), PutFloat(&normals, n.z);
  }
  const std::string stem = directory + "/" + name;
  // The chain stops at the first failed write, and files written before it stay on disk.
  return WriteBytes(stem + ".face", faces, error) && WriteBytes(stem + ".vertex", vertices, error) &&
         WriteBytes(stem + ".vertexnormal", normals, error);
}

// Works in two passes: the first compares each face's own normal with the sum of its corner
// normals, the second renumbers the vertices that are still used.
void OrientAndClean(Mesh* mesh) {
  std::vector<std::array<int32_t, 3>> kept;
  kept.reserve(mesh->faces.size());
  for (auto f : mesh->faces) {
    const Vec3 a = mesh->positions[f[0]], b = mesh->positions[f[1]], c = mesh->positions[f[2]];
    const Vec3 geometric = Cross(b - a, c - a);
    // The cross product's length is twice the triangle's area. Near zero it has no usable
    // direction to compare with the normals.
    if (Length(geometric) < 1e-9) continue;
    const Vec3 smooth = mesh->normals[f[0]] + mesh->normals[f[1]] + mesh->normals[f[2]];
    if (Dot(geometric, smooth) < 0) std::swap(f[1], f[2]);
    kept.push_back(f);
  }
  mesh->faces = std::move(kept);

  // -1 marks a vertex no face has reached yet. New numbers follow first use: if the first face is
  // {5, 2, 7} it becomes {0, 1, 2}, and vertices never reached are not copied.
  std::vector<int32_t> remap(mesh->positions.size(), -1);
  Mesh out;
  for (auto& f : mesh->faces)
    for (int32_t& index : f) {
      if (remap[index] < 0) {
        remap[index] = static_cast<int32_t>(out.positions.size());
        out.positions.push_back(mesh->positions[index]);
        out.normals.push_back(Normalize(mesh->normals[index]));
      }
      index = remap[index];
    }
  out.faces = std::move(mesh->faces);
  *mesh = std::move(out);
}

namespace {

// Points every face corner at the first vertex with exactly equal coordinates, without a
// tolerance. The merged corner takes that vertex's normal, and the duplicates stay in the arrays
// unreferenced.
void WeldCoincidentCorners(Mesh* mesh) {
  std::map<std::tuple<double, double, double>, int32_t> first;
  std::vector<int32_t> remap(mesh->positions.size());
  for (size_t i = 0; i < mesh->positions.size(); ++i) {
    const Vec3 p = mesh->positions[i];
    remap[i] = first.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int32_t>(i)).first->second;
  }
  std::vector<std::array<int32_t, 3>> kept;
  for (auto f : mesh->faces) {
    for (int32_t& index : f) index = remap[index];
    // Welding can give a face the same corner twice. Such a face has no area, and its edges would
    // confuse the search for open ones.
    if (f[0] != f[1] && f[1] != f[2] && f[2] != f[0]) kept.push_back(f);
  }
  mesh->faces = std::move(kept);
}

// Directed edges a -> b of the faces whose reverse b -> a no face has, as a map from a to b.
std::map<int32_t, int32_t> OpenEdges(const Mesh& mesh) {
  std::set<std::pair<int32_t, int32_t>> edges;
  for (const auto& f : mesh.faces)
    for (int k = 0; k < 3; ++k) edges.insert({f[k], f[(k + 1) % 3]});
  // Holds one successor per corner, so the loops are expected not to share corners.
  std::map<int32_t, int32_t> open;
  for (const auto& [a, b] : edges)
    if (!edges.count({b, a})) open[a] = b;
  return open;
}

}  // namespace

// Welding has to come first: the separate vertices of a pole would otherwise look like an open
// ring. Rim corners keep their side normals, and only the new hub gets the cap's.
void CloseOpenEnds(Mesh* mesh) {
  WeldCoincidentCorners(mesh);
  std::map<int32_t, int32_t> open = OpenEdges(*mesh);
  while (!open.empty()) {
    std::vector<int32_t> loop;
    // Follows the successors and erases each as it goes, so the walk ends when it is back at its
    // start and the outer loop always makes progress.
    for (int32_t at = open.begin()->first; open.count(at);) {
      loop.push_back(at);
      const int32_t next = open[at];
      open.erase(at);
      at = next;
    }
    if (loop.size() < 3) continue;
    Vec3 centre{};
    for (int32_t index : loop) centre += mesh->positions[index];
    centre = centre * (1.0 / static_cast<double>(loop.size()));
    // The hub's index is the position count before the centre is pushed below, so nothing may be
    // added to the positions in between.
    const int32_t hub = static_cast<int32_t>(mesh->positions.size());
    Vec3 normal{};
    for (size_t i = 0; i < loop.size(); ++i) {
      const int32_t a = loop[i], b = loop[(i + 1) % loop.size()];
      mesh->faces.push_back({b, a, hub});  // the reverse of the open edge a -> b
      normal += Cross(mesh->positions[a] - mesh->positions[b], centre - mesh->positions[b]);
    }
    mesh->positions.push_back(centre);
    mesh->normals.push_back(Normalize(normal));
  }
}

// Discards existing normals. The sum relies on the winding: neighbouring faces wound in opposite
// ways would cancel each other.
void ComputeSmoothNormals(Mesh* mesh) {
  mesh->normals.assign(mesh->positions.size(), Vec3{});
  for (const auto& f : mesh->faces) {
    const Vec3 a = mesh->positions[f[0]], b = mesh->positions[f[1]], c = mesh->positions[f[2]];
    const Vec3 n = Cross(b - a, c - a);  // length = twice the area: area weighting
    for (int32_t index : f) mesh->normals[index] += n;
  }
  for (Vec3& n : mesh->normals) n = Normalize(n);
}

// Samples the field on a grid, puts one vertex in each cell the surface crosses, and joins the
// four cells around each crossed inner grid edge with a quad.
Mesh SurfaceNets(const Field& field, Vec3 low, Vec3 high, double cell) {
  // Rounding up keeps the cells cubic and lets the grid reach past the high corner. BuildBody's 17
  // units at 0.42 give 41 cells, ending at x = 9.22 instead of 9.
  const int nx = static_cast<int>(std::ceil((high.x - low.x) / cell));
  const int ny = static_cast<int>(std::ceil((high.y - low.y) / cell));
  const int nz = static_cast<int>(std::ceil((high.z - low.z) / cell));
  auto point = [&](int i, int j, int k) { return Vec3{low.x + i * cell, low.y + j * cell, low.z + k * cell}; };
  auto gridIndex = [&](int i, int j, int k) { return (static_cast<size_t>(k) * (ny + 1) + j) * (nx + 1) + i; };
  auto cellIndex = [&](int i, int j, int k) { return (static_cast<size_t>(k) * ny + j) * nx + i; };

  std::vector<float> value((nx + 1) * static_cast<size_t>(ny + 1) * (nz + 1));
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double v = field(point(i, j, k));
        // An exact zero becomes slightly positive, which agrees with the < 0 tests below and keeps
        // the crossing just off the grid corner.
        value[gridIndex(i, j, k)] = static_cast<float>(v == 0 ? 1e-7 : v);
      }

  // Corner numbers are bit fields: bit 0 is x, bit 1 is y and bit 2 is z, so corner 5 sits at (1,
  // 0, 1). The edges come as four along x, four along y and four along z.
  static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  Mesh mesh;
  std::vector<int32_t> vertexOf(static_cast<size_t>(nx) * ny * nz, -1);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        float corner[8];
        int inside = 0;
        for (int c = 0; c < 8; ++c) {
          corner[c] = value[gridIndex(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1))];
          inside += corner[c] < 0;
        }
        // Past this test the signs are mixed, so at least one edge crosses and the division by the
        // crossing count is sound.
        if (inside == 0 || inside == 8) continue;
        Vec3 sum;
        int crossings = 0;
        for (const auto& e : kEdges) {
          const float a = corner[e[0]], b = corner[e[1]];
          if ((a < 0) == (b < 0)) continue;
          // The zero of the straight line between the two samples: a = -1 and b = 3 give t = 0.25.
          const double t = a / (a - b);
          const Vec3 pa{double(e[0] & 1), double((e[0] >> 1) & 1), double((e[0] >> 2) & 1)};
          const Vec3 pb{double(e[1] & 1), double((e[1] >> 1) & 1), double((e[1] >> 2) & 1)};
          sum += Lerp(pa, pb, t);
          ++crossings;
        }
        const Vec3 local = sum / crossings;
        vertexOf[cellIndex(i, j, k)] = static_cast<int32_t>(mesh.positions.size());
        mesh.positions.push_back(point(i, j, k) + local * cell);
      }

  // One quad around every grid edge whose ends differ in sign; the four cells
  // around the edge are listed counter-clockwise about the edge's axis.
  auto emit = [&](bool lowerInside, size_t c0, size_t c1, size_t c2, size_t c3) {
    int32_t q[4] = {vertexOf[c0], vertexOf[c1], vertexOf[c2], vertexOf[c3]};
    // The listed order faces up the axis, which is outward when the lower end is inside. Swapping
    // two opposite corners reverses it for the other case.
    if (!lowerInside) std::swap(q[1], q[3]);
    const double d02 = Length(mesh.positions[q[0]] - mesh.positions[q[2]]);
    const double d13 = Length(mesh.positions[q[1]] - mesh.positions[q[3]]);
    // Splitting along the shorter diagonal avoids long thin triangles.
    if (d02 <= d13) {
      mesh.faces.push_back({q[0], q[1], q[2]});
      mesh.faces.push_back({q[0], q[2], q[3]});
    } else {
      mesh.faces.push_back({q[0], q[1], q[3]});
      mesh.faces.push_back({q[1], q[2], q[3]});
    }
  };
  // The two cross axes start at 1 because an edge on the grid's outer faces lacks four surrounding
  // cells. A surface that reaches the box is therefore left open there.
  for (int k = 1; k < nz; ++k)
    for (int j = 1; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const float a = value[gridIndex(i, j, k)], b = value[gridIndex(i + 1, j, k)];
        if ((a < 0) != (b < 0))
          emit(a < 0, cellIndex(i, j - 1, k - 1), cellIndex(i, j, k - 1), cellIndex(i, j, k), cellIndex(i, j - 1, k));
      }
  for (int k = 1; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 1; i < nx; ++i) {
        const float a = value[gridIndex(i, j, k)], b = value[gridIndex(i, j + 1, k)];
        if ((a < 0) != (b < 0))
          emit(a < 0, cellIndex(i - 1, j, k - 1), cellIndex(i - 1, j, k), cellIndex(i, j, k), cellIndex(i, j, k - 1));
      }
  for (int k = 0; k < nz; ++k)
    for (int j = 1; j < ny; ++j)
      for (int i = 1; i < nx; ++i) {
        const float a = value[gridIndex(i, j, k)], b = value[gridIndex(i, j, k + 1)];
        if ((a < 0) != (b < 0))
          emit(a < 0, cellIndex(i - 1, j - 1, k), cellIndex(i, j - 1, k), cellIndex(i, j, k), cellIndex(i - 1, j, k));
      }

  // Snap onto the surface with a few bounded Newton steps, then take the normals.
  const double eps = cell * 0.25;
  mesh.normals.resize(mesh.positions.size());
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    Vec3 p = mesh.positions[v];
    for (int step = 0; step < 4; ++step) {
      const double f = field(p);
      const Vec3 g = Gradient(field, p, eps);
      const double g2 = Dot(g, g);
      // On a nearly flat field the step would divide by almost zero, so the vertex stays where it
      // is.
      if (g2 < 1e-12) break;
      Vec3 move = g * (f / g2);
      const double len = Length(move);
      // Caps each step at half a cell so that vertices stay near their cells. With cell 0.42, a
      // unit gradient and f = 0.3, the move of 0.3 is cut to 0.21.
      if (len > cell * 0.5) move = move * (cell * 0.5 / len);
      p -= move;
    }
    mesh.positions[v] = p;
    mesh.normals[v] = Normalize(Gradient(field, p, eps));
  }
  // Runs after the snapping, which can squeeze triangles down to no area.
  OrientAndClean(&mesh);
  return mesh;
}

// Each level computes face points, then edge points, then moves the old corners, all from the
// previous level's points. Zero levels just split the cage into triangles.
Mesh CatmullClark(std::vector<Vec3> points, std::vector<std::array<int32_t, 4>> quads, int levels) {
  for (int level = 0; level < levels; ++level) {
    const size_t nv = points.size(), nf = quads.size();
    std::vector<Vec3> facePoint(nf);
    for (size_t f = 0; f < nf; ++f) {
      Vec3 s;
      for (int32_t v : quads[f]) s += points[v];
      facePoint[f] = s / 4;
    }
    std::map<std::pair<int32_t, int32_t>, int32_t> edgeId;
    std::vector<std::pair<int32_t, int32_t>> edgeEnds;
    std::vector<std::vector<int32_t>> edgeFaces;
    auto edgeOf = [&](int32_t a, int32_t b) {
      // Sorting the ends lets both faces of an edge find the same entry, although they walk it in
      // opposite directions.
      const auto key = std::minmax(a, b);
      auto it = edgeId.find(key);
      if (it != edgeId.end()) return it->second;
      const int32_t id = static_cast<int32_t>(edgeEnds.size());
      edgeId.emplace(key, id);
      edgeEnds.push_back(key);
      edgeFaces.emplace_back();
      return id;
    };
    std::vector<std::array<int32_t, 4>> faceEdges(nf);
    for (size_t f = 0; f < nf; ++f)
      for (int i = 0; i < 4; ++i) {
        const int32_t e = edgeOf(quads[f][i], quads[f][(i + 1) % 4]);
        faceEdges[f][i] = e;
        edgeFaces[e].push_back(static_cast<int32_t>(f));
      }
    const size_t ne = edgeEnds.size();
    std::vector<Vec3> edgePoint(ne);
    std::vector<Vec3> faceSum(nv), edgeSum(nv);
    std::vector<int> faceCount(nv, 0), edgeCount(nv, 0);
    for (size_t e = 0; e < ne; ++e) {
      const Vec3 a = points[edgeEnds[e].first], b = points[edgeEnds[e].second];
      Vec3 s = a + b;
      for (int32_t f : edgeFaces[e]) s += facePoint[f];
      // On a closed cage an edge has two faces, so this is the mean of four points.
      edgePoint[e] = s / (2.0 + edgeFaces[e].size());
      const Vec3 mid = (a + b) / 2;
      for (int32_t v : {edgeEnds[e].first, edgeEnds[e].second}) {
        edgeSum[v] += mid;
        ++edgeCount[v];
      }
    }
    for (size_t f = 0; f < nf; ++f)
      for (int32_t v : quads[f]) {
        faceSum[v] += facePoint[f];
        ++faceCount[v];
      }
    // Old corners come first and keep their indices, then edge points, then face points.
    // BuildHyperNurbs' cage of 144 corners, 288 edges and 144 quads gives 576 points.
    std::vector<Vec3> next(nv + ne + nf);
    for (size_t v = 0; v < nv; ++v) {
      const double n = edgeCount[v];
      // Below three edges the weight n - 3 would turn negative, and zero edges would divide by
      // zero, so such corners stay put.
      if (n < 3 || faceCount[v] == 0) {
        next[v] = points[v];
        continue;
      }
      const Vec3 f = faceSum[v] / faceCount[v], r = edgeSum[v] / n;
      // With four edges the weights are a quarter for the face mean, a half for the edge midpoints
      // and a quarter for the old corner.
      next[v] = (f + r * 2 + points[v] * (n - 3)) / n;
    }
    for (size_t e = 0; e < ne; ++e) next[nv + e] = edgePoint[e];
    for (size_t f = 0; f < nf; ++f) next[nv + ne + f] = facePoint[f];
    std::vector<std::array<int32_t, 4>> finer;
    finer.reserve(nf * 4);
    for (size_t f = 0; f < nf; ++f) {
      const int32_t centre = static_cast<int32_t>(nv + ne + f);
      for (int i = 0; i < 4; ++i) {
        const int32_t before = static_cast<int32_t>(nv + faceEdges[f][(i + 3) % 4]);
        const int32_t after = static_cast<int32_t>(nv + faceEdges[f][i]);
        // Corner, following edge, centre, preceding edge: this order gives all four children their
        // parent's winding.
        finer.push_back({quads[f][i], after, centre, before});
      }
    }
    points = std::move(next);
    quads = std::move(finer);
  }
  Mesh mesh;
  mesh.positions = std::move(points);
  for (const auto& q : quads) {
    mesh.faces.push_back({q[0], q[1], q[2]});
    mesh.faces.push_back({q[0], q[2], q[3]});
  }
  // The normals follow the cage's winding, so OrientAndClean cannot turn an inside-out cage.
  // BuildHyperNurbs checks its quads before calling for this reason.
  ComputeSmoothNormals(&mesh);
  OrientAndClean(&mesh);
  return mesh;
}

Mesh SweepTube(const std::vector<PathPoint>& path, int sides) {
  Mesh mesh;
  for (const PathPoint& p : path)
    for (int s = 0; s < sides; ++s) {
      const double a = 2 * kPi * s / sides;
      const Vec3 dir = p.normal * std::cos(a) + p.binormal * std::sin(a);
      mesh.positions.push_back(p.centre + dir * p.radius);
      // The normal is purely radial and ignores any change of radius along the path.
      mesh.normals.push_back(dir);
    }
  for (size_t i = 0; i + 1 < path.size(); ++i)
    for (int s = 0; s < sides; ++s) {
      // Rings are stored one after another, and the modulo joins the last side to the first. With
      // 18 sides, i = 2 and s = 17 give a = 53, b = 36, c = 71 and d = 54.
      const int32_t a = static_cast<int32_t>(i * sides + s), b = static_cast<int32_t>(i * sides + (s + 1) % sides);
      const int32_t c = a + sides, d = b + sides;
      mesh.faces.push_back({a, b, d});
      mesh.faces.push_back({a, d, c});
    }
  OrientAndClean(&mesh);
  return mesh;
}

// Needs a radius for every centre, and neighbouring centres that differ, since the tangent comes
// from their difference. A path along +y gets the normal +z.
std::vector<PathPoint> PlanarPath(const std::vector<Vec3>& centres, const std::vector<double>& radii) {
  std::vector<PathPoint> path;
  const Vec3 binormal{1, 0, 0};
  for (size_t i = 0; i < centres.size(); ++i) {
    // Inner points use both neighbours, while the two ends fall back on a one-sided difference.
    const Vec3 before = centres[i == 0 ? 0 : i - 1], after = centres[i + 1 < centres.size() ? i + 1 : i];
    const Vec3 tangent = Normalize(after - before);
    path.push_back({centres[i], radii[i], Normalize(Cross(binormal, tangent)), binormal});
  }
  return path;
}

Mesh Revolve(const std::vector<std::vector<ProfilePoint>>& strips, Vec3 base, Vec3 axis, int segments) {
  axis = Normalize(axis);
  // The helper must not run nearly parallel to the axis, or the cross product would shrink towards
  // zero. For the y axis it is x, which makes u = -z and v = -x.
  const Vec3 helper = std::fabs(axis.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 u = Normalize(Cross(axis, helper)), v = Cross(axis, u);
  Mesh mesh;
  for (const auto& strip : strips) {
    // Offsets the indices by the earlier strips' vertices, so faces join rings within one strip
    // only.
    const int32_t start = static_cast<int32_t>(mesh.positions.size());
    for (const ProfilePoint& p : strip)
      for (int s = 0; s < segments; ++s) {
        const double a = 2 * kPi * s / segments;
        const Vec3 radial = u * std::cos(a) + v * std::sin(a);
        // At radius 0 the whole ring falls on one point but keeps a vertex per segment, each with
        // its own normal. CloseOpenEnds later welds them.
        mesh.positions.push_back(base + axis * p.height + radial * p.radius);
        mesh.normals.push_back(Normalize(radial * p.normalRadius + axis * p.normalHeight));
      }
    for (size_t i = 0; i + 1 < strip.size(); ++i)
      for (int s = 0; s < segments; ++s) {
        const int32_t a = start + static_cast<int32_t>(i * segments + s);
        const int32_t b = start + static_cast<int32_t>(i * segments + (s + 1) % segments);
        mesh.faces.push_back({a, b, b + segments});
        mesh.faces.push_back({a, b + segments, a + segments});
      }
  }
  // Also removes the triangles that collapse at a pole, where a and b share a place.
  OrientAndClean(&mesh);
  return mesh;
}

}  // namespace gen
