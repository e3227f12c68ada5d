// Damaged and hostile pack files: each is refused (or its entry fails to read)
// with a clear code and reason, without a crash, a leak or a huge allocation.
#include <cstring>
#include <functional>

#include "tests/support/files_fixture.h"

namespace {

struct Record {
  // A record is written as 4 bytes of stored size, 4 of offset, 1 of flags, 2 of name length and
  // then the name without a terminator: 11 bytes plus the name.
  uint32_t stored;
  // Counted from the start of the file, header included.
  uint32_t offset;
  uint8_t flags;
  std::string name;
  int32_t statedNameLength = -1;  // -1: the real length
};

// A pack taken apart: entry data, catalogue records and header fields, put together by Build.
struct Layout {
  // Entry data back to back. The records point into it, so changing its length also means changing
  // their offsets.
  Bytes body;
  std::vector<Record> records;
  int64_t count = -1;            // -1: the number of records
  int64_t catalogueOffset = -1;  // -1: right after the body
  std::function<void(Bytes&)> damageCatalogueBlock;

  Bytes Catalogue() const {
    Bytes out;
    for (const Record& record : records) {
      Put32(out, record.stored);
      Put32(out, record.offset);
      out.push_back(record.flags);
      // A stated length changes the number alone. The real name is still written in full, so the
      // record contradicts itself on purpose.
      const uint32_t length = record.statedNameLength < 0 ? uint32_t(record.name.size()) : uint32_t(record.statedNameLength);
      // The low byte goes first: a stated length of 500 is written as 0xF4, 0x01.
      out.push_back(uint8_t(length));
      out.push_back(uint8_t(length >> 8));
      out.insert(out.end(), record.name.begin(), record.name.end());
    }
    return out;
  }

  Bytes Build() const {
    Bytes block = Block(Catalogue());
    // The hook gets the compressed catalogue before the file is put together, so it can damage the
    // block while the header fields stay correct.
    if (damageCatalogueBlock) damageCatalogueBlock(block);
    Bytes out = ToBytes("TWPK");
    // Count and offset are held in 64 bits so that -1 can mean "work it out" and still differ from
    // a deliberate 0xFFFFFFFF. In 32 bits the two would be the same pattern.
    Put32(out, uint32_t(count < 0 ? int64_t(records.size()) : count));
    // Signature, count and offset take 4 + 4 + 4 = 12 bytes, and SYS_PACK_HEADER has to match that
    // for the computed offsets to hit the data.
    Put32(out, uint32_t(catalogueOffset < 0 ? int64_t(SYS_PACK_HEADER + body.size()) : catalogueOffset));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), block.begin(), block.end());
    return out;
  }
};

const std::string kRawText = "hello raw entry";
Bytes PackedText() {
  std::string text;
  // Each line has 7 bytes, so the text is 400 * 7 = 2800 bytes, and its repetition makes it
  // compress well.
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 10) + "\n";
  return ToBytes(text);
}

// Two entries: "raw.txt" stored raw, "packed.txt" stored as a compressed block.
Layout Good() {
  Layout layout;
  const Bytes raw = ToBytes(kRawText);
  const Bytes block = Block(PackedText());
  layout.body = raw;
  layout.body.insert(layout.body.end(), block.begin(), block.end());
  // The raw entry starts right after the header, and the compressed one follows it directly. The
  // order here must match the order in which the body was filled above.
  layout.records = {{uint32_t(raw.size()), SYS_PACK_HEADER, 0, "raw.txt"},
                    {uint32_t(block.size()), uint32_t(SYS_PACK_HEADER + raw.size()), SYS_PACK_COMPRESSED, "packed.txt"}};
  return layout;
}

// File position of the compressed entry: 12 header bytes + 15 bytes of raw text = 27. The unpacked
// size is stored there and the stream length 4 bytes later, which is where the damage cases write.
size_t PackedBlockAt() { return SYS_PACK_HEADER + kRawText.size(); }

Bytes WithLayout(const std::function<void(Layout&)>& change) {
  // The change is made to the parts before Build runs, so values that the case leaves alone are
  // still worked out to fit.
  Layout layout = Good();
  change(layout);
  return layout.Build();
}

Bytes WithBytes(const std::function<void(Bytes&)>& change) {
  // The change is made to the finished file, so nothing is adjusted afterwards. This suits
  // truncation and the overwriting of single fields.
  Bytes bytes = Good().Build();
  change(bytes);
  return bytes;
}

struct RefusedCase {
  // Also the source of the test's name, so two cases must differ in more than punctuation.
  const char* what;
  // A function rather than ready bytes, so the file is built when its test runs and not when the
  // case table is set up.
  std::function<Bytes()> make;
  const char* reason;  // part of SYS_FilePackWhy()
};

class RefusedPack : public FilesTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPack, IsNotMountedAndSaysWhy) {
  WriteFile("good.dat", Good().Build());
  // An intact pack is mounted first, which makes it possible to show that a refused one leaves
  // existing mounts alone.
  ASSERT_EQ(SYS_FilePackOpen("good.dat"), 0);
  WriteFile("bad.dat", GetParam().make());
  uint32_t bytesBefore = 0, bytesAfter = 0;
  // The baseline is taken with the good pack mounted and the bad file already written, so a
  // difference afterwards can come only from the refused open.
  const int32_t blocksBefore = SYS_MemCount(&bytesBefore);
  const int32_t handlesBefore = SYS_FileOpenCount();

  EXPECT_EQ(SYS_FilePackOpen("bad.dat"), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  EXPECT_NE(std::string(SYS_FilePackWhy()).find(GetParam().reason), std::string::npos) << SYS_FilePackWhy();
  // The reason must start with the file's name, so the message tells which pack was refused.
  EXPECT_EQ(std::string(SYS_FilePackWhy()).rfind("bad.dat: ", 0), 0u) << SYS_FilePackWhy();

  // Blocks, bytes and open handles must all return to the baseline. A refusal that happens halfway
  // through loading has to undo what it had already taken.
  EXPECT_EQ(SYS_MemCount(&bytesAfter), blocksBefore);
  EXPECT_EQ(bytesAfter, bytesBefore);
  EXPECT_EQ(SYS_FileOpenCount(), handlesBefore);
  // The good pack is still first in the list and still readable, so the failed open neither
  // replaced nor unmounted it.
  EXPECT_STREQ(SYS_PackGetPath(SYS_PackGetFirst()), "good.dat");
  EXPECT_EQ(ReadByName("raw.txt"), kRawText);
}

// Records are numbered from zero in the messages: with a count of 3 and two real records, the one
// that fails is record 2. The cases move from the header through the catalogue to the blocks of
// single entries, and each expects the text of the check that should catch it, so being refused
// for another reason also fails the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPack,
    testing::Values(
        RefusedCase{"empty file", [] { return Bytes{}; }, "not a pack file"},
        RefusedCase{"cut inside the header", [] { return ToBytes("TWPK\1\0\0"); }, "not a pack file"},
        RefusedCase{"wrong signature", [] { return WithBytes([](Bytes& b) { b[3] = 'X'; }); }, "not a pack file"},
        RefusedCase{"cut inside the catalogue", [] { return WithBytes([](Bytes& b) { b.resize(b.size() - 10); }); },
                    "catalogue is not a valid compressed block"},
        RefusedCase{"cut inside the entry data", [] { return WithBytes([](Bytes& b) { b.resize(30); }); },
                    "lies outside the file"},
        RefusedCase{"catalogue offset beyond the file",
                    [] { return WithLayout([](Layout& l) { l.catalogueOffset = 0xFFFFFFF0u; }); },
                    "lies outside the file"},
        RefusedCase{"catalogue offset inside the header",
                    [] { return WithLayout([](Layout& l) { l.catalogueOffset = 4; }); }, "lies outside the file"},
        RefusedCase{"catalogue offset at the very end",
                    [] {
                      // Byte 8 holds the catalogue offset. An offset equal to the file size is not
                      // past the end, yet leaves zero bytes for the catalogue, so a different
                      // check has to catch it.
                      return WithBytes([](Bytes& b) { Set32(b, 8, uint32_t(b.size())); });
                    },
                    "catalogue is shorter than a block header"},
        RefusedCase{"entry runs past the entry data",
                    [] { return WithLayout([](Layout& l) { l.records[0].stored = 1000; }); }, "runs past the entry data"},
        RefusedCase{"entry offset wraps around 32 bits",
                    [] {
                      return WithLayout([](Layout& l) {
                        // In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like an
                        // end near the start of the file. The sum must be checked without that
                        // wrap.
                        l.records[0].offset = 0xFFFFFFF0u;
                        l.records[0].stored = 0x20;
                      });
                    },
                    "runs past the entry data"},
        RefusedCase{"more records stated than the catalogue holds",
                    [] { return WithLayout([](Layout& l) { l.count = 3; }); }, "catalogue record 2 runs past"},
        RefusedCase{"name length beyond the record",
                    [] { return WithLayout([](Layout& l) { l.records[1].statedNameLength = 500; }); },
                    "catalogue record 1: name runs past"},
        RefusedCase{"absurd entry count", [] { return WithLayout([](Layout& l) { l.count = 0xFFFFFFFFu; }); },
                    "does not fit"},
        RefusedCase{"large entry count", [] { return WithLayout([](Layout& l) { l.count = 0x7FFFFFF; }); },
                    "does not fit"},
        RefusedCase{"damaged catalogue stream",
                    [] {
                      // Flipping one byte of the compressed catalogue leaves the count and offset
                      // in the header valid, so the refusal has to come from unpacking.
                      return WithLayout([](Layout& l) { l.damageCatalogueBlock = [](Bytes& b) { b[14] ^= 0xFF; }; });
                    },
                    "catalogue is not a valid compressed block"},
        RefusedCase{"catalogue states a huge size",
                    [] {
                      // The first field of a block is its unpacked size. A claim of nearly 2 GB
                      // must be turned down, and the memory comparison in the test body shows that
                      // nothing stays allocated.
                      return WithLayout([](Layout& l) { l.damageCatalogueBlock = [](Bytes& b) { Set32(b, 0, 0x7FFFFFF0u); }; });
                    },
                    "catalogue is not a valid compressed block"},
        RefusedCase{"compressed entry shorter than a block header",
                    [] { return WithLayout([](Layout& l) { l.records[1].stored = 8; }); },
                    "'packed.txt' is too short for a compressed block"},
        RefusedCase{"compressed entry states an impossible size",
                    [] { return WithBytes([](Bytes& b) { Set32(b, PackedBlockAt(), 0x7FFFFFF0u); }); },
                    "'packed.txt' states an impossible size"},
        RefusedCase{"compressed entry states a size above 2 GB",
                    [] { return WithBytes([](Bytes& b) { Set32(b, PackedBlockAt(), 0x80000001u); }); },
                    "'packed.txt' states an impossible size"},
        RefusedCase{"compressed entry states a longer stream than it holds",
                    [] { return WithBytes([](Bytes& b) { Set32(b, PackedBlockAt() + 4, 100000); }); },
                    "'packed.txt' states a stream longer than it is"}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
      // Test names may hold only letters, digits and underscores, so "empty file" becomes
      // "empty_file".
      std::string name = info.param.what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// A compressed entry whose block is damaged is found and opens, but it has no
// content: every read fails with error 1, and the other entries are fine.
struct UnreadableCase {
  const char* what;
  // Receives the finished pack, so positions are counted from the start of the file.
  std::function<void(Bytes&)> damage;
};

class UnreadableEntry : public FilesTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableEntry, OpensButEveryReadFails) {
  WriteFile("bad.dat", WithBytes(GetParam().damage));
  // Mounting succeeds because the stated sizes are still plausible. The damage comes to light
  // through the entry itself, and the reason is read after opening it.
  ASSERT_EQ(SYS_FilePackOpen("bad.dat"), 0);
  SYS_File_t* file = SYS_FileOpen("packed.txt", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_NE(std::string(SYS_FilePackWhy()).find("'packed.txt' holds a damaged compressed block"), std::string::npos)
      << SYS_FilePackWhy();
  char buffer[64];
  EXPECT_EQ(SYS_FileRead(file, buffer, sizeof buffer), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  // Reading by line must fail in the same way as reading by bytes, with null in place of -1.
  EXPECT_EQ(SYS_FileGetStr(file, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  SYS_FileClose(file);
  // The damage stays within its entry: the raw one in the same pack reads normally.
  EXPECT_EQ(ReadByName("raw.txt"), kRawText);
}

// The real text has 2800 bytes, so the two size cases state 2801 and 2799. Both must fail, which
// means the unpacked length has to match exactly, not merely fit. The last case cuts the stated
// stream to 9 bytes, too few to restore the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableEntry,
    testing::Values(UnreadableCase{"flipped byte", [](Bytes& b) { b[PackedBlockAt() + 30] ^= 0x40; }},
                    UnreadableCase{"size one too large",
                                   [](Bytes& b) { Set32(b, PackedBlockAt(), uint32_t(PackedText().size() + 1)); }},
                    UnreadableCase{"size one too small",
                                   [](Bytes& b) { Set32(b, PackedBlockAt(), uint32_t(PackedText().size() - 1)); }},
                    UnreadableCase{"stream states too few bytes", [](Bytes& b) { Set32(b, PackedBlockAt() + 4, 9); }}),
    [](const testing::TestParamInfo<UnreadableCase>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

using PackLayout = FilesTest;

// The control for the damage tests: it proves that a pack built by hand is accepted when nothing
// is changed, so the refusals come from the damage and not from the builder.
TEST_F(PackLayout, HandBuiltPackReadsBack) {
  WriteFile("good.dat", Good().Build());
  ASSERT_EQ(SYS_FilePackOpen("good.dat"), 0);
  EXPECT_EQ(ReadByName("raw.txt"), kRawText);
  const Bytes text = PackedText();
  EXPECT_EQ(ReadByName("packed.txt"), std::string(text.begin(), text.end()));
  // The size reported for a compressed entry is the unpacked one, 2800 bytes here.
  EXPECT_EQ(SYS_FileSize("packed.txt"), int32_t(text.size()));
  // After a successful open the reason is an empty string, not null.
  EXPECT_STREQ(SYS_FilePackWhy(), "");
}

TEST_F(PackLayout, ZeroEntriesWithAValidCatalogueMount) {
  Layout layout = Good();
  layout.count = 0;  // the records are still there; none is announced
  WriteFile("none.dat", layout.Build());
  // The header's count decides how many records are read, and catalogue bytes left over after them
  // are no error.
  ASSERT_EQ(SYS_FilePackOpen("none.dat"), 0);
  EXPECT_EQ(SYS_PackGetCount(SYS_PackGetFirst()), 0);
  EXPECT_EQ(SYS_FileExist("raw.txt"), -1);
}

TEST_F(PackLayout, NameWithAZeroByteKeepsItsStatedLength) {
  Layout layout = Good();
  // 7 characters, a zero byte and 6 more make 14. The length is passed explicitly because building
  // from the literal alone would stop at the zero byte.
  layout.records[0].name = std::string("raw.txt\0hidden", 14);
  WriteFile("zero.dat", layout.Build());
  ASSERT_EQ(SYS_FilePackOpen("zero.dat"), 0);
  SYS_PackEntryInfo_t info;
  ASSERT_EQ(SYS_PackGetEntry(SYS_PackGetFirst(), 0, &info), 0);
  // The stated length survives while strlen stops at 7, so code that needs the full name has to
  // use nameLength.
  EXPECT_EQ(info.nameLength, 14u);
  EXPECT_EQ(strlen(info.name), 7u);
}

}  // namespace
