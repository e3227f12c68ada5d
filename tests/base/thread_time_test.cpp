/*
 * Checks the millisecond timer, the thread calls and the mutex against real sleeps and real
 * threads. The timer is shared state, so each timer test resets it first. The thread tests use two
 * bodies: one ends at once, the other polls until it is told to stop. Where log lines matter, they
 * are read from debug.log in a temporary directory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "framework/base/thread.h"
#include "framework/base/time.h"
#include "tests/support/base_run.h"

namespace {

TEST(Timer, CountsFromResetAndAdjusts) {
  SYS_TimerReset();
  SYS_Sleep(30);
  int32_t first = SYS_TimerGet();
  // The limits leave slack on both sides, since a sleep may overrun on a busy machine.
  EXPECT_GE(first, 25);
  EXPECT_LT(first, 5000);
  SYS_TimerSetAdjust(-1000);  // skip forward one second
  EXPECT_GE(SYS_TimerGet(), first + 1000);
  // Adjustments add up and the total is returned: -1000 + 500 = -500. The total is subtracted from
  // the reading.
  EXPECT_EQ(SYS_TimerSetAdjust(500), -500);
}

TEST(Timer, AdjustBeyondElapsedResetsToZero) {
  SYS_TimerReset();
  SYS_TimerSetAdjust(60000);
  EXPECT_EQ(SYS_TimerGet(), 0);
  SYS_Sleep(20);
  int32_t after = SYS_TimerGet();
  EXPECT_GE(after, 15) << "counting restarts from the moment of the reset";
  EXPECT_LT(after, 5000);
}

TEST(Timer, PauseHoldsTheReading) {
  SYS_TimerReset();
  SYS_Sleep(10);
  SYS_TimerPause();
  int32_t held = SYS_TimerGet();
  SYS_Sleep(40);
  EXPECT_EQ(SYS_TimerGet(), held);
  // The same call resumes. The 40 ms slept while paused would break the limit of 30 below if they
  // were counted.
  SYS_TimerPause();
  int32_t resumed = SYS_TimerGet();
  EXPECT_GE(resumed, held);
  EXPECT_LT(resumed, held + 30) << "time spent paused is not counted";
}

std::atomic<int> bodyRuns{0};

void EndingBody(void*) {
  ++bodyRuns;
  SYS_ThreadExit(nullptr);
}

// The thread may run before its creator has stored the handle, so it waits for that first.
// SYS_ThreadExit with a handle asks whether to stop; with null it ends the calling thread.
void PollingBody(void* user) {
  auto* self = static_cast<std::atomic<SYS_Thread_t*>*>(user);
  while (!self->load()) SYS_Sleep(1);
  while (!SYS_ThreadExit(self->load())) SYS_Sleep(2);
  SYS_ThreadExit(nullptr);
}

TEST(Thread, KillAfterTheBodyEndedLogsOneStateLine) {
  TempDir dir;
  {
    BaseRun run({"-v"});
    SYS_Thread_t* thread = SYS_ThreadCreate(EndingBody, nullptr, 5, "quick");
    ASSERT_NE(thread, nullptr);
    while (SYS_ThreadState(thread) != SYS_THREAD_ENDED) SYS_Sleep(1);
    // The thread has already ended, so a single state line is expected.
    EXPECT_EQ(SYS_ThreadKill(thread), 0);
  }
  EXPECT_EQ(bodyRuns.load(), 1);
  std::string log = ReadText("debug.log");
  EXPECT_NE(log.find("create thread: \"quick\""), std::string::npos);
  EXPECT_NE(log.find("thread created: \"quick\" (priority: 5)"), std::string::npos);
  std::regex stateLine("\\[SYS_ThreadKill\\] thread: 'quick' state: 2\n");
  auto lines = std::distance(std::sregex_iterator(log.begin(), log.end(), stateLine), std::sregex_iterator());
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(log.find("Unterminated thread"), std::string::npos);
}

TEST(Thread, KillAsksARunningThreadToStop) {
  BaseRun run({});
  std::atomic<SYS_Thread_t*> self{nullptr};
  SYS_Thread_t* thread = SYS_ThreadCreate(PollingBody, &self, 2, "poller");
  ASSERT_NE(thread, nullptr);
  self = thread;
  // No stop has been requested yet, so the query answers 0.
  EXPECT_EQ(SYS_ThreadExit(thread), 0);
  EXPECT_EQ(SYS_ThreadKill(thread), 0);
}

TEST(Thread, UnterminatedThreadsAreReportedAtShutdown) {
  TempDir dir;
  BaseRun run({"-v"});
  std::atomic<SYS_Thread_t*> self{nullptr};
  SYS_Thread_t* thread = SYS_ThreadCreate(PollingBody, &self, 0, "left over");
  ASSERT_NE(thread, nullptr);
  SYS_ThreadDone();
  EXPECT_NE(ReadText("debug.log").find("!!! Unterminated thread: \"left over\""), std::string::npos);
  SYS_ThreadInit();
  // Until the handle is stored the body never reaches its stop check, so this must come before the
  // kill.
  self = thread;
  EXPECT_EQ(SYS_ThreadKill(thread), 0);
}

TEST(Thread, KillOfNullIsAnError) {
  EXPECT_EQ(SYS_ThreadKill(nullptr), -1);
  EXPECT_EQ(errGetLastError(), 10);
}

TEST(Mutex, IsRecursiveAndNullIsHarmless) {
  BaseRun run({});
  SYS_Mutex_t* mutex = SYS_MutexCreate();
  ASSERT_NE(mutex, nullptr);
  SYS_MutexLock(mutex);
  // A second lock on one thread would deadlock if the mutex were not recursive. Each lock needs
  // its own unlock.
  SYS_MutexLock(mutex);
  SYS_MutexUnlock(mutex);
  SYS_MutexUnlock(mutex);
  SYS_MutexDestroy(mutex);
  SYS_MutexLock(nullptr);
  SYS_MutexUnlock(nullptr);
}

}  // namespace
