// Module loader: framework modules and system libraries loaded at run time,
// kept in a list (newest first) so that a second open returns the same handle.
#pragma once
#include <cstdint>

struct SYS_Module_t {
  char* name;
  void* handle;
  SYS_Module_t* next;
};

typedef void* (*SYS_LookupFunc_t)(const char* name);
typedef int32_t (*SYS_DllInit_t)(SYS_LookupFunc_t lookup);

void* SYS_DlOpen(const char* name);
void* SYS_DlGetProc(void* handle, const char* symbol);
int32_t SYS_DlClose(void* handle);
SYS_Module_t* SYS_DlGetList();
int32_t SYS_DlAddLib(void* handle, const char* name);
