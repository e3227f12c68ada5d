// The velmora-pack tool, run as a separate process.
#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/files_fixture.h"

namespace {

// Runs the pack tool through the shell and checks what it prints, the status it returns and the
// files it leaves. Tool quotes the arguments, sends both output streams to files and returns them
// in an Outcome. The PackTool fixture fills src with four files chosen to be stored in different
// ways: repetitive text, noise, a single byte and nothing at all. Later tests damage a finished
// pack at a known offset, or build one by hand with RawPack, to reach the tool's refusals.
struct Outcome {
  int status;
  std::string out, err;
};

// A single quote cannot appear inside single quotes in the shell, so it closes them, adds an
// escaped quote and opens them again: it's becomes 'it'\''s'. An empty argument becomes '' and
// still reaches the tool as an argument.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Outcome Tool(const std::vector<std::string>& args) {
  std::string command = Quote(VELMORA_PACK_TOOL);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " >tool.out 2>tool.err";
  const int raw = std::system(command.c_str());
  // The raw value from system is a wait status and must be decoded. Anything but a normal exit
  // becomes -1, which matches no status the tests expect.
  Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("tool.out"), ReadText("tool.err")};
  // Removed after each call, so only the tool's own files remain in the working folder for the
  // checks that follow.
  fs::remove("tool.out");
  fs::remove("tool.err");
  return outcome;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class PackTool : public FilesTest {
 protected:
  void SetUp() override {
    // Must come first: the files below use relative paths in the folder that the base fixture
    // provides.
    FilesTest::SetUp();
    WriteFile("src/readme.txt", Repeat("pack me, pack me\n", 200));
    WriteFile("src/sub/dir/tiny", std::string("t"));
    WriteFile("src/empty.bin", std::string());
    std::string noise;
    uint32_t seed = 3;
    // A fixed seed gives the same bytes on every run, with the multiplication wrapping at 32 bits.
    // Only the top byte is used, as the low bits of such a generator repeat quickly. The result
    // does not compress, so the entry is expected to be stored raw at its full 5000 bytes.
    for (int i = 0; i < 5000; ++i) noise += char((seed = seed * 1664525u + 1013904223u) >> 24);
    WriteFile("src/noise.raw", noise);
  }

  // Offset of the stored bytes of `name` in `pack`, read through the framework.
  uint32_t StoredOffset(const std::string& pack, const std::string& name) {
    EXPECT_EQ(SYS_FilePackOpen(pack.c_str()), 0);
    SYS_Pack* mounted = SYS_PackGetFirst();
    // Stays 0 when no entry has the name, so a caller can tell a missing entry from a found one by
    // testing for more than 0.
    uint32_t offset = 0;
    for (int32_t i = 0; i < SYS_PackGetCount(mounted); ++i) {
      SYS_PackEntryInfo_t info;
      SYS_PackGetEntry(mounted, i, &info);
      if (name == info.name) offset = info.dataOffset;
    }
    // The pack is unmounted again so that it does not stay open in the test process while the tool
    // works on it or on copies of it.
    SYS_FileUnmountAll();
    return offset;
  }
};

TEST_F(PackTool, CreateListVerifyExtractRoundTrip) {
  Outcome created = Tool({"create", "out.dat", "src"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "out.dat: 4 entries\n");

  Outcome listed = Tool({"list", "out.dat"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The first 23 characters cover the whole first row and the start of the second, which pins the
  // order of the entries as well as the columns.
  EXPECT_EQ(listed.out.substr(0, 23), "empty.bin\t0\t0\traw\nnoise");
  EXPECT_NE(listed.out.find("noise.raw\t5000\t5000\traw\n"), std::string::npos) << listed.out;
  // The text is 17 characters repeated 200 times, so 3400 is its unpacked size. The packed size in
  // the column before it is left open, as it depends on the compressor.
  EXPECT_NE(listed.out.find("\t3400\tcompressed\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("sub/dir/tiny\t1\t1\traw\n"), std::string::npos) << listed.out;

  Outcome verified = Tool({"verify", "out.dat"});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "out.dat: 4 entries OK\n");

  Outcome extracted = Tool({"extract", "out.dat", "dst/deeper"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  for (const char* name : {"readme.txt", "sub/dir/tiny", "empty.bin", "noise.raw"}) {
    ASSERT_TRUE(fs::exists(fs::path("dst/deeper") / name)) << name;
    EXPECT_EQ(ReadText(fs::path("dst/deeper") / name), ReadText(fs::path("src") / name)) << name;
  }
}

TEST_F(PackTool, EveryCommandTakesAbsolutePaths) {
  const std::string pack = (dir() / "abs.dat").string(), source = (dir() / "src").string();
  const std::string target = (dir() / "abs-out").string();
  EXPECT_EQ(Tool({"create", pack, source}).status, 0);
  EXPECT_NE(Tool({"list", pack}).out.find("readme.txt\t"), std::string::npos);
  EXPECT_EQ(Tool({"verify", pack}).status, 0);
  ASSERT_EQ(Tool({"extract", pack, target, "sub/dir/tiny"}).status, 0);
  EXPECT_EQ(ReadText(fs::path(target) / "sub/dir/tiny"), "t");
}

TEST_F(PackTool, CreateIsDeterministicAndSkipsItsOwnOutput) {
  ASSERT_EQ(Tool({"create", "one.dat", "src"}).status, 0);
  ASSERT_EQ(Tool({"create", "two.dat", "src"}).status, 0);
  EXPECT_EQ(ReadText("one.dat"), ReadText("two.dat"));
  // Packing into the folder being packed, twice: the pack never contains itself.
  ASSERT_EQ(Tool({"create", "src/self.dat", "src"}).status, 0);
  ASSERT_EQ(Tool({"create", "src/self.dat", "src"}).status, 0);
  // The second run finds self.dat already in src. Equality with a pack made before that file
  // existed shows that neither its bytes nor its name got in.
  EXPECT_EQ(ReadText("src/self.dat"), ReadText("one.dat"));
}

TEST_F(PackTool, ExtractNamedEntriesOnly) {
  ASSERT_EQ(Tool({"create", "out.dat", "src"}).status, 0);
  ASSERT_EQ(Tool({"extract", "out.dat", "dst", "sub/dir/tiny"}).status, 0);
  EXPECT_TRUE(fs::exists("dst/sub/dir/tiny"));
  EXPECT_FALSE(fs::exists("dst/readme.txt"));
  Outcome missing = Tool({"extract", "out.dat", "dst2", "nope.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no entry 'nope.txt'"), std::string::npos) << missing.err;
  // An unknown name is refused before the target folder is even created.
  EXPECT_FALSE(fs::exists("dst2"));
}

TEST_F(PackTool, NamesLeavingTheTargetAreRefusedBeforeWriting) {
  // Covers a parent step, an absolute path, a climb after a descent, the same with backslashes,
  // and names with a dot, an empty part or nothing at all. The last three would not climb out, but
  // are refused with the same message.
  for (const char* evil : {"../evil.txt", "/tmp/velmora-evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt",
                           "./x", "a//b", ""}) {
    // The harmless entry comes first on purpose: a tool that checked names while writing would
    // leave fine.txt behind, and the empty target below would catch it.
    WriteFile("evil.dat", RawPack({{"fine.txt", "fine"}, {evil, "boom"}}));
    fs::create_directory("target");
    Outcome extracted = Tool({"extract", "evil.dat", "target"});
    EXPECT_EQ(extracted.status, 1) << evil;
    EXPECT_NE(extracted.err.find("name would leave the target folder"), std::string::npos) << extracted.err;
    EXPECT_TRUE(fs::is_empty("target")) << evil;
    EXPECT_FALSE(fs::exists("evil.txt"));
    EXPECT_FALSE(fs::exists("/tmp/velmora-evil.txt"));
    Outcome verified = Tool({"verify", "evil.dat"});
    EXPECT_EQ(verified.status, 1) << evil;
    fs::remove_all("target");
  }
}

TEST_F(PackTool, ExtractDoesNotFollowLinksInTheTarget) {
  fs::create_directories("target");
  fs::create_directories("outside");
  // The link's text is resolved from the folder that holds it, so ../outside seen from target
  // leads to the outside folder made above.
  fs::create_directory_symlink("../outside", "target/link");
  WriteFile("linked.dat", RawPack({{"link/x.txt", "through the link"}}));
  Outcome extracted = Tool({"extract", "linked.dat", "target"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("link/x.txt"), std::string::npos) << extracted.err;
  EXPECT_TRUE(fs::is_empty("outside"));
}

TEST_F(PackTool, VerifyNamesTheFirstBadEntry) {
  ASSERT_EQ(Tool({"create", "out.dat", "src"}).status, 0);
  const uint32_t at = StoredOffset("out.dat", "readme.txt");
  ASSERT_GT(at, 0u);
  Bytes pack = ToBytes(ReadText("out.dat"));

  Bytes flipped = pack;
  // The block starts with 12 bytes of header, with the length at 4 and the checksum at 8, so
  // offset 30 is byte 18 of the compressed stream. One changed bit there leaves the header intact.
  flipped[at + 30] ^= 0x10;
  WriteFile("crc.dat", flipped);
  Outcome crc = Tool({"verify", "crc.dat"});
  EXPECT_EQ(crc.status, 1);
  EXPECT_NE(crc.err.find("entry 'readme.txt': CRC-32 mismatch"), std::string::npos) << crc.err;

  // The same damage with a matching checksum: the stream itself is found bad.
  const uint32_t streamLength = uint32_t(flipped[at + 4]) | uint32_t(flipped[at + 5]) << 8 |
                                uint32_t(flipped[at + 6]) << 16 | uint32_t(flipped[at + 7]) << 24;
  // Recomputes the checksum over the damaged stream, whose length was read low byte first: bytes
  // 16, 2, 0, 0 would mean 528. With the checksum matching again, verify has to find the fault by
  // unpacking.
  Set32(flipped, at + 8, uint32_t(SYS_ZCrc32(flipped.data() + at + 12, int32_t(streamLength))));
  WriteFile("stream.dat", flipped);
  Outcome stream = Tool({"verify", "stream.dat"});
  EXPECT_EQ(stream.status, 1);
  EXPECT_NE(stream.err.find("entry 'readme.txt': damaged compressed stream"), std::string::npos) << stream.err;

  Bytes cut = pack;
  // Five bytes off the end are enough to spoil the catalogue. All three commands need it before
  // any entry, so they fail with the same message.
  cut.resize(cut.size() - 5);
  WriteFile("cut.dat", cut);
  for (const char* command : {"verify", "list", "extract"}) {
    // The comparison goes through std::string because comparing two char pointers would compare
    // addresses. Extract needs a folder argument, without which it would stop at a usage error.
    Outcome outcome = command == std::string("extract") ? Tool({command, "cut.dat", "dst"}) : Tool({command, "cut.dat"});
    EXPECT_EQ(outcome.status, 1) << command;
    EXPECT_NE(outcome.err.find("cut.dat: catalogue is not a valid compressed block"), std::string::npos)
        << outcome.err;
  }
}

TEST_F(PackTool, ExtractStopsAtADamagedEntry) {
  ASSERT_EQ(Tool({"create", "out.dat", "src"}).status, 0);
  const uint32_t at = StoredOffset("out.dat", "readme.txt");
  Bytes pack = ToBytes(ReadText("out.dat"));
  pack[at + 30] ^= 0x10;
  WriteFile("bad.dat", pack);
  Outcome extracted = Tool({"extract", "bad.dat", "dst", "readme.txt"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("'readme.txt' holds a damaged compressed block"), std::string::npos) << extracted.err;
  // The failed entry must not leave a partial file behind.
  EXPECT_FALSE(fs::exists("dst/readme.txt"));
}

TEST_F(PackTool, BadInputAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // part of standard error
  };
  fs::create_directory("nothing");
  WriteFile("notpack.dat", std::string("hello world, definitely not a pack"));
  // Status 2 marks a command line that is wrong in itself; status 1 marks a well-formed one whose
  // folder or pack cannot be used.
  const std::vector<Case> cases = {
      {{}, 2, "no command given"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"list"}, 2, "list: expects PACK"},
      {{"list", "a", "b"}, 2, "list: expects PACK"},
      {{"create", "x.dat"}, 2, "create: expects OUT.dat and DIR"},
      {{"extract", "x.dat"}, 2, "extract: expects PACK and DIR"},
      {{"verify"}, 2, "verify: expects PACK"},
      {{"create", "x.dat", "nothing"}, 1, "nothing to pack"},
      {{"create", "x.dat", "missing"}, 1, "missing: not a directory"},
      {{"list", "missing.dat"}, 1, "missing.dat: no such file"},
      {{"list", "src"}, 1, "src: not a regular file"},
      {{"verify", "notpack.dat"}, 1, "notpack.dat: not a pack file"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Tool(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    // Failures write to standard error only, so a script reading standard output never takes a
    // message for a listing.
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(fs::exists("x.dat"));
}

TEST_F(PackTool, HelpForTheToolAndEachCommand) {
  Outcome help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // text begins with the usage line.
  EXPECT_EQ(help.out.rfind("usage: velmora-pack <command>", 0), 0u);
  for (const char* command : {"create", "list", "extract", "verify"}) {
    Outcome outcome = Tool({command, "--help"});
    EXPECT_EQ(outcome.status, 0) << command;
    EXPECT_EQ(outcome.out.rfind(std::string("usage: velmora-pack ") + command, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
}

}  // namespace
