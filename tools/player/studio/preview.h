// The studio's preview pictures: the frame just drawn read back from GL, scaled down to
// the width a page asks for (keeping the aspect), and encoded as JPEG with libjpeg.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kPreviewWidth = 320;

// RGB pixels, top row first.
struct StudioPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The back buffer's pixels of the frame just drawn.
StudioPicture StudioReadFrame(int32_t width, int32_t height);
// The picture averaged down to the width (never wider than it is), the height in proportion
// (at least 1).
StudioPicture StudioScale(const StudioPicture& picture, int32_t width);
// The picture as a baseline JPEG; "" when libjpeg fails.
std::string StudioJpeg(const StudioPicture& picture, int32_t quality = 80);
