#include "runtime/startup.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/binding.h"

namespace {

// Field 22 of /proc/self/stat: the start time in clock ticks since boot. The command name
// (field 2) may hold spaces and parentheses, so the fields are counted from its last ')'.
long long ProcessStartTicks() {
  FILE* stat = fopen("/proc/self/stat", "r");
  if (!stat) return -1;
  char line[1024] = {};
  size_t length = fread(line, 1, sizeof line - 1, stat);
  fclose(stat);
  line[length] = 0;
  const char* at = strrchr(line, ')');
  if (!at) return -1;
  long long ticks = -1;
  // After ')' come field 3 (state) onwards: skip fields 3 to 21.
  int field = 2;
  for (const char* p = at + 1; *p && field < 22; ++p)
    if (*p == ' ') {
      ++field;
      if (field == 22 && sscanf(p + 1, "%lld", &ticks) != 1) return -1;
    }
  return ticks;
}

}  // namespace

double MillisecondsSinceProcessStart() {
  const long long ticks = ProcessStartTicks();
  const long perSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticks < 0 || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - static_cast<double>(ticks) * 1000.0 / static_cast<double>(perSecond);
}

void LogStartupTimes(const StartupTimes& t) {
  char line[320];
  snprintf(line, sizeof line,
           "start-up: first frame after %.0f ms (window and GL ready %.0f ms, assets loaded %.0f ms of which %.0f ms "
           "the loading screen's pauses, music started %.0f ms)",
           t.firstFrame, t.setupDone, t.loaded - t.setupDone, t.loadingPauses, t.musicStarted - t.loaded);
  LogLine(line);
}
