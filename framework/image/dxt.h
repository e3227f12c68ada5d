// S3TC (DXT1, DXT3, DXT5) block decoders shared by the DDS and TWX filters, and
// DXT1/DXT5 block encoders for preparing compressed textures.
#pragma once
#include <cstdint>

#include "framework/image/TL.h"

// Decode one level of width x height pixels from its blocks (ceil(w/4) x ceil(h/4)
// blocks of 8 bytes for DXT1, 16 for DXT3 and DXT5) into R, G, B(, A) pixels of
// bits 24 or 32. Return 0, or -1 with error 10 for bad arguments.
int32_t dxt1Decompress(const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits);
int32_t dxt3Decompress(const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits);
int32_t dxt5Decompress(const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits);

// Encode one level of R, G, B(, A) pixels (bits 24 or 32) into blocks; out holds
// dxtLevelBytes(fourcc, width, height) bytes. 0, or -1 with error 10.
int32_t dxt1Compress(const uint8_t* pixels, int32_t width, int32_t height, int32_t bits, uint8_t* blocks);
int32_t dxt5Compress(const uint8_t* pixels, int32_t width, int32_t height, int32_t bits, uint8_t* blocks);

// Bytes of the blocks of one w x h level (at least one block per row and column);
// -1 for an unknown FourCC.
int64_t dxtLevelBytes(uint32_t fourcc, int64_t width, int64_t height);
// GL compressed format of a FourCC (0x83F0, 0x83F2, 0x83F3), or 0.
int32_t dxtGLFormat(uint32_t fourcc);

// A compressed texture (type 5, as the DDS filter keeps it) made from a single-level
// 24- or 32-bit image whose bytes are in R, G, B(, A) order: DXT1 or DXT5 blocks of
// level 0 and, with mipmaps, of every halved level down to 1x1 (at most 13 levels).
// Null with error 10 (bad arguments), 1004 (depth) or 5 (memory).
pxBitmap dxtCompressBitmap(const txBitmap* source, uint32_t fourcc, int32_t mipmaps);
