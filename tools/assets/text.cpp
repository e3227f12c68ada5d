/*
 * Turns a line of UTF-8 into a coverage mask by walking its glyphs with FreeType. Measuring and
 * drawing share one walk, Layout, so the mask's width and the glyph positions agree. The walk sets
 * the pixel size on the font's face, which is shared state, and a Font must have been opened
 * successfully first.
 */
#include "tools/assets/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <vector>

namespace gen {

namespace {

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the lead byte's payload bits: C2 B7 gives 0xC2 & 0x1F = 2, then (2 << 6) | 0x37 =
    // 0xB7, the middle dot.
    uint32_t code = extra == 0 ? c : (c & (0x3F >> extra));
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    out.push_back(code);
  }
  return out;
}

FT_Face FaceOf(const Font& font) { return static_cast<FT_Face>(font.Face()); }

int32_t LoadFlags(const TextStyle& style) {
  return style.monochrome ? (FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) : (FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
}

// Walks the line: calls place(glyph slot, pen x in pixels) for every character.
template <typename Place>
double Layout(const Font& font, const std::string& text, const TextStyle& style, Place place) {
  FT_Face face = FaceOf(font);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(style.size)));
  const std::vector<uint32_t> codes = DecodeUtf8(text);
  double pen = 0;
  FT_UInt previous = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, codes[i]);
    // Glyph 0 means the font lacks the character, so it takes no part in kerning. Distances are in
    // 1/64 pixel: -96 moves the pen back 1.5.
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x / 64.0;
    }
    // A glyph that fails to load is skipped without an advance.
    if (FT_Load_Glyph(face, glyph, LoadFlags(style)) != 0) continue;
    place(face->glyph, pen);
    pen += face->glyph->advance.x / 64.0;
    if (i + 1 < codes.size()) pen += style.tracking;
    previous = glyph;
  }
  return pen;
}

}  // namespace

Font::~Font() {
  // The face goes before the library that owns it.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool Font::Open(const std::string& path, std::string* error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    *error = "cannot start FreeType";
    return false;
  }
  // Stored before the face is opened, so the destructor releases the library even if the font file
  // fails.
  library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    *error = "cannot open the font " + path;
    return false;
  }
  face_ = face;
  return true;
}

double TextWidth(const Font& font, const std::string& text, const TextStyle& style) {
  return Layout(font, text, style, [](FT_GlyphSlot, double) {});
}

Mask SetText(const Font& font, const std::string& text, const TextStyle& style, int pad, int* baseline) {
  FT_Face face = FaceOf(font);
  // Must precede the metrics below: measuring also sets the pixel size they depend on.
  const double width = TextWidth(font, text, style);
  const int ascent = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
  // FreeType's descender is negative below the baseline, hence the sign change.
  const int descent = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
  Mask mask(static_cast<int>(std::ceil(width)) + 2 * pad, ascent + descent + 2 * pad);
  *baseline = pad + ascent;
  Layout(font, text, style, [&](FT_GlyphSlot slot, double pen) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = pad + static_cast<int>(std::lround(pen)) + slot->bitmap_left;
    const int top = *baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        float v;
        const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        // One-bit rows pack eight pixels per byte, leftmost in the high bit: column 10 is byte 1,
        // mask 0x20.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (line[col >> 3] & (0x80 >> (col & 7))) ? 1.f : 0.f;
        else
          v = line[col] / 255.f;
        const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
        // Glyphs may overhang their advance; whatever falls outside the mask is cut off.
        if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
        // Overlapping neighbours add up, capped at full coverage.
        mask.At(x, y) = std::fmin(1.f, mask.At(x, y) + v);
      }
  });
  return mask;
}

}  // namespace gen
