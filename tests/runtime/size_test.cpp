// The one "WxH" parser of the show, the player and the scene tool.
#include "runtime/size.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SizeCase {
  const char* text;
  // Both limits are inclusive and apply to each side: with 16 and 8192 as limits, 16x16 and
  // 8192x8192 pass, while 15x100 and 8193x100 fail.
  int32_t min, max;
  bool parsed;
  int32_t width, height;  // as left by the parser; a failure leaves the starting 7x9
};

// "20x-0" has 0 as its lower limit, so the sign alone makes it fail. "99999999999x100" does not
// fit 32 bits and must not wrap into the range.
const SizeCase kSizes[] = {
    {"320x180", 16, 8192, true, 320, 180},
    {"640X480", 16, 8192, true, 640, 480},
    {"16x16", 16, 8192, true, 16, 16},
    {"8192x8192", 16, 8192, true, 8192, 8192},
    {"1x1", 1, 8192, true, 1, 1},
    {"15x100", 16, 8192, false, 7, 9},
    {"100x15", 16, 8192, false, 7, 9},
    {"8193x100", 16, 8192, false, 7, 9},
    {"0x0", 1, 8192, false, 7, 9},
    {"-20x100", 1, 8192, false, 7, 9},
    {"+20x100", 1, 8192, false, 7, 9},
    {"20x-0", 0, 8192, false, 7, 9},
    {"99999999999x100", 1, 8192, false, 7, 9},
    {"320", 16, 8192, false, 7, 9},
    {"x180", 16, 8192, false, 7, 9},
    {"320x", 16, 8192, false, 7, 9},
    {"320x180x2", 16, 8192, false, 7, 9},
    {"320*180", 16, 8192, false, 7, 9},
    {" 320x180", 16, 8192, false, 7, 9},
    {"320x180 ", 16, 8192, false, 7, 9},
    {"32.5x180", 16, 8192, false, 7, 9},
    {"", 16, 8192, false, 7, 9},
};

TEST(ParseSize, AcceptsOnlyWholeSidesWithinTheLimits) {
  for (const SizeCase& c : kSizes) {
    // A failure may not write either side: "320x" has a valid width, but the width must still be 7
    // afterwards.
    int32_t width = 7, height = 9;
    EXPECT_EQ(ParseSize(c.text, &width, &height, c.min, c.max), c.parsed) << '"' << c.text << '"';
    EXPECT_EQ(width, c.width) << '"' << c.text << '"';
    EXPECT_EQ(height, c.height) << '"' << c.text << '"';
  }
}

}  // namespace
