// System report: operating system, distribution, kernel version and memory, logged
// at start-up and offered to programs as strings.
#pragma once
#include <cstdint>

enum {
  SYS_INFO_OS = 0,        // operating-system type
  SYS_INFO_DISTRIB = 1,   // distribution
  SYS_INFO_KERNEL = 2,    // kernel version "major.minor"
  SYS_INFO_CPU_NAME = 3,  // processor name
  SYS_INFO_CPU_MHZ = 4,   // processor clock as " %.2f MHz"
  SYS_INFO_CPU = 5,       // the SYS_CPU_t record itself
};

// Computes the system strings (once) and writes the report at "debug-info" verbosity.
void SYS_DetectSystem();
// One of the SYS_INFO_* facts; kind 5 answers the SYS_CPU_t record (cast it back).
// Other kinds give error 10 and null. The strings stay valid until SYS_InfoDone.
const char* SYS_GetString(int32_t what);
// Releases the system strings (base shutdown).
void SYS_InfoDone();

// PRETTY_NAME of an os-release file into out (cut to size - 1 characters); 0, or -1 when
// the file cannot be read or holds no such line. For the report and tests.
int32_t SYS_InfoReadOsRelease(const char* path, char* out, int32_t size);
