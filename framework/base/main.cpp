// Base library start-up and shutdown, the process-wide error state with its
// callback, and the base symbol table that loadable modules resolve from.
#include "framework/base/main.h"

#include <cstring>
#include <mutex>

#include "framework/base/cfg.h"
#include "framework/base/dl.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/base/thread.h"
#include "framework/base/time.h"

namespace {

struct ErrorState {
  int32_t lastError = 0;
  errCallback_t callback = nullptr;
  // Created by the log start-up; until then the error calls run unguarded.
  std::recursive_mutex* mutex = nullptr;
};

ErrorState errorState;
uint32_t baseRuns = 0;

class ErrorLock {
 public:
  ErrorLock() : mutex_(errorState.mutex) {
    if (mutex_) mutex_->lock();
  }
  ~ErrorLock() {
    if (mutex_) mutex_->unlock();
  }
  ErrorLock(const ErrorLock&) = delete;
  ErrorLock& operator=(const ErrorLock&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

void LogDirectory(const char* format, int32_t kind) {
  char* path = SYS_PathGet(kind, "");
  SYS_DbgLogLevel(SYS_VERBOSE(sys_dbg.base), format, SYS_SourceName(__FILE__), __LINE__, "SYS_BaseInit",
                  path ? path : "");
  SYS_MemFree(&path);
}

}  // namespace

void errCreateMutex() {
  if (!errorState.mutex) errorState.mutex = new std::recursive_mutex;
}

void errDestroyMutex() {
  delete errorState.mutex;
  errorState.mutex = nullptr;
}

void errClear() {
  ErrorLock lock;
  errorState.lastError = 0;
}

void errSetLastError(int32_t code) {
  ErrorLock lock;
  errorState.lastError = code;
}

void errSetLastErrorEx(int32_t code, const char* text) {
  errCallback_t callback;
  {
    ErrorLock lock;
    errorState.lastError = code;
    callback = errorState.callback;
  }
  if (text && callback) callback(code, text);
}

int32_t errGetLastError() {
  ErrorLock lock;
  int32_t code = errorState.lastError;
  errorState.lastError = 0;
  return code;
}

int32_t errPeekLastError() {
  ErrorLock lock;
  return errorState.lastError;
}

void errSetCallback(errCallback_t callback) {
  ErrorLock lock;
  errorState.callback = callback;
}

uint32_t SYS_BaseRunCount() { return baseRuns; }

int32_t SYS_BaseInit(void* baseModule, int32_t argc, char** argv, SYS_CPU_t** cpuOut) {
  ++baseRuns;
  SYS_ThreadInit();
  for (int32_t i = 0; argv && i < argc; ++i)
    if (argv[i]) SYS_CfgAdd(argv[i]);
  SYS_DbgInit();
  SYS_MemInit();
  errClear();
  SYS_SocketInit();
  if (cpuOut) *cpuOut = SYS_GetCPU();
  SYS_TimerReset();
  if (baseModule) SYS_DlAddLib(baseModule, "Base");
  LogDirectory("[base][%s:%d:%s()] HOME: '%s'\n", 2);
  LogDirectory("[base][%s:%d:%s()] SYSTEM DIR: '%s'\n", 1);
  return 0;
}

int32_t SYS_BaseDone() {
  errClear();
  SYS_ThreadDone();
  SYS_InfoDone();
  SYS_SocketDone();
  SYS_CfgDone();
  SYS_FileDone();
  SYS_DbgDone();
  // The mounts last until the end: the leak report lists their records, then they go, so
  // that a later start-up in the same process begins with none.
  SYS_MemReportLeaks();
  SYS_FileUnmountAll();
  SYS_MemDone();
  return 0;
}

void* SYS_BaseLookup(const char* name) {
  if (!name) return nullptr;
  for (const SYS_Symbol_t* row = SYS_BaseSymbols; row->name; ++row)
    if (strcmp(row->name, name) == 0) return row->address;
  return nullptr;
}
