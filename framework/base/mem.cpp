// Tracked memory. Each block has a header in front of the caller's data: a
// live marker, the requested size, links into the live list (newest first) and
// an info text "[file:line] purpose". The list gives the leak report, block
// dumps and the detection of double or foreign releases.
#include "framework/base/mem.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/base/cfg.h"
#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/platform.h"

namespace {

constexpr uint32_t kLiveMarker = 0x4D454D21u;  // "MEM!"
constexpr size_t kInfoSize = 32;

struct alignas(16) BlockHeader {
  uint32_t marker;
  int32_t size;
  BlockHeader* newer;
  BlockHeader* older;
  char info[kInfoSize];
};

struct MemSwitches {
  bool logAllocations = false;
  bool leakReport = false;
  bool stopOnBadFree = false;
  char* reportName = nullptr;
};

std::mutex listLock;
BlockHeader* newest = nullptr;
// Headers of the live blocks: a release is checked here before its header is touched,
// so that a double or foreign release never reads memory that is not ours.
std::unordered_set<const BlockHeader*>* liveBlocks = nullptr;
// Info texts of recently released blocks, for the double-release message.
std::unordered_map<const BlockHeader*, std::string>* releasedInfo = nullptr;
constexpr size_t kReleasedInfoLimit = 4096;
MemSwitches switches;
thread_local bool loggingAllocation = false;

BlockHeader* HeaderOf(const void* data) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - sizeof(BlockHeader));
}

void* DataOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + sizeof(BlockHeader); }

void EnsureTables() {
  if (!liveBlocks) liveBlocks = new std::unordered_set<const BlockHeader*>();
  if (!releasedInfo) releasedInfo = new std::unordered_map<const BlockHeader*, std::string>();
}

void LinkBlock(BlockHeader* header) {
  std::lock_guard<std::mutex> guard(listLock);
  EnsureTables();
  header->older = newest;
  if (newest) newest->newer = header;
  newest = header;
  liveBlocks->insert(header);
  releasedInfo->erase(header);
}

void UnlinkLocked(BlockHeader* header) {
  if (header->newer) header->newer->older = header->older;
  if (header->older) header->older->newer = header->newer;
  if (newest == header) newest = header->older;
  header->newer = header->older = nullptr;
  liveBlocks->erase(header);
  if (releasedInfo->size() >= kReleasedInfoLimit) releasedInfo->clear();
  releasedInfo->emplace(header, std::string(header->info));
}

void ReportBadRelease(const BlockHeader* header, uint32_t markerFound, const std::string& info, const char* file,
                      int32_t line) {
  SYS_DbgPrintf(0,
                "\n!!! Already released or corrupted memory area: 0x%lx\n!!!  - data: 0x%08x\n!!!  - SYS_MemFree "
                "position: [%s:%d]\n!!!  - SYS_MemGet info: '%s'\n\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(header)), markerFound,
                file ? file : "", line, info.c_str());
  if (switches.stopOnBadFree) {
    SYS_ShowMessageBox("error...", "Memory handler already released, or corrupted.");
    std::exit(1);
  }
}

// Unlinks a block after checking that it is live; false (and a report) otherwise.
bool TakeLiveBlock(BlockHeader* header, const char* file, int32_t line) {
  uint32_t markerFound = 0;
  std::string info;
  {
    std::lock_guard<std::mutex> guard(listLock);
    EnsureTables();
    if (liveBlocks->count(header) && header->marker == kLiveMarker) {
      UnlinkLocked(header);
      header->marker = 0;
      return true;
    }
    if (liveBlocks->count(header)) {
      markerFound = header->marker;
      info.assign(header->info, strnlen(header->info, kInfoSize));
    } else if (auto it = releasedInfo->find(header); it != releasedInfo->end()) {
      info = it->second;
    }
  }
  ReportBadRelease(header, markerFound, info, file, line);
  return false;
}

void FormatInfo(char* info, const char* file, int32_t line, const char* purpose) {
  snprintf(info, kInfoSize, "[%s:%d] %s", file ? file : "", line, purpose ? purpose : "");
}

void WriteReport(FILE* out) {
  std::lock_guard<std::mutex> guard(listLock);
  if (!newest) {
    fputs("No memory allocated.\n", out);
    fprintf(out, "\n\nTotal: %u bytes\n---\n", 0u);
    return;
  }
  fputs("Unreleased memory:\n\n", out);
  uint32_t total = 0;
  for (const BlockHeader* block = newest; block; block = block->older) {
    fprintf(out, "%s -> %d bytes\n", block->info, block->size);
    total += static_cast<uint32_t>(block->size);
  }
  fprintf(out, "\n\nTotal: %u bytes\n---\n", total);
}

}  // namespace

std::atomic<uint64_t> allocationsMade{0};

namespace {

// Fresh memory costs a page fault per page at its first touch, and on a virtual machine
// with shadow page tables a 4 KiB fault costs several microseconds: filling a new array of
// a hundred megabytes in small pages takes ten times as long as copying it. Blocks of
// 64 KiB and more therefore go on huge pages (one fault per 2 MiB):
// - below 32 MiB the program's heap hands them out (where glibc would put them anyway once
//   its first large block is released), with a large top so that the 2 MiB areas around
//   them lie inside the heap's mapping, which a huge page needs;
// - inside the heap, the 2 MiB areas up to the end of the block are advised and made huge
//   pages at once (the allocator has already written its own headers there, and an area
//   with small pages in it would otherwise stay small); neighbouring blocks share them, and
//   their data stays as it is;
// - a block anywhere else (a mapping of its own) is advised only over the 2 MiB pages that
//   lie inside it, so that nothing around it is touched.
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr uintptr_t kSmallPage = 4096;
constexpr size_t kHugePageBlock = size_t(64) << 10;
constexpr size_t kOwnMapping = size_t(32) << 20;  // the largest threshold glibc itself would choose
constexpr size_t kHeapTopPad = size_t(16) << 20;
constexpr size_t kHeapTrim = 2 * kOwnMapping;  // what glibc settles on after its first large release
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

uintptr_t roundDown(uintptr_t value, uintptr_t unit) { return value & ~(unit - 1); }
uintptr_t roundUp(uintptr_t value, uintptr_t unit) { return roundDown(value + unit - 1, unit); }

// Below advisedEnd the heap's 2 MiB areas are advised and collapsed already.
std::atomic<uintptr_t> advisedEnd{0};

void tuneHeapOnce() {
  static const bool tuned = [] {
    mallopt(M_MMAP_THRESHOLD, int(kOwnMapping));
    mallopt(M_TOP_PAD, int(kHeapTopPad));
    mallopt(M_TRIM_THRESHOLD, int(kHeapTrim));
    return true;
  }();
  (void)tuned;
}

// The first address of the program's heap, which runs from there to the program break
// ("[heap]" in /proc/self/maps); 0 when it cannot be told.
uintptr_t heapFloor() {
  static const uintptr_t floor = [] {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return uintptr_t(0);
    uintptr_t start = 0;
    char line[512];
    while (!start && fgets(line, sizeof line, maps))
      if (strstr(line, "[heap]")) start = uintptr_t(strtoull(line, nullptr, 16));
    fclose(maps);
    return start;
  }();
  return floor;
}

void advise(uintptr_t first, uintptr_t end, int advice) {
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);  // advice only
}

// Advises the heap's areas from where the advice ends up to those the block touches (the
// heap grows upwards; areas it gave back are advised again when it grows over them).
void adviseHeap(uintptr_t end, uintptr_t heapEnd) {
  const uintptr_t from = std::min(advisedEnd.load(std::memory_order_relaxed), roundDown(heapEnd, kHugePage));
  const uintptr_t first = std::max(roundDown(from, kSmallPage), heapFloor());
  const uintptr_t last = std::min(roundUp(end, kHugePage), roundDown(heapEnd, kSmallPage));
  if (last <= first) return;
  advise(first, last, MADV_HUGEPAGE);
  advise(first, last, MADV_COLLAPSE);  // the kernel takes the whole 2 MiB areas of the range
  advisedEnd.store(std::max(roundDown(last, kHugePage), first), std::memory_order_relaxed);
}

void adviseHugePages(void* block, size_t bytes) {
  if (bytes < kHugePageBlock) return;
  const auto start = reinterpret_cast<uintptr_t>(block), end = start + bytes;
  const auto heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
  if (heapFloor() && start >= heapFloor() && end <= heapEnd) {
    adviseHeap(end, heapEnd);
    return;
  }
  advise(roundUp(start, kHugePage), roundDown(end, kHugePage), MADV_HUGEPAGE);
}

void* trackedBlock(int32_t size, bool zeroFilled, const char* file, int32_t line, const char* purpose) {
  if (size <= 0) return nullptr;
  const size_t bytes = sizeof(BlockHeader) + static_cast<size_t>(size);
  if (bytes >= kHugePageBlock) tuneHeapOnce();
  auto* header = static_cast<BlockHeader*>(zeroFilled ? calloc(1, bytes) : malloc(bytes));
  if (!header) return nullptr;
  adviseHugePages(header, bytes);
  allocationsMade.fetch_add(1, std::memory_order_relaxed);
  *header = BlockHeader{};
  header->marker = kLiveMarker;
  header->size = size;
  FormatInfo(header->info, SYS_SourceName(file), line, purpose);
  void* data = DataOf(header);
  // Logging allocates a time string itself; the guard keeps that from logging again.
  if (switches.logAllocations && !loggingAllocation) {
    loggingAllocation = true;
    SYS_LOG(SYS_LOG_VERBOSE, "[mem]", " - allocated: 0x%lx '%s'\n",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)), purpose ? purpose : "");
    loggingAllocation = false;
  }
  LinkBlock(header);
  return data;
}

}  // namespace

void* _SYS_MemGet(int32_t size, const char* file, int32_t line, const char* purpose) {
  return trackedBlock(size, true, file, line, purpose);
}

void* _SYS_MemGetUnfilled(int32_t size, const char* file, int32_t line, const char* purpose) {
  return trackedBlock(size, false, file, line, purpose);
}

int32_t _SYS_MemFree(void* slot, const char* file, int32_t line) {
  if (!slot) return 0;
  void** pointer = static_cast<void**>(slot);
  if (!*pointer) return 0;
  BlockHeader* header = HeaderOf(*pointer);
  if (!TakeLiveBlock(header, SYS_SourceName(file), line)) return 0;
  free(header);
  *pointer = nullptr;
  return 0;
}

void* _SYS_MemRealloc(void* slot, int32_t size, const char* file, int32_t line, const char* purpose) {
  if (!slot) return nullptr;
  void** pointer = static_cast<void**>(slot);
  if (size <= 0) {
    _SYS_MemFree(slot, file, line);
    return nullptr;
  }
  if (!*pointer) {
    *pointer = _SYS_MemGet(size, file, line, purpose);
    return *pointer;
  }
  void* fresh = _SYS_MemGet(size, file, line, purpose);
  if (!fresh) return errFailNull(SYS_ERR_NO_MEMORY);
  int32_t oldSize = SYS_MemSize(*pointer);
  if (oldSize > 0) memcpy(fresh, *pointer, static_cast<size_t>(std::min(oldSize, size)));
  _SYS_MemFree(slot, file, line);
  *pointer = fresh;
  return fresh;
}

char* _SYS_StrDup(const char* text, const char* file, int32_t line) {
  if (!text) return nullptr;
  char purpose[kInfoSize];
  snprintf(purpose, sizeof purpose, "StrDup: %s", text);
  size_t length = strlen(text);
  if (length >= 0x7fffffff) return nullptr;
  auto* copy = static_cast<char*>(_SYS_MemGet(static_cast<int32_t>(length + 1), file, line, purpose));
  if (copy) memcpy(copy, text, length);
  return copy;
}

int32_t SYS_MemSize(const void* block) {
  if (!block) return errFail(SYS_ERR_INVALID);
  return HeaderOf(block)->size;
}

void SYS_MemDump(const void* block) {
  if (!block) {
    errSetLastError(SYS_ERR_INVALID);
    return;
  }
  const BlockHeader* header = HeaderOf(block);
  char name[kInfoSize + 16];
  snprintf(name, sizeof name, "%s.memdump", header->info);
  // The info text may hold characters a file name cannot.
  std::replace(name, name + strlen(name), '/', '_');
  FILE* out = fopen(name, "wb+");
  if (!out) {
    errSetLastError(SYS_ERR_CREATE);
    return;
  }
  fwrite(block, 1, static_cast<size_t>(header->size), out);
  fclose(out);
}

void SYS_MemInfo(const char* fileName) {
  const char* name = fileName ? fileName : "debug.memleaks";
  SYS_LOG(SYS_LOG_VERBOSE, "[mem]", "dump allocation list to '%s'.\n", name);
  FILE* out = fopen(name, "wt+");
  if (!out) {
    errSetLastError(SYS_ERR_CREATE);
    return;
  }
  fputs("\n--- Tarnwick memory manager\n", out);
  char* now = SYS_TimeString();
  fprintf(out, "--- started : %s\n", now ? now : "");
  SYS_MemFree(&now);
  fputs("\n", out);
  WriteReport(out);
  fclose(out);
}

uint64_t SYS_MemTotalBytes() {
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

uint64_t SYS_MemAvailBytes() {
  // MemAvailable counts reclaimable caches too, which is what "available" means to a user.
  FILE* meminfo = fopen("/proc/meminfo", "r");
  if (meminfo) {
    char line[256];
    unsigned long long kb = 0;
    while (fgets(line, sizeof line, meminfo))
      if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
    fclose(meminfo);
    if (kb) return kb * 1024ull;
  }
  struct sysinfo info{};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

// The 32-bit byte counts saturate on machines with 4 GiB or more.
uint32_t SYS_MemTotal() { return static_cast<uint32_t>(std::min<uint64_t>(SYS_MemTotalBytes(), 0xFFFFFFFFull)); }
uint32_t SYS_MemAvail() { return static_cast<uint32_t>(std::min<uint64_t>(SYS_MemAvailBytes(), 0xFFFFFFFFull)); }

void SYS_MemInit() {
  switches.logAllocations = SYS_CfgGet("debug-memalloc", SYS_CFG_FLAG) == 1;
  switches.leakReport = SYS_CfgGet("debug-memleak", SYS_CFG_FLAG) == 1;
  switches.stopOnBadFree = SYS_CfgGet("debug-dfree", SYS_CFG_FLAG) == 1;
  const char* reportName = SYS_CfgGetText("mf");
  SYS_MemFree(&switches.reportName);
  switches.reportName = SYS_StrDup(reportName ? reportName : "debug.memleaks");
}

void SYS_MemReportLeaks() {
  if (!switches.leakReport) return;
  switches.leakReport = false;
  // The report must not list its own file name's copy.
  std::string name = switches.reportName ? switches.reportName : "debug.memleaks";
  SYS_MemFree(&switches.reportName);
  SYS_MemInfo(name.c_str());
}

void SYS_MemDone() {
  SYS_MemReportLeaks();
  SYS_MemFree(&switches.reportName);
  errClear();
  switches = MemSwitches{};
  std::lock_guard<std::mutex> guard(listLock);
  while (newest) {
    BlockHeader* block = newest;
    newest = block->older;
    block->marker = 0;
    free(block);
  }
  if (liveBlocks) liveBlocks->clear();
  if (releasedInfo) releasedInfo->clear();
}

uint64_t SYS_MemAllocations() { return allocationsMade.load(std::memory_order_relaxed); }

int32_t SYS_MemCount(uint32_t* totalBytes) {
  std::lock_guard<std::mutex> guard(listLock);
  int32_t count = 0;
  uint32_t total = 0;
  for (const BlockHeader* block = newest; block; block = block->older) {
    ++count;
    total += static_cast<uint32_t>(block->size);
  }
  if (totalBytes) *totalBytes = total;
  return count;
}
