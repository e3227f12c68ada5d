/*
 * Checks the compressed block format and how damaged blocks are refused. A block is a 12-byte
 * header of three little-endian 32-bit values (uncompressed size, stream length, CRC-32 of the
 * stream) followed by a zlib stream. The tests build valid blocks from repeating text or noise,
 * then read them back, alter single fields or bytes, or assemble a block by hand with plain zlib.
 * Allocation counts taken around a failing call show that no buffer stays behind.
 */
#include <zlib.h>

#include <cstring>
#include <random>

#include "framework/base/zlib.h"
#include "tests/support/files_fixture.h"

namespace {

// A fixed seed gives the same bytes on each run. Taking the low byte of each random number yields
// data that deflate cannot shrink.
Bytes Noise(size_t size, uint32_t seed = 7) {
  std::mt19937 random(seed);
  Bytes data(size);
  for (auto& byte : data) byte = uint8_t(random());
  return data;
}

// Whole lines are added until the size is reached, and the excess is cut off.
Bytes Text(size_t size) {
  const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
  Bytes data;
  while (data.size() < size) data.insert(data.end(), line.begin(), line.end());
  data.resize(size);
  return data;
}

// On success data is an allocated buffer that the receiver must release with SYS_MemFree.
struct Inflated {
  int32_t result;
  int32_t error;
  uint8_t* data;
  int32_t size;
};

Inflated UncompressEx(const Bytes& block, int32_t length) {
  // The outputs start with values no valid result would have, so a null pointer afterwards must
  // have been written by the call.
  Inflated out{0, 0, reinterpret_cast<uint8_t*>(1), -5};
  out.result = SYS_ZUncompressEx(block.data(), length, &out.data, &out.size);
  // Read directly after the call, before another library call can change it.
  out.error = errGetLastError();
  return out;
}

using Compression = FilesTest;

TEST_F(Compression, RoundTripsAndRecordsTheStreamChecksum) {
  for (const Bytes& data : {Bytes{42}, Text(100), Text(200000), Noise(65536)}) {
    const Bytes block = Block(data);
    ASSERT_GE(block.size(), size_t(SYS_ZBLOCK_HEADER));
    const uint32_t streamLength = uint32_t(block.size()) - SYS_ZBLOCK_HEADER;
    uint32_t stated[3];
    memcpy(stated, block.data(), sizeof stated);  // the build host is little-endian, like the format
    EXPECT_EQ(stated[0], data.size());
    EXPECT_EQ(stated[1], streamLength);
    // The checksum covers the compressed stream, not the original data. The function returns a
    // signed value, hence the cast of the stored one.
    EXPECT_EQ(int32_t(stated[2]), SYS_ZCrc32(block.data() + SYS_ZBLOCK_HEADER, int32_t(streamLength)));

    uint8_t* back = nullptr;
    int32_t size = 0;
    ASSERT_EQ(SYS_ZUncompress(block.data(), &back, &size), 0);
    ASSERT_EQ(size, int32_t(data.size()));
    EXPECT_EQ(memcmp(back, data.data(), data.size()), 0);
    // The buffer has exactly the uncompressed size, with no terminator added.
    EXPECT_EQ(SYS_MemSize(back), size);
    SYS_MemFree(&back);
  }
}

TEST_F(Compression, IncompressibleDataStaysWithinTheWorstCaseBound) {
  const Bytes data = Noise(1 << 20);
  const Bytes block = Block(data);
  // For 1048576 bytes this allows about 1049 for the 0.1 percent, 12 more for the stream and 12
  // for the block header.
  EXPECT_LE(double(block.size()), data.size() * 1.001 + 12 + int(SYS_ZBLOCK_HEADER));
}

TEST_F(Compression, RefusedLevelKeepsThePreviousOne) {
  const Bytes data = Text(100000);
  // The level is kept between calls and applies to the blocks made after it. That lets the
  // unchanged size further down prove that the refused 10 and -1 left level 0 in place.
  ASSERT_EQ(SYS_ZSetCompLevel(0), 0);
  const size_t storedSize = Block(data).size();
  EXPECT_GT(storedSize, data.size());  // level 0 stores
  EXPECT_EQ(SYS_ZSetCompLevel(10), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_RANGE);
  EXPECT_EQ(SYS_ZSetCompLevel(-1), -1);
  EXPECT_EQ(Block(data).size(), storedSize);
  ASSERT_EQ(SYS_ZSetCompLevel(9), 0);
  EXPECT_LT(Block(data).size(), data.size() / 10);
}

TEST_F(Compression, ChecksumsAreTheStandardOnes) {
  const char* text = "123456789";
  // The results are signed, and this value has its top bit set, so both sides are compared as
  // unsigned.
  EXPECT_EQ(uint32_t(SYS_ZCrc32(text, 9)), 0xCBF43926u);
  EXPECT_EQ(uint32_t(SYS_ZAdler(text, 9)), 0x091E01DEu);
  EXPECT_EQ(uint32_t(SYS_ZAdler("Wikipedia", 9)), 0x11E60398u);
}

TEST_F(Compression, MissingArgumentsAreInvalid) {
  uint8_t* block = nullptr;
  int32_t length = 0;
  const uint8_t byte = 1;
  EXPECT_EQ(SYS_ZCompress(nullptr, 1, &block, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ZCompress(&byte, 0, &block, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ZCompress(&byte, -3, &block, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ZUncompress(nullptr, &block, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ZCrc32(nullptr, 4), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // A length of zero is refused instead of giving the checksum of empty data. Since -1 is also the
  // bit pattern of a possible CRC, the error code is what identifies a failure.
  EXPECT_EQ(SYS_ZCrc32(&byte, 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_ZAdler(&byte, 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // None of the failing calls above handed out a buffer.
  EXPECT_EQ(block, nullptr);
}

// A damaged block is refused without leaving a buffer behind and without
// allocating what its header claims.
struct DamageCase {
  const char* what;
  // A case may change the bytes, the length passed to the call, or both, so it can simulate a
  // short buffer without touching the block.
  void (*damage)(Bytes& block, int32_t& length);
  int32_t error;
};

class DamagedBlock : public FilesTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBlock, IsRefusedCleanly) {
  Bytes block = Block(Text(50000));
  int32_t length = int32_t(block.size());
  GetParam().damage(block, length);
  // Counted after the block is built and damaged, so only the call under test can change the
  // numbers.
  uint32_t bytesBefore = 0, bytesAfter = 0;
  const int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  const Inflated out = UncompressEx(block, length);
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.error, GetParam().error);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(SYS_MemCount(&bytesAfter), blocksBefore);
  EXPECT_EQ(bytesAfter, bytesBefore);
}

// Offsets 0 and 4 are the two sizes in the header, 12 is the first byte of the zlib stream, and
// the last byte belongs to its Adler-32. Sizes of 49999 and 50001 miss the true 50000 by one, so a
// near match must fail as well. A stated size of zero is the one case that ends in
// SYS_ERR_NO_MEMORY. 0x7FFFFFF0 still fits a signed 32-bit value, while 0xFFFFFFFF does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBlock,
    testing::Values(
        DamageCase{"cut stream", [](Bytes&, int32_t& length) { length -= 40; }, SYS_ERR_COMPRESSION},
        DamageCase{"shorter than a header", [](Bytes&, int32_t& length) { length = 11; }, SYS_ERR_COMPRESSION},
        DamageCase{"stream states more bytes than the block holds",
                   [](Bytes& block, int32_t&) { Set32(block, 4, uint32_t(block.size())); }, SYS_ERR_COMPRESSION},
        DamageCase{"stream states fewer bytes than it needs",
                   [](Bytes& block, int32_t&) { Set32(block, 4, 20); }, SYS_ERR_COMPRESSION},
        DamageCase{"uncompressed size one too large",
                   [](Bytes& block, int32_t&) { Set32(block, 0, 50001); }, SYS_ERR_COMPRESSION},
        DamageCase{"uncompressed size one too small",
                   [](Bytes& block, int32_t&) { Set32(block, 0, 49999); }, SYS_ERR_COMPRESSION},
        DamageCase{"uncompressed size beyond any deflate ratio",
                   [](Bytes& block, int32_t&) { Set32(block, 0, 0x7FFFFFF0u); }, SYS_ERR_COMPRESSION},
        DamageCase{"uncompressed size above 2 GB", [](Bytes& block, int32_t&) { Set32(block, 0, 0xFFFFFFFFu); },
                   SYS_ERR_COMPRESSION},
        DamageCase{"uncompressed size zero", [](Bytes& block, int32_t&) { Set32(block, 0, 0); },
                   SYS_ERR_NO_MEMORY},
        DamageCase{"flipped byte in the deflate data", [](Bytes& block, int32_t&) { block[40] ^= 0x55; },
                   SYS_ERR_COMPRESSION},
        DamageCase{"wrong zlib header", [](Bytes& block, int32_t&) { block[12] = 0x12; }, SYS_ERR_COMPRESSION},
        DamageCase{"wrong Adler-32 trailer", [](Bytes& block, int32_t&) { block.back() ^= 1; },
                   SYS_ERR_COMPRESSION}),
    [](const testing::TestParamInfo<DamageCase>& info) {
      std::string name = info.param.what;
      // Test names may not contain spaces or punctuation, so "cut stream" becomes "cut_stream".
      // The names must also stay distinct after this.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// This call takes no block length and has only the header to go by. Stating 30 bytes too few makes
// the stream end early while all reads stay inside the block.
TEST_F(Compression, CutStreamThroughTheUnboundedCallLeavesNoBuffer) {
  Bytes block = Block(Text(50000));
  Set32(block, 4, uint32_t(block.size() - SYS_ZBLOCK_HEADER - 30));  // the header now says the stream is short
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  int32_t size = 0;
  EXPECT_EQ(SYS_ZUncompress(block.data(), &data, &size), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_COMPRESSION);
  EXPECT_EQ(data, nullptr);
}

TEST_F(Compression, BlocksMadeByPlainZlibAreAccepted) {
  const Bytes data = Text(3000);
  uLongf length = compressBound(uLong(data.size()));
  Bytes stream(length);
  // length goes in as the buffer's capacity and comes back as the bytes written, so the stream has
  // to be resized afterwards.
  ASSERT_EQ(compress2(stream.data(), &length, data.data(), uLong(data.size()), 6), Z_OK);
  stream.resize(length);
  Bytes block;
  Put32(block, uint32_t(data.size()));
  Put32(block, uint32_t(stream.size()));
  Put32(block, 0);  // the checksum is not checked when reading
  block.insert(block.end(), stream.begin(), stream.end());
  block.resize(block.size() + 16, 0xEE);  // bytes after the stream are not read
  // The length passed includes the 16 extra bytes; the stream length in the header decides where
  // the data ends.
  const Inflated out = UncompressEx(block, int32_t(block.size()));
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(Bytes(out.data, out.data + out.size), data);
  // SYS_MemFree takes the address of a pointer it can modify, and out is const, so a copy is
  // passed.
  uint8_t* release = out.data;
  SYS_MemFree(&release);
}

}  // namespace
