// velmora-meshview OUT.png MESH [yaw pitch]: renders one of the generated meshes
// with a z-buffer and Lambert shading of its vertex normals, for looking at the
// models without running the show. MESH is body, loft, trumpet, toe or hyper.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "tools/assets/canvas.h"
#include "tools/assets/models.h"

using namespace gen;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: velmora-meshview OUT.png body|loft|trumpet|toe|hyper [yaw pitch]\n");
    return 2;
  }
  SYS_BaseInit(nullptr, 1, argv, nullptr);
  const std::string which = argv[2];
  Mesh mesh = which == "body"      ? BuildBody()
              : which == "loft"    ? BuildLoft()
              : which == "trumpet" ? BuildTrumpet()
              : which == "toe"     ? BuildToe()
                                   : BuildHyperNurbs();
  const double yaw = argc > 3 ? std::atof(argv[3]) * kPi / 180 : 0.6;
  const double pitch = argc > 4 ? std::atof(argv[4]) * kPi / 180 : 0.3;
  std::printf("%s: %zu vertices, %zu faces\n", which.c_str(), mesh.positions.size(), mesh.faces.size());
  Vec3 lo, hi;
  mesh.Bounds(&lo, &hi);
  std::printf("bounds (%.1f %.1f %.1f) .. (%.1f %.1f %.1f)\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  const Vec3 centre = (lo + hi) * 0.5;
  const double extent = Length(hi - lo) * 0.5;

  // Three views side by side: from the front (+x), from the side (+y), and the one asked for.
  const int W = 480, H = 480;
  Canvas canvas(3 * W, H, {0.1f, 0.11f, 0.13f, 1});
  const double yaws[3] = {0, kPi / 2, yaw}, pitches[3] = {0, 0, pitch};
  for (int panel = 0; panel < 3; ++panel) {
  std::vector<double> depth(W * H, 1e30);
  const double yaw = yaws[panel], pitch = pitches[panel];
  // View: z up; turn by yaw about z and tilt by pitch; look along +x of the view.
  auto view = [&](Vec3 p) { return RotateY(RotateZ(p - centre, -yaw), pitch); };
  auto project = [&](Vec3 v, double* sx, double* sy) {
    *sx = W / 2 + v.y / extent * W * 0.48;
    *sy = H / 2 - v.z / extent * H * 0.48;
  };
  const Vec3 light = Normalize({0.6, 0.4, 0.7});
  for (const auto& f : mesh.faces) {
    Vec3 v[3], n[3];
    double sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = view(mesh.positions[f[i]]);
      n[i] = RotateY(RotateZ(mesh.normals[f[i]], -yaw), pitch);
      project(v[i], &sx[i], &sy[i]);
    }
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    if (std::fabs(area) < 1e-9) continue;
    const bool back = area > 0;  // screen y runs down: counter-clockwise faces have negative area
    const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(W - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(H - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
        const double w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
        const double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const double d = -(v[0].x * w0 + v[1].x * w1 + v[2].x * w2);
        if (d >= depth[y * W + x]) continue;
        depth[y * W + x] = d;
        const Vec3 nn = Normalize(n[0] * w0 + n[1] * w1 + n[2] * w2);
        const double l = 0.15 + 0.85 * std::fmax(0.0, Dot(nn, light));
        const float s = static_cast<float>(l);
        // Faces seen from behind show red: they would mean a wrong winding.
        canvas.Set(panel * W + x, y, back ? Colour{s, 0.1f, 0.1f, 1} : Colour{s * 0.9f, s * 0.95f, s, 1});
      }
  }
  }
  std::string error;
  if (!canvas.SavePng(argv[1], false, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SYS_BaseDone();
  return 0;
}
