// DICOM input filter: explicit little-endian files with 8-bit samples. After a
// 128-byte zero preamble and "DICM", data elements follow: group (16 bits),
// element (16 bits), a two-letter value representation and a 16-bit length with
// the value at +8. "OB" elements carry two reserved bytes and a 32-bit length
// (value at +12); the first of them (the meta-information version) is 14 bytes.
// Group 0x0028 gives samples per pixel (0x0002), rows (0x0010) and columns
// (0x0011); element (0x7FE0, 0x0010) holds the pixels.
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

constexpr int64_t kFirstElement = 132;

struct Element {
  uint16_t group, element;
  int64_t value;   // offset of the value
  int64_t length;  // its length
  int64_t next;    // offset of the following element
};

struct Walk {
  const uint8_t* data;
  int64_t size;
  int64_t pos = kFirstElement;
  int32_t obSeen = 0;

  // Reads the element at pos; false at the end of the file or when it runs past it.
  bool next(Element* e) {
    if (pos + 8 > size) return false;
    const uint8_t* p = data + pos;
    e->group = SYS_ReadLE16(p);
    e->element = SYS_ReadLE16(p + 2);
    if (p[4] == 'O' && p[5] == 'B') {
      if (obSeen++ == 0) {
        e->value = pos + 12;
        e->length = 2;
        e->next = pos + 14;
      } else {
        if (pos + 12 > size) return false;
        e->value = pos + 12;
        e->length = SYS_ReadLE32(p + 8);
        e->next = e->value + e->length;
      }
    } else {
      e->value = pos + 8;
      e->length = SYS_ReadLE16(p + 6);
      e->next = e->value + e->length;
    }
    if (e->value + e->length > size) return false;
    pos = e->next;
    return true;
  }
};

int32_t readNumber(const uint8_t* data, const Element& e) {
  return e.length >= 2 ? SYS_ReadLE16(data + e.value) : e.length == 1 ? data[e.value] : 0;
}

}  // namespace

int32_t dicomCheck(const uint8_t* data, int32_t size) {
  if (size < 132) return -1;
  for (int32_t i = 0; i < 128; i++)
    if (data[i]) return -1;
  return memcmp(data + 128, "DICM", 4) == 0 ? 0 : -1;
}

pxBitmap dicomRead(const uint8_t* data, int32_t size) {
  Walk walk = {data, size};
  Element e;
  int32_t samples = 0, rows = 0, columns = 0;
  const uint8_t* pixels = nullptr;
  int64_t pixelBytes = 0;
  while (!pixels && walk.next(&e)) {
    if (e.group == 0x0028 && e.element == 0x0002) samples = readNumber(data, e);
    else if (e.group == 0x0028 && e.element == 0x0010) rows = readNumber(data, e);
    else if (e.group == 0x0028 && e.element == 0x0011) columns = readNumber(data, e);
    else if (e.group == 0x7FE0 && e.element == 0x0010) pixels = data + e.value, pixelBytes = e.length;
  }
  if (!pixels) return errFailNull(TX_ERR_TRUNCATED);
  int32_t bits = samples * 8;
  int64_t bytes = txImageBytes(columns, rows, bits);
  if (bytes < 0) return nullptr;
  if (pixelBytes < bytes) return errFailNull(TX_ERR_TRUNCATED);
  pxBitmap bitmap = txNewBitmap("dicomRead: struct");
  if (!bitmap) return nullptr;
  bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "dicomRead: bitmap");
  if (!bitmap->image[0]) {
    txDiscard(&bitmap);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  memcpy(bitmap->image[0], pixels, (size_t)bytes);
  bitmap->type = TX_TYPE_BGR;
  bitmap->subtype = bits == 8 ? TX_SUB_GREY8 : TX_SUB_OTHER;
  bitmap->width = columns;
  bitmap->height = rows;
  bitmap->bits = bits;
  bitmap->levels = 1;
  bitmap->imagesize[0] = (int32_t)bytes;
  return bitmap;
}
