/*
 * Checks byte-to-UCS conversion and the phrase files that translate text. The conversion tests
 * pass an ISO-8859 part number as the source encoding and compare the big-endian output with known
 * code points. The phrase tests write a file, load it into a linked list with SYS_LangSetFile,
 * look keys up and release the list with SYS_LangDestroy. Many of them also read the last error,
 * the log or the count of memory blocks, which show whether a load failed, what it skipped and
 * whether it leaked.
 */
#include "framework/base/lang.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/base/list.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"
#include "tests/base/utils_fixture.h"

namespace {

// ---- Character conversion ----

uint32_t ConvertByte(int32_t from, int32_t to, unsigned char byte, int32_t width) {
  // The output is filled with 0x5A and length starts at -1, so a write beyond width bytes or a
  // length left unset shows up. The bytes are then joined with the first one highest: 0x20, 0xAC
  // gives 0x20AC.
  unsigned char out[8];
  memset(out, 0x5A, sizeof(out));
  int32_t length = -1;
  EXPECT_EQ(SYS_IConvToUCS(from, to, &byte, 1, out, &length), 0);
  EXPECT_EQ(length, width);
  for (int32_t i = width; i < 8; ++i) EXPECT_EQ(out[i], 0x5A) << "written past the output";
  uint32_t unit = 0;
  for (int32_t i = 0; i < width; ++i) unit = unit << 8 | out[i];  // big-endian
  return unit;
}

TEST(IConv, PublishedCodePoints) {
  // The rows favour bytes on which the parts disagree: 0xA4 stays 0x00A4 in part 1 but becomes
  // 0x20AC in part 15.
  struct Case {
    int32_t part;
    unsigned char byte;
    uint32_t codePoint;
  } cases[] = {
      {1, 0xE9, 0x00E9},   {1, 0xA4, 0x00A4},   {1, 0xFF, 0x00FF},  {2, 0xA1, 0x0104},
      {2, 0xFF, 0x02D9},   {4, 0xA2, 0x0138},   {4, 0xBD, 0x014A},  {5, 0xB0, 0x0410},
      {5, 0xC0, 0x0420},   {5, 0xA1, 0x0401},   {5, 0xF0, 0x2116},  {9, 0xD0, 0x011E},
      {9, 0xFD, 0x0131},   {10, 0xBD, 0x2015},  {13, 0xFF, 0x2019}, {13, 0xA1, 0x201D},
      {14, 0xA1, 0x1E02},  {14, 0xFF, 0x00FF},  {15, 0xA4, 0x20AC}, {15, 0xBD, 0x0153},
      {15, 0xE9, 0x00E9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertByte(c.part, SYS_ENC_UCS2, c.byte, 2), c.codePoint)
        << "ISO-8859-" << c.part << " byte 0x" << std::hex << int(c.byte);
}

TEST(IConv, AsciiAndControlsMapToThemselvesInEveryPart) {
  for (int32_t part : {1, 2, 4, 5, 9, 10, 13, 14, 15})
    for (int byte : {0x00, 0x0A, 0x41, 0x7E, 0x7F, 0x80, 0x9F, 0xA0})
      EXPECT_EQ(ConvertByte(part, SYS_ENC_UCS2, (unsigned char)byte, 2), uint32_t(byte)) << part << " " << byte;
}

TEST(IConv, Latin1ToUcs4) {
  EXPECT_EQ(ConvertByte(1, SYS_ENC_UCS4, 0xE9, 4), 0x00E9u);
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(ConvertByte(1, SYS_ENC_UCS4, (unsigned char)byte, 4), uint32_t(byte));
}

TEST(IConv, WholeTextIsBigEndianAndUnterminated) {
  // The escape \xA4 ends before z because z is no hex digit; a letter from a to f there would be
  // read as part of the escape.
  const char text[] = "A\xE9\xA4z";
  unsigned char out[12];
  memset(out, 0x5A, sizeof(out));
  int32_t length = 0;
  ASSERT_EQ(SYS_IConvToUCS(15, SYS_ENC_UCS2, text, 4, out, &length), 0);
  EXPECT_EQ(length, 8);
  // Four characters take eight bytes; the two 0x5A at the end prove that no terminator follows
  // them.
  const unsigned char expected[] = {0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0x00, 0x7A, 0x5A, 0x5A};
  EXPECT_EQ(memcmp(out, expected, sizeof(expected)), 0);
  // Empty input is a success that sets length to 0, not an error.
  EXPECT_EQ(SYS_IConvToUCS(15, SYS_ENC_UCS2, text, 0, out, &length), 0);
  EXPECT_EQ(length, 0);
}

TEST(IConv, UnknownPairsGiveError11) {
  unsigned char byte = 'a', out[8];
  int32_t length = 0;
  // A known encoding is not enough, the pair must be supported: part 2 converts to UCS2 but not to
  // UCS4.
  const int32_t pairs[][2] = {{SYS_ENC_UTF8, SYS_ENC_UCS2}, {3, SYS_ENC_UCS2}, {2, SYS_ENC_UCS4},
                              {1, SYS_ENC_UTF8},            {1, 1},            {0, 0}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(SYS_IConvToUCS(pair[0], pair[1], &byte, 1, out, &length), -1) << pair[0] << "->" << pair[1];
    EXPECT_EQ(errGetLastError(), SYS_ERR_NO_HANDLER);
  }
}

TEST(IConv, MissingPointersGiveError10) {
  unsigned char byte = 'a', out[8];
  int32_t length = 0;
  EXPECT_EQ(SYS_IConvToUCS(1, SYS_ENC_UCS2, nullptr, 1, out, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_IConvToUCS(1, SYS_ENC_UCS2, &byte, 1, nullptr, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_IConvToUCS(1, SYS_ENC_UCS2, &byte, 1, out, nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // A negative size is refused like a missing pointer, whereas size 0 is accepted.
  EXPECT_EQ(SYS_IConvToUCS(1, SYS_ENC_UCS2, &byte, -1, out, &length), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

// ---- Phrase files ----

// A phrase file in the program's directory, where SYS_LangSetFile looks, removed afterwards.
class PhraseTest : public testing::Test {
 protected:
  PhraseTest() : name_("utils-test-" + std::to_string(getpid()) + ".lng") {
    // SYS_PathGet hands over an allocated string, so it is copied into path_ and then freed. If it
    // gives null, the bare name is used.
    char* path = SYS_PathGet(1, name_.c_str());
    path_ = path ? path : name_;
    SYS_MemFree(&path);
  }
  ~PhraseTest() override {
    std::error_code ignored;
    // One test puts a directory at this path, hence remove_all. The error_code form doesn't throw,
    // which matters because an exception leaving a destructor ends the program.
    std::filesystem::remove_all(path_, ignored);
  }

  // Writes by full path but loads by bare name, so the lookup of the program's directory is tested
  // too. The caller owns the returned list and releases it with SYS_LangDestroy.
  SYS_List_t* Load(const std::string& content) {
    WriteText(path_, content);
    return SYS_LangSetFile(name_.c_str());
  }

  static std::string Phrase(SYS_List_t* table, const char* key) {
    const char* value = SYS_LangGetPhrase(table, key);
    // Building a std::string from a null pointer is undefined, so null becomes a visible marker.
    return value ? value : "<null>";
  }

  // Declared first so that it is set up before the constructor body calls SYS_PathGet, and torn
  // down after the other members.
  LoggedBase base_;
  std::string name_;
  std::filesystem::path path_;
};

TEST_F(PhraseTest, ReadsKeysValuesAndComments) {
  SYS_List_t* table = Load(
      "# translations\n"
      "\n"
      "quit = \"Beenden\"\n"
      "   start = \"Starten\"   # indented, with a comment\n"
      "window=\"Fenster\"\n"
      "full screen = \"Vollbild\"\n"
      "sound = \"Ton an\" and more\n"
      "dos = \"Zeilenende\"\r\n"
      "# hidden = \"nope\"\n"
      "quit = \"Verlassen\"\n");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Phrase(table, "quit"), "Verlassen") << "the newest line wins";
  EXPECT_EQ(Phrase(table, "start"), "Starten");
  EXPECT_EQ(Phrase(table, "window"), "Fenster");
  EXPECT_EQ(Phrase(table, "full"), "Vollbild") << "the key ends at its first space";
  EXPECT_EQ(Phrase(table, "sound"), "Ton an");
  EXPECT_EQ(Phrase(table, "dos"), "Zeilenende");
  // The commented line adds no key, so the lookup falls back to the key itself. That is logged as
  // an unknown phrase but leaves the last error at 0.
  EXPECT_EQ(Phrase(table, "hidden"), "hidden");
  EXPECT_EQ(errGetLastError(), 0);
  const std::string log = base_.Log();
  EXPECT_NE(log.find("[lang][lang.cpp:"), std::string::npos);
  EXPECT_NE(log.find("SYS_LangSetFile()] language file: " + path_.string() + "...\n"), std::string::npos) << log;
  // Both "quit" lines count: the older phrase stays in the list and is merely hidden by the newer
  // one.
  EXPECT_NE(log.find("SYS_LangSetFile()] ...added 7 items.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SYS_LangGetPhrase()] unknown phrase: 'hidden'\n"), std::string::npos) << log;
  EXPECT_EQ(SYS_LangDestroy(table), 0);
}

TEST_F(PhraseTest, AbsentKeyAnswersThePhraseItself) {
  SYS_List_t* table = Load("yes = \"ja\"\n");
  ASSERT_NE(table, nullptr);
  const char* phrase = "no";
  // Compares addresses, not text: the caller gets its own pointer back, so the result lives as
  // long as the phrase passed in.
  EXPECT_EQ(SYS_LangGetPhrase(table, phrase), phrase);
  EXPECT_NE(base_.Log().find("unknown phrase: 'no'\n"), std::string::npos);
  SYS_LangDestroy(table);
}

TEST_F(PhraseTest, HostileLinesNeverCrashAndKeepTheGoodOnes) {
  // The tail holds its own quoted "trap" far beyond the 4096-byte buffer, to show that the rest of
  // a skipped line is not parsed as a new one.
  const std::string overlong = "long = \"" + std::string(9000, 'x') + " = \"trap\"\"\n";
  std::string junk = "bin\x01\xFF = \"\xC3\xA9\"\n";
  // The explicit length of 12 keeps the embedded zero byte; without it the string would end after
  // the letter a. The value read back also ends there.
  junk += std::string("nul = \"a\0b\"\n", 12);
  SYS_List_t* table = Load(
      "= \"no key\"\n"
      "=\n"
      "==\n"
      "\"\n"
      "\"\"\"\"\n"
      "#\n"
      "novalue\n"
      "bare = text without quotes\n"
      "open = \"unterminated\n"
      "empty = \"\"\n" +
      overlong + junk + "after = \"still read\"\n" + std::string(5000, '=') + "\n" + std::string(4095, ' ') + "\n" +
      "last = \"end\"");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Phrase(table, "open"), "unterminated");
  EXPECT_EQ(Phrase(table, "empty"), "");
  EXPECT_EQ(Phrase(table, "bare"), "") << "no quoted text: an empty translation";
  EXPECT_EQ(Phrase(table, "novalue"), "");
  EXPECT_EQ(Phrase(table, "long"), "long") << "an overlong line is skipped whole";
  EXPECT_EQ(Phrase(table, "trap"), "trap");
  EXPECT_EQ(Phrase(table, "bin\x01\xFF"), "\xC3\xA9");
  EXPECT_EQ(Phrase(table, "nul"), "a");
  EXPECT_EQ(Phrase(table, "after"), "still read");
  EXPECT_EQ(Phrase(table, "last"), "end") << "a last line without line feed counts";
  EXPECT_NE(base_.Log().find("[wrn][lang]"), std::string::npos);
  SYS_LangDestroy(table);
}

TEST_F(PhraseTest, LinesAroundTheBufferSize) {
  // 4094 characters fit the 4096-byte buffer with their line feed; 4095 and more do not.
  const std::string fits = "fits = \"" + std::string(4094 - 9, 'f') + "\"";
  // The 9 covers the key, the space on both sides of the equals sign and both quotes, so 4086
  // letters make a line of 4095. With its line feed and terminator that needs 4097 bytes, one more
  // than the buffer has.
  const std::string tooLong = "long = \"" + std::string(4095 - 9, 'l') + "\"";
  ASSERT_EQ(fits.size(), 4094u);
  ASSERT_EQ(tooLong.size(), 4095u);
  // The overlong line appears in the middle and again at the end, so skipping must work both
  // before a good line and before the end of the file. Three items remain: fits, next and bare.
  const std::string content = fits + "\n" + tooLong + "\nnext = \"n\"\r\nbare = \"b\r\n" + tooLong + "\n";
  SYS_List_t* table = Load(content);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Phrase(table, "fits"), std::string(4094 - 9, 'f'));
  EXPECT_EQ(Phrase(table, "long"), "long");
  EXPECT_EQ(Phrase(table, "next"), "n");
  EXPECT_EQ(Phrase(table, "bare"), "b") << "the line end is no part of the value";
  EXPECT_NE(base_.Log().find("...added 3 items.\n"), std::string::npos) << base_.Log();
  SYS_LangDestroy(table);
}

TEST_F(PhraseTest, RandomJunkLoadsAndReleasesCleanly) {
  // Bytes biased towards the characters the parser cares about, with lines of every length.
  const char alphabet[] = "= \"#\n\r\t\0ab\xFF";
  // The fixed seed gives the same junk on each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    std::string junk(size_t(random() % 30000), ' ');
    // About six bytes in seven come from the alphabet and the rest can be any value. Subtracting 1
    // from sizeof drops the literal's final terminator but keeps the zero byte placed inside it.
    for (char& c : junk) c = random() % 7 ? alphabet[random() % (sizeof(alphabet) - 1)] : char(random());
    const int32_t blocks = SYS_MemCount(nullptr);
    SYS_List_t* table = Load(junk);
    EXPECT_EQ(errGetLastError(), 0);
    std::set<std::string> seen;  // the newest phrase of a key answers for it
    int32_t items = 0;
    for (SYS_List_t* node = table; node; node = node->next, ++items) {
      const auto* phrase = static_cast<const SYS_Phrase_t*>(node->item);
      ASSERT_NE(phrase->key, nullptr);
      EXPECT_LT(strlen(phrase->key), 4096u);
      // Walking from the head meets the newest phrase of a key first. Later nodes with the same
      // key are hidden from lookup, so comparing their values would fail.
      if (!seen.insert(phrase->key).second) continue;
      EXPECT_STREQ(SYS_LangGetPhrase(table, phrase->key), phrase->value ? phrase->value : phrase->key);
    }
    // Junk may yield no phrase at all, which gives a null list, and destroying null is an error.
    if (table) {
      EXPECT_EQ(SYS_LangDestroy(table), 0);
    }
    EXPECT_EQ(SYS_MemCount(nullptr), blocks) << "round " << round << ", " << items << " items";
  }
}

TEST_F(PhraseTest, DestroyReleasesEverything) {
  const int32_t blocks = SYS_MemCount(nullptr);
  SYS_List_t* table = Load("a = \"1\"\nb = \"2\"\nc\n");
  ASSERT_NE(table, nullptr);
  EXPECT_GT(SYS_MemCount(nullptr), blocks);
  EXPECT_EQ(SYS_LangDestroy(table), 0);
  EXPECT_EQ(SYS_MemCount(nullptr), blocks);
  // Unlike a null from loading an empty file, a null passed here is reported as an invalid
  // argument.
  EXPECT_EQ(SYS_LangDestroy(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

TEST_F(PhraseTest, EmptyFileGivesAnEmptyTableThatTranslatesNothing) {
  SYS_List_t* table = Load("# only a comment\n\n");
  EXPECT_EQ(table, nullptr);
  // Null alone doesn't mean failure: a file without phrases also gives null, and just the last
  // error of 0 tells it from a missing or unopenable file.
  EXPECT_EQ(errGetLastError(), 0);
  EXPECT_NE(base_.Log().find("...added 0 items.\n"), std::string::npos);
  EXPECT_EQ(SYS_LangGetPhrase(table, "word"), nullptr) << "a null table answers null";
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

TEST_F(PhraseTest, MissingFileGivesError1) {
  // Load is not used here, so no file exists under this name.
  EXPECT_EQ(SYS_LangSetFile(name_.c_str()), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOT_FOUND);
  EXPECT_NE(base_.Log().find("SYS_LangSetFile()] ...not found.\n"), std::string::npos);
}

TEST_F(PhraseTest, UnopenableFileGivesError2) {
  // A directory passes the check for existence but can't be opened as a file, which separates this
  // error from "not found".
  std::filesystem::create_directory(path_);  // exists, but is no file
  EXPECT_EQ(SYS_LangSetFile(name_.c_str()), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_OPEN);
  EXPECT_NE(base_.Log().find("SYS_LangSetFile()] ...open error.\n"), std::string::npos);
}

TEST_F(PhraseTest, NullArguments) {
  EXPECT_EQ(SYS_LangSetFile(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  SYS_List_t* table = Load("a = \"1\"\n");
  EXPECT_EQ(SYS_LangGetPhrase(table, nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  SYS_LangDestroy(table);
}

}  // namespace
