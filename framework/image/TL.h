// The image loader: reads image files into txBitmap records through a fixed
// registry of format filters, applies the loader's image policies (alpha maps,
// colour order, row flip, texture quality) and writes bitmaps back to files.
// File access goes through a replaceable set of I/O functions (txFunctions);
// by default they read through the virtual file system.
#pragma once
#include <cstdint>

enum { TX_MAX_LEVELS = 13 };

// Error codes of the image loader (besides the base codes 1, 2, 3, 5, 9, 10).
enum {
  TX_ERR_SHORT_READ = 3,     // the file could not be read whole
  TX_ERR_FORMAT = 1000,      // no filter knows the data or can write the id; unsupported kind
  TX_ERR_NULL_BITMAP = 1001, // txDup of null
  TX_ERR_TRUNCATED = 1002,   // file shorter than its header says, or sizes that do not match the data
  TX_ERR_NO_ALPHA = 1003,    // alpha map not found (the load still succeeds)
  TX_ERR_DEPTH = 1004,       // wrong or unsupported depth
  TX_ERR_LAYOUT = 1005,      // layout a writer cannot store
};

// Filter ids.
enum {
  TX_FILTER_TGA = 0,
  TX_FILTER_JPEG = 1,
  TX_FILTER_BMP = 2,
  TX_FILTER_PNG = 3,
  TX_FILTER_DDS = 4,
  TX_FILTER_TWX = 5,
  TX_FILTER_PNM = 6,
  TX_FILTER_DICOM = 7,
};

// txBitmap::type
enum { TX_TYPE_BGR = 0, TX_TYPE_RGB = 1, TX_TYPE_COMPRESSED = 5 };
// txBitmap::subtype (for type 5 it holds the GL compressed format instead)
enum { TX_SUB_RGB24 = 0, TX_SUB_RGBA32 = 2, TX_SUB_GREY8 = 3, TX_SUB_INDEX8 = 4, TX_SUB_OTHER = -1 };
// GL compressed formats, also the txOptions numbers of the DXT support switches.
enum { TX_GL_DXT1 = 0x83F0, TX_GL_DXT3 = 0x83F2, TX_GL_DXT5 = 0x83F3 };

#define TX_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))
#define TX_FOURCC_DXT1 TX_FOURCC('D', 'X', 'T', '1')
#define TX_FOURCC_DXT3 TX_FOURCC('D', 'X', 'T', '3')
#define TX_FOURCC_DXT5 TX_FOURCC('D', 'X', 'T', '5')

// txOptions numbers.
enum {
  TX_OPT_KEEP_COMPRESSED = 0,
  TX_OPT_VERBOSE = 1,
  TX_OPT_QUALITY = 2,
  TX_OPT_COLOUR_ORDER = 3,   // 0 = BGR, 1 = RGB
  TX_OPT_FLIP = 4,
  TX_OPT_JPEG_BASELINE = 5,
  TX_OPT_JPEG_PROGRESSIVE = 6,
  TX_OPT_JPEG_OPTIMIZE = 7,
  TX_OPT_JPEG_SMOOTHING = 8,
  TX_OPT_JPEG_QUALITY = 9,
  TX_OPT_PNG_LEVEL = 11,
  TX_OPT_GET_COLOUR_ORDER = 12,
};

typedef int32_t TImageSizeArray[TX_MAX_LEVELS];
typedef uint8_t* TImageArray[TX_MAX_LEVELS];

// An image: level 0 first, each level half the size of the previous one; rows top
// to bottom, tightly packed. Allocated zero-filled through the tracked allocator.
struct txBitmap {
  int32_t type;       // 0 = BGR(A), 1 = RGB(A), 5 = compressed blocks kept as stored
  int32_t subtype;    // 0 = 24-bit, 2 = 32-bit, 3 = 8-bit grey, 4 = 8-bit indices, -1 = other; GL format for type 5
  int32_t filter;     // id of the filter that produced it
  uint32_t fourcc;    // "DXT1", "DXT3", "DXT5" for DDS and TWX images, else 0
  int32_t width, height;  // level 0
  int32_t bits;       // bits per pixel of the decoded layout
  int32_t levels;     // mipmap levels present, at least 1
  uint8_t* palette;   // 256 entries of 4 bytes for palette images, else null
  TImageSizeArray imagesize;
  TImageArray image;
  int32_t channels;   // samples per pixel where a reader records them (PNG), else 0; bits / channels is the sample depth
};
typedef txBitmap* pxBitmap;

// The loader's I/O set; one file is open at a time. fRead returns the whole file
// in a buffer from the tracked allocator (SYS_MemGet), which the loader releases.
struct txFunctions {
  int32_t (*fOpen)(const char* name);   // 0 on success
  void* (*fRead)();
  int32_t (*fFSize)();
  int32_t (*fClose)();
  int32_t (*fFExist)(const char* name); // non-negative when the file exists
};

void txInit(const txFunctions* functions);
pxBitmap txLoad(const char* name);
int32_t txSave(uint32_t id, const char* name, pxBitmap bitmap);
int32_t txFree(pxBitmap* bitmap);
pxBitmap txDup(pxBitmap bitmap);
pxBitmap txCreateDummy(int32_t layout, int32_t width, int32_t height);
int32_t txOptions(int32_t option, int32_t value);
int32_t txScale(pxBitmap bitmap, int32_t width, int32_t height);

// Converters: change the bitmap in place (level 0).
int32_t tx24to32(pxBitmap bitmap);
int32_t tx32to24(pxBitmap bitmap);
int32_t tx24to8(pxBitmap bitmap, int32_t channel);
int32_t tx8to24(pxBitmap bitmap);
// Brings level 0 of a decoded image to a layout every writer and the texture manager
// take: palette indices expanded through the palette (entries in the image's own colour
// order), samples of 16 bits reduced to 8, grey with alpha widened to 32-bit colour with
// alpha. 8-bit grey, 24- and 32-bit images are left as they are (txLoad has already put
// them in its colour order). The converted pixels are put in `order` (TX_TYPE_BGR or
// TX_TYPE_RGB) and `type` says so. 0, or -1 with error 1004 for a layout it does not
// know (16-bit TGA pixels, compressed blocks) and 5 without memory.
int32_t txNormalise(pxBitmap bitmap, int32_t order);
// A new 8-bit bitmap of the same size: weighted luminance with the flag, else the plain mean.
pxBitmap txIntensity(pxBitmap bitmap, int32_t weighted);

// Name and description of a filter, or null for an unknown id.
const char* txFilterName(uint32_t id);
const char* txFilterDescription(uint32_t id);

// The default I/O set (the virtual file system).
const txFunctions* txDefaultFunctions();
// An I/O set over buffers in memory, registered by name. The buffers are not
// copied: they must outlive the loads. txMemoryClear forgets every name.
const txFunctions* txMemoryFunctions();
int32_t txMemoryAdd(const char* name, const void* data, int32_t size);
void txMemoryClear();
