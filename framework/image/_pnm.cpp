// PNM filter: portable grey maps and pixmaps, binary (P5 grey, P6 colour) and ASCII
// (P2 grey, P3 colour). The header is the magic, then width, height and the maximum
// sample value as decimal numbers, separated by any whitespace, with comments from '#'
// to the end of a line anywhere between them. Binary samples are one byte each, right
// after the single whitespace character that ends the maximum value, so binary files
// need a maximum of 255 or less; ASCII samples are decimal numbers separated by
// whitespace, with any maximum up to 65535. Samples of a maximum other than 255 are
// scaled to 0..255. Colour samples are R, G, B; the bitmap holds B, G, R.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

const char kComment[] = "Created by Tarnwick's PNM output filter";
constexpr int64_t kLargestNumber = 1 << 30;
constexpr int64_t kLargestAsciiMaximum = 65535;
constexpr int64_t kLargestBinaryMaximum = 255;

// Cursor over the file's text: numbers separated by whitespace and comments.
struct TokenReader {
  const uint8_t* data;
  int64_t size;
  int64_t pos;

  void skipSpaceAndComments() {
    while (pos < size) {
      if (data[pos] == '#') {
        while (pos < size && data[pos] != '\n') pos++;
      } else if (isspace(data[pos])) {
        pos++;
      } else {
        return;
      }
    }
  }

  // The next decimal number (a sign allowed when signedValue); false when none follows.
  bool number(int64_t* value, bool signedValue = false) {
    skipSpaceAndComments();
    bool negative = signedValue && pos < size && data[pos] == '-';
    if (negative) pos++;
    int64_t start = pos, result = 0;
    while (pos < size && isdigit(data[pos]) && result <= kLargestNumber) result = result * 10 + (data[pos++] - '0');
    if (pos == start || result > kLargestNumber) return false;
    *value = negative ? -result : result;
    return true;
  }
};

struct PnmHeader {
  bool ascii;
  int32_t channels;
  int64_t width, height, maximum;
};

// Reads the magic, the size and the maximum; 0, or -1 with the error set.
int32_t readHeader(TokenReader* reader, PnmHeader* header) {
  const uint8_t* d = reader->data;
  if (reader->size < 3 || d[0] != 'P' || !strchr("2356", d[1]) || d[1] == 0 || !isspace(d[2]))
    return errFail(TX_ERR_FORMAT);
  header->ascii = d[1] == '2' || d[1] == '3';
  header->channels = d[1] == '3' || d[1] == '6' ? 3 : 1;
  reader->pos = 2;
  if (!reader->number(&header->width, true) || !reader->number(&header->height, true) ||
      !reader->number(&header->maximum))
    return errFail(TX_ERR_FORMAT);
  int64_t largest = header->ascii ? kLargestAsciiMaximum : kLargestBinaryMaximum;
  if (header->maximum < 1 || header->maximum > largest) return errFail(TX_ERR_FORMAT);
  return 0;
}

uint8_t scaleSample(int64_t value, int64_t maximum) {
  return maximum == 255 ? (uint8_t)value : (uint8_t)((value * 255 + maximum / 2) / maximum);
}

// Reads the samples into out; 0, or -1 with the error set.
int32_t readSamples(TokenReader* reader, const PnmHeader& header, uint8_t* out, int64_t count) {
  if (!header.ascii) {
    // One whitespace character ends the header; the samples follow it.
    int64_t start = reader->pos + 1;
    if (start > reader->size || count > reader->size - start) return errFail(TX_ERR_TRUNCATED);
    for (int64_t i = 0; i < count; i++) out[i] = scaleSample(reader->data[start + i], header.maximum);
    return 0;
  }
  for (int64_t i = 0; i < count; i++) {
    int64_t value = 0;
    reader->skipSpaceAndComments();
    if (reader->pos >= reader->size) return errFail(TX_ERR_TRUNCATED);
    if (!reader->number(&value) || value > header.maximum) return errFail(TX_ERR_FORMAT);
    out[i] = scaleSample(value, header.maximum);
  }
  return 0;
}

}  // namespace

int32_t pnmCheck(const uint8_t* data, int32_t size) {
  return size >= 3 && data[0] == 'P' && data[1] != 0 && strchr("2356", data[1]) && isspace(data[2]) ? 0 : -1;
}

pxBitmap pnmRead(const uint8_t* data, int32_t size) {
  TX_VLOG("[TL][pnm]", "PNM: %s\n", txCurrentName());
  TokenReader reader = {data, size, 0};
  PnmHeader header;
  if (readHeader(&reader, &header) != 0) return nullptr;
  int32_t bits = header.channels * 8;
  int64_t bytes = txImageBytes(header.width, header.height, bits);
  if (bytes < 0) return nullptr;
  // Every binary sample takes a byte of the file, every ASCII one a digit and a separator.
  int64_t remaining = size - reader.pos;
  if (bytes > (header.ascii ? (remaining + 1) / 2 : remaining)) return errFailNull(TX_ERR_TRUNCATED);
  pxBitmap bitmap = txNewBitmap("pnmRead: struct");
  if (!bitmap) return nullptr;
  bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "pnmRead: bitmap");
  if (!bitmap->image[0]) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
  if (readSamples(&reader, header, bitmap->image[0], bytes) != 0) return txDiscardAndFail(&bitmap, errPeekLastError());
  if (bits == 24) txSwapRB(bitmap->image[0], bytes, 3);
  bitmap->type = TX_TYPE_BGR;
  bitmap->subtype = bits == 8 ? TX_SUB_GREY8 : TX_SUB_RGB24;
  bitmap->width = (int32_t)header.width;
  bitmap->height = (int32_t)header.height;
  bitmap->bits = bits;
  bitmap->levels = 1;
  bitmap->imagesize[0] = (int32_t)bytes;
  TX_VLOG("[TL][pnm]", " size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
  TX_VLOG("[TL][pnm]", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);
  return bitmap;
}

int32_t pnmWrite(const char* name, pxBitmap bitmap) {
  int32_t subtype = bitmap->subtype;
  int32_t wantedBits = subtype == TX_SUB_GREY8 ? 8 : 24;
  if ((subtype != 0 && subtype != 1 && subtype != 3) || bitmap->bits != wantedBits || !bitmap->image[0] ||
      bitmap->width <= 0 || bitmap->height <= 0 ||
      (int64_t)bitmap->width * bitmap->height * bitmap->bits / 8 > bitmap->imagesize[0]) {
    return errFail(TX_ERR_FORMAT);
  }
  char header[160];
  int headerLength = snprintf(header, sizeof header, "%s\n# %s\n%d %d\n255\n", subtype == 3 ? "P5" : "P6", kComment,
                              bitmap->width, bitmap->height);
  int64_t pixelBytes = (int64_t)bitmap->width * bitmap->height * bitmap->bits / 8;
  int64_t total = headerLength + pixelBytes;
  uint8_t* file = (uint8_t*)SYS_MemGet(total, "pnmWrite: file");
  if (!file) return errFail(SYS_ERR_NO_MEMORY);
  memcpy(file, header, (size_t)headerLength);
  memcpy(file + headerLength, bitmap->image[0], (size_t)pixelBytes);
  // The file holds R, G, B; layout 0 is B, G, R in memory.
  if (subtype == 0) txSwapRB(file + headerLength, pixelBytes, 3);
  int32_t result = txWriteFile(name, file, total, SYS_ERR_CREATE);
  SYS_MemFree(&file);
  if (result != 0) return -1;
  TX_VLOG("[TL][pnm]", "filename ( write ): %s\n", name);
  TX_VLOG("[TL][pnm]", " size: %dx%d\n", bitmap->width, bitmap->height);
  TX_VLOG("[TL][pnm]", " bits: %d\n", bitmap->bits);
  TX_VLOG("[TL][pnm]", " imagesize[0]: %u\n", (unsigned)bitmap->imagesize[0]);
  TX_VLOG("[TL][pnm]", " comment: %s\n", kComment);
  return 0;
}
