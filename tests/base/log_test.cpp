/*
 * Runs the framework with different command-line switches and checks what ends up in the debug log
 * or on standard output. Most tests start with a TempDir, so relative log names land in a fresh
 * folder, and then let a BaseRun live in an inner block. Leaving that block ends the run and
 * writes the closing line, which is why the log is read after the brace. Expected text is matched
 * as a prefix, a substring or a pattern, since start times and source positions vary.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "framework/base/log.h"
#include "tests/support/base_run.h"

namespace {

TEST(Log, WithoutLogSwitchNoFileIsCreatedOrDeleted) {
  TempDir dir;
  WriteText("old.log", "keep me\n");
  {
    // The switch names a log file but does not turn logging on. Without "-v" the named file is
    // neither opened nor deleted, even though "-debug-append" is absent too.
    BaseRun run({"-debug-log", "old.log"});
    SYS_DbgLog("hello\n");
  }
  EXPECT_EQ(ReadText("old.log"), "keep me\n");
  EXPECT_FALSE(std::filesystem::exists("debug.log"));
}

TEST(Log, BannerAndClosingLineInDefaultFile) {
  TempDir dir;
  WriteText("debug.log", "previous run\n");
  {
    BaseRun run({"-v"});
    EXPECT_EQ(SYS_DbgGetFlag(), SYS_LOG_ON);
    SYS_DbgLog("a demo line\n");
  }
  std::string log = ReadText("debug.log");
  EXPECT_EQ(log.find("previous run"), std::string::npos) << "without debug-append the old log is deleted";
  EXPECT_EQ(log.rfind("\n\n--- Tarnwick application framework 0.85\n", 0), 0u) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("--- started : \\d{8} \\d{6}\n")));
  EXPECT_NE(log.find("--- application : /opt/velmora/velmora\n\n"), std::string::npos);
  EXPECT_NE(log.find("a demo line\n"), std::string::npos);
  ASSERT_GE(log.size(), 20u);
  // The tail is 18 characters: one line end, 15 characters of text and two line ends. The size
  // check above keeps the unsigned subtraction from wrapping on a short log.
  EXPECT_EQ(log.substr(log.size() - 18), "\n--- End of log.\n\n");
}

TEST(Log, AppendKeepsTheOldLogAndNamedFile) {
  TempDir dir;
  // The old content must come first, followed by the two blank lines that open the banner. "/V"
  // and the upper-case switch show that a slash works as a prefix and that case does not matter.
  WriteText("mine.log", "previous run\n");
  { BaseRun run({"/V", "-DEBUG-LOG", "mine.log", "-debug-append"}); }
  std::string log = ReadText("mine.log");
  EXPECT_EQ(log.rfind("previous run\n\n\n--- Tarnwick", 0), 0u) << log;
  EXPECT_FALSE(std::filesystem::exists("debug.log"));
}

TEST(Log, ConsoleEchoWinsOverFileOnly) {
  TempDir dir;
  // Capturing has to begin before BaseRun is created, because the banner is printed during startup
  // and is checked below.
  testing::internal::CaptureStdout();
  {
    BaseRun run({"-v", "-c"});
    EXPECT_EQ(SYS_DbgGetFlag(), SYS_LOG_ON | SYS_LOG_CONSOLE);
    SYS_DbgLog("echoed\n");
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("--- Tarnwick application framework 0.85"), std::string::npos);
  EXPECT_NE(out.find("echoed\n"), std::string::npos);
}

TEST(Log, LevelsAndPrefixes) {
  TempDir dir;
  {
    BaseRun run({"-v"});
    // Level 0 is dropped unless "-debug-all" is given, level 1 is marked [wrn], level 2 carries no
    // mark and level 3 is marked [err].
    SYS_LOG(0, "[test]", "level zero %d\n", 0);
    SYS_LOG(1, "[test]", "warning %d\n", 1);
    SYS_LOG(2, "[test]", "plain %d\n", 2);
    SYS_LOG(3, "[test]", "failure %d\n", 3);
  }
  std::string log = ReadText("debug.log");
  EXPECT_EQ(log.find("level zero"), std::string::npos);
  // The source position is matched with \d+ so that edits to this file do not break the pattern.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n\[wrn\]\[test\]\[log_test\.cpp:\d+:TestBody\(\)\] warning 1\n)")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n\[test\]\[log_test\.cpp:\d+:TestBody\(\)\] plain 2\n)")));
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n\[err\]\[test\]\[log_test\.cpp:\d+:TestBody\(\)\] failure 3\n)")));
}

TEST(Log, DebugAllShowsLevelZero) {
  TempDir dir;
  {
    BaseRun run({"-v", "-debug-all"});
    SYS_LOG(0, "[test]", "level zero\n");
  }
  EXPECT_NE(ReadText("debug.log").find("level zero"), std::string::npos);
}

TEST(Log, TimestampsOnLinesButNotOnPlainPrintf) {
  TempDir dir;
  {
    BaseRun run({"-v", "-debug-ts"});
    SYS_DbgLog("stamped\n");
    SYS_DbgPrintf(0, "unstamped\n");
  }
  std::string log = ReadText("debug.log");
  // rfind with position 0 tests for a prefix: it can match at the very start and nowhere else.
  EXPECT_EQ(log.rfind("\n\n", 0), 0u) << "the blank lines before the banner carry no time";
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\\d{8} \\d{6} stamped\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("\nunstamped\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("\\d{8} \\d{6} --- Tarnwick application framework")));
}

TEST(Log, LongLinesAreCutAt4095CharactersAndKeepTheirLineEnd) {
  TempDir dir;
  {
    BaseRun run({"-v"});
    SYS_DbgLog((std::string(5000, 'x') + "\n").c_str());
    SYS_DbgPrintf(0, "%s%s\n", std::string(4090, 'y').c_str(), "formatted past the end");
    SYS_DbgPrintf(0, "%s", std::string(4200, 'z').c_str());
    SYS_DbgLog("next line\n");
  }
  std::string log = ReadText("debug.log");
  size_t start = log.find("xxxx");
  ASSERT_NE(start, std::string::npos);
  size_t end = log.find_first_not_of('x', start);
  // The limit of 4095 includes the line end, so 4094 of the 5000 characters remain.
  EXPECT_EQ(end - start, 4094u);
  EXPECT_EQ(log[end], '\n') << "the cut keeps the line end";
  EXPECT_EQ(log.compare(end + 1, 4090, std::string(4090, 'y')), 0);
  // The same limit for formatted text: 4090 + 4 characters of "formatted" + 1 line end = 4095.
  EXPECT_EQ(log.compare(end + 1 + 4090, 5, "form\n"), 0);
  const size_t zStart = log.find('z');
  ASSERT_EQ(zStart, end + 1 + 4095) << "the cut formatted line ends with its line end";
  EXPECT_EQ(log.compare(zStart, 4095, std::string(4095, 'z')), 0)
      << "a message without a line end is cut without gaining one";
  EXPECT_EQ(log.compare(zStart + 4095, 10, "next line\n"), 0);
}

TEST(Log, LogFileNameNeedsAName) {
  // A null name is refused with error 10, and no BaseRun is needed to get that answer.
  EXPECT_EQ(SYS_DbgLogFile(nullptr), -1);
  EXPECT_EQ(errGetLastError(), 10);
}

}  // namespace
