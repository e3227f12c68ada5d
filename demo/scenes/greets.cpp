// Patterns 18-21: the darkening HyperNURBS backdrop, then "greets.raw" shot as bullets from
// eight guns across the 1280x720 space; each gun plays its recoil while the newest bullet
// of its row is within its first 8 scroll steps.
#include <algorithm>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"
#include "runtime/ife/ife.h"

namespace {

// Scans a byte map of 8 rows by 1024 columns, one row for each gun. A bullet's position is the
// scroll minus its column, so higher columns fire later; bullets in flight are drawn during the
// scan while their row keeps the youngest one's time. The guns follow the scan because that time
// is final only then. ComputeGunTimes makes the same scan without drawing.
constexpr int32_t kBannerRows = 8, kBannerColumns = 1024;
constexpr float kFlight = 111;  // scroll steps a bullet is visible

void drawBullet(uint32_t texture, int32_t row, float pos) {
  SetOrtho2D(0, 1280, 0, 720);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  // Across the flight s runs from 0 to just under 1: at pos 110 it is 0.99, so the quad has moved
  // 1188 units left and its left edge stands at -16, while alpha has fallen only to about 0.8.
  float s = 9 * pos / 1000;
  float dx = -1200 * s;
  float e = std::min(1.2f * s, 1.0f);
  float r = static_cast<float>(row);
  float dy = Ease(kEaseSineOut, e, -64 * r, -200 - 10 * r);
  glColor4f(1, 1, 1, 1 - s / 5);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(1172 + dx, 698 + dy);
  glTexCoord2f(1, 0);
  glVertex2f(1204 + dx, 698 + dy);
  glTexCoord2f(1, 1);
  glVertex2f(1204 + dx, 706 + dy);
  glTexCoord2f(0, 1);
  glVertex2f(1172 + dx, 706 + dy);
  glEnd();
}

bool bulletVisible(const uint8_t* greets, int32_t row, int32_t column, float pos) {
  return pos > 0 && pos < kFlight && greets[row * kBannerColumns + column] != 0;
}

void noteGunTime(float pos, float* time) {
  // Pos 3 and pos 5 give 37.5 and 62.5, and the smaller stays; -1 means no bullet yet, so it gives
  // way to any q under 100.
  float q = 12.5f * pos;
  if (q < 100 && (*time == -1 || q < *time)) *time = q;
}

}  // namespace

void ComputeGunTimes(const uint8_t* greets, float u, float times[8]) {
  for (int r = 0; r < kBannerRows; ++r) times[r] = -1;
  for (int32_t r = 0; r < kBannerRows; ++r)
    for (int32_t c = 0; c < kBannerColumns; ++c) {
      float pos = u - static_cast<float>(c);
      if (bulletVisible(greets, r, c, pos)) noteGunTime(pos, &times[r]);
    }
}

void DrawBackdrop(const Frame& frame) {
  SetSceneCamera(40, {0, 500, -150}, {0.01f, 0.01f, -150.01f});
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  glRotatef(static_cast<float>(frame.time) / 10.0f, 0, 0, 1);
  EnvironmentMapOn(frame.assets.envmap2);
  glColor3f(0.047059f, 0.047059f, 0.047059f);
  DrawMesh(frame.assets.hyper, frame.fastPath);
}

void DrawGreetings(const Frame& frame) {
  const DemoAssets& a = frame.assets;
  DrawBackdrop(frame);
  // DrawBackdrop leaves sphere mapping on, and generated coordinates would override the bullets'
  // glTexCoord2f calls.
  EnvironmentMapOff();
  float u = static_cast<float>(frame.partTime) / 34.0f;
  float gunTimes[kBannerRows];
  for (float& time : gunTimes) time = -1;
  for (int32_t r = 0; r < kBannerRows; ++r)
    for (int32_t c = 0; c < kBannerColumns; ++c) {
      float pos = u - static_cast<float>(c);
      if (!bulletVisible(a.greets, r, c, pos)) continue;
      drawBullet(a.gunBullet, r, pos);
      noteGunTime(pos, &gunTimes[r]);
    }
  for (int32_t r = 0; r < kBannerRows; ++r)
    if (gunTimes[r] != -1) IfeDraw(&a.gun[r], gunTimes[r]);
}
