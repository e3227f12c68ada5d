// Pixel layout converters and the box shrink used for texture quality and size caps.
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

// Pixels of level 0 that the buffer really holds.
int64_t pixelCount(const txBitmap* b, int32_t bytesPerPixel) {
  // Guards the loops against reading past a short buffer: a 10 x 10 image of 3 bytes per pixel
  // with an imagesize of 150 yields 50 pixels, not 100.
  int64_t count = (int64_t)b->width * b->height;
  int64_t held = b->imagesize[0] / bytesPerPixel;
  return count < held ? count : held;
}

// Replaces level 0 with a new buffer of bytesPerPixel bytes per pixel filled by convert.
template <typename Convert>
int32_t replaceLevel0(pxBitmap b, int32_t fromBytes, int32_t toBytes, const char* purpose, Convert convert) {
  // The old buffer is released only after every pixel is converted, so a failure leaves the bitmap
  // as it was. Callers set the subtype themselves, and only on success.
  if (!b->image[0]) return errFail(SYS_ERR_INVALID);
  int64_t count = pixelCount(b, fromBytes);
  int64_t size = (int64_t)b->width * b->height * toBytes;
  uint8_t* out = size > 0 ? (uint8_t*)SYS_MemGet(size, purpose) : nullptr;
  if (!out) return errFail(SYS_ERR_NO_MEMORY);
  const uint8_t* in = b->image[0];
  for (int64_t i = 0; i < count; i++) convert(in + i * fromBytes, out + i * toBytes);
  SYS_MemFree(&b->image[0]);
  b->image[0] = out;
  // The size covers the full width and height, even when the source held fewer pixels and the loop
  // stopped early.
  b->imagesize[0] = (int32_t)size;
  b->bits = toBytes * 8;
  return 0;
}

}  // namespace

int32_t tx24to32(pxBitmap b) {
  errClear();
  if (!b) return errFail(SYS_ERR_INVALID);
  // Any other depth is left alone and counts as success, so a result of 0 does not promise 32
  // bits.
  if (b->bits != 24) return 0;
  int32_t r = replaceLevel0(b, 3, 4, "tx24to32", [](const uint8_t* s, uint8_t* d) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
  });
  if (r == 0) b->subtype = TX_SUB_RGBA32;
  return r;
}

// Drops the fourth byte and keeps the order of the other three. As in tx24to32, a bitmap of
// another depth is returned unchanged with success.
int32_t tx32to24(pxBitmap b) {
  errClear();
  if (!b) return errFail(SYS_ERR_INVALID);
  if (b->bits != 32) return 0;
  int32_t r = replaceLevel0(b, 4, 3, "tx32to24", [](const uint8_t* s, uint8_t* d) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
  });
  if (r == 0) b->subtype = TX_SUB_RGB24;
  return r;
}

// The channel is a byte position within the pixel, so the colour it selects depends on the
// bitmap's order. Position 3, the alpha of a 32-bit pixel, is refused, and so is a depth without
// colour.
int32_t tx24to8(pxBitmap b, int32_t channel) {
  errClear();
  if (!b || channel < 0 || channel > 2) return errFail(SYS_ERR_INVALID);
  if (b->bits != 24 && b->bits != 32) return errFail(TX_ERR_DEPTH);
  int32_t r = replaceLevel0(b, b->bits / 8, 1, "tx24to8", [channel](const uint8_t* s, uint8_t* d) { d[0] = s[channel]; });
  if (r == 0) b->subtype = TX_SUB_GREY8;
  return r;
}

// Repeats the byte as a grey value without consulting a palette; indexed images are expanded by
// txNormalise instead.
int32_t tx8to24(pxBitmap b) {
  errClear();
  if (!b) return errFail(SYS_ERR_INVALID);
  if (b->bits != 8) return errFail(TX_ERR_DEPTH);
  int32_t r = replaceLevel0(b, 1, 3, "tx8to24", [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = s[0]; });
  if (r == 0) b->subtype = TX_SUB_RGB24;
  return r;
}

namespace {

// Replaces palette indices by the palette entries they name (three bytes each, in the
// palette's order, which is the image's own colour order).
int32_t expandPalette(pxBitmap b) {
  if (!b->palette || b->bits != 8) return errFail(TX_ERR_DEPTH);
  const uint8_t* palette = b->palette;
  // Index 5 copies palette bytes 20 to 22. The palette is freed only after success, so on failure
  // the indices still have the entries they refer to.
  int32_t r = replaceLevel0(b, 1, 3, "txNormalise: expanded palette", [palette](const uint8_t* s, uint8_t* d) {
    memcpy(d, palette + s[0] * 4, 3);
  });
  if (r != 0) return r;
  SYS_MemFree(&b->palette);
  b->subtype = TX_SUB_RGB24;
  return 0;
}

// Keeps the most significant byte of every 16-bit sample (stored high byte first).
int32_t reduceSamples(pxBitmap b) {
  int32_t channels = b->channels;
  // A 16-bit RGB pixel of six bytes keeps bytes 0, 2 and 4, and replaceLevel0 lowers bits from 48
  // to 24.
  return replaceLevel0(b, channels * 2, channels, "txNormalise: samples", [channels](const uint8_t* s, uint8_t* d) {
    for (int32_t c = 0; c < channels; c++) d[c] = s[2 * c];
  });
}

// Grey and alpha samples become colour pixels with the same alpha.
int32_t widenGreyAlpha(pxBitmap b) {
  // The pair (200, 128) becomes (200, 200, 200, 128). It expects one-byte samples, so 16-bit ones
  // must have gone through reduceSamples first.
  return replaceLevel0(b, 2, 4, "txNormalise: grey with alpha", [](const uint8_t* s, uint8_t* d) {
    d[0] = d[1] = d[2] = s[0], d[3] = s[1];
  });
}

// Images whose readers recorded their samples per pixel: 1 to 4 channels of 8 or 16 bits.
int32_t normaliseChannels(pxBitmap b) {
  int32_t channels = b->channels;
  if (channels < 1 || channels > 4 || (b->bits != channels * 8 && b->bits != channels * 16))
    return errFail(TX_ERR_DEPTH);
  // The order matters: 16-bit grey with alpha goes from 32 bits to 16 here, and the next step
  // widens it to 32 again as four channels.
  if (b->bits == channels * 16 && reduceSamples(b) != 0) return -1;
  if (channels == 2 && widenGreyAlpha(b) != 0) return -1;
  // Indexed by the original channel count less one. Two channels map to TX_SUB_RGBA32 because they
  // have just been widened.
  static const int32_t subtypes[] = {TX_SUB_GREY8, TX_SUB_RGBA32, TX_SUB_RGB24, TX_SUB_RGBA32};
  b->subtype = subtypes[channels - 1];
  // Recomputed from bits, since widening turns two channels into four.
  b->channels = b->bits / 8;
  return 0;
}

bool isStandardLayout(const txBitmap* b) {
  switch (b->subtype) {
    case TX_SUB_RGB24:
    case 1: return b->bits == 24;
    case TX_SUB_RGBA32: return b->bits == 32;
    case TX_SUB_GREY8: return b->bits == 8;
    default: return false;
  }
}

}  // namespace

int32_t txNormalise(pxBitmap b, int32_t order) {
  errClear();
  if (!b || !b->image[0] || (order != TX_TYPE_BGR && order != TX_TYPE_RGB)) return errFail(SYS_ERR_INVALID);
  if (b->type == TX_TYPE_COMPRESSED) return errFail(TX_ERR_DEPTH);
  // The requested order applies only to images converted below; a standard layout returns with its
  // pixels and type untouched.
  if (isStandardLayout(b)) return 0;
  int32_t result = b->subtype == TX_SUB_INDEX8   ? expandPalette(b)
                   : b->subtype == TX_SUB_OTHER ? normaliseChannels(b)
                                                : errFail(TX_ERR_DEPTH);
  if (result != 0) return -1;
  // Grey has no colour order to change. The test needs the old type, so the type is assigned only
  // afterwards.
  if (b->bits != 8 && b->type != order) txSwapRB(b->image[0], b->imagesize[0], b->bits / 8);
  b->type = order;
  return 0;
}

// Builds a separate grey bitmap that the caller owns and leaves the source unchanged.
pxBitmap txIntensity(pxBitmap b, int32_t weighted) {
  errClear();
  if (!b) return errFailNull(TX_ERR_FORMAT);
  if ((b->bits != 24 && b->bits != 32) || !b->image[0]) return errFailNull(TX_ERR_DEPTH);
  int32_t bpp = b->bits / 8;
  int64_t size = (int64_t)b->width * b->height;
  pxBitmap out = txNewBitmap("txIntensity: struct");
  if (!out) return nullptr;
  out->image[0] = size > 0 ? (uint8_t*)SYS_MemGet(size, "txIntensity: bitmap") : nullptr;
  if (!out->image[0]) {
    txDiscard(&out);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  out->width = b->width;
  out->height = b->height;
  out->bits = 8;
  out->subtype = TX_SUB_GREY8;
  out->levels = 1;
  out->imagesize[0] = (int32_t)size;
  int64_t count = pixelCount(b, bpp);
  const uint8_t* s = b->image[0];
  for (int64_t i = 0; i < count; i++, s += bpp) {
    uint32_t c0 = s[0], c1 = s[1], c2 = s[2];
    // The weights add up to 256, so the shift by 8 brings the result back to 0..255. The bytes
    // (200, 100, 50) give 31850 >> 8 = 124 weighted and 350 / 3 = 116 as a plain mean.
    out->image[0][i] = (uint8_t)(weighted ? (77 * c0 + 150 * c1 + 29 * c2) >> 8 : (c0 + c1 + c2) / 3);
  }
  return out;
}

namespace {

struct Accumulator {
  int64_t sum[4];
  int32_t count;
};

// Catches a float product that rounds up to the limit itself. The limit must be at least 1, which
// txScale ensures.
int32_t clampIndex(int32_t i, int32_t limit) { return i < 0 ? 0 : i >= limit ? limit - 1 : i; }

// Box shrink of level 0: every source pixel adds to the target pixel it falls in.
int32_t shrink(pxBitmap b, int32_t w2, int32_t h2) {
  int32_t bpp = b->bits / 8;
  // An accumulator has room for four sums, one for each byte of a pixel.
  if (bpp < 1 || bpp > 4) return errFail(TX_ERR_DEPTH);
  int64_t targets = (int64_t)w2 * h2;
  // The adding loop below never clears the sums and counts, so it relies on SYS_MemGet returning
  // zeroed memory.
  Accumulator* acc = (Accumulator*)SYS_MemGet(targets * (int64_t)sizeof(Accumulator), "_Shrink: pixel buffer");
  uint8_t* out = (uint8_t*)SYS_MemGet(targets * bpp, "_Shrink: bitmap");
  if (!acc || !out) {
    SYS_MemFree(&acc);
    SYS_MemFree(&out);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  // Target rows per source row. Shrinking 100 rows to 25 gives 0.25, so rows 0 to 3 fall in target
  // row 0 and row 99 in 24.
  float rowFactor = 1.0f / ((float)b->height / (float)h2);
  float columnFactor = 1.0f / ((float)b->width / (float)w2);
  const uint8_t* src = b->image[0];
  int64_t available = pixelCount(b, bpp);
  for (int32_t y = 0; y < b->height; y++) {
    int32_t ty = clampIndex((int32_t)((float)y * rowFactor), h2);
    for (int32_t x = 0; x < b->width; x++) {
      int64_t index = (int64_t)y * b->width + x;
      if (index >= available) break;
      int32_t tx = clampIndex((int32_t)((float)x * columnFactor), w2);
      Accumulator& a = acc[(int64_t)ty * w2 + tx];
      const uint8_t* p = src + index * bpp;
      for (int32_t c = 0; c < bpp; c++) a.sum[c] += p[c];
      a.count++;
    }
  }
  for (int64_t i = 0; i < targets; i++) {
    // A target that received no source pixel, as can happen when the buffer is short, is skipped
    // to avoid dividing by zero.
    if (acc[i].count == 0) continue;
    float scale = 1.0f / (float)acc[i].count;
    for (int32_t c = 0; c < bpp; c++) {
      float v = (float)acc[i].sum[c] * scale;
      // The mean is cut off, not rounded: 10 and 13 average 11.5 and store 11.
      out[i * bpp + c] = (uint8_t)(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
    }
  }
  SYS_MemFree(&acc);
  // The bitmap changes only from here on, after all allocations have succeeded, and its width,
  // height and size must change together with the buffer.
  SYS_MemFree(&b->image[0]);
  b->image[0] = out;
  b->width = w2;
  b->height = h2;
  b->imagesize[0] = (int32_t)(targets * bpp);
  return 0;
}

}  // namespace

int32_t txScale(pxBitmap b, int32_t w2, int32_t h2) {
  errClear();
  SYS_LOG(SYS_LOG_VERBOSE, "[TL]", "!!! --- scale to %dx%d\n", w2, h2);
  if (!b || !b->image[0] || b->type == TX_TYPE_COMPRESSED) return errFail(SYS_ERR_INVALID);
  bool growW = w2 > b->width, growH = h2 > b->height;
  if (growW && growH) {
    SYS_LOG(SYS_LOG_VERBOSE, "[TL]", "!!! Magnify ... please implement me.\n");
    return 0;
  }
  if (growW || growH) {
    SYS_LOG(SYS_LOG_VERBOSE, "[TL]", "!!! Scale ... please implement me.\n");
    return 0;
  }
  if (w2 <= 0 || h2 <= 0) {
    // An empty image has no buffers to allocate.
    return errFail(SYS_ERR_NO_MEMORY);
  }
  // Both target sides are now positive and no larger than the source, as the index clamping and
  // the box mapping in shrink expect.
  return shrink(b, w2, h2);
}
