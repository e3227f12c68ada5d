/*
 * Checks the tracked allocator: zero fill, live and total counters, resizing, the text reports,
 * refusal of a second release, and huge page use for large blocks. Counts are compared with a
 * value taken at the start of the test, because a running framework may hold blocks of its own.
 * Release and resize take the address of the caller's pointer, so they can clear or replace it.
 * Tests that read a report, dump or log create a TempDir before the BaseRun, which makes the files
 * land in that folder and lets the folder outlive the run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <vector>

#include "framework/base/mem.h"
#include "tests/support/base_run.h"

namespace {

TEST(Memory, BlocksAreZeroedAndSizeZeroGivesNull) {
  BaseRun run({});
  int32_t before = SYS_MemCount(nullptr);
  // A request for zero bytes yields null and is not counted, so there is nothing to release
  // afterwards.
  EXPECT_EQ(SYS_MemGet(0, "nothing"), nullptr);
  EXPECT_EQ(SYS_MemCount(nullptr), before);
  auto* block = static_cast<unsigned char*>(SYS_MemGet(64, "zeroed"));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
  EXPECT_EQ(SYS_MemSize(block), 64);
  SYS_MemFree(&block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(SYS_MemCount(nullptr), before);
}

// A block handed out without its zero fill keeps all the bookkeeping of a zeroed one:
// counted, sized, named in the report, released once.
TEST(Memory, UnfilledBlocksAreTrackedLikeZeroedOnes) {
  TempDir dir;
  BaseRun run({});
  const int32_t before = SYS_MemCount(nullptr);
  // The total is read as a difference, since startup may already have allocated blocks.
  const uint64_t made = SYS_MemAllocations();
  EXPECT_EQ(_SYS_MemGetUnfilled(0, "mem_test.cpp", 1, "nothing"), nullptr);
  // File and line are ordinary arguments here, which is why the report below shows exactly
  // "[mem_test.cpp:7]".
  auto* block = static_cast<unsigned char*>(_SYS_MemGetUnfilled(100, "mem_test.cpp", 7, "read target"));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xab, 100);
  EXPECT_EQ(SYS_MemSize(block), 100);
  EXPECT_EQ(SYS_MemCount(nullptr), before + 1);
  EXPECT_EQ(SYS_MemAllocations() - made, 1u);
  SYS_MemInfo("report.txt");
  EXPECT_NE(ReadText("report.txt").find("[mem_test.cpp:7] read target -> 100 bytes\n"), std::string::npos);
  SYS_MemFree(&block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(SYS_MemCount(nullptr), before);
}

// The allocation counter sees blocks that were released again, which the live count cannot.
TEST(Memory, AllocationCounterCountsReleasedBlocksToo) {
  BaseRun run({});
  const uint64_t before = SYS_MemAllocations();
  const int32_t live = SYS_MemCount(nullptr);
  for (int i = 0; i < 3; ++i) {
    void* block = SYS_MemGet(16, "short-lived");
    SYS_MemFree(&block);
  }
  void* grown = SYS_MemGet(8, "grown");
  SYS_MemRealloc(&grown, 4096, "grown");
  SYS_MemFree(&grown);
  EXPECT_EQ(SYS_MemGet(0, "nothing"), nullptr);
  EXPECT_EQ(SYS_MemCount(nullptr), live);
  // Three short-lived blocks, the 8-byte block and its resize make 3 + 1 + 1 = 5. A resize counts
  // as an allocation, while the request for zero bytes does not.
  EXPECT_EQ(SYS_MemAllocations() - before, 5u);
}

TEST(Memory, ReportListsNewestFirstWithTotal) {
  TempDir dir;
  BaseRun run({});
  int32_t before = SYS_MemCount(nullptr);
  void* older = SYS_MemGet(10, "older block");
  void* newer = SYS_MemGet(20, "newer block");
  SYS_MemInfo("report.txt");
  std::string report = ReadText("report.txt");
  EXPECT_EQ(report.rfind("\n--- Tarnwick memory manager\n--- started : ", 0), 0u) << report;
  // The two positions are compared below: the newer block has to stand earlier in the report than
  // the older one.
  size_t newerAt = report.find("] newer block -> 20 bytes\n");
  size_t olderAt = report.find("] older block -> 10 bytes\n");
  ASSERT_NE(newerAt, std::string::npos) << report;
  ASSERT_NE(olderAt, std::string::npos);
  EXPECT_LT(newerAt, olderAt);
  EXPECT_TRUE(std::regex_search(report, std::regex("\\[mem_test\\.cpp:\\d+\\] newer block")));
  EXPECT_NE(report.find("Unreleased memory:\n\n"), std::string::npos);
  EXPECT_EQ(before + 2, SYS_MemCount(nullptr));
  SYS_MemFree(&older);
  SYS_MemFree(&newer);
}

TEST(Memory, LeakReportAtShutdownWithNoLeaks) {
  TempDir dir;
  BaseRun run({"-debug-memleak", "-mf", "leaks.txt"});
  // Done ends the run while the test is still going, so the leak report exists before it is read.
  run.Done();
  std::string report = ReadText("leaks.txt");
  EXPECT_NE(report.find("No memory allocated.\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n\nTotal: 0 bytes\n---\n"), std::string::npos);
}

TEST(Memory, LeakReportNamesTheLeak) {
  TempDir dir;
  BaseRun run({"-debug-memleak"});
  // The pointer is dropped, so the block is still live when Done writes the report. The total of
  // 33 bytes also proves that no other block was left over.
  SYS_MemGet(33, "forgotten");
  run.Done();
  std::string report = ReadText("debug.memleaks");
  EXPECT_NE(report.find("] forgotten -> 33 bytes\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Total: 33 bytes"), std::string::npos);
}

TEST(Memory, DoubleReleaseIsReportedAndIgnored) {
  TempDir dir;
  BaseRun run({"-v"});
  void* block = SYS_MemGet(16, "twice");
  // SYS_MemFree clears the pointer it is given, so a second variable has to keep the old address
  // for the repeated release.
  void* copy = block;
  SYS_MemFree(&block);
  int32_t count = SYS_MemCount(nullptr);
  SYS_MemFree(&copy);
  EXPECT_EQ(SYS_MemCount(nullptr), count);
  EXPECT_NE(copy, nullptr) << "a refused release leaves the slot alone";
  // The log is read while the run is still active, so the messages must have reached the file
  // before shutdown.
  std::string log = ReadText("debug.log");
  EXPECT_NE(log.find("!!! Already released or corrupted memory area: 0x"), std::string::npos) << log;
  EXPECT_NE(log.find("!!!  - SYS_MemFree position: [mem_test.cpp:"), std::string::npos);
  EXPECT_NE(log.find("!!!  - SYS_MemGet info: '[mem_test.cpp:"), std::string::npos);
}

TEST(MemoryDeathTest, DoubleReleaseWithDfreeExitsWithOne) {
  TempDir dir;
  // The statement runs in a child process, so the exit does not end the test program. Both the
  // exit code and the text on standard error have to match.
  EXPECT_EXIT(
      {
        BaseRun run({"-debug-dfree"});
        void* block = SYS_MemGet(16, "twice");
        void* copy = block;
        SYS_MemFree(&block);
        SYS_MemFree(&copy);
      },
      testing::ExitedWithCode(1), "Memory handler already released, or corrupted.");
}

TEST(Memory, ReallocKeepsContentAndResizes) {
  BaseRun run({});
  auto* block = static_cast<char*>(SYS_MemGet(8, "grow"));
  memcpy(block, "abcdefgh", 8);
  ASSERT_NE(SYS_MemRealloc(&block, 4, "shrink"), nullptr);
  EXPECT_EQ(SYS_MemSize(block), 4);
  EXPECT_EQ(std::string(block, 4), "abcd");
  ASSERT_NE(SYS_MemRealloc(&block, 100, "grow"), nullptr);
  EXPECT_EQ(std::string(block, 4), "abcd");
  // The last byte of the grown block reads zero, so growth does not expose old memory there.
  EXPECT_EQ(block[99], 0);
  // Resizing to zero acts as a release: it returns null and clears the caller's pointer.
  EXPECT_EQ(SYS_MemRealloc(&block, 0, "gone"), nullptr);
  EXPECT_EQ(block, nullptr);
  // A pointer that holds null is accepted and gets a new block. A null address for the pointer
  // itself, tried at the end, gives null because there is nowhere to store a result.
  char* fresh = nullptr;
  ASSERT_NE(SYS_MemRealloc(&fresh, 5, "fresh"), nullptr);
  EXPECT_EQ(SYS_MemSize(fresh), 5);
  SYS_MemFree(&fresh);
  EXPECT_EQ(SYS_MemRealloc(nullptr, 5, "no slot"), nullptr);
}

TEST(Memory, StrDupInfoStaysWithin31Characters) {
  TempDir dir;
  BaseRun run({});
  char* copy = SYS_StrDup(std::string(300, 'q').c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(strlen(copy), 300u);
  SYS_MemInfo("r.txt");
  std::string report = ReadText("r.txt");
  std::smatch line;
  // The size is 300 characters plus the terminator. The first group captures the whole label,
  // position and "StrDup: " included, so the 31-character limit leaves room for just a few of the
  // 300 letters.
  ASSERT_TRUE(std::regex_search(report, line, std::regex("\n(\\[mem_test[^\n]*StrDup: q*) -> 301 bytes\n")));
  EXPECT_EQ(line[1].length(), 31);
  SYS_MemFree(&copy);
  EXPECT_EQ(SYS_StrDup(nullptr), nullptr);
}

TEST(Memory, DumpWritesTheBlock) {
  TempDir dir;
  BaseRun run({});
  auto* block = static_cast<char*>(SYS_MemGet(5, "dumped"));
  memcpy(block, "hello", 5);
  SYS_MemDump(block);
  bool found = false;
  // The dump's file name is not fixed, so the folder is searched for its ".memdump" part. The
  // content must be the five bytes of the block with no terminator added.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().string().find(".memdump") == std::string::npos) continue;
    found = true;
    EXPECT_EQ(ReadText(entry.path()), "hello");
  }
  EXPECT_TRUE(found);
  SYS_MemFree(&block);
}

// Large blocks share huge pages with their neighbours, which the allocator makes out of
// the small pages already there: every neighbour keeps its bytes, and a zero-filled block
// that reuses released memory is zero all the same.
TEST(Memory, LargeBlocksKeepTheirNeighboursAndZeroFill) {
  BaseRun run({});
  // Eight of these blocks take 2400 KB, more than one huge page of 2 MB, so neighbours are likely
  // to share one.
  constexpr int32_t kBytes = 300 * 1024;
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 8; ++i) {
    auto* block = static_cast<unsigned char*>(i % 2 ? SYS_MemGet(kBytes, "large")
                                                    : _SYS_MemGetUnfilled(kBytes, "mem_test.cpp", 1, "large"));
    ASSERT_NE(block, nullptr);
    // Each block gets its own value, 0x40 to 0x47, so bytes that leak from one block into another
    // show up as a mismatch.
    memset(block, 0x40 + i, kBytes);
    blocks.push_back(block);
  }
  // A step of 4093 is just under 4096, so each full 4 KB page inside a block is sampled at least
  // once without reading all its bytes.
  for (size_t i = 0; i < blocks.size(); ++i)
    for (int32_t at = 0; at < kBytes; at += 4093) ASSERT_EQ(blocks[i][at], 0x40 + i) << "block " << i << " byte " << at;
  // Releasing the even blocks leaves holes between live neighbours, which the next requests can
  // reuse.
  for (size_t i = 0; i < blocks.size(); i += 2) SYS_MemFree(&blocks[i]);
  // The sizes fit a hole exactly, fill half of one, and exceed a single one. The old fill values
  // were never zero, so a skipped clear on reused memory would be seen.
  for (int32_t size : {kBytes, kBytes / 2, 2 * kBytes}) {
    auto* zeroed = static_cast<unsigned char*>(SYS_MemGet(size, "zeroed again"));
    ASSERT_NE(zeroed, nullptr);
    for (int32_t at = 0; at < size; ++at) ASSERT_EQ(zeroed[at], 0) << "size " << size << " byte " << at;
    SYS_MemFree(&zeroed);
  }
  // The odd blocks lived through the releases and the zero fills around them and must still hold
  // their own values.
  for (size_t i = 1; i < blocks.size(); i += 2) {
    for (int32_t at = 0; at < kBytes; at += 4093) ASSERT_EQ(blocks[i][at], 0x40 + i) << "block " << i << " byte " << at;
    SYS_MemFree(&blocks[i]);
  }
}

// The flags of the mapping that holds an address, from /proc/self/smaps ("" when none).
std::string MappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long first = 0, end = 0;
    char dash = 0;
    // A mapping starts with a line such as "7f00-7fff r--p". Attribute lines fail the three-part
    // match or the dash test, so "inside" keeps its value until the next mapping begins. The end
    // address is exclusive.
    if (std::sscanf(line.c_str(), "%lx%c%lx", &first, &dash, &end) == 3 && dash == '-')
      inside = first <= at && at < end;
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

// A block of a few hundred kilobytes asks for huge pages over itself.
TEST(Memory, LargeBlocksAskForHugePages) {
  // Kernels built without transparent huge pages lack this file, and then there is no flag to look
  // for.
  if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0) GTEST_SKIP() << "no huge pages here";
  BaseRun run({});
  void* large = SYS_MemGet(512 * 1024, "large");
  ASSERT_NE(large, nullptr);
  // The middle is tested because the edges of the block may lie outside the aligned range that
  // huge pages can cover.
  const auto middle = static_cast<char*>(large) + 256 * 1024;
  // sbrk(0) is the top of the program's heap. A block at or above it came from elsewhere, so the
  // test is skipped. It is released first, since GTEST_SKIP returns at once.
  if (reinterpret_cast<uintptr_t>(middle) >= reinterpret_cast<uintptr_t>(sbrk(0))) {
    SYS_MemFree(&large);
    GTEST_SKIP() << "the allocator in use is not the program's heap";
  }
  // "hg" is the kernel's mark for a mapping that was advised to use huge pages.
  EXPECT_NE(MappingFlags(middle).find(" hg"), std::string::npos) << MappingFlags(middle);
  SYS_MemFree(&large);
}

TEST(Memory, PhysicalMemoryIsReported) {
  EXPECT_GT(SYS_MemTotalBytes(), 0u);
  EXPECT_GT(SYS_MemAvailBytes(), 0u);
  EXPECT_LE(SYS_MemAvailBytes(), SYS_MemTotalBytes());
  EXPECT_GT(SYS_MemTotal(), 0u);
}

}  // namespace
