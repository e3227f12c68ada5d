// Patterns 10-11: the trumpet, and 401 Loft copies streaming away from its bell along -y,
// each repeating its flight every 6000 units.
#include <cmath>

#include "demo/gl.h"
#include "demo/scenes/scenes.h"

namespace {
constexpr int32_t kBase = 73586;
constexpr int32_t kCopies = 401;
}  // namespace

void DrawTrumpetShower(int32_t T) {
  float PT = static_cast<float>(T - kBase);
  glEnable(GL_NORMALIZE);
  SetPerspective(45, 16.0f / 9.0f, {100, 0, 0}, {0, 30, 0});
  glRotatef(130, 0, 0, 1);
  glRotatef(-PT / 380.0f, 0, 0, 1);
  glRotatef(PT / 500.0f, 0, 1, 0);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glColor3f(1, 1, 1);
  EnvironmentMapOn(demoAssets.envmap);
  DrawMesh(demoAssets.trumpet);
  for (int32_t i = 0; i < kCopies; ++i) {
    glPushMatrix();
    glScalef(0.01f, 0.01f, 0.01f);
    auto d = static_cast<float>(static_cast<int64_t>(std::nearbyint(static_cast<double>(T) * (2 + R1[i]))) % 6000);
    float x = 3000 * R2[i] * d / 10000;
    float z = 3000 * R3[i] * d / 10000;
    Vec3 colour = PaletteColour(i);
    glColor3f(colour.x, colour.y, colour.z);
    glTranslatef(x, -3500 - d, z + 500);
    SpinInstance(i, static_cast<float>(T));
    DrawMesh(demoAssets.loft);
    glPopMatrix();
  }
  EnvironmentMapOff();
}
