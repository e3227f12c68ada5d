/*
 * Checks the system information strings against values obtained another way: uname for the kernel,
 * the CPU record for name and clock, and a direct read of /etc/os-release for the distribution.
 * The Info tests construct a LoggedBase first, because its log's system report has already
 * computed the strings when the test body runs. The OsReleaseTest fixture instead gives the
 * os-release reader files it writes itself, with no LoggedBase.
 */
#include "framework/base/info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <regex>
#include <string>

#include "framework/base/cpu.h"
#include "framework/base/mem.h"
#include "tests/base/utils_fixture.h"

namespace {

// Keeps just the first two numbers of the release, so "6.1.0-18-amd64" gives "6.1"; a failed uname
// or a release without two numbers gives "unknown".
std::string KernelMajorMinor() {
  utsname uts{};
  int major = 0, minor = 0;
  if (uname(&uts) != 0 || sscanf(uts.release, "%d.%d", &major, &minor) != 2) return "unknown";
  return std::to_string(major) + "." + std::to_string(minor);
}

TEST(Info, StringsOfEveryKind) {
  LoggedBase base;
  EXPECT_STREQ(SYS_GetString(SYS_INFO_OS), "GNU/Linux");
  char distrib[256];
  const std::string expected =
      SYS_InfoReadOsRelease("/etc/os-release", distrib, sizeof(distrib)) == 0 ? distrib : "unknown";
  EXPECT_EQ(SYS_GetString(SYS_INFO_DISTRIB), expected);
  EXPECT_EQ(SYS_GetString(SYS_INFO_KERNEL), KernelMajorMinor());
  const SYS_CPU_t* cpu = SYS_GetCPU();
  EXPECT_EQ(SYS_GetString(SYS_INFO_CPU_NAME), cpu->name);
  char mhz[32];
  // The leading space belongs to the expected string: 2400 MHz reads " 2400.00 MHz".
  snprintf(mhz, sizeof(mhz), " %.2f MHz", double(cpu->mhz));
  EXPECT_STREQ(SYS_GetString(SYS_INFO_CPU_MHZ), mhz);
  // This kind hands out the CPU record itself through the char pointer, so the addresses are
  // compared, not text.
  EXPECT_EQ(reinterpret_cast<const SYS_CPU_t*>(SYS_GetString(SYS_INFO_CPU)), cpu);
  EXPECT_EQ(errGetLastError(), 0);
}

TEST(Info, UnknownKindGivesError10) {
  LoggedBase base;
  for (int32_t what : {-1, 6, 1000}) {
    EXPECT_EQ(SYS_GetString(what), nullptr) << what;
    EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  }
}

TEST(Info, DoneReleasesTheStrings) {
  LoggedBase base;
  // Counted after LoggedBase is up, so blocks already includes the strings that SYS_InfoDone must
  // give back, three blocks in total.
  const int32_t blocks = SYS_MemCount(nullptr);
  SYS_GetString(SYS_INFO_OS);  // already computed by the log's system report
  EXPECT_EQ(SYS_MemCount(nullptr), blocks);
  SYS_InfoDone();
  EXPECT_EQ(SYS_MemCount(nullptr), blocks - 3);
  EXPECT_STREQ(SYS_GetString(SYS_INFO_OS), "GNU/Linux") << "computed again on demand";
}

TEST(Info, ReportLinesAtDebugInfoVerbosity) {
  std::string log;
  {
    LoggedBase base({"-debug-info"});
    log = base.Log();
  }
  // The source line is matched as \d+, so edits to info.cpp that shift lines don't break these
  // patterns.
  const std::string prefix = "\\[info\\]\\[info\\.cpp:\\d+:SYS_DetectSystem\\(\\)\\] ";
  EXPECT_TRUE(std::regex_search(log, std::regex(prefix + "OS type: GNU/Linux\n"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(prefix + "Distrib: [^\n]+\n"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(prefix + "Kernel version: " + KernelMajorMinor() + "\n"))) << log;
  std::smatch total;
  // Must be an ASSERT, since total[1] is read next.
  ASSERT_TRUE(std::regex_search(log, total, std::regex(prefix + "Total memory: (\\d+) KB\n"))) << log;
  EXPECT_EQ(std::stoull(total[1]), SYS_MemTotalBytes() / 1024) << "the report is not capped at 4 GiB";
  EXPECT_TRUE(std::regex_search(log, std::regex(prefix + "Free memory: \\d+ KB\n"))) << log;
}

TEST(Info, ReportHiddenWithoutItsSwitch) {
  LoggedBase base;
  EXPECT_EQ(base.Log().find("OS type:"), std::string::npos);
}

class OsReleaseTest : public testing::Test {
 protected:
  std::string Read(const std::string& content, int32_t size = 256) {
    WriteText(path_, content);
    std::string out(size_t(size), '\x5A');
    if (SYS_InfoReadOsRelease(path_.c_str(), out.data(), size) != 0) return "<none>";
    // The buffer starts full of 0x5A. If the reader wrote no terminator, find would give npos
    // while strlen stops at the string's own end, and the two would differ.
    EXPECT_EQ(out.find('\0'), strlen(out.c_str()));
    return out.c_str();
  }
  ~OsReleaseTest() override { std::remove(path_.c_str()); }
  // The process id keeps test processes running side by side from sharing a file.
  std::string path_ = "/tmp/velmora-utils-os-release-" + std::to_string(getpid());
};

TEST_F(OsReleaseTest, PrettyNameForms) {
  EXPECT_EQ(Read("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(Read("PRETTY_NAME='Single quoted'\n"), "Single quoted");
  EXPECT_EQ(Read("PRETTY_NAME=Unquoted\n"), "Unquoted");
  EXPECT_EQ(Read("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
  EXPECT_EQ(Read("PRETTY_NAME=\"no end quote"), "no end quote");
  EXPECT_EQ(Read("NAME=\"Only name\"\n"), "<none>");
  EXPECT_EQ(Read("  PRETTY_NAME=\"indented is not the key\"\n"), "<none>");
  // A size of 4 leaves room for three characters and the terminator.
  EXPECT_EQ(Read("PRETTY_NAME=\"cut to size\"\n", 4), "cut");
}

TEST_F(OsReleaseTest, KeyInsideAnOverlongLineIsIgnored) {
  // The key sits 1102 characters into its line. A reader that takes long lines in pieces must not
  // treat a later piece as a new line.
  const std::string overlong = "X=" + std::string(1100, 'y') + "PRETTY_NAME=\"wrong\"\n";
  EXPECT_EQ(Read(overlong + "PRETTY_NAME=\"right\"\n"), "right");
  EXPECT_EQ(Read(std::string(1022, 'z') + "PRETTY_NAME=\"wrong\"\n"), "<none>");
}

TEST_F(OsReleaseTest, MissingFile) {
  char out[8];
  EXPECT_EQ(SYS_InfoReadOsRelease("/nonexistent/os-release", out, sizeof(out)), -1);
  EXPECT_EQ(SYS_InfoReadOsRelease(nullptr, out, sizeof(out)), -1);
}

}  // namespace
