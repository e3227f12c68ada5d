/*
 * Checks the file layer, which answers one name from loose files, mounted directories or mounted
 * packs. A test writes its content, mounts it with SYS_FilePackOpen, then opens the name and
 * compares text, sizes, positions and error codes. The order of mounts matters, because a newer
 * mount is asked before an older one and a loose file before both. Reading the last error also
 * resets it, so it is checked directly after the call in question. The later tests look at the
 * log, the memory count and the leak report.
 */
#include <cstring>
#include <map>

#include "framework/base/file.h"
#include "tests/support/base_run.h"
#include "tests/support/files_fixture.h"
#include "tools/pack/packwriter.h"

namespace {

// Holds a CR LF ending, a plain LF, an empty line and a last line with no ending, so one text
// covers each kind of line end.
const std::string kLines = "first line\r\nsecond\n\nlast without end";

// Writes a pack of `entries` (name -> content) with the project's pack writer.
void WritePack(const fs::path& path, const std::map<std::string, std::string>& entries) {
  velmora::PackWriter writer;
  std::string error;
  // A failed ASSERT leaves only this helper. The calling test goes on and then fails at its mount.
  for (const auto& [name, text] : entries) ASSERT_TRUE(writer.AddData(name, ToBytes(text), &error)) << error;
  ASSERT_TRUE(writer.Write(path.string(), &error)) << error;
}

// The capacity includes the terminating zero. A null answer ends the loop; an empty line does not,
// because it returns the buffer.
std::vector<std::string> ReadLines(SYS_File_t* file, int32_t capacity = 64) {
  std::vector<std::string> lines;
  std::vector<char> buffer(size_t(capacity), 'x');
  while (SYS_FileGetStr(file, buffer.data(), capacity)) lines.emplace_back(buffer.data());
  return lines;
}

// The error callback has no user data, so the calls collect in a static list. The list outlives a
// test, which is why each user clears it first.
struct Callback {
  static inline std::vector<std::pair<int32_t, std::string>> calls;
  static void Record(int32_t code, const char* text) { calls.emplace_back(code, text); }
};

using FileSystem = FilesTest;

// The three texts have different lengths, 5, 7 and 9, so the size calls also show which source
// answered. The directory is mounted after the pack and is thus the newer mount as well.
TEST_F(FileSystem, LooseFileOverridesDirectoryWhichOverridesPack) {
  WritePack("assets.dat", {{"music.ogg", "from pack"}, {"cfg.xml", "pack cfg"}, {"only.txt", "pack only"}});
  WriteFile("mounted/music.ogg", std::string("from dir"));
  WriteFile("mounted/cfg.xml", std::string("dir cfg"));
  ASSERT_EQ(SYS_FilePackOpen("assets.dat"), 0);
  ASSERT_EQ(SYS_FilePackOpen("mounted"), 0);
  // Written after both mounts and still found, because loose files are looked up at the time of
  // the call.
  WriteFile("music.ogg", std::string("loose"));

  EXPECT_EQ(ReadByName("music.ogg"), "loose");
  EXPECT_EQ(ReadByName("cfg.xml"), "dir cfg");
  EXPECT_EQ(ReadByName("only.txt"), "pack only");
  EXPECT_EQ(SYS_FileSize("music.ogg"), 5);
  EXPECT_EQ(SYS_FileSize("cfg.xml"), 7);
  EXPECT_EQ(SYS_FileSize("only.txt"), 9);
  // With the loose file gone the name falls back to the directory at once, with no new mount.
  fs::remove("music.ogg");
  EXPECT_EQ(ReadByName("music.ogg"), "from dir");
}

TEST_F(FileSystem, NewerMountAnswersFirstAndTheSamePackMayBeMountedTwice) {
  WritePack("old.dat", {{"a.txt", "old"}});
  WritePack("new.dat", {{"a.txt", "new"}});
  ASSERT_EQ(SYS_FilePackOpen("old.dat"), 0);
  EXPECT_EQ(ReadByName("a.txt"), "old");
  ASSERT_EQ(SYS_FilePackOpen("new.dat"), 0);
  EXPECT_EQ(ReadByName("a.txt"), "new");
  EXPECT_STREQ(SYS_PackGetPath(SYS_FindPack("a.txt")), "new.dat");
  // A second mount of the same pack is a mount of its own and moves to the front, so "old" answers
  // again.
  ASSERT_EQ(SYS_FilePackOpen("old.dat"), 0);
  EXPECT_EQ(ReadByName("a.txt"), "old");
  EXPECT_EQ(SYS_FindPack("missing"), nullptr);
}

// The same bytes read differently by source: a plain file loses its CR and LF, while a pack entry
// keeps them as stored.
TEST_F(FileSystem, ReadLineKeepsLineFeedsOnlyInPacks) {
  WriteFile("text.txt", kLines);
  WritePack("p.dat", {{"packed.txt", kLines}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);

  SYS_File_t* plain = SYS_FileOpen("text.txt", SYS_FILE_TEXT);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(ReadLines(plain), (std::vector<std::string>{"first line", "second", "", "last without end"}));
  SYS_FileClose(plain);

  SYS_File_t* packed = SYS_FileOpen("packed.txt", SYS_FILE_TEXT);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(ReadLines(packed), (std::vector<std::string>{"first line\r\n", "second\n", "\n", "last without end"}));
  SYS_FileClose(packed);
}

TEST_F(FileSystem, ReadLineStopsAtTheCapacity) {
  WritePack("p.dat", {{"long.txt", "abcdefghij\nkl\n"}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  SYS_File_t* file = SYS_FileOpen("long.txt", 0);
  ASSERT_NE(file, nullptr);
  // A capacity of 5 leaves room for four characters, so the ten letters come as "abcd", "efgh" and
  // "ij\n". The rest of a long line is kept for the next call, not dropped.
  EXPECT_EQ(ReadLines(file, 5), (std::vector<std::string>{"abcd", "efgh", "ij\n", "kl\n"}));
  char buffer[4];
  EXPECT_EQ(SYS_FileGetStr(file, buffer, 0), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_FileGetStr(file, nullptr, 4), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  SYS_FileClose(file);

  // The loose file has the same name as the pack entry and takes precedence, so the second open
  // reads from disk. There the cut works the same way, but the line end is removed.
  WriteFile("long.txt", std::string("abcdefghij\r\nkl\n"));
  file = SYS_FileOpen("long.txt", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadLines(file, 5), (std::vector<std::string>{"abcd", "efgh", "ij", "kl"}));
  SYS_FileClose(file);
}

TEST_F(FileSystem, PackLineWithAZeroByteDoesNotStallTheReader) {
  // The length 9 has to be given, because a string built from the literal alone would stop at the
  // zero byte.
  WritePack("p.dat", {{"z.txt", std::string("ab\0cd\nef\n", 9)}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  SYS_File_t* file = SYS_FileOpen("z.txt", 0);
  ASSERT_NE(file, nullptr);
  // The reader passes over the whole first line, though the text seen ends at the zero byte. If it
  // advanced by the visible length instead, it would fall out of step with the lines.
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"ab", "ef\n"}));
  SYS_FileClose(file);
}

TEST_F(FileSystem, PackEntrySeekClampsPastTheEnd) {
  const std::string hundred(100, 'h');
  WritePack("p.dat", {{"h.bin", hundred}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  SYS_File_t* file = SYS_FileOpen("h.bin", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SYS_FileHandleSize(file), 100);
  char buffer[16];
  // Seeking beyond the end goes to the last byte, 99, so one byte can still be read. Seeking to
  // exactly 100 is accepted as the end, where nothing is left.
  EXPECT_EQ(SYS_FileSeek(file, 150), 0);
  EXPECT_EQ(SYS_FileTell(file), 99);
  EXPECT_EQ(SYS_FileRead(file, buffer, 16), 1);
  EXPECT_EQ(SYS_FileRead(file, buffer, 16), 0);
  EXPECT_EQ(SYS_FileEof(file), 1);
  EXPECT_EQ(SYS_FileSeek(file, 100), 0);
  EXPECT_EQ(SYS_FileTell(file), 100);
  EXPECT_EQ(SYS_FileRead(file, buffer, 16), 0);
  // A negative position is refused.
  EXPECT_EQ(SYS_FileSeek(file, -1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // Seeking back also lifts the end-of-file state. Sixteen bytes from position 10 lead to 26.
  EXPECT_EQ(SYS_FileSeek(file, 10), 0);
  EXPECT_EQ(SYS_FileEof(file), 0);
  EXPECT_EQ(SYS_FileRead(file, buffer, 16), 16);
  EXPECT_EQ(SYS_FileTell(file), 26);
  SYS_FileClose(file);
}

// A name found only in a pack cannot be opened for writing or appending, and a handle opened for
// reading refuses both ways of writing.
TEST_F(FileSystem, PacksAreReadOnly) {
  WritePack("p.dat", {{"entry.txt", "x"}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  Callback::calls.clear();
  errSetCallback(Callback::Record);
  for (uint32_t flags : {SYS_FILE_WRITE, SYS_FILE_APPEND}) {
    EXPECT_EQ(SYS_FileOpen("entry.txt", flags), nullptr);
    EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  }
  SYS_File_t* file = SYS_FileOpen("entry.txt", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SYS_FileWrite(file, "y", 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  EXPECT_EQ(SYS_FilePutStr(file, "%d", 5), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  SYS_FileClose(file);
  // Only the two failed opens reach the callback. The refused writes set the error code without a
  // text.
  EXPECT_EQ(Callback::calls.size(), 2u);
  // A refused open must not leave a loose file behind, since that would hide the pack entry from
  // then on.
  EXPECT_FALSE(fs::exists("entry.txt"));
}

TEST_F(FileSystem, WriteFlagCreatesAPlainFileAndAppendAddsToIt) {
  Callback::calls.clear();
  errSetCallback(Callback::Record);
  // Without a write flag a missing name is an error, and the callback receives the name as its
  // text.
  EXPECT_EQ(SYS_FileOpen("new.txt", 0), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  ASSERT_EQ(Callback::calls.size(), 1u);
  EXPECT_EQ(Callback::calls[0], std::make_pair(int32_t(SYS_ERR_NO_HANDLER), std::string("new.txt")));

  SYS_File_t* file = SYS_FileOpen("new.txt", SYS_FILE_WRITE | SYS_FILE_APPEND);
  ASSERT_NE(file, nullptr);
  // Both ways of writing answer 0 for success, not a number of bytes.
  EXPECT_EQ(SYS_FilePutStr(file, "%s=%d\n", "value", 42), 0);
  EXPECT_EQ(SYS_FileWrite(file, "raw", 3), 0);
  SYS_FileClose(file);
  file = SYS_FileOpen("new.txt", SYS_FILE_APPEND);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SYS_FileWrite(file, "+", 1), 0);
  SYS_FileClose(file);
  EXPECT_EQ(ReadText("new.txt"), "value=42\nraw+");
  file = SYS_FileOpen("new.txt", SYS_FILE_WRITE);  // truncates
  ASSERT_NE(file, nullptr);
  SYS_FileClose(file);
  EXPECT_EQ(fs::file_size("new.txt"), 0u);
}

// A formatted text is cut to 2047 characters, and the call still reports success. Longer data has
// to go through SYS_FileWrite.
TEST_F(FileSystem, LongFormattedLineIsCut) {
  SYS_File_t* file = SYS_FileOpen("long.txt", SYS_FILE_WRITE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SYS_FilePutStr(file, "%s", std::string(5000, 'w').c_str()), 0);
  SYS_FileClose(file);
  EXPECT_EQ(fs::file_size("long.txt"), 2047u);
}

TEST_F(FileSystem, FailedPlainOpenReportsACode) {
  fs::create_directory("folder");
  Callback::calls.clear();
  errSetCallback(Callback::Record);
  // A directory is known to the file system but is not a file that can be read.
  EXPECT_EQ(SYS_FileOpen("folder", 0), nullptr);
  // The code differs from the one for a name nobody knows: here the plain file system took the
  // name and then failed to open it.
  EXPECT_EQ(errGetLastError(), SYS_ERR_OPEN);
  // Creating a file in a folder that does not exist fails as well.
  EXPECT_EQ(SYS_FileOpen("missing/new.txt", SYS_FILE_WRITE), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_OPEN);
  ASSERT_EQ(Callback::calls.size(), 2u);
  EXPECT_EQ(Callback::calls[1].second, "missing/new.txt");
}

TEST_F(FileSystem, BackslashesAreSeparatorsOnTheFileSystem) {
  WriteFile("sub/deep/file.txt", std::string("deep"));
  EXPECT_EQ(ReadByName("sub\\deep\\file.txt"), "deep");
  // SYS_FileExist answers 0 when the name exists and -1 when it does not, so its result must not
  // be used as a truth value.
  EXPECT_EQ(SYS_FileExist("sub\\deep\\file.txt"), 0);
  EXPECT_EQ(SYS_FileSize("sub\\deep\\file.txt"), 4);

  // Names in a mounted directory are relative to its root. The folder below it stays part of the
  // name, so "file.txt" alone is not found.
  ASSERT_EQ(SYS_FilePackOpen("sub"), 0);
  EXPECT_EQ(ReadByName("deep/file.txt"), "deep");
  EXPECT_EQ(ReadByName("deep\\file.txt"), "deep");
  EXPECT_EQ(ReadByName("file.txt"), "<none>");
}

TEST_F(FileSystem, PackNamesAreByteExact) {
  WritePack("p.dat", {{"Dir/Name.TXT", "x"}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  EXPECT_EQ(SYS_FileExist("Dir/Name.TXT"), 0);
  // Each variant differs in one respect: case, separator, a missing folder, a trailing blank.
  // Unlike on the file system, a backslash is not turned into a slash for a pack.
  for (const char* other : {"dir/name.txt", "Dir\\Name.TXT", "Name.TXT", "Dir/Name.TXT "}) {
    EXPECT_EQ(SYS_FileExist(other), -1) << other;
    EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  }
}

TEST_F(FileSystem, DirectoryMountMapsFilesOnceAndIgnoresRepeats) {
  WriteFile("data/a.txt", std::string("A"));
  WriteFile("data/x/b.txt", std::string("BB"));
  ASSERT_EQ(SYS_FilePackOpen("data"), 0);
  // The repeated mount reports success although it adds nothing.
  ASSERT_EQ(SYS_FilePackOpen("data"), 0);
  EXPECT_EQ(SYS_FileSize("x/b.txt"), 2);
  SYS_File_t* file = SYS_FileOpen("x/b.txt", 0);
  ASSERT_NE(file, nullptr);
  // The size is available from the open handle as well as by name, and both must agree with the
  // content.
  EXPECT_EQ(SYS_FileHandleSize(file), 2);
  EXPECT_EQ(ReadAll(file), "BB");
  SYS_FileClose(file);
  // A file added after mounting is not in the map.
  WriteFile("data/late.txt", std::string("late"));
  EXPECT_EQ(SYS_FileExist("late.txt"), -1);
}

// One link leads to the parent folder, which contains "data" again, and the other to "data"
// itself. A scan that followed them without a limit would never end.
TEST_F(FileSystem, DirectoryMountSurvivesALinkBackToItsRoot) {
  WriteFile("data/a.txt", std::string("A"));
  fs::create_directory_symlink("..", "data/up");
  fs::create_directory_symlink(".", "data/self");
  ASSERT_EQ(SYS_FilePackOpen("data"), 0);
  EXPECT_EQ(ReadByName("a.txt"), "A");
}

TEST_F(FileSystem, MountOfNothingUsableFailsWithNoHandler) {
  WriteFile("plain.txt", std::string("not a pack at all"));
  // A missing path and a file that is not a pack fail in the same way, because no kind of mount
  // accepts either. A null path gives the same code.
  for (const char* path : {"missing.dat", "plain.txt"}) {
    EXPECT_EQ(SYS_FilePackOpen(path), -1) << path;
    EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  }
  EXPECT_EQ(SYS_FilePackOpen(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
}

TEST_F(FileSystem, ExistAndSizeReportMissingNames) {
  EXPECT_EQ(SYS_FileExist("nothing"), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(SYS_FileSize("nothing"), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  EXPECT_EQ(SYS_FileExist(nullptr), -1);
}

// Every call that takes a handle answers null with its own failure value, -1 or a null pointer,
// and does not use it.
TEST_F(FileSystem, NullHandlesAreRefused) {
  char buffer[8];
  EXPECT_EQ(SYS_FileSeek(nullptr, 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_FileRead(nullptr, buffer, 8), -1);
  EXPECT_EQ(SYS_FileWrite(nullptr, buffer, 8), -1);
  EXPECT_EQ(SYS_FileGetStr(nullptr, buffer, 8), nullptr);
  EXPECT_EQ(SYS_FilePutStr(nullptr, "x"), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_FileTell(nullptr), -1);
  EXPECT_EQ(SYS_FileEof(nullptr), -1);
  EXPECT_EQ(SYS_FileClose(nullptr), -1);
}

TEST_F(FileSystem, OpenHandlesAreListedUntilClosed) {
  WritePack("p.dat", {{"a", "1"}, {"b", "2"}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  const int32_t base = SYS_FileOpenCount();  // the mounted pack keeps its own handle
  SYS_File_t* a = SYS_FileOpen("a", 0);
  SYS_File_t* b = SYS_FileOpen("b", 0);
  SYS_File_t* c = SYS_FileOpen("c", SYS_FILE_WRITE);
  EXPECT_EQ(SYS_FileOpenCount(), base + 3);
  // The handle opened second is closed first, then the newest, then the oldest, so removal is
  // tried at different places in the list.
  SYS_FileClose(b);
  EXPECT_EQ(SYS_FileOpenCount(), base + 2);
  SYS_FileClose(c);
  SYS_FileClose(a);
  EXPECT_EQ(SYS_FileOpenCount(), base);
}

// Opening an entry loads its whole content, so memory grows by at least the 300000 bytes, even
// though such uniform text packs very small. After the close the count must be exactly what it
// was.
TEST_F(FileSystem, EntryContentIsReleasedAtClose) {
  const std::string big(300000, 'q');
  WritePack("p.dat", {{"big", big}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  uint32_t before = 0, during = 0, after = 0;
  SYS_MemCount(&before);
  SYS_File_t* file = SYS_FileOpen("big", 0);
  ASSERT_NE(file, nullptr);
  SYS_MemCount(&during);
  EXPECT_GE(during, before + big.size());
  EXPECT_EQ(ReadAll(file, 4096), big);
  SYS_FileClose(file);
  SYS_MemCount(&after);
  EXPECT_EQ(after, before);
}

TEST_F(FileSystem, HandleOfAnUnmountedPackIsDetached) {
  WritePack("p.dat", {{"a", "content"}});
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  SYS_File_t* file = SYS_FileOpen("a", 0);
  ASSERT_NE(file, nullptr);
  // Unmounting does not free open handles: reading then fails, but the caller still has to close
  // the handle, and that succeeds.
  SYS_FileUnmountAll();
  char buffer[8];
  EXPECT_EQ(SYS_FileRead(file, buffer, 8), -1);
  EXPECT_EQ(SYS_FileClose(file), 0);
}

// The entries cover a text that compresses well, one that does not, an empty one, a very short one
// and one with folders in its name.
TEST_F(FileSystem, PackRoundTripKeepsEveryByte) {
  std::map<std::string, std::string> entries;
  std::string pattern, noise;
  for (int i = 0; i < 40000; ++i) pattern += char('a' + i % 7);
  uint32_t seed = 1;
  // A fixed seed gives the same bytes in every run. Unsigned arithmetic wraps, and the top byte is
  // taken: the first step gives 1103527590, whose top byte is 65.
  for (int i = 0; i < 20000; ++i) noise += char((seed = seed * 1103515245u + 12345u) >> 24);
  entries = {{"pattern.txt", pattern}, {"noise.bin", noise}, {"empty", ""}, {"one", "1"}, {"sub/dir/x.raw", "xyz"}};
  WritePack("p.dat", entries);
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  SYS_Pack* pack = SYS_PackGetFirst();
  ASSERT_EQ(SYS_PackGetCount(pack), 5);
  std::string previous;
  for (int32_t i = 0; i < 5; ++i) {
    SYS_PackEntryInfo_t info;
    ASSERT_EQ(SYS_PackGetEntry(pack, i, &info), 0);
    EXPECT_LT(previous, info.name);  // catalogue in byte order of the names
    previous = info.name;
    // The size in the catalogue is that of the original content, also for the compressed entry.
    EXPECT_EQ(info.dataSize, entries[info.name].size());
    const bool compressed = info.flags & SYS_PACK_COMPRESSED;
    // At this point previous already holds the current name. Only the repeating pattern is stored
    // compressed; the noise and the short entries are kept as they are.
    EXPECT_EQ(compressed, previous == "pattern.txt") << previous;
    EXPECT_EQ(ReadByName(info.name), entries[info.name]);
    EXPECT_EQ(SYS_FileSize(info.name), int32_t(entries[info.name].size()));
  }
  SYS_PackEntryInfo_t info;
  // Valid indexes run from 0 to 4, so the count itself is the first one refused.
  EXPECT_EQ(SYS_PackGetEntry(pack, 5, &info), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

// Supplies its own switches: the file debug lines are on and the log goes to files.log.
class FileLog : public FilesTest {
 protected:
  std::vector<std::string> Switches() const override { return {"-v", "-debug-file", "-debug-log", "files.log"}; }
};

TEST_F(FileLog, DebugFileSwitchShowsOpensCataloguesAndGlobs) {
  WritePack("p.dat", {{"inside.txt", "x"}});
  WriteFile("loose.txt", std::string("y"));
  WriteFile("data/d.txt", std::string("z"));
  ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
  ASSERT_EQ(SYS_FilePackOpen("data"), 0);
  EXPECT_EQ(ReadByName("inside.txt"), "x");
  EXPECT_EQ(ReadByName("loose.txt"), "y");
  EXPECT_EQ(ReadByName("d.txt"), "z");
  // The base is still running here, so the lines must already have been written out and not wait
  // for shutdown.
  const std::string log = ReadText("files.log");
  // The fragments leave out source line numbers. Between them they cover the opening of a pack
  // with its catalogue, a loose file, and the scan and lookup of a mounted directory.
  for (const char* line : {"[file][file.cpp:", "opening inside.txt...\n", "[file-pack][file-pack.cpp:",
                           "()] p.dat\n", "()]  - number of entries: 1\n", "()]  - catalog's offset: ",
                           "()]     - inside.txt\n", "[file-regularfile][file-regularfile.cpp:",
                           "[SYS_FileOpen_reg] open : loose.txt -> loose.txt\n", "[file-dir][file-dir.cpp:",
                           "()] open new pack: data\n", "[glob] filter: data/*\n", "[glob] 1 file(s) found.\n",
                           "[glob] base: data/\n", "[glob] entry 0: data/d.txt\n",
                           "[SYS_FileOpen_dir] open : d.txt -> data/d.txt\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
}

class FileLogQuiet : public FilesTest {
 protected:
  std::vector<std::string> Switches() const override { return {"-v", "-debug-log", "files.log"}; }
};

TEST_F(FileLogQuiet, VerboseFileLinesNeedTheSwitch) {
  WriteFile("loose.txt", std::string("y"));
  EXPECT_EQ(ReadByName("loose.txt"), "y");
  const std::string log = ReadText("files.log");
  // Shows that the log was written at all. Without this check, the absence tested next would also
  // hold for an empty file.
  EXPECT_NE(log.find("--- application"), std::string::npos);
  EXPECT_EQ(log.find("opening loose.txt"), std::string::npos);
}

// Error lines are for damaged packs; a pack that is not there only fails the mount.
TEST_F(FileLogQuiet, OnlyDamagedPacksLogErrors) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file at all
    bool errorLine;
  } cases[] = {
      {"missing.dat", "", false},
      {"damaged.dat", "TWPX and more bytes than a header", true},
  };
  for (const Case& c : cases) {
    if (!c.content.empty()) WriteFile(c.name, c.content);
    // The log grows over both cases, so its size is noted first and only the text added by this
    // mount is searched.
    const size_t logged = ReadText("files.log").size();
    EXPECT_EQ(SYS_FilePackOpen(c.name), -1) << c.name;
    // The stored reason must begin with the path and a colon, whether or not an error line is
    // logged.
    EXPECT_EQ(std::string(SYS_FilePackWhy()).rfind(std::string(c.name) + ": ", 0), 0u) << SYS_FilePackWhy();
    const std::string added = ReadText("files.log").substr(logged);
    EXPECT_EQ(added.find("[err]") != std::string::npos, c.errorLine) << c.name << ":\n" << added;
  }
}

}  // namespace

namespace {

// Mounts last until the base library ends: the leak report lists the pack's and the
// directory's records and catalogue names, and the next run starts with nothing mounted.
TEST(FileMounts, LastUntilShutdownAndShowInTheLeakReport) {
  TempDir dir;
  WritePack("p.dat", {{"inside.txt", "x"}});
  WriteText("data/d.txt", "z");
  {
    // The base ends with this block, and only then is the leak report there to read.
    BaseRun run({"-debug-memleak"});
    ASSERT_EQ(SYS_FilePackOpen("p.dat"), 0);
    ASSERT_EQ(SYS_FilePackOpen("data"), 0);
  }
  const std::string report = ReadText("debug.memleaks");
  // The report cuts purpose texts short; the records show by their source and the names.
  for (const char* record : {"[file-pack.cpp:", "] SYS_FilePac -> ", "[file-dir.cpp:", "] StrDup: d.txt -> ",
                             "] StrDup: data -> "})
    EXPECT_NE(report.find(record), std::string::npos) << record << "\nin:\n" << report;
  // A second base in the same process would show any mount that had survived the first.
  BaseRun next({});
  // Away from the test folder no loose file can answer, so only a mount left over could make these
  // names known.
  fs::current_path("/");
  EXPECT_EQ(SYS_FileSize("inside.txt"), -1);
  EXPECT_EQ(SYS_FileSize("d.txt"), -1);
  fs::current_path(dir.path());
}

}  // namespace
