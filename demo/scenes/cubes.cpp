// Patterns 16-17: "sax.raw" as a wall of 128 x 64 environment-mapped cubes whose front
// faces carry the image's brightness; each cube turns a quarter turn at its own moment,
// and after 126,130 ms they all fly apart.
#include <algorithm>
#include <cmath>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"

namespace {

constexpr int32_t kBurst = 126130;
constexpr int32_t kRows = 128, kColumns = 64;

// Visits every cube: its place, its quarter turn and the greys of its front and sides.
template <typename Visit>
void forEachCube(const Frame& frame, Visit visit) {
  for (int32_t i = 0; i < kRows; ++i) {
    for (int32_t j = 0; j < kColumns; ++j) {
      int32_t n = kColumns * i + j;
      float side = 0.5f + static_cast<float>((i / 8 + j / 8) % 2) / 2.0f;
      visit(CubePosition(i, j, frame.time), CubeTurn(n, frame.partTime),
            0.2f + static_cast<float>(frame.assets.sax[n]) / 320.0f, side);
    }
  }
}

void drawWall(const Frame& frame, float s) {
  forEachCube(frame, [s](const Vec3& p, float turn, float front, float side) {
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    glScalef(s, s, s);
    if (turn != 0) glRotatef(turn, 0, 1, 0);
    DrawCube(front, side);
    glPopMatrix();
  });
}

}  // namespace

Vec3 CubePosition(int32_t i, int32_t j, int32_t T) {
  int32_t n = kColumns * i + j;
  Vec3 p{static_cast<float>(j) - 31.5f, static_cast<float>(i) - 63.5f, 0};
  if (T > kBurst) {
    float e = static_cast<float>(T - kBurst) / 100.0f;
    p.x += 10 * R1[n] * e;
    p.y += 10 * R2[n] * e + e * e;
    p.z = 10 * R3[n] * e;
  }
  return p;
}

float CubeTurn(int32_t n, int32_t partTime) {
  float flip = static_cast<float>(partTime) / 400.0f;
  float t = std::trunc(flip);
  if (static_cast<float>(K[n]) == t) return 90 * (flip - t);
  if (static_cast<float>(K[n]) < t) return 90;
  return 0;
}

void DrawCubeWall(const Frame& frame) {
  float pt = static_cast<float>(frame.partTime);
  BeginMappedScene(40, {0, 10, 3 + pt / 60.0f}, {0.01f, 0.01f, 0.01f}, frame.assets.envmap2);
  glRotatef(pt / 680.0f, 0, 1, 0);
  glColor3f(1, 1, 1);
  float s = std::min(pt / 102610.0f, 0.1f) + 0.4f;
  drawWall(frame, s);
  EnvironmentMapOff();
}
