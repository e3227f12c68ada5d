// The showcase's layer animations (".ife" text) and the writer of that format: per
// layer its picture (or the engine's "RT" and "GLOW" textures), blend mode and keys in
// the 1280 x 720 layer space, (0, 0) at the lower left.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace showcase {

struct IfeKey {
  int32_t time;
  float x, y;
  uint8_t easing;  // towards the next key: 0 linear, 1 sine ease-out, 2 sine ease-in
  float angle, width, height;
  float red, green, blue, alpha;  // 0..255
};

struct IfeLayer {
  std::string name;  // picture file, "RT" or "GLOW"
  uint8_t blend;     // 0 off, 1 add, 2 alpha
  std::vector<IfeKey> keys;
};

// The file text: a comment line, then the layers.
std::string IfeText(const std::string& comment, const std::vector<IfeLayer>& layers);

// The animations in the order of the project's layer list. The textured ring binds the
// picture of animation 1; each section's caption is an animation of its own, so that a
// frame draws only the caption it shows.
enum ShowcaseLayer : int32_t {
  kTitleLayer,
  kRingLayer,
  kGlowLayer,
  kPictureLayer,
  kEndLayer,
  kFlashLayer,
  kFirstCaptionLayer,  // one a section from the shadows to the post effects
};
struct LayerFile {
  std::string name;
  std::string text;
};
std::vector<LayerFile> ShowcaseLayers();

}  // namespace showcase
