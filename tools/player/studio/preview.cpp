// Preview pictures: glReadPixels, a box filter, libjpeg's compressor into memory.
#include "tools/player/studio/preview.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "runtime/gl.h"

namespace {

// Makes a JPEG of the drawn frame in three steps that callers chain: StudioReadFrame copies the
// pixels out of GL, StudioScale averages them down, and StudioJpeg encodes them. The picture
// passes between them as tightly packed RGB rows, top row first. Only the first step touches GL,
// so it alone needs the current context. An error inside libjpeg jumps back into compress through
// JpegFailure and ends as an empty string.
struct JpegFailure {
  // Must stay the first member: jpegFailed gets a pointer to it and casts that to the whole
  // JpegFailure.
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->back, 1); }

// Stands in for libjpeg's own handler, which would print warnings to stderr.
void jpegQuiet(j_common_ptr, int) {}

// libjpeg leaves its errors through longjmp, so nothing with a destructor may live here.
bool compress(const StudioPicture& picture, int32_t quality, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFailed;
  failure.manager.emit_message = jpegQuiet;
  // Set before jpeg_create_compress, since that call can already fail; a longjmp lands here with 1
  // and takes this branch.
  if (setjmp(failure.back)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE holds the quantization tables to 8-bit values, which a baseline JPEG requires.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines moves next_scanline on, so the loop needs no counter of its own. The
    // cast is there because JSAMPROW is not const, though the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(&picture.rgb[size_t(info.next_scanline) * picture.width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

StudioPicture StudioReadFrame(int32_t width, int32_t height) {
  StudioPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  std::vector<uint8_t> rows(picture.rgb.size());
  // GL pads rows to a multiple of 4 bytes by default: at width 321 a row of 963 bytes would take
  // 964 and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = size_t(width) * 3;
  // GL gives the bottom row first, so the rows are copied in reverse order.
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(&rows[size_t(height - 1 - y) * stride], stride, &picture.rgb[size_t(y) * stride]);
  return picture;
}

StudioPicture StudioScale(const StudioPicture& picture, int32_t width) {
  width = std::clamp(width, 1, std::max(1, picture.width));
  if (width == picture.width || picture.height == 0) return picture;
  // The product is taken in 64 bits and the result held to at least 1: 1920x1080 at width 320
  // gives 180, while 1000x2 at width 100 would give 0.
  const int32_t height = std::max(1, static_cast<int32_t>(int64_t(picture.height) * width / picture.width));
  StudioPicture out{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int32_t y = 0; y < height; ++y) {
    const int32_t y0 = int32_t(int64_t(y) * picture.height / height);
    const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * picture.height / height));
    for (int32_t x = 0; x < width; ++x) {
      // Neighbouring boxes meet without gap or overlap even when the sizes do not divide: 5
      // columns to 2 gives columns 0-1 and 2-4.
      const int32_t x0 = int32_t(int64_t(x) * picture.width / width);
      const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * picture.width / width));
      uint32_t sum[3] = {0, 0, 0};
      for (int32_t sy = y0; sy < y1; ++sy)
        for (int32_t sx = x0; sx < x1; ++sx)
          for (int32_t c = 0; c < 3; ++c) sum[c] += picture.rgb[(size_t(sy) * picture.width + sx) * 3 + c];
      const uint32_t count = uint32_t(y1 - y0) * uint32_t(x1 - x0);
      // Adding half the count rounds to the nearest value: a sum of 11 over 4 pixels gives 3, not
      // 2.
      for (int32_t c = 0; c < 3; ++c) out.rgb[(size_t(y) * width + x) * 3 + c] = uint8_t((sum[c] + count / 2) / count);
    }
  }
  return out;
}

std::string StudioJpeg(const StudioPicture& picture, int32_t quality) {
  if (picture.width <= 0 || picture.height <= 0 || picture.rgb.size() < size_t(picture.width) * picture.height * 3)
    return "";
  // Null makes jpeg_mem_dest allocate the buffer itself, and freeing it is then the caller's task.
  unsigned char* data = nullptr;
  unsigned long size = 0;
  const bool made = compress(picture, quality, &data, &size);
  std::string jpeg = made && data ? std::string(reinterpret_cast<const char*>(data), size) : "";
  free(data);
  return jpeg;
}
