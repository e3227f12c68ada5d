// Compressed blocks: a 12-byte header (uncompressed size, compressed size,
// CRC-32 of the compressed stream, little-endian) followed by a zlib stream.
#pragma once
#include <cstdint>

enum { SYS_ZBLOCK_HEADER = 12 };

int32_t SYS_ZSetCompLevel(int32_t level);
// The process-wide compression level (0..9, initially 9).
int32_t SYS_ZGetCompLevel();
int32_t SYS_ZCompress(const void* data, int32_t size, void* blockSlot, int32_t* blockLength);
int32_t SYS_ZUncompress(const void* block, void* dataSlot, int32_t* size);
// Same, never reading past blockLength bytes of the block.
int32_t SYS_ZUncompressEx(const void* block, int32_t blockLength, void* dataSlot, int32_t* size);
int32_t SYS_ZCrc32(const void* data, int32_t length);
int32_t SYS_ZAdler(const void* data, int32_t length);
// Largest uncompressed size a block may state for a stream of that many bytes
// (deflate expands at most about 1032 to 1); anything above is a lie.
int64_t SYS_ZMaxUncompressed(uint32_t compressedSize);
