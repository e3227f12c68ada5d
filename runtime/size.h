// A size written "WxH" (as in -size 640x480): two whole decimal numbers, without signs or
// spaces, parted by one "x" or "X", each side within the caller's limits.
#pragma once
#include <cstdint>
#include <string_view>

// True with *width and *height set when the text is a size with both sides from min to max;
// false, with both left as they were, otherwise.
bool ParseSize(std::string_view text, int32_t* width, int32_t* height, int32_t min, int32_t max);
