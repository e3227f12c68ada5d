// BMP input filter. A Windows bitmap, all fields little-endian:
//   file header (14 bytes): "BM" at 0, file size at 2, data offset at 10 (where the
//     pixel rows start, counted from the start of the file);
//   info header: its size at 14 (40, 52, 56, 108 or 124 bytes; the 12-byte OS/2
//     header is not read), width at 18, height at 22 (negative: rows stored top-down),
//     bits per pixel at 28 (16-bit), compression at 30 (0 none, 3 or 6 bit fields),
//     image size at 34 (may be 0), colours used at 46 (0: all 2^bits for 8-bit images);
//     headers of 52 bytes and more hold the red, green and blue masks at 54, 58 and 62,
//     those of 56 bytes and more the alpha mask at 66; a 40-byte header with bit fields
//     is followed by the masks (three, or four for compression 6);
//   the palette after the header (and masks): 4 bytes per entry, B, G, R, 0;
//   the rows from the data offset, bottom-up unless the height is negative, each padded
//   to a multiple of four bytes.
// 8-bit images come out as indices with the palette (or grey without one), 24-bit ones
// as B, G, R, 32-bit ones as B, G, R, A. Run-length compression and 1-, 4- and 16-bit
// depths are refused.
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kMinimumFile = kFileHeaderSize + 40;
constexpr int32_t kMaskOffset = kFileHeaderSize + 40;
enum { kCompressionNone = 0, kCompressionBitFields = 3, kCompressionAlphaBitFields = 6 };

// Where the parts of the file lie, read from its headers.
struct BmpLayout {
  int32_t width = 0, rows = 0, bits = 0;
  bool bottomUp = true;
  uint32_t compression = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha for bit fields
  int64_t paletteStart = 0, paletteBytes = 0;
  int64_t pixelStart = 0, stride = 0;
};

bool usesBitFields(uint32_t compression) {
  return compression == kCompressionBitFields || compression == kCompressionAlphaBitFields;
}

// Reads the bit-field masks, which lie inside headers of 52 bytes and more and follow a
// 40-byte header; returns the bytes they take after the header.
int64_t readMasks(const uint8_t* data, int64_t size, uint32_t headerSize, BmpLayout* layout) {
  int32_t count = layout->compression == kCompressionAlphaBitFields ? 4 : 3;
  if (headerSize >= 56) count = 4;
  if (kMaskOffset + 4 * count > size) return -1;
  for (int32_t i = 0; i < count; i++) layout->masks[i] = SYS_ReadLE32(data + kMaskOffset + 4 * i);
  return headerSize == 40 ? 4 * count : 0;
}

// Fills the layout from the headers; 0, or -1 with the error set.
int32_t readLayout(const uint8_t* data, int64_t size, BmpLayout* layout) {
  uint32_t headerSize = SYS_ReadLE32(data + 14);
  layout->bits = SYS_ReadLE16(data + 28);
  layout->compression = SYS_ReadLE32(data + 30);
  if (layout->bits < 8 || layout->bits == 16) return errFail(TX_ERR_DEPTH);
  if (layout->bits != 8 && layout->bits != 24 && layout->bits != 32) return errFail(TX_ERR_DEPTH);
  if (headerSize < 40) return errFail(TX_ERR_FORMAT);
  bool bitFields = usesBitFields(layout->compression) && layout->bits == 32;
  if (layout->compression != kCompressionNone && !bitFields) return errFail(TX_ERR_FORMAT);
  layout->width = (int32_t)SYS_ReadLE32(data + 18);
  int32_t height = (int32_t)SYS_ReadLE32(data + 22);
  layout->bottomUp = height >= 0;
  int64_t rows = layout->bottomUp ? (int64_t)height : -(int64_t)height;
  if (txImageBytes(layout->width, rows, layout->bits) < 0) return -1;
  layout->rows = (int32_t)rows;
  layout->paletteStart = kFileHeaderSize + (int64_t)headerSize;
  if (bitFields) {
    int64_t maskBytes = readMasks(data, size, headerSize, layout);
    if (maskBytes < 0) return errFail(TX_ERR_TRUNCATED);
    layout->paletteStart += maskBytes;
  }
  int64_t dataOffset = SYS_ReadLE32(data + 10);
  if (dataOffset < layout->paletteStart || dataOffset > size) return errFail(TX_ERR_TRUNCATED);
  layout->pixelStart = dataOffset;
  if (layout->bits == 8) {
    uint32_t coloursUsed = SYS_ReadLE32(data + 46);
    int64_t entries = coloursUsed == 0 || coloursUsed > 256 ? 256 : coloursUsed;
    int64_t room = dataOffset - layout->paletteStart;
    layout->paletteBytes = entries * 4 < room ? entries * 4 : room;
  }
  layout->stride = ((int64_t)layout->width * layout->bits + 31) / 32 * 4;
  int64_t rowBytes = (int64_t)layout->width * layout->bits / 8;
  // The last row may lack its padding; every row before it needs the whole stride.
  if (layout->pixelStart + layout->stride * (rows - 1) + rowBytes > size) return errFail(TX_ERR_TRUNCATED);
  uint32_t imageSizeField = SYS_ReadLE32(data + 34);
  if ((int64_t)imageSizeField > size - layout->pixelStart) return errFail(TX_ERR_TRUNCATED);
  return 0;
}

int32_t subtypeFor(int32_t bits, bool hasPalette) {
  switch (bits) {
    case 8: return hasPalette ? TX_SUB_INDEX8 : TX_SUB_GREY8;
    case 24: return TX_SUB_RGB24;
    default: return TX_SUB_RGBA32;
  }
}

// Copies the rows into the image top row first, without their padding.
void copyRows(const uint8_t* data, const BmpLayout& layout, uint8_t* out) {
  int64_t rowBytes = (int64_t)layout.width * layout.bits / 8;
  for (int32_t y = 0; y < layout.rows; y++) {
    int32_t fileRow = layout.bottomUp ? layout.rows - 1 - y : y;
    memcpy(out + rowBytes * y, data + layout.pixelStart + layout.stride * fileRow, (size_t)rowBytes);
  }
}

// One channel of a bit-field pixel, widened or narrowed to 8 bits; missing is the value
// of a channel whose mask is empty.
uint8_t maskedChannel(uint32_t pixel, uint32_t mask, uint8_t missing) {
  if (mask == 0) return missing;
  int32_t shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  uint64_t maximum = mask >> shift;
  uint64_t value = (pixel & mask) >> shift;
  return (uint8_t)((value * 255 + maximum / 2) / maximum);
}

// Rewrites 32-bit pixels held in the file's bit-field order as B, G, R, A.
void applyMasks(uint8_t* pixels, int64_t count, const uint32_t* masks) {
  for (int64_t i = 0; i < count; i++) {
    uint8_t* p = pixels + i * 4;
    uint32_t pixel = SYS_ReadLE32(p);
    p[0] = maskedChannel(pixel, masks[2], 0);
    p[1] = maskedChannel(pixel, masks[1], 0);
    p[2] = maskedChannel(pixel, masks[0], 0);
    p[3] = maskedChannel(pixel, masks[3], 255);
  }
}

// A 32-bit image without bit fields keeps its fourth byte as alpha; most writers leave
// that byte 0 everywhere, which means an opaque picture, not an invisible one.
void makeOpaqueWhenAlphaUnused(uint8_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; i++)
    if (pixels[i * 4 + 3] != 0) return;
  for (int64_t i = 0; i < count; i++) pixels[i * 4 + 3] = 255;
}

}  // namespace

int32_t bmpCheck(const uint8_t* data, int32_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M' ? 0 : -1; }

pxBitmap bmpRead(const uint8_t* data, int32_t size) {
  if (size < kMinimumFile) return errFailNull(TX_ERR_TRUNCATED);
  TX_VLOG("[TL][bmp]", "BMP: %s\n", txCurrentName());
  TX_VLOG("[TL][bmp]", " compression: %d\n", (int32_t)SYS_ReadLE32(data + 30));
  TX_VLOG("[TL][bmp]", " clr used: %d\n", (int32_t)SYS_ReadLE32(data + 46));
  BmpLayout layout;
  if (readLayout(data, size, &layout) != 0) return nullptr;
  int64_t bytes = (int64_t)layout.width * layout.rows * (layout.bits / 8);

  pxBitmap bitmap = txNewBitmap("bmpRead: struct");
  if (!bitmap) return nullptr;
  bitmap->type = TX_TYPE_BGR;
  bitmap->subtype = subtypeFor(layout.bits, layout.paletteBytes > 0);
  bitmap->width = layout.width;
  bitmap->height = layout.rows;
  bitmap->bits = layout.bits;
  bitmap->levels = 1;
  if (layout.paletteBytes > 0) {
    bitmap->palette = (uint8_t*)SYS_MemGet(1024, "bmpRead: palette");
    if (!bitmap->palette) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
    memcpy(bitmap->palette, data + layout.paletteStart, (size_t)layout.paletteBytes);
  }
  bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "bmpRead: bitmap");
  if (!bitmap->image[0]) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
  bitmap->imagesize[0] = (int32_t)bytes;
  copyRows(data, layout, bitmap->image[0]);
  int64_t pixels = (int64_t)layout.width * layout.rows;
  if (usesBitFields(layout.compression))
    applyMasks(bitmap->image[0], pixels, layout.masks);
  else if (layout.bits == 32)
    makeOpaqueWhenAlphaUnused(bitmap->image[0], pixels);
  TX_VLOG("[TL][bmp]", " size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
  TX_VLOG("[TL][bmp]", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);
  return bitmap;
}
