// System report: operating-system type (uname), distribution (os-release), kernel version
// (uname release) and physical memory (mem). The strings are computed once, handed out by
// SYS_GetString and released by SYS_InfoDone at base shutdown.
#include "framework/base/info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/base/cpu.h"
#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

// Collects facts about the host once and serves them as C strings. Whichever of SYS_DetectSystem
// and SYS_GetString runs first fills the three heap strings through DetectStrings, and later calls
// reuse them. This lock covers filling and releasing them. Callers get the stored pointers, not
// copies. Processor facts come from SYS_GetCPU on each request instead.
std::mutex g_lock;
char* g_osType = nullptr;
char* g_distrib = nullptr;
char* g_kernel = nullptr;
// Rewritten by each clock request, so an earlier result changes with it.
char g_mhzText[32];

std::string OsType(const utsname& uts) {
  if (strcmp(uts.sysname, "Linux") == 0) return "GNU/Linux";
  return uts.sysname[0] ? uts.sysname : "unknown";
}

// Both numbers are required: "6.8.0-45-generic" gives "6.8", while a bare "6" gives "unknown".
std::string KernelVersion(const utsname& uts) {
  int major = 0, minor = 0;
  if (sscanf(uts.release, "%d.%d", &major, &minor) != 2) return "unknown";
  char text[32];
  snprintf(text, sizeof(text), "%d.%d", major, minor);
  return text;
}

std::string Distribution() {
  char name[256];
  // The first file with a non-empty name wins; an empty one moves on to the next path.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    if (SYS_InfoReadOsRelease(path, name, sizeof(name)) == 0 && name[0]) return name;
  return "unknown";
}

// Computes the strings once; they stay until SYS_InfoDone.
void DetectStrings() {
  std::lock_guard<std::mutex> lock(g_lock);
  // g_osType doubles as the "already computed" mark for all three strings.
  if (g_osType) return;
  utsname uts{};
  const bool haveUname = uname(&uts) == 0;
  // Copied to the heap because the temporary std::string dies at the end of the statement.
  g_osType = SYS_StrDup(haveUname ? OsType(uts).c_str() : "unknown");
  g_distrib = SYS_StrDup(Distribution().c_str());
  g_kernel = SYS_StrDup(haveUname ? KernelVersion(uts).c_str() : "unknown");
}

// Value of an os-release assignment: quotes removed, backslash escapes resolved.
void Unquote(const char* value, char* out, int32_t size) {
  char quote = (*value == '"' || *value == '\'') ? *value++ : 0;
  int32_t w = 0;
  // Stopping at size - 1 keeps room for the terminator, so size must be at least 1.
  for (; *value && *value != '\n' && *value != '\r' && w < size - 1; ++value) {
    if (quote && *value == quote) break;
    // Skipping the backslash here takes the escaped character in the same round, so an escaped
    // quote does not end the value: "A \"B\"" yields A "B". Inside single quotes or without
    // quotes, backslashes stay.
    if (quote == '"' && *value == '\\' && value[1]) ++value;
    out[w++] = *value;
  }
  out[w] = 0;
}

}  // namespace

int32_t SYS_InfoReadOsRelease(const char* path, char* out, int32_t size) {
  if (!path || !out || size <= 0) return -1;
  // A failure from here on leaves out as an empty string.
  out[0] = 0;
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  static const char key[] = "PRETTY_NAME=";
  char line[1024];
  bool found = false, lineStart = true;
  while (!found && fgets(line, sizeof(line), f)) {
    // Only the start of a physical line may hold the key; the rest of an overlong line is not.
    const bool atStart = lineStart;
    // fgets takes at most 1023 characters, so a 1500-character line comes in two chunks and the
    // second is no line start.
    lineStart = strchr(line, '\n') != nullptr;
    if (!atStart || strncmp(line, key, sizeof(key) - 1) != 0) continue;
    // The key is 12 characters without its terminator, so the value starts at line + 12.
    Unquote(line + sizeof(key) - 1, out, size);
    found = true;
  }
  fclose(f);
  return found ? 0 : -1;
}

void SYS_DetectSystem() {
  errClear();
  DetectStrings();
  const int32_t level = SYS_VERBOSE(sys_dbg.info);
  SYS_LOG(level, "[info]", "OS type: %s\n", g_osType);
  SYS_LOG(level, "[info]", "Distrib: %s\n", g_distrib);
  SYS_LOG(level, "[info]", "Kernel version: %s\n", g_kernel);
  // Dividing before the cast keeps the number small: 8 GiB is 8388608 KB, while its byte count
  // would not fit 32 bits.
  SYS_LOG(level, "[info]", "Total memory: %u KB\n", static_cast<unsigned>(SYS_MemTotalBytes() / 1024));
  SYS_LOG(level, "[info]", "Free memory: %u KB\n", static_cast<unsigned>(SYS_MemAvailBytes() / 1024));
}

const char* SYS_GetString(int32_t what) {
  errClear();
  switch (what) {
    case SYS_INFO_OS:
    case SYS_INFO_DISTRIB:
    case SYS_INFO_KERNEL:
      // Computes on demand, so no earlier SYS_DetectSystem call is needed.
      DetectStrings();
      return what == SYS_INFO_OS ? g_osType : what == SYS_INFO_DISTRIB ? g_distrib : g_kernel;
    case SYS_INFO_CPU_NAME:
      return SYS_GetCPU()->name;
    case SYS_INFO_CPU_MHZ:
      // The text starts with a space: 3400 gives " 3400.00 MHz".
      snprintf(g_mhzText, sizeof(g_mhzText), " %.2f MHz", double(SYS_GetCPU()->mhz));
      return g_mhzText;
    case SYS_INFO_CPU:
      return reinterpret_cast<const char*>(SYS_GetCPU());
    default:
      return errFailNull(SYS_ERR_INVALID);
  }
}

void SYS_InfoDone() {
  // Same lock as DetectStrings, so a release cannot overlap a computation.
  std::lock_guard<std::mutex> lock(g_lock);
  SYS_MemFree(&g_osType);
  SYS_MemFree(&g_distrib);
  SYS_MemFree(&g_kernel);
}
