// Textures bound by the scenes themselves: the star of the mosaic, the two sphere
// maps of the metal surfaces and the bullet of the greetings.
#include <cmath>

#include "tools/assets/canvas.h"
#include "tools/assets/pictures.h"
#include "tools/assets/vec.h"

namespace gen {

namespace {

Colour Rgb(double r, double g, double b) { return {float(r), float(g), float(b), 1}; }
Colour Add(Colour a, Colour b, double k) {
  return {float(a.r + b.r * k), float(a.g + b.g * k), float(a.b + b.b * k), a.a};
}

// A soft rectangular light seen in a reflection direction: (yaw, pitch) of its centre
// and its half sizes in radians.
double Softbox(Vec3 r, double yaw, double pitch, double halfW, double halfH, double soft) {
  const double ry = std::asin(Clamp(r.y, -1.0, 1.0));
  const double rx = std::atan2(r.x, r.z);
  double dx = std::fabs(std::remainder(rx - yaw, 2 * kPi)) - halfW;
  double dy = std::fabs(ry - pitch) - halfH;
  const double d = std::fmax(dx, dy);
  return 1 - Smoothstep(-soft, soft, d);
}

// The studio the chrome reflects: a bright cyan-white sky, a crisp horizon over
// a dark floor, two tall white softboxes and palette-coloured glows.
Colour ChromeWorld(Vec3 r) {
  Colour c;
  if (r.y >= 0) {
    const double h = std::pow(r.y, 0.6);
    c = MixColour(Rgb(0.95, 0.97, 1.0), Rgb(0.56, 0.68, 0.76), float(h));
  } else {
    const double h = std::pow(-r.y, 0.45);
    c = MixColour(Rgb(0.52, 0.53, 0.55), Rgb(0.14, 0.15, 0.17), float(h));
  }
  // A thin bright line just above the horizon sharpens the metal's edge.
  c = Add(c, Rgb(1, 1, 1), 0.35 * std::exp(-std::pow((r.y - 0.03) / 0.025, 2)));
  c = Add(c, Rgb(1, 1, 1), 0.8 * Softbox(r, -0.9, 0.35, 0.22, 0.32, 0.05));
  c = Add(c, Rgb(1, 1, 1), 0.6 * Softbox(r, 1.2, 0.25, 0.12, 0.4, 0.05));
  // Palette light: lime low on one side, cyan on the other.
  const double limeGlow = std::exp(-(std::pow(std::atan2(r.x, r.z) - 2.2, 2) + std::pow(r.y + 0.15, 2) * 4) / 0.15);
  const double cyanGlow = std::exp(-(std::pow(std::atan2(r.x, r.z) + 2.4, 2) + std::pow(r.y + 0.1, 2) * 4) / 0.2);
  c = Add(c, palette::kLime, 0.55 * limeGlow);
  c = Add(c, palette::kCyan, 0.5 * cyanGlow);
  return c;
}

// Brushed metal: the same room, but bright and soft, with fine streaks across.
Colour BrushedWorld(Vec3 r, double streak) {
  const double h = Smoothstep(-0.7, 0.9, r.y);
  Colour c = MixColour(Rgb(0.48, 0.49, 0.51), Rgb(0.97, 0.98, 1.0), float(h));
  c = Add(c, Rgb(1, 1, 1), 0.25 * Softbox(r, -0.8, 0.3, 0.35, 0.35, 0.3));
  const double side = std::atan2(r.x, r.z);
  c = Add(c, palette::kCyan, 0.18 * std::exp(-std::pow(side + 2.2, 2) / 0.6));
  c = Add(c, palette::kLime, 0.12 * std::exp(-std::pow(side - 2.0, 2) / 0.6));
  const double k = 1 + 0.10 * (streak - 0.5);
  return {float(c.r * k), float(c.g * k), float(c.b * k), 1};
}

template <typename World>
Canvas SphereMap(int size, World world) {
  // Texel (s, t) holds what a mirror sphere reflects there: rows run along t from
  // 0 (reflections pointing down) to 1 (pointing up), as texture rows are stored.
  Canvas canvas(size, size);
  const int kSamples = 3;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          double nx = 2 * (x + (i + 0.5) / kSamples) / size - 1, ny = 2 * (y + (j + 0.5) / kSamples) / size - 1;
          const double len = std::hypot(nx, ny);
          if (len > 0.999) nx *= 0.999 / len, ny *= 0.999 / len;  // beyond the rim: the rim itself
          const double nz = std::sqrt(std::fmax(0.0, 1 - nx * nx - ny * ny));
          const Vec3 refl{2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1};
          const Colour c = world(Normalize(refl), x, y);
          r += c.r, g += c.g, b += c.b;
        }
      const double n = kSamples * kSamples;
      canvas.Set(x, y, {float(std::fmin(1.0, r / n)), float(std::fmin(1.0, g / n)), float(std::fmin(1.0, b / n)), 1});
    }
  return canvas;
}

Canvas StarSprite(int size) {
  // A white four-pointed sparkle, its shape in the alpha channel: a round core and
  // four rays that taper to points well inside the sprite. The mosaic draws it on
  // quads barely larger than a grid cell, turned by up to 45 degrees; rays in two
  // directions, or rays reaching the border, would make it read as a square there.
  Canvas canvas(size, size, {1, 1, 1, 0});
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5 - c) / c, dy = (y + 0.5 - c) / c;
      const double r = std::hypot(dx, dy);
      const double core = std::exp(-r * r / 0.035);
      const double halo = 0.25 * std::exp(-r * r / 0.1);
      auto ray = [](double along, double across) {
        const double width = 0.09 * (1 - Smoothstep(0.0, 0.75, std::fabs(along)));
        return width > 0 ? std::exp(-std::pow(across / width, 2)) : 0.0;
      };
      const double rays = std::fmax(ray(dx, dy), ray(dy, dx));
      const double a = Clamp(core + halo + rays, 0.0, 1.0) * (1 - Smoothstep(0.75, 0.95, r));
      canvas.Set(x, y, {1, 1, 1, float(a)});
    }
  return canvas;
}

Canvas BulletSprite(int width, int height) {
  // Flies to the left: a white-hot head at the left end and a cyan trail that
  // thins and fades towards the right.
  Canvas canvas(width, height, {1, 1, 1, 0});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width, v = ((y + 0.5) / height - 0.5) * 2;  // v in -1..1
      const double headX = 0.16;
      const double head = std::exp(-(std::pow((u - headX) / 0.09, 2) + std::pow(v / 0.55, 2)));
      const double thickness = Mix(0.5, 0.12, Clamp((u - headX) / (1 - headX), 0.0, 1.0));
      const double trail = u > headX ? std::exp(-std::pow(v / thickness, 2)) * std::pow(1 - (u - headX) / (1 - headX), 1.5)
                                     : 0.0;
      const double a = Clamp(head + 0.85 * trail, 0.0, 1.0) * (1 - Smoothstep(0.9, 1.0, std::fabs(v)));
      const float heat = float(Clamp(head * 1.4, 0.0, 1.0));
      const Colour col = MixColour(palette::kCyan, palette::kWhite, heat);
      canvas.Set(x, y, WithAlpha(col, float(a)));
    }
  return canvas;
}

}  // namespace

bool WriteTextures(const std::string& directory, std::string* error) {
  Canvas star = StarSprite(128);
  star.BleedColour();
  if (!star.SaveTga(directory + "/star.tga", true, error)) return false;

  const Canvas chrome = SphereMap(256, [](Vec3 r, int, int) { return ChromeWorld(r); });
  if (!chrome.SaveTga(directory + "/envmap.tga", false, error)) return false;

  const Canvas brushed = SphereMap(256, [](Vec3 r, int x, int y) {
    // Streaks along the texture's x: noise stretched 40 times wider than tall.
    const double streak = ValueNoise(x / 40.0, y * 1.0, 7) * 0.6 + ValueNoise(x / 90.0, y * 0.5, 8) * 0.4;
    return BrushedWorld(r, streak);
  });
  if (!brushed.SaveTga(directory + "/envmap2.tga", false, error)) return false;

  Canvas bullet = BulletSprite(64, 16);
  bullet.BleedColour();
  return bullet.SaveTga(directory + "/gunbulletkicsi.tga", true, error);
}

}  // namespace gen
