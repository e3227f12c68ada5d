// Named threads in a process-wide list, recursive mutexes.
#pragma once
#include <cstdint>

typedef void (*SYS_ThreadFunc_t)(void* userData);

enum { SYS_THREAD_CREATING = 0, SYS_THREAD_RUNNING = 1, SYS_THREAD_ENDED = 2, SYS_THREAD_STOPPING = 3 };

struct SYS_Thread_t;
struct SYS_Mutex_t;

SYS_Thread_t* SYS_ThreadCreate(SYS_ThreadFunc_t function, void* userData, int32_t priority, const char* name);
int32_t SYS_ThreadKill(SYS_Thread_t* thread);
// With a record: 1 when that thread was asked to stop. With null: ends the calling thread.
int32_t SYS_ThreadExit(SYS_Thread_t* thread);
SYS_Thread_t* SYS_ThreadSelf();
int32_t SYS_ThreadState(const SYS_Thread_t* thread);
void SYS_ThreadInit();
void SYS_ThreadDone();

SYS_Mutex_t* SYS_MutexCreate();
void SYS_MutexDestroy(SYS_Mutex_t* mutex);
void SYS_MutexLock(SYS_Mutex_t* mutex);
void SYS_MutexUnlock(SYS_Mutex_t* mutex);
