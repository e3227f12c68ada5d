// Patterns 10-11: the trumpet, and 401 Loft copies streaming away from its bell along -y,
// each repeating its flight every 6000 units.
#include <cmath>

#include "demo/scenes/scenes.h"
#include "runtime/gl.h"

namespace {

constexpr int32_t kCopies = 401;

// Copy i's place along its flight.
Vec3 copyPosition(int32_t i, int32_t T) {
  auto d = static_cast<float>(static_cast<int64_t>(std::nearbyint(static_cast<double>(T) * (2 + R1[i]))) % 6000);
  float x = 3000 * R2[i] * d / 10000;
  float z = 3000 * R3[i] * d / 10000;
  return {x, -3500 - d, z + 500};
}

CopyPlace placeCopy(const Frame& frame, int32_t i) { return {copyPosition(i, frame.time), PaletteColour(i)}; }

constexpr CopyLayout kLayout{kCopies, 0.01f, true, placeCopy};

}  // namespace

void DrawTrumpetShower(const Frame& frame) {
  float PT = static_cast<float>(frame.partTime);
  BeginMappedScene(45, {100, 0, 0}, {0, 30, 0}, frame.assets.envmap);
  glRotatef(130, 0, 0, 1);
  glRotatef(-PT / 380.0f, 0, 0, 1);
  glRotatef(PT / 500.0f, 0, 1, 0);
  glColor3f(1, 1, 1);
  DrawMesh(frame.assets.trumpet, frame.fastPath);
  DrawSpunCopies(frame, frame.assets.loft, kLayout);
  EnvironmentMapOff();
}
