// The font renderer against DejaVu Sans: layout and reported size, alignment,
// clipping at the image's edges, blending, encodings and the error codes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "tests/support/base_run.h"

namespace {

// The path doubles as the face's name: ftSetFont and FR_FindFace look it up by the same text that
// was given to FR_LoadFontFile.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// An image over a buffer with guard bytes on both sides, so writes outside it show.
class GuardedImage {
 public:
  GuardedImage(int32_t width, int32_t height, int32_t bits, int32_t subtype = TX_SUB_RGBA32)
      : buffer_(kGuard * 2 + size_t(width) * height * (bits / 8), 0) {
    // One loop fills both guards, the front one forwards and the back one from the end. The pixels
    // between them keep the zero fill, which Ink relies on to find what was drawn.
    for (size_t i = 0; i < kGuard; ++i) buffer_[i] = buffer_[buffer_.size() - 1 - i] = kPattern;
    image_ = txBitmap{};
    image_.type = TX_TYPE_RGB;
    image_.subtype = subtype;
    image_.width = width;
    image_.height = height;
    image_.bits = bits;
    image_.levels = 1;
    image_.imagesize[0] = width * height * (bits / 8);
    // The image points into this object's own buffer_, so a GuardedImage has to be used in place:
    // a copy would still draw into the first one's buffer.
    image_.image[0] = buffer_.data() + kGuard;
  }
  txBitmap* get() { return &image_; }
  int32_t channels() const { return image_.bits / 8; }
  // Rows are packed without padding, so in a 200-pixel-wide RGBA image channel 3 of pixel (3, 1)
  // is byte (200 + 3) * 4 + 3 = 815. Coordinates are not checked; callers stay inside the image.
  uint8_t at(int32_t x, int32_t y, int32_t channel) const {
    return image_.image[0][(size_t(y) * image_.width + x) * channels() + channel];
  }
  // Sees stray writes up to kGuard bytes before or after the pixels, which covers a few rows of
  // the images used here.
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (buffer_[i] != kPattern || buffer_[buffer_.size() - 1 - i] != kPattern) return false;
    return true;
  }
  // Leaves the guards out, so two images compare equal by their pixels alone.
  std::vector<uint8_t> Pixels() const {
    return std::vector<uint8_t>(buffer_.begin() + kGuard, buffer_.end() - kGuard);
  }
  // Columns and rows that hold any coverage in the given channel.
  struct Box {
    // The start values are reversed so that the first inked pixel replaces all four; right stays
    // -1 when nothing was drawn, which is what empty() tests.
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    bool empty() const { return right < 0; }
  };
  // Any non-zero byte counts as ink, however faint. Tests on RGBA images pass channel 3, the
  // alpha, which takes the coverage whatever the text's colour.
  Box Ink(int32_t channel) const {
    Box box;
    for (int32_t y = 0; y < image_.height; ++y)
      for (int32_t x = 0; x < image_.width; ++x)
        if (at(x, y, channel)) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }

 private:
  static constexpr size_t kGuard = 4096;
  // Differs from both the zero fill and full coverage, 0xFF, so the usual stray bytes change it.
  static constexpr uint8_t kPattern = 0xA5;
  std::vector<uint8_t> buffer_;
  txBitmap image_;
};

// Gives each test an initialised font library with kSans registered. Fonts made through Font()
// belong to the fixture, which frees them after the test; fonts a test makes with FR_NewFont it
// must free itself.
class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<BaseRun>(std::vector<std::string>{});
    ASSERT_EQ(ftInit(), 0);
    // Has to come before any Font() call, because ftSetFont only finds faces that are already
    // registered.
    ASSERT_EQ(FR_LoadFontFile(kSans), 0);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: fonts go while the library is still up, then
    // the library, then the base it runs on. The reference matters because FR_FreeFont takes the
    // pointer's address and clears it.
    for (FR_Font_t*& font : fonts_) FR_FreeFont(&font);
    ftDone();
    run_.reset();
  }
  FR_Font_t* Font(int32_t size, int32_t encoding = FR_ENC_UTF8, uint32_t colour = 0xFFFFFFFF,
                  int32_t horizontal = FR_ALIGN_LEFT, int32_t vertical = FR_ALIGN_TOP) {
    FR_Font_t* font = FR_NewFont(encoding, colour, horizontal, vertical);
    EXPECT_NE(font, nullptr);
    if (!font) return nullptr;
    // Stored before the face is set, so the font is freed even when ftSetFont fails.
    fonts_.push_back(font);
    EXPECT_EQ(ftSetFont(font, kSans, size, 100, 0), 0);
    return font;
  }

 private:
  std::unique_ptr<BaseRun> run_;
  std::vector<FR_Font_t*> fonts_;
};

TEST_F(FontTest, KnownStringFitsTheReportedSize) {
  GuardedImage image(256, 64, 32);
  int32_t width = 0, height = 0;
  ASSERT_EQ(FR_RenderText(Font(20), image.get(), "Velmora", &width, &height), 0);
  GuardedImage::Box ink = image.Ink(3);
  ASSERT_FALSE(ink.empty());
  // Left aligned: the first glyph's bitmap starts at column 0, the last one ends at the width.
  EXPECT_EQ(ink.left, 0);
  // The reported width counts the last glyph's whole advance, so the ink may stop a little short
  // of it; three pixels allow for the empty space on the right of the final letter.
  EXPECT_LE(ink.right, width);
  EXPECT_GE(ink.right, width - 3);
  // Height: twice the tallest glyph minus the smallest top bearing; for capitals and
  // lower-case letters of a 20-point face that is between one and two glyph heights.
  int32_t inkHeight = ink.bottom - ink.top + 1;
  EXPECT_GE(height, inkHeight);
  EXPECT_LE(height, 2 * inkHeight);
  EXPECT_TRUE(image.GuardsIntact());
}

// The text width FreeType's own metrics give: each glyph's advance in whole pixels, cut
// (cut) or rounded, plus the rounded kerning, minus the first glyph's left bearing.
int32_t ReferenceWidth(const char* text, int32_t size, bool cut) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return -1;
  // Stays -1 unless the face opens and takes the size, so a failed set-up cannot pass for the
  // width of an empty text.
  int32_t width = -1;
  // The size is in 1/64 points, and a resolution of 0 means 72 dpi, so one point is one pixel:
  // size 20 is passed as 1280.
  if (FT_New_Face(library, kSans, 0, &face) == 0 && FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 0, 0) == 0) {
    width = 0;
    FT_UInt previous = 0;
    for (const char* c = text; *c; ++c) {
      // Each char is taken as a code point, which holds for the plain ASCII texts this is called
      // with.
      const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(*c));
      // Without hinting the advance keeps its fraction, which is what lets cutting and rounding
      // differ. Rendering is needed too, as bitmap_left is read below.
      if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return -1;
      FT_Vector kerning{};
      if (previous && FT_HAS_KERNING(face)) FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning);
      const FT_Pos advance = face->glyph->advance.x;
      // Advances are in 1/64 pixel. For 680, or 10.6 pixels, cutting gives 680 >> 6 = 10 and
      // rounding (680 + 32) >> 6 = 11; the difference adds up over the text.
      width += int32_t(cut ? advance >> 6 : (advance + 32) >> 6) + int32_t((kerning.x + 32) / 64);
      // Taking off the first bearing matches the renderer, which puts the first glyph's ink at
      // column 0.
      if (c == text) width -= face->glyph->bitmap_left;
      previous = index;
    }
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return width;
}

TEST_F(FontTest, GlyphAdvancesCountWholePixels) {
  const char* const texts[] = {"Velmora", "iiiiiiii", "AVATAR Wave", "1234567890"};
  // The comparison proves something only where the two rules disagree, so the test counts those
  // cases among its 12 sizes and 4 texts and fails if there are none.
  int differing = 0;  // cases where rounding would give another width
  for (int32_t size = 9; size <= 31; size += 2)
    for (const char* text : texts) {
      GuardedImage image(1024, 64, 32);
      int32_t width = 0, height = 0;
      ASSERT_EQ(FR_RenderText(Font(size), image.get(), text, &width, &height), 0);
      const int32_t cut = ReferenceWidth(text, size, true);
      EXPECT_EQ(width, cut) << text << " at " << size;
      differing += cut != ReferenceWidth(text, size, false);
    }
  EXPECT_GT(differing, 0) << "no case tells cutting from rounding";
}

TEST_F(FontTest, BiggerSizeGivesBiggerText) {
  int32_t small = 0, big = 0, h = 0;
  GuardedImage a(512, 128, 32), b(512, 128, 32);
  ASSERT_EQ(FR_RenderText(Font(12), a.get(), "Setup", &small, &h), 0);
  ASSERT_EQ(FR_RenderText(Font(36), b.get(), "Setup", &big, &h), 0);
  // The size triples, but whole-pixel advances make the width grow unevenly, so only a factor of
  // two is asked for.
  EXPECT_GT(big, 2 * small);
}

// Both fonts use the one registered kSans face. Rendering small, big, then small again shows that
// the size is applied for each render: otherwise the third image would come out at size 30.
TEST_F(FontTest, FontsSharingAFaceKeepTheirOwnSizes) {
  FR_Font_t* small = Font(12);
  FR_Font_t* big = Font(30);
  GuardedImage first(300, 60, 8), second(300, 60, 8), again(300, 60, 8);
  int32_t w1 = 0, w2 = 0, w3 = 0, h = 0;
  ASSERT_EQ(FR_RenderText(small, first.get(), "Quality", &w1, &h), 0);
  ASSERT_EQ(FR_RenderText(big, second.get(), "Quality", &w2, &h), 0);
  ASSERT_EQ(FR_RenderText(small, again.get(), "Quality", &w3, &h), 0);
  EXPECT_GT(w2, w1);
  EXPECT_EQ(w3, w1);
  EXPECT_EQ(again.Pixels(), first.Pixels());
}

struct AlignCase {
  int32_t horizontal, vertical;
};

class FontAlignment : public FontTest, public testing::WithParamInterface<AlignCase> {};

TEST_P(FontAlignment, PlacesTheTextInsideTheImage) {
  const int32_t W = 300, H = 80;
  GuardedImage image(W, H, 32);
  FR_Font_t* font = Font(16, FR_ENC_UTF8, 0xFFFFFFFF, GetParam().horizontal, GetParam().vertical);
  int32_t width = 0, height = 0;
  ASSERT_EQ(FR_RenderText(font, image.get(), "Windowed", &width, &height), 0);
  GuardedImage::Box ink = image.Ink(3);
  ASSERT_FALSE(ink.empty());
  // The expected start is worked out from the reported width: with a width of 101, centred text
  // begins at (300 - 101) / 2 = 99, rounded down.
  int32_t start = GetParam().horizontal == FR_ALIGN_LEFT    ? 0
                  : GetParam().horizontal == FR_ALIGN_RIGHT ? W - width
                                                            : (W - width) / 2;
  EXPECT_EQ(ink.left, start);
  EXPECT_LE(ink.right, start + width);
  // Vertical placement goes by the font's line height, not by the height that FR_RenderText
  // reports, so the ink only has to lie inside the line's box and need not touch its top.
  int32_t line = FR_LineHeight(font);
  int32_t top = GetParam().vertical == FR_ALIGN_TOP      ? 0
                : GetParam().vertical == FR_ALIGN_BOTTOM ? H - line
                                                         : (H - line) / 2;
  EXPECT_GE(ink.top, top);
  EXPECT_LT(ink.bottom, top + line);
}

// Three pairs are enough to use each horizontal and each vertical alignment once.
INSTANTIATE_TEST_SUITE_P(Alignments, FontAlignment,
                         testing::Values(AlignCase{FR_ALIGN_LEFT, FR_ALIGN_TOP},
                                         AlignCase{FR_ALIGN_RIGHT, FR_ALIGN_BOTTOM},
                                         AlignCase{FR_ALIGN_CENTER, FR_ALIGN_CENTER}));

TEST_F(FontTest, ExplicitPositionMovesThePen) {
  GuardedImage image(200, 60, 32);
  FR_Font_t* font = Font(16);
  // Setting a position switches both alignments to FR_ALIGN_NONE; an alignment left in place would
  // compete with the given coordinates.
  ASSERT_EQ(FR_SetPosition(font, 37, 11), 0);
  EXPECT_EQ(font->horizontal, FR_ALIGN_NONE);
  EXPECT_EQ(font->vertical, FR_ALIGN_NONE);
  int32_t width = 0, height = 0;
  ASSERT_EQ(FR_RenderText(font, image.get(), "Hi", &width, &height), 0);
  GuardedImage::Box ink = image.Ink(3);
  // Exactly 37, because the first glyph's left bearing is dropped here as well; the top is only a
  // lower bound, since the letters may start below the top of the line.
  EXPECT_EQ(ink.left, 37);
  EXPECT_GE(ink.top, 11);
}

// Text wider or taller than the image, or placed partly outside it, is cut at the edges.
struct ClipCase {
  int32_t width, height, bits, x, y;
};

class FontClipping : public FontTest, public testing::WithParamInterface<ClipCase> {};

TEST_P(FontClipping, NeverWritesOutsideTheImage) {
  const ClipCase& c = GetParam();
  // The subtype has to agree with the bit depth, as the renderer refuses layouts it does not
  // support.
  GuardedImage image(c.width, c.height, c.bits, c.bits == 8 ? TX_SUB_GREY8 : c.bits == 24 ? TX_SUB_RGB24 : TX_SUB_RGBA32);
  FR_Font_t* font = Font(28);
  FR_SetPosition(font, c.x, c.y);
  int32_t width = 0, height = 0;
  ASSERT_EQ(FR_RenderText(font, image.get(), "The quick brown fox jumps over the lazy dog", &width, &height), 0);
  // Clipping affects the pixels only: the reported width is that of the whole text, even where the
  // image is one pixel wide.
  EXPECT_GT(width, c.width);
  EXPECT_TRUE(image.GuardsIntact());
}

// The cases cut the text at the right and bottom, at the left and top with negative positions, and
// in a single-pixel image, across all three pixel sizes.
INSTANTIATE_TEST_SUITE_P(Edges, FontClipping,
                         testing::Values(ClipCase{40, 10, 32, 0, 0}, ClipCase{40, 10, 24, -15, -20},
                                         ClipCase{33, 7, 8, 20, 3}, ClipCase{1, 1, 32, 0, -5},
                                         ClipCase{64, 64, 32, -400, 60}));

TEST_F(FontTest, UnsupportedImageFailsWith1005AndStaysUntouched) {
  for (auto [type, subtype] : {std::pair{5, 0x83F0}, {1, 4}, {4, 2}}) {
    // The buffer is a full 32-bit one whatever type is claimed below, so a renderer that drew
    // anyway would leave visible ink.
    GuardedImage image(64, 32, 32);
    image.get()->type = type;
    image.get()->subtype = subtype;
    int32_t width = -1, height = -1;
    EXPECT_EQ(FR_RenderText(Font(16), image.get(), "Hello", &width, &height), -1);
    EXPECT_EQ(errGetLastError(), TX_ERR_LAYOUT);
    EXPECT_TRUE(image.Ink(3).empty());
    EXPECT_TRUE(image.GuardsIntact());
  }
}

// Colours are written 0xRRGGBBAA, so 0xFF000080 is full red with alpha 128. Over black a fully
// covered pixel becomes 255 * 128 / 255 = 128 in red and ends with 128 in alpha.
TEST_F(FontTest, ColourAndAlphaAreBlended) {
  // Half-transparent red on a black RGBA image: red reaches about half, green and blue stay 0,
  // and the alpha channel takes the coverage.
  GuardedImage image(120, 40, 32);
  int32_t width = 0, height = 0;
  ASSERT_EQ(FR_RenderText(Font(24, FR_ENC_UTF8, 0xFF000080), image.get(), "III", &width, &height), 0);
  // Peaks are compared because pixels at the edges of the strokes are only partly covered; the
  // upright strokes of "III" supply fully covered ones.
  uint8_t maxRed = 0, maxGreen = 0, maxAlpha = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      maxRed = std::max(maxRed, image.at(x, y, 0));
      maxGreen = std::max({maxGreen, image.at(x, y, 1), image.at(x, y, 2)});
      maxAlpha = std::max(maxAlpha, image.at(x, y, 3));
    }
  EXPECT_NEAR(maxRed, 128, 2);
  EXPECT_EQ(maxGreen, 0);
  EXPECT_NEAR(maxAlpha, 128, 2);

  // On a grey image the one channel takes the colour's first byte.
  GuardedImage grey(120, 40, 8, TX_SUB_GREY8);
  ASSERT_EQ(FR_RenderText(Font(24, FR_ENC_UTF8, 0x40FFFFFF), grey.get(), "III", &width, &height), 0);
  uint8_t maxGrey = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 120; ++x) maxGrey = std::max(maxGrey, grey.at(x, y, 0));
  // With alpha 0xFF a fully covered pixel takes the colour's byte exactly, so no tolerance is
  // needed.
  EXPECT_EQ(maxGrey, 0x40);
}

// The same letters in each encoding render the same pixels.
TEST_F(FontTest, EncodingsConvertToTheSameGlyphs) {
  struct Text {
    int32_t encoding;
    std::string bytes;
  };
  auto render = [&](const Text& text) {
    GuardedImage image(200, 40, 32);
    int32_t width = 0, height = 0;
    // Only a pointer is passed, never a length, so the renderer has to find the end of the text by
    // the rules of the encoding.
    EXPECT_EQ(FR_RenderText(Font(18, text.encoding), image.get(), text.bytes.c_str(), &width, &height), 0);
    return image.Pixels();
  };
  // "Tű é" (u with double acute exists in ISO-8859-2 only; e acute in both).
  std::vector<uint8_t> utf8 = render({FR_ENC_UTF8, "T\xC5\xB1 \xC3\xA9"});
  std::vector<uint8_t> latin2 = render({FR_ENC_ISO88592, "T\xFB \xE9"});
  // Two bytes per character, high byte first: 00 54, 01 71, 00 20, 00 E9 and a two-byte zero as
  // terminator. The explicit length of 10 is needed because the string would otherwise stop at its
  // first zero byte.
  std::vector<uint8_t> ucs2 = render({FR_ENC_UCS2, std::string("\x00T\x01\x71\x00 \x00\xE9\x00\x00", 10)});
  EXPECT_EQ(latin2, utf8);
  EXPECT_EQ(ucs2, utf8);
  std::vector<uint8_t> latin1 = render({FR_ENC_ISO88591, "\xE9"});
  EXPECT_EQ(latin1, render({FR_ENC_UTF8, "\xC3\xA9"}));
  // Guards against an accent that is silently dropped, which the equalities above could not
  // reveal.
  EXPECT_NE(latin1, render({FR_ENC_UTF8, "e"}));
}

TEST_F(FontTest, MalformedUtf8RendersReplacementsWithoutOverrun) {
  // In order: a two-byte and a three-byte sequence cut short by the terminator, a well-formed
  // character beyond 16 bits, bytes that never occur in UTF-8, an overlong slash and a surrogate
  // half. The literal is split before "b" because b is a hex digit and would be read as part of
  // \xAF.
  for (const char* text : {"\xC3", "\xE2\x82", "\xF0\x9F\x98\x80", "\xFF\xFE", "a\xC0\xAF" "b", "\xED\xA0\x80"}) {
    GuardedImage image(100, 30, 32);
    int32_t width = 0, height = 0;
    EXPECT_EQ(FR_RenderText(Font(14), image.get(), text, &width, &height), 0) << text;
    EXPECT_GT(width, 0);
    EXPECT_TRUE(image.GuardsIntact());
  }
}

TEST_F(FontTest, EmptyTextChangesNothing) {
  GuardedImage image(50, 20, 32);
  // Starting from -1 shows that empty text writes zeros to both results rather than leaving them
  // alone.
  int32_t width = -1, height = -1;
  EXPECT_EQ(FR_RenderText(Font(14), image.get(), "", &width, &height), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(image.Ink(3).empty());
}

TEST_F(FontTest, RenderArgumentErrors) {
  GuardedImage image(50, 20, 32);
  int32_t width = 0, height = 0;
  FR_Font_t* font = Font(14);
  EXPECT_EQ(FR_RenderText(nullptr, image.get(), "a", &width, &height), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
  EXPECT_EQ(FR_RenderText(font, nullptr, "a", &width, &height), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
  EXPECT_EQ(FR_RenderText(font, image.get(), nullptr, &width, &height), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
  EXPECT_EQ(FR_RenderText(font, image.get(), "a", nullptr, &height), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
  // A font that never went through ftSetFont has no face and fails with its own code, not
  // FR_ERR_INVALID. It is not in the fixture's list, so it is freed here.
  FR_Font_t* faceless = FR_NewFont(FR_ENC_UTF8, 0xFFFFFFFF, 0, 3);
  EXPECT_EQ(FR_RenderText(faceless, image.get(), "a", &width, &height), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_NO_BACKEND);
  FR_FreeFont(&faceless);
  EXPECT_EQ(faceless, nullptr);
}

TEST_F(FontTest, FaceNamesMatchExactly) {
  FR_Font_t* font = FR_NewFont(FR_ENC_UTF8, 0xFFFFFFFF, 0, 3);
  ASSERT_NE(font, nullptr);
  // Both names could lead to the same file, but faces are found by comparing text, so a doubled
  // slash or a bare file name does not match.
  EXPECT_EQ(ftSetFont(font, "/usr/share/fonts/truetype/dejavu//DejaVuSans.ttf", 12, 100, 0), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_NO_FACE);
  EXPECT_EQ(ftSetFont(font, "DejaVuSans.ttf", 12, 100, 0), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_NO_FACE);
  EXPECT_EQ(font->face, nullptr);
  EXPECT_EQ(ftSetFont(font, kSans, 12, 800, 1), 0);
  EXPECT_NE(font->face, nullptr);
  // The font records the requested weight and slant even though the face it was given is the
  // regular one.
  EXPECT_EQ(font->weight, 800);
  EXPECT_EQ(font->italic, 1);
  FR_FreeFont(&font);
}

TEST_F(FontTest, LoadingRegistersEachFileOnce) {
  // SetUp has already loaded kSans, so the load below is a repeat: it succeeds and keeps the same
  // face object.
  FR_Face_t* face = FR_FindFace(kSans);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(FR_LoadFontFile(kSans), 0);
  EXPECT_EQ(FR_FindFace(kSans), face);
  EXPECT_EQ(face->scalable, 1);
  EXPECT_EQ(face->bold, 0);
  ASSERT_EQ(FR_LoadFontFile(kMono), 0);
  EXPECT_NE(FR_FindFace(kMono), face);
  EXPECT_EQ(FR_LoadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), 0);
  EXPECT_EQ(FR_FindFace("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")->bold, 1);
}

TEST_F(FontTest, LoadFailures) {
  EXPECT_EQ(FR_LoadFontFile("no-such-font.ttf"), -1);
  // For a file that cannot be opened only some error is required; a file that opens but holds no
  // font must give FR_ERR_NO_BACKEND.
  EXPECT_NE(errGetLastError(), 0);
  EXPECT_EQ(FR_FindFace("no-such-font.ttf"), nullptr);
  TempDir dir;
  WriteText(dir.path() / "broken.ttf", std::string(300, 'x'));
  // Written under dir.path() but loaded by its bare name, so this relies on the temporary
  // directory being the current one.
  EXPECT_EQ(FR_LoadFontFile("broken.ttf"), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_NO_BACKEND);
  EXPECT_EQ(FR_FindFace("broken.ttf"), nullptr);
  WriteText(dir.path() / "empty.ttf", "");
  EXPECT_EQ(FR_LoadFontFile("empty.ttf"), -1);
  EXPECT_EQ(FR_LoadFontFile(nullptr), -1);
  EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
}

TEST_F(FontTest, FontObjectsRefuseBadValues) {
  EXPECT_EQ(FR_NewFont(3, 0, 0, 3), nullptr);
  EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
  FR_Font_t* font = FR_NewFont(FR_ENC_ISO88592, 0x11223344, 0, 3);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->size, 10);
  struct Setter {
    int32_t (*set)(FR_Font_t*, int32_t);
    int32_t good, bad;
  };
  // Each setter gets a value it must take, then one just outside or beyond its range. The order
  // matters: the last good encoding is 20, and finding it afterwards shows that the refused -1
  // changed nothing.
  for (Setter s : {Setter{FR_SetEncoding, 30, 31}, Setter{FR_SetEncoding, 20, -1}, Setter{FR_SetHAlign, 2, 3},
                   Setter{FR_SetHAlign, 0, -1}, Setter{FR_SetVAlign, 4, 5}, Setter{FR_SetVAlign, 2, 1},
                   Setter{FR_SetItalic, 1, 2}, Setter{FR_SetWeight, 800, 1001}}) {
    EXPECT_EQ(s.set(font, s.good), 0);
    EXPECT_EQ(s.set(font, s.bad), -1);
    EXPECT_EQ(errGetLastError(), FR_ERR_INVALID);
    EXPECT_EQ(s.set(nullptr, s.good), -1);
  }
  EXPECT_EQ(font->encoding, 20);
  EXPECT_EQ(FR_SetColour(font, 0xAABBCCDD), 0);
  EXPECT_EQ(font->colour, 0xAABBCCDDu);
  EXPECT_EQ(FR_FreeFont(&font), 0);
  // The first call cleared the pointer, so a second one fails instead of freeing twice.
  EXPECT_EQ(FR_FreeFont(&font), -1);
}

TEST_F(FontTest, LineHeightFollowsTheSize) {
  int32_t previous = 0;
  for (int32_t size : {8, 12, 16, 24, 48}) {
    int32_t line = FR_LineHeight(Font(size));
    EXPECT_GT(line, previous);
    EXPECT_GT(line, size);
    // The extra 8 pixels give small sizes room for rounding: size 8 must stay below 24, size 48
    // below 104.
    EXPECT_LT(line, 2 * size + 8);
    previous = line;
  }
}

}  // namespace

namespace {

// The renderer's verbose lines show with its own switch or with "debug-all", never without.
TEST(FontLog, VerboseLinesFollowTheirSwitchOrDebugAll) {
  struct Case {
    std::vector<std::string> args;
    bool shown;
  } cases[] = {
      {{"-v"}, false},
      {{"-v", "-debug-fr"}, true},
      {{"-v", "-debug-all"}, true},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that no debug.log from the case before is read.
    TempDir dir;
    {
      // The inner block ends the run before the log is read, while the directory that holds the
      // log is still there.
      BaseRun run(c.args);
      ASSERT_EQ(ftInit(), 0);
      ftDone();
    }
    const std::string log = ReadText("debug.log");
    EXPECT_EQ(log.find("[fr][FR.cpp:") != std::string::npos, c.shown) << c.args.back() << "\n" << log;
  }
}

}  // namespace
