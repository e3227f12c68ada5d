// Base library start-up and shutdown, the process-wide error state and the
// base symbol table handed to loadable modules.
#pragma once
#include <cstdint>

struct SYS_CPU_t;

// Error codes of the base library.
enum {
  SYS_ERR_NONE = 0,
  SYS_ERR_NOT_FOUND = 1,
  SYS_ERR_OPEN = 2,
  SYS_ERR_NO_MEMORY = 5,
  SYS_ERR_RANGE = 6,
  SYS_ERR_COMPRESSION = 8,
  SYS_ERR_CREATE = 9,
  SYS_ERR_INVALID = 10,
  SYS_ERR_NO_HANDLER = 11,
  SYS_ERR_NOT_PACK = 12,
  SYS_ERR_LIB_NOT_FOUND = 200,
  SYS_ERR_LIB_LOAD = 201,
  SYS_ERR_LIB_HANDLE = 202,
  SYS_ERR_LIB_RELEASE = 203,
};

typedef void (*errCallback_t)(int32_t code, const char* text);

void errClear();
void errSetLastError(int32_t code);
void errSetLastErrorEx(int32_t code, const char* text);
int32_t errGetLastError();               // returns the last error and resets it to 0
void errSetCallback(errCallback_t callback);
// Reads the last error without resetting it (for the framework's own use and tests).
int32_t errPeekLastError();
// Called by the log start-up: from then on the error state is guarded by a mutex.
void errCreateMutex();
void errDestroyMutex();

// Brings the base library up from the command line; always returns 0.
int32_t SYS_BaseInit(void* baseModule, int32_t argc, char** argv, SYS_CPU_t** cpuOut);
int32_t SYS_BaseDone();
// Counts the start-ups of the base library in this process. Tracked blocks of an
// earlier run are gone after its shutdown; a holder of one compares this number.
uint32_t SYS_BaseRunCount();

// Address of the base function of that name (exact match), or null.
void* SYS_BaseLookup(const char* name);

struct SYS_Symbol_t {
  const char* name;
  void* address;
};
// The base symbol table, ended by a row whose name is null.
extern const SYS_Symbol_t SYS_BaseSymbols[];

// Services of the other base units that start-up and shutdown drive.
void SYS_DetectSystem();
void SYS_InfoDone();
SYS_CPU_t* SYS_GetCPU();
char* SYS_PathGet(int32_t kind, const char* name);
int32_t SYS_SocketInit();
void SYS_SocketDone();
