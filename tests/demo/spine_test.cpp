// Runs the velmora executable as a user would and checks what it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/base/base_fixture.h"

namespace {

struct RunResult {
  int exitCode;
  std::string output;
};

RunResult RunVelmora(const std::string& args) {
  std::string command = std::string(VELMORA_EXE) + " " + args + " 2>&1";
  RunResult result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(Spine, ConsoleLogShowsBannerReportAndChains) {
  TempDir dir;
  RunResult run = RunVelmora("-c -default -debug-info -start 174900");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_NE(out.find("--- Tarnwick application framework 0.85\n--- started : "), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("--- application : ")), std::string::npos);
  EXPECT_NE(out.find("] OS type: "), std::string::npos);
  EXPECT_NE(out.find("] Total memory: "), std::string::npos);
  size_t init = out.find("[init] --- subsystems\n");
  size_t end = out.find("[init] --- end\n");
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(init, end);
  EXPECT_EQ(out.substr(out.size() - 18), "\n--- End of log.\n\n");
}

TEST(Spine, WithoutLogSwitchesNothingIsWritten) {
  TempDir dir;
  RunResult run = RunVelmora("-default -start 174900");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "debug.log"));
}

}  // namespace
