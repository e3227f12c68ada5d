// Layer animations (".ife"): textured, coloured quads in a fixed 1280x720 screen space,
// each with a track of keys over time. The player evaluates every layer at a time chosen
// by the caller, interpolating between the two keys around it, and draws one quad per layer.
//
// File format, one item per line ("#" in the first column marks a comment line, skipped
// wherever a line is expected; every used line is trimmed of spaces and control characters):
//   layer count
//   second header value
//   per layer: name, second text, third text, key count, blend mode,
//              then one line per key: time x y easing angle width height red green blue alpha
// Key fields are separated by single spaces; two adjacent spaces make an empty field.
// Layer names starting with "BUF", and "RT" and "GLOW", name frame-buffer textures.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/binding.h"
#include "runtime/texcache.h"

struct SYS_File_t;

// One key.
struct ife_keys {
  int32_t time;
  float x, y;      // centre; (0, 0) is the lower-left corner of the 1280x720 space
  uint8_t easing;  // curve to the next key: 0 linear, 1 sine ease-out, 2 sine ease-in
  float angle;     // degrees, counter-clockwise about the centre
  float width, height;
  float red, green, blue, alpha;  // 0..255
};

enum { kIfeMaxKeys = 10001, kIfeMaxLayers = 1001, kIfeLineBuffer = 512 };

// Blend modes.
enum {
  kIfeBlendOff = 0,
  kIfeBlendAdd = 1,               // ONE, ONE
  kIfeBlendAlpha = 2,             // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
  kIfeBlendInverseAlpha = 3,      // ONE_MINUS_SRC_ALPHA, SRC_ALPHA
  kIfeBlendColour = 4,            // SRC_COLOR, ONE_MINUS_SRC_COLOR
  kIfeBlendDarken = 5,            // ZERO, ONE_MINUS_SRC_COLOR
};

struct ife_layer {
  ShortString name;
  ShortString text2;  // stored, not used by the player
  ShortString text3;  // stored, not used by the player
  uint32_t texture;
  int32_t keyCount;
  uint8_t blend;
  ife_keys* keys;     // keyCount entries, owned by the layer
};

struct ife_interface {
  int32_t layerCount;
  int32_t header2;    // stored, not used by the player
  ife_layer* layers;  // layerCount entries, owned
};

// Frame-buffer texture slots for the layer names "BUF0.JPG" to "BUF7.JPG"; the demo puts
// its capture texture BUF0 in slot 0.
extern uint32_t ifeFrameBuffers[8];

// What a layer animation draws besides the show's frame buffers: the textures its loader
// lends it for the layer names "RT" (the scene engine's frame-buffer slot 0) and "GLOW"
// (the engine's glow texture), 0 where there is none, and the loader of its image files.
struct IfeTextures {
  uint32_t sceneFrameBuffer0 = 0;
  uint32_t sceneGlow = 0;
  TextureLoader_t load = TexCacheTryLoad;
  void (*release)(uint32_t texture) = TexCacheRelease;
};
// Whether a layer's name stands for a frame-buffer texture or plain white rather than an
// image file ("white.tga", "RT", "GLOW", "BUF...").
bool IfeLayerWithoutFile(std::string_view name);

// Loads the file and, layer by layer as the file goes, its textures (path prefix + "/" +
// name unless the prefix is empty). A file that cannot be opened or that is malformed
// stops the program with a message naming the file (and the line); so does a texture
// that cannot be loaded, whichever of the two comes first in the file.
void IfeLoad(ife_interface* dest, const ShortString& name, const ShortString& prefix);
// As IfeLoad with the given textures, but a file that cannot be opened, is malformed or
// names a texture that cannot be loaded answers -1 with the reason in error, naming the
// file ("File not found: " + name + "." for a file, or a texture, that is not there);
// dest is empty then and holds no texture. 0 when loaded.
int32_t IfeLoadChecked(ife_interface* dest, const ShortString& name, const ShortString& prefix,
                       const IfeTextures& textures, std::string* error);
// Gives the image-file textures of an animation loaded with the textures back, then frees it.
void IfeRelease(ife_interface* ife, const IfeTextures& textures);
// Draws every layer at the time, in file order. Layers without keys are skipped.
void IfeDraw(const ife_interface* ife, float time);

// The next used line of the file, logged and trimmed (cut to 255 characters); false at
// the end of the file. lineNumber, when given, counts every line read, comments included.
bool IfeReadLine(SYS_File_t* file, ShortString* dest, int32_t* lineNumber = nullptr);
// Field n (1-based) of a key line, trimmed; empty past the end of the line.
std::string_view IfeWord(std::string_view line, int32_t n);

// Called for each layer right after its name and second text are read; false, with the
// whole message in error, stops the reading there.
using IfeLayerHook = std::function<bool(ife_layer* layer, std::string* error)>;
// Reads the whole animation from an open file; without a hook it touches neither GL nor
// textures (texture fields are 0). On a malformed file (or a hook that says no) answers
// -1, leaves dest empty and describes the problem in error, naming the file and the
// line; else 0.
int32_t IfeParse(SYS_File_t* file, const char* name, ife_interface* dest, std::string* error,
                 const IfeLayerHook& hook = {});
// Releases what IfeParse or IfeLoad allocated (the demo itself keeps its animations).
void IfeFree(ife_interface* ife);

// The values of one layer at a time.
struct IfeValues {
  float angle, x, y, width, height, red, green, blue, alpha;
};
// Interpolates the layer's keys at the time; false for a layer without keys.
bool IfeEvaluate(const ife_layer& layer, float time, IfeValues* out);

// The unit's own loading animation and step counter: draws it at counter x 14.0845 and
// swaps the demo window's buffers (used by effect-project loaders, not by the show).
extern ife_interface ifeLoadingAnimation;
void IfeLoadingStep();
