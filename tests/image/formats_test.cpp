// Each format filter decodes to the expected pixels; writers round-trip.
#include <cstring>

#include "tests/support/image_fixture.h"
#include "tests/support/png_fixture.h"

namespace {

// A BMP file: 54-byte headers, an optional palette, rows bottom-up as given.
Bytes Bmp(int32_t width, int32_t height, int32_t bits, const Bytes& palette, uint32_t coloursUsed,
          const Bytes& rowsBottomUp) {
  // The headers are 14 + 40 = 54 bytes, and the palette lies between them and the pixels. BMP rows
  // are padded to four bytes; nothing is padded here, so callers pass rows that already have such
  // a length.
  Bytes b;
  PutText(b, "BM");
  Put32(b, 54 + (uint32_t)palette.size() + (uint32_t)rowsBottomUp.size());
  Put32(b, 0);
  Put32(b, 54 + (uint32_t)palette.size());
  Put32(b, 40);
  Put32(b, (uint32_t)width);
  // A negative height keeps its two's-complement bits in the cast, so -2 is stored as 0xFFFFFFFE.
  // That is how a BMP says its rows run top-down.
  Put32(b, (uint32_t)height);
  Put16(b, 1);
  Put16(b, (uint32_t)bits);
  Put32(b, 0);
  Put32(b, (uint32_t)rowsBottomUp.size());
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, coloursUsed);
  Put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rowsBottomUp.begin(), rowsBottomUp.end());
  return b;
}

// Reverses the rows of an image of rowBytes per row.
Bytes FlipRows(const Bytes& pixels, size_t rowBytes) {
  Bytes out;
  // The test happens before the decrement, so y runs from the last row to 0 in the body and the
  // unsigned counter is not used after it wraps. rowBytes must not be zero, and a partial row at
  // the end would be dropped.
  for (size_t y = pixels.size() / rowBytes; y-- > 0;)
    out.insert(out.end(), pixels.begin() + (long)(y * rowBytes), pixels.begin() + (long)((y + 1) * rowBytes));
  return out;
}

// A DICOM file of 8-bit samples.
Bytes Dicom(int32_t rows, int32_t columns, int32_t samples, const Bytes& pixels) {
  // DICOM starts with a 128-byte preamble and its mark. After that come elements made of group,
  // element number, two-letter type, length and value, with rows given before columns.
  Bytes b(128, 0);
  PutText(b, "DICM");
  // The OB type has two reserved bytes and a 32-bit length, while UI and US have a 16-bit length
  // straight after the type. Mixing the two forms would shift the elements that follow.
  Put16(b, 0x0002), Put16(b, 0x0001), PutText(b, "OB"), Put16(b, 0), Put32(b, 2), Put16(b, 0x0100);
  // The identifier has 19 characters, and values must have even length, so a zero byte brings it
  // to the declared 20. It names the explicit little-endian encoding, which the remaining elements
  // use.
  Put16(b, 0x0002), Put16(b, 0x0010), PutText(b, "UI"), Put16(b, 20), PutText(b, "1.2.840.10008.1.2.1"), b.push_back(0);
  Put16(b, 0x0028), Put16(b, 0x0002), PutText(b, "US"), Put16(b, 2), Put16(b, (uint32_t)samples);
  Put16(b, 0x0028), Put16(b, 0x0010), PutText(b, "US"), Put16(b, 2), Put16(b, (uint32_t)rows);
  Put16(b, 0x0028), Put16(b, 0x0011), PutText(b, "US"), Put16(b, 2), Put16(b, (uint32_t)columns);
  Put16(b, 0x7FE0), Put16(b, 0x0010), PutText(b, "OB"), Put16(b, 0), Put32(b, (uint32_t)pixels.size());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace

using FormatsTest = ImageTest;

// The file holds the rows of the pattern in reverse, and the loader has to turn them round again.
// Within a pixel the bytes stay B, G, R, because the default colour order does not swap. A row is
// 4 * 3 = 12 bytes and needs no padding.
TEST_F(FormatsTest, Bmp24ComesBackTopRowFirst) {
  Bytes top = Pattern(4 * 3 * 3);
  WriteBytes("a.bmp", Bmp(4, 3, 24, {}, 0, FlipRows(top, 12)));
  pxBitmap b = txLoad("a.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->filter, TX_FILTER_BMP);
  EXPECT_EQ(b->type, TX_TYPE_BGR);
  EXPECT_EQ(b->subtype, TX_SUB_RGB24);
  EXPECT_EQ(b->width, 4);
  EXPECT_EQ(b->height, 3);
  EXPECT_EQ(b->levels, 1);
  EXPECT_EQ(Level(b), top);
  txFree(&b);
}

// The same indices are stored twice. With a palette they stay indices and the palette is kept
// beside them; without one they are taken as grey levels and the palette pointer is null.
TEST_F(FormatsTest, Bmp8WithAndWithoutPalette) {
  Bytes indices = {0, 1, 2, 3, 3, 2, 1, 0};
  Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120, 0};
  WriteBytes("p.bmp", Bmp(4, 2, 8, palette, 4, FlipRows(indices, 4)));
  WriteBytes("g.bmp", Bmp(4, 2, 8, {}, 0, FlipRows(indices, 4)));
  pxBitmap p = txLoad("p.bmp");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->subtype, TX_SUB_INDEX8);
  EXPECT_EQ(p->bits, 8);
  EXPECT_EQ(Level(p), indices);
  ASSERT_NE(p->palette, nullptr);
  EXPECT_EQ(Bytes(p->palette, p->palette + 16), palette);  // the file's B, G, R, 0 order
  // The file supplies four entries, bytes 0 to 15. The byte after them must be zero and not
  // leftover memory.
  EXPECT_EQ(p->palette[16], 0);
  pxBitmap g = txLoad("g.bmp");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->subtype, TX_SUB_GREY8);
  EXPECT_EQ(g->palette, nullptr);
  EXPECT_EQ(Level(g), indices);
  txFree(&p);
  txFree(&g);
}

// A negative height means the rows are stored in display order. The loader must skip its usual
// reversal and report the height as positive 2.
TEST_F(FormatsTest, BmpTopDownKeepsRowOrder) {
  Bytes top = Pattern(4 * 2 * 4);
  WriteBytes("t.bmp", Bmp(4, -2, 32, {}, 0, top));
  pxBitmap b = txLoad("t.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->subtype, TX_SUB_RGBA32);
  EXPECT_EQ(Level(b), top);
  txFree(&b);
}

TEST_F(FormatsTest, BmpUnsupportedDepths) {
  for (int32_t bits : {1, 4, 16}) {
    // Sixteen bytes are enough for a row of eight pixels even at 16 bits, so the failure is due to
    // the depth and not to missing data.
    WriteBytes("d.bmp", Bmp(8, 1, bits, {}, 0, Bytes(16)));
    EXPECT_EQ(txLoad("d.bmp"), nullptr) << bits;
    EXPECT_EQ(errPeekLastError(), TX_ERR_DEPTH) << bits;
  }
}

// A width of 7 makes rows of 21, 28 or 7 bytes, so a writer or reader that wrongly pads or trims
// rows shows up in the 24-bit and 8-bit cases. PNM has no 32-bit case because its writer refuses
// that layout.
TEST_F(FormatsTest, WritersRoundTripExactly) {
  struct Case {
    uint32_t filter;
    const char* name;
    int32_t layout;
  } cases[] = {
      {TX_FILTER_PNG, "a.png", 0}, {TX_FILTER_PNG, "b.png", 2}, {TX_FILTER_PNG, "c.png", 3},
      {TX_FILTER_TGA, "a.tga", 0}, {TX_FILTER_TGA, "b.tga", 2}, {TX_FILTER_TGA, "c.tga", 3},
      {TX_FILTER_PNM, "a.pnm", 0}, {TX_FILTER_PNM, "c.pnm", 3},
  };
  for (const Case& c : cases) {
    int32_t bpp = c.layout == 2 ? 4 : c.layout == 3 ? 1 : 3;
    // The seed changes with filter and layout, so the pixels of one case differ from those of
    // another.
    Bytes pixels = Pattern(7 * 5 * (size_t)bpp, c.filter + 10 * c.layout);
    pxBitmap source = Make(c.layout, 7, 5, pixels);
    // Writers look at the type as well as the subtype, so the type is set to B, G, R order for all
    // layouts before saving.
    source->type = TX_TYPE_BGR;
    ASSERT_EQ(txSave(c.filter, c.name, source), 0) << c.name << " error " << errPeekLastError();
    pxBitmap back = txLoad(c.name);
    ASSERT_NE(back, nullptr) << c.name << " error " << errPeekLastError();
    EXPECT_EQ(back->filter, (int32_t)c.filter) << c.name;
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 5);
    EXPECT_EQ(back->bits, bpp * 8) << c.name;
    EXPECT_EQ(Level(back), pixels) << c.name;
    txFree(&source);
    txFree(&back);
  }
}

// The two pixels are pure red and pure blue, which makes a missed swap visible. PNG and PNM store
// red first and TGA stores blue first, so the writers must treat the same source differently.
// Loading in the default order gives 0, 0, 255 for red and 255, 0, 0 for blue.
TEST_F(FormatsTest, RgbLayoutIsWrittenInTheFilesOrder) {
  // Layout 1 holds R, G, B; every writer must store red as red.
  Bytes rgb = {255, 0, 0, 0, 0, 255};
  for (auto [filter, name] : {std::pair<uint32_t, const char*>{TX_FILTER_PNG, "r.png"},
                              {TX_FILTER_TGA, "r.tga"}, {TX_FILTER_PNM, "r.pnm"}}) {
    pxBitmap source = Make(1, 2, 1, rgb);
    ASSERT_EQ(txSave(filter, name, source), 0) << name;
    pxBitmap back = txLoad(name);  // delivered in B, G, R order
    ASSERT_NE(back, nullptr) << name;
    EXPECT_EQ(Level(back), (Bytes{0, 0, 255, 255, 0, 0})) << name;
    txFree(&source);
    txFree(&back);
  }
}

// Byte 0 is the length of the comment that follows the 18-byte header, and readers need it to find
// the pixels. Type 2 is uncompressed true colour, and 0x20 in byte 17 says the top row comes
// first. The comment is stored without its terminator, so the file is 18 bytes, the comment and 6
// bytes of pixels.
TEST_F(FormatsTest, TgaWriterLayout) {
  pxBitmap source = Make(0, 2, 1, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(txSave(TX_FILTER_TGA, "w.tga", source), 0);
  Bytes file = ReadBytes("w.tga");
  const char comment[] = "Created by Tarnwick's TGA output filter. v0.3";
  ASSERT_EQ(file.size(), 18 + strlen(comment) + 6);
  EXPECT_EQ(file[0], strlen(comment));
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[12] | file[13] << 8, 2);
  EXPECT_EQ(file[16], 24);
  EXPECT_EQ(file[17], 0x20);
  EXPECT_EQ(std::string(file.begin() + 18, file.begin() + 18 + (long)strlen(comment)), comment);
  EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{1, 2, 3, 4, 5, 6}));
  txFree(&source);
}

TEST_F(FormatsTest, TgaBottomUpAndColourMapped) {
  Bytes top = Pattern(3 * 2 * 3);
  // The last header byte is 0, which means the bottom row comes first. Width 3, height 2 and 24
  // bits make rows of 9 bytes, the size given to FlipRows.
  Bytes bottomUp = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x00};
  Bytes flipped = FlipRows(top, 9);
  bottomUp.insert(bottomUp.end(), flipped.begin(), flipped.end());
  WriteBytes("u.tga", bottomUp);
  pxBitmap b = txLoad("u.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Level(b), top);
  txFree(&b);

  // 256 map entries of 24 bits (B, G, R); pixels are indices.
  Bytes mapped = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20};
  for (int32_t i = 0; i < 256; i++) mapped.insert(mapped.end(), {(uint8_t)i, (uint8_t)(255 - i), 7});
  mapped.insert(mapped.end(), {5, 200});
  WriteBytes("m.tga", mapped);
  b = txLoad("m.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bits, 24);
  EXPECT_EQ(b->subtype, TX_SUB_RGB24);
  EXPECT_EQ(b->palette, nullptr);
  // The indices are replaced by their map entries, so no palette remains: 5 becomes 5, 250, 7 and
  // 200 becomes 200, 55, 7.
  EXPECT_EQ(Level(b), (Bytes{5, 250, 7, 200, 55, 7}));  // B, G, R like every other TGA image
  txFree(&b);
}

// Samples of 16 bits are kept at full depth and not reduced to 8. The last case has 32 bits per
// pixel but is two 16-bit samples, so its subtype is not RGBA32: code that handles pixels has to
// check the subtype, not the bit count alone.
TEST_F(FormatsTest, PngReaderLayouts) {
  struct Case {
    int32_t depth, colourType, bits, subtype;
  } cases[] = {
      {8, PNG_COLOR_TYPE_RGB, 24, TX_SUB_RGB24},       {8, PNG_COLOR_TYPE_RGB_ALPHA, 32, TX_SUB_RGBA32},
      {8, PNG_COLOR_TYPE_GRAY, 8, TX_SUB_GREY8},       {8, PNG_COLOR_TYPE_GRAY_ALPHA, 16, TX_SUB_OTHER},
      {16, PNG_COLOR_TYPE_RGB, 48, TX_SUB_OTHER},      {16, PNG_COLOR_TYPE_RGB_ALPHA, 64, TX_SUB_OTHER},
      {16, PNG_COLOR_TYPE_GRAY_ALPHA, 32, TX_SUB_OTHER},
  };
  for (const Case& c : cases) {
    Bytes pixels = Pattern((size_t)(3 * 2 * c.bits / 8), (uint32_t)c.bits);
    WriteBytes("l.png", EncodePng(3, 2, c.depth, c.colourType, pixels));
    txOptions(TX_OPT_COLOUR_ORDER, 1);  // no swap: compare the file's bytes
    pxBitmap b = txLoad("l.png");
    ASSERT_NE(b, nullptr) << c.bits;
    EXPECT_EQ(b->type, TX_TYPE_RGB);
    EXPECT_EQ(b->bits, c.bits);
    EXPECT_EQ(b->subtype, c.subtype) << c.bits;
    EXPECT_EQ(Level(b), pixels) << c.bits;
    txFree(&b);
  }
}

TEST_F(FormatsTest, PngPaletteAndPackedGrey) {
  std::vector<png_color> palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  WriteBytes("p.png", EncodePng(4, 1, 8, PNG_COLOR_TYPE_PALETTE, {2, 0, 1, 2}, palette));
  pxBitmap b = txLoad("p.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->subtype, TX_SUB_INDEX8);
  EXPECT_EQ(Level(b), (Bytes{2, 0, 1, 2}));
  ASSERT_NE(b->palette, nullptr);
  // PNG palette entries are widened from three bytes to four with a zero, and keep the file's R,
  // G, B order even under the default colour order. The BMP filter delivers B, G, R, 0, so palette
  // users must know the source.
  EXPECT_EQ(Bytes(b->palette, b->palette + 12), (Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
  txFree(&b);

  // 1-bit grey is widened to one byte per pixel.
  WriteBytes("g.png", EncodePng(10, 1, 1, PNG_COLOR_TYPE_GRAY, {0xA0, 0x40}));
  b = txLoad("g.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bits, 8);
  EXPECT_EQ(b->subtype, TX_SUB_GREY8);
  EXPECT_EQ(Level(b), (Bytes{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
  txFree(&b);
}

// JPEG is lossy, so the test bounds the error instead of comparing bytes. The channels are smooth
// ramps that stay within a byte: up to 248, up to 230, and from 82 to 190.
TEST_F(FormatsTest, JpegRoundTripWithinTolerance) {
  const int32_t w = 32, h = 24;
  Bytes pixels(w * h * 3);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      uint8_t* p = &pixels[(size_t)(y * w + x) * 3];
      p[0] = (uint8_t)(x * 8), p[1] = (uint8_t)(y * 10), p[2] = (uint8_t)(128 + x * 2 - y * 2);
    }
  pxBitmap source = Make(0, w, h, pixels);
  txOptions(TX_OPT_JPEG_QUALITY, 95);
  ASSERT_EQ(txSave(TX_FILTER_JPEG, "j.jpg", source), 0);
  pxBitmap back = txLoad("j.jpg");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->filter, TX_FILTER_JPEG);
  EXPECT_EQ(back->bits, 24);
  // This must stop the test on a mismatch, because the loop below indexes the loaded image by the
  // source's size.
  ASSERT_EQ(back->imagesize[0], (int32_t)pixels.size());
  int64_t total = 0;
  int32_t worst = 0;
  for (size_t i = 0; i < pixels.size(); i++) {
    int32_t d = std::abs((int32_t)pixels[i] - back->image[0][i]);
    total += d;
    worst = std::max(worst, d);
  }
  // Two limits work together: the mean catches a shift over the whole image, such as swapped
  // channels, and the worst value catches a few badly wrong pixels.
  EXPECT_LT((double)total / (double)pixels.size(), 3.0);
  EXPECT_LT(worst, 24);
  txFree(&source);
  txFree(&back);
}

// JPEG has no alpha channel, so the writer puts alpha in a second file whose name has _a before
// the extension. The loader finds it under the same naming rule and merges it, which is why the
// image comes back with 32 bits. The alpha ramp runs from 0 to 240 across a row.
TEST_F(FormatsTest, Jpeg32BitWritesAnAlphaMapThatLoadsBack) {
  const int32_t w = 16, h = 16;
  Bytes pixels(w * h * 4);
  for (int32_t i = 0; i < w * h; i++) {
    pixels[(size_t)i * 4 + 0] = 200;  // blue
    pixels[(size_t)i * 4 + 1] = 100;
    pixels[(size_t)i * 4 + 2] = 20;   // red
    pixels[(size_t)i * 4 + 3] = (uint8_t)(i % w * 16);
  }
  pxBitmap source = Make(2, w, h, pixels);
  source->type = TX_TYPE_BGR;
  txOptions(TX_OPT_JPEG_QUALITY, 100);
  ASSERT_EQ(txSave(TX_FILTER_JPEG, "out.jpg", source), 0);
  ASSERT_TRUE(fs::exists("out.jpg"));
  ASSERT_TRUE(fs::exists("out_a.jpg"));
  pxBitmap back = txLoad("out.jpg");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->bits, 32);
  EXPECT_EQ(back->subtype, TX_SUB_RGBA32);
  for (int32_t i = 0; i < w * h; i++) {
    const uint8_t* p = back->image[0] + i * 4;
    EXPECT_NEAR(p[0], 200, 6);
    EXPECT_NEAR(p[2], 20, 6);
    EXPECT_NEAR(p[3], i % w * 16, 6);
  }
  txFree(&source);
  txFree(&back);
}

TEST_F(FormatsTest, PnmHeaderRules) {
  // The pixel byte 0x11 is neither a digit nor white space. In the case without a maximum value,
  // the pixels therefore cannot be read as the missing number.
  std::string pixels(2 * 2 * 3, '\x11');
  struct Case {
    std::string file;
    // Comment lines may stand between header fields. A bad header gives TX_ERR_FORMAT, and so does
    // a maximum of 65535. A good header with too little data gives TX_ERR_TRUNCATED: 3 of 12
    // numbers in the text form, or 5 of 12 bytes in the binary one.
    int32_t error;  // 0: loads
  } cases[] = {
      {"P6\n# comment\n2 2\n# another\n255\n" + pixels, 0},
      {"P6\n2 2\n65535\n" + pixels, TX_ERR_FORMAT},
      {"P6\n2 2\n" + pixels, TX_ERR_FORMAT},
      {"P6\nwide high\n255\n" + pixels, TX_ERR_FORMAT},
      {"P3\n2 2\n255\n1 2 3\n", TX_ERR_TRUNCATED},
      {"P6\n2 2\n255\n" + pixels.substr(0, 5), TX_ERR_TRUNCATED},
  };
  for (const Case& c : cases) {
    WriteBytes("h.pnm", Bytes(c.file.begin(), c.file.end()));
    pxBitmap b = txLoad("h.pnm");
    if (c.error == 0) {
      ASSERT_NE(b, nullptr) << c.file;
      EXPECT_EQ(b->width, 2);
      txFree(&b);
    } else {
      EXPECT_EQ(b, nullptr) << c.file;
      EXPECT_EQ(errPeekLastError(), c.error) << c.file;
    }
  }
}

// The helper takes rows first, so 3, 5 is an image 5 wide and 3 high. The unequal sides reveal a
// reader that confuses the two fields.
TEST_F(FormatsTest, DicomGreyImage) {
  Bytes pixels = Pattern(5 * 3);
  WriteBytes("x.dcm", Dicom(3, 5, 1, pixels));
  pxBitmap b = txLoad("x.dcm");
  ASSERT_NE(b, nullptr) << errPeekLastError();
  EXPECT_EQ(b->filter, TX_FILTER_DICOM);
  EXPECT_EQ(b->width, 5);
  EXPECT_EQ(b->height, 3);
  EXPECT_EQ(b->bits, 8);
  EXPECT_EQ(b->subtype, TX_SUB_GREY8);
  EXPECT_EQ(Level(b), pixels);
  txFree(&b);
}

TEST_F(FormatsTest, WritersRefuseLayoutsTheyCannotStore) {
  struct Case {
    uint32_t filter;
    // The first two values are the bitmap's type and subtype. TX_ERR_LAYOUT means the filter has a
    // writer that cannot store this layout, for example subtype 2 with 24 bits, which contradicts
    // itself. BMP, DICOM and the unknown filter 99 give TX_ERR_FORMAT, as do PNM with 32 bits and
    // TWX with plain pixels.
    int32_t type, subtype, bits, error;
  } cases[] = {
      {TX_FILTER_PNG, 0, 4, 8, TX_ERR_LAYOUT},   {TX_FILTER_PNG, 5, 0, 24, TX_ERR_LAYOUT},
      {TX_FILTER_PNG, 0, -1, 24, TX_ERR_LAYOUT}, {TX_FILTER_PNG, 0, 2, 24, TX_ERR_LAYOUT},
      {TX_FILTER_TGA, 2, 0, 24, TX_ERR_LAYOUT},  {TX_FILTER_TGA, 0, 4, 8, TX_ERR_LAYOUT},
      {TX_FILTER_JPEG, 5, 0, 24, TX_ERR_LAYOUT}, {TX_FILTER_JPEG, 0, 4, 8, TX_ERR_LAYOUT},
      {TX_FILTER_PNM, 0, 2, 32, TX_ERR_FORMAT},  {TX_FILTER_TWX, 0, 0, 24, TX_ERR_FORMAT},
      {TX_FILTER_BMP, 0, 0, 24, TX_ERR_FORMAT},  {TX_FILTER_DICOM, 0, 3, 8, TX_ERR_FORMAT},
      {99, 0, 0, 24, TX_ERR_FORMAT},
  };
  for (const Case& c : cases) {
    pxBitmap b = txCreateDummy(2, 4, 4);  // 64 bytes: room for any of the layouts above
    // Only the description is changed, while the buffer keeps its 64 bytes. The widest case, 4 * 4
    // pixels of 32 bits, needs exactly that many.
    b->type = c.type, b->subtype = c.subtype, b->bits = c.bits;
    EXPECT_EQ(txSave(c.filter, "refused.out", b), -1) << c.filter << "/" << c.subtype;
    EXPECT_EQ(errPeekLastError(), c.error) << c.filter << "/" << c.subtype;
    // The refusal has to come before the output file is opened, or a failed save would leave an
    // empty file or replace an existing one.
    EXPECT_FALSE(fs::exists("refused.out"));
    txFree(&b);
  }
}
