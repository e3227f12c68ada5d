// Image loader core: the filter registry, txLoad with its image policies (alpha
// maps, colour order, row flip, texture quality), txSave, the record helpers and
// the loader's options.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/cfg.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

// Loads an image by letting each registered filter inspect the file's bytes, then applies the
// policies held in this settings record. txLoad reads the file through the io hooks, has the
// matching filter decode it, and then merges an alpha map, fixes the colour order, flips and
// shrinks, in that order. txInit and txOptions change the settings, which the later loads follow.
// The helpers at the end give the filters common allocation, size checks and clean-up, so that an
// image record is built and released in one way.
txSettings_t txSettings;

namespace {

// Probed from top to bottom, so the first filter whose check accepts the data wins. A null write
// operation marks a format that can only be loaded.
const txFilter_t registry[] = {
    {TX_FILTER_BMP, "Tarnwick's BMP input filter", "Windows bitmap (BMP)", bmpCheck, bmpRead, nullptr},
    {TX_FILTER_PNG, "Tarnwick's PNG filter", "Portable Network Graphics format (PNG)", pngCheck, pngRead, pngWrite},
    {TX_FILTER_TGA, "Tarnwick's TGA filter", "Targa (TGA)", tgaCheck, tgaRead, tgaWrite},
    {TX_FILTER_JPEG, "Tarnwick's JPEG filter", "JPEG format (JPG)", jpegCheck, jpegRead, jpegWrite},
    {TX_FILTER_DDS, "Tarnwick's DDS input filter", "Windows DirectDrawSurface (DDS)", ddsCheck, ddsRead, nullptr},
    {TX_FILTER_TWX, "Tarnwick's TWX filter", "Z packed DDS (TWX)", ddzCheck, ddzRead, ddzWrite},
    {TX_FILTER_PNM, "Tarnwick's PNM filter", "Portable Pixmap (PNM)", pnmCheck, pnmRead, pnmWrite},
    {TX_FILTER_DICOM, "Tarnwick's DICOM input filter",
     "Digital Imaging and Communications in Medicine (DICOM)", dicomCheck, dicomRead, nullptr},
};

// Starts with the default functions, so txLoad has hooks to call even when txInit has not replaced
// them.
txFunctions io = *txDefaultFunctions();
std::string currentName;

const txFilter_t* probe(const uint8_t* data, int32_t size) {
  for (const txFilter_t& filter : registry)
    if (filter.check(data, size) == 0) return &filter;
  return nullptr;
}

int32_t bytesPerPixel(const txBitmap* b) { return b->bits / 8; }

// Each level halves the size but never goes below 1: a 5 by 3 image is 2 by 1 at level 1 and 1 by
// 1 at level 2.
int32_t levelDimension(int32_t size, int32_t level) {
  int32_t d = size >> level;
  return d < 1 ? 1 : d;
}

// Merges the first byte of each alpha-map pixel into byte 3 of each pixel.
void mergeAlpha(pxBitmap bitmap, const txBitmap* alpha) {
  if (bitmap->bits == 24 && tx24to32(bitmap) != 0) return;
  int32_t alphaStep = alpha->bits == 8 ? 1 : alpha->bits == 24 ? 3 : 4;
  const uint8_t* src = alpha->image[0];
  // Taken only after the widening, because a 32-bit level 0 needs more room than the 24-bit one
  // had.
  uint8_t* dst = bitmap->image[0];
  if (!src || !dst) return;
  int64_t s = 0, d = 0;
  // Pixels are paired by their position in the buffer and not scaled, and the loop ends with the
  // shorter of the two images.
  for (; d + 3 < bitmap->imagesize[0] && s < alpha->imagesize[0]; d += 4, s += alphaStep) dst[d + 3] = src[s];
  bitmap->subtype = TX_SUB_RGBA32;
}

// Loads the alpha map "<stem>_a.<ext>" beside the image and merges it into the alpha channel;
// without a map the image stays as it is and the last error reads TX_ERR_NO_ALPHA.
void addAlphaChannel(pxBitmap bitmap, const char* name) {
  char alphaName[512];
  txAlphaName(name, alphaName, sizeof alphaName);
  // The nested txLoad overwrites the current name, so it is put back for whoever asks for the name
  // of the main image.
  std::string savedName = currentName;
  // Keeps the nested load from looking for a map of the map. It also makes txLoad return straight
  // after decoding, so the map is still in the file's own row order when it is merged.
  txSettings.alphaMaps = 0;
  pxBitmap alpha = txLoad(alphaName);
  txSettings.alphaMaps = 1;
  currentName = savedName;
  if (alpha) {
    // The map goes into level 0. A 32-bit image has room for it at every level count; a
    // 24-bit one is widened first, which only a single level allows (a widened level 0
    // would no longer match the 24-bit levels below it, as with decoded DXT1).
    if (bitmap->bits == 32 || (bitmap->bits == 24 && bitmap->levels == 1)) mergeAlpha(bitmap, alpha);
    else TX_VLOG("[TL]", "alpha map ignored: %d bits, %d levels.\n", bitmap->bits, bitmap->levels);
    txFree(&alpha);
  } else {
    TX_VLOG("[TL]", "alpha map not found.\n");
    // Not a failure: the image is still returned, and this code only tells the caller that no map
    // was used.
    errSetLastError(TX_ERR_NO_ALPHA);
  }
  TX_VLOG("[TL]", "---\n");
}

// Swaps red and blue in every level when the image's colour order is not the one wanted
// (TX_OPT_COLOUR_ORDER); images below 24 bits, and samples of other layouts (such as 16-bit
// grey with alpha, also 32 bits a pixel), are left alone with TX_ERR_FORMAT.
void swapColourOrder(pxBitmap bitmap) {
  // For uncompressed images the type also states the colour order, so equal values mean there is
  // nothing to swap.
  if (bitmap->type == txSettings.colourOrder) return;
  if ((bitmap->bits != 24 && bitmap->bits != 32) || bitmap->subtype == TX_SUB_OTHER) {
    errSetLastError(TX_ERR_FORMAT);
    return;
  }
  int32_t bpp = bytesPerPixel(bitmap);
  for (int32_t i = 0; i < bitmap->levels && i < TX_MAX_LEVELS; i++) {
    if (!bitmap->image[i]) continue;
    int64_t bytes = (int64_t)levelDimension(bitmap->width, i) * levelDimension(bitmap->height, i) * bpp;
    // A level that holds fewer bytes than its dimensions call for is swapped only as far as it
    // goes.
    if (bytes > bitmap->imagesize[i]) bytes = bitmap->imagesize[i];
    txSwapRB(bitmap->image[i], bytes, bpp);
  }
}

// Turns level 0 upside down (row y becomes row height-1-y) for TX_OPT_FLIP.
int32_t flipRows(pxBitmap bitmap) {
  TX_VLOG("[TL]", "Horizontal flipping.\n");
  int64_t row = (int64_t)bitmap->width * bitmap->bits / 8;
  // Level 0 must hold every row before rows are exchanged; otherwise the image is left as it is
  // and the load still succeeds.
  if (row * bitmap->height > bitmap->imagesize[0] || !bitmap->image[0]) return 0;
  return txReverseRows(bitmap->image[0], row, bitmap->height, "txLoad: flipping");
}

void reduceQuality(pxBitmap bitmap) {
  if (txSettings.quality == 0 || bitmap->levels != 1) return;
  // Quality 1 halves both sides and any other non-zero value quarters them: 256 by 128 becomes 128
  // by 64 or 64 by 32. Images with several levels are left alone.
  int32_t divisor = txSettings.quality == 1 ? 2 : 4;
  txScale(bitmap, bitmap->width / divisor, bitmap->height / divisor);
}

}  // namespace

const char* txCurrentName() { return currentName.c_str(); }

const txFilter_t* txFindFilter(uint32_t id) {
  for (const txFilter_t& filter : registry)
    if (filter.id == id) return &filter;
  return nullptr;
}

const char* txFilterName(uint32_t id) {
  const txFilter_t* f = txFindFilter(id);
  return f ? f->name : nullptr;
}

const char* txFilterDescription(uint32_t id) {
  const txFilter_t* f = txFindFilter(id);
  return f ? f->description : nullptr;
}

void txInit(const txFunctions* functions) {
  io = functions ? *functions : *txDefaultFunctions();
  txSettings.verbose = SYS_CfgGet("debug-tl", SYS_CFG_FLAG) == 1;
  txSettings.dxtMask = 0;
  // Both assignments belong to the if, joined by the comma. The mask bit outlasts the cleared flag
  // and keeps txOptions from turning the format on again.
  if (SYS_CfgGet("disable-dxt1", SYS_CFG_FLAG) == 1) txSettings.dxtMask |= 1, txSettings.dxt1 = 0;
  if (SYS_CfgGet("disable-dxt3", SYS_CFG_FLAG) == 1) txSettings.dxtMask |= 2, txSettings.dxt3 = 0;
  if (SYS_CfgGet("disable-dxt5", SYS_CFG_FLAG) == 1) txSettings.dxtMask |= 4, txSettings.dxt5 = 0;
}

pxBitmap txLoad(const char* name) {
  errClear();
  if (!name) return errFailNull(SYS_ERR_INVALID);
  currentName = name;
  TX_VLOG("[TL]", "Load bitmap: %s\n", name);
  if (io.fOpen(name) != 0) {
    TX_VLOG("[TL]", " ! unable to open texture (%s).\n", name);
    return nullptr;
  }
  uint8_t* data = (uint8_t*)io.fRead();
  if (!data) {
    TX_VLOG("[TL]", " ! unable to read texture (%s).\n", name);
    // The read error is saved because closing the file may replace it.
    int32_t code = errPeekLastError();
    io.fClose();
    return errFailNull(code);
  }
  // The size is asked while the file is still open.
  int32_t size = io.fFSize();
  io.fClose();

  const txFilter_t* filter = probe(data, size);
  if (!filter) {
    SYS_MemFree(&data);
    return errFailNull(TX_ERR_FORMAT);
  }
  TX_VLOG("[TL]", "type: %s\n", filter->description);
  pxBitmap bitmap = filter->read(data, size);
  // The raw file is released whether or not the filter succeeded, so the returned record must not
  // point into it.
  SYS_MemFree(&data);
  if (!bitmap) return nullptr;
  bitmap->filter = (int32_t)filter->id;
  TX_VLOG("[TL]", "size: %dx%d bits: %d\n", bitmap->width, bitmap->height, bitmap->bits);
  TX_VLOG("[TL]", "imagesize: %u\n", (unsigned)bitmap->imagesize[0]);

  // Compressed images, and every image while alpha maps are off, are returned as decoded: the
  // colour order, flip and quality steps are skipped as well.
  if (!txSettings.alphaMaps || bitmap->type == TX_TYPE_COMPRESSED) return bitmap;
  // The merge comes before the flip so that image and map still agree on row order, and scaling
  // comes last so that it covers the merged alpha too.
  addAlphaChannel(bitmap, name);
  swapColourOrder(bitmap);
  if (txSettings.flip && flipRows(bitmap) != 0) {
    txFree(&bitmap);
    // Set after txFree, which clears the last error.
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  reduceQuality(bitmap);
  return bitmap;
}

int32_t txSave(uint32_t id, const char* name, pxBitmap bitmap) {
  errClear();
  const txFilter_t* filter = txFindFilter(id);
  if (filter) TX_VLOG("[TL]", " ! saving with %s\n", filter->name);
  // An unknown id and a filter that can only read both end in TX_ERR_FORMAT.
  if (!filter || !filter->write) {
    TX_VLOG("[TL]", " ! unknown format.\n");
    return errFail(TX_ERR_FORMAT);
  }
  if (!name || !bitmap) return errFail(SYS_ERR_INVALID);
  int32_t result = filter->write(name, bitmap);
  if (result != 0) TX_VLOG("[TL]", " ! returned with error, code: %d\n", errPeekLastError());
  return result;
}

int32_t txFree(pxBitmap* bitmap) {
  errClear();
  if (!bitmap || !*bitmap) return errFail(SYS_ERR_INVALID);
  // The release itself is left to txDiscard, which does not call errClear; the filters' failure
  // paths can use it directly.
  txDiscard(bitmap);
  return 0;
}

pxBitmap txDup(pxBitmap bitmap) {
  errClear();
  if (!bitmap) return errFailNull(TX_ERR_NULL_BITMAP);
  pxBitmap copy = txNewBitmap("txDup: struct");
  if (!copy) return nullptr;
  *copy = *bitmap;
  // The struct copy above also copied the source's pointers. They are cleared before anything can
  // fail, or txDiscard would free buffers that still belong to the source.
  copy->palette = nullptr;
  for (int32_t i = 0; i < TX_MAX_LEVELS; i++) copy->image[i] = nullptr, copy->imagesize[i] = 0;
  // Only level 0 is duplicated, so a source with several levels yields a copy with one.
  copy->levels = 1;
  copy->imagesize[0] = bitmap->imagesize[0];
  bool ok = true;
  if (bitmap->image[0] && bitmap->imagesize[0] > 0) {
    copy->image[0] = (uint8_t*)SYS_MemGet(bitmap->imagesize[0], "txDup: bitmap");
    if (copy->image[0]) memcpy(copy->image[0], bitmap->image[0], (size_t)bitmap->imagesize[0]);
    else ok = false;
  }
  if (ok && bitmap->palette) {
    copy->palette = (uint8_t*)SYS_MemGet(1024, "txDup: palette");
    if (copy->palette) memcpy(copy->palette, bitmap->palette, 1024);
    else ok = false;
  }
  if (!ok) {
    txDiscard(&copy);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  return copy;
}

pxBitmap txCreateDummy(int32_t layout, int32_t width, int32_t height) {
  errClear();
  // Layouts 0 and 1 are 24-bit, 2 is 32-bit and 3 is 8-bit; any other value gives 0 and is
  // refused. Layout 2 at 3 by 2 pixels takes 3 * 2 * 4 = 24 bytes.
  int32_t bits = layout == 0 || layout == 1 ? 24 : layout == 2 ? 32 : layout == 3 ? 8 : 0;
  if (bits == 0 || width <= 0 || height <= 0) return errFailNull(SYS_ERR_INVALID);
  int64_t bytes = txImageBytes(width, height, bits);
  // txImageBytes has already set the error that explains the refusal.
  if (bytes < 0) return nullptr;
  pxBitmap bitmap = txNewBitmap("txCreateDummy: struct");
  if (!bitmap) return nullptr;
  bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "txCreateDummy: bitmap");
  if (!bitmap->image[0]) {
    txDiscard(&bitmap);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  bitmap->type = bitmap->subtype = layout;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bits = bits;
  bitmap->levels = 1;
  bitmap->imagesize[0] = (int32_t)bytes;
  return bitmap;
}

namespace {

// A format disabled by configuration in txInit keeps its flag at 0, and the request is silently
// ignored.
void setDxtSupport(int32_t* flag, int32_t maskBit, int32_t value) {
  if (!(txSettings.dxtMask & maskBit)) *flag = value;
}

}  // namespace

int32_t txOptions(int32_t option, int32_t value) {
  errClear();
  switch (option) {
    case TX_OPT_KEEP_COMPRESSED: txSettings.keepCompressed = value; break;
    case TX_OPT_VERBOSE: txSettings.verbose = value; break;
    case TX_OPT_QUALITY:
      txSettings.quality = value;
      SYS_LOG(SYS_LOG_VERBOSE, "[TL]", "Set texture quality: %d\n", value);
      break;
    case TX_OPT_COLOUR_ORDER: txSettings.colourOrder = value; break;
    case TX_OPT_FLIP: txSettings.flip = value; break;
    case TX_OPT_JPEG_BASELINE: txSettings.jpegBaseline = value; break;
    case TX_OPT_JPEG_PROGRESSIVE: txSettings.jpegProgressive = value; break;
    case TX_OPT_JPEG_OPTIMIZE: txSettings.jpegOptimize = value; break;
    case TX_OPT_JPEG_SMOOTHING: txSettings.jpegSmoothing = value; break;
    case TX_OPT_JPEG_QUALITY: txSettings.jpegQuality = value; break;
    case TX_OPT_PNG_LEVEL: txSettings.pngLevel = value; break;
    // The one option that answers with a setting instead of 0; value is not used.
    case TX_OPT_GET_COLOUR_ORDER: return txSettings.colourOrder;
    case TX_GL_DXT1: setDxtSupport(&txSettings.dxt1, 1, value); break;
    case TX_GL_DXT3: setDxtSupport(&txSettings.dxt3, 2, value); break;
    case TX_GL_DXT5: setDxtSupport(&txSettings.dxt5, 4, value); break;
    default: return errFail(SYS_ERR_INVALID);
  }
  return 0;
}

// ---- helpers shared by the filters ----

pxBitmap txNewBitmap(const char* purpose) {
  pxBitmap bitmap = (pxBitmap)SYS_MemGet(sizeof(txBitmap), purpose);
  if (!bitmap) errSetLastError(SYS_ERR_NO_MEMORY);
  return bitmap;
}

int64_t txImageBytes(int64_t width, int64_t height, int32_t bits) {
  // Depths must be whole bytes up to 64 bits, so 1-bit and 4-bit images have to be expanded by the
  // caller first. A negative answer means failure with the error set; 100 by 50 at 24 bits gives
  // 15000.
  if (bits <= 0 || bits % 8 != 0 || bits > 64) return errFail(TX_ERR_DEPTH);
  if (width <= 0 || height <= 0) return errFail(TX_ERR_TRUNCATED);
  // Each side is checked before the product is formed, which keeps the multiplication to bounded
  // values. Sizes over the limit are reported as lack of memory.
  if (width > TX_MAX_DIMENSION || height > TX_MAX_DIMENSION || width * height * (bits / 8) > TX_MAX_IMAGE_BYTES) {
    return errFail(SYS_ERR_NO_MEMORY);
  }
  return width * height * (bits / 8);
}

void txDiscard(pxBitmap* bitmap) {
  if (!bitmap || !*bitmap) return;
  // Every slot is visited whatever levels says, so a record that was only partly filled is
  // released completely.
  for (int32_t i = 0; i < TX_MAX_LEVELS; i++) SYS_MemFree(&(*bitmap)->image[i]);
  SYS_MemFree(&(*bitmap)->palette);
  SYS_MemFree(bitmap);
}

// Lets a filter clean up and fail in one return statement; the code is set last so that the
// release cannot disturb it.
pxBitmap txDiscardAndFail(pxBitmap* bitmap, int32_t code) {
  txDiscard(bitmap);
  return errFailNull(code);
}

int32_t txReverseRows(uint8_t* pixels, int64_t rowBytes, int32_t height, const char* purpose) {
  if (rowBytes <= 0 || height < 2) return 0;
  uint8_t* row = (uint8_t*)SYS_MemGet(rowBytes, purpose);
  if (!row) return errFail(SYS_ERR_NO_MEMORY);
  // Rows are exchanged in pairs from the outside in: with 5 rows, 0 trades with 4 and 1 with 3,
  // while row 2 stays. The buffer must hold rowBytes * height bytes, and one spare row is all the
  // extra memory used.
  for (int32_t y = 0; y < height / 2; y++) {
    uint8_t* a = pixels + rowBytes * y;
    uint8_t* b = pixels + rowBytes * (height - 1 - y);
    memcpy(row, a, (size_t)rowBytes);
    memcpy(a, b, (size_t)rowBytes);
    memcpy(b, row, (size_t)rowBytes);
  }
  SYS_MemFree(&row);
  return 0;
}

void txSwapRB(uint8_t* pixels, int64_t count, int32_t bytesPerPixel) {
  if (!pixels || bytesPerPixel < 3) return;
  // The count is in bytes, not pixels. A cut-off last pixel is left alone: 8 bytes at 3 per pixel
  // swap at 0 and 3 and stop before 6. A fourth byte is never touched.
  for (int64_t i = 0; i + 2 < count; i += bytesPerPixel) {
    uint8_t t = pixels[i];
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = t;
  }
}

void txAlphaName(const char* name, char* out, size_t capacity) {
  // "wall.png" becomes "wall_a.png", and a name without a dot gets "_a" at its end. A result
  // longer than the capacity is cut but still terminated.
  const char* dot = strrchr(name, '.');
  if (dot) snprintf(out, capacity, "%.*s_a.%s", (int)(dot - name), name, dot + 1);
  else snprintf(out, capacity, "%s_a", name);
}

int32_t txWriteFile(const char* name, const void* data, int64_t size, int32_t openError) {
  SYS_File_t* file = SYS_FileOpen(name, SYS_FILE_WRITE);
  // The caller chooses the code for a file that cannot be opened, so each filter can report its
  // own.
  if (!file) return errFail(openError);
  // An empty buffer skips the write and counts as success. The file is closed before the result is
  // examined, so a failed write does not leave it open.
  int32_t result = size > 0 ? SYS_FileWrite(file, data, (int32_t)size) : 0;
  SYS_FileClose(file);
  if (result != 0) return errFail(SYS_ERR_NO_MEMORY);
  return 0;
}
