// TWX filter: DXT blocks of every mipmap level, each level optionally packed.
// Little-endian, no padding: magic "TWX " (or "DDZ ") at 0, width (int16) at 4,
// height (int16) at 6, FourCC at 8, level count (int16) at 12, then per level a
// signed 32-bit length n: n > 0 is followed by one compressed block of n bytes,
// n <= 0 by -n raw bytes of blocks.
#include <cstring>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/zlib.h"
#include "framework/image/dxt.h"
#include "framework/image/filters.h"

namespace {

// Reads and writes mipmapped DXT textures whose levels may each be packed. ddzRead checks the
// header, then walks the level records in order, since a record's position is known only from the
// lengths before it. Each wanted level goes to keptLevel, which hands over the blocks, or to
// decodedLevel, which turns them into pixels; both use unpackLevel for packed data. ddzWrite takes
// still-compressed bitmaps only, builds the whole file in memory and writes it in one go.
constexpr int32_t kTwxHeader = 14;

// One level record of the file.
struct LevelRecord {
  // Points into the caller's file data and is not owned, so it must not be freed or outlive that
  // buffer.
  const uint8_t* payload;
  int64_t length;  // bytes of payload
  bool packed;
};

// Reads the record at pos; false when it runs past the end of the data.
bool readRecord(const uint8_t* data, int64_t size, int64_t* pos, LevelRecord* record) {
  if (*pos + 4 > size) return false;
  // Widened to 64 bits before the sign is changed, so even the lowest 32-bit value can be negated
  // without overflow. A stored -128 gives 128 raw bytes, a stored 90 gives a packed block of 90.
  int64_t n = (int32_t)SYS_ReadLE32(data + *pos);
  record->packed = n > 0;
  record->length = n > 0 ? n : -n;
  record->payload = data + *pos + 4;
  // Fails before pos is moved, so pos advances only past a record that lies wholly inside the
  // data.
  if (*pos + 4 + record->length > size) return false;
  *pos += 4 + record->length;
  return true;
}

// Unpacks a packed level whose unpacked size must be exactly expected; null with the error set.
uint8_t* unpackLevel(const LevelRecord& record, int64_t expected) {
  // The length test must come first: it guards the read of the block's leading size word.
  // Comparing that word with expected refuses a wrong size before anything is unpacked.
  if (record.length < SYS_ZBLOCK_HEADER || SYS_ReadLE32(record.payload) != (uint32_t)expected) {
    return errFailNull(TX_ERR_TRUNCATED);
  }
  uint8_t* out = nullptr;
  int32_t outSize = 0;
  if (SYS_ZUncompressEx(record.payload, (int32_t)record.length, &out, &outSize) != 0 || outSize != expected) {
    SYS_MemFree(&out);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  return out;
}

// The blocks of a kept level, stored as they are.
uint8_t* keptLevel(const LevelRecord& record, int64_t expected) {
  if (record.packed) return unpackLevel(record, expected);
  // Raw blocks are copied because the payload belongs to the file data, while the bitmap needs a
  // buffer of its own. The copy of expected bytes stays inside the record because ddzRead has
  // already matched the two lengths.
  uint8_t* out = (uint8_t*)SYS_MemGet(expected, "ddzRead: dec.nocomp.");
  if (!out) errSetLastError(SYS_ERR_NO_MEMORY);
  else memcpy(out, record.payload, (size_t)expected);
  return out;
}

// A kept level decoded to pixels.
uint8_t* decodedLevel(const LevelRecord& record, int64_t expected, uint32_t fourcc, int32_t w, int32_t h,
                      int32_t bits, int64_t* outBytes) {
  // Only a packed record needs a temporary buffer; raw blocks are decoded straight from the file
  // data.
  uint8_t* unpacked = record.packed ? unpackLevel(record, expected) : nullptr;
  if (record.packed && !unpacked) return nullptr;
  const uint8_t* blocks = record.packed ? unpacked : record.payload;
  *outBytes = dxtDecodedBytes(w, h, bits);
  uint8_t* out = (uint8_t*)SYS_MemGet(*outBytes, "ddzRead: bitmap (mipmap, decompress)");
  if (out) dxtDecodeLevel(fourcc, blocks, out, w, h, bits);
  else errSetLastError(SYS_ERR_NO_MEMORY);
  // The temporary can go only now, as blocks points into it during decoding.
  SYS_MemFree(&unpacked);
  return out;
}

}  // namespace

int32_t ddzCheck(const uint8_t* data, int32_t size) {
  return size >= 4 && (memcmp(data, "TWX ", 4) == 0 || memcmp(data, "DDZ ", 4) == 0) ? 0 : -1;
}

pxBitmap ddzRead(const uint8_t* data, int32_t size) {
  if (size < kTwxHeader) return errFailNull(TX_ERR_TRUNCATED);
  // Both sizes are signed 16-bit, so a stored 0x8000 becomes -32768 and is refused by the range
  // check below.
  int32_t width = (int16_t)SYS_ReadLE16(data + 4), height = (int16_t)SYS_ReadLE16(data + 6);
  uint32_t fourcc = SYS_ReadLE32(data + 8);
  int32_t fileLevels = (int16_t)SYS_ReadLE16(data + 12);
  TX_VLOG("[TL][ddz]", "DDZ: %s\n", txCurrentName());
  TX_VLOG("[TL][ddz]", "size: %dx%d bits: %d (%s)\n", width, height, dxtDecodedBits(fourcc), dxtName(fourcc));
  TX_VLOG("[TL][ddz]", "mipmap level: %d\n", fileLevels);
  TX_VLOG("[TL][ddz]", "size: %d\n", size - kTwxHeader);
  if (!dxtGLFormat(fourcc)) return errFailNull(TX_ERR_FORMAT);
  if (width <= 0 || height <= 0 || fileLevels <= 0) return errFailNull(TX_ERR_TRUNCATED);
  int32_t levels = fileLevels;
  int32_t chain = dxtChainLength(width, height);
  // Levels beyond the full mipmap chain or the bitmap's capacity are ignored; their records are
  // never read.
  if (levels > chain) levels = chain;
  if (levels > TX_MAX_LEVELS) levels = TX_MAX_LEVELS;

  int32_t drop = dxtLevelsToDrop(levels);
  bool keep = dxtHardwareSupports(fourcc) && txSettings.keepCompressed;
  TX_VLOG("[TL][ddz]", " decode: %s\n", keep ? "no" : "yes");
  pxBitmap bitmap = dxtNewBitmap("ddzRead: struct", fourcc, width, height, levels, drop, keep);
  if (!bitmap) return nullptr;
  int64_t pos = kTwxHeader;
  for (int32_t i = 0; i < levels; i++) {
    int32_t w = dxtLevelDimension(width, i), h = dxtLevelDimension(height, i);
    int64_t expected = dxtLevelBytes(fourcc, w, h);
    LevelRecord record;
    if (!readRecord(data, size, &pos, &record)) return txDiscardAndFail(&bitmap, TX_ERR_TRUNCATED);
    // Raw records must match the computed size exactly, since both helpers read expected bytes
    // from them. Packed ones are checked in unpackLevel.
    if (!record.packed && record.length != expected) return txDiscardAndFail(&bitmap, TX_ERR_TRUNCATED);
    // Dropped levels come first in the file, so with drop = 2 file level 2 lands in image[0].
    // Their records are still read to move pos on, but are not unpacked.
    int32_t k = i - drop;
    if (k < 0) continue;
    // Holds for kept blocks; decodedLevel replaces it with the size of the pixels.
    int64_t outBytes = expected;
    bitmap->image[k] = keep ? keptLevel(record, expected)
                            : decodedLevel(record, expected, fourcc, w, h, bitmap->bits, &outBytes);
    if (!bitmap->image[k]) return txDiscardAndFail(&bitmap, errPeekLastError());
    bitmap->imagesize[k] = (int32_t)outBytes;
  }
  return bitmap;
}

int32_t ddzWrite(const char* name, pxBitmap bitmap) {
  // Only blocks kept compressed can be stored; decoded pixels are not DXT data.
  bool valid = bitmap->filter == TX_FILTER_DDS && bitmap->type == TX_TYPE_COMPRESSED && dxtGLFormat(bitmap->fourcc) &&
               bitmap->width > 0 && bitmap->height > 0 && bitmap->width <= 0x7FFF && bitmap->height <= 0x7FFF &&
               bitmap->levels >= 1 && bitmap->levels <= TX_MAX_LEVELS;
  // Stops at the first bad level. Exact sizes matter because ddzRead rejects a level whose size
  // differs from the computed one.
  for (int32_t i = 0; valid && i < bitmap->levels; i++)
    valid = bitmap->image[i] && bitmap->imagesize[i] ==
                                    dxtLevelBytes(bitmap->fourcc, dxtLevelDimension(bitmap->width, i),
                                                  dxtLevelDimension(bitmap->height, i));
  if (!valid) return errFail(TX_ERR_FORMAT);
  TX_VLOG("[TL][ddz]", " write : %s\n", name);
  TX_VLOG("[TL][ddz]", "  - size : %dx%d\n", bitmap->width, bitmap->height);
  TX_VLOG("[TL][ddz]", "  - mipmap level: %d\n", bitmap->levels);
  TX_VLOG("[TL][ddz]", "  - fourcc : %s\n", dxtName(bitmap->fourcc));
  std::vector<uint8_t> file(kTwxHeader);
  memcpy(file.data(), "TWX ", 4);
  SYS_WriteLE16(file.data() + 4, (uint32_t)bitmap->width);
  SYS_WriteLE16(file.data() + 6, (uint32_t)bitmap->height);
  SYS_WriteLE32(file.data() + 8, bitmap->fourcc);
  SYS_WriteLE16(file.data() + 12, (uint32_t)bitmap->levels);
  int64_t rawTotal = 0;
  for (int32_t i = 0; i < bitmap->levels; i++) {
    int32_t raw = bitmap->imagesize[i];
    uint8_t* block = nullptr;
    int32_t blockLength = 0;
    rawTotal += raw;
    // A block is used only if it is smaller than the raw data; a failed or useless compression
    // falls back to raw storage.
    if (SYS_ZCompress(bitmap->image[i], raw, &block, &blockLength) == 0 && blockLength < raw) {
      SYS_AppendLE32(file, (uint32_t)blockLength);
      file.insert(file.end(), block, block + blockLength);
      TX_VLOG("[TL][ddz]", "  - level %d : %d -> %d (%.2f%%)\n", i, raw, blockLength,
              (double)((float)blockLength / (float)raw * 100.0f));
    } else {
      // The negative length marks raw data: 128 bytes are stored under -128.
      SYS_AppendLE32(file, (uint32_t)-raw);
      file.insert(file.end(), bitmap->image[i], bitmap->image[i] + raw);
      TX_VLOG("[TL][ddz]", "  - level %d : not compressed\n", i);
    }
    // Released on both branches, because a block that turned out too large was still allocated.
    SYS_MemFree(&block);
  }
  // The four-byte length words count too, so the figure can pass 100%: one raw level of 8 bytes
  // gives 12 / 8, or 150%.
  TX_VLOG("[TL][ddz]", "  - compressed : %.2f%%\n",
          (double)((float)(file.size() - kTwxHeader) / (float)rawTotal * 100.0f));
  // Cleared before the write, not after, so that an error set by txWriteFile survives for the
  // caller.
  errClear();
  return txWriteFile(name, file.data(), (int64_t)file.size(), SYS_ERR_OPEN);
}
