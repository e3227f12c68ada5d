// BMP input filter. A Windows bitmap: 14-byte file header ("BM"), 40-byte info
// header (width at 18, height at 22, bits at 28, image size at 34, colours used
// at 46), an optional palette, then the rows bottom-up. Rows are read unpadded
// and uncompressed; callers use widths that need no padding.
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

constexpr int32_t kHeaderSize = 54;

int32_t subtypeFor(int32_t bits, uint32_t coloursUsed) {
  switch (bits) {
    case 8: return coloursUsed ? TX_SUB_INDEX8 : TX_SUB_GREY8;
    case 24: return TX_SUB_RGB24;
    case 32: return TX_SUB_RGBA32;
    default: return TX_SUB_OTHER;
  }
}

}  // namespace

int32_t bmpCheck(const uint8_t* data, int32_t size) {
  return size >= 2 && data[0] == 'B' && data[1] == 'M' ? 0 : -1;
}

pxBitmap bmpRead(const uint8_t* data, int32_t size) {
  if (size < kHeaderSize) return errFailNull(TX_ERR_TRUNCATED);
  int32_t bits = SYS_ReadLE16(data + 28);
  if (bits < 8 || bits == 16) return errFailNull(TX_ERR_DEPTH);
  int32_t width = (int32_t)SYS_ReadLE32(data + 18);
  int32_t height = (int32_t)SYS_ReadLE32(data + 22);
  // A negative height marks a top-down bitmap.
  bool bottomUp = height >= 0;
  int64_t rows = bottomUp ? (int64_t)height : -(int64_t)height;
  uint32_t coloursUsed = SYS_ReadLE32(data + 46);
  uint32_t imageSizeField = SYS_ReadLE32(data + 34);
  TX_VLOG("[TL][bmp]", "BMP: %s\n", txCurrentName());
  TX_VLOG("[TL][bmp]", " compression: %d\n", (int32_t)SYS_ReadLE32(data + 30));
  TX_VLOG("[TL][bmp]", " clr used: %d\n", (int32_t)coloursUsed);

  int64_t bytes = txImageBytes(width, rows, bits);
  if (bytes < 0) return nullptr;
  int64_t pixelStart = kHeaderSize;
  if (coloursUsed != 0) {
    // The pixels are the last image-size bytes of the file; without that field, the data offset.
    pixelStart = imageSizeField != 0 ? (int64_t)size - imageSizeField : (int64_t)SYS_ReadLE32(data + 10);
    if (pixelStart < kHeaderSize) return errFailNull(TX_ERR_TRUNCATED);
  }
  if (pixelStart + bytes > size) return errFailNull(TX_ERR_TRUNCATED);

  pxBitmap bitmap = txNewBitmap("bmpRead: struct");
  if (!bitmap) return nullptr;
  bitmap->type = TX_TYPE_BGR;
  bitmap->subtype = subtypeFor(bits, coloursUsed);
  bitmap->width = width;
  bitmap->height = (int32_t)rows;
  bitmap->bits = bits;
  bitmap->levels = 1;
  if (coloursUsed != 0) {
    bitmap->palette = (uint8_t*)SYS_MemGet(1024, "bmpRead: palette");
    if (!bitmap->palette) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
    int64_t paletteBytes = pixelStart - kHeaderSize;
    memcpy(bitmap->palette, data + kHeaderSize, (size_t)(paletteBytes < 1024 ? paletteBytes : 1024));
  }
  bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "bmpRead: bitmap");
  if (!bitmap->image[0]) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
  memcpy(bitmap->image[0], data + pixelStart, (size_t)bytes);
  bitmap->imagesize[0] = (int32_t)bytes;
  if (bottomUp && txReverseRows(bitmap->image[0], (int64_t)width * bits / 8, bitmap->height, "bmpRead: temp array") != 0)
    return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
  TX_VLOG("[TL][bmp]", " size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
  TX_VLOG("[TL][bmp]", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);
  return bitmap;
}
