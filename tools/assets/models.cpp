#include "tools/assets/models.h"

#include <cmath>

namespace gen {

namespace {

// A limb as a chain of tapered capsules joined smoothly.
double Limb(Vec3 p, std::initializer_list<Vec3> joints, std::initializer_list<double> radii, double blend) {
  const Vec3* j = joints.begin();
  const double* r = radii.begin();
  double d = 1e9;
  for (size_t i = 0; i + 1 < joints.size(); ++i) d = SmoothMin(d, Capsule(p, j[i], j[i + 1], r[i], r[i + 1]), blend);
  return d;
}

double BodyField(Vec3 p) {
  // Head, neck and torso.
  double d = Ellipsoid(p, {0.3, 0, 53.0}, {3.1, 2.7, 3.7});
  d = SmoothMin(d, Ellipsoid(p, {1.6, 0, 51.2}, {1.6, 1.6, 1.6}), 1.2);  // jaw
  d = SmoothMin(d, Capsule(p, {0, 0, 47.0}, {0.2, 0, 50.5}, 1.5, 1.3), 1.2);
  d = SmoothMin(d, Ellipsoid(p, {0.2, 0, 42.0}, {3.5, 6.4, 5.2}), 2.5);        // chest
  d = SmoothMin(d, Ellipsoid(p, {0.0, 0, 45.6}, {2.4, 6.9, 1.8}), 1.5);        // shoulders
  d = SmoothMin(d, Ellipsoid(p, {0.1, 0, 35.5}, {2.9, 4.5, 4.2}), 3.0);        // waist
  d = SmoothMin(d, Ellipsoid(p, {-0.2, 0, 30.5}, {3.4, 5.6, 3.9}), 2.5);       // pelvis
  // Arms: the right one raised, the left one lowered and slightly out.
  d = SmoothMin(d, Ellipsoid(p, {0.1, -6.4, 45.4}, {2.0, 2.1, 2.2}), 1.2);    // shoulder caps
  d = SmoothMin(d, Ellipsoid(p, {0.1, 6.4, 45.4}, {2.0, 2.1, 2.2}), 1.2);
  d = SmoothMin(d, Limb(p, {{0, -6.9, 45.6}, {0.8, -9.8, 51.5}, {1.3, -9.4, 58.0}}, {1.75, 1.3, 0.9}, 0.25), 1.4);
  d = SmoothMin(d, Ellipsoid(p, {1.5, -9.2, 59.3}, {0.6, 1.0, 1.5}), 0.6);     // right hand
  d = SmoothMin(d, Limb(p, {{0, 6.9, 45.6}, {0.6, 9.4, 38.2}, {2.4, 10.6, 31.4}}, {1.75, 1.3, 0.9}, 0.25), 1.4);
  d = SmoothMin(d, Ellipsoid(p, {2.8, 10.9, 29.9}, {0.7, 1.0, 1.5}), 0.6);     // left hand
  // Legs: weight on the right leg, the left one stepping forward.
  d = SmoothMin(d, Limb(p, {{0, -3.0, 29.5}, {0.6, -3.6, 16.8}, {0.0, -3.9, 4.8}}, {3.1, 2.0, 1.2}, 0.25), 2.0);
  d = SmoothMin(d, Limb(p, {{-0.5, -3.9, 4.2}, {4.3, -4.2, 3.6}}, {1.2, 0.8}, 0.5), 0.8);    // right foot
  d = SmoothMin(d, Limb(p, {{0, 3.0, 29.5}, {2.4, 4.6, 17.4}, {1.0, 6.2, 5.6}}, {3.1, 2.0, 1.2}, 0.25), 2.0);
  d = SmoothMin(d, Limb(p, {{0.5, 6.2, 5.0}, {4.9, 6.9, 3.9}}, {1.2, 0.8}, 0.5), 0.8);       // left foot
  return d;
}

// A tube along a polyline whose radius is given per point: the distance to the
// nearest point of the line less the radius there.
double Tube(Vec3 p, const std::vector<Vec3>& points, const std::vector<double>& radii) {
  double best = 1e9, radius = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    double t = 0;
    const double d = SegmentDistance(p, points[i], points[i + 1], &t);
    if (d < best) best = d, radius = Mix(radii[i], radii[i + 1], t);
  }
  return best - radius;
}

// The centre line and radii of the little toe: three phalanges curling towards the
// sole (-x), slightly narrower at the joints.
struct ToeShape {
  std::vector<Vec3> points;
  std::vector<double> radii;
  ToeShape() {
    const Vec3 c[] = {{0.2, 0, 0}, {0.5, 0, 4.5}, {0.5, 0, 8.6}, {0.1, 0, 11.6}, {-0.6, 0, 13.9}, {-1.3, 0, 15.7}, {-1.7, 0, 17.2}};
    const int kPieces = 6, kSteps = 16;
    for (int i = 0; i < kPieces; ++i)
      for (int s = 0; s < kSteps; ++s) {
        // Catmull-Rom through the control points.
        const double t = double(s) / kSteps;
        const Vec3 p0 = c[i == 0 ? 0 : i - 1], p1 = c[i], p2 = c[i + 1], p3 = c[i + 2 < 7 ? i + 2 : 6];
        const Vec3 p = ((p1 * 2) + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * (t * t) +
                        (p1 * 3 - p0 - p2 * 3 + p3) * (t * t * t)) * 0.5;
        points.push_back(p);
      }
    points.push_back(c[6]);
    for (size_t i = 0; i < points.size(); ++i) {
      const double s = double(i) / (points.size() - 1);
      const double joints = 0.28 * std::exp(-std::pow((s - 0.5) / 0.07, 2)) + 0.22 * std::exp(-std::pow((s - 0.8) / 0.06, 2));
      radii.push_back(4.35 - 1.0 * s - joints);
    }
  }
};

// The little toe standing on its cut end: a curled tube, soft knuckles on the back,
// a pad under the tip and a nail that follows the surface of the last phalanx.
double ToeField(Vec3 p) {
  static const ToeShape shape;
  const Vec3 q{p.x * 1.15, p.y, p.z};  // toes are flatter front to back than across
  double d = Tube(q, shape.points, shape.radii);
  d = SmoothMin(d, Ellipsoid(p, {2.9, 0, 8.9}, {1.0, 2.4, 1.9}), 1.4);   // knuckles
  d = SmoothMin(d, Ellipsoid(p, {2.0, 0, 13.2}, {0.9, 2.0, 1.6}), 1.2);
  d = SmoothMin(d, Ellipsoid(p, {-3.6, 0, 15.4}, {1.3, 2.5, 2.2}), 1.3);  // pad
  // The nail: the toe's own surface raised by a little, kept only inside an
  // ellipse on the back of the tip.
  const Vec3 nailCentre{1.55, 0, 16.6};
  const Vec3 local = RotateY(p - nailCentre, 0.55);
  const double region = Ellipsoid(local, {0, 0, 0}, {2.2, 2.3, 1.9});
  const double raised = Tube(q, shape.points, shape.radii) - 0.22;
  d = SmoothMin(d, SmoothMax(raised, region, 0.45), 0.15);
  return SmoothMax(d, -p.z, 0.6);  // cut flat where it meets the foot
}

struct Frame {
  Vec3 t, n, b;
};

// A trefoil knot turned upright (its main plane is x-z), `scale` units per step.
Vec3 Trefoil(double t, double scale) {
  const Vec3 k{std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t), -std::sin(3 * t)};
  return Vec3{k.x, k.z * 1.3, k.y} * scale;
}

}  // namespace

// Modelled at 58 units and scaled to 46 about the camera's centre height (z = 31),
// leaving room above the heads and below the feet.
Mesh BuildBody() {
  Mesh mesh = SurfaceNets(BodyField, {-8, -15, 0}, {9, 15, 63}, 0.42);
  mesh.Translate({0, 0, -31});
  mesh.Scale(0.8);
  mesh.Translate({0, 0, 31});
  return mesh;
}

// Modelled 20.5 units tall, shown at 16.4 standing on z = 2.5, so that the whole toe
// fits the view of the camera aimed at z = 11.
Mesh BuildToe() {
  Mesh mesh = SurfaceNets(ToeField, {-6, -6, -1}, {8, 6, 22}, 0.24);
  mesh.Scale(0.8);
  mesh.Translate({0, 0, 2.5});
  return mesh;
}



Mesh BuildLoft() {
  // A curling ribbon: nineteen straight cross-sections lofted along a widening
  // helix about the x axis, the band's width along the axis and its face turned
  // out from it, like a gift ribbon pulled over a blade. Two triangles per step:
  // 36 faces.
  const int kStations = 19;
  const double kLength = 300, kTurns = 1.4, kHalfWidth = 32;
  Mesh mesh;
  for (int i = 0; i < kStations; ++i) {
    const double u = double(i) / (kStations - 1);
    const double a = 2 * kPi * kTurns * u;
    const double radius = Mix(34, 82, u);
    const Vec3 radial{0, std::cos(a), std::sin(a)};
    const Vec3 centre = Vec3{kLength * (u - 0.5), 0, 0} + radial * radius;
    // The band leans a little into the direction it travels.
    const Vec3 across = Normalize(Vec3{1, 0, 0} + Cross(Vec3{1, 0, 0}, radial) * 0.35);
    mesh.positions.push_back(centre + across * kHalfWidth);
    mesh.positions.push_back(centre - across * kHalfWidth);
    mesh.normals.push_back(radial);
    mesh.normals.push_back(radial);
  }
  for (int i = 0; i + 1 < kStations; ++i) {
    const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
    mesh.faces.push_back({a, c, d});
    mesh.faces.push_back({a, d, b});
  }
  OrientAndClean(&mesh);
  return mesh;
}

namespace {

// Normals for a profile walked with the solid on its left: (dh, -dr).
std::vector<ProfilePoint> Profile(const std::vector<std::pair<double, double>>& points) {
  std::vector<ProfilePoint> out;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& a = points[i == 0 ? 0 : i - 1];
    const auto& b = points[i + 1 < points.size() ? i + 1 : i];
    const double dr = b.first - a.first, dh = b.second - a.second;
    const double len = std::hypot(dr, dh);
    out.push_back({points[i].first, points[i].second, dh / len, -dr / len});
  }
  return out;
}

void AddArc(std::vector<Vec3>* path, Vec3 centre, Vec3 u, Vec3 v, double from, double to, int steps) {
  for (int i = 1; i <= steps; ++i) {
    const double a = from + (to - from) * i / steps;
    path->push_back(centre + u * std::cos(a) + v * std::sin(a));
  }
}

void AddLine(std::vector<Vec3>* path, Vec3 to, int steps) {
  const Vec3 from = path->back();
  for (int i = 1; i <= steps; ++i) path->push_back(Lerp(from, to, double(i) / steps));
}

// Every part of the instrument is a closed solid: the bell and the ferrules have walls,
// the tubes and the mouthpiece end in caps hidden inside the parts they meet.
void AppendClosed(Mesh* mesh, Mesh part) {
  CloseOpenEnds(&part);
  mesh->Append(part);
}

}  // namespace

Mesh BuildTrumpet() {
  Mesh mesh;
  const Vec3 kY{0, 1, 0}, kZ{0, 0, 1};
  // The bell: a Bessel horn from the throat (y = -6, radius 1.2) to the mouth
  // (y = -36, radius 10), inner wall, a rolled bead at the rim, outer wall.
  {
    auto radius = [](double d) { return 13.4 / std::pow(d + 1.52, 0.7); };  // d: distance from the mouth
    auto wall = [](double d) { return Mix(0.45, 0.22, d / 30.0); };      // thinner towards the throat
    const double kWall = wall(0);
    std::vector<std::pair<double, double>> pts;
    const int kSteps = 44;
    for (int i = 0; i <= kSteps; ++i) {  // inner wall, throat to mouth
      const double d = 30.0 * std::pow(1.0 - double(i) / kSteps, 1.6);
      pts.push_back({radius(d) - wall(d), -36 + d});
    }
    const double rim = radius(0) - kWall;
    for (int i = 1; i < 8; ++i) {  // the bead, round the rim
      const double a = kPi * i / 8;
      pts.push_back({rim + kWall / 2 - kWall / 2 * std::cos(a), -36 - kWall / 2 * std::sin(a)});
    }
    for (int i = 0; i <= kSteps; ++i) {  // outer wall, mouth back to the throat
      const double d = 30.0 * std::pow(double(i) / kSteps, 1.6);
      pts.push_back({radius(d), -36 + d});
    }
    AppendClosed(&mesh, Revolve({Profile(pts)}, {0, 0, 0}, kY, 48));
  }
  // The tubing: bell pipe, back bow, the pipe through the valves, the tuning
  // slide's bow and the lead pipe narrowing towards the mouthpiece.
  {
    std::vector<Vec3> path{{0, -8, 0}};
    AddLine(&path, {0, 18, 0}, 26);
    AddArc(&path, {0, 18, -5}, kZ * 5, kY * 5, 0, kPi, 18);
    AddLine(&path, {0, -10, -10}, 28);
    AddArc(&path, {0, -10, -14}, kZ * 4, -kY * 4, 0, kPi, 16);
    AddLine(&path, {0, 25, -18}, 35);
    std::vector<double> radii;
    for (const Vec3& p : path) {
      const bool lead = p.z < -17 && p.y > 12;
      radii.push_back(lead ? Mix(1.2, 0.8, Clamp((p.y - 12) / 13, 0, 1)) : 1.2);
    }
    AppendClosed(&mesh, SweepTube(PlanarPath(path, radii), 18));
  }
  // Ferrules where the bows meet the straight pipes.
  for (Vec3 c : {Vec3{0, 16.5, 0}, Vec3{0, 16.5, -10}, Vec3{0, -8.5, -10}, Vec3{0, -8.5, -18}, Vec3{0, 12, -18}}) {
    const auto ring = Profile({{1.2, -0.9}, {1.42, -0.75}, {1.5, 0}, {1.42, 0.75}, {1.2, 0.9}});
    AppendClosed(&mesh, Revolve({ring}, c, kY, 18));
  }
  // The mouthpiece: shank, outer cup, rim and the cup's hollow.
  AppendClosed(&mesh, Revolve({Profile({{0.8, 24.6},
                                {0.95, 27.5},
                                {1.25, 29.2},
                                {1.7, 30.4},
                                {1.95, 31.0},
                                {1.95, 31.35},
                                {1.75, 31.5},
                                {1.5, 31.35},
                                {1.25, 30.9},
                                {0.8, 30.4},
                                {0.3, 30.2},
                                {0.0, 30.15}})},
                      {0, 0, -18}, kY, 24));
  // Three piston valves on the middle pipe: casing with bottom cap, stem and finger button.
  for (double y : {9.0, 4.5, 0.0}) {
    const auto valve = Profile({{0.0, -15.3},
                                {0.9, -15.3},
                                {1.35, -14.9},
                                {2.05, -14.5},
                                {2.05, -14.2},
                                {1.9, -13.9},
                                {1.9, -5.6},
                                {2.1, -5.35},
                                {2.1, -5.05},
                                {1.5, -4.8},
                                {0.45, -4.7},
                                {0.45, -3.2},
                                {1.15, -3.05},
                                {1.3, -2.75},
                                {1.2, -2.45},
                                {0.0, -2.35}});
    AppendClosed(&mesh, Revolve({valve}, {0, y, 0}, kZ, 24));
  }
  // Centre the instrument on the origin.
  Vec3 lo, hi;
  mesh.Bounds(&lo, &hi);
  mesh.Translate(-(lo + hi) * 0.5);
  return mesh;
}

Mesh BuildHyperNurbs() {
  // A quad cage swept along an upright trefoil knot: a square section with
  // rotation-minimising frames (the closing twist spread along the loop) and a
  // section that swells and thins three times, subdivided twice.
  const int kSegments = 36, kSides = 4;
  const double kScale = 60, kRadius = 46;
  std::vector<Vec3> centres, tangents;
  for (int i = 0; i < kSegments; ++i) {
    const double t = 2 * kPi * i / kSegments;
    centres.push_back(Trefoil(t, kScale));
    tangents.push_back(Normalize(Trefoil(t + 1e-4, kScale) - Trefoil(t - 1e-4, kScale)));
  }
  std::vector<Frame> frames(kSegments + 1);
  Vec3 n0 = Normalize(Cross(tangents[0], Vec3{0, 1, 0}));
  frames[0] = {tangents[0], n0, Cross(tangents[0], n0)};
  for (int i = 1; i <= kSegments; ++i) {
    const Vec3 t = tangents[i % kSegments];
    const Vec3 n = Normalize(frames[i - 1].n - t * Dot(frames[i - 1].n, t));
    frames[i] = {t, n, Cross(t, n)};
  }
  // Angle between the transported frame and the starting frame after one loop.
  const double closing = std::atan2(Dot(frames[kSegments].n, frames[0].b), Dot(frames[kSegments].n, frames[0].n));
  std::vector<Vec3> points;
  for (int i = 0; i < kSegments; ++i) {
    const double t = 2 * kPi * i / kSegments;
    const double r = kRadius * (1.0 + 0.3 * std::cos(3 * t + 0.8));
    const double twist = -closing * i / kSegments + kPi / 4;
    for (int s = 0; s < kSides; ++s) {
      const double a = twist + 2 * kPi * s / kSides;
      points.push_back(centres[i] + (frames[i].n * std::cos(a) + frames[i].b * std::sin(a)) * r);
    }
  }
  std::vector<std::array<int32_t, 4>> quads;
  for (int i = 0; i < kSegments; ++i)
    for (int s = 0; s < kSides; ++s) {
      const int32_t a = i * kSides + s, b = i * kSides + (s + 1) % kSides;
      const int32_t c = ((i + 1) % kSegments) * kSides + s, d = ((i + 1) % kSegments) * kSides + (s + 1) % kSides;
      quads.push_back({a, b, d, c});
    }
  // Make the cage's quads face outwards: test one against the centre line.
  {
    const auto& q = quads[0];
    const Vec3 normal = Cross(points[q[1]] - points[q[0]], points[q[2]] - points[q[0]]);
    if (Dot(normal, points[q[0]] - centres[0]) < 0)
      for (auto& quad : quads) std::swap(quad[1], quad[3]);
  }
  Mesh mesh = CatmullClark(points, quads, 2);
  Vec3 lo, hi;
  mesh.Bounds(&lo, &hi);
  mesh.Translate(Vec3{0, 0, -150} - (lo + hi) * 0.5);
  return mesh;
}

}  // namespace gen
