// Shared state and helpers of the image loader and its format filters.
#pragma once
#include <cstddef>
#include <cstdint>
#include "framework/base/endian.h"
#include "framework/base/log.h"
#include "framework/image/TL.h"

// Limits that keep a corrupt header from asking for huge allocations.
enum { TX_MAX_DIMENSION = 16384 };
constexpr int64_t TX_MAX_IMAGE_BYTES = int64_t(1) << 28;

// The loader's settings (txOptions) and the state of the current load.
struct txSettings_t {
  int32_t keepCompressed = 1;
  int32_t verbose = 0;
  int32_t quality = 0;
  int32_t colourOrder = 0;
  int32_t flip = 0;
  int32_t dxt1 = 0, dxt3 = 0, dxt5 = 0;
  int32_t dxtMask = 0;  // bit 0: DXT1, bit 1: DXT3, bit 2: DXT5 locked off by the command line
  int32_t jpegBaseline = 1, jpegProgressive = 1, jpegOptimize = 100, jpegSmoothing = 0, jpegQuality = 75;
  int32_t pngLevel = 9;
  int32_t alphaMaps = 1;
};
extern txSettings_t txSettings;

// Name of the image being loaded, for the filters' log lines.
const char* txCurrentName();

// Verbose lines of the loader and its filters.
#define TX_VLOG(TAGS, FMT, ...) SYS_LOG(SYS_VERBOSE(txSettings.verbose), TAGS, FMT __VA_OPT__(, ) __VA_ARGS__)

// One registry record.
struct txFilter_t {
  uint32_t id;
  const char* name;
  const char* description;
  int32_t (*check)(const uint8_t* data, int32_t size);  // 0 when the data is of this format
  pxBitmap (*read)(const uint8_t* data, int32_t size);
  int32_t (*write)(const char* name, pxBitmap bitmap);  // null for input-only filters
};
const txFilter_t* txFindFilter(uint32_t id);

// Filters.
int32_t bmpCheck(const uint8_t* data, int32_t size);
pxBitmap bmpRead(const uint8_t* data, int32_t size);
int32_t pngCheck(const uint8_t* data, int32_t size);
pxBitmap pngRead(const uint8_t* data, int32_t size);
int32_t pngWrite(const char* name, pxBitmap bitmap);
int32_t tgaCheck(const uint8_t* data, int32_t size);
pxBitmap tgaRead(const uint8_t* data, int32_t size);
int32_t tgaWrite(const char* name, pxBitmap bitmap);
int32_t jpegCheck(const uint8_t* data, int32_t size);
pxBitmap jpegRead(const uint8_t* data, int32_t size);
int32_t jpegWrite(const char* name, pxBitmap bitmap);
int32_t ddsCheck(const uint8_t* data, int32_t size);
pxBitmap ddsRead(const uint8_t* data, int32_t size);
int32_t ddzCheck(const uint8_t* data, int32_t size);
pxBitmap ddzRead(const uint8_t* data, int32_t size);
int32_t ddzWrite(const char* name, pxBitmap bitmap);
int32_t pnmCheck(const uint8_t* data, int32_t size);
pxBitmap pnmRead(const uint8_t* data, int32_t size);
int32_t pnmWrite(const char* name, pxBitmap bitmap);
int32_t dicomCheck(const uint8_t* data, int32_t size);
pxBitmap dicomRead(const uint8_t* data, int32_t size);

// Helpers shared by the filters (the little-endian fields come from framework/base/endian.h).
// A zero-filled record from the tracked allocator; error 5 and null when memory runs out.
pxBitmap txNewBitmap(const char* purpose);
// Byte size of a width x height image of the given bits, or -1 (error set) when the
// dimensions are not positive (1002), too large or the bits not whole bytes (1004).
int64_t txImageBytes(int64_t width, int64_t height, int32_t bits);
// Frees the level buffers, the palette and the record; for the filters' failure paths.
void txDiscard(pxBitmap* bitmap);
// txDiscard, then fails with code: the filters' bail-out once a bitmap is allocated; null.
pxBitmap txDiscardAndFail(pxBitmap* bitmap, int32_t code);
// Reverses the row order of a buffer of height rows of rowBytes each; 0, or -1 with error 5.
int32_t txReverseRows(uint8_t* pixels, int64_t rowBytes, int32_t height, const char* purpose);
// Swaps bytes 0 and 2 of every pixel of bytesPerPixel bytes in count bytes.
void txSwapRB(uint8_t* pixels, int64_t count, int32_t bytesPerPixel);
// The alpha-map name of an image name: "<stem>_a.<ext>", or "<name>_a" without a '.'; cut to capacity - 1.
void txAlphaName(const char* name, char* out, size_t capacity);
// Writes a whole buffer to a new file through the virtual file system; 0, or -1 with openError on open failure, 5 on a short write.
int32_t txWriteFile(const char* name, const void* data, int64_t size, int32_t openError);

// Shared by the DDS and TWX readers.
int32_t dxtChainLength(int32_t width, int32_t height);     // levels down to 1x1
int32_t dxtLevelsToDrop(int32_t levels);                  // texture quality, never all levels
bool dxtHardwareSupports(uint32_t fourcc);                // the DXT support options
const char* dxtName(uint32_t fourcc);                     // "DXT1", "DXT3", "DXT5" or "unknown"
int32_t dxtDecodedBits(uint32_t fourcc);                  // 24 for DXT1, 32 for DXT3 and DXT5
int64_t dxtDecodedBytes(int32_t width, int32_t height, int32_t bits);  // never less than 64
int32_t dxtDecodeLevel(uint32_t fourcc, const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height,
                       int32_t bits);
// The record of a block-compressed image of `levels` levels whose first `drop` are left
// out: its blocks kept as they are (keep) or decoded to 24- or 32-bit pixels.
pxBitmap dxtNewBitmap(const char* purpose, uint32_t fourcc, int32_t width, int32_t height, int32_t levels,
                      int32_t drop, bool keep);
inline int32_t dxtLevelDimension(int32_t size, int32_t level) {
  int32_t d = size >> level;
  return d < 1 ? 1 : d;
}
