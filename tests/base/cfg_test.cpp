/*
 * Checks option queries on the command line and the loading and saving of configuration files. The
 * option tests start a BaseRun with an argument list, ask SYS_CfgGet for a name and type, and
 * compare both the answer and the last error. The file tests write a small text, load it through a
 * table that binds names to the members of a Variables object, and then look at those members.
 * TableFor also sets the shared pointer through which the callback row stores its text, so the
 * latest table built decides where that text goes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "framework/base/cfg.h"
#include "framework/base/mem.h"
#include "tests/support/base_run.h"

namespace {

struct OptionCase {
  std::vector<std::string> args;
  const char* name;
  int32_t type;
  intptr_t expected;  // for text queries: 1 means "answers the argument after the option"
  int32_t error;
};

// Readable names in test listings: the option asked for and the command line.
void PrintTo(const OptionCase& c, std::ostream* out) {
  *out << c.name << " of type " << c.type << " from [";
  for (const std::string& arg : c.args) *out << " " << arg;
  *out << " ]";
}

class OptionQuery : public testing::TestWithParam<OptionCase> {};

// A text answer is an address carried in an integer, which no table row can predict, so 1 stands
// for it there. Both 0 and -1 are ruled out before the answer is read as a string.
TEST_P(OptionQuery, AnswersByType) {
  const OptionCase& c = GetParam();
  BaseRun run(c.args);
  intptr_t answer = SYS_CfgGet(c.name, c.type);
  EXPECT_EQ(errGetLastError(), c.error);
  if (c.type == SYS_CFG_TEXT && c.expected == 1) {
    ASSERT_NE(answer, 0);
    ASSERT_NE(answer, -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(answer), "my.log");
  } else {
    EXPECT_EQ(answer, c.expected);
  }
}

// Names match without regard to case, after "-" or "/". Numbers come back as integers cut toward
// zero, so "2.9" gives 2 and "-2.9" gives -2. An argument that starts with "-" still counts as the
// value of the option before it. An option without its value answers -1 with error 10, while the
// unknown type 9 answers 0 without an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionQuery,
    testing::Values(OptionCase{{"-DeBuG-LoG", "my.log"}, "debug-log", SYS_CFG_TEXT, 1, 0},
                    OptionCase{{"/debug-log", "my.log"}, "debug-log", SYS_CFG_TEXT, 1, 0},
                    OptionCase{{"-debug-log"}, "debug-log", SYS_CFG_TEXT, -1, 10},
                    OptionCase{{"/v"}, "v", SYS_CFG_FLAG, 1, 0},
                    OptionCase{{"-V"}, "v", SYS_CFG_FLAG, 1, 0},
                    OptionCase{{"v"}, "v", SYS_CFG_FLAG, 0, 0},
                    OptionCase{{}, "v", SYS_CFG_FLAG, 0, 0},
                    OptionCase{{"-n", "2.9"}, "n", SYS_CFG_FLOAT, 2, 0},
                    OptionCase{{"-n", "-2.9"}, "n", SYS_CFG_FLOAT, -2, 0},
                    OptionCase{{"-n", "42"}, "n", SYS_CFG_INT, 42, 0},
                    OptionCase{{"-n", "-7"}, "n", SYS_CFG_INT, -7, 0},
                    OptionCase{{"-n"}, "n", SYS_CFG_INT, -1, 10},
                    OptionCase{{"-n", "5"}, "n", 9, 0, 0},
                    OptionCase{{"/tmp"}, "tmp", SYS_CFG_FLAG, 0, 0},
                    OptionCase{{"/tmp", "/v"}, "v", SYS_CFG_FLAG, 1, 0},
                    OptionCase{{"/v/x.png"}, "v/x.png", SYS_CFG_FLAG, 0, 0}));

// A leading "/" is ambiguous: it marks a switch unless the text is an existing path or has a
// further separator in it. A lone "-" or "/" names no option.
TEST(Options, PathsAreNeverSwitches) {
  // "/tmp" exists on every machine the tests run on; "/v" and "/debug-tl" on none.
  const struct {
    const char* arg;
    bool isSwitch;
  } cases[] = {{"-v", true},  {"/v", true},      {"/debug-tl", true}, {"/tmp", false}, {"/tmp/a.png", false},
               {"/a\\b", false}, {"/", false}, {"-", false},  {"v", false},    {"", false}};
  for (const auto& c : cases) EXPECT_EQ(SYS_CfgIsSwitch(c.arg), c.isSwitch) << c.arg;
  EXPECT_FALSE(SYS_CfgIsSwitch(nullptr));
}

TEST(Options, NullNameIsAnError) {
  BaseRun run({});
  EXPECT_EQ(SYS_CfgGet(nullptr, SYS_CFG_FLAG), -1);
  EXPECT_EQ(errGetLastError(), 10);
}

// An option added after the start is found like one from the command line, and argument 0 remains
// the program path.
TEST(Options, AddedOptionsAreFound) {
  BaseRun run({});
  SYS_CfgAdd("-extra");
  EXPECT_EQ(SYS_CfgGet("EXTRA", SYS_CFG_FLAG), 1);
  EXPECT_STREQ(SYS_CfgArg(0), "/opt/velmora/velmora");
}

// The numbers start at 7, a value no loading test expects, so a row that was never written can be
// told from one that was set to 0 or 1.
struct Variables {
  int32_t flag = 7;
  char* text = nullptr;
  int32_t number = 7;
  float real = 7.0f;
  std::string seen;
};

Variables* current = nullptr;
// The table takes a plain function address with no user data, so the target object has to come
// from the global pointer.
void Remember(const char* value) { current->seen = value; }

// The rows hold addresses inside v, so v must outlive the table and must not move. The row with a
// null name ends the table. Only the flag row can carry a save flag.
std::vector<SYS_CFG_t> TableFor(Variables& v, int32_t* saveFlag = nullptr) {
  current = &v;
  return {{"flag", &v.flag, SYS_CFG_FLAG, saveFlag},
          {"text", &v.text, SYS_CFG_TEXT, nullptr},
          {"number", &v.number, SYS_CFG_INT, nullptr},
          {"real", &v.real, SYS_CFG_FLOAT, nullptr},
          {"call", reinterpret_cast<void*>(&Remember), SYS_CFG_FUNC, nullptr},
          {nullptr, nullptr, 0, nullptr}};
}

// One file covers the line forms together: leading blanks, tabs around "=", trailing comments,
// unknown names, and values in the wrong quotes.
TEST(ConfigFile, ReadsValuesCommentsAndOddLines) {
  TempDir dir;
  BaseRun run({});
  WriteText("a.cfg",
            "# comment only\n"
            "\n"
            "   flag = \"yes\"   # trailing\n"
            "text\t=\t\"hello world\"\n"
            "real = \"1.5\" # comment\n"
            "number = '12'\n"
            "call = \"x\"=\"y\"\n"
            "unknown = \"1\"\n");
  Variables v;
  auto table = TableFor(v);
  ASSERT_EQ(SYS_CfgLoad("a.cfg", table.data()), 0);
  EXPECT_EQ(v.flag, 1);
  ASSERT_NE(v.text, nullptr);
  EXPECT_STREQ(v.text, "hello world");
  EXPECT_FLOAT_EQ(v.real, 1.5f);
  // The member started at 7, so 0 shows that the row was matched and written with an empty value.
  EXPECT_EQ(v.number, 0) << "a value in single quotes reads as empty";
  EXPECT_EQ(v.seen, "x") << "the value ends at a second '='";
}

// A line is skipped only when it is empty, or empty once cut at the first "#".
TEST(ConfigFile, CountsEveryLineThatIsNotEmptyBeforeOrAfterTheComment) {
  // Blanks do not make a line empty: "spaces only" counts its two blank lines and the flag line,
  // which gives 3. An unknown name without a value counts too.
  struct Case {
    const char* name;
    const char* text;
    int count;
  } cases[] = {
      {"values", "flag = \"yes\"\nnumber = \"3\"\n", 2},
      {"blank and comment lines", "\n# note\n#\nflag = \"yes\"\n", 1},
      {"spaces only", "   \n\t\nflag = \"yes\"\n", 3},
      {"spaces before a comment", "   # note\n", 1},
      {"a name without value", "unknown\n", 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    {
      // The inner block ends the run before debug.log is read, while the outer TempDir still keeps
      // the folder.
      BaseRun run({"-v"});
      WriteText("d.cfg", c.text);
      Variables v;
      auto table = TableFor(v);
      ASSERT_EQ(SYS_CfgLoad("d.cfg", table.data()), 0) << c.name;
    }
    // Starting at "()]" leaves out the source position in front of the message, which would change
    // with every edit of the loader.
    const std::string expected = "()] ..." + std::to_string(c.count) + " variables loaded.\n";
    const std::string log = ReadText("debug.log");
    EXPECT_NE(log.find(expected), std::string::npos) << c.name << ": " << expected << "\nin:\n" << log;
  }
}

TEST(ConfigFile, NumbersUseADotWhateverTheLocale) {
  TempDir dir;
  BaseRun run({});
  // German number format uses a decimal comma, which would make a locale-dependent parser stop at
  // the dot and read 2. The call returns null when the locale is not installed; the test then runs
  // under the locale already in force, and there is nothing to set back.
  const char* previous = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  WriteText("b.cfg", "real = \"2.25\"\n");
  Variables v;
  auto table = TableFor(v);
  EXPECT_EQ(SYS_CfgLoad("b.cfg", table.data()), 0);
  EXPECT_FLOAT_EQ(v.real, 2.25f);
  if (previous) setlocale(LC_NUMERIC, "C");
}

TEST(ConfigFile, HostileInputNeverCrashes) {
  TempDir dir;
  BaseRun run({});
  std::string junk;
  // The factor 131 is odd, so the low byte runs through all 256 values, starting 7, 138, and does
  // so sixteen times in 4096 steps. Zero bytes, quotes, "#" and line feeds all occur.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 0xff));
  WriteText("c.cfg", std::string(10000, 'a') + "=\"" + std::string(5000, 'b') + "\n" + "=\n\"\n==\"\"==\n" +
                         "flag\n" + "flag = \"true\n" + junk + "\n");
  Variables v;
  auto table = TableFor(v);
  EXPECT_EQ(SYS_CfgLoad("c.cfg", table.data()), 0);
  EXPECT_EQ(v.flag, 1) << "an unclosed value runs to the end of the line";
}

TEST(ConfigFile, MissingFileKeepsTheOpenError) {
  TempDir dir;
  BaseRun run({});
  Variables v;
  auto table = TableFor(v);
  EXPECT_EQ(SYS_CfgLoad("missing.cfg", table.data()), -1);
  EXPECT_NE(errGetLastError(), 0);
}

TEST(ConfigFile, SaveWritesSavedRowsAndLoadsBack) {
  TempDir dir;
  BaseRun run({});
  // While the save flag is 0 the flag row is left out of the file. Rows without a save flag are
  // written in any case, except the function row, which has no value to store. Setting it to 1
  // before the second save brings the flag row back.
  int32_t saveFlag = 0;
  Variables v;
  v.flag = 1;
  v.text = SYS_StrDup("abc");
  v.number = -12;
  v.real = 0.5f;
  auto table = TableFor(v, &saveFlag);
  ASSERT_EQ(SYS_CfgSave("out.cfg", table.data()), 0);
  EXPECT_EQ(ReadText("out.cfg"), "text = \"abc\"\nnumber = \"-12\"\nreal = \"0.500000\"\n");
  saveFlag = 1;
  ASSERT_EQ(SYS_CfgSave("out.cfg", table.data()), 0);
  // A fresh object starts with other values, so what it holds after loading can only come from the
  // file.
  Variables back;
  auto backTable = TableFor(back);
  ASSERT_EQ(SYS_CfgLoad("out.cfg", backTable.data()), 0);
  EXPECT_EQ(back.flag, 1);
  EXPECT_STREQ(back.text, "abc");
  EXPECT_EQ(back.number, -12);
  EXPECT_FLOAT_EQ(back.real, 0.5f);
}

}  // namespace
