/*
 * Checks the init and exit chains, the error paths that end the process, the start values of the
 * settings, the short strings and the tagged memory calls. A test that needs the base library
 * holds a BaseRun for its scope, and one that reads files back creates a TempDir before it. Code
 * that ends the process runs inside EXPECT_EXIT, so a child process does the work and the parent
 * then checks its exit code, its stderr and the log it left behind. The registered callbacks
 * report through one shared vector, which must be cleared before a test compares it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "runtime/binding.h"
#include "tests/support/base_run.h"

namespace {

// Filled in the order the callbacks run. A death test's child has its own copy, so what is pushed
// there is lost to the parent; the exit test therefore reads the order from the log.
std::vector<std::string> calls;
void CallA() { calls.push_back("A"); }
void CallB() { calls.push_back("B"); }
void CallC() { calls.push_back("C"); }

TEST(SubsystemChains, InitRunsAscendingAndLogsEachSlot) {
  TempDir dir;
  BaseRun run({"-v"});
  calls.clear();
  // Slot 7 is registered before slot 2, so an A ahead of B can only come from sorting by slot.
  RegisterInitCall("Second ...", 7, CallB);
  RegisterInitCall("A name longer than thirty-two characters ...", 2, CallA);
  RunInitChain();
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
  run.Done();
  std::string log = ReadText("debug.log");
  // The long name is logged cut to its first 32 characters, ending in "ch". The separator line
  // stands before each call, not after the last one.
  EXPECT_NE(log.find("[init] --- subsystems\n[init] -------------------------\n"
                     "[init] call : A name longer than thirty-two ch\n[init] -------------------------\n"
                     "[init] call : Second ...\n[init] --- end\n"),
            std::string::npos)
      << log;
}

// Slots 0, 1 and 4 are registered in ascending order and must run as 4, 1, 0, so that what was set
// up last goes first. Gaps between slots are allowed.
TEST(SubsystemChainsDeathTest, ExitRunsDescendingThenEndsWithTheCode) {
  TempDir dir;
  EXPECT_EXIT(
      {
        BaseRun run({"-c"});
        RegisterExitCall("Release base lib ...", 0, CallA);
        RegisterExitCall("Uninit window manager ...", 1, CallB);
        RegisterExitCall("Uninit texture loader ...", 4, CallC);
        RunExitChain(3);
      },
      testing::ExitedWithCode(3), "");
  std::string log = ReadText("debug.log");
  EXPECT_NE(log.find("[exit] --- subsystems\n[exit] call : Uninit texture loader ...\n"
                     "[exit] call : Uninit window manager ...\n[exit] call : Release base lib ...\n[exit]\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("--- End of log."), std::string::npos) << "the base library is released after the chain";
}

TEST(FatalErrorDeathTest, ShowsTheTextAndEndsWithOne) {
  TempDir dir;
  EXPECT_EXIT(
      {
        BaseRun run({"-v"});
        FatalError("Unable to create window.");
      },
      testing::ExitedWithCode(1), "Error!: Unable to create window.");
  // The text is followed directly by the exit chain's heading: a fatal error is logged first and
  // then leaves through the chain.
  EXPECT_NE(ReadText("debug.log").find("Unable to create window.\n[exit] --- subsystems"), std::string::npos);
}

struct HandlerCase {
  int32_t code;
  const char* text;
  // A regular expression matched against the child's stderr, which is why the dots are escaped.
  const char* shown;
};

class ErrorHandlerDeathTest : public testing::TestWithParam<HandlerCase> {};

// Codes 1, 2, 3 and 11 take the text as a file name, while code 8 shows the text itself, or
// "Unknown error." when it is null.
TEST_P(ErrorHandlerDeathTest, ShowsTheMessageAndEndsWithOne) {
  const HandlerCase& c = GetParam();
  EXPECT_EXIT(
      {
        BaseRun run({});
        ErrorUnitStart();
        errSetLastErrorEx(c.code, c.text);
        // Only reached when the callback does not end the process.
        DemoErrorHandler(c.code, c.text);
      },
      testing::ExitedWithCode(1), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorHandlerDeathTest,
                         testing::Values(HandlerCase{11, "cfg.xml", "File not found: cfg\\.xml\\."},
                                         HandlerCase{1, "music.ogg", "File not found: music\\.ogg\\."},
                                         HandlerCase{2, "x", "File not found: x\\."},
                                         HandlerCase{3, "y", "File not found: y\\."},
                                         HandlerCase{8, "Compression failed", "Error!: Compression failed\n"},
                                         HandlerCase{8, nullptr, "Unknown error\\."}));

// A message dialog that fails to load reports a framework error itself; the handler
// must not recurse and must still end the process.
void FailingMessageDialog(const char*) { errSetLastErrorEx(11, "msgbox.xml"); }

// The replacement dialog raises error 11 while the first error 11 is still being handled. Endless
// recursion would end the child by a signal, not with exit code 1.
TEST(ErrorHandlerGuardDeathTest, AFailingMessageDialogDoesNotRecurse) {
  EXPECT_EXIT(
      {
        BaseRun run({});
        ErrorUnitStart();
        SetMessageShower(FailingMessageDialog);
        errSetLastErrorEx(11, "cfg.xml");
      },
      testing::ExitedWithCode(1), "");
}

// The choices before any dialog code runs. Checked in a freshly started copy of this test
// program, so that no other test's settings can hide the start values.
TEST(DemoSettingsDeathTest, StartWithNoSizeFullScreenVsyncSoundAndHighQuality) {
  // The fast style merely forks, and the child would inherit demoSettings as earlier tests left
  // it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const DemoSettings& s = demoSettings;
        const bool start = s.width == 0 && s.height == 0 && s.fullScreen == -1 && s.vsync == -1 && s.noSound == 0 &&
                           s.textureQuality == 0;
        if (!start)
          fprintf(stderr, "settings %d %d %d %d %d %d\n", s.width, s.height, s.fullScreen, s.vsync, s.noSound,
                  s.textureQuality);
        exit(start ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ShortStrings, ConvertAndCut) {
  BaseRun run({});
  ShortString name("velmora.dat");
  EXPECT_STREQ(PasStr(name), "velmora.dat");
  // The ShortString is a temporary that is gone after this statement, so the returned pointer must
  // not point into it.
  const char* first = PasStr(ShortString("a"));
  EXPECT_STREQ(first, "a");
  ShortString longName(std::string(400, 'x'));
  EXPECT_EQ(longName.length, 255);
  EXPECT_EQ(std::string(PasStr(longName)), std::string(255, 'x'));
  EXPECT_STREQ(PasStr(ShortString("dir/") + "file"), "dir/file");
}

TEST(DemoAllocator, TagsBlocksWithPas) {
  TempDir dir;
  BaseRun run({});
  void* block = DemoMemGet(12, "txNode");
  ASSERT_NE(block, nullptr);
  // The report is written while the block is still allocated; after the free it could not be
  // listed.
  SYS_MemInfo("r.txt");
  EXPECT_NE(ReadText("r.txt").find("[[pas]:0] txNode -> 12 bytes"), std::string::npos);
  // Takes the pointer's address, because the block may move when it grows.
  ASSERT_NE(DemoMemRealloc(&block, 24, "txNode"), nullptr);
  DemoMemFree(&block);
  EXPECT_EQ(block, nullptr);
}

}  // namespace

namespace {

TEST(ShortStrings, ConversionSurvivesARestartOfTheBaseLibrary) {
  { BaseRun first({}); EXPECT_STREQ(PasStr(ShortString("before")), "before"); }
  // The first run has ended with its inner scope, so the conversion must work again without
  // anything kept from that run.
  BaseRun second({});
  EXPECT_STREQ(PasStr(ShortString("after")), "after");
}

}  // namespace
