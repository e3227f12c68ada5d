// The two raw greyscale images of the image-driven scenes: the saxophone player on
// the wall of cubes and the one-bit greetings banner that the guns shoot.
#include <cmath>
#include <vector>

#include "tools/assets/canvas.h"
#include "tools/assets/output.h"
#include "tools/assets/pictures.h"
#include "tools/assets/text.h"
#include "tools/assets/vec.h"

namespace gen {

namespace {

constexpr int kSaxColumns = 64, kSaxRows = 128, kOversample = 4;

// Shapes in picture units (64 x 128, y down), drawn at four times that size.
struct Stroke : Segment {
  Stroke(double ax, double ay, double bx, double by, double ra, double rb)
      : Segment(ax * kOversample, ay * kOversample, bx * kOversample, by * kOversample, ra * kOversample,
                rb * kOversample) {}
};

Mask Union(std::initializer_list<Mask> masks) {
  Mask out = *masks.begin();
  for (const Mask& m : masks)
    for (size_t i = 0; i < out.value.size(); ++i) out.value[i] = std::fmax(out.value[i], m.value[i]);
  return out;
}

// The player's silhouette: standing, leaning back a little, an alto saxophone
// held in front with its bell turned up at the right.
Mask PlayerMask(int w, int h) {
  auto s = [&](double ax, double ay, double bx, double by, double ra, double rb) {
    return Rasterise(Stroke(ax, ay, bx, by, ra, rb), w, h, kOversample);
  };
  auto disc = [&](double x, double y, double r) {
    return Rasterise(Circle(x * kOversample, y * kOversample, r * kOversample), w, h, kOversample);
  };
  return Union({
      disc(26.5, 22.5, 5.6),              // head
      s(24.5, 17.5, 22.0, 24.0, 3.2, 2.4),  // hair at the back
      s(27.5, 28.0, 28.5, 33.0, 2.5, 2.6),  // neck
      s(28.0, 37.5, 31.0, 63.0, 7.8, 6.2),  // torso
      s(31.0, 63.0, 27.5, 92.0, 4.4, 3.2),  // legs
      s(27.5, 92.0, 25.5, 120.0, 3.2, 2.3),
      s(33.0, 63.0, 37.0, 92.0, 4.4, 3.2),
      s(37.0, 92.0, 40.0, 120.0, 3.2, 2.3),
      s(25.5, 120.5, 20.0, 122.5, 2.2, 1.8),  // feet
      s(40.0, 120.5, 45.5, 122.5, 2.2, 1.8),
      s(23.0, 37.0, 21.5, 51.0, 2.7, 2.3),  // far arm: shoulder, elbow, hand on the lower keys
      s(21.5, 51.0, 37.5, 60.0, 2.2, 1.9),
      s(33.0, 37.5, 40.0, 45.0, 2.6, 2.2),  // near arm: up to the upper keys
      s(40.0, 45.0, 37.0, 41.0, 2.0, 1.8),
  });
}

Mask SaxMask(int w, int h) {
  auto s = [&](double ax, double ay, double bx, double by, double ra, double rb) {
    return Rasterise(Stroke(ax, ay, bx, by, ra, rb), w, h, kOversample);
  };
  return Union({
      s(31.5, 25.5, 35.0, 29.5, 0.9, 1.1),  // mouthpiece and neck
      s(35.0, 29.5, 37.5, 35.0, 1.1, 1.4),
      s(37.5, 35.0, 40.0, 70.0, 1.6, 2.8),  // body
      s(40.0, 70.0, 42.5, 76.5, 2.8, 3.0),  // the bow at the bottom
      s(42.5, 76.5, 47.0, 74.0, 3.0, 3.2),
      s(47.0, 74.0, 49.5, 62.5, 3.2, 4.2),  // bell, widening
      s(46.0, 61.5, 53.5, 61.0, 1.6, 1.6),  // bell rim
  });
}

Canvas SaxPicture() {
  const int w = kSaxColumns * kOversample, h = kSaxRows * kOversample;
  Canvas canvas(w, h);
  // Background: a dark stage with a spotlight disc behind the player and a pool
  // of light on the floor.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = (x + 0.5) / kOversample, py = (y + 0.5) / kOversample;
      const double disc = 1 - Smoothstep(25.0, 27.0, std::hypot(px - 33, py - 47));
      const double halo = std::exp(-std::pow(std::hypot(px - 33, py - 47) / 34, 2));
      const double floor = py > 116 ? std::exp(-std::pow((px - 33) / 22, 2)) * Smoothstep(116, 124, py) : 0;
      const double v = 0.06 + 0.22 * halo + 0.70 * disc + 0.45 * floor;
      canvas.Set(x, y, {float(v), float(v), float(v), 1});
    }
  const Mask player = PlayerMask(w, h), sax = SaxMask(w, h);
  // A rim of light on the side away from the disc's centre keeps the figure
  // readable where it stands against the dark.
  Mask rim(w, h);
  const int shift = 2 * kOversample / 2;
  const Mask both = Union({player, sax});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rim.At(x, y) = std::fmax(0.f, both.At(x, y) - both.Sample(x + shift, y + shift / 2));
  canvas.Paint(both, {0.03f, 0.03f, 0.035f, 1});
  canvas.Paint(rim, {0.55f, 0.55f, 0.55f, 1});
  // Brass highlights along the saxophone's body and bell.
  Mask shine(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) shine.At(x, y) = std::fmax(0.f, sax.At(x, y) - sax.Sample(x - shift, y));
  canvas.Paint(shine, {0.95f, 0.95f, 0.95f, 1});
  return canvas;
}

// Box-filters the oversampled picture down to one byte per cube, rows top to
// bottom and each row mirrored: the wall shows column 0 at the right of the screen.
std::vector<uint8_t> SaxBytes(const Canvas& picture) {
  const std::vector<uint8_t> grey = picture.Grey();
  std::vector<uint8_t> out(kSaxColumns * kSaxRows);
  for (int row = 0; row < kSaxRows; ++row)
    for (int col = 0; col < kSaxColumns; ++col) {
      int sum = 0;
      for (int j = 0; j < kOversample; ++j)
        for (int i = 0; i < kOversample; ++i)
          sum += grey[static_cast<size_t>(row * kOversample + j) * picture.Width() + col * kOversample + i];
      out[row * kSaxColumns + (kSaxColumns - 1 - col)] = static_cast<uint8_t>(sum / (kOversample * kOversample));
    }
  return out;
}

constexpr int kBannerRows = 8, kBannerColumns = 1024;
const char* const kGreetings =
    "GREETINGS TO ALL DEMOSCENERS \xC2\xB7 THE CODERS \xC2\xB7 THE PIXEL ARTISTS \xC2\xB7 "
    "THE TRACKER MUSICIANS \xC2\xB7 THE PARTY ORGANISERS \xC2\xB7 AND YOU, FOR WATCHING";

// The greetings banner: capitals set one bit deep in DejaVu Sans Bold, eight pixels
// tall so that they fill the eight-row grid and every row's gun fires, starting a few
// columns in so the first bullets do not leave at the very first frame.
std::vector<uint8_t> GreetingsBanner(const Font& font, int* usedColumns) {
  TextStyle style;
  style.size = 11;
  style.tracking = 0;
  style.monochrome = true;
  int baseline = 0;
  const Mask text = SetText(font, kGreetings, style, 0, &baseline);
  std::vector<uint8_t> out(kBannerRows * kBannerColumns, 0);
  const int kLead = 12;
  *usedColumns = kLead + text.width;
  for (int row = 0; row < kBannerRows; ++row) {
    const int sourceRow = baseline - kBannerRows + row;  // the baseline sits under the last row
    for (int col = 0; col < text.width && kLead + col < kBannerColumns; ++col)
      if (text.Sample(col, sourceRow) > 0.5f) out[row * kBannerColumns + kLead + col] = 255;
  }
  return out;
}

}  // namespace

bool WriteRawImages(const std::string& directory, const std::string& fontDirectory, std::string* error) {
  if (!WriteBytes(directory + "/sax.raw", SaxBytes(SaxPicture()), error)) return false;
  Font bold;
  if (!bold.Open(fontDirectory + "/DejaVuSans-Bold.ttf", error)) return false;
  int used = 0;
  const std::vector<uint8_t> banner = GreetingsBanner(bold, &used);
  if (used > kBannerColumns) {
    *error = "the greetings do not fit the banner: " + std::to_string(used) + " columns";
    return false;
  }
  return WriteBytes(directory + "/greets.raw", banner, error);
}

}  // namespace gen
