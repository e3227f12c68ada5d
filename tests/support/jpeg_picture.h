// A JPEG as the studio's tests look at it: its size and its middle pixel, decoded with libjpeg.
#pragma once
#include <jpeglib.h>

#include <string>
#include <vector>

struct JpegPicture {
  int width = 0, height = 0;
  int rgb[3] = {-1, -1, -1};  // the middle pixel; -1 when the JPEG did not decode
};

inline JpegPicture DecodeJpegPicture(const std::string& jpeg) {
  JpegPicture out;
  if (jpeg.size() < 4) return out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    std::vector<unsigned char> row(size_t(out.width) * 3);
    while (info.output_scanline < info.output_height) {
      const bool middle = int(info.output_scanline) == out.height / 2;
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
      for (int c = 0; middle && c < 3; ++c) out.rgb[c] = row[size_t(out.width / 2) * 3 + c];
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return out;
}
