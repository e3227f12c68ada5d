// Graphics adapter probe: the adapter's name and its video memory, for the log and the
// setup dialog, from what the host tells without a GL context (the kernel's DRM devices in
// sysfs). Where it tells nothing the name is "Unknown" and the memory 0 MB.
#pragma once
#include <cstdint>

// Logs the probe; 0 (the probe always works, it may find no device).
int32_t ddInit();
// Forgets the probe; 0.
int32_t ddDone();
// Total video memory in MB of the first device that reports it, 0 when unknown.
int32_t ddCheckVideoMemory();
// New tracked string naming the first adapter, or "Unknown".
char* ddGetDriverName();

// Directory probed for DRM devices ("/sys/class/drm" unless changed, for tests).
void ddSetSysRoot(const char* path);
