/*
 * Draws pictures in floating point and turns them into bytes at the end. A shape's signed distance
 * becomes a coverage mask in Rasterise, the mask may be grown or softened, and the canvas then
 * composites a colour through it or adds it as light. Pixels keep straight alpha, so compositing,
 * glows and colour bleeding weight colour by alpha and divide it out again. Rounding to bytes
 * waits until Save and Grey, which share one dither. BleedColour alters the pixels, so it belongs
 * after the drawing and before the save.
 */
#include "tools/assets/canvas.h"

#include <algorithm>
#include <cmath>

#include "framework/base/main.h"
#include "framework/image/TL.h"
#include "tools/assets/vec.h"

namespace gen {

// The second modulo keeps negative indices in range: -1 % 3 is -1, plus 3 is 2, which gives cyan.
Colour palette::Indexed(int i) {
  switch (((i % 3) + 3) % 3) {
    case 0: return kLime;
    case 1: return kSilver;
    default: return kCyan;
  }
}

Colour WithAlpha(Colour c, float a) {
  c.a = a;
  return c;
}

Colour MixColour(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Mask Blur(const Mask& mask, double sigma) {
  if (sigma <= 0) return mask;
  // Three sigmas each way hold nearly all of the bell: sigma 2 gives radius 6 and 13 weights.
  const int radius = static_cast<int>(std::ceil(sigma * 3));
  std::vector<float> kernel(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
  // Weights that sum to 1 keep the level of flat areas in spite of the cut-off tails.
  for (float& k : kernel) k /= sum;
  Mask across(mask.width, mask.height), out(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      float s = 0;
      // Sample yields 0 outside the mask, so coverage fades near the borders; leave enough margin
      // round a shape.
      for (int i = -radius; i <= radius; ++i) s += kernel[i + radius] * mask.Sample(x + i, y);
      across.At(x, y) = s;
    }
  // The second pass must read the finished first pass, hence the separate buffers.
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      float s = 0;
      for (int i = -radius; i <= radius; ++i) s += kernel[i + radius] * across.Sample(x, y + i);
      out.At(x, y) = s;
    }
  return out;
}

Mask Dilate(const Mask& mask, int radius) {
  Mask out(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      float best = 0;
      for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i)
          if (i * i + j * j <= radius * radius) best = std::max(best, mask.Sample(x + i, y + j));
      out.At(x, y) = best;
    }
  return out;
}

Canvas::Canvas(int width, int height, Colour fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

// Rows lie one after another. Nothing is bounds-checked here, so callers must stay inside the
// canvas.
Colour Canvas::Get(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
void Canvas::Set(int x, int y, Colour c) { pixels_[static_cast<size_t>(y) * width_ + x] = c; }

// Source-over for straight alpha. White at alpha 0.5 over opaque black gives outA 1 and a colour
// of 0.5. Callers clip the position first.
void Canvas::CompositePixel(int x, int y, Colour c, float coverage) {
  Colour& d = pixels_[static_cast<size_t>(y) * width_ + x];
  const float sa = std::clamp(c.a * coverage, 0.f, 1.f);
  const float outA = sa + d.a * (1 - sa);
  // Avoids dividing by a vanishing alpha; the pixel stays clear but takes on the incoming colour.
  if (outA <= 1e-6f) {
    d = {c.r, c.g, c.b, 0};
    return;
  }
  const float keep = d.a * (1 - sa);
  d.r = (c.r * sa + d.r * keep) / outA;
  d.g = (c.g * sa + d.g * keep) / outA;
  d.b = (c.b * sa + d.b * keep) / outA;
  d.a = outA;
}

void Canvas::Paint(const Mask& mask, Colour colour, int x, int y) {
  PaintWith(mask, [&](int, int) { return colour; }, x, y);
}

void Canvas::Glow(const Mask& mask, Colour colour, int x, int y) {
  for (int j = 0; j < mask.height; ++j)
    for (int i = 0; i < mask.width; ++i) {
      const float m = mask.At(i, j) * colour.a;
      const int px = x + i, py = y + j;
      // Skipping zero light also keeps the divisor below positive on clear pixels.
      if (m <= 0 || px < 0 || py < 0 || px >= width_ || py >= height_) continue;
      Colour& d = pixels_[static_cast<size_t>(py) * width_ + px];
      // Premultiply, add, and divide back out.
      float r = d.r * d.a + colour.r * m, g = d.g * d.a + colour.g * m, b = d.b * d.a + colour.b * m;
      const float a = std::min(1.f, d.a + m);
      // Over an opaque pixel alpha stays at 1 and the light simply adds: 0.4 plus white at m 0.25
      // gives 0.65.
      d = {std::min(1.f, r / a), std::min(1.f, g / a), std::min(1.f, b / a), a};
    }
}

void Canvas::Over(const Canvas& top, int x, int y) {
  for (int j = 0; j < top.height_; ++j)
    for (int i = 0; i < top.width_; ++i) {
      const int px = x + i, py = y + j;
      if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
      // Coverage is 1, so the top canvas's own alpha alone decides the blend.
      CompositePixel(px, py, top.Get(i, j), 1.f);
    }
}

void Canvas::Fade(float factor) {
  for (Colour& c : pixels_) c.a *= factor;
}

void Canvas::BleedColour() {
  // Premultiplied colour and alpha, blurred wide; their ratio is the colour of the
  // neighbourhood, which replaces the colour where the pixel itself is nearly clear.
  Mask alpha(width_, height_), red(width_, height_), green(width_, height_), blue(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const Colour c = Get(x, y);
      alpha.At(x, y) = c.a;
      red.At(x, y) = c.r * c.a;
      green.At(x, y) = c.g * c.a;
      blue.At(x, y) = c.b * c.a;
    }
  // The blur scales with the shorter side but never drops below 2 pixels: 512 x 128 gives 4, 64 x
  // 64 gives 2.
  const double sigma = std::max(2.0, std::min(width_, height_) / 32.0);
  const Mask ba = Blur(alpha, sigma), br = Blur(red, sigma), bg = Blur(green, sigma), bb = Blur(blue, sigma);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      Colour c = Get(x, y);
      const float a = ba.At(x, y);
      // Pixels at least half opaque keep their colour, and so do those with nothing visible in
      // reach, where the ratio would divide by almost zero.
      if (c.a >= 0.5f || a <= 1e-5f) continue;
      const Colour near{br.At(x, y) / a, bg.At(x, y) / a, bb.At(x, y) / a, c.a};
      // The weight makes the change continuous: alpha 0 takes the neighbourhood colour, 0.25 an
      // even mix, and near 0.5 the pixel's own. Alpha itself is unchanged, as both inputs carry
      // c.a.
      Set(x, y, MixColour(near, c, c.a * 2));
    }
}

namespace {

// A 4x4 ordered dither, in steps of 1/16 of a byte level, keeps gradients free of bands.
uint8_t ToByte(float v, int x, int y) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The offset runs from 1/32 to 31/32, so a level of 100.5 becomes 101 on eight of the sixteen
  // positions and 100 on the rest.
  const float d = (kBayer[y & 3][x & 3] + 0.5f) / 16.f;
  return static_cast<uint8_t>(std::clamp(std::floor(v * 255.f + d), 0.f, 255.f));
}

// Alpha is rounded to the nearest level without the dither pattern.
uint8_t AlphaByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.f), 0L, 255L)); }

}  // namespace

bool Canvas::Save(uint32_t filter, const std::string& path, bool alpha, std::string* error) const {
  // Layout 2 holds B, G, R, A; layout 1 holds R, G, B (the writers know both).
  pxBitmap bitmap = txCreateDummy(alpha ? 2 : 1, width_, height_);
  if (!bitmap) {
    *error = "cannot allocate a bitmap for " + path;
    return false;
  }
  if (alpha) bitmap->type = TX_TYPE_BGR;  // the writers take 32-bit data as B, G, R, A
  // Pixels are written through one running pointer, top row first and with no padding between
  // rows.
  uint8_t* out = bitmap->image[0];
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const Colour c = Get(x, y);
      if (alpha) {
        *out++ = ToByte(c.b, x, y);
        *out++ = ToByte(c.g, x, y);
        *out++ = ToByte(c.r, x, y);
        *out++ = AlphaByte(c.a);
      } else {
        *out++ = ToByte(c.r, x, y);
        *out++ = ToByte(c.g, x, y);
        *out++ = ToByte(c.b, x, y);
      }
    }
  const int32_t result = txSave(filter, path.c_str(), bitmap);
  // The error code is fetched before txFree, so that freeing the bitmap cannot disturb it.
  const int32_t code = result != 0 ? errGetLastError() : 0;
  txFree(&bitmap);
  if (result != 0) {
    *error = "cannot write " + path + " (error " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

bool Canvas::SavePng(const std::string& path, bool alpha, std::string* error) const {
  return Save(TX_FILTER_PNG, path, alpha, error);
}

bool Canvas::SaveTga(const std::string& path, bool alpha, std::string* error) const {
  return Save(TX_FILTER_TGA, path, alpha, error);
}

std::vector<uint8_t> Canvas::Grey() const {
  std::vector<uint8_t> out;
  out.reserve(pixels_.size());
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const Colour c = Get(x, y);
      // Multiplying by alpha gives the brightness over black, so clear pixels come out as 0
      // whatever colour they hold.
      out.push_back(ToByte((0.299f * c.r + 0.587f * c.g + 0.114f * c.b) * c.a, x, y));
    }
  return out;
}

Mask Rasterise(const Shape& shape, int width, int height, double softness) {
  Mask mask(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Distances are taken at pixel centres.
      const double d = shape.Distance(x + 0.5, y + 0.5);
      // An edge through the centre gives 0.5; with softness 1, half a pixel inside gives 1 and
      // half a pixel outside 0. Softness must be above zero.
      mask.At(x, y) = static_cast<float>(Clamp(0.5 - d / softness, 0.0, 1.0));
    }
  return mask;
}

double Circle::Distance(double x, double y) const { return std::hypot(x - cx, y - cy) - r; }

double RoundedBox::Distance(double x, double y) const {
  // Measures against a box shrunk by the radius; subtracting the radius afterwards rounds the
  // corners.
  const double qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
  // The first term counts outside the shrunk box, the second inside it. For half sizes 120 and 22
  // with radius 22, the centre gives -22.
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

double Segment::Distance(double x, double y) const {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // Clamping t to the ends makes the round caps; a segment of zero length falls back to its first
  // point.
  const double t = len2 > 0 ? Clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (ax + dx * t), y - (ay + dy * t)) - Mix(ra, rb, t);
}

double Polygon::Distance(double x, double y) const {
  const size_t n = xy.size() / 2;
  double best = 1e30;
  bool inside = false;
  // j trails i and starts at the last vertex, which closes the outline without repeating a point.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    const double ex = xj - xi, ey = yj - yi;
    const double len2 = ex * ex + ey * ey;
    const double t = len2 > 0 ? Clamp(((x - xi) * ex + (y - yi) * ey) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(x - (xi + ex * t), y - (yi + ey * t)));
    // Even-odd crossing test, so the winding direction is irrelevant. The first comparison rejects
    // horizontal edges before the division by yj - yi.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? -best : best;
}

Polygon StarPolygon(double cx, double cy, int points, double outer, double inner, double angle) {
  std::vector<double> xy;
  for (int i = 0; i < 2 * points; ++i) {
    // Tips and valleys alternate at equal angles: 5 points make 10 vertices, 36 degrees apart.
    // Subtracting the cosine points the first tip up, as y grows downwards.
    const double a = angle + kPi * i / points;
    const double r = (i % 2 == 0) ? outer : inner;
    xy.push_back(cx + r * std::sin(a));
    xy.push_back(cy - r * std::cos(a));
  }
  return Polygon(std::move(xy));
}

}  // namespace gen
