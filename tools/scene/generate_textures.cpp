// Small procedural pictures for generated scenes: a grainy stone, a sky gradient for the
// environment pass and a soft round spark for the particles.
#include "tools/scene/generate_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "framework/image/TL.h"

namespace {

// Width and height of each picture in pixels; the gradient and the spark scale themselves to it.
constexpr int32_t kSide = 64;

struct Rgb {
  float r, g, b;
};

// Clamps before the cast, since converting an out-of-range float to uint8_t is undefined. Adding
// 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
uint8_t level(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// A cheap, repeatable grain in 0..1 from the pixel's position.
float grain(int32_t x, int32_t y) {
  // Unsigned arithmetic wraps on overflow, so the hash is well defined and gives the same grain on
  // each run.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

// Calls paint once per pixel, row by row. The bitmap is freed whether or not the save succeeds.
int writePicture(const std::string& path, uint32_t filter, const std::function<Rgb(int32_t, int32_t)>& paint) {
  pxBitmap bitmap = txCreateDummy(TX_TYPE_RGB, kSide, kSide);
  if (!bitmap) return -1;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const Rgb c = paint(x, y);
      // Three bytes a pixel, rows without padding: pixel (2, 1) starts at byte 3 * (64 + 2) = 198.
      uint8_t* p = bitmap->image[0] + 3 * (size_t(y) * kSide + size_t(x));
      p[0] = level(c.r), p[1] = level(c.g), p[2] = level(c.b);
    }
  const int32_t result = txSave(filter, path.c_str(), bitmap);
  txFree(&bitmap);
  return result == 0 ? 0 : -1;
}

Rgb stone(int32_t x, int32_t y) {
  // The inner sine shifts the phase from row to row, which bends the vertical bands into veins.
  const float vein = 0.5f + 0.5f * std::sin(float(x) * 0.21f + 3.0f * std::sin(float(y) * 0.13f));
  const float shade = 0.45f + 0.2f * vein + 0.15f * grain(x, y);
  return {shade * 0.95f, shade * 0.9f, shade};
}

Rgb sky(int32_t, int32_t y) {
  // Dividing by kSide - 1 lets the last row, 63, reach exactly 1.
  const float t = float(y) / float(kSide - 1);
  return {0.1f + 0.3f * t, 0.25f + 0.45f * t, 0.6f + 0.35f * t};
}

Rgb spark(int32_t x, int32_t y) {
  // Sampling at pixel centres keeps the spark symmetric: columns 0 and 63 map to -0.984375 and
  // 0.984375.
  const float dx = (float(x) + 0.5f) / kSide * 2 - 1, dy = (float(y) + 0.5f) / kSide * 2 - 1;
  // Beyond radius 1 the difference is negative, and squaring it would light the corners again, so
  // it is cut to 0 first.
  const float glow = std::pow(std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy)), 2.0f);
  return {glow, glow * 0.8f, glow * 0.5f};
}

}  // namespace

int WriteGeneratedTextures(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path dir(folder);
  if (writePicture((dir / "stone.jpg").string(), TX_FILTER_JPEG, stone) != 0) return -1;
  if (writePicture((dir / "sky.png").string(), TX_FILTER_PNG, sky) != 0) return -1;
  return writePicture((dir / "spark.png").string(), TX_FILTER_PNG, spark);
}
