// The process-wide diagnostic log: a leveled entry point with a fixed line shape
// for framework modules, a plain entry point for the demo's own lines, the start
// banner, the closing line and the per-module verbosity switches.
#pragma once
#include <cstdint>

enum : uint32_t {
  SYS_LOG_ON = 1u,         // logging on (file)
  SYS_LOG_CONSOLE = 2u,    // echo to standard output
  SYS_LOG_TIMESTAMP = 4u,  // time string in front of lines
};

// Levels of SYS_DbgLogLevel and SYS_LOG. Info lines show only with "debug-all"; a module's
// verbose lines show whenever the log is on (SYS_VERBOSE picks the level from its switch).
enum : int32_t {
  SYS_LOG_INFO = 0,
  SYS_LOG_WARNING = 1,  // "[wrn]" in front of the line
  SYS_LOG_VERBOSE = 2,
  SYS_LOG_ERROR = 3,  // "[err]" in front of the line
};

// Verbosity switches, read once by SYS_DbgInit.
struct SYS_DbgSwitches_t {
  bool all, file, dl, info, cpu, base, xml, dlsymbols;
};
extern SYS_DbgSwitches_t sys_dbg;

void SYS_DbgInit();
void SYS_DbgDone();
void SYS_DbgSetFlag(uint32_t flags);
uint32_t SYS_DbgGetFlag();
int32_t SYS_DbgLogFile(const char* name);
int32_t SYS_DbgPrintf(int32_t withTime, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t SYS_DbgLog(const char* text);
int32_t SYS_DbgLogLevel(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
char* SYS_TimeString();  // tracked string; the caller releases it

// Base name of a source path, for the "[file:line:function()]" part of a line.
const char* SYS_SourceName(const char* path);

// Level of a module's verbose lines: verbose when its switch is on, else info (then only "debug-all" shows them).
#define SYS_VERBOSE(on) ((on) ? SYS_LOG_VERBOSE : SYS_LOG_INFO)

// One framework log line: TAGS is a literal such as "[file]" or "[wm][gl]"; FMT ends with its own "\n".
#define SYS_LOG(level, TAGS, FMT, ...) \
  SYS_DbgLogLevel((level), TAGS "[%s:%d:%s()] " FMT, SYS_SourceName(__FILE__), __LINE__, \
                  __func__ __VA_OPT__(, ) __VA_ARGS__)
