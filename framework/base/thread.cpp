// Named threads kept in a process-wide list (newest first) and recursive
// mutexes. A thread body polls SYS_ThreadExit(record) to learn that it should
// stop and ends with SYS_ThreadExit(nullptr).
#include "framework/base/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "framework/base/error.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/time.h"

// The lock is recursive: a thread that holds it may lock it again, and must unlock it as many
// times before another thread can enter.
struct SYS_Mutex_t {
  std::recursive_mutex lock;
};

// One record per thread, shared by the creating thread and the running one, hence the atomic
// fields. It stays allocated after the body ends and is freed by SYS_ThreadKill.
struct SYS_Thread_t {
  pthread_t handle;
  std::atomic<int32_t> stopRequest;
  std::atomic<int32_t> state;
  SYS_ThreadFunc_t function;
  void* userData;
  char* name;
  // Kernel thread id, 0 until the new thread has stored it; ApplyPriority waits for that and
  // SYS_ThreadSelf searches by it.
  std::atomic<int32_t> threadId;
  SYS_Thread_t* next;
};

namespace {

// Guards threadList. SYS_ThreadInit has to run before threads are created, because locking a null
// mutex does nothing.
SYS_Mutex_t* listLock = nullptr;
SYS_Thread_t* threadList = nullptr;

int32_t CurrentThreadId() { return static_cast<int32_t>(syscall(SYS_gettid)); }

void LinkThread(SYS_Thread_t* thread) {
  SYS_MutexLock(listLock);
  thread->next = threadList;
  threadList = thread;
  SYS_MutexUnlock(listLock);
}

void UnlinkThread(SYS_Thread_t* thread) {
  SYS_MutexLock(listLock);
  // Walks the pointers that lead to records, so the head needs no special case: with A, B, C and B
  // to remove, link ends as the address of A's next and receives C.
  for (SYS_Thread_t** link = &threadList; *link; link = &(*link)->next) {
    if (*link == thread) {
      *link = thread->next;
      break;
    }
  }
  SYS_MutexUnlock(listLock);
}

// Marks the record ended however the body leaves: by returning or through SYS_ThreadExit.
struct EndMarker {
  SYS_Thread_t* thread;
  ~EndMarker() { thread->state = SYS_THREAD_ENDED; }
};

void* ThreadStarter(void* arg) {
  auto* thread = static_cast<SYS_Thread_t*>(arg);
  // Stored before the body runs, so a body that asks for its own record can be found by id.
  thread->threadId = CurrentThreadId();
  EndMarker marker{thread};
  thread->function(thread->userData);
  return nullptr;
}

// Thread priority is best effort: raising it usually needs privileges the demo does not have.
void ApplyPriority(SYS_Thread_t* thread, int32_t priority) {
  int niceValue;
  // Maps the priority to a nice value, where lower means more CPU time: 2 becomes -5 and -1
  // becomes 5. Other priorities leave the thread as it started.
  switch (priority) {
    case 0: niceValue = 0; break;
    case 1: niceValue = -2; break;
    case 2: niceValue = -5; break;
    case -1: niceValue = 5; break;
    default: return;
  }
  // On Linux setpriority with a kernel thread id affects that one thread, so the id must be there
  // first. The wait gives up after 100 sleeps of 1 ms, or as soon as the thread has ended.
  for (int i = 0; i < 100 && thread->threadId == 0 && thread->state != SYS_THREAD_ENDED; ++i) SYS_Sleep(1);
  if (thread->threadId != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(thread->threadId.load()), niceValue);
}

// The record was built by placement new in tracked memory, so the destructor is called by hand
// before the memory goes back.
void ReleaseRecord(SYS_Thread_t* thread) {
  SYS_MemFree(&thread->name);
  thread->~SYS_Thread_t();
  SYS_MemFree(&thread);
}

}  // namespace

void SYS_ThreadInit() {
  if (!listLock) listLock = SYS_MutexCreate();
}

// A record leaves the list through SYS_ThreadKill or a failed creation, so a thread whose body has
// finished but which was not killed is reported here too.
void SYS_ThreadDone() {
  SYS_MutexDestroy(listLock);
  listLock = nullptr;
  for (SYS_Thread_t* thread = threadList; thread; thread = thread->next)
    SYS_LOG(SYS_LOG_VERBOSE, "[thread]", "!!! Unterminated thread: \"%s\"\n", thread->name ? thread->name : "");
}

SYS_Thread_t* SYS_ThreadCreate(SYS_ThreadFunc_t function, void* userData, int32_t priority, const char* name) {
  errClear();
  if (!function) return errFailNull(SYS_ERR_INVALID);
  void* memory = SYS_MemGet(sizeof(SYS_Thread_t), "SYS_ThreadCreate: new entry");
  if (!memory) return errFailNull(SYS_ERR_NO_MEMORY);
  auto* thread = new (memory) SYS_Thread_t{};
  thread->name = SYS_StrDup(name ? name : "");
  thread->state = SYS_THREAD_CREATING;
  thread->function = function;
  thread->userData = userData;
  // Linked before the thread starts, so that SYS_ThreadSelf can already find the record when the
  // body calls it.
  LinkThread(thread);
  SYS_LOG(SYS_LOG_VERBOSE, "[thread]", "create thread: \"%s\"\n", thread->name);
  // No thread exists on failure, so the record is unlinked and freed directly, without a join.
  if (pthread_create(&thread->handle, nullptr, ThreadStarter, thread) != 0) {
    UnlinkThread(thread);
    ReleaseRecord(thread);
    return errFailNull(SYS_ERR_NO_MEMORY);
  }
  ApplyPriority(thread, priority);
  int32_t expected = SYS_THREAD_CREATING;
  // A short body may have ended by now. The exchange succeeds only from CREATING, so an ENDED
  // state is not turned back into RUNNING.
  thread->state.compare_exchange_strong(expected, SYS_THREAD_RUNNING);
  SYS_LOG(SYS_LOG_VERBOSE, "[thread]", "thread created: \"%s\" (priority: %d)\n", thread->name, priority);
  return thread;
}

// Asks the thread to stop, waits for it and frees its record, so the pointer is invalid
// afterwards. Stopping is cooperative: a body that neither polls SYS_ThreadExit nor returns keeps
// the caller waiting.
int32_t SYS_ThreadKill(SYS_Thread_t* thread) {
  errClear();
  if (!thread) return errFail(SYS_ERR_INVALID);
  SYS_LOG(SYS_LOG_VERBOSE, "[thread]", "[SYS_ThreadKill] terminate thread: \"%s\"\n", thread->name);
  if (thread->state != SYS_THREAD_ENDED) thread->state = SYS_THREAD_STOPPING;
  thread->stopRequest = 1;
  // The running thread still uses its record until it finishes, so unlinking and freeing have to
  // come after the join.
  pthread_join(thread->handle, nullptr);
  for (;;) {
    SYS_LOG(SYS_LOG_VERBOSE, "[thread]", "[SYS_ThreadKill] thread: '%s' state: %d\n", thread->name,
            thread->state.load());
    if (thread->state == SYS_THREAD_ENDED) break;
    SYS_Sleep(100);
  }
  UnlinkThread(thread);
  ReleaseRecord(thread);
  return 0;
}

int32_t SYS_ThreadExit(SYS_Thread_t* thread) {
  if (thread) return (thread->stopRequest || thread->state == SYS_THREAD_STOPPING) ? 1 : 0;
  // The null form needs a calling thread made by SYS_ThreadCreate, since the lookup ends the
  // process otherwise. It does not return to its caller.
  SYS_Thread_t* self = SYS_ThreadSelf();
  self->state = SYS_THREAD_ENDED;
  SYS_LOG(SYS_LOG_VERBOSE, "[thread]", "[SYS_ThreadExit] thread: '%s' state: %d\n", self->name, self->state.load());
  pthread_exit(nullptr);
}

SYS_Thread_t* SYS_ThreadSelf() {
  const int32_t id = CurrentThreadId();
  SYS_Thread_t* found = nullptr;
  SYS_MutexLock(listLock);
  // A new thread writes its id as its first action; the pause lets it do so.
  SYS_Sleep(25);
  for (SYS_Thread_t* thread = threadList; thread && !found; thread = thread->next)
    if (thread->threadId == id) found = thread;
  SYS_MutexUnlock(listLock);
  // A caller without a record, such as the main thread, ends the whole process with status 1 and
  // gets no null back.
  if (!found) {
    SYS_DbgPrintf(0, "[thread] (%s:%d) !!! list is NULL\n", SYS_SourceName(__FILE__), __LINE__);
    std::exit(1);
  }
  return found;
}

// Answers -1 for null, which is distinct from the four states 0 to 3.
int32_t SYS_ThreadState(const SYS_Thread_t* thread) { return thread ? thread->state.load() : -1; }

SYS_Mutex_t* SYS_MutexCreate() {
  void* memory = SYS_MemGet(sizeof(SYS_Mutex_t), "SYS_MutexCreate: CS");
  if (!memory) return errFailNull(SYS_ERR_NO_MEMORY);
  return new (memory) SYS_Mutex_t;
}

// Nobody may hold or wait for the mutex at this point. Null is ignored.
void SYS_MutexDestroy(SYS_Mutex_t* mutex) {
  if (!mutex) return;
  mutex->~SYS_Mutex_t();
  SYS_MemFree(&mutex);
}

void SYS_MutexLock(SYS_Mutex_t* mutex) {
  if (mutex) mutex->lock.lock();
}

void SYS_MutexUnlock(SYS_Mutex_t* mutex) {
  if (mutex) mutex->lock.unlock();
}
