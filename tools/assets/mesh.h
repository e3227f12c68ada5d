// Triangle meshes for the show's raw mesh dumps, and the ways the generators build
// them: implicit surfaces polygonised with surface nets, Catmull-Clark subdivision of
// quad cages, tubes swept along paths and surfaces of revolution.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/assets/vec.h"

namespace gen {

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // one unit normal per position
  std::vector<std::array<int32_t, 3>> faces;

  void Append(const Mesh& other);
  void Translate(Vec3 offset);
  void Scale(double factor);
  void Bounds(Vec3* low, Vec3* high) const;
};

// Writes NAME.face (3 x int32 per triangle), NAME.vertex and NAME.vertexnormal
// (3 x float32 per vertex), little-endian, into `directory`.
bool WriteMeshRaw(const Mesh& mesh, const std::string& directory, const std::string& name, std::string* error);

// Turns every triangle so that its corners run counter-clockwise seen from the side
// its vertex normals point to, drops triangles without area and unused vertices.
void OrientAndClean(Mesh* mesh);

// Makes a part watertight: welds corners that sit at exactly the same place (the poles of
// surfaces of revolution), then closes every open loop of edges with a fan around its
// centre, wound to match. A closed part can be drawn without its back faces.
void CloseOpenEnds(Mesh* mesh);

// Smooth normals: the area-weighted mean of the faces around each vertex.
void ComputeSmoothNormals(Mesh* mesh);

// A signed field: negative inside the solid, positive outside.
using Field = std::function<double(Vec3)>;

// Polygonises the zero surface of `field` inside [low, high] with cells of `cell`
// units (surface nets), snaps the vertices onto the surface and takes the normals
// from the field's gradient.
Mesh SurfaceNets(const Field& field, Vec3 low, Vec3 high, double cell);

// A closed quad cage, subdivided `levels` times with Catmull-Clark and split into
// triangles with smooth normals. Quads run counter-clockwise seen from outside.
Mesh CatmullClark(std::vector<Vec3> points, std::vector<std::array<int32_t, 4>> quads, int levels);

// A point of a tube's centre line with its section radius and the section's frame
// (`normal` and `binormal` perpendicular to the path and to each other).
struct PathPoint {
  Vec3 centre;
  double radius;
  Vec3 normal;
  Vec3 binormal;
};

// A tube of `sides` sides through the path points (open ends).
Mesh SweepTube(const std::vector<PathPoint>& path, int sides);

// Frames for a path lying in the plane through the x axis' perpendicular (x = const):
// binormal +x, normal in the y-z plane.
std::vector<PathPoint> PlanarPath(const std::vector<Vec3>& centres, const std::vector<double>& radii);

// A profile point of a surface of revolution: distance from the axis, height along
// it, and the profile's outward normal in (radius, height) terms.
struct ProfilePoint {
  double radius;
  double height;
  double normalRadius;
  double normalHeight;
};

// Revolves each strip of profile points about the axis through `base` along `axis`
// with `segments` steps. Consecutive points of a strip are joined; strips are not.
Mesh Revolve(const std::vector<std::vector<ProfilePoint>>& strips, Vec3 base, Vec3 axis, int segments);

}  // namespace gen
