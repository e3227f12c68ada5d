// Drawing and easing helpers shared by the scenes, the loading screen and the debug
// overlay: the built-in 4x6 pixel font with its glyph and text routines, the clamped
// easing function and its vector form, and the two-tone cube. Drawing goes through the
// runtime's GL entry points in immediate mode.
#pragma once
#include <cstdint>
#include <string_view>

// Easing curves.
enum { kEaseLinear = 0, kEaseSineOut = 1, kEaseSineIn = 2 };

struct Vec3 {
  float x, y, z;
};

// The factor is clamped to [0, 1]; curves other than 0, 1 and 2 act as linear.
float Ease(int32_t curve, float factor, float from, float to);
// Component-wise linear Ease from a to b.
Vec3 Lerp3(const Vec3& a, const Vec3& b, float factor);

// ---- Overlay font ----
enum { kFontTableSize = 288, kFontTextureSize = 64, kFontGlyphRows = 36 };
extern const uint8_t kFontTable[kFontTableSize];
// Fills a 64x64 luminance image (row y at offset 64 y): 255 where the font bit is set, 0
// elsewhere; rows 36 to 63 are cleared.
void BuildFontImage(uint8_t image[kFontTextureSize * kFontTextureSize]);

// One corner of a glyph quad: texture coordinate and position.
struct GlyphCorner {
  float u, v, x, y;
};
// The four corners of a glyph quad in drawing order. With raw 0, x and y count character
// cells (100 columns, 50 rows over the normalized device square); else they are positions.
void GlyphQuad(uint8_t character, int32_t raw, float x, float y, GlyphCorner corners[4]);

// The caller binds the font texture, enables texturing and sets colour and blending.
void DrawGlyph(uint8_t character, int32_t raw, float x, float y);
void DrawText(std::string_view text, int32_t raw, float x, float y);

// A cube from -1 to 1 in each axis: the +z face in the front grey, the others in the side grey.
void DrawCube(float frontGrey, float sideGrey);
// The unit cube's sides in DrawCube's order and corner order: side 0 is the front.
struct CubeFace {
  float normal[3];
  float corners[4][3];
};
extern const CubeFace kCubeFaces[6];
