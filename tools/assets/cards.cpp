// Pictures of the layer animations. Type and symbols are white on a clear ground so
// that the animations colour them with their keys; backgrounds, the logo badge and
// the guns carry their own colours. Images that "loading.ife" draws stay neutral
// grey, since they load before the show asks for its colour order.
#include <cmath>
#include <vector>

#include "tools/assets/cards.h"

#include "tools/assets/pictures.h"
#include "tools/assets/text.h"
#include "tools/assets/vec.h"

namespace gen {

// One line of white type on a clear canvas, its capitals centred on `centreY`.
void Type(Canvas* canvas, const Font& font, const std::string& text, double size, double tracking, Align align, double x,
          double centreY, Colour colour) {
  TextStyle style;
  style.size = size;
  style.tracking = tracking;
  int baseline = 0;
  const int kPad = 4;
  const Mask mask = SetText(font, text, style, kPad, &baseline);
  const double capHeight = 0.73 * size;
  const double left = align == Align::kCentre ? x - (mask.width - 2 * kPad) / 2.0 : x;
  canvas->Paint(mask, colour, static_cast<int>(std::lround(left)) - kPad,
                static_cast<int>(std::lround(centreY + capHeight / 2)) - baseline);
}

// A soft dark shadow under everything already painted, for type that must read on
// white and on dark grounds alike.
void UnderShadow(Canvas* canvas, double sigma, float strength) {
  Mask alpha(canvas->Width(), canvas->Height());
  for (int y = 0; y < alpha.height; ++y)
    for (int x = 0; x < alpha.width; ++x) alpha.At(x, y) = canvas->Get(x, y).a;
  const Mask shadow = Blur(Dilate(alpha, 1), sigma);
  Canvas under(canvas->Width(), canvas->Height(), {palette::kInk.r, palette::kInk.g, palette::kInk.b, 0});
  under.Paint(shadow, WithAlpha(palette::kInk, strength), 0, 1);
  under.Over(*canvas);
  *canvas = under;
}

bool Save(Canvas canvas, const std::string& directory, const std::string& name, bool alpha, std::string* error) {
  if (alpha) canvas.BleedColour();
  return canvas.SavePng(directory + "/" + name, alpha, error);
}

// Lights drawn with additive blending (ONE, ONE) ignore alpha: their colour must
// fall off with the shape, so it is multiplied by the alpha before saving.
bool SaveLight(Canvas canvas, const std::string& directory, const std::string& name, std::string* error) {
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) {
      const Colour c = canvas.Get(x, y);
      canvas.Set(x, y, {c.r * c.a, c.g * c.a, c.b * c.a, c.a});
    }
  return canvas.SavePng(directory + "/" + name, true, error);
}

Canvas RadialGlow(int size, double falloff) {
  Canvas canvas(size, size, {1, 1, 1, 0});
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double r = std::hypot(x + 0.5 - c, y + 0.5 - c) / c;
      const double a = std::exp(-r * r * falloff) * (1 - Smoothstep(0.8, 1.0, r));
      canvas.Set(x, y, {1, 1, 1, float(a)});
    }
  return canvas;
}

// A four-pointed sparkle with a soft halo, white.
Canvas Sparkle(int size) {
  Canvas canvas(size, size, {1, 1, 1, 0});
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5 - c) / c, dy = (y + 0.5 - c) / c;
      const double r = std::hypot(dx, dy);
      // A star-shaped distance: thin near the axes, pinched between them.
      const double ax = std::fabs(dx), ay = std::fabs(dy);
      const double star = std::pow(std::pow(ax, 0.45) + std::pow(ay, 0.45), 1 / 0.45);
      const double body = 1 - Smoothstep(0.0, 0.9, star);
      const double core = std::exp(-r * r / 0.01);
      const double halo = 0.3 * std::exp(-r * r / 0.08);
      const double a = Clamp(body * 1.2 + core + halo, 0.0, 1.0) * (1 - Smoothstep(0.9, 1.0, r));
      canvas.Set(x, y, {1, 1, 1, float(a)});
    }
  return canvas;
}

// The show's backdrop, computed per screen position (1280 x 720, y up) so that the
// glows stay round when the picture is stretched to the screen.
Canvas Backdrop(int width, int height) {
  Canvas canvas(width, height);
  const Vec3 top{26 / 255.0, 31 / 255.0, 41 / 255.0}, bottom{7 / 255.0, 8 / 255.0, 11 / 255.0};
  const Vec3 cyan{palette::kCyan.r, palette::kCyan.g, palette::kCyan.b};
  const Vec3 lime{palette::kLime.r, palette::kLime.g, palette::kLime.b};
  const Vec3 silver{palette::kSilver.r, palette::kSilver.g, palette::kSilver.b};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double sx = (x + 0.5) * 1280.0 / width, sy = 720.0 - (y + 0.5) * 720.0 / height;
      Vec3 c = Lerp(bottom, top, std::pow(sy / 720.0, 1.3));
      const double dc = std::hypot(sx - 1060, sy - 610);
      c += cyan * (0.20 * std::exp(-std::pow(dc / 430, 2)));
      c += lime * (0.07 * std::exp(-std::pow(std::hypot(sx - 170, sy - 40) / 380, 2)));
      // Fine rings round the cyan glow, fading out with distance.
      const double ring = std::fabs(std::fmod(dc + 1000, 120.0) - 60) / 60;
      c += silver * (0.035 * std::exp(-std::pow(ring / 0.03, 2)) * std::exp(-dc / 500) * Smoothstep(60, 200, dc));
      // A faint horizon of light across the lower third.
      c += silver * (0.025 * std::exp(-std::pow((sy - 210) / 60, 2)));
      const double vignette = 1 - 0.35 * std::pow(std::hypot((sx - 640) / 640, (sy - 360) / 360) / std::sqrt(2.0), 2);
      c = c * vignette;
      canvas.Set(x, y, {float(c.x), float(c.y), float(c.z), 1});
    }
  return canvas;
}

// The group badge: a dark pill with the name in white. Three palette dots are added
// by the animation at the pill's right end.
Canvas LogoBadge(const Fonts& fonts) {
  Canvas canvas(256, 64, {palette::kInk.r, palette::kInk.g, palette::kInk.b, 0});
  const Mask shadow = Blur(Rasterise(RoundedBox(128, 34, 120, 22, 22), 256, 64), 2.5);
  canvas.Paint(shadow, WithAlpha(palette::kInk, 0.35f));
  canvas.Paint(Rasterise(RoundedBox(128, 32, 120, 22, 22), 256, 64), WithAlpha(palette::kInk, 0.92f));
  Type(&canvas, fonts.bold, "brannoc", 27, 1.5, Align::kLeft, 26, 30);
  return canvas;
}

namespace {

Canvas Dot(int size) {
  Canvas canvas(size, size, {1, 1, 1, 0});
  canvas.Paint(Rasterise(Circle(size / 2.0, size / 2.0, size * 0.42), size, size, 1.5), palette::kWhite);
  return canvas;
}

// A soft vertical bar of light, for sweeps across the screen.
Canvas Sweep(int width, int height) {
  Canvas canvas(width, height, {1, 1, 1, 0});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width * 2 - 1, v = (y + 0.5) / height * 2 - 1;
      const double a = std::exp(-u * u * 6) * (1 - Smoothstep(0.5, 1.0, std::fabs(v)));
      canvas.Set(x, y, {1, 1, 1, float(a)});
    }
  return canvas;
}

// A blaster pointing left, muzzle at the left edge on the middle row; `variant`
// changes the barrel, the fins and the colour of its stripe.
Canvas Gun(int variant) {
  const int w = 128, h = 64;
  Canvas canvas(w, h, {palette::kInk.r, palette::kInk.g, palette::kInk.b, 0});
  const double barrelStart = 4 + (variant % 4) * 3;
  const double mid = 31.5;
  std::vector<Mask> parts;
  const Mask barrel = Rasterise(RoundedBox((barrelStart + 84) / 2, mid, (84 - barrelStart) / 2, 5.5, 4), w, h);
  const Mask body = Rasterise(RoundedBox(86, mid - 2, 34, 12, 7), w, h);
  const Mask grip = Rasterise(Polygon({92, 38, 114, 38, 122, 62, 102, 62}), w, h);
  const double finBack = 102 - variant % 3 * 4, finFront = 70 + variant % 2 * 6;
  const Mask fin = Rasterise(Polygon({62, mid - 13, 94, mid - 13, finBack, mid - 21, finFront, mid - 21}), w, h);
  Mask all(w, h);
  for (const Mask* m : {&barrel, &body, &grip, &fin})
    for (size_t i = 0; i < all.value.size(); ++i) all.value[i] = std::fmax(all.value[i], m->value[i]);
  // Dark outline, then a metal gradient from a light top to a darker bottom.
  canvas.Paint(Dilate(all, 2), WithAlpha(palette::kInk, 0.95f));
  canvas.PaintWith(all, [&](int, int y) {
    const float t = float(Clamp((y - 8.0) / 52.0, 0.0, 1.0));
    return MixColour({0.93f, 0.94f, 0.96f, 1}, {0.38f, 0.40f, 0.44f, 1}, t);
  });
  // The palette stripe along the body and a highlight along the barrel's top.
  // Silver on silver would vanish: that gun's stripe is a dark groove instead.
  const Colour accent = variant % 3 == 1 ? Colour{0.16f, 0.18f, 0.22f, 1} : palette::Indexed(variant);
  canvas.Paint(Rasterise(RoundedBox(88, mid + 2, 28, 2.2, 2), w, h), accent);
  canvas.Paint(Rasterise(RoundedBox((barrelStart + 80) / 2, mid - 3.2, (80 - barrelStart) / 2 - 2, 0.9, 0.9), w, h),
               WithAlpha(palette::kWhite, 0.9f));
  // The muzzle ring.
  canvas.Paint(Rasterise(RoundedBox(barrelStart + 3, mid, 3, 7, 2), w, h), {0.25f, 0.27f, 0.30f, 1});
  return canvas;
}

struct Caption {
  const char* title;
  const char* line;
};
const Caption kCaptions[5] = {
    {"constellation", "every lit pixel becomes a star"},
    {"self-similar", "each face is built from the whole"},
    {"brass", "the bell sends out its echoes"},
    {"torsion", "the same metal, turned by time"},
    {"small things", "a toe in a rain of ribbons"},
};

const char* const kCredits[5] = {
    "meshes and pictures computed, not drawn",
    "music synthesised note by note",
    "type set in DejaVu Sans",
    "made with care by brannoc",
    "thank you for watching",
};

}  // namespace

bool WriteLayerImages(const std::string& directory, const std::string& fontDirectory, std::string* error) {
  Fonts fonts;
  if (!fonts.regular.Open(fontDirectory + "/DejaVuSans.ttf", error) ||
      !fonts.bold.Open(fontDirectory + "/DejaVuSans-Bold.ttf", error))
    return false;
  const Colour clear{1, 1, 1, 0};

  // Shared shapes.
  if (!SaveLight(RadialGlow(128, 4.0), directory, "glow.png", error)) return false;
  if (!SaveLight(Sparkle(256), directory, "csillag.png", error)) return false;
  if (!SaveLight(Sweep(128, 128), directory, "sweep.png", error)) return false;
  if (!Save(Dot(64), directory, "dot.png", true, error)) return false;
  if (!Save(Backdrop(1024, 512), directory, "bkg.png", false, error)) return false;

  // Title and subtitle (also on the end screen).
  {
    Canvas title(1024, 256, clear);
    Type(&title, fonts.bold, "VELMORA", 150, 30, Align::kCentre, 512, 128);
    if (!Save(title, directory, "title.png", true, error)) return false;
    Canvas subtitle(1024, 64, clear);
    Type(&subtitle, fonts.regular, "a real-time demo by brannoc", 26, 7, Align::kCentre, 512, 32);
    if (!Save(subtitle, directory, "subtitle.png", true, error)) return false;
  }
  // The opening card.
  {
    Canvas name(512, 128, clear);
    Type(&name, fonts.bold, "brannoc", 72, 6, Align::kCentre, 256, 64);
    if (!Save(name, directory, "intro_name.png", true, error)) return false;
    Canvas presents(512, 64, clear);
    Type(&presents, fonts.regular, "presents", 26, 12, Align::kCentre, 256, 32);
    if (!Save(presents, directory, "intro_presents.png", true, error)) return false;
  }
  if (!Save(LogoBadge(fonts), directory, "logo.png", true, error)) return false;
  // Scene captions: a title and a line below it, left-aligned, with a soft shadow.
  for (int i = 0; i < 5; ++i) {
    Canvas caption(512, 128, clear);
    Type(&caption, fonts.bold, kCaptions[i].title, 44, 3, Align::kLeft, 24, 46);
    Type(&caption, fonts.regular, kCaptions[i].line, 22, 1.5, Align::kLeft, 26, 92);
    UnderShadow(&caption, 2.0, 0.45f);
    if (!Save(caption, directory, "caption" + std::to_string(i) + ".png", true, error)) return false;
  }
  // The greetings heading.
  {
    Canvas heading(512, 128, clear);
    Type(&heading, fonts.bold, "greetings", 58, 10, Align::kCentre, 256, 64);
    UnderShadow(&heading, 2.5, 0.4f);
    if (!Save(heading, directory, "greetings.png", true, error)) return false;
  }
  for (int i = 0; i < 8; ++i)
    if (!Save(Gun(i), directory, "gun" + std::to_string(i) + ".png", true, error)) return false;
  // End screen lines.
  for (int i = 0; i < 5; ++i) {
    Canvas line(1024, 64, clear);
    Type(&line, i == 4 ? fonts.bold : fonts.regular, kCredits[i], 30, 3, Align::kCentre, 512, 32);
    if (!Save(line, directory, "credit" + std::to_string(i) + ".png", true, error)) return false;
  }
  // Loading screen: its label (neutral white; the bar and the backdrop are plain quads).
  {
    Canvas label(512, 64, clear);
    Type(&label, fonts.regular, "loading", 22, 14, Align::kCentre, 256, 32);
    if (!Save(label, directory, "loading.png", true, error)) return false;
  }
  return true;
}

}  // namespace gen
