// Corrupt and hostile files: every one fails with a clear error code, without a
// crash, an over-read, a leak or a huge allocation.
#include <cstring>
#include <functional>

#include "framework/base/zlib.h"
#include "framework/image/dxt.h"
#include "tests/support/image_fixture.h"

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes a 54-byte BMP start: a 14-byte file header with data offset 54, then a 40-byte info
// header, with no palette or pixels after it. Cases patch fixed positions later: byte 10 is the
// data offset, byte 14 the info header size and byte 30 the compression. Reordering the fields
// would make those patches hit something else.
Bytes BmpHeader(int32_t width, int32_t height, int32_t bits, uint32_t imageSize, uint32_t coloursUsed) {
  Bytes b;
  PutText(b, "BM");
  Put32(b, 0), Put32(b, 0), Put32(b, 54), Put32(b, 40);
  Put32(b, (uint32_t)width), Put32(b, (uint32_t)height);
  Put16(b, 1), Put16(b, (uint32_t)bits);
  Put32(b, 0), Put32(b, imageSize), Put32(b, 0), Put32(b, 0), Put32(b, coloursUsed), Put32(b, 0);
  return b;
}

// Builds the 18 bytes of an uncompressed true-colour TGA, stored top-down (0x20). Width is at byte
// 12, height at 14 and depth at 16. Byte 2 is the image type, which cases overwrite with 10 for
// run-length colour or 11 for run-length grey.
Bytes TgaHeader(int32_t width, int32_t height, int32_t bits) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, (uint32_t)width), Put16(b, (uint32_t)height);
  b.push_back((uint8_t)bits), b.push_back(0x20);
  return b;
}

// Only the fields set here are filled; the rest of the 128 bytes stays zero. Height sits at byte
// 12, ahead of width at 16. Numbers are copied in the machine's own byte order, which matches the
// format on a little-endian host.
Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourcc) {
  Bytes b(128, 0);
  memcpy(b.data(), "DDS ", 4);
  memcpy(b.data() + 12, &height, 4);
  memcpy(b.data() + 16, &width, 4);
  memcpy(b.data() + 28, &mipmaps, 4);
  memcpy(b.data() + 84, fourcc, 4);
  return b;
}

// Writes the 14-byte start: magic, two 16-bit sizes, fourcc and a 16-bit level count. Each level
// record after it is a 32-bit length and its data. In the cases below a negative length introduces
// raw bytes, so -32 stands for 32 of them, and a positive one a packed block.
Bytes TwxHeader(int32_t width, int32_t height, const char* fourcc, int32_t levels) {
  Bytes b;
  PutText(b, "TWX ");
  Put16(b, (uint32_t)width), Put16(b, (uint32_t)height);
  PutText(b, fourcc);
  Put16(b, (uint32_t)levels);
  return b;
}

Bytes DicomStart() {
  Bytes b(128, 0);
  PutText(b, "DICM");
  Put16(b, 0x0002), Put16(b, 0x0001), PutText(b, "OB"), Put16(b, 0), Put32(b, 2), Put16(b, 0x0100);
  return b;
}

// Appends a ten-byte element whose length field has 16 bits; the OB elements written elsewhere
// have two reserved bytes and a 32-bit length instead. Element 2 is samples per pixel, 0x10 rows
// and 0x11 columns.
void DicomUS(Bytes& b, uint32_t element, uint32_t value) {
  Put16(b, 0x0028), Put16(b, element), PutText(b, "US"), Put16(b, 2), Put16(b, value);
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk;
  // PNG numbers are big-endian. The length counts the data alone, while the checksum covers type
  // and data, which is why those two are joined in body first.
  uint32_t length = (uint32_t)data.size();
  chunk.insert(chunk.end(), {(uint8_t)(length >> 24), (uint8_t)(length >> 16), (uint8_t)(length >> 8), (uint8_t)length});
  Bytes body;
  PutText(body, type);
  body.insert(body.end(), data.begin(), data.end());
  chunk.insert(chunk.end(), body.begin(), body.end());
  uint32_t crc = (uint32_t)SYS_ZCrc32(body.data(), (int32_t)body.size());
  chunk.insert(chunk.end(), {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc});
  return chunk;
}

// Makes a 49-byte PNG with valid checksums: signature, an IHDR for 8-bit RGB and a four-byte IDAT,
// with no IEND. The size is a promise the file can't keep: 12000 x 12000 needs 432,000,000 bytes
// of pixels. The IHDR checksum starts at byte 29 (8 + 4 + 4 + 13), the byte that the damaged crc
// case flips.
Bytes PngWithHeader(uint32_t width, uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  Bytes ihdr = {(uint8_t)(width >> 24), (uint8_t)(width >> 16), (uint8_t)(width >> 8), (uint8_t)width,
                (uint8_t)(height >> 24), (uint8_t)(height >> 16), (uint8_t)(height >> 8), (uint8_t)height,
                8, 2, 0, 0, 0};
  Bytes chunk = PngChunk("IHDR", ihdr);
  b.insert(b.end(), chunk.begin(), chunk.end());
  Bytes idat = PngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00});
  b.insert(b.end(), idat.begin(), idat.end());
  return b;
}

// A minimal baseline JPEG header: SOI, APP0 JFIF, SOF0 with the given size; nothing else.
Bytes JpegHeader(uint32_t width, uint32_t height) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // The frame header stores height before width, both big-endian, and its length of 11 includes
  // the two length bytes.
  b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, (uint8_t)(height >> 8), (uint8_t)height, (uint8_t)(width >> 8),
                     (uint8_t)width, 1, 1, 0x11, 0});
  return b;
}

// One row of the table. The builder is a std::function because one row captures the fixture to
// call HugeJpeg. It runs inside the test loop, after the block count has been taken, so a builder
// must free any library memory it uses.
struct BadCase {
  const char* what;
  std::function<Bytes()> make;
  int32_t error;
};

}  // namespace

class BadInputTest : public ImageTest {
 protected:
  // A real baseline JPEG whose frame header is patched to 60000 x 60000, cut after its scan header.
  Bytes HugeJpeg() {
    pxBitmap b = txCreateDummy(3, 16, 16);
    b->type = TX_TYPE_BGR;
    // The search below looks for FF C0, the baseline frame marker; a progressive file carries FF
    // C2 and would keep its real size. The option outlives the save, so it is set back to 1.
    txOptions(TX_OPT_JPEG_PROGRESSIVE, 0);
    EXPECT_EQ(txSave(TX_FILTER_JPEG, "huge.jpg", b), 0);
    txOptions(TX_OPT_JPEG_PROGRESSIVE, 1);
    txFree(&b);
    Bytes file = ReadBytes("huge.jpg");
    for (size_t i = 0; i + 9 < file.size(); i++)
      if (file[i] == 0xFF && file[i + 1] == 0xC0) {
        // Two length bytes and one precision byte follow the marker, so height is at i + 5 and
        // width at i + 7. 0xEA60 is 60000.
        file[i + 5] = 0xEA, file[i + 6] = 0x60, file[i + 7] = 0xEA, file[i + 8] = 0x60;
      } else if (file[i] == 0xFF && file[i + 1] == 0xDA) {
        // The scan header's length counts its own two bytes but not the marker, so compressed data
        // begins at i + 2 + length. Four bytes of it are kept: a length of 12 leaves i + 18 bytes.
        file.resize(i + 2 + (file[i + 2] << 8 | file[i + 3]) + 4);
        break;
      }
    return file;
  }
};

// Loads each builder's bytes from memory and expects no bitmap and one exact error code.
// SYS_ERR_NO_MEMORY isn't reserved for oversized pictures: tiny files such as a bare PNG signature
// or a JPEG without tables expect it too.
TEST_F(BadInputTest, CorruptFilesFailWithTheirCode) {
  // A TGA packet byte holds the count minus one, with the top bit marking a run: 0x03 asks for
  // four literal pixels but gets one, and 0xFF repeats 128 pixels in a 2 x 2 picture. Four levels
  // of an 8 x 8 DXT1 picture take 32 + 8 + 8 + 8 = 56 bytes, and the short DDS has 40. For TWX,
  // one row declares that 32-byte level as 16 raw bytes, and the next declares 32 with only 16
  // present.
  const BadCase cases[] = {
      {"bmp header cut", [] { return Text("BM0123456789"); }, TX_ERR_TRUNCATED},
      {"bmp pixels cut", [] { Bytes b = BmpHeader(100, 100, 24, 0, 0); b.resize(b.size() + 10); return b; },
       TX_ERR_TRUNCATED},
      {"bmp width x height overflow", [] { return BmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0); }, SYS_ERR_NO_MEMORY},
      {"bmp negative width", [] { Bytes b = BmpHeader(-4, 2, 24, 0, 0); b.resize(b.size() + 24); return b; },
       TX_ERR_TRUNCATED},
      {"bmp image size beyond file", [] { Bytes b = BmpHeader(2, 2, 8, 0x7FFFFFF0, 4); b.resize(b.size() + 8); return b; },
       TX_ERR_TRUNCATED},
      {"bmp 12 bits", [] { Bytes b = BmpHeader(2, 2, 12, 0, 0); b.resize(b.size() + 8); return b; }, TX_ERR_DEPTH},
      {"bmp data offset beyond file",
       [] { Bytes b = BmpHeader(2, 2, 24, 0, 0); SYS_WriteLE32(b.data() + 10, 70); b.resize(b.size() + 16); return b; },
       TX_ERR_TRUNCATED},
      {"bmp data offset inside the header",
       [] { Bytes b = BmpHeader(2, 2, 24, 0, 0); SYS_WriteLE32(b.data() + 10, 20); b.resize(b.size() + 16); return b; },
       TX_ERR_TRUNCATED},
      {"bmp padded rows beyond file",  // 5 x 2 x 24 bits: 30 bytes unpadded, rows of 16 need 31
       [] { Bytes b = BmpHeader(5, 2, 24, 0, 0); b.resize(b.size() + 30); return b; }, TX_ERR_TRUNCATED},
      {"bmp bit-field masks cut", [] { Bytes b = BmpHeader(1, 1, 32, 0, 0); b[30] = 3; return b; }, TX_ERR_TRUNCATED},
      {"bmp run-length 8 bits", [] { Bytes b = BmpHeader(2, 2, 8, 0, 0); b[30] = 1; b.resize(b.size() + 8); return b; },
       TX_ERR_FORMAT},
      {"bmp 12-byte header", [] { Bytes b = BmpHeader(2, 2, 24, 0, 0); b[14] = 12; b.resize(b.size() + 16); return b; },
       TX_ERR_FORMAT},
      {"tga header cut", [] { return Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}; }, TX_ERR_TRUNCATED},
      {"tga pixels cut", [] { Bytes b = TgaHeader(64, 64, 24); b.resize(b.size() + 100); return b; }, TX_ERR_TRUNCATED},
      {"tga colour map cut",
       [] { Bytes b = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20}; b.resize(b.size() + 50); return b; },
       TX_ERR_TRUNCATED},
      {"tga mapped 16 bits", [] { Bytes b = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0x20}; return b; },
       TX_ERR_DEPTH},
      {"tga zero width", [] { return TgaHeader(0, 5, 24); }, TX_ERR_TRUNCATED},
      {"tga run-length cut inside a literal packet",
       [] { Bytes b = TgaHeader(2, 2, 24); b[2] = 10; b.insert(b.end(), {0x03, 1, 2, 3}); return b; },
       TX_ERR_TRUNCATED},
      {"tga run-length pixels missing",
       [] { Bytes b = TgaHeader(2, 2, 8); b[2] = 11; b.insert(b.end(), {0x81, 7}); return b; }, TX_ERR_TRUNCATED},
      {"tga run packet past the image",
       [] { Bytes b = TgaHeader(2, 2, 24); b[2] = 10; b.insert(b.end(), {0xFF, 1, 2, 3}); return b; },
       TX_ERR_TRUNCATED},
      {"tga literal packet past the image",
       [] { Bytes b = TgaHeader(1, 1, 8); b[2] = 11; b.insert(b.end(), {0x01, 5, 6}); return b; }, TX_ERR_TRUNCATED},
      {"tga run-length header only", [] { Bytes b = TgaHeader(2, 2, 24); b[2] = 10; return b; }, TX_ERR_TRUNCATED},
      {"png signature only", [] { return Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}; }, SYS_ERR_NO_MEMORY},
      {"png four bytes", [] { return Bytes{0x89, 'P', 'N', 'G'}; }, TX_ERR_TRUNCATED},
      {"png beyond libpng limits", [] { return PngWithHeader(100000, 100000); }, SYS_ERR_NO_MEMORY},
      {"png promising more than it holds", [] { return PngWithHeader(12000, 12000); }, TX_ERR_TRUNCATED},
      {"png damaged crc", [] { Bytes b = PngWithHeader(4, 4); b[29] ^= 0xFF; return b; }, SYS_ERR_NO_MEMORY},
      {"png empty idat", [] { return PngWithHeader(4, 4); }, SYS_ERR_NO_MEMORY},
      {"jpeg garbage after jfif",
       [] { Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}; PutText(b, "JFIF garbage garbage"); return b; },
       SYS_ERR_NO_MEMORY},
      {"jpeg promising more than it holds", [this] { return HugeJpeg(); }, TX_ERR_TRUNCATED},
      {"jpeg header without tables", [] { return JpegHeader(16, 16); }, SYS_ERR_NO_MEMORY},
      {"pnm huge", [] { return Text("P6\n99999 99999\n255\nxyz"); }, SYS_ERR_NO_MEMORY},
      {"pnm negative", [] { return Text("P5\n-4 4\n255\nxyz"); }, TX_ERR_TRUNCATED},
      {"pnm magic only", [] { return Text("P6\n"); }, TX_ERR_FORMAT},
      {"pnm ascii sample above the maximum", [] { return Text("P2 2 1 15 3 16 "); }, TX_ERR_FORMAT},
      {"pnm ascii word among the samples", [] { return Text("P3 1 1 255 1 two 3 "); }, TX_ERR_FORMAT},
      {"pnm ascii samples missing", [] { return Text("P2 2 2 255\n1 2 3"); }, TX_ERR_TRUNCATED},
      {"pnm ascii maximum 0", [] { return Text("P2 1 1 0 0 "); }, TX_ERR_FORMAT},
      {"pnm ascii maximum above 65535", [] { return Text("P2 1 1 65536 7 "); }, TX_ERR_FORMAT},
      {"pnm binary maximum above 255", [] { return Text("P5 1 1 256 xx"); }, TX_ERR_FORMAT},
      {"pnm number too long", [] { return Text("P2 99999999999999999999 1 255 1 "); }, TX_ERR_FORMAT},
      {"pnm ascii huge for its length", [] { return Text("P3 4000 4000 255 1 2 3"); }, TX_ERR_TRUNCATED},
      {"dicom element beyond file",
       [] { Bytes b = DicomStart(); Put16(b, 0x0008), Put16(b, 0x0016), PutText(b, "UI"), Put16(b, 4000); return b; },
       TX_ERR_TRUNCATED},
      {"dicom pixel length beyond file",
       [] {
         Bytes b = DicomStart();
         DicomUS(b, 2, 1), DicomUS(b, 0x10, 4), DicomUS(b, 0x11, 4);
         // Adding 16 to this length wraps to 0 in 32 bits, and as a signed number it reads as -16,
         // so a length check has to hold against both. The picture itself asks for just 4 x 4
         // samples.
         Put16(b, 0x7FE0), Put16(b, 0x0010), PutText(b, "OB"), Put16(b, 0), Put32(b, 0xFFFFFFF0);
         b.resize(b.size() + 16);
         return b;
       },
       TX_ERR_TRUNCATED},
      {"dicom fewer pixels than rows x columns",
       [] {
         // Here the element length is honest, 16 bytes declared and present. The refusal has to
         // come from comparing it with the 40 x 40 = 1600 samples needed.
         Bytes b = DicomStart();
         DicomUS(b, 2, 1), DicomUS(b, 0x10, 40), DicomUS(b, 0x11, 40);
         Put16(b, 0x7FE0), Put16(b, 0x0010), PutText(b, "OB"), Put16(b, 0), Put32(b, 16);
         b.resize(b.size() + 16);
         return b;
       },
       TX_ERR_TRUNCATED},
      {"dicom without pixels", [] { Bytes b = DicomStart(); DicomUS(b, 0x10, 4); return b; }, TX_ERR_TRUNCATED},
      {"dds header cut", [] { Bytes b = DdsHeader(8, 8, 1, "DXT1"); b.resize(100); return b; }, TX_ERR_TRUNCATED},
      {"dds levels short", [] { Bytes b = DdsHeader(8, 8, 4, "DXT1"); b.resize(b.size() + 40); return b; },
       TX_ERR_TRUNCATED},
      {"dds zero width", [] { return DdsHeader(0, 8, 1, "DXT5"); }, TX_ERR_TRUNCATED},
      {"dds huge", [] { return DdsHeader(0x10000000, 0x10000000, 1, "DXT5"); }, SYS_ERR_NO_MEMORY},
      {"dds unknown fourcc", [] { Bytes b = DdsHeader(4, 4, 1, "ATI2"); b.resize(b.size() + 16); return b; },
       TX_ERR_FORMAT},
      {"twx header cut", [] { return Text("TWX \x08\x00\x08\x00"); }, TX_ERR_TRUNCATED},
      {"twx level record missing", [] { return TwxHeader(8, 8, "DXT1", 2); }, TX_ERR_TRUNCATED},
      {"twx raw level too small",
       [] { Bytes b = TwxHeader(8, 8, "DXT1", 1); Put32(b, (uint32_t)-16); b.resize(b.size() + 16); return b; },
       TX_ERR_TRUNCATED},
      {"twx raw level beyond file",
       [] { Bytes b = TwxHeader(8, 8, "DXT1", 1); Put32(b, (uint32_t)-32); b.resize(b.size() + 16); return b; },
       TX_ERR_TRUNCATED},
      {"twx most negative length", [] { Bytes b = TwxHeader(8, 8, "DXT1", 1); Put32(b, 0x80000000u); return b; },
       TX_ERR_TRUNCATED},
      {"twx packed level of the wrong size",
       [] {
         // An 8 x 8 DXT1 level is four blocks of 8 bytes, 32 in all, and this packs 64. The packed
         // data is intact, so only its unpacked size is wrong.
         Bytes level(64, 1);
         uint8_t* block = nullptr;
         int32_t length = 0;
         SYS_ZCompress(level.data(), 64, &block, &length);
         Bytes b = TwxHeader(8, 8, "DXT1", 1);
         Put32(b, (uint32_t)length);
         b.insert(b.end(), block, block + length);
         SYS_MemFree(&block);
         return b;
       },
       TX_ERR_TRUNCATED},
      {"twx packed level damaged",
       [] {
         Bytes level(32, 1);
         uint8_t* block = nullptr;
         int32_t length = 0;
         SYS_ZCompress(level.data(), 32, &block, &length);
         Bytes b = TwxHeader(8, 8, "DXT1", 1);
         Put32(b, (uint32_t)length);
         b.insert(b.end(), block, block + length);
         SYS_MemFree(&block);
         // Size and length are right this time. Changing two bytes near the end leaves the record
         // readable but makes unpacking fail, which has a different code from the wrong size in
         // the row before.
         b[b.size() - 5] ^= 0x55;
         b[b.size() - 6] ^= 0x55;
         return b;
       },
       SYS_ERR_NO_MEMORY},
      {"twx negative size", [] { Bytes b = TwxHeader(-8, 8, "DXT1", 1); Put32(b, 0); return b; }, TX_ERR_TRUNCATED},
      {"twx no levels", [] { return TwxHeader(8, 8, "DXT1", 0); }, TX_ERR_TRUNCATED},
  };
  uint32_t bytesBefore = 0;
  int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  for (const BadCase& c : cases) {
    Bytes data = c.make();
    pxBitmap b = LoadMemory(data);
    EXPECT_EQ(b, nullptr) << c.what;
    EXPECT_EQ(errPeekLastError(), c.error) << c.what;
    // A file accepted by mistake is still freed, so it doesn't also upset the block count below.
    if (b) txFree(&b);
  }
  EXPECT_EQ(SYS_MemCount(nullptr), blocksBefore);
}

TEST_F(BadInputTest, BmpPaletteLongerThan256EntriesIsCut) {
  // A full palette (colours used 0), and a data offset that leaves 2000 bytes before the pixels.
  Bytes b = BmpHeader(2, 2, 8, 8, 0);
  // The 2000-byte gap has room for 500 four-byte entries, though 8-bit pixels can index only 256.
  // Gap and pixels are filled with 3 to show where palette bytes came from.
  SYS_WriteLE32(b.data() + 10, 54 + 2000);
  b.resize(b.size() + 2000 + 8, 3);
  pxBitmap bitmap = LoadMemory(b);
  ASSERT_NE(bitmap, nullptr);
  // Byte 1023 is the last of 256 x 4, so a 3 there shows that the palette was filled to its end.
  EXPECT_EQ(bitmap->palette[1023], 3);
  // The file pads each 2-byte row to 4; the bitmap holds 2 x 2 = 4 bytes without padding.
  EXPECT_EQ(bitmap->imagesize[0], 4);
  txFree(&bitmap);
}

// Saves one small picture in five formats and loads each file cut at lengths from 1 byte to one
// short of whole. A load may succeed, since a cut can remove trailing data only; then the bitmap
// must be big enough for its size.
TEST_F(BadInputTest, EveryPrefixOfValidFilesIsSafe) {
  // Valid files of every format, then each of their prefixes: none may crash or leak.
  std::vector<std::pair<uint32_t, const char*>> writers = {
      {TX_FILTER_PNG, "v.png"}, {TX_FILTER_TGA, "v.tga"}, {TX_FILTER_JPEG, "v.jpg"}, {TX_FILTER_PNM, "v.pnm"}};
  std::vector<Bytes> files;
  pxBitmap source = txCreateDummy(0, 9, 7);
  Bytes noise = Pattern((size_t)source->imagesize[0]);
  memcpy(source->image[0], noise.data(), noise.size());
  for (auto [filter, name] : writers) {
    ASSERT_EQ(txSave(filter, name, source), 0) << name;
    files.push_back(ReadBytes(name));
  }
  pxBitmap compressed = dxtCompressBitmap(source, TX_FOURCC_DXT5, 1);
  ASSERT_EQ(txSave(TX_FILTER_TWX, "v.twx", compressed), 0);
  files.push_back(ReadBytes("v.twx"));
  txFree(&source);
  txFree(&compressed);

  // Counted after both setup bitmaps are freed, so the baseline doesn't include them.
  int32_t blocksBefore = SYS_MemCount(nullptr);
  for (const Bytes& file : files) {
    for (size_t length = 1; length < file.size(); length++) {
      Bytes prefix(file.begin(), file.begin() + (long)length);
      pxBitmap b = LoadMemory(prefix);
      if (b) {
        // The base level must be whole even when the file was cut: 9 x 7 at 24 bits needs at least
        // 189 bytes.
        EXPECT_GE(b->imagesize[0], b->width * b->height * b->bits / 8);
        txFree(&b);
      }
    }
  }
  EXPECT_EQ(SYS_MemCount(nullptr), blocksBefore);
}
