// Layer animations of the showcase: the title card, the ring's picture, the glow pass,
// the picture-in-picture of the feedback section, the section captions with the flashes
// on the section changes, and the end card. Their times are project milliseconds: the
// project draws them at its own time.
#include "tools/showcase/layers.h"

#include <cstdio>

#include "tools/showcase/timeline.h"

namespace showcase {

namespace {

// Builds the showcase's layer animations as lists of timed keys and turns each list into the text
// of one file. The builders take their times from the section timeline and make keys through two
// small helpers, one for a single key and one for a picture that fades in and out. IfeText
// serialises the finished layers, and ShowcaseLayers collects the files in the order by which the
// project refers to them. Nothing is kept between calls, and no file is written here: callers get
// names and texts.
enum : uint8_t { kOff = 0, kAdd = 1, kAlpha = 2 };
enum : uint8_t { kLinear = 0, kEaseOut = 1, kEaseIn = 2 };

struct Rgb {
  float r, g, b;
};
// The ink has the same values as the project's "clear to ink" colour, so the end card's last fade
// arrives at the background colour.
constexpr Rgb kLime{215, 223, 33}, kSilver{167, 169, 172}, kCyan{79, 201, 239}, kInk{22, 25, 31},
    kWhite{255, 255, 255};

constexpr float kCentreX = 640, kCentreY = 360, kScreenW = 1280, kScreenH = 720;

// Takes size, colour and alpha before easing and angle, so that most keys can leave the last two
// out; the initialiser puts them back into the field order of IfeKey. The easing shapes the way
// from this key to the next, so on a layer's last key it has no effect.
IfeKey at(int32_t time, float x, float y, float w, float h, Rgb c, float alpha, uint8_t easing = kLinear,
          float angle = 0) {
  return {time, x, y, easing, angle, w, h, c.r, c.g, c.b, alpha};
}

// A picture that fades in over `fade` ms from `from`, holds, and fades out until `to`.
IfeLayer card(const std::string& name, int32_t from, int32_t to, int32_t fade, float x, float y, float w, float h,
              Rgb c, float rise = 0) {
  // Since y grows upwards, a positive rise lets the picture climb into place and drift on by half
  // as much while it fades. The badge's logo, with y 440 and rise 16, goes 424, 440, 440, 448 at
  // 600, 1000, 3200 and 3600 ms. The keys stay in time order only if the card lasts at least twice
  // its fade.
  return {name, kAlpha,
          {at(from, x, y - rise, w, h, c, 0, kEaseOut), at(from + fade, x, y, w, h, c, 255),
           at(to - fade, x, y, w, h, c, 255, kEaseIn), at(to, x, y + rise * 0.5f, w, h, c, 0)}};
}

// The three palette dots at the right end of the badge, popping in one after another.
std::vector<IfeLayer> badgeDots(int32_t from, int32_t to, float x, float y) {
  std::vector<IfeLayer> dots;
  const Rgb colours[3] = {kLime, kSilver, kCyan};
  for (int i = 0; i < 3; ++i) {
    // With `from` 1000 the dots start at 1000, 1150 and 1300 ms, each growing from nothing to 14
    // units in 250 ms, but all leave together at `to`. The last dot needs `to` at least 850 ms
    // after `from` to keep its keys in order.
    const int32_t start = from + 150 * i;
    const float dx = x + 22.f * float(i);
    dots.push_back({"dot.png", kAlpha,
                    {at(start, dx, y, 0, 0, colours[i], 0, kEaseOut), at(start + 250, dx, y, 14, 14, colours[i], 255),
                     at(to - 300, dx, y, 14, 14, colours[i], 255), at(to, dx, y, 14, 14, colours[i], 0)}});
  }
  return dots;
}

// %g drops trailing zeros, so 640 is written as "640", and keeps six significant digits.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

LayerFile titleLayers() {
  const int32_t end = SectionEnd(kIntro);
  std::vector<IfeLayer> layers = {
      card("logo.png", 600, 3600, 400, kCentreX, 440, 256, 64, kWhite, 16),
      card("presents.png", 1400, 3600, 400, kCentreX, 380, 512, 64, kSilver),
      {"white.png", kAlpha,
       {at(3900, kCentreX, 300, 0, 3, kLime, 255, kEaseOut), at(4400, kCentreX, 300, 760, 3, kLime, 255),
        at(end - 500, kCentreX, 300, 760, 3, kLime, 255, kEaseIn), at(end, kCentreX, 300, 0, 3, kLime, 0)}},
      card("showcase_title.png", 4000, end, 500, kCentreX, 380, 1024, 256, kWhite, 24),
      card("showcase_subtitle.png", 4700, end, 500, kCentreX, 262, 1024, 64, kCyan),
  };
  // The dots start at 1000 ms, just when the logo below them has finished its fade-in (600 + 400).
  for (const IfeLayer& dot : badgeDots(1000, 3600, 780, 440)) layers.push_back(dot);
  return {"title.ife", IfeText("Title card: the badge, then the name of the production over the star field.", layers)};
}

LayerFile ringLayers() {
  // Only its picture matters: the textured ring of the core binds it.
  return {"ring.ife", IfeText("The picture of the textured ring round the core (never drawn as a layer).",
                              {{"ring.png", kAlpha,
                                {at(0, kCentreX, kCentreY, 256, 64, kWhite, 0),
                                 at(1, kCentreX, kCentreY, 256, 64, kWhite, 0)}}})};
}

LayerFile glowLayers() {
  const int32_t from = SectionStart(kFlares);
  std::vector<IfeKey> keys;
  // The glow breathes with the beat: strong on every beat, softer between. The frame copy
  // stands upside down against the pictures, so the quad is turned over (height < 0).
  for (int32_t t = from; t <= SectionEnd(kFlares); t += kBeatMs) {
    // The pulse is in the colour, not in the alpha: the layer is added, so a darker tint means a
    // weaker glow. The half-beat key drops to about half the brightness.
    keys.push_back(at(t, kCentreX, kCentreY, kScreenW, -kScreenH, {150, 200, 255}, 255, kEaseOut));
    keys.push_back(at(t + kBeatMs / 2, kCentreX, kCentreY, kScreenW, -kScreenH, {70, 100, 140}, 255, kEaseIn));
  }
  return {"glow.ife", IfeText("The glow pass: the frame drawn into 8 x 8 pixels, stretched over the screen and added.",
                              {{"GLOW", kAdd, keys}})};
}

LayerFile pictureInPictureLayers() {
  const int32_t from = SectionStart(kFeedback), to = SectionEnd(kFeedback);
  const float x = 1010, y = 520, w = 400, h = 225;
  // Frame and picture share times, centre and angles, so they move as one. At x + 600 both lie
  // wholly beyond the right edge, even when tilted.
  const auto slide = [&](const std::string& name, float width, float height, Rgb c, uint8_t blend) {
    return IfeLayer{name, blend,
                    {at(from, x + 600, y, width, height, c, 255, kEaseOut, 12),
                     at(from + 900, x, y, width, height, c, 255, kLinear, -4),
                     at(to - 700, x, y, width, height, c, 255, kEaseIn, 4),
                     at(to, x + 600, y, width, height, c, 255, kLinear, -12)}};
  };
  // The frame is 12 units larger each way, which leaves a border of 6 around the picture. It is
  // listed first so that the opaque picture covers its middle.
  return {"rt.ife", IfeText("Picture in picture: the engine's frame copy (RT) in a lime frame.",
                            {slide("white.png", w + 12, h + 12, kLime, kOff), slide("RT", w, h, kWhite, kOff)})};
}

// The caption of a section after the intro, with its lime rule.
LayerFile captionLayers(int32_t section) {
  const int32_t index = section - kShadows;
  const int32_t from = SectionStart(section) + 700, to = SectionEnd(section) - 300;
  IfeLayer rule = card("white.png", from - 200, to, 300, 300, 122, 4, 4, kLime);
  // Widens only the two middle keys made by card(), so the rule stretches from 4 to 440 as it
  // fades in and shrinks back as it fades out. This relies on card() returning exactly four keys
  // in that order.
  rule.keys[1].width = rule.keys[2].width = 440;
  const std::string picture = "caption" + std::to_string(index) + ".png";
  return {"caption" + std::to_string(index) + ".ife",
          IfeText("Caption of section " + std::to_string(section) + " with its lime rule.",
                  {rule, card(picture, from, to, 400, 300, 80, 512, 128, kWhite, 10)})};
}

// A flash on the downbeat of every section after the intro.
LayerFile flashLayers() {
  std::vector<IfeKey> flash;
  for (int32_t s = kShadows; s < kSectionCount; ++s) {
    const int32_t t = SectionStart(s);
    // Added black leaves the frame unchanged. Without this key 1 ms ahead, the brightness would
    // climb slowly from the end of the previous flash instead of jumping on the downbeat.
    flash.push_back(at(t - 1, kCentreX, kCentreY, kScreenW, kScreenH, {0, 0, 0}, 255));
    flash.push_back(at(t, kCentreX, kCentreY, kScreenW, kScreenH, {120, 125, 130}, 255, kEaseOut));
    flash.push_back(at(t + kFlashMs, kCentreX, kCentreY, kScreenW, kScreenH, {0, 0, 0}, 255));
  }
  return {"flash.ife", IfeText("A flash on the downbeat of every section.", {{"white.png", kAdd, flash}})};
}

LayerFile endLayers() {
  const int32_t from = SectionStart(kEnd), end = SectionEnd(kEnd);
  std::vector<IfeLayer> layers;
  for (int32_t i = 0; i < 4; ++i) {
    // The credits start 600, 1500, 2400 and 3300 ms into the section at heights 470, 408, 346 and
    // 254; the last is white and set 30 units further down.
    const int32_t start = from + 600 + 900 * i;
    layers.push_back(card("credit" + std::to_string(i) + ".png", start, end - 900, 500, kCentreX,
                          470 - 62.f * float(i) - (i == 3 ? 30.f : 0.f), 1024, 64, i == 3 ? kWhite : kSilver, 12));
  }
  layers.push_back(card("logo.png", from + 4400, end - 900, 500, kCentreX, 110, 256, 64, kWhite, 10));
  for (const IfeLayer& dot : badgeDots(from + 4700, end - 900, 780, 110)) layers.push_back(dot);
  // The ink starts to cover the screen at end - 1400, the moment the cards begin their own 500 ms
  // fade-out. It comes last so that it lies over them.
  layers.push_back({"white.png", kAlpha,
                    {at(end - 1400, kCentreX, kCentreY, kScreenW, kScreenH, kInk, 0, kEaseIn),
                     at(end, kCentreX, kCentreY, kScreenW, kScreenH, kInk, 255)}});
  return {"end.ife", IfeText("End card: the credits, the badge and the fade to the ink.", layers)};
}

}  // namespace

// The comment must be a single line, because only its start gets the "# " mark.
std::string IfeText(const std::string& comment, const std::vector<IfeLayer>& layers) {
  std::string text = "# " + comment + "\n# layers: picture, two free texts, key count, blend (0 off, 1 add, 2 alpha),\n"
                     "# then keys: time x y easing angle width height red green blue alpha\n";
  text += std::to_string(layers.size()) + "\n0\n";
  for (const IfeLayer& layer : layers) {
    text += layer.name + "\n-\n-\n" + std::to_string(layer.keys.size()) + "\n" + std::to_string(layer.blend) + "\n";
    for (const IfeKey& k : layer.keys) {
      // Easing is written as an integer between the position and the angle, hence the two loops.
      // The logo's first key becomes "600 640 424 1 0 256 64 255 255 255 0".
      text += std::to_string(k.time);
      for (float value : {k.x, k.y}) text += " " + number(value);
      text += " " + std::to_string(k.easing);
      for (float value : {k.angle, k.width, k.height, k.red, k.green, k.blue, k.alpha}) text += " " + number(value);
      text += "\n";
    }
  }
  return text;
}

std::vector<LayerFile> ShowcaseLayers() {
  // This order must match the ShowcaseLayer enum, since the project's operators pick an animation
  // by its index. The captions follow from kFirstCaptionLayer on, one per section, and stop before
  // the end section, which has its own card.
  std::vector<LayerFile> files = {titleLayers(), ringLayers(),  glowLayers(),
                                  pictureInPictureLayers(), endLayers(), flashLayers()};
  for (int32_t section = kShadows; section < kEnd; ++section) files.push_back(captionLayers(section));
  return files;
}

}  // namespace showcase
