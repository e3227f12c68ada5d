// Compressed blocks over zlib. A block is a 12-byte header (uncompressed size,
// compressed size, CRC-32 of the stream; little-endian) and a zlib stream.
// A block's stated sizes are checked against the bytes really there before
// anything is allocated: a stream can only be as long as the block holds, and
// it can only inflate to about 1032 times its length.
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <vector>

#include "framework/base/zlib.h"
#include "framework/base/error.h"
#include "framework/base/file-internal.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

std::atomic<int32_t> compressionLevel{9};

// The classic worst case of deflate (0.1 % plus 12 bytes), or zlib's own bound where that is larger.
uint64_t outputBound(z_stream& stream, int32_t size) {
  const uint64_t classic = uint64_t(std::llround(double(size) * 1.001)) + 12;
  const uint64_t own = deflateBound(&stream, uLong(size));
  return classic > own ? classic : own;
}

// Deflates the whole input into `out`; the stream must finish within it.
bool deflateAll(const void* data, int32_t size, std::vector<uint8_t>& out) {
  z_stream stream{};
  if (deflateInit2(&stream, compressionLevel.load(), Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const uint64_t bound = outputBound(stream, size);
  if (bound > uint64_t(INT32_MAX) - SYS_ZBLOCK_HEADER) {
    deflateEnd(&stream);
    return false;
  }
  out.resize(bound);
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = uInt(size);
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// Inflates exactly `outSize` bytes from a stream of `length` bytes; anything else is a damaged block.
bool inflateExact(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t outSize) {
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = length;
  stream.next_out = out;
  stream.avail_out = outSize;
  if (inflateInit(&stream) != Z_OK) return false;
  const int result = inflate(&stream, Z_FINISH);
  const bool complete = result == Z_STREAM_END && stream.total_out == outSize;
  inflateEnd(&stream);
  return complete;
}

// Decompresses a block of which `available` bytes may be read.
int32_t uncompressBlock(const uint8_t* block, uint64_t available, void* dataSlot, int32_t* size) {
  auto** slot = static_cast<uint8_t**>(dataSlot);
  *slot = nullptr;
  *size = 0;
  if (available < SYS_ZBLOCK_HEADER) return errFail(SYS_ERR_COMPRESSION);
  const uint32_t dataSize = SYS_ReadLE32(block);
  const uint32_t streamLength = SYS_ReadLE32(block + 4);
  if (streamLength > available - SYS_ZBLOCK_HEADER) return errFail(SYS_ERR_COMPRESSION);
  if (dataSize == 0) return errFail(SYS_ERR_NO_MEMORY);
  if (dataSize > INT32_MAX || int64_t(dataSize) > SYS_ZMaxUncompressed(streamLength))
    return errFail(SYS_ERR_COMPRESSION);
  auto* data = static_cast<uint8_t*>(SYS_MemGet(dataSize, "z uncompress"));
  if (!data) return errFail(SYS_ERR_NO_MEMORY);
  if (!inflateExact(block + SYS_ZBLOCK_HEADER, streamLength, data, dataSize)) {
    SYS_MemFree(&data);
    return errFail(SYS_ERR_COMPRESSION);
  }
  *slot = data;
  *size = int32_t(dataSize);
  return 0;
}

}  // namespace

int64_t SYS_ZMaxUncompressed(uint32_t compressedSize) { return int64_t(compressedSize) * 1032 + 1024; }

int32_t SYS_ZSetCompLevel(int32_t level) {
  errClear();
  if (level < 0 || level > 9) return errFail(SYS_ERR_RANGE);
  compressionLevel = level;
  return 0;
}

int32_t SYS_ZGetCompLevel() { return compressionLevel.load(); }

int32_t SYS_ZCompress(const void* data, int32_t size, void* blockSlot, int32_t* blockLength) {
  errClear();
  if (!data || size <= 0 || !blockSlot || !blockLength) return errFail(SYS_ERR_INVALID);
  std::vector<uint8_t> stream;
  if (!deflateAll(data, size, stream)) return errFail(SYS_ERR_COMPRESSION);
  const int32_t length = int32_t(SYS_ZBLOCK_HEADER + stream.size());
  auto* block = static_cast<uint8_t*>(SYS_MemGet(length, "z compress"));
  if (!block) return errFail(SYS_ERR_NO_MEMORY);
  SYS_WriteLE32(block, uint32_t(size));
  SYS_WriteLE32(block + 4, uint32_t(stream.size()));
  SYS_WriteLE32(block + 8, uint32_t(crc32(0, stream.data(), uInt(stream.size()))));
  std::copy(stream.begin(), stream.end(), block + SYS_ZBLOCK_HEADER);
  *static_cast<uint8_t**>(blockSlot) = block;
  *blockLength = length;
  return 0;
}

int32_t SYS_ZUncompress(const void* block, void* dataSlot, int32_t* size) {
  errClear();
  if (!block || !dataSlot || !size) return errFail(SYS_ERR_INVALID);
  // The caller vouches for the block being whole: its stated stream length is all there is.
  const auto* bytes = static_cast<const uint8_t*>(block);
  return uncompressBlock(bytes, SYS_ZBLOCK_HEADER + uint64_t(SYS_ReadLE32(bytes + 4)), dataSlot, size);
}

int32_t SYS_ZUncompressEx(const void* block, int32_t blockLength, void* dataSlot, int32_t* size) {
  errClear();
  if (!block || !dataSlot || !size || blockLength < 0) return errFail(SYS_ERR_INVALID);
  return uncompressBlock(static_cast<const uint8_t*>(block), uint64_t(blockLength), dataSlot, size);
}

int32_t SYS_ZCrc32(const void* data, int32_t length) {
  errClear();
  if (!data || length <= 0) return errFail(SYS_ERR_INVALID);
  return int32_t(crc32(0, static_cast<const Bytef*>(data), uInt(length)));
}

int32_t SYS_ZAdler(const void* data, int32_t length) {
  errClear();
  if (!data || length <= 0) return errFail(SYS_ERR_INVALID);
  return int32_t(adler32(adler32(0, nullptr, 0), static_cast<const Bytef*>(data), uInt(length)));
}
