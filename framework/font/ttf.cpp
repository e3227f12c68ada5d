// The TrueType backend: faces opened from memory with FreeType, glyphs loaded
// unhinted and rendered to 8-bit coverage, laid out on one line with kerning and
// blended into the image with the font's colour. Pixels outside the image are skipped.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/font/ttf.h"
#include "framework/image/TL.h"

namespace {

// Turns one line of text into blended pixels with FreeType. FR_AddFontFace opens a face and fills
// its flags; FR_Render then makes two passes, first loading every glyph and adding up the width,
// then placing and blending them. The split is needed because right and centre alignment depend on
// the full width, and it leaves the image untouched when a glyph fails. All faces share this one
// library handle, so TtfInit has to run before a face is opened, and faces are removed before
// TtfDone.
FT_Library library = nullptr;

// One laid-out glyph ("cache").
struct GlyphSlot {
  // Owned by the slot and freed by ReleaseGlyphs; null until LoadGlyph has succeeded for this
  // character.
  FT_BitmapGlyph glyph;
  int32_t left, top;  // bearings in pixels
  // An advance of 10 with a left bearing of 1 is stored as 9; FR_Render adds the bearing back for
  // every glyph but the first.
  int32_t advance;    // pen advance in whole pixels minus the left bearing
  int32_t kerning;    // towards the previous glyph, in pixels
};

int32_t TtfInit() {
  if (library) return 0;
  if (FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    return errFail(FR_ERR_FREETYPE);
  }
  return 0;
}

int32_t TtfDone() {
  if (library && FT_Done_FreeType(library) != 0) {
    // The handle is dropped even on failure, so a later TtfInit starts a new library.
    library = nullptr;
    return errFail(FR_ERR_FREETYPE);
  }
  library = nullptr;
  return 0;
}

void TtfRemoveFace(FR_Face_t* face) {
  if (face->face) FT_Done_Face(face->face);
  // Cleared so that a second removal does not close the same FreeType face twice.
  face->face = nullptr;
}

void LogFaceDetails(const FR_Face_t* face) {
  SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", "New font: '%s' (b: %d i: %d s: %d k: %d)\n", face->name, face->bold,
          face->italic, face->scalable, face->kerning);
  if (FT_IS_FIXED_WIDTH(face->face)) SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " ! added font is fixed width\n");
  SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " - encodings:\n");
  for (FT_Int i = 0; i < face->face->num_charmaps; ++i) {
    FT_Encoding tag = face->face->charmaps[i]->encoding;
    // FreeType packs an encoding tag as four characters, the first in the top byte, as in 'unic'.
    // The array has no terminator, hence the %.4s below.
    char text[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                    static_cast<char>(tag)};
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", "   - %.4s\n", text);
  }
}

// Bytes per pixel of an image the renderer can write, or 0.
int32_t PixelSize(const txBitmap* image) {
  if (image->type < 0 || image->type > 3 || image->subtype > 3) return 0;
  if (image->bits != 8 && image->bits != 24 && image->bits != 32) return 0;
  if (image->width <= 0 || image->height <= 0 || !image->image[0]) return 0;
  // Computed in 64 bits so that large dimensions do not overflow. A 100 by 50 image of 24 bits
  // needs 15000 bytes; one that states fewer is refused, because BlendGlyph checks coordinates
  // only and relies on this test for the buffer size.
  int64_t needed = int64_t(image->width) * image->height * (image->bits / 8);
  if (needed > image->imagesize[0]) return 0;
  return image->bits / 8;
}

// Line height rule: the face's bounding box scaled for a character of `size` points,
// sized through the Windows metrics of the OS/2 table when there is one.
int32_t LineHeight(FT_Face face, int32_t size) {
  // For size 10, d is floor(7.65) + 1 = 8. With 2048 units per em and Windows metrics adding up to
  // 2560, p is 8 * 2048 / 2560 = 6.4. A box from -500 to 2000 then gives floor(7.25) -
  // floor(-2.56) + 5 = 7 + 3 + 5 = 15.
  double d = std::floor(size * 0.7654320987654321) + 1;
  double units = face->units_per_EM ? face->units_per_EM : 1;
  double p = 1;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hori = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // Without an OS/2 table p stays 1. The horizontal header is consulted only when the table exists
  // but its two metrics add up to zero.
  if (!os2) {
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " ! Warning: pOS2 table is NULL.\n");
  } else if (int32_t e = int32_t(os2->usWinAscent) + os2->usWinDescent; e != 0) {
    p = d * units / e;
  } else if (!hori) {
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " ! Warning: pHori table is NULL.\n");
  } else if (int32_t h = hori->Ascender - hori->Descender; h != 0) {
    p = d * units / h;
  }
  return int32_t(std::floor(face->bbox.yMax * p / units + 1) - std::floor(face->bbox.yMin * p / units - 1)) + 5;
}

// Slots after a failed glyph still hold null and are skipped, so a partly loaded line can be
// released the same way.
void ReleaseGlyphs(std::vector<GlyphSlot>& slots) {
  for (GlyphSlot& slot : slots)
    if (slot.glyph) FT_Done_Glyph(reinterpret_cast<FT_Glyph>(slot.glyph));
  slots.clear();
}

// Loads and renders one character into a bitmap glyph; -1 with error 10 on failure.
int32_t LoadGlyph(FR_Face_t* face, uint16_t code, FT_UInt previous, GlyphSlot* slot, FT_UInt* index) {
  FT_Face ft = face->face;
  *index = FT_Get_Char_Index(ft, code);
  if (FT_Load_Glyph(ft, *index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return errFail(FR_ERR_INVALID);
  // Index 0 stands for no previous glyph, so the first character gets no kerning, nor does one
  // that follows a character missing from the face.
  if (face->kerning && previous) {
    FT_Vector delta{};
    if (FT_Get_Kerning(ft, previous, *index, FT_KERNING_DEFAULT, &delta) == 0)
      slot->kerning = int32_t((delta.x + 32) / 64);
  }
  // FT_LOAD_RENDER should already have left a bitmap; this covers a glyph still in another format.
  if (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " ! FT_Render_Glyph 0x%04x (char '%c') failed.\n", code,
              code < 128 ? code : '?');
    return errFail(FR_ERR_INVALID);
  }
  FT_Glyph glyph = nullptr;
  // The face has a single glyph slot that the next load overwrites, so each glyph is copied out.
  // The advance below is read from that slot and must therefore be taken before another character
  // is loaded.
  if (FT_Get_Glyph(ft->glyph, &glyph) != 0) return errFail(FR_ERR_INVALID);
  if (glyph->format != FT_GLYPH_FORMAT_BITMAP) {
    FT_Done_Glyph(glyph);
    return errFail(FR_ERR_INVALID);
  }
  slot->glyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
  slot->left = slot->glyph->left;
  slot->top = slot->glyph->top;
  // Whole pixels of the 26.6 advance, cut (only the kerning is rounded).
  slot->advance = int32_t(ft->glyph->advance.x >> 6) - slot->left;
  return 0;
}

// Coverage 0..255 of pixel (x, y) of a glyph bitmap (grey or one bit per pixel).
int32_t Coverage(const FT_Bitmap& bitmap, int32_t x, int32_t y) {
  const uint8_t* row = bitmap.buffer + int64_t(y) * bitmap.pitch;
  // A negative pitch means the rows are stored bottom up, so row y lies rows - 1 - y rows from the
  // start of the buffer.
  if (bitmap.pitch < 0) row = bitmap.buffer + int64_t(bitmap.rows - 1 - y) * -bitmap.pitch;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      // Grey levels are stretched to 0..255: with 5 levels a value of 2 becomes 2 * 255 / 4 = 127.
      return bitmap.num_grays > 1 ? row[x] * 255 / (bitmap.num_grays - 1) : row[x];
    // Eight pixels share a byte, leftmost in the top bit: x = 10 tests bit 0x20 of byte 1.
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    default: return 0;
  }
}

void BlendPixel(uint8_t* pixel, int32_t channels, uint32_t colour, int32_t coverage) {
  // Coverage is scaled by the colour's alpha: 128 with alpha 128 gives a weight of 64 out of 255.
  // White over a black channel then stores 255 * 64 / 255 = 64.
  int32_t n = coverage * int32_t(colour & 0xFF) / 255;
  for (int32_t k = 0; k < channels && k < 3; ++k) {
    // Channel k takes the k-th byte from the top, so an 8-bit image uses the top byte of the
    // colour alone.
    int32_t c = (colour >> (24 - 8 * k)) & 0xFF;
    pixel[k] = uint8_t((c * n + pixel[k] * (255 - n)) / 255);
  }
  // Alpha moves towards 255 by the same weight, so drawing on a transparent image makes the text
  // opaque where it is covered.
  if (channels == 4) pixel[3] = uint8_t((pixel[3] * (255 - n) + n * 255) / 255);
}

void BlendGlyph(txBitmap* image, int32_t channels, uint32_t colour, const GlyphSlot& slot, int32_t penX,
                int32_t baseline) {
  const FT_Bitmap& bitmap = slot.glyph->bitmap;
  for (int32_t r = 0; r < int32_t(bitmap.rows); ++r) {
    // The top bearing counts upwards from the baseline: with a baseline of 20 and a top of 9 the
    // first bitmap row lands on row 11.
    int32_t y = baseline - slot.top + r;
    if (y < 0 || y >= image->height) continue;
    for (int32_t col = 0; col < int32_t(bitmap.width); ++col) {
      int32_t x = penX + col;
      if (x < 0 || x >= image->width) continue;
      int32_t c = Coverage(bitmap, col, r);
      if (c <= 0) continue;
      BlendPixel(image->image[0] + (int64_t(y) * image->width + x) * channels, channels, colour, c);
    }
  }
}

int32_t HorizontalStart(const FR_Font_t* font, const txBitmap* image, int32_t textWidth) {
  switch (font->horizontal) {
    case FR_ALIGN_LEFT: return 0;
    // A text wider than the image gives a negative start, and BlendGlyph skips the columns left of
    // the edge.
    case FR_ALIGN_RIGHT: return image->width - textWidth;
    case FR_ALIGN_CENTER: return (image->width - textWidth) / 2;
    default: return font->x;
  }
}

int32_t VerticalStart(const FR_Font_t* font, const txBitmap* image, int32_t lineHeight) {
  switch (font->vertical) {
    case FR_ALIGN_CENTER: return (image->height - lineHeight) / 2;
    case FR_ALIGN_TOP: return 0;
    case FR_ALIGN_BOTTOM: return image->height - lineHeight;
    default: return font->y;
  }
}

// FreeType takes sizes in 1/64 point, so 10 is passed as 640, and a zero resolution means 72 dpi,
// which makes a point one pixel. The size belongs to the face, which several fonts may share, so
// it is set again before each use.
void SetSize(FR_Face_t* face, int32_t size) {
  if (face->scalable)
    FT_Set_Char_Size(face->face, 0, FT_F26Dot6(size) * 64, 0, 0);
  else
    SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", "!!!! WARNING : unable to set font size.\n");
}

}  // namespace

const FR_Backend_t fr_ttfBackend = {"TrueType (FreeType 2)", TtfInit, TtfDone, FR_AddFontFace, TtfRemoveFace,
                                    FR_Render};

int32_t FR_AddFontFace(FR_Face_t* face) {
  if (!library || !face || !face->data) return errFail(FR_ERR_INVALID);
  FT_Face ft = nullptr;
  // FreeType does not copy the buffer, so face->data has to outlive the opened face.
  if (FT_New_Memory_Face(library, face->data, face->size, 0, &ft) != 0) return errFail(FR_ERR_INVALID);
  face->face = ft;
  face->bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0;
  face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
  face->scalable = FT_IS_SCALABLE(ft) ? 1 : 0;
  face->kerning = FT_HAS_KERNING(ft) ? 1 : 0;
  LogFaceDetails(face);
  // LoadGlyph looks characters up by their Unicode value, which needs this charmap.
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
  return 0;
}

int32_t FR_LineHeight(FR_Font_t* font) {
  errClear();
  if (!font) return errFail(FR_ERR_INVALID);
  if (!font->face || !font->face->face) return errFail(FR_ERR_NO_BACKEND);
  SetSize(font->face, font->size);
  return LineHeight(font->face->face, font->size);
}

int32_t FR_Render(FR_Font_t* font, txBitmap* image, const char* text, int32_t* width, int32_t* height) {
  int32_t channels = PixelSize(image);
  if (channels == 0) return errFail(TX_ERR_LAYOUT);
  FR_Face_t* face = font->face;
  SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " - rendering: %s...\n", font->encoding == FR_ENC_UCS2 ? "(UCS-2)" : text);
  SetSize(face, font->size);
  int32_t lineHeight = LineHeight(face->face, font->size);

  std::vector<uint16_t> codes;
  if (FR_TextToUCS2(font->encoding, text, &codes) != 0) return -1;
  std::vector<GlyphSlot> slots(codes.size(), GlyphSlot{});

  // Two glyphs with advance 10 and bearing 1, kerned by -1, give 9 + (9 - 1 + 1) = 18.
  int32_t textWidth = 0, tallest = 0, smallestTop = 0;
  FT_UInt previous = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    FT_UInt index = 0;
    if (LoadGlyph(face, codes[i], i ? previous : 0, &slots[i], &index) != 0) {
      ReleaseGlyphs(slots);
      return -1;
    }
    previous = index;
    // The pen's travel: the first glyph starts at its bitmap, later ones add kerning and bearing.
    textWidth += slots[i].advance + (i ? slots[i].kerning + slots[i].left : 0);
    tallest = std::max(tallest, int32_t(slots[i].glyph->bitmap.rows));
    // Zero doubles as "none yet", so glyphs with a top of 0 do not count. With a tallest bitmap of
    // 12 rows and a smallest top of 9 the reported height is 24 - 9 = 15.
    if (slots[i].top != 0 && (smallestTop == 0 || slots[i].top < smallestTop)) smallestTop = slots[i].top;
  }
  *width = textWidth;
  *height = 2 * tallest - smallestTop;
  SYS_LOG(SYS_VERBOSE(fr_verbose), "[fr][ttf]", " - bitmap size: %dx%d, top: %d\n", *width, *height, smallestTop);

  int32_t penX = HorizontalStart(font, image, textWidth);
  // The baseline lies below the line's start by the tallest bitmap, while the alignment itself
  // uses the face's line height and not the height reported to the caller.
  int32_t baseline = VerticalStart(font, image, lineHeight) + tallest;
  for (size_t i = 0; i < slots.size(); ++i) {
    // These steps must match the sum in the first pass, or aligned text would drift from its
    // computed width.
    if (i) penX += slots[i].kerning + slots[i].left;
    BlendGlyph(image, channels, font->colour, slots[i], penX, baseline);
    penX += slots[i].advance;
  }
  ReleaseGlyphs(slots);
  return 0;
}
