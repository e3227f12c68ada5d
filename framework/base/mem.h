// Tracked memory: every block carries a header naming its source and purpose and
// sits in one process-wide list, which gives the leak report, the detection of
// double releases and block dumps. Blocks are zero-filled, except those of
// _SYS_MemGetUnfilled, for arrays that a read overwrites whole at once.
#pragma once
#include <cstdint>

void* _SYS_MemGet(int32_t size, const char* file, int32_t line, const char* purpose);
// As _SYS_MemGet (the same header, list and release) with the data left as it comes.
void* _SYS_MemGetUnfilled(int32_t size, const char* file, int32_t line, const char* purpose);
int32_t _SYS_MemFree(void* slot, const char* file, int32_t line);  // slot: address of the pointer
void* _SYS_MemRealloc(void* slot, int32_t size, const char* file, int32_t line, const char* purpose);
char* _SYS_StrDup(const char* text, const char* file, int32_t line);
int32_t SYS_MemSize(const void* block);
void SYS_MemDump(const void* block);
void SYS_MemInfo(const char* fileName);
uint32_t SYS_MemTotal();
uint32_t SYS_MemAvail();
void SYS_MemInit();
// Writes the leak report when "debug-memleak" asked for one; once per run, SYS_MemDone
// writes it unless it was already written.
void SYS_MemReportLeaks();
// The leak report, then every tracked block is released.
void SYS_MemDone();
// Number of live blocks and their total size (diagnostics and tests).
int32_t SYS_MemCount(uint32_t* totalBytes);
// Blocks handed out since the process started, released or not (to see that a loop
// allocates nothing).
uint64_t SYS_MemAllocations();

#define SYS_MemGet(size, purpose) _SYS_MemGet((int32_t)(size), __FILE__, __LINE__, (purpose))
#define SYS_MemFree(slot) _SYS_MemFree((slot), __FILE__, __LINE__)
#define SYS_MemRealloc(slot, size, purpose) _SYS_MemRealloc((slot), (int32_t)(size), __FILE__, __LINE__, (purpose))
#define SYS_StrDup(text) _SYS_StrDup((text), __FILE__, __LINE__)

// Physical memory in bytes without the 32-bit limit of SYS_MemTotal and SYS_MemAvail.
uint64_t SYS_MemTotalBytes();
uint64_t SYS_MemAvailBytes();
