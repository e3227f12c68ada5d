// The diagnostic log. Off unless "v" or "c" is given; each line is appended to
// the log file (opened and closed per line so the file survives a crash) and,
// with "c", echoed to standard output.
#include "framework/base/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/base/cfg.h"
#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/thread.h"

SYS_DbgSwitches_t sys_dbg{};

namespace {

constexpr size_t kLineSize = 4096;

struct LogState {
  uint32_t flags = 0;
  char* fileName = nullptr;
  bool fileNameFromCaller = false;
  char line[kLineSize];
  SYS_Mutex_t* mutex = nullptr;
};

LogState state;

bool Flag(const char* name) { return SYS_CfgGet(name, SYS_CFG_FLAG) == 1; }

void ReadVerbositySwitches() {
  sys_dbg.all = Flag("debug-all");
  sys_dbg.file = Flag("debug-file");
  sys_dbg.dl = Flag("debug-dl");
  sys_dbg.info = Flag("debug-info");
  sys_dbg.cpu = Flag("debug-cpu");
  sys_dbg.base = Flag("debug-base");
  sys_dbg.xml = Flag("debug-xml");
}

void ChooseLogFile() {
  if (state.fileName) return;  // named by the caller: appended to, never deleted
  const char* name = SYS_CfgGetText("debug-log");
  state.fileName = SYS_StrDup(name ? name : "debug.log");
  if (!Flag("debug-append")) unlink(state.fileName);
}

// Writes the formatted line buffer to the console and the file.
void EmitLine(bool withTime) {
  char* timeText = withTime ? SYS_TimeString() : nullptr;
  if (state.flags & SYS_LOG_CONSOLE) {
    if (timeText) printf("%s ", timeText);
    fputs(state.line, stdout);
    fflush(stdout);
  }
  if (state.fileName) {
    if (FILE* out = fopen(state.fileName, "a+")) {
      if (timeText) fprintf(out, "%s ", timeText);
      fputs(state.line, out);
      fflush(out);
      fclose(out);
    }
  }
  SYS_MemFree(&timeText);
}

// Formats the message behind the first `used` characters of the line buffer. A message
// too long for the buffer is cut, but a line end it ends with stays at the cut, so the
// next line does not run on after it.
void formatMessage(size_t used, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(state.line + used, kLineSize - used, format, args);
  state.line[kLineSize - 1] = '\0';
  if (length > 0 && static_cast<size_t>(length) >= kLineSize - used) {
    std::string whole(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(whole.data(), whole.size(), format, again);
    if (whole[static_cast<size_t>(length) - 1] == '\n') state.line[kLineSize - 2] = '\n';
  }
  va_end(again);
}

void WriteLine(bool withTime, const char* prefix, const char* format, va_list args) {
  SYS_MutexLock(state.mutex);
  size_t used = 0;
  if (prefix) {
    used = strlen(prefix);
    memcpy(state.line, prefix, used + 1);
  }
  formatMessage(used, format, args);
  EmitLine(withTime);
  SYS_MutexUnlock(state.mutex);
}

}  // namespace

const char* SYS_SourceName(const char* path) {
  if (!path) return "";
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void SYS_DbgInit() {
  errCreateMutex();
  errClear();
  ReadVerbositySwitches();
  if (Flag("v")) state.flags = SYS_LOG_ON;
  if (Flag("c")) state.flags = SYS_LOG_ON | SYS_LOG_CONSOLE;
  if (state.flags == 0) return;
  if (Flag("debug-ts")) state.flags |= SYS_LOG_TIMESTAMP;
  ChooseLogFile();
  if (!state.mutex) state.mutex = SYS_MutexCreate();
  sys_dbg.dlsymbols = Flag("debug-dlsymbols");

  SYS_DbgPrintf(0, "\n\n");
  SYS_DbgPrintf(1, "--- Tarnwick application framework 0.85\n");
  char* now = SYS_TimeString();
  SYS_DbgPrintf(1, "--- started : %s\n", now ? now : "");
  SYS_MemFree(&now);
  const char* program = SYS_CfgArg(0);
  SYS_DbgPrintf(1, "--- application : %s\n\n", program ? program : "");
  SYS_DetectSystem();
}

void SYS_DbgDone() {
  errClear();
  SYS_DbgPrintf(1, "\n--- End of log.\n\n");
  SYS_MemFree(&state.fileName);
  SYS_MutexDestroy(state.mutex);
  state.mutex = nullptr;
  // Nothing logs after the shutdown; the memory report writes its own file.
  state.flags = 0;
  sys_dbg = SYS_DbgSwitches_t{};
}

void SYS_DbgSetFlag(uint32_t flags) {
  errClear();
  state.flags = flags;
}

uint32_t SYS_DbgGetFlag() { return state.flags; }

int32_t SYS_DbgLogFile(const char* name) {
  errClear();
  if (!name) return errFail(SYS_ERR_INVALID);
  SYS_MemFree(&state.fileName);
  state.fileName = SYS_StrDup(name);
  return 0;
}

int32_t SYS_DbgPrintf(int32_t withTime, const char* format, ...) {
  if (!(state.flags & SYS_LOG_ON) || !format) return 0;
  va_list args;
  va_start(args, format);
  WriteLine(withTime != 0 && (state.flags & SYS_LOG_TIMESTAMP), nullptr, format, args);
  va_end(args);
  return 0;
}

int32_t SYS_DbgLog(const char* text) { return SYS_DbgPrintf(1, "%s", text ? text : ""); }

int32_t SYS_DbgLogLevel(int32_t level, const char* format, ...) {
  if (!(state.flags & SYS_LOG_ON) || !format) return 0;
  if (level <= SYS_LOG_INFO && !sys_dbg.all) return 0;
  const char* prefix = level == SYS_LOG_WARNING ? "[wrn]" : level == SYS_LOG_ERROR ? "[err]" : nullptr;
  va_list args;
  va_start(args, format);
  WriteLine((state.flags & SYS_LOG_TIMESTAMP) != 0, prefix, format, args);
  va_end(args);
  return 0;
}

char* SYS_TimeString() {
  time_t now = time(nullptr);
  struct tm local{};
  localtime_r(&now, &local);
  char text[64];
  snprintf(text, sizeof text, "%d%02d%02d %02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  return SYS_StrDup(text);
}
