// DDS input filter and the S3TC block codecs. The reader uses the magic "DDS "
// (offset 0), height (12), width (16), mipmap count (28; 0 counts as 1), the
// pixel-format FourCC (84) and the block data from offset 128, largest level
// first. Blocks stay compressed when the hardware takes them, else they are
// decoded to R, G, B(, A) pixels.
#include <cstring>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/dxt.h"
#include "framework/image/filters.h"

namespace {

// Turns S3TC block data into pixels and back, and builds bitmaps from DDS files. On the way in,
// ddsRead validates header and total size, then walks the levels from largest to smallest, copying
// or decoding the blocks of those it keeps, as txSettings decides. On the way out,
// dxtCompressBitmap halves the image level by level and encodes each level in 4x4 blocks. Both
// directions build their colour and alpha tables with the same functions, so the encoder chooses
// indices against the very values the decoder will produce.
constexpr int32_t kDdsHeader = 128;

// ---- decoding ----

struct Rgba {
  int32_t r, g, b, a;
};

// Red sits in the top five bits. The low bits are left zero rather than replicated, so 0xFFFF
// gives 248, 252, 248 and not 255; pack565 rounds for exactly this expansion, and the two must
// change together.
Rgba expand565(uint16_t c) { return {((c >> 11) & 31) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3, 255}; }

// The four colours of a colour block; three-colour mode only for DXT1 with c0 <= c1.
void colourTable(const uint8_t* block, bool allowThreeColour, Rgba table[4]) {
  // The order of the two raw 16-bit values is itself the mode flag, so they are compared before
  // expansion.
  uint16_t c0 = SYS_ReadLE16(block), c1 = SYS_ReadLE16(block + 2);
  Rgba a = expand565(c0), b = expand565(c1);
  table[0] = a;
  table[1] = b;
  if (!allowThreeColour || c0 > c1) {
    // Thirds, rounded by the +1: red endpoints 248 and 0 give (496 + 1) / 3 = 165 here and (248 +
    // 1) / 3 = 83 in the next entry.
    table[2] = {(2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3, 255};
    table[3] = {(a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3, 255};
  } else {
    table[2] = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255};
    // Index 3 is transparent black in this mode, the one case where a colour table carries an
    // alpha other than 255.
    table[3] = {0, 0, 0, 0};
  }
}

// Alpha of the 16 pixels of a block, row by row.
void dxt3Alpha(const uint8_t* block, uint8_t alpha[16]) {
  // Two pixels share a byte, the even one in the low nibble. Multiplying by 17 spreads 0..15 over
  // the full range: 15 becomes 255 and 8 becomes 136.
  for (int32_t i = 0; i < 16; i++) alpha[i] = (uint8_t)(((block[i / 2] >> ((i & 1) * 4)) & 15) * 17);
}

// Expands two stored alphas to the eight values a 3-bit index selects. The order of the endpoints
// picks the mode, as with colours; encodeAlphaBlock depends on this table too.
void dxt5AlphaTable(uint8_t a0, uint8_t a1, uint8_t table[8]) {
  table[0] = a0;
  table[1] = a1;
  if (a0 > a1) {
    // Six steps between the endpoints: with 255 and 0, k = 1 gives (1530 + 3) / 7 = 219 and k = 6
    // gives 258 / 7 = 36.
    for (int32_t k = 1; k <= 6; k++) table[k + 1] = (uint8_t)(((7 - k) * a0 + k * a1 + 3) / 7);
  } else {
    // Only four steps here, which leaves room for exact 0 and 255. Equal endpoints also land in
    // this branch, and entries 0 to 5 then all hold that value.
    for (int32_t k = 1; k <= 4; k++) table[k + 1] = (uint8_t)(((5 - k) * a0 + k * a1 + 2) / 5);
    table[6] = 0;
    table[7] = 255;
  }
}

void dxt5Alpha(const uint8_t* block, uint8_t alpha[16]) {
  uint8_t table[8];
  dxt5AlphaTable(block[0], block[1], table);
  uint64_t bits = 0;
  // The six index bytes are joined into one 48-bit number because 3-bit indices straddle bytes:
  // pixel 2 uses bits 6 to 8.
  for (int32_t i = 0; i < 6; i++) bits |= (uint64_t)block[2 + i] << (8 * i);
  for (int32_t i = 0; i < 16; i++) alpha[i] = table[(bits >> (3 * i)) & 7];
}

// Decides the block size, where the colour half starts and which alpha the pixels get.
enum class Kind { Dxt1, Dxt3, Dxt5 };

// Decodes one level into tightly packed rows. Neither buffer's size is passed in, so the caller
// must supply whole blocks, even at the edges, and room for width * height * bits / 8 bytes.
int32_t decompress(Kind kind, const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits) {
  if (!blocks || !pixels || width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return errFail(SYS_ERR_INVALID);
  int32_t bpp = bits / 8;
  int32_t blockBytes = kind == Kind::Dxt1 ? 8 : 16;
  // Rounded up, since a partial block is stored whole: a width of 5 takes two blocks, and the
  // second contributes only column 4.
  int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
  for (int32_t by = 0; by < blocksY; by++) {
    for (int32_t bx = 0; bx < blocksX; bx++) {
      const uint8_t* block = blocks + ((int64_t)by * blocksX + bx) * blockBytes;
      uint8_t alpha[16];
      const uint8_t* colour = block;
      // DXT3 and DXT5 blocks are 16 bytes: 8 of alpha, then a colour block laid out as in DXT1.
      if (kind == Kind::Dxt3) dxt3Alpha(block, alpha), colour = block + 8;
      if (kind == Kind::Dxt5) dxt5Alpha(block, alpha), colour = block + 8;
      Rgba table[4];
      colourTable(colour, kind == Kind::Dxt1, table);
      uint32_t indices = SYS_ReadLE32(colour + 4);
      for (int32_t py = 0; py < 4; py++) {
        int32_t y = by * 4 + py;
        // Clips the padding pixels of edge blocks, which would otherwise be written past the row
        // or the image.
        if (y >= height) break;
        for (int32_t px = 0; px < 4; px++) {
          int32_t x = bx * 4 + px;
          if (x >= width) break;
          int32_t i = py * 4 + px;
          const Rgba& c = table[(indices >> (2 * i)) & 3];
          uint8_t* out = pixels + ((int64_t)y * width + x) * bpp;
          out[0] = (uint8_t)c.r, out[1] = (uint8_t)c.g, out[2] = (uint8_t)c.b;
          // With 24-bit output the alpha is dropped, so a transparent DXT1 pixel comes out as
          // plain black.
          if (bpp == 4) out[3] = kind == Kind::Dxt1 ? (uint8_t)c.a : alpha[i];
        }
      }
    }
  }
  return 0;
}

// ---- encoding ----

// Nearest 5:6:5 value under the decoder's plain-shift expansion (x8, x4, x8).
uint16_t pack565(const float c[3]) {
  auto q = [](float v, int32_t step, int32_t max) {
    // Adding a half rounds to nearest, and the clamp is needed at the top: 255 / 8 + 0.5 truncates
    // to 32, one more than five bits hold.
    int32_t i = (int32_t)(v / (float)step + 0.5f);
    return i < 0 ? 0 : i > max ? max : i;
  };
  return (uint16_t)((q(c[0], 8, 31) << 11) | (q(c[1], 4, 63) << 5) | q(c[2], 8, 31));
}

// Squared distance over the three colour channels; alpha plays no part in choosing a colour index.
int32_t distance(const Rgba& a, const uint8_t* p) {
  int32_t dr = a.r - p[0], dg = a.g - p[1], db = a.b - p[2];
  return dr * dr + dg * dg + db * db;
}

// Endpoints along the principal axis of the block's colours.
void chooseEndpoints(const uint8_t px[16][4], float lo[3], float hi[3]) {
  float mean[3] = {0, 0, 0};
  for (int32_t i = 0; i < 16; i++)
    for (int32_t c = 0; c < 3; c++) mean[c] += px[i][c] / 16.0f;
  // Upper triangle of the symmetric 3x3 covariance: rr, rg, rb, gg, gb, bb. The sums are not
  // divided by 16, as only the direction of the axis matters.
  float cov[6] = {0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < 16; i++) {
    float d[3] = {px[i][0] - mean[0], px[i][1] - mean[1], px[i][2] - mean[2]};
    cov[0] += d[0] * d[0], cov[1] += d[0] * d[1], cov[2] += d[0] * d[2];
    cov[3] += d[1] * d[1], cov[4] += d[1] * d[2], cov[5] += d[2] * d[2];
  }
  float axis[3] = {1, 1, 1};
  // Power iteration: multiplying by the matrix repeatedly turns the vector towards the direction
  // of greatest spread. Eight rounds give an approximation, not a converged result.
  for (int32_t iter = 0; iter < 8; iter++) {
    float n[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                  cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                  cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
    float m = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // A block of one colour has zero covariance. Stopping here avoids dividing by zero; every
    // projection is then 0 and both endpoints equal the mean.
    if (m < 1e-6f) break;
    float inv = 1.0f / __builtin_sqrtf(m);
    axis[0] = n[0] * inv, axis[1] = n[1] * inv, axis[2] = n[2] * inv;
  }
  float minT = 1e30f, maxT = -1e30f;
  for (int32_t i = 0; i < 16; i++) {
    // Position of the pixel along the axis, measured from the mean; the extremes become the
    // endpoints. They may fall outside 0..255, which pack565 clamps.
    float t = (px[i][0] - mean[0]) * axis[0] + (px[i][1] - mean[1]) * axis[1] + (px[i][2] - mean[2]) * axis[2];
    if (t < minT) minT = t;
    if (t > maxT) maxT = t;
  }
  for (int32_t c = 0; c < 3; c++) {
    lo[c] = mean[c] + axis[c] * minT;
    hi[c] = mean[c] + axis[c] * maxT;
  }
}

void encodeColourBlock(const uint8_t px[16][4], uint8_t* out) {
  float lo[3], hi[3];
  chooseEndpoints(px, lo, hi);
  uint16_t c0 = pack565(hi), c1 = pack565(lo);
  // The larger value must come first, or a DXT1 decoder would read the block as three-colour mode
  // and turn index 3 into transparent black.
  if (c0 < c1) {
    uint16_t t = c0;
    c0 = c1;
    c1 = t;
  }
  SYS_WriteLE16(out, c0);
  SYS_WriteLE16(out + 2, c1);
  uint32_t indices = 0;
  // Equal endpoints leave all indices 0, which selects c0 in either mode.
  if (c0 != c1) {
    Rgba table[4];
    // Reads back the endpoints just written, so distances are measured after 5:6:5 rounding. The
    // writes above must therefore stay ahead of this call.
    colourTable(out, false, table);
    for (int32_t i = 0; i < 16; i++) {
      int32_t best = 0, bestDistance = distance(table[0], px[i]);
      for (int32_t k = 1; k < 4; k++) {
        int32_t d = distance(table[k], px[i]);
        if (d < bestDistance) best = k, bestDistance = d;
      }
      indices |= (uint32_t)best << (2 * i);
    }
  }
  SYS_WriteLE32(out + 4, indices);
}

void encodeAlphaBlock(const uint8_t px[16][4], uint8_t* out) {
  uint8_t lo = 255, hi = 0;
  for (int32_t i = 0; i < 16; i++) {
    if (px[i][3] < lo) lo = px[i][3];
    if (px[i][3] > hi) hi = px[i][3];
  }
  // Highest alpha first selects the mode with six steps. When all alphas are equal the other mode
  // applies, but entry 0 matches exactly and the strict comparison below keeps index 0.
  out[0] = hi;
  out[1] = lo;
  uint8_t table[8];
  dxt5AlphaTable(hi, lo, table);
  uint64_t bits = 0;
  for (int32_t i = 0; i < 16; i++) {
    int32_t best = 0, bestDistance = 256;
    for (int32_t k = 0; k < 8; k++) {
      int32_t d = table[k] > px[i][3] ? table[k] - px[i][3] : px[i][3] - table[k];
      if (d < bestDistance) best = k, bestDistance = d;
    }
    bits |= (uint64_t)best << (3 * i);
  }
  for (int32_t i = 0; i < 6; i++) out[2 + i] = (uint8_t)(bits >> (8 * i));
}

// The 16 pixels of block (bx, by), edge pixels repeated past the image border.
void gatherBlock(const uint8_t* pixels, int32_t width, int32_t height, int32_t bpp, int32_t bx, int32_t by,
                 uint8_t px[16][4]) {
  for (int32_t i = 0; i < 16; i++) {
    int32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
    // At width 5 the second block takes column 4 four times, so the padding adds no foreign
    // colours to the endpoint search.
    if (x >= width) x = width - 1;
    if (y >= height) y = height - 1;
    const uint8_t* p = pixels + ((int64_t)y * width + x) * bpp;
    px[i][0] = p[0], px[i][1] = p[1], px[i][2] = p[2], px[i][3] = bpp == 4 ? p[3] : 255;
  }
}

int32_t compress(bool withAlpha, const uint8_t* pixels, int32_t width, int32_t height, int32_t bits,
                 uint8_t* blocks) {
  if (!pixels || !blocks || width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return errFail(SYS_ERR_INVALID);
  int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
  uint8_t* out = blocks;
  for (int32_t by = 0; by < blocksY; by++) {
    for (int32_t bx = 0; bx < blocksX; bx++) {
      uint8_t px[16][4];
      gatherBlock(pixels, width, height, bits / 8, bx, by, px);
      // The alpha half goes first, matching the offset of 8 at which decompress looks for the
      // colours.
      if (withAlpha) encodeAlphaBlock(px, out), out += 8;
      encodeColourBlock(px, out);
      out += 8;
    }
  }
  return 0;
}

// Box average of 2x2 pixels (1x2 or 2x1 at the end of the chain).
uint8_t* halve(const uint8_t* pixels, int32_t width, int32_t height, int32_t bpp, int32_t w2, int32_t h2) {
  // The caller owns the returned buffer and must free it.
  uint8_t* out = (uint8_t*)SYS_MemGet((int64_t)w2 * h2 * bpp, "dxtCompressBitmap: mipmap");
  if (!out) return nullptr;
  for (int32_t y = 0; y < h2; y++)
    for (int32_t x = 0; x < w2; x++)
      for (int32_t c = 0; c < bpp; c++) {
        // A missing second column or row falls back to the first, so a side already down to 1 is
        // averaged with itself.
        int32_t x0 = x * 2 < width ? x * 2 : width - 1, x1 = x * 2 + 1 < width ? x * 2 + 1 : x0;
        int32_t y0 = y * 2 < height ? y * 2 : height - 1, y1 = y * 2 + 1 < height ? y * 2 + 1 : y0;
        int32_t sum = pixels[((int64_t)y0 * width + x0) * bpp + c] + pixels[((int64_t)y0 * width + x1) * bpp + c] +
                      pixels[((int64_t)y1 * width + x0) * bpp + c] + pixels[((int64_t)y1 * width + x1) * bpp + c];
        out[((int64_t)y * w2 + x) * bpp + c] = (uint8_t)((sum + 2) / 4);
      }
  return out;
}

}  // namespace

int32_t dxt1Decompress(const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits) {
  SYS_LOG(SYS_LOG_VERBOSE, "[TL][dds]", "wxh %dx%d\n", width, height);
  SYS_LOG(SYS_LOG_VERBOSE, "[TL][dds]", "d: %d\n", bits / 8);
  return decompress(Kind::Dxt1, blocks, pixels, width, height, bits);
}

int32_t dxt3Decompress(const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits) {
  return decompress(Kind::Dxt3, blocks, pixels, width, height, bits);
}

int32_t dxt5Decompress(const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height, int32_t bits) {
  return decompress(Kind::Dxt5, blocks, pixels, width, height, bits);
}

int32_t dxt1Compress(const uint8_t* pixels, int32_t width, int32_t height, int32_t bits, uint8_t* blocks) {
  return compress(false, pixels, width, height, bits, blocks);
}

int32_t dxt5Compress(const uint8_t* pixels, int32_t width, int32_t height, int32_t bits, uint8_t* blocks) {
  return compress(true, pixels, width, height, bits, blocks);
}

// Stored size of one level, or -1 for an unknown FourCC or negative size. Each side counts as at
// least one block: a 5x5 DXT1 level takes 2 * 2 * 8 = 32 bytes.
int64_t dxtLevelBytes(uint32_t fourcc, int64_t width, int64_t height) {
  int64_t blockBytes = fourcc == TX_FOURCC_DXT1 ? 8 : fourcc == TX_FOURCC_DXT3 || fourcc == TX_FOURCC_DXT5 ? 16 : 0;
  if (!blockBytes || width < 0 || height < 0) return -1;
  int64_t bx = (width + 3) / 4, by = (height + 3) / 4;
  return (bx < 1 ? 1 : bx) * (by < 1 ? 1 : by) * blockBytes;
}

// The 0 for an unknown FourCC doubles as ddsRead's test for formats it cannot handle.
int32_t dxtGLFormat(uint32_t fourcc) {
  return fourcc == TX_FOURCC_DXT1 ? TX_GL_DXT1 : fourcc == TX_FOURCC_DXT3 ? TX_GL_DXT3
                                                : fourcc == TX_FOURCC_DXT5 ? TX_GL_DXT5 : 0;
}

// Levels down to 1x1, led by the longer side: 256x64 gives 9. Zero sizes give 0.
int32_t dxtChainLength(int32_t width, int32_t height) {
  int32_t levels = 0;
  while ((width >> levels) > 0 || (height >> levels) > 0) levels++;
  return levels;
}

// Number of top levels to skip for the texture quality setting. At least one level always remains:
// quality 2 with two levels drops only one.
int32_t dxtLevelsToDrop(int32_t levels) {
  if (levels <= 1) return 0;
  int32_t drop = txSettings.quality == 1 ? 1 : txSettings.quality == 2 ? 2 : 0;
  return drop < levels ? drop : levels - 1;
}

bool dxtHardwareSupports(uint32_t fourcc) {
  return (fourcc == TX_FOURCC_DXT1 && txSettings.dxt1) || (fourcc == TX_FOURCC_DXT3 && txSettings.dxt3) ||
         (fourcc == TX_FOURCC_DXT5 && txSettings.dxt5);
}

const char* dxtName(uint32_t fourcc) {
  return fourcc == TX_FOURCC_DXT1 ? "DXT1" : fourcc == TX_FOURCC_DXT3 ? "DXT3" : fourcc == TX_FOURCC_DXT5 ? "DXT5"
                                                                                                        : "unknown";
}

int32_t dxtDecodedBits(uint32_t fourcc) { return fourcc == TX_FOURCC_DXT1 ? 24 : 32; }

// Prepares the record for the levels left after dropping; image and imagesize are for the caller
// to fill. Size and level count already describe the reduced chain, so level 0 here is level
// `drop` of the file.
pxBitmap dxtNewBitmap(const char* purpose, uint32_t fourcc, int32_t width, int32_t height, int32_t levels,
                      int32_t drop, bool keep) {
  pxBitmap bitmap = txNewBitmap(purpose);
  if (!bitmap) return nullptr;
  bitmap->fourcc = fourcc;
  bitmap->bits = dxtDecodedBits(fourcc);
  bitmap->type = keep ? TX_TYPE_COMPRESSED : TX_TYPE_RGB;
  bitmap->subtype = keep ? dxtGLFormat(fourcc) : bitmap->bits == 24 ? TX_SUB_RGB24 : TX_SUB_RGBA32;
  bitmap->width = dxtLevelDimension(width, drop);
  bitmap->height = dxtLevelDimension(height, drop);
  bitmap->levels = levels - drop;
  return bitmap;
}

// Never less than 64 bytes, the size of one 4x4 block at 32 bits. For tiny levels imagesize
// therefore exceeds the pixel data: 1x1 reports 64.
int64_t dxtDecodedBytes(int32_t width, int32_t height, int32_t bits) {
  int64_t bytes = (int64_t)width * height * (bits / 8);
  return bytes < 64 ? 64 : bytes;
}

// Anything that is not DXT1 or DXT3 is decoded as DXT5, so the caller must have checked the
// FourCC.
int32_t dxtDecodeLevel(uint32_t fourcc, const uint8_t* blocks, uint8_t* pixels, int32_t width, int32_t height,
                       int32_t bits) {
  if (fourcc == TX_FOURCC_DXT1) return dxt1Decompress(blocks, pixels, width, height, bits);
  if (fourcc == TX_FOURCC_DXT3) return dxt3Decompress(blocks, pixels, width, height, bits);
  return dxt5Decompress(blocks, pixels, width, height, bits);
}

// Returns a new bitmap and leaves the source untouched. DXT3 is not offered as a target, and DXT1
// discards any source alpha.
pxBitmap dxtCompressBitmap(const txBitmap* source, uint32_t fourcc, int32_t mipmaps) {
  errClear();
  if (!source || !source->image[0] || (fourcc != TX_FOURCC_DXT1 && fourcc != TX_FOURCC_DXT5) ||
      source->type == TX_TYPE_COMPRESSED) {
    return errFailNull(SYS_ERR_INVALID);
  }
  int32_t bpp = source->bits / 8;
  if ((source->bits != 24 && source->bits != 32) ||
      txImageBytes(source->width, source->height, source->bits) > source->imagesize[0]) {
    return errFailNull(TX_ERR_DEPTH);
  }
  int32_t levels = mipmaps ? dxtChainLength(source->width, source->height) : 1;
  // The level arrays hold 13 entries, while a side of 8192 would make a chain of 14.
  if (levels > TX_MAX_LEVELS) levels = TX_MAX_LEVELS;
  pxBitmap out = txNewBitmap("dxtCompressBitmap: struct");
  if (!out) return nullptr;
  out->type = TX_TYPE_COMPRESSED;
  out->subtype = dxtGLFormat(fourcc);
  out->filter = TX_FILTER_DDS;
  out->fourcc = fourcc;
  out->width = source->width;
  out->height = source->height;
  out->bits = dxtDecodedBits(fourcc);
  out->levels = levels;
  const uint8_t* pixels = source->image[0];
  // Holds the current reduced level. It stays null while `pixels` points at the source's own level
  // 0, which must not be freed here.
  uint8_t* owned = nullptr;
  int32_t w = source->width, h = source->height;
  for (int32_t i = 0; i < levels; i++) {
    if (i > 0) {
      int32_t w2 = dxtLevelDimension(source->width, i), h2 = dxtLevelDimension(source->height, i);
      // Each level is made from the previous one, which is why that one is freed only after this
      // call.
      uint8_t* next = halve(pixels, w, h, bpp, w2, h2);
      SYS_MemFree(&owned);
      if (!next) return txDiscardAndFail(&out, SYS_ERR_NO_MEMORY);
      pixels = owned = next;
      w = w2, h = h2;
    }
    int64_t bytes = dxtLevelBytes(fourcc, w, h);
    out->image[i] = (uint8_t*)SYS_MemGet(bytes, "dxtCompressBitmap: blocks");
    if (!out->image[i]) {
      SYS_MemFree(&owned);
      return txDiscardAndFail(&out, SYS_ERR_NO_MEMORY);
    }
    out->imagesize[i] = (int32_t)bytes;
    compress(fourcc == TX_FOURCC_DXT5, pixels, w, h, source->bits, out->image[i]);
  }
  SYS_MemFree(&owned);
  return out;
}

// ---- the DDS reader ----

int32_t ddsCheck(const uint8_t* data, int32_t size) { return size >= 4 && memcmp(data, "DDS ", 4) == 0 ? 0 : -1; }

pxBitmap ddsRead(const uint8_t* data, int32_t size) {
  if (size < kDdsHeader) return errFailNull(TX_ERR_TRUNCATED);
  uint32_t height = SYS_ReadLE32(data + 12), width = SYS_ReadLE32(data + 16), mipmaps = SYS_ReadLE32(data + 28);
  uint32_t fourcc = SYS_ReadLE32(data + 84);
  TX_VLOG("[TL][dds]", "DDS: %s\n", txCurrentName());
  TX_VLOG("[TL][dds]", "size: %dx%d bits: %d (%s)\n", (int32_t)width, (int32_t)height, dxtDecodedBits(fourcc),
          dxtName(fourcc));
  TX_VLOG("[TL][dds]", "mipmap level: %d\n", (int32_t)mipmaps);
  TX_VLOG("[TL][dds]", "size: %d\n", size - kDdsHeader);
  if (!dxtGLFormat(fourcc)) return errFailNull(TX_ERR_FORMAT);
  // Bounds the untrusted 32-bit sizes before they are narrowed to int32_t below; 32 bits per pixel
  // covers the largest decoded layout.
  if (txImageBytes(width, height, 32) < 0) return nullptr;
  int32_t levels = mipmaps == 0 ? 1 : mipmaps > TX_MAX_LEVELS ? TX_MAX_LEVELS : (int32_t)mipmaps;
  int32_t chain = dxtChainLength((int32_t)width, (int32_t)height);
  // A header may claim more levels than the size allows; the excess is ignored.
  if (levels > chain) levels = chain;
  int64_t total = 0;
  for (int32_t i = 0; i < levels; i++)
    total += dxtLevelBytes(fourcc, dxtLevelDimension(width, i), dxtLevelDimension(height, i));
  // Dropped levels count too, because the loop below steps over their blocks. An 8x8 DXT1 file
  // with four levels needs 128 + 32 + 8 + 8 + 8 = 184 bytes.
  if (kDdsHeader + total > size) return errFailNull(TX_ERR_TRUNCATED);

  int32_t drop = dxtLevelsToDrop(levels);
  bool keep = dxtHardwareSupports(fourcc);
  TX_VLOG("[TL][dds]", " decode: %s\n", keep ? "no" : "yes");
  pxBitmap bitmap = dxtNewBitmap("ddsRead: struct", fourcc, width, height, levels, drop, keep);
  if (!bitmap) return nullptr;
  const uint8_t* blocks = data + kDdsHeader;
  for (int32_t i = 0; i < levels; i++) {
    int32_t w = dxtLevelDimension(width, i), h = dxtLevelDimension(height, i);
    int64_t bytes = dxtLevelBytes(fourcc, w, h);
    // Index in the bitmap, negative for a dropped level: with drop = 2, file level 2 becomes
    // image[0].
    int32_t k = i - drop;
    if (k >= 0 && keep) {
      bitmap->image[k] = (uint8_t*)SYS_MemGet(bytes, "ddsRead: bitmap (mipmap)");
      if (!bitmap->image[k]) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
      memcpy(bitmap->image[k], blocks, (size_t)bytes);
      bitmap->imagesize[k] = (int32_t)bytes;
    } else if (k >= 0) {
      int64_t out = dxtDecodedBytes(w, h, bitmap->bits);
      bitmap->image[k] = (uint8_t*)SYS_MemGet(out, "ddsRead: bitmap (mipmap, decompress)");
      if (!bitmap->image[k]) return txDiscardAndFail(&bitmap, SYS_ERR_NO_MEMORY);
      bitmap->imagesize[k] = (int32_t)out;
      dxtDecodeLevel(fourcc, blocks, bitmap->image[k], w, h, bitmap->bits);
    }
    // Advances for dropped levels as well, by the stored size and not the decoded one.
    blocks += bytes;
  }
  return bitmap;
}
