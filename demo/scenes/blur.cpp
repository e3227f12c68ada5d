// Patterns 14-15: the toe with 1,001 Loft copies falling past it, drawn first into a
// 512x512 corner that is copied into BUF0 and blurred by "h_blur.ife", then again at full
// size under "v_blur.ife", whose layers draw the blurred copy.
#include <cmath>

#include "demo/gl.h"
#include "demo/ife/ife.h"
#include "demo/scenes/scenes.h"
#include "demo/timeline.h"

namespace {

constexpr int32_t kBase = 101610;
constexpr int32_t kCopies = 1001;
constexpr int32_t kCaptureSize = 512;

void CopyCornerIntoBuf0() {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, demoAssets.buf0);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kCaptureSize, kCaptureSize, 0);
}

}  // namespace

float FallingCopyHeight(int32_t i, int32_t partTime) {
  float z0 = 20 + 30 * R3[i] - (static_cast<float>(partTime) / 20.0f) * (1 + R3[i]);
  float whole = std::trunc(z0);
  return std::fmod(whole, 80.0f) + (z0 - whole) + 40;
}

void DrawFallingCopies(int32_t T) {
  int32_t PT = T - kBase;
  glEnable(GL_NORMALIZE);
  SetPerspective(40, 16.0f / 9.0f, {30, 0, 21}, {0, 0, 11});
  glRotatef(-static_cast<float>(PT) / 38.0f, 0, 0, 1);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glColor3f(0.468627f, 0.407843f, 0.405882f);
  EnvironmentMapOn(demoAssets.envmap2);
  DrawMesh(demoAssets.toe);
  for (int32_t i = 0; i < kCopies; ++i) {
    glPushMatrix();
    float y = 50 * R1[i];
    float x = 50 * R2[i];
    float z = FallingCopyHeight(i, PT);
    Vec3 colour = PaletteColour(i);
    glColor3f(colour.x / 2, colour.y / 2, colour.z / 2);
    glTranslatef(x, y, z);
    glScalef(0.009f, 0.009f, 0.009f);
    SpinInstance(i, static_cast<float>(T));
    DrawMesh(demoAssets.loft);
    glPopMatrix();
  }
  EnvironmentMapOff();
}

void DrawBlurScene(int32_t T) {
  glViewport(0, 0, kCaptureSize, kCaptureSize);
  IfeDraw(&demoAssets.whitefadein, 1000);
  DrawFallingCopies(T);
  CopyCornerIntoBuf0();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  IfeDraw(&demoAssets.hBlur, 1000);
  glBindTexture(GL_TEXTURE_2D, demoAssets.buf0);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kCaptureSize, kCaptureSize, 0);

  glViewport(0, 0, screenWidth, screenHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetLetterboxViewport();
  IfeDraw(&demoAssets.whitefadein, 1000);
  DrawFallingCopies(T);
  IfeDraw(&demoAssets.vBlur, 1000);
}
