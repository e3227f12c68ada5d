// TGA filter. Targa files: an 18-byte header (ID length at 0, colour-map type at 1,
// image type at 2, map length at 5, map entry size at 7, width at 12, height at 14,
// bits at 16, descriptor at 17), the image ID, the colour map, then the pixels
// (bottom-up unless descriptor bit 5 is set). Image types 1 (colour-mapped), 2 (true
// colour) and 3 (grey) store the pixels as they are; types 10 (true colour) and 11
// (grey) store them as run-length packets: a count byte whose low seven bits hold the
// pixel count less one, followed by one pixel repeated that often when its top bit is
// set, or by that many literal pixels when it is clear. Packets may cross rows but
// never the end of the image.
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

constexpr int32_t kHeaderSize = 18;
enum { kTypeTrueColourRle = 10, kTypeGreyRle = 11 };
constexpr uint8_t kRunPacket = 0x80;
const char kComment[] = "Created by Tarnwick's TGA output filter. v0.3";

// Reads the colour map into palette as B, G, R, 0 entries; returns its size in the file.
int64_t readColourMap(const uint8_t* map, int64_t available, int32_t length, int32_t entryBits, uint8_t* palette) {
  int64_t entryBytes = (entryBits + 7) / 8;
  int64_t mapBytes = entryBytes * length;
  if (mapBytes > available) return -1;
  if (entryBits == 24 || entryBits == 32)
    for (int32_t i = 0; i < length && i < 256; i++) memcpy(palette + i * 4, map + i * entryBytes, 3);
  return mapBytes;
}

// Expands 8-bit indices through the palette into B, G, R pixels.
uint8_t* expandIndices(const uint8_t* indices, int64_t count, const uint8_t* palette) {
  uint8_t* out = (uint8_t*)SYS_MemGet(count * 3, "tgaRead: bitmap (expanded)");
  if (!out) return nullptr;
  for (int64_t i = 0; i < count; i++) memcpy(out + i * 3, palette + indices[i] * 4, 3);
  return out;
}

// Decodes run-length packets from in (available bytes) into bytes of pixels of pixelBytes
// each; -1 when a packet runs past the end of the file or of the image.
int32_t decodeRuns(const uint8_t* in, int64_t available, uint8_t* out, int64_t bytes, int32_t pixelBytes) {
  int64_t read = 0, written = 0;
  while (written < bytes) {
    if (read >= available) return -1;
    uint8_t packet = in[read++];
    int64_t count = (packet & 0x7F) + 1;
    if (written + count * pixelBytes > bytes) return -1;
    int64_t literalBytes = packet & kRunPacket ? pixelBytes : count * pixelBytes;
    if (literalBytes > available - read) return -1;
    if (packet & kRunPacket) {
      for (int64_t i = 0; i < count; i++) memcpy(out + written + i * pixelBytes, in + read, (size_t)pixelBytes);
    } else {
      memcpy(out + written, in + read, (size_t)literalBytes);
    }
    read += literalBytes;
    written += count * pixelBytes;
  }
  return 0;
}

// The pixels of a file without a colour map, unpacked when run-length encoded.
uint8_t* readPixels(const uint8_t* data, int64_t offset, int64_t size, int64_t bytes, int32_t bits) {
  bool runLength = data[2] == kTypeTrueColourRle || data[2] == kTypeGreyRle;
  if (!runLength && offset + bytes > size) return errFailNull(TX_ERR_TRUNCATED);
  uint8_t* pixels = (uint8_t*)SYS_MemGet(bytes, "tgaRead: bitmap");
  if (!pixels) return errFailNull(SYS_ERR_NO_MEMORY);
  if (!runLength) {
    memcpy(pixels, data + offset, (size_t)bytes);
  } else if (offset > size || decodeRuns(data + offset, size - offset, pixels, bytes, bits / 8) != 0) {
    SYS_MemFree(&pixels);
    return errFailNull(TX_ERR_TRUNCATED);
  }
  return pixels;
}

int32_t subtypeFor(int32_t bits, int32_t mapLength) {
  switch (bits) {
    case 8: return mapLength ? TX_SUB_INDEX8 : TX_SUB_GREY8;
    case 24: return TX_SUB_RGB24;
    case 32: return TX_SUB_RGBA32;
    default: return TX_SUB_OTHER;
  }
}

}  // namespace

int32_t tgaCheck(const uint8_t* data, int32_t size) {
  static const uint8_t trueColour[7] = {0, 2, 0, 0, 0, 0, 0};
  static const uint8_t colourMapped[5] = {1, 1, 0, 0, 0};
  static const uint8_t grey[7] = {0, 3, 0, 0, 0, 0, 0};
  static const uint8_t trueColourRle[7] = {0, kTypeTrueColourRle, 0, 0, 0, 0, 0};
  static const uint8_t greyRle[7] = {0, kTypeGreyRle, 0, 0, 0, 0, 0};
  if (size < 8) return -1;
  for (const uint8_t* header : {trueColour, grey, trueColourRle, greyRle})
    if (!memcmp(data + 1, header, 7)) return 0;
  return memcmp(data + 1, colourMapped, 5) == 0 ? 0 : -1;
}

pxBitmap tgaRead(const uint8_t* data, int32_t size) {
  if (size < kHeaderSize) return errFailNull(TX_ERR_TRUNCATED);
  int32_t width = (int16_t)SYS_ReadLE16(data + 12);
  int32_t height = (int16_t)SYS_ReadLE16(data + 14);
  int32_t bits = data[16];
  int32_t mapLength = SYS_ReadLE16(data + 5);
  int64_t bytes = txImageBytes(width, height, bits);
  if (bytes < 0) return nullptr;
  if (mapLength != 0 && bits != 8) return errFailNull(TX_ERR_DEPTH);
  int64_t offset = kHeaderSize + data[0];

  pxBitmap bitmap = txNewBitmap("tgaRead: struct");
  if (!bitmap) return nullptr;
  bitmap->type = TX_TYPE_BGR;
  bitmap->subtype = subtypeFor(bits, mapLength);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bits = bits;
  bitmap->levels = 1;
  if (mapLength != 0) {
    bitmap->palette = (uint8_t*)SYS_MemGet(1024, "tgaRead: palette");
    if (!bitmap->palette) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
    int64_t mapBytes = offset <= size ? readColourMap(data + offset, size - offset, mapLength, data[7], bitmap->palette) : -1;
    if (mapBytes < 0) return txDiscardAndFail(&bitmap, TX_ERR_TRUNCATED);
    offset += mapBytes;
    if (offset + bytes > size) return txDiscardAndFail(&bitmap, TX_ERR_TRUNCATED);
    bitmap->image[0] = expandIndices(data + offset, bytes, bitmap->palette);
    SYS_MemFree(&bitmap->palette);
    bytes *= 3;
    bitmap->subtype = TX_SUB_RGB24;
    bitmap->bits = 24;
    if (!bitmap->image[0]) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
  } else {
    bitmap->image[0] = readPixels(data, offset, size, bytes, bits);
    if (!bitmap->image[0]) return txDiscardAndFail(&bitmap, errPeekLastError());
  }
  bitmap->imagesize[0] = (int32_t)bytes;
  bool topDown = data[17] & 0x20;
  if (!topDown && txReverseRows(bitmap->image[0], bytes / height, height, "tgaRead: line") != 0)
    return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
  return bitmap;
}

int32_t tgaWrite(const char* name, pxBitmap bitmap) {
  SYS_LOG(SYS_LOG_VERBOSE, "[TL][tga]", "%s: %d\n", "smp->type", bitmap->type);
  SYS_LOG(SYS_LOG_VERBOSE, "[TL][tga]", "%s: %d\n", "smp->subtype", bitmap->subtype);
  int32_t subtype = bitmap->subtype;
  int32_t wantedBits = subtype == TX_SUB_RGBA32 ? 32 : subtype == TX_SUB_GREY8 ? 8 : 24;
  if ((bitmap->type != 0 && bitmap->type != 1) || subtype < 0 || subtype > 3 || bitmap->bits != wantedBits ||
      !bitmap->image[0] || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->width > 0x7FFF ||
      bitmap->height > 0x7FFF || (int64_t)bitmap->width * bitmap->height * bitmap->bits / 8 > bitmap->imagesize[0]) {
    return errFail(TX_ERR_LAYOUT);
  }
  int64_t pixelBytes = (int64_t)bitmap->width * bitmap->height * bitmap->bits / 8;
  int32_t commentLength = (int32_t)sizeof kComment - 1;
  int64_t total = kHeaderSize + commentLength + pixelBytes;
  uint8_t* file = (uint8_t*)SYS_MemGet(total, "tgaWrite: file");
  if (!file) return errFail(SYS_ERR_NO_MEMORY);
  file[0] = (uint8_t)commentLength;
  file[2] = subtype == TX_SUB_GREY8 ? 3 : 2;
  SYS_WriteLE16(file + 12, (uint32_t)bitmap->width);
  SYS_WriteLE16(file + 14, (uint32_t)bitmap->height);
  file[16] = (uint8_t)bitmap->bits;
  file[17] = 0x20;
  memcpy(file + kHeaderSize, kComment, (size_t)commentLength);
  uint8_t* pixels = file + kHeaderSize + commentLength;
  memcpy(pixels, bitmap->image[0], (size_t)pixelBytes);
  // Layout 1 holds R, G, B; the file wants B, G, R.
  if (subtype == 1) txSwapRB(pixels, pixelBytes, 3);
  int32_t result = txWriteFile(name, file, total, SYS_ERR_OPEN);
  SYS_MemFree(&file);
  if (result != 0) return -1;
  TX_VLOG("[TL][tga]", "filename (write): %s\n", name);
  TX_VLOG("[TL][tga]", " size: %dx%d\n", bitmap->width, bitmap->height);
  TX_VLOG("[TL][tga]", " bits: %d\n", bitmap->bits);
  TX_VLOG("[TL][tga]", " imagesize[0]: %u\n", (unsigned)bitmap->imagesize[0]);
  TX_VLOG("[TL][tga]", " comment: %s\n", kComment);
  return 0;
}
