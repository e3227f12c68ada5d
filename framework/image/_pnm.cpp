// PNM filter: binary grey (P5) and colour (P6) portable anymaps with a maximum
// value of 255. The header is read line by line: the magic, "width height",
// then lines up to one that is exactly "255"; lines starting with '#' are comments.
#include <cstdio>
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

const char kComment[] = "Created by Tarnwick's PNM output filter";

// Cursor over the header lines of the file.
struct LineReader {
  const uint8_t* data;
  int64_t size;
  int64_t pos;

  // Next line that is not a comment, cut to capacity - 1 characters; false at the end.
  bool next(char* line, size_t capacity) {
    while (pos < size) {
      int64_t start = pos;
      while (pos < size && data[pos] != '\n') pos++;
      int64_t length = pos - start;
      if (pos < size) pos++;  // past the line feed
      if (length > 0 && data[start] == '#') continue;
      size_t copy = (size_t)length < capacity - 1 ? (size_t)length : capacity - 1;
      memcpy(line, data + start, copy);
      line[copy] = 0;
      return true;
    }
    return false;
  }
};

}  // namespace

int32_t pnmCheck(const uint8_t* data, int32_t size) {
  return size >= 3 && data[0] == 'P' && (data[1] == '6' || data[1] == '5') && data[2] == '\n' ? 0 : -1;
}

pxBitmap pnmRead(const uint8_t* data, int32_t size) {
  TX_VLOG("[TL][pnm]", "PNM: %s\n", txCurrentName());
  LineReader reader = {data, size, 0};
  char line[64];
  if (!reader.next(line, sizeof line) || strlen(line) != 2 || line[0] != 'P' || line[1] < '1' || line[1] > '6')
    return errFailNull(TX_ERR_FORMAT);
  char kind = line[1];
  int width = 0, height = 0;
  if (!reader.next(line, sizeof line) || sscanf(line, "%d %d", &width, &height) != 2) return errFailNull(TX_ERR_FORMAT);
  bool found = false;
  while (!found && reader.next(line, sizeof line)) found = strcmp(line, "255") == 0;
  if (!found || (kind != '5' && kind != '6')) return errFailNull(TX_ERR_FORMAT);

  int32_t bits = kind == '5' ? 8 : 24;
  int64_t bytes = txImageBytes(width, height, bits);
  if (bytes < 0) return nullptr;
  if (reader.pos + bytes > size) return errFailNull(TX_ERR_TRUNCATED);
  pxBitmap bitmap = txNewBitmap("pnmRead: struct");
  if (!bitmap) return nullptr;
  bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "pnmRead: bitmap");
  if (!bitmap->image[0]) {
    txDiscard(&bitmap);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  memcpy(bitmap->image[0], data + reader.pos, (size_t)bytes);
  if (bits == 24) txSwapRB(bitmap->image[0], bytes, 3);
  bitmap->type = TX_TYPE_BGR;
  bitmap->subtype = bits == 8 ? TX_SUB_GREY8 : TX_SUB_RGB24;
  bitmap->width = width;
  bitmap->height = height;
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
