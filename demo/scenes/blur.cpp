// Patterns 14-15: the toe with 1,001 Loft copies falling past it, drawn first into a
// 512x512 corner that is copied into BUF0 and blurred by "h_blur.ife", then again at full
// size under "v_blur.ife", whose layers draw the blurred copy.
#include <cmath>

#include "demo/scenes/scenes.h"
#include "demo/timeline.h"
#include "runtime/gl.h"
#include "runtime/ife/ife.h"

namespace {

constexpr int32_t kCopies = 1001;
constexpr int32_t kCaptureSize = 512;

// Copy i's place and colour, half the palette's.
CopyPlace placeCopy(const Frame& frame, int32_t i) {
  Vec3 colour = PaletteColour(i);
  return {{50 * R2[i], 50 * R1[i], FallingCopyHeight(i, frame.partTime)}, {colour.x / 2, colour.y / 2, colour.z / 2}};
}

constexpr CopyLayout kLayout{kCopies, 0.009f, false, placeCopy};

// The lower-left 512x512 pixels of the frame buffer into BUF0, whose storage was made at
// that size and format when the assets were loaded, so it is written in place.
void copyCornerIntoBuf0(uint32_t buf0) {
  glBindTexture(GL_TEXTURE_2D, buf0);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kCaptureSize, kCaptureSize);
}

}  // namespace

float FallingCopyHeight(int32_t i, int32_t partTime) {
  float z0 = 20 + 30 * R3[i] - (static_cast<float>(partTime) / 20.0f) * (1 + R3[i]);
  float whole = std::trunc(z0);
  return std::fmod(whole, 80.0f) + (z0 - whole) + 40;
}

void DrawFallingCopies(const Frame& frame) {
  BeginMappedScene(40, {30, 0, 21}, {0, 0, 11}, frame.assets.envmap2);
  glRotatef(-static_cast<float>(frame.partTime) / 38.0f, 0, 0, 1);
  glColor3f(0.468627f, 0.407843f, 0.405882f);
  DrawMesh(frame.assets.toe, frame.fastPath);
  DrawSpunCopies(frame, frame.assets.loft, kLayout);
  EnvironmentMapOff();
}

void DrawBlurScene(const Frame& frame) {
  const DemoAssets& a = frame.assets;
  glViewport(0, 0, kCaptureSize, kCaptureSize);
  IfeDraw(&a.whitefadein, 1000);
  DrawFallingCopies(frame);
  glEnable(GL_TEXTURE_2D);
  copyCornerIntoBuf0(a.buf0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  IfeDraw(&a.hBlur, 1000);
  copyCornerIntoBuf0(a.buf0);

  ClearWindowToLetterbox();
  IfeDraw(&a.whitefadein, 1000);
  DrawFallingCopies(frame);
  IfeDraw(&a.vBlur, 1000);
}
