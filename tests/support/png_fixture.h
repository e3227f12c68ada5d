// PNG files made directly with libpng, for fixtures in layouts the project's own writer
// does not produce (palettes, 16-bit samples, grey with alpha). Valid input only.
#pragma once
#include <png.h>

#include <cstdint>
#include <vector>

struct PngBuffer {
  std::vector<uint8_t> data;
};

inline void PngAppend(png_structp png, png_bytep bytes, png_size_t count) {
  auto* out = (PngBuffer*)png_get_io_ptr(png);
  out->data.insert(out->data.end(), bytes, bytes + count);
}

// Rows of pixels are given top first, tightly packed, 16-bit samples high byte first.
inline std::vector<uint8_t> EncodePng(int32_t width, int32_t height, int32_t depth, int32_t colourType,
                                      const std::vector<uint8_t>& pixels, const std::vector<png_color>& palette = {}) {
  PngBuffer out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngAppend, nullptr);
  png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), (int)palette.size());
  png_write_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  for (int32_t y = 0; y < height; y++) png_write_row(png, pixels.data() + rowBytes * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.data;
}
