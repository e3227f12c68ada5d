// Patterns 12-13: the trumpet twisted about x and y by angles that grow with each vertex's
// distance from the origin; the working copy of its vertices is rewritten every frame.
#include <cmath>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"

Vec3 TwistVertex(const Vec3& v, float w) {
  float L = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  float a = 3 * w * w * L;
  float b = 4 * w * L;
  float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  return {cb * v.x + sb * v.z, sa * sb * v.x + ca * v.y - sa * cb * v.z, -ca * sb * v.x + sa * v.y + ca * cb * v.z};
}

void DrawTwistingTrumpet(const Frame& frame) {
  const DemoMesh& trumpet = frame.assets.trumpet;
  float PT = static_cast<float>(frame.partTime);
  BeginMappedScene(45, {100, 0, 0}, {0, 0, 0}, frame.assets.envmap);
  glRotatef(-PT / 38.0f, 0, 0, 1);
  glRotatef(PT / 50.0f, 0, 1, 0);
  glColor3f(kPalette[0].x, kPalette[0].y, kPalette[0].z);
  float w = std::sin(PT / 10000.0f);
  if (trumpet.working) {
    for (int32_t v = 0; v < trumpet.vertexCount; ++v) {
      const float* from = trumpet.vertices + 3 * v;
      Vec3 twisted = TwistVertex({from[0], from[1], from[2]}, w);
      float* to = trumpet.working + 3 * v;
      to[0] = twisted.x, to[1] = twisted.y, to[2] = twisted.z;
    }
  }
  DrawMeshVertices(trumpet, trumpet.working, frame.fastPath);
  EnvironmentMapOff();
}
