/*
 * Checks the string helpers against tables of inputs and expected results: trimming, replacing,
 * case changes, cutting fields out of separated lines, number conversion and URI coding. Small
 * wrappers such as Edited, CutField, Encoded and Decoded supply buffers of a known size and turn
 * the result into a std::string. Tests that read the last error or the allocation count use a
 * fixture holding a LoggedBase, which keeps the base library up for that test; the others run
 * without it.
 */
#include "framework/base/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/mem.h"
#include "tests/base/utils_fixture.h"

namespace {

// The edit functions write into their argument, so a literal is copied first. The result becomes a
// std::string before the buffer goes away. Null inputs cannot pass through here and are tested by
// direct calls.
std::string Edited(const char* text, char* (*edit)(char*)) {
  std::string buffer(text);
  return edit(buffer.data());
}

// Tabs count as text and stop the trimming: " x\t" loses its leading space, but the tab at its end
// stays.
TEST(Str, TrimRemovesOnlySpaces) {
  struct Case {
    const char* in;
    const char* left;
    const char* both;
  } cases[] = {
      {"  ab c  ", "ab c  ", "ab c"}, {"abc", "abc", "abc"}, {"", "", ""},
      {"    ", "", ""},               {"\tx ", "\tx ", "\tx"}, {" x\t", "x\t", "x\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Edited(c.in, SYS_TrimLeft), c.left) << '"' << c.in << '"';
    EXPECT_EQ(Edited(c.in, SYS_Trim), c.both) << '"' << c.in << '"';
  }
  EXPECT_EQ(SYS_TrimLeft(nullptr), nullptr);
  EXPECT_EQ(SYS_Trim(nullptr), nullptr);
}

// The text is shifted to the front of the buffer instead of returning a pointer to its first
// letter, so the caller's own pointer stays the one to use.
TEST(Str, TrimKeepsTheCallersPointer) {
  char text[] = "   moved";
  EXPECT_EQ(SYS_Trim(text), text);
  EXPECT_STREQ(text, "moved");
}

TEST(Str, StrSwapReplacesOrCuts) {
  char path[] = "a\\b\\c";
  EXPECT_STREQ(SYS_StrSwap(path, '\\', '/'), "a/b/c");
  char comment[] = "key = 1 # note # more";
  // A replacement of 0 ends the string at the first '#'. The space before it stays, so a caller
  // wanting a bare value still has to trim.
  EXPECT_STREQ(SYS_StrSwap(comment, '#', 0), "key = 1 ");
  char untouched[] = "no hash here";
  EXPECT_STREQ(SYS_StrSwap(untouched, '#', 0), "no hash here");
  EXPECT_EQ(SYS_StrSwap(nullptr, 'a', 'b'), nullptr);
}

TEST(Str, CaseChangesAsciiLettersOnly) {
  EXPECT_EQ(Edited("Hello, World 09 \xC9\xE9", SYS_StrLwr), "hello, world 09 \xC9\xE9");
  EXPECT_EQ(Edited("Hello, World 09 \xC9\xE9", SYS_StrUpr), "HELLO, WORLD 09 \xC9\xE9");
  // These four characters sit directly beside A-Z and a-z in ASCII, so a range check that is off
  // by one would change one of them.
  EXPECT_EQ(Edited("@[`{", SYS_StrUpr), "@[`{");
  EXPECT_EQ(SYS_StrLwr(nullptr), nullptr);
}

TEST(Str, ItemsCountsBytes) {
  EXPECT_EQ(SYS_Items("a=b=c", '='), 2);
  EXPECT_EQ(SYS_Items("===", '='), 3);
  EXPECT_EQ(SYS_Items("abc", '='), 0);
  EXPECT_EQ(SYS_Items("", '='), 0);
  EXPECT_EQ(SYS_Items(nullptr, '='), 0);
  // 0xFF is negative where char is signed, so text and separator must be compared in the same
  // signedness.
  EXPECT_EQ(SYS_Items("\xFF x \xFF", '\xFF'), 2);
}

class StrRepTest : public testing::Test {
 protected:
  LoggedBase base_;
};

TEST_F(StrRepTest, ReplacesLeftToRightWithoutOverlap) {
  struct Case {
    const char* s;
    const char* pattern;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aaa", "aa", "b", "ba"},  // no overlap: the second "aa" starts inside the first
      {"aaaa", "aa", "x", "xx"},
      {"%HOME%/x", "%HOME%", "/home/user", "/home/user/x"},
      {"drop these spaces", " ", "", "dropthesespaces"},
      {"nothing", "zz", "y", "nothing"},
      {"", "a", "b", ""},
      {"abc", "abc", "", ""},
      {"ab", "a", "aa", "aab"},  // the replacement is not scanned again
      {"abc", "", "x", "abc"},   // an empty pattern matches nothing
  };
  for (const Case& c : cases) {
    char* out = SYS_StrRep(c.s, c.pattern, c.replacement);
    ASSERT_NE(out, nullptr) << c.s;
    EXPECT_STREQ(out, c.expected) << c.s << " / " << c.pattern;
    // The block is exactly the text plus its terminator: "a+b+c" takes 6 bytes.
    EXPECT_EQ(SYS_MemSize(out), int32_t(strlen(c.expected) + 1));
    EXPECT_EQ(errGetLastError(), 0);
    // Each result is a separate allocation that the caller must free.
    SYS_MemFree(&out);
  }
}

// Null is an error for each of the three arguments, unlike the empty pattern and empty replacement
// in the table above, which are valid.
TEST_F(StrRepTest, MissingArgumentGivesError10) {
  EXPECT_EQ(SYS_StrRep(nullptr, "a", "b"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_StrRep("a", nullptr, "b"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_StrRep("a", "a", nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

// Field n of s through SYS_Cut, into a buffer of exactly strlen(s) + 1 bytes followed by
// guard bytes that must stay untouched.
std::string CutField(const char* s, char separator, int32_t n) {
  const size_t room = strlen(s) + 1;
  // The filler is not zero, so a terminator written too far shows up as well as a stray character.
  std::vector<char> buffer(room + 8, '\x5A');
  char* out = SYS_Cut(s, buffer.data(), separator, n);
  EXPECT_EQ(out, buffer.data());
  for (size_t i = room; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x5A') << "written past the field: " << s;
  return out ? out : "<null>";
}

// A field past the last one is empty, not null: "abc" has no field 1 and gives "". A leading
// separator is special: "=a=b" yields "a" for field 0 as well as for field 1, and "b" for field 2.
TEST(Cut, FieldsOfTheTable) {
  struct Case {
    const char* s;
    char separator;
    int32_t n;
    const char* field;
  } cases[] = {
      {"a=b=c", '=', 0, "a"},     {"a=b=c", '=', 1, "b"},      {"a=b=c", '=', 2, "c"},
      {"a=b=c", '=', 3, ""},      {"abc", '=', 0, "abc"},      {"abc", '=', 1, ""},
      {"a==b", '=', 1, ""},       {"a==b", '=', 2, "b"},       {"=a=b", '=', 0, "a"},
      {"=a=b", '=', 1, "a"},      {"=a=b", '=', 2, "b"},       {"a=", '=', 1, ""},
      {"", '=', 0, ""},           {"key = \"v\"", '=', 0, "key "}, {"key = \"v\"", '=', 1, " \"v\""},
      {" \"v\"", '"', 1, "v"},    {" \"v", '"', 1, "v"},       {"x;12;-3", ';', 2, "-3"},
      {"long field text=x", '=', 0, "long field text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutField(c.s, c.separator, c.n), c.field) << c.s << " field " << c.n;
}

TEST(Cut, NullArgumentsAndZeroSeparator) {
  char out[16];
  EXPECT_EQ(SYS_Cut(nullptr, out, '=', 0), nullptr);
  EXPECT_EQ(SYS_Cut("a=b", nullptr, '=', 0), nullptr);
  EXPECT_EQ(SYS_Cut("a=b", out, 0, 0), nullptr);
}

TEST(Cut, InPlace) {
  char text[] = "first=second=third";
  // Source and target may be the same buffer: "second" moves from offset 6 to offset 0, which
  // destroys the original line.
  EXPECT_STREQ(SYS_Cut(text, text, '=', 1), "second");
}

TEST(Cut, BoundedVariantCutsTheField) {
  char out[8];
  memset(out, 'Z', sizeof(out));
  // The bound of 4 includes the terminator, so three letters fit and out[4] keeps its 'Z'. A bound
  // of 0 leaves no room even for the terminator and gives null.
  EXPECT_STREQ(SYS_CutN("k=abcdefghijkl", out, 4, '=', 1), "abc");
  EXPECT_EQ(out[4], 'Z');
  EXPECT_STREQ(SYS_CutN("k=ab", out, sizeof(out), '=', 1), "ab");
  EXPECT_EQ(SYS_CutN("k=ab", out, 0, '=', 1), nullptr);
}

class CutConvertTest : public testing::Test {
 protected:
  LoggedBase base_;
};

// Junk, an empty field and a field past the end all convert to 0 without setting an error, so a
// caller cannot tell them from a written 0. Leading spaces before a number are skipped.
TEST_F(CutConvertTest, ConvertsTheField) {
  const char* line = "640;-480;4294967295;2.5;junk;;  17";
  EXPECT_EQ(SYS_Cuti(line, ';', 0), 640);
  EXPECT_EQ(SYS_Cuti(line, ';', 1), -480);
  // This is the largest 32-bit unsigned value, which a signed conversion could not hold.
  EXPECT_EQ(SYS_Cutu(line, ';', 2), 4294967295u);
  EXPECT_FLOAT_EQ(SYS_Cutf(line, ';', 3), 2.5f);
  EXPECT_EQ(SYS_Cuti(line, ';', 4), 0);
  EXPECT_EQ(SYS_Cuti(line, ';', 5), 0);
  EXPECT_EQ(SYS_Cuti(line, ';', 6), 17);
  EXPECT_EQ(SYS_Cuti(line, ';', 9), 0);
  EXPECT_EQ(errGetLastError(), 0);
}

// An unchanged block count shows that whatever the three conversions allocate is freed before they
// return.
TEST_F(CutConvertTest, WorkCopyIsReleased) {
  int32_t before = SYS_MemCount(nullptr);
  SYS_Cuti("1=2", '=', 1);
  SYS_Cutu("1=2", '=', 1);
  SYS_Cutf("1=2", '=', 1);
  EXPECT_EQ(SYS_MemCount(nullptr), before);
}

TEST_F(CutConvertTest, MissingTextGivesError10) {
  EXPECT_EQ(SYS_Cuti(nullptr, '=', 0), 0);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_Cutu("1=2", 0, 0), 0u);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

std::string Encoded(const std::string& s) {
  // Each byte can grow to three, as a space does to "%20", and one more is needed for the
  // terminator.
  std::vector<char> out(3 * s.size() + 1, '\x5A');
  EXPECT_EQ(SYS_Str2Uri(s.c_str(), out.data()), out.data());
  return out.data();
}

std::string Decoded(const std::string& s) {
  // Decoding never lengthens the text, so the input size plus a terminator is enough.
  std::vector<char> out(s.size() + 1, '\x5A');
  EXPECT_EQ(SYS_Uri2Str(s.c_str(), out.data()), out.data());
  return out.data();
}

TEST(Uri, EncodesEverythingButLettersDigitsAndDot) {
  EXPECT_EQ(Encoded("Az09.file"), "Az09.file");
  EXPECT_EQ(Encoded("a b"), "a%20b");
  EXPECT_EQ(Encoded("-_~/"), "%2D%5F%7E%2F");
  EXPECT_EQ(Encoded("\xE9\xFF\x01"), "%E9%FF%01");
  EXPECT_EQ(Encoded("%"), "%25");
  EXPECT_EQ(Encoded(""), "");
}

// A percent sign without two hex digits after it is copied and scanning resumes at the next
// character, so "%%41" gives "%A". A plus sign is not turned into a space.
TEST(Uri, DecodesHexPairsAndCopiesTheRest) {
  EXPECT_EQ(Decoded("a%20b"), "a b");
  EXPECT_EQ(Decoded("%e9%E9"), "\xE9\xE9");
  EXPECT_EQ(Decoded("100%"), "100%");
  EXPECT_EQ(Decoded("%4"), "%4");
  EXPECT_EQ(Decoded("%G1%1G"), "%G1%1G");
  EXPECT_EQ(Decoded("%%41"), "%A");
  EXPECT_EQ(Decoded("+plus+"), "+plus+");
}

TEST(Uri, RoundTripOfEveryByte) {
  std::string all;
  // Starts at 1 because a zero byte would end the C string.
  for (int c = 1; c < 256; ++c) all += char(c);
  const std::string encoded = Encoded(all);
  // isalnum is undefined for negative values, hence the cast.
  for (char c : encoded) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '%');
  EXPECT_EQ(Decoded(encoded), all);
}

TEST(Uri, NullArguments) {
  char out[8];
  EXPECT_EQ(SYS_Str2Uri(nullptr, out), nullptr);
  EXPECT_EQ(SYS_Str2Uri("a", nullptr), nullptr);
  EXPECT_EQ(SYS_Uri2Str(nullptr, out), nullptr);
  EXPECT_EQ(SYS_Uri2Str("a", nullptr), nullptr);
}

}  // namespace
