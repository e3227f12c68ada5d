// The framework timer in milliseconds of the monotonic clock, with an
// adjustment that lets a caller rewind or skip, and a pause.
#pragma once
#include <cstdint>

void SYS_TimerReset();
int32_t SYS_TimerGet();
int32_t SYS_TimerSetAdjust(int32_t ms);
void SYS_TimerPause();
void SYS_Sleep(int32_t ms);
// Milliseconds of the monotonic clock (the system time the timer counts in).
uint32_t SYS_TimeNow();
// CPU time of the whole process (every thread, the GL rasterizer's included) in milliseconds:
// on a busy machine a steadier measure of a frame's work than the time on the clock.
double SYS_ProcessCpuMs();
