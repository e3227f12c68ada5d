// Module loader: framework modules ("Modules/NAME-w32.so" exporting "dllInit")
// and system libraries, kept in a list, newest first. A name already listed is
// answered from the list without loading anything.
#include "framework/base/dl.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

SYS_Module_t* moduleList = nullptr;
// Handles this loader already released. Several units share one listed handle (a
// second open answers from the list without taking a reference), so a second close
// of it must not release a reference that nobody took.
std::set<void*> releasedHandles;

void* LoadLibraryFile(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

void ReportLoadFailure(const char* name) {
  const char* reason = dlerror();
  SYS_LOG(SYS_LOG_VERBOSE, "[dl]", "error: ");
  if (!reason || strstr(reason, "No such file")) {
    SYS_DbgPrintf(0, "lib (%s) not found.\n", name);
    errSetLastError(SYS_ERR_LIB_NOT_FOUND);
  } else {
    SYS_DbgPrintf(0, "unknown error (%d)\n", errno);
    SYS_LOG(SYS_VERBOSE(sys_dbg.dl), "[dl]", "%s\n", reason);
    errSetLastError(SYS_ERR_LIB_LOAD);
  }
}

void RunModuleInit(void* handle) {
  dlerror();
  auto init = reinterpret_cast<SYS_DllInit_t>(dlsym(handle, "dllInit"));
  if (!init) {
    if (sys_dbg.dlsymbols) SYS_LOG(SYS_LOG_VERBOSE, "[dl]", "symbol not found: %s (%d)\n", "dllInit", errno);
    return;
  }
  init(SYS_BaseLookup);
}

// Module records live outside the tracked allocator: loaded libraries outlive the base
// library's shutdown (only SYS_DlClose releases them), so their records must too.
int32_t PushModule(void* handle, const char* name) {
  auto* record = static_cast<SYS_Module_t*>(calloc(1, sizeof(SYS_Module_t)));
  if (!record) return -1;
  record->name = strdup(name);
  if (!record->name) {
    free(record);
    return -1;
  }
  record->handle = handle;
  releasedHandles.erase(handle);
  record->next = moduleList;
  moduleList = record;
  return 0;
}

}  // namespace

void* SYS_DlOpen(const char* name) {
  errClear();
  if (!name) return errFailNull(SYS_ERR_INVALID);
  for (SYS_Module_t* module = moduleList; module; module = module->next) {
    if (strcmp(module->name, name) == 0) {
      SYS_LOG(SYS_VERBOSE(sys_dbg.dl), "[dl]", "preloaded module: %s\n", name);
      return module->handle;
    }
  }
  char file[256];
  if (strstr(name, "-w32.so"))
    snprintf(file, sizeof file, "%s", name);
  else
    snprintf(file, sizeof file, "Modules/%s-w32.so", name);
  SYS_LOG(SYS_VERBOSE(sys_dbg.dl), "[dl]", "Load lib: %s\n", file);
  void* handle = LoadLibraryFile(file);
  if (!handle) {
    SYS_LOG(SYS_VERBOSE(sys_dbg.dl), "[dl]", "failed,  try %s.\n", name);
    handle = LoadLibraryFile(name);
  }
  if (!handle) {
    ReportLoadFailure(name);
    return nullptr;
  }
  errClear();
  RunModuleInit(handle);
  errClear();
  if (PushModule(handle, name) != 0) return errFailNull(SYS_ERR_NO_MEMORY);
  SYS_LOG(SYS_VERBOSE(sys_dbg.dl), "[dl]", "address: 0x%08lx\n",
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  return handle;
}

void* SYS_DlGetProc(void* handle, const char* symbol) {
  errClear();
  if (!handle) return errFailNull(SYS_ERR_LIB_HANDLE);
  if (!symbol) return errFailNull(SYS_ERR_INVALID);
  dlerror();
  void* address = dlsym(handle, symbol);
  if (!address && sys_dbg.dlsymbols) SYS_LOG(SYS_LOG_VERBOSE, "[dl]", "symbol not found: %s (%d)\n", symbol, errno);
  return address;
}

int32_t SYS_DlClose(void* handle) {
  errClear();
  if (!handle) return errFail(SYS_ERR_LIB_HANDLE);
  bool listed = false;
  for (SYS_Module_t** link = &moduleList; *link; link = &(*link)->next) {
    SYS_Module_t* module = *link;
    SYS_LOG(SYS_VERBOSE(sys_dbg.dl), "[dl]", "release: %s\n", module->name);
    if (module->handle == handle) {
      *link = module->next;
      free(module->name);
      free(module);
      listed = true;
      break;
    }
  }
  if (!listed && releasedHandles.count(handle)) return errFail(SYS_ERR_LIB_RELEASE);
  releasedHandles.insert(handle);
  if (dlclose(handle) != 0) return errFail(SYS_ERR_LIB_RELEASE);
  return 0;
}

SYS_Module_t* SYS_DlGetList() {
  errClear();
  return moduleList;
}

int32_t SYS_DlAddLib(void* handle, const char* name) {
  errClear();
  if (!handle || !name) return errFail(SYS_ERR_INVALID);
  if (PushModule(handle, name) != 0) return errFail(SYS_ERR_NO_MEMORY);
  return 0;
}
