/*
 * Checks how a processor is identified, named, switched down and reported. Most tests build a
 * record by hand, so their results do not depend on the machine; the tests limited to x86-64 use
 * the real processor. A record passes from Record to SYS_CPUSetName, which fills in the name, and
 * then to SYS_CPUReport, whose log lines CpuLines picks out for comparison. The name has to be set
 * before the report, because the report prints it.
 */
#include "framework/base/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>

#include "framework/base/cfg.h"
#include "tests/base/utils_fixture.h"

namespace {

// Everything not passed in stays zero, including stepping, clock speed and the extension flags, so
// a test sets just what it wants reported. The cpuid field must be 1, because the report treats 0
// as a processor without that instruction.
SYS_CPU_t Record(int32_t vendorId, const char* vendor, int32_t family, int32_t extFamily, int32_t model,
                 int32_t extModel) {
  SYS_CPU_t cpu{};
  cpu.cpuid = 1;
  cpu.vendorId = vendorId;
  snprintf(cpu.vendor, sizeof(cpu.vendor), "%s", vendor);
  cpu.family = family;
  cpu.extFamily = extFamily;
  cpu.model = model;
  cpu.extModel = extModel;
  return cpu;
}

// The table takes the combined family and model, not the raw fields. An exact row wins: AMD 0x19
// with 0x21 has its own name, while 0x7F falls back to the row for the whole family. The vendor is
// part of the key, so Intel's 6, 0x0F under an unknown vendor finds nothing.
TEST(Cpu, ModelTable) {
  struct Case {
    int32_t vendor, family, model;
    const char* name;
  } cases[] = {
      {SYS_CPU_VENDOR_INTEL, 4, 3, "i486DX2"},
      {SYS_CPU_VENDOR_INTEL, 5, 4, "Pentium MMX P55C"},
      {SYS_CPU_VENDOR_INTEL, 6, 7, "Pentium III Katmai/Pentium III Xeon Tanner"},
      {SYS_CPU_VENDOR_INTEL, 6, 0x0F, "Core 2 Duo"},
      {SYS_CPU_VENDOR_INTEL, 6, 0x9E, "Core Kaby Lake/Coffee Lake"},
      {SYS_CPU_VENDOR_INTEL, 6, 0x97, "Core Alder Lake"},
      {SYS_CPU_VENDOR_INTEL, 15, 2, "Pentium 4 Northwood"},
      {SYS_CPU_VENDOR_AMD, 6, 4, "Athlon Thunderbird"},
      {SYS_CPU_VENDOR_AMD, 0x19, 0x21, "Ryzen Zen 3 (Vermeer)"},
      {SYS_CPU_VENDOR_AMD, 0x19, 0x7F, "Ryzen/EPYC Zen 3/Zen 4"},  // family-wide row
      {SYS_CPU_VENDOR_AMD, 0x1A, 0x02, "EPYC Zen 5 (Turin)"},
      {SYS_CPU_VENDOR_INTEL, 0x13, 0x01, nullptr},
      {SYS_CPU_VENDOR_AMD, 5, 4, nullptr},
      {SYS_CPU_VENDOR_UNKNOWN, 6, 0x0F, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = SYS_CPUTableName(c.vendor, c.family, c.model);
    // EXPECT_STREQ accepts null on both sides, and null equals only null, so the rows without a
    // name need no branch of their own.
    EXPECT_STREQ(name, c.name) << c.vendor << " " << c.family << " " << c.model;
  }
}

// The extended model forms the upper four bits: 9 and 0xE give 0x9E. The extended family is added
// to 15: 15 + 0xA = 25, which is 0x19. Where the rule does not apply, the extended field is
// ignored, so Intel family 5 with extended model 1 stays at model 4.
TEST(Cpu, ExtendedFamilyAndModel) {
  struct Case {
    SYS_CPU_t cpu;
    int32_t family, model;
  } cases[] = {
      {Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 6, 0, 0xE, 9), 6, 0x9E},
      {Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 15, 0, 3, 0), 15, 3},
      {Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 5, 0, 4, 1), 5, 4},  // extended model only for 6 and 15
      {Record(SYS_CPU_VENDOR_AMD, "AuthenticAMD", 15, 0xA, 1, 2), 0x19, 0x21},
      {Record(SYS_CPU_VENDOR_AMD, "AuthenticAMD", 6, 0, 0xA, 1), 6, 0xA},  // AMD: only for family 15
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SYS_CPUFamily(&c.cpu), c.family);
    EXPECT_EQ(SYS_CPUModel(&c.cpu), c.model);
  }
}

TEST(Cpu, NameFromTableOrUnknownForm) {
  SYS_CPU_t known = Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 6, 0, 0xF, 0);
  // A hit in the table returns 1 and ignores the brand text passed in.
  EXPECT_EQ(SYS_CPUSetName(&known, "Intel(R) Core(TM)2 CPU"), 1);
  EXPECT_STREQ(known.name, "Core 2 Duo");

  // Family 15 plus extended family 4 gives the 19 in the text. With no table row the call returns
  // 0 and builds a name instead, with the brand text trimmed and put in brackets, or without
  // brackets when it is empty.
  SYS_CPU_t future = Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 15, 4, 1, 0);
  EXPECT_EQ(SYS_CPUSetName(&future, "  Intel(R) Future CPU  "), 0);
  EXPECT_STREQ(future.name, "unknown Intel 19. Generation CPU (Intel(R) Future CPU)");
  EXPECT_EQ(SYS_CPUSetName(&future, ""), 0);
  EXPECT_STREQ(future.name, "unknown Intel 19. Generation CPU");

  // For a vendor that is not recognised the raw vendor text takes the place of the short name. A
  // null brand text is allowed.
  SYS_CPU_t stranger = Record(SYS_CPU_VENDOR_UNKNOWN, "VirtualCPU12", 6, 0, 1, 0);
  SYS_CPUSetName(&stranger, nullptr);
  EXPECT_STREQ(stranger.name, "unknown VirtualCPU12 6. Generation CPU");
}

// /proc/cpuinfo's value of a field of the first processor, or "".
std::string CpuInfo(const std::string& field) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0 && line.find(':') != std::string::npos) {
      // The value follows ": ", so one more character is dropped after the colon. The check for
      // empty is needed because substr(1) on an empty string throws.
      std::string value = line.substr(line.find(':') + 1);
      return value.empty() ? value : value.substr(1);
    }
  return "";
}

#if defined(__x86_64__)
// Compares the detected record with what the Linux kernel reports for the first processor.
TEST(Cpu, DetectsThisMachine) {
  LoggedBase base;
  SYS_CPU_t cpu;
  SYS_CPUDetect(&cpu);
  EXPECT_EQ(cpu.cpuid, 1);
  EXPECT_EQ(strlen(cpu.vendor), 12u);
  EXPECT_EQ(std::string(cpu.vendor), CpuInfo("vendor_id"));
  EXPECT_EQ(std::to_string(SYS_CPUFamily(&cpu)), CpuInfo("cpu family"));
  // The tab is part of the search text, so that "model name" does not match.
  EXPECT_EQ(std::to_string(SYS_CPUModel(&cpu)), CpuInfo("model\t"));
  EXPECT_EQ(std::to_string(cpu.stepping), CpuInfo("stepping"));
  // Every x86-64 processor has MMX, SSE and SSE2.
  EXPECT_EQ(cpu.mmx, 1);
  EXPECT_EQ(cpu.sse, 1);
  EXPECT_EQ(cpu.sse2, 1);
  // SSE includes the MMX extensions, so this flag has to be set wherever SSE is.
  EXPECT_EQ(cpu.mmxExt, 1);
  // Linux lists SSE3 under the name "pni".
  EXPECT_EQ(cpu.sse3, CpuInfo("flags").find(" pni") != std::string::npos ? 1 : 0);
  EXPECT_GT(strlen(cpu.name), 0u);
  // The clock speed differs between machines and moments, so only a plausible range is checked.
  EXPECT_GT(cpu.mhz, 100.0f);
  EXPECT_LT(cpu.mhz, 20000.0f);
}
#endif

class CpuSwitchTest : public testing::Test {
 protected:
  static SYS_CPU_t AllFlags() {
    SYS_CPU_t cpu{};
    cpu.mmx = cpu.mmxExt = cpu.sse = cpu.sse2 = cpu.sse3 = cpu.amd3dnow = cpu.amd3dnowExt = 1;
    return cpu;
  }
  // One digit per flag in a fixed order makes a failure readable: "1011111" means that only mmxExt
  // was cleared. The order must match the strings in the test table.
  static std::string Flags(const SYS_CPU_t& c) {
    return std::to_string(c.mmx) + std::to_string(c.mmxExt) + std::to_string(c.sse) + std::to_string(c.sse2) +
           std::to_string(c.sse3) + std::to_string(c.amd3dnow) + std::to_string(c.amd3dnowExt);
  }
};

// The names "mmx" and "mmxext" share a beginning, as do "sse" and "sse2", so the table also shows
// that a switch is matched whole and not by its start. An unknown switch leaves all flags set.
TEST_F(CpuSwitchTest, EachSwitchClearsOnlyItsFlag) {
  struct Case {
    const char* option;
    const char* flags;  // mmx mmxext sse sse2 sse3 3dnow 3dnowext
  } cases[] = {
      {"-disable-mmx", "0111111"},  {"-disable-mmxext", "1011111"}, {"/disable-sse", "1101111"},
      {"-disable-sse2", "1110111"}, {"-DISABLE-SSE3", "1111011"},   {"-disable-3dnow", "1111101"},
      {"-disable-3dnowext", "1111110"}, {"-disable-everything", "1111111"},
  };
  for (const Case& c : cases) {
    // Each case gets a base of its own, so no switch carries over to the next one.
    LoggedBase base({c.option});
    SYS_CPU_t cpu = AllFlags();
    SYS_CPUApplySwitches(&cpu);
    EXPECT_EQ(Flags(cpu), c.flags) << c.option;
  }
}

TEST_F(CpuSwitchTest, AllSwitchesTogether) {
  LoggedBase base({"-disable-mmx", "-disable-mmxext", "-disable-sse", "-disable-sse2", "-disable-sse3",
                   "-disable-3dnow", "-disable-3dnowext"});
  SYS_CPU_t cpu = AllFlags();
  SYS_CPUApplySwitches(&cpu);
  EXPECT_EQ(Flags(cpu), "0000000");
}

#if defined(__x86_64__)
// The record of SYS_BaseInit honours the switches; a fresh process, because the
// record is detected once per process.
TEST(CpuDeathTest, BaseInitRecordHonoursSwitches) {
  // This style runs the test program anew for the child, whereas the fast style only forks and
  // would inherit a record that was already detected.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only through its exit code, so all conditions are folded into one. The
  // check that sse is still 1 shows that the two switches cleared no more than they name.
  EXPECT_EXIT(
      {
        SYS_CPU_t* cpu = nullptr;
        LoggedBase base({"-disable-sse2", "-disable-mmx"}, &cpu);
        const bool ok = cpu == SYS_GetCPU() && cpu->sse2 == 0 && cpu->mmx == 0 && cpu->sse == 1;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

// Lines of the log that the "[cpu]" report wrote, without their "[file:line:function()]" part.
std::string CpuLines(const std::string& log) {
  // The pattern accepts any source line number, so edits to the reporting code do not break the
  // tests. Group 1 keeps the line feed, which lets the matches be joined into text directly.
  static const std::regex line("\\[cpu\\]\\[cpu-x86\\.cpp:\\d+:SYS_CPUReport\\(\\)\\] ([^\n]*\n)");
  std::string out;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) out += (*it)[1];
  return out;
}

// Family 6 with model 0xF yields the table name on the line with the clock speed. Only flags that
// are set are listed.
TEST(CpuReport, ExactLines) {
  LoggedBase base({"-debug-cpu"});
  SYS_CPU_t cpu = Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 6, 0, 0xF, 0);
  cpu.stepping = 6;
  cpu.mhz = 2133.5f;
  cpu.mmx = cpu.sse = cpu.amd3dnowExt = 1;
  SYS_CPUSetName(&cpu, nullptr);
  SYS_CPUReport(&cpu);
  EXPECT_EQ(CpuLines(base.Log()),
            "--- CPU\n"
            "Vendor:   GenuineIntel\n"
            "Type:     0\n"
            "Family:   6 (ext: 0)\n"
            "Model:    15 (ext: 0)\n"
            "Stepping: 6\n"
            "Core 2 Duo 2133.50 MHz\n"
            "[mmx] [sse] [3dnowext]\n");
}

// Family 15 plus 0x30, which is 48, gives the 63 in the name. The first check uses rfind with
// position 0, which tests for a prefix: the heading must be the very first line.
TEST(CpuReport, UnknownProcessorAndNoExtensions) {
  LoggedBase base({"-debug-cpu"});
  SYS_CPU_t cpu = Record(SYS_CPU_VENDOR_AMD, "AuthenticAMD", 15, 0x30, 0, 0);
  SYS_CPUSetName(&cpu, nullptr);
  SYS_CPUReport(&cpu);
  const std::string lines = CpuLines(base.Log());
  EXPECT_EQ(lines.rfind("unknown AMD CPU:\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("unknown AMD 63. Generation CPU 0.00 MHz\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\ninstruction set extensions not found.\n"), std::string::npos) << lines;
}

TEST(CpuReport, NoCpuidAndHiddenWithoutSwitch) {
  {
    LoggedBase base({"-debug-cpu"});
    // A zeroed record has cpuid 0, so the report consists of this single line.
    SYS_CPU_t none{};
    SYS_CPUReport(&none);
    EXPECT_EQ(CpuLines(base.Log()), "This processor dosent have CPUID instruction.\n");
  }
  // Without the -debug-cpu switch the same kind of record writes nothing. The block above has
  // ended its base by then.
  LoggedBase quiet;
  SYS_CPU_t cpu = Record(SYS_CPU_VENDOR_INTEL, "GenuineIntel", 6, 0, 0xF, 0);
  SYS_CPUReport(&cpu);
  EXPECT_EQ(CpuLines(quiet.Log()), "");
}

}  // namespace
