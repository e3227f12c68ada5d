// PNG filter, driving libpng. Reading works on the file held in memory; writing
// goes through the virtual file system. libpng reports errors by longjmp, so each
// setjmp region sits in a small function without C++ objects, and whatever it
// allocated is kept in a state record that the caller releases.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/filters.h"

namespace {

// Deflate expands at most about 1032:1; a header promising more data than the
// file could hold is corrupt and must not drive an allocation.
constexpr int64_t kMaxInflateRatio = 1100;
// A fixed allowance on top of the ratio keeps very small files from being refused: a 100-byte file
// may promise up to 100 * 1100 + 65536 = 175536 bytes.
constexpr int64_t kInflateSlack = 1 << 16;

// libpng requires that its error handler never returns. The jump lands in the setjmp at the top of
// decode or encode, which then returns -1.
void pngFail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void pngWarn(png_structp, png_const_charp) {}

// The record lives in pngRead, outside the frame that calls setjmp, so whatever decode stored in
// it before a jump can still be read and released afterwards.
struct ReadState {
  const uint8_t* data;
  size_t size;
  size_t pos;
  png_structp png;
  png_infop info;
  pxBitmap bitmap;
  png_bytep* rows;
  int32_t error;  // code for a failure found by our own checks
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  ReadState* s = (ReadState*)png_get_io_ptr(png);
  // The position is checked first because the unsigned subtraction would wrap if pos were past
  // size. png_error does not return, so the copy below runs only when all count bytes are there.
  if (s->pos > s->size || count > s->size - s->pos) png_error(png, "read past the end of the data");
  memcpy(out, s->data + s->pos, count);
  s->pos += count;
}

// Takes the depth after widening, so a 4-bit palette image arrives here as 8. Grey with alpha and
// 16-bit samples become TX_SUB_OTHER, which txNormalise later converts with the help of the
// channel count.
int32_t subtypeFor(int32_t colourType, int32_t depth) {
  if (depth != 8) return TX_SUB_OTHER;
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return TX_SUB_GREY8;
    case PNG_COLOR_TYPE_PALETTE: return TX_SUB_INDEX8;
    case PNG_COLOR_TYPE_RGB: return TX_SUB_RGB24;
    case PNG_COLOR_TYPE_RGB_ALPHA: return TX_SUB_RGBA32;
    default: return TX_SUB_OTHER;
  }
}

int32_t channelsFor(int32_t colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Stores R, G, B in the first three bytes of each four-byte entry, matching the TX_TYPE_RGB order
// of the bitmap. The limit of 256 entries matches the 1024 bytes allocated in decode.
void copyPalette(ReadState* s) {
  png_colorp entries = nullptr;
  int count = 0;
  if (!png_get_PLTE(s->png, s->info, &entries, &count)) return;
  for (int i = 0; i < count && i < 256; i++) {
    s->bitmap->palette[i * 4 + 0] = entries[i].red;
    s->bitmap->palette[i * 4 + 1] = entries[i].green;
    s->bitmap->palette[i * 4 + 2] = entries[i].blue;
  }
}

// Decodes the whole image into s->bitmap; -1 after a libpng error or a failed check.
int32_t decode(ReadState* s) {
  // Has to come before the libpng calls below, since any of them may jump back here. The error
  // path reads no local variable, as those changed after setjmp may have lost their values.
  if (setjmp(png_jmpbuf(s->png))) return -1;
  png_set_read_fn(s->png, s, readFromMemory);
  // Tells libpng that the signature is already consumed. It must agree with the starting position
  // of 8 that pngRead puts in the state.
  png_set_sig_bytes(s->png, 8);
  png_set_user_limits(s->png, TX_MAX_DIMENSION, TX_MAX_DIMENSION);
  png_read_info(s->png, s->info);
  png_uint_32 width = png_get_image_width(s->png, s->info);
  png_uint_32 height = png_get_image_height(s->png, s->info);
  int32_t depth = png_get_bit_depth(s->png, s->info);
  int32_t colourType = png_get_color_type(s->png, s->info);
  // Size of the samples as the file stores them, before widening, with each row rounded up to
  // whole bytes: 10 one-bit grey pixels take (10 + 7) / 8 = 2 bytes.
  int64_t rawBytes = ((int64_t)width * depth * channelsFor(colourType) + 7) / 8 * (int64_t)height;
  if (rawBytes > (int64_t)s->size * kMaxInflateRatio + kInflateSlack) {
    s->error = TX_ERR_TRUNCATED;
    return -1;
  }
  // Sub-byte samples are widened to one byte each, so rows stay width x bits / 8 long.
  if (depth < 8) {
    // Grey samples are scaled to the full range, so a one-bit 1 becomes 255. Palette indices are
    // only unpacked, since an index of 1 must stay 1 to name the same entry.
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(s->png);
    else png_set_packing(s->png);
    depth = 8;
  }
  png_set_interlace_handling(s->png);
  // The transformations must be requested before this call, which makes png_get_rowbytes report
  // the length of the converted rows.
  png_read_update_info(s->png, s->info);
  int32_t bits = channelsFor(colourType) * depth;
  int64_t bytes = txImageBytes(width, height, bits);
  // libpng writes its own row length through each row pointer, so the rows together must fill the
  // buffer exactly. For 10 x 4 pixels of 8-bit RGB that is 30 * 4 = 120 bytes.
  if (bytes < 0 || (int64_t)png_get_rowbytes(s->png, s->info) * height != bytes) {
    s->error = bytes < 0 ? errPeekLastError() : TX_ERR_FORMAT;
    return -1;
  }
  // Every allocation goes straight into the state, so pngRead can release a half-built bitmap
  // whichever way this function ends.
  s->bitmap = txNewBitmap("pngRead: struct");
  if (!s->bitmap) return -1;
  s->bitmap->type = TX_TYPE_RGB;
  s->bitmap->subtype = subtypeFor(colourType, depth);
  s->bitmap->width = (int32_t)width;
  s->bitmap->height = (int32_t)height;
  s->bitmap->bits = bits;
  s->bitmap->channels = channelsFor(colourType);
  s->bitmap->levels = 1;
  s->bitmap->imagesize[0] = (int32_t)bytes;
  s->bitmap->image[0] = (uint8_t*)SYS_MemGet(bytes, "pngRead: bitmap");
  s->rows = (png_bytep*)SYS_MemGet((int64_t)height * (int64_t)sizeof(png_bytep), "pngRead: rows");
  if (colourType == PNG_COLOR_TYPE_PALETTE) s->bitmap->palette = (uint8_t*)SYS_MemGet(1024, "pngRead: palette");
  if (!s->bitmap->image[0] || !s->rows || (colourType == PNG_COLOR_TYPE_PALETTE && !s->bitmap->palette)) {
    s->error = SYS_ERR_NO_MEMORY;
    return -1;
  }
  if (s->bitmap->palette) copyPalette(s);
  // The division is exact, because bytes was found equal to the row length times the height.
  int64_t rowBytes = bytes / height;
  for (png_uint_32 y = 0; y < height; y++) s->rows[y] = s->bitmap->image[0] + rowBytes * y;
  // Takes pointers to all rows at once because an interlaced image visits the rows in several
  // passes.
  png_read_image(s->png, s->rows);
  return 0;
}

struct WriteState {
  png_structp png;
  png_infop info;
  SYS_File_t* file;
  pxBitmap bitmap;
};

void writeToFile(png_structp png, png_bytep data, png_size_t count) {
  WriteState* s = (WriteState*)png_get_io_ptr(png);
  if (SYS_FileWrite(s->file, data, (int32_t)count) != 0) png_error(png, "short write");
}

// Empty but needed: given a null flush function, libpng may fall back to its own, which treats the
// I/O pointer as a C stream.
void flushFile(png_structp) {}

int32_t encode(WriteState* s) {
  if (setjmp(png_jmpbuf(s->png))) return -1;
  const txBitmap* b = s->bitmap;
  png_set_write_fn(s->png, s, writeToFile, flushFile);
  int32_t level = txSettings.pngLevel < 0 ? 0 : txSettings.pngLevel > 9 ? 9 : txSettings.pngLevel;
  png_set_compression_level(s->png, level);
  int32_t colourType = b->subtype == TX_SUB_RGBA32 ? PNG_COLOR_TYPE_RGB_ALPHA
                       : b->subtype == TX_SUB_GREY8 ? PNG_COLOR_TYPE_GRAY
                                                    : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(s->png, s->info, b->width, b->height, 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s->png, s->info);
  // Rows of these two subtypes are taken as B, G, R and swapped on the way out. Subtype 1 is
  // written in its stored order.
  if (b->subtype == TX_SUB_RGB24 || b->subtype == TX_SUB_RGBA32) png_set_bgr(s->png);
  // pngWrite has already matched bits to the subtype, so this step equals the number of bytes
  // png_write_row reads for a row.
  int64_t rowBytes = (int64_t)b->width * b->bits / 8;
  for (int32_t y = 0; y < b->height; y++) png_write_row(s->png, b->image[0] + rowBytes * y);
  png_write_end(s->png, s->info);
  return 0;
}

int32_t bitsForSubtype(int32_t subtype) {
  return subtype == TX_SUB_RGBA32 ? 32 : subtype == TX_SUB_GREY8 ? 8 : 24;
}

}  // namespace

int32_t pngCheck(const uint8_t* data, int32_t size) {
  return size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G' ? 0 : -1;
}

pxBitmap pngRead(const uint8_t* data, int32_t size) {
  if (size < 8) return errFailNull(TX_ERR_TRUNCATED);
  ReadState s = {data, (size_t)size, 8, nullptr, nullptr, nullptr, nullptr, SYS_ERR_NO_MEMORY};
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
  if (s.png) s.info = png_create_info_struct(s.png);
  // If either structure could not be created, info is still null, so one test covers both
  // failures.
  int32_t result = s.info ? decode(&s) : -1;
  png_destroy_read_struct(&s.png, &s.info, nullptr);
  // Only the table of row pointers goes; the pixels they point to belong to the bitmap.
  SYS_MemFree(&s.rows);
  if (result != 0) {
    txDiscard(&s.bitmap);
    return errFailNull(s.error);
  }
  return s.bitmap;
}

int32_t pngWrite(const char* name, pxBitmap bitmap) {
  int32_t subtype = bitmap->subtype;
  // The last condition makes sure the buffer holds every row encode will read: 64 x 64 pixels of
  // 24 bits need 12288 bytes. The cast keeps the product from overflowing 32 bits.
  if (bitmap->type > 2 || bitmap->type < 0 || subtype < 0 || subtype > 3 || !bitmap->image[0] ||
      bitmap->bits != bitsForSubtype(subtype) || bitmap->width <= 0 || bitmap->height <= 0 ||
      (int64_t)bitmap->width * bitmap->height * bitmap->bits / 8 > bitmap->imagesize[0]) {
    return errFail(TX_ERR_LAYOUT);
  }
  TX_VLOG("[TL][png]", "PNG write: %s\n", name);
  TX_VLOG("[TL][png]", " size: %dx%d %dbits\n", bitmap->width, bitmap->height, bitmap->bits);
  TX_VLOG("[TL][png]", " type: %d subtype: %d\n", bitmap->type, bitmap->subtype);
  WriteState s = {nullptr, nullptr, nullptr, bitmap};
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
  if (s.png) s.info = png_create_info_struct(s.png);
  // Checked before the file is opened, so a failure here does not touch the file system.
  if (!s.info) {
    png_destroy_write_struct(&s.png, &s.info);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  s.file = SYS_FileOpen(name, SYS_FILE_WRITE);
  if (!s.file) {
    png_destroy_write_struct(&s.png, &s.info);
    return errFail(SYS_ERR_CREATE);
  }
  int32_t result = encode(&s);
  png_destroy_write_struct(&s.png, &s.info);
  SYS_FileClose(s.file);
  if (result != 0) return errFail(SYS_ERR_NO_MEMORY);
  return 0;
}
