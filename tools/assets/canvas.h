// Pictures for the asset generators: a floating-point RGBA canvas with anti-aliased
// shapes, soft glows and compositing, and the writers that store it through the
// framework's image writers (PNG, TGA) or as raw greyscale bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};

// The show's three palette colours and the neutral tones built around them.
namespace palette {
constexpr Colour kLime{215 / 255.f, 223 / 255.f, 33 / 255.f};
constexpr Colour kSilver{167 / 255.f, 169 / 255.f, 172 / 255.f};
constexpr Colour kCyan{79 / 255.f, 201 / 255.f, 239 / 255.f};
constexpr Colour kInk{22 / 255.f, 25 / 255.f, 31 / 255.f};
constexpr Colour kWhite{1, 1, 1};
Colour Indexed(int i);  // lime, silver, cyan for i mod 3
}  // namespace palette

Colour WithAlpha(Colour c, float a);
Colour MixColour(Colour a, Colour b, float t);

// A coverage mask (one float per pixel, 0..1).
struct Mask {
  int width = 0, height = 0;
  std::vector<float> value;

  Mask() = default;
  Mask(int w, int h) : width(w), height(h), value(static_cast<size_t>(w) * h, 0.f) {}
  float& At(int x, int y) { return value[static_cast<size_t>(y) * width + x]; }
  float At(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
  float Sample(int x, int y) const {  // 0 outside
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0.f : At(x, y);
  }
};

// Gaussian blur of a mask (separable; sigma in pixels).
Mask Blur(const Mask& mask, double sigma);
// The mask grown by `radius` pixels (max filter over a disc), for outlines.
Mask Dilate(const Mask& mask, int radius);

// Straight-alpha RGBA image, rows top to bottom.
class Canvas {
 public:
  Canvas(int width, int height, Colour fill = {0, 0, 0, 0});
  int Width() const { return width_; }
  int Height() const { return height_; }
  Colour Get(int x, int y) const;
  void Set(int x, int y, Colour c);

  // Composites `colour` over every pixel with the coverage `mask` places there;
  // the mask's top-left corner lands on (x, y).
  void Paint(const Mask& mask, Colour colour, int x = 0, int y = 0);
  // Adds light: colour x coverage is added to the colour, alpha grows towards 1.
  void Glow(const Mask& mask, Colour colour, int x = 0, int y = 0);
  // Paints with a colour per pixel chosen by a function of the position.
  template <typename ColourAt>
  void PaintWith(const Mask& mask, ColourAt colourAt, int x = 0, int y = 0);
  // Composites another canvas over this one.
  void Over(const Canvas& top, int x = 0, int y = 0);

  // Multiplies the alpha of every pixel.
  void Fade(float factor);
  // Before saving images with transparent parts: the colour of fully or nearly
  // transparent pixels is taken from the visible pixels nearby, so that filtering
  // and mipmaps never pull in dark fringes.
  void BleedColour();

  // Writers through the framework's image writers; false with a message on failure.
  bool SavePng(const std::string& path, bool alpha, std::string* error) const;
  bool SaveTga(const std::string& path, bool alpha, std::string* error) const;
  // One byte per pixel: the luminance, rows top to bottom.
  std::vector<uint8_t> Grey() const;

 private:
  void CompositePixel(int x, int y, Colour c, float coverage);
  bool Save(uint32_t filter, const std::string& path, bool alpha, std::string* error) const;

  int width_, height_;
  std::vector<Colour> pixels_;
};

template <typename ColourAt>
void Canvas::PaintWith(const Mask& mask, ColourAt colourAt, int x, int y) {
  for (int j = 0; j < mask.height; ++j)
    for (int i = 0; i < mask.width; ++i) {
      const float m = mask.At(i, j);
      if (m <= 0) continue;
      const int px = x + i, py = y + j;
      if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
      CompositePixel(px, py, colourAt(px, py), m);
    }
}

// Shapes as coverage masks of a given size, anti-aliased over about one pixel.
// Coordinates are pixel positions; (0.5, 0.5) is the centre of the first pixel.
struct Shape {
  // Signed distance (pixels, negative inside) of a point to the shape.
  virtual double Distance(double x, double y) const = 0;
  virtual ~Shape() = default;
};
Mask Rasterise(const Shape& shape, int width, int height, double softness = 1.0);

struct Circle : Shape {
  double cx, cy, r;
  Circle(double cx_, double cy_, double r_) : cx(cx_), cy(cy_), r(r_) {}
  double Distance(double x, double y) const override;
};
struct RoundedBox : Shape {
  double cx, cy, hw, hh, radius;
  RoundedBox(double cx_, double cy_, double hw_, double hh_, double r_) : cx(cx_), cy(cy_), hw(hw_), hh(hh_), radius(r_) {}
  double Distance(double x, double y) const override;
};
struct Segment : Shape {
  double ax, ay, bx, by, ra, rb;  // a rounded stroke whose half width runs from ra to rb
  Segment(double ax_, double ay_, double bx_, double by_, double ra_, double rb_)
      : ax(ax_), ay(ay_), bx(bx_), by(by_), ra(ra_), rb(rb_) {}
  double Distance(double x, double y) const override;
};
struct Polygon : Shape {
  std::vector<double> xy;  // x0, y0, x1, y1, ...
  explicit Polygon(std::vector<double> points) : xy(std::move(points)) {}
  double Distance(double x, double y) const override;
};
// A star with `points` tips: tips at radius `outer`, valleys at `inner`, the tips
// slightly rounded; `angle` turns the first tip away from straight up (radians).
Polygon StarPolygon(double cx, double cy, int points, double outer, double inner, double angle);

}  // namespace gen
