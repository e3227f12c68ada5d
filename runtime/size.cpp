// The "WxH" size parser.
#include "runtime/size.h"

#include <charconv>

namespace {

// Splits a "WxH" text at its first x and accepts it only when both sides are whole numbers within
// the limits.
bool parseSide(std::string_view text, int32_t min, int32_t max, int32_t* side) {
  if (text.empty() || text[0] == '-') return false;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "640x480x2" leaves "480x2" for the height, and parsing
  // stops at its x.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
  *side = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool ParseSize(std::string_view text, int32_t* width, int32_t* height, int32_t min, int32_t max) {
  const size_t x = text.find_first_of("xX");
  int32_t w = 0, h = 0;
  if (x == std::string_view::npos || !parseSide(text.substr(0, x), min, max, &w) ||
      !parseSide(text.substr(x + 1), min, max, &h))
    return false;
  *width = w;
  *height = h;
  return true;
}
