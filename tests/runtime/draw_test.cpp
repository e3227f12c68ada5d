// Easing, the vector lerp, the overlay font image and the glyph quads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/draw.h"

namespace {

TEST(Ease, ClampsTheFactorAndFollowsItsCurve) {
  const struct {
    int32_t curve;
    float factor, expected;
  } cases[] = {
      {kEaseLinear, 0.25f, 22.5f},
      {kEaseLinear, 1.5f, 60},
      {kEaseLinear, -0.5f, 10},
      {kEaseSineOut, 0.5f, 10 + 50 * std::sin(static_cast<float>(M_PI) / 4)},
      {kEaseSineOut, 1.5f, 60},
      {kEaseSineOut, -0.5f, 10},
      {kEaseSineIn, 0.5f, 10 + 50 * (1 - std::sin(static_cast<float>(M_PI) * 0.75f))},
      {kEaseSineIn, 1, 60},
      {kEaseSineIn, 0, 10},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Ease(c.curve, c.factor, 10, 60), c.expected, 1e-4) << "curve " << c.curve << " f " << c.factor;
  // Sine ease-out runs ahead of linear, sine ease-in behind it.
  EXPECT_GT(Ease(kEaseSineOut, 0.3f, 0, 1), 0.3f);
  EXPECT_LT(Ease(kEaseSineIn, 0.3f, 0, 1), 0.3f);
}

TEST(Lerp3, InterpolatesEachComponentAndClamps) {
  Vec3 a{0, 10, -4}, b{10, 20, 4};
  Vec3 mid = Lerp3(a, b, 0.5f);
  EXPECT_FLOAT_EQ(mid.x, 5);
  EXPECT_FLOAT_EQ(mid.y, 15);
  EXPECT_FLOAT_EQ(mid.z, 0);
  // A factor of 2 is held to 1, so the result is b itself and not a point beyond it.
  Vec3 past = Lerp3(a, b, 2);
  EXPECT_FLOAT_EQ(past.x, 10);
  EXPECT_FLOAT_EQ(past.z, 4);
}

// Glyph g of the font image as six strings of four characters, '#' for a lit texel.
std::vector<std::string> Glyph(const std::vector<uint8_t>& image, char c) {
  // The font starts at the space, character 32, with 16 glyphs to a row of the 64 texel wide
  // image. 'A' is 65 - 32 = 33, so its texels start at x 4, y 12.
  int g = c - 32;
  std::vector<std::string> rows;
  for (int y = 0; y < 6; ++y) {
    std::string row;
    for (int x = 0; x < 4; ++x) row += image[(6 * (g / 16) + y) * 64 + 4 * (g % 16) + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(FontImage, DecodesTheBitTableIntoGlyphs) {
  // The fill value 7 is neither 0 nor 255, so a texel the builder skips is caught by the last
  // loop.
  std::vector<uint8_t> image(64 * 64, 7);
  BuildFontImage(image.data());
  EXPECT_EQ(Glyph(image, 'A'), (std::vector<std::string>{"..#.", ".#.#", ".###", ".#.#", ".#.#", "...."}));
  EXPECT_EQ(Glyph(image, '1'), (std::vector<std::string>{"..#.", ".##.", "..#.", "..#.", ".###", "...."}));
  EXPECT_EQ(Glyph(image, 'F'), (std::vector<std::string>{".###", ".#..", ".##.", ".#..", ".#..", "...."}));
  EXPECT_EQ(Glyph(image, ' '), (std::vector<std::string>(6, "....")));
  // 96 glyphs in rows of 16 make six rows of six texels; everything from texel row 36 down must be
  // cleared.
  for (int i = 36 * 64; i < 64 * 64; ++i) ASSERT_EQ(image[i], 0) << i;
  for (uint8_t texel : image) ASSERT_TRUE(texel == 0 || texel == 255);
}

TEST(GlyphQuad, PlacesCellsAndPicksTheGlyphsTexels) {
  GlyphCorner q[4];
  GlyphQuad('A', 0, 1, 1, q);  // 'A' is glyph 33: column 1, row 2
  EXPECT_FLOAT_EQ(q[0].u, 0.0625f);
  EXPECT_FLOAT_EQ(q[0].v, 0.1875f);
  EXPECT_FLOAT_EQ(q[0].x, -0.99f);
  EXPECT_FLOAT_EQ(q[0].y, 0.98f);
  EXPECT_FLOAT_EQ(q[2].u, 0.125f);
  EXPECT_FLOAT_EQ(q[2].v, 0.28125f);
  EXPECT_FLOAT_EQ(q[2].x, -0.98f);
  EXPECT_FLOAT_EQ(q[2].y, 0.96f);
  EXPECT_FLOAT_EQ(q[1].x, q[2].x);
  EXPECT_FLOAT_EQ(q[3].y, q[2].y);

  GlyphQuad('A', 1, 0.5f, -0.25f, q);  // raw positions
  EXPECT_FLOAT_EQ(q[0].x, 0.5f);
  EXPECT_FLOAT_EQ(q[0].y, -0.25f);
  EXPECT_FLOAT_EQ(q[2].x, 0.51f);
  EXPECT_FLOAT_EQ(q[2].y, -0.27f);
}

TEST(GlyphQuad, CharactersOutsideTheFontAreBlanks) {
  GlyphCorner blank[4], q[4];
  GlyphQuad(' ', 0, 3, 4, blank);
  for (uint8_t c : {uint8_t{0}, uint8_t{31}, uint8_t{128}, uint8_t{255}}) {
    GlyphQuad(c, 0, 3, 4, q);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(q[k].u, blank[k].u) << int{c};
      EXPECT_FLOAT_EQ(q[k].v, blank[k].v) << int{c};
    }
  }
  // 127 - 32 = 95 = 5 * 16 + 15, hence u = 60 / 64 and v = 30 / 64.
  GlyphQuad(127, 0, 0, 0, q);  // the last glyph: column 15, row 5
  EXPECT_FLOAT_EQ(q[0].u, 0.9375f);
  EXPECT_FLOAT_EQ(q[0].v, 0.46875f);
}

}  // namespace
