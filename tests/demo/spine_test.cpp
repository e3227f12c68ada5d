// Runs the velmora executable as a user would and checks what it writes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/base_run.h"
#include "tests/support/command.h"

namespace {

// Runs the built executable through a shell command line and judges it by exit status, captured
// text and the files it leaves. Standard error is merged into standard output, so a test sees both
// in one string and can print it when a check fails. Each test creates its TempDir before the run,
// because files named by relative paths are then looked for in that directory.
CommandRun RunVelmora(const std::string& args) { return RunCommand(std::string(VELMORA_EXE) + " " + args + " 2>&1"); }

TEST(Spine, ConsoleLogShowsBannerReportAndChains) {
  TempDir dir;
  CommandRun run = RunVelmora("-c -default -debug-info -start 174900");
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string& out = run.out;
  EXPECT_NE(out.find("--- Tarnwick application framework 0.85\n--- started : "), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("--- application : ")), std::string::npos);
  EXPECT_NE(out.find("] OS type: "), std::string::npos);
  EXPECT_NE(out.find("] Total memory: "), std::string::npos);
  size_t init = out.find("[init] --- subsystems\n");
  size_t end = out.find("[init] --- end\n");
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(init, end);
  EXPECT_TRUE(std::regex_search(out, std::regex("start-up: first frame after [0-9]+ ms \\(window and GL ready [0-9]+ ms, "
                                                "assets loaded [0-9]+ ms of which [0-9]+ ms the loading screen's "
                                                "pauses, music started [0-9]+ ms\\)")))
      << out;
  // The expected ending is 18 characters long, so this pins the very end of the output. The
  // asserts above have already found longer text, so the subtraction cannot wrap below zero.
  EXPECT_EQ(out.substr(out.size() - 18), "\n--- End of log.\n\n");
}

TEST(Spine, WithoutLogSwitchesNothingIsWritten) {
  TempDir dir;
  CommandRun run = RunVelmora("-default -start 174900");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "debug.log"));
}

}  // namespace

namespace {

TEST(Spine, BenchmarkWritesOneRowPerScene) {
  TempDir dir;
  CommandRun run = RunVelmora("-default -bench -frames 1 -csv bench.csv");
  ASSERT_EQ(run.status, 0) << run.out;
  std::istringstream csv(ReadText(dir.path() / "bench.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line,
            "scene,frames,fast_median_ms,fast_worst_ms,immediate_median_ms,immediate_worst_ms,speedup,first_cpu_ms,"
            "fast_median_cpu_ms");
  std::vector<std::string> scenes;
  while (std::getline(csv, line)) {
    scenes.push_back(line.substr(0, line.find(',')));
    // The frame count follows the scene name, so with -frames 1 a row starts like "intro,1,".
    EXPECT_NE(line.find(",1,"), std::string::npos) << line;
  }
  // Comparing whole vectors also fixes the order of the scenes and catches a missing or repeated
  // row.
  EXPECT_EQ(scenes, (std::vector<std::string>{"intro", "bodies", "mosaic", "loft", "shower", "twist", "blur", "cubes",
                                               "greets", "end"}));
}

TEST(Spine, BenchmarkRefusesABadFrameCount) {
  TempDir dir;
  EXPECT_EQ(RunVelmora("-default -bench -frames -3").status, 2);
}

}  // namespace
