// The framework timer: milliseconds of the monotonic clock since the last
// reset, minus an adjustment, with a pause that holds the reading.
#include "framework/base/time.h"

#include <cerrno>
#include <ctime>

namespace {

struct TimerState {
  uint32_t start = 0;
  int32_t adjust = 0;
  bool paused = false;
  uint32_t pauseStart = 0;
  int32_t last = 0;
};

TimerState timer;

}  // namespace

uint32_t SYS_TimeNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

double SYS_ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void SYS_TimerReset() {
  timer.start = SYS_TimeNow();
  timer.adjust = 0;
  timer.last = 0;
  timer.paused = false;
}

int32_t SYS_TimerGet() {
  if (timer.paused) return timer.last;
  // Unsigned difference keeps the reading right across a wrap of the millisecond counter.
  timer.last = static_cast<int32_t>(SYS_TimeNow() - timer.start) - timer.adjust;
  if (timer.last < 0) {
    SYS_TimerReset();
    return 0;
  }
  return timer.last;
}

int32_t SYS_TimerSetAdjust(int32_t ms) {
  timer.adjust += ms;
  return timer.adjust;
}

void SYS_TimerPause() {
  if (!timer.paused) {
    SYS_TimerGet();
    timer.paused = true;
    timer.pauseStart = SYS_TimeNow();
    return;
  }
  timer.paused = false;
  timer.adjust += static_cast<int32_t>(SYS_TimeNow() - timer.pauseStart);
}

void SYS_Sleep(int32_t ms) {
  if (ms <= 0) return;
  timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
  }
}
