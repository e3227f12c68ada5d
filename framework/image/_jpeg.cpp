// JPEG filter, driving libjpeg. Files are recognised by their start-of-image marker
// (FF D8) followed by the start of the next marker (FF), whatever segment that is: JFIF,
// EXIF, Adobe or a frame header; libjpeg handles baseline and progressive frames.
// Four-colour files (CMYK, YCCK) are turned into R, G, B.
// libjpeg reports errors through error_exit; ours jumps back into a small
// function without C++ objects, and the state record it fills is released by
// the caller on every path.
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

// A JPEG header can promise any size whatever the data; the decoder fills what
// is missing with grey. Pixels per byte of file beyond this are not believed.
constexpr int64_t kMaxExpansion = 8192;
constexpr int64_t kExpansionSlack = 1 << 22;
constexpr long kMaxLibraryMemory = 512L << 20;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void jumpBack(j_common_ptr cinfo) { longjmp(((ErrorManager*)cinfo->err)->jump, 1); }
void quiet(j_common_ptr) {}

void installErrorManager(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = jumpBack;
  err->pub.output_message = quiet;
}

int32_t subtypeFor(int32_t bits) {
  switch (bits) {
    case 8: return TX_SUB_GREY8;
    case 24: return TX_SUB_RGB24;
    case 32: return TX_SUB_RGBA32;
    default: return TX_SUB_OTHER;
  }
}

// Four-colour (CMYK or YCCK) pixels become R, G, B in place, three bytes each. Files
// with an Adobe segment store the inks inverted (255 is no ink), as Adobe's tools write them.
void inksToRgb(uint8_t* pixels, int64_t count, bool inverted) {
  for (int64_t i = 0; i < count; i++) {
    const uint8_t* in = pixels + i * 4;
    int32_t c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    uint8_t* out = pixels + i * 3;
    out[0] = (uint8_t)((c * k + 127) / 255);
    out[1] = (uint8_t)((m * k + 127) / 255);
    out[2] = (uint8_t)((y * k + 127) / 255);
  }
}

struct ReadState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  bool created;
  pxBitmap bitmap;
  int32_t error;
};

int32_t decode(ReadState* s, const uint8_t* data, int32_t size) {
  if (setjmp(s->err.jump)) return -1;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  s->cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  jpeg_mem_src(&s->cinfo, data, (unsigned long)size);
  jpeg_read_header(&s->cinfo, TRUE);
  int64_t promised = (int64_t)s->cinfo.image_width * s->cinfo.image_height * s->cinfo.num_components;
  if (promised > (int64_t)size * kMaxExpansion + kExpansionSlack) {
    s->error = TX_ERR_TRUNCATED;
    return -1;
  }
  if (txImageBytes(s->cinfo.image_width, s->cinfo.image_height, 8 * s->cinfo.num_components) < 0) {
    s->error = errPeekLastError();
    return -1;
  }
  jpeg_start_decompress(&s->cinfo);
  int32_t width = (int32_t)s->cinfo.output_width, height = (int32_t)s->cinfo.output_height;
  int32_t bits = s->cinfo.output_components * 8;
  int64_t bytes = txImageBytes(width, height, bits);
  if (bytes < 0) {
    s->error = errPeekLastError();
    return -1;
  }
  s->bitmap = txNewBitmap("jpegRead: struct");
  if (!s->bitmap) return -1;
  s->bitmap->type = TX_TYPE_RGB;
  s->bitmap->subtype = subtypeFor(bits);
  s->bitmap->width = width;
  s->bitmap->height = height;
  s->bitmap->bits = bits;
  s->bitmap->levels = 1;
  s->bitmap->imagesize[0] = (int32_t)bytes;
  s->bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "jpegRead: bitmap");
  if (!s->bitmap->image[0]) return -1;
  int64_t rowBytes = (int64_t)width * s->cinfo.output_components;
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    JSAMPROW row = s->bitmap->image[0] + rowBytes * s->cinfo.output_scanline;
    if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&s->cinfo);
  if (s->cinfo.out_color_space == JCS_CMYK) {
    inksToRgb(s->bitmap->image[0], (int64_t)width * height, s->cinfo.saw_Adobe_marker);
    s->bitmap->bits = 24;
    s->bitmap->subtype = TX_SUB_RGB24;
    s->bitmap->imagesize[0] = (int32_t)((int64_t)width * height * 3);
  }
  return 0;
}

struct WriteState {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  bool created;
  unsigned char* out;
  unsigned long outSize;
};

int32_t encode(WriteState* s, const uint8_t* pixels, int32_t width, int32_t height, int32_t components) {
  if (setjmp(s->err.jump)) return -1;
  jpeg_create_compress(&s->cinfo);
  s->created = true;
  jpeg_mem_dest(&s->cinfo, &s->out, &s->outSize);
  s->cinfo.image_width = (JDIMENSION)width;
  s->cinfo.image_height = (JDIMENSION)height;
  s->cinfo.input_components = components;
  s->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&s->cinfo);
  jpeg_set_quality(&s->cinfo, txSettings.jpegQuality, txSettings.jpegBaseline ? TRUE : FALSE);
  s->cinfo.optimize_coding = txSettings.jpegOptimize ? TRUE : FALSE;
  int32_t smoothing = txSettings.jpegSmoothing;
  s->cinfo.smoothing_factor = smoothing < 0 ? 0 : smoothing > 100 ? 100 : smoothing;
  if (txSettings.jpegProgressive) jpeg_simple_progression(&s->cinfo);
  jpeg_start_compress(&s->cinfo, TRUE);
  int64_t rowBytes = (int64_t)width * components;
  while (s->cinfo.next_scanline < s->cinfo.image_height) {
    JSAMPROW row = (JSAMPROW)(pixels + rowBytes * s->cinfo.next_scanline);
    jpeg_write_scanlines(&s->cinfo, &row, 1);
  }
  jpeg_finish_compress(&s->cinfo);
  return 0;
}

// Compresses one image (1 or 3 components) and writes it to name.
int32_t writeJpeg(const char* name, const uint8_t* pixels, int32_t width, int32_t height, int32_t components) {
  SYS_DbgLogLevel(SYS_VERBOSE(txSettings.verbose), "[TL][jpeg][%s:%d:%s()] JPEG name: %s\n",
                  SYS_SourceName(__FILE__), __LINE__, "JPGWRITE", name);
  SYS_DbgLogLevel(SYS_VERBOSE(txSettings.verbose), "[TL][jpeg][%s:%d:%s()]  size: %dx%d %dbits\n",
                  SYS_SourceName(__FILE__), __LINE__, "JPGWRITE", width, height, components * 8);
  WriteState* s = (WriteState*)SYS_MemGet(sizeof(WriteState), "jpegWrite: state");
  if (!s) return errFail(SYS_ERR_NO_MEMORY);
  installErrorManager(&s->err);
  s->cinfo.err = &s->err.pub;
  int32_t result = encode(s, pixels, width, height, components);
  if (s->created) jpeg_destroy_compress(&s->cinfo);
  if (result == 0) result = txWriteFile(name, s->out, (int64_t)s->outSize, SYS_ERR_CREATE);
  else errSetLastError(SYS_ERR_NO_MEMORY);
  free(s->out);
  SYS_MemFree(&s);
  return result;
}

// Copies one or three channels of every pixel into a new buffer (R, G, B from B, G, R).
uint8_t* extractChannels(const txBitmap* b, bool alpha) {
  int64_t count = (int64_t)b->width * b->height;
  uint8_t* out = (uint8_t*)SYS_MemGet(count * 3, "jpegWrite: temp buffer");
  if (!out) return nullptr;
  int32_t bpp = b->bits / 8;
  const uint8_t* p = b->image[0];
  for (int64_t i = 0; i < count; i++, p += bpp) {
    if (alpha) {
      out[i] = p[3];
    } else {
      out[i * 3 + 0] = p[2];
      out[i * 3 + 1] = p[1];
      out[i * 3 + 2] = p[0];
    }
  }
  return out;
}

}  // namespace

int32_t jpegCheck(const uint8_t* data, int32_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF ? 0 : -1;
}

pxBitmap jpegRead(const uint8_t* data, int32_t size) {
  TX_VLOG("[TL][jpeg]", "JPEG: %s\n", txCurrentName());
  ReadState* s = (ReadState*)SYS_MemGet(sizeof(ReadState), "jpegRead: state");
  if (!s) return errFailNull(SYS_ERR_NO_MEMORY);
  installErrorManager(&s->err);
  s->cinfo.err = &s->err.pub;
  s->error = SYS_ERR_NO_MEMORY;
  int32_t result = decode(s, data, size);
  if (s->created) jpeg_destroy_decompress(&s->cinfo);
  pxBitmap bitmap = s->bitmap;
  int32_t error = s->error;
  SYS_MemFree(&s);
  if (result != 0) {
    txDiscard(&bitmap);
    return errFailNull(error);
  }
  TX_VLOG("[TL][jpeg]", " size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
  TX_VLOG("[TL][jpeg]", " imagesize[0]: %lu\n", (unsigned long)bitmap->imagesize[0]);
  return bitmap;
}

int32_t jpegWrite(const char* name, pxBitmap bitmap) {
  int32_t subtype = bitmap->subtype;
  int32_t wantedBits = subtype == TX_SUB_RGBA32 ? 32 : subtype == TX_SUB_GREY8 ? 8 : 24;
  if ((bitmap->type != 0 && bitmap->type != 1) || subtype < 0 || subtype > 3 || bitmap->bits != wantedBits ||
      !bitmap->image[0] || bitmap->width <= 0 || bitmap->height <= 0 ||
      (int64_t)bitmap->width * bitmap->height * bitmap->bits / 8 > bitmap->imagesize[0]) {
    return errFail(TX_ERR_LAYOUT);
  }
  txSettings.jpegQuality = txSettings.jpegQuality < 0 ? 0 : txSettings.jpegQuality > 100 ? 100 : txSettings.jpegQuality;
  int32_t w = bitmap->width, h = bitmap->height;
  if (subtype == TX_SUB_GREY8) return writeJpeg(name, bitmap->image[0], w, h, 1);
  if (subtype == 1) return writeJpeg(name, bitmap->image[0], w, h, 3);
  uint8_t* rgb = extractChannels(bitmap, false);
  if (!rgb) return errFail(SYS_ERR_NO_MEMORY);
  int32_t result = writeJpeg(name, rgb, w, h, 3);
  SYS_MemFree(&rgb);
  if (result != 0 || subtype != TX_SUB_RGBA32) return result;
  // The alpha channel goes to "<stem>_a.<ext>" as a grey image, where txLoad finds it.
  uint8_t* alpha = extractChannels(bitmap, true);
  if (!alpha) return errFail(SYS_ERR_NO_MEMORY);
  char alphaName[512];
  txAlphaName(name, alphaName, sizeof alphaName);
  result = writeJpeg(alphaName, alpha, w, h, 1);
  SYS_MemFree(&alpha);
  return result;
}
