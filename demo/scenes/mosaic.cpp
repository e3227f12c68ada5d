// Patterns 6-7: the lit Loft is drawn into an N x N corner of the frame buffer, read back,
// and every lit pixel becomes a rotated, coloured star; the grid grows finer over the scene.
#include <cmath>

#include "demo/scenes/scenes.h"
#include "demo/timeline.h"
#include "runtime/gl.h"
#include "runtime/ife/ife.h"

namespace {

// Uses the frame buffer as a small sampling grid: the mesh is rendered at N x N pixels and copied
// to memory, then each sample with a non-zero red byte is redrawn as a textured quad over a new
// background. That red byte alone chooses the star's colour and turn. The read must come before
// the window is cleared, and the grid limit also sizes the static read buffer.
constexpr int32_t kMaxGrid = 60;
constexpr int kLow = 10, kHigh = 214;

uint8_t readBack[kMaxGrid * kMaxGrid * 3];
MosaicStats lastStats{0, 0};

void drawLoftIntoCorner(const Frame& frame, int32_t N) {
  const auto T = static_cast<float>(frame.time);
  glViewport(0, 0, N, N);
  glEnable(GL_NORMALIZE);
  SetPerspective(45, 1, {400, 0, 0}, {0, 0, 0});
  glPushMatrix();
  glRotatef(90, 0, 0, 1);
  glRotatef(T / 8.0f, 1, 0, 0);
  glRotatef(90 - T / 9.0f, 0, 1, 0);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glColor3f(0.5f, 0.5f, 0.5f);
  DrawMesh(frame.assets.loft, frame.fastPath);
  glPopMatrix();
}

// Colour of a star by its brightness band; bands past the palette keep the current colour.
void setStarColour(int band, float f) {
  static const Vec3 kWhite{1, 1, 1};
  const Vec3* from = nullptr;
  const Vec3* to = nullptr;
  switch (band) {
    case 0: from = &kWhite, to = &kPalette[0]; break;
    case 1: from = &kPalette[0], to = &kPalette[1]; break;
    case 2: from = &kPalette[1], to = &kPalette[2]; break;
    default: return;
  }
  Vec3 c = Lerp3(*from, *to, f);
  glColor4f(c.x, c.y, c.z, 1);
}

}  // namespace

int32_t MosaicGridSize(int32_t partTime) {
  // The division truncates before the multiplication by 4, so N moves in steps of 4: a part time
  // of 7007 gives 8, then 32.
  int32_t N = (partTime * 16 / 14014) * 4;
  if (N < 4) N = 4;
  return N > kMaxGrid ? kMaxGrid : N;
}

MosaicStats LastMosaicStats() { return lastStats; }

void DrawMosaic(const Frame& frame) {
  int32_t N = MosaicGridSize(frame.partTime);
  drawLoftIntoCorner(frame, N);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, N, N, GL_RGB, GL_UNSIGNED_BYTE, readBack);

  ClearWindowToLetterbox();
  IfeDraw(&frame.assets.bkg, 1000);

  SetOrtho2D(0, static_cast<float>(N), 0, static_cast<float>(N));
  // A star past the palette bands takes this black if no earlier star has set a colour.
  glColor4f(0, 0, 0, 1);
  glBindTexture(GL_TEXTURE_2D, frame.assets.star);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  const float offset = 0.75f * (static_cast<float>(N) / 2) / 2;
  const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  int32_t stars = 0;
  for (int32_t r = 0; r < N; ++r) {
    for (int32_t c = 0; c < N; ++c) {
      int p = readBack[(r * N + c) * 3];
      if (p == 0) continue;
      // Red 10 to 214 maps to 0 up to just under 3: 112 gives about 1.49, so band 1 and f 0.49,
      // while 215 gives exactly 3 and no palette band.
      float v = 3.0f * static_cast<float>(p - kLow) / static_cast<float>(kHigh - kLow + 1);
      int band = static_cast<int>(std::trunc(v));
      float f = v - std::trunc(v);
      setStarColour(band, f);
      float angle = 45 * f;
      for (int k = 0; k < 4; ++k) {
        double theta = (angle + 90.0 * k) * M_PI / 180.0;
        glTexCoord2f(kCorners[k][0], kCorners[k][1]);
        // Row r runs along x and column c along y, so rows of the read image become columns of
        // stars. Corners lie 1/1.3 of a cell from the star's point, before x is narrowed by 0.75.
        glVertex2f(static_cast<float>(0.75 * (r + std::sin(theta) / 1.3) + offset),
                   static_cast<float>(c + std::cos(theta) / 1.3));
      }
      ++stars;
    }
  }
  glEnd();
  lastStats = {N, stars};
}
