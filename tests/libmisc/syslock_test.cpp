#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "hal/clock.h"
#include "libmisc/syslock.h"
#include "support/capture.h"

TEST(SysLock, NestedEnterCountsAndLeavesOnce) {
  SysLock lock{};
  EXPECT_EQ(SysLockEnter(&lock), 1u);
  EXPECT_EQ(lock.state.load(), 2);
  EXPECT_EQ(SysLockEnter(&lock), 1u);
  EXPECT_EQ(lock.state.load(), 3);
  EXPECT_EQ(SysLockLeave(&lock), 1);
  EXPECT_EQ(lock.state.load(), 2);
  EXPECT_EQ(SysLockLeave(&lock), 1);
  EXPECT_EQ(lock.state.load(), 1);
  EXPECT_EQ(lock.owner.load(), 0xFFFFFFFFu);
  // Free again: another thread can take it at once.
  uint32_t other = 0;
  std::thread([&] {
    other = SysLockEnter(&lock, 0, 0);
    SysLockLeave(&lock);
  }).join();
  EXPECT_EQ(other, 1u);
  EXPECT_EQ(SysLockLeave(&lock), 2);  // free: nothing to leave
  SysLockDelete(&lock);
  EXPECT_EQ(lock.state.load(), 0);
}

TEST(SysLock, LeaveOfANeverUsedLockInitialisesIt) {
  SysLock lock{};
  EXPECT_EQ(SysLockLeave(&lock), 2);
  EXPECT_EQ(lock.state.load(), 1);
  SysLockDelete(&lock);
}

TEST(SysLock, LeaveByAThreadThatDoesNotHoldItIsRefused) {
  SysLock lock{};
  SysLockEnter(&lock);
  int32_t result = 0;
  std::string out = CaptureStdout([&] { std::thread([&] { result = SysLockLeave(&lock); }).join(); });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(out, "!Err! sema unlock sisugi\n\n");
  EXPECT_EQ(lock.state.load(), 2);  // unchanged, still ours
  EXPECT_EQ(SysLockLeave(&lock), 1);
  SysLockDelete(&lock);
}

TEST(SysLock, TimedEnterGivesUpWithoutHolding) {
  SysLock lock{};
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    SysLockEnter(&lock);
    held = true;
    while (!done) hal::SleepMs(1);
    SysLockLeave(&lock);
  });
  while (!held) hal::YieldThread();
  EXPECT_EQ(SysLockEnter(&lock, 0, 0), kSysLockTimedOut);
  double start = hal::NowMs();
  EXPECT_EQ(SysLockEnter(&lock, 0, 30), kSysLockTimedOut);
  EXPECT_GE(hal::NowMs() - start, 29.0);
  EXPECT_NE(lock.owner.load(), hal::CurrentThreadId());
  done = true;
  holder.join();
  EXPECT_EQ(SysLockEnter(&lock, 0, 1000), 1u);
  SysLockLeave(&lock);
  SysLockDelete(&lock);
}

TEST(SysLock, ExcludesOtherThreadsFromFirstUse) {
  // A zero lock shared by threads that all race to be its first user.
  static SysLock lock;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SysLockEnter(&lock);
        SysLockEnter(&lock);
        ++counter;
        SysLockLeave(&lock);
        SysLockLeave(&lock);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(lock.state.load(), 1);
  SysLockDelete(&lock);
}

TEST(SysLock, SleepingAndTimedWaitersAllGetThrough) {
  // Sleepers mark the word; timed waiters only spin and yield. A holder that leaves must wake a
  // sleeper whichever kind took the lock before it, or the run hangs.
  SysLock lock{};
  int64_t counter = 0;
  std::atomic<int> timedOut{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        if (t % 2 == 0) {
          SysLockEnter(&lock);
        } else if (SysLockEnter(&lock, 0, 60000) != 1) {
          ++timedOut;
          continue;
        }
        ++counter;
        if (i % 64 == 0) hal::YieldThread();  // a holder that loses its processor
        SysLockLeave(&lock);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(timedOut.load(), 0);
  EXPECT_EQ(counter, 30000);
  EXPECT_EQ(lock.state.load(), 1);
  EXPECT_EQ(lock.word.load(), 0u);
  SysLockDelete(&lock);
}

TEST(CRWLock, SoleReaderUpgradesAndWriterIsReentrant) {
  CRWLock rw;
  CRWLock::Init(&rw);
  CRWLock::ReadLock(&rw);
  CRWLock::ReadLock(&rw);  // nested read on the same slot
  EXPECT_EQ(rw.readers.load(), 2);
  EXPECT_EQ(CRWLock::WriteLock(&rw), static_cast<int32_t>(hal::CurrentThreadId()));
  EXPECT_EQ(CRWLock::WriteLock(&rw), static_cast<int32_t>(hal::CurrentThreadId()));
  EXPECT_EQ(rw.writes, 2);
  CRWLock::WriteUnlock(&rw);
  CRWLock::WriteUnlock(&rw);
  CRWLock::ReadUnlock(&rw);
  CRWLock::ReadUnlock(&rw);
  EXPECT_EQ(rw.readers.load(), 0);
  EXPECT_EQ(rw.writer.load(), -1);
  std::string out = CaptureStdout([&] { CRWLock::Release(&rw); });
  EXPECT_EQ(out, "");
}

TEST(CRWLock, WriterWaitsForOtherReaders) {
  CRWLock rw;
  CRWLock::Init(&rw);
  std::atomic<int> stage{0};
  std::thread reader([&] {
    CRWLock::ReadLock(&rw);
    stage = 1;
    while (stage != 2) hal::YieldThread();
    hal::SleepMs(20);
    stage = 3;
    CRWLock::ReadUnlock(&rw);
  });
  while (stage != 1) hal::YieldThread();
  stage = 2;
  CRWLock::WriteLock(&rw);
  EXPECT_EQ(stage.load(), 3);  // the reader had left before the write lock was granted
  // Readers of other threads wait while the write lock is held.
  std::atomic<bool> readerIn{false};
  std::thread late([&] {
    CRWLock::ReadLock(&rw);
    readerIn = true;
    CRWLock::ReadUnlock(&rw);
  });
  hal::SleepMs(20);
  EXPECT_FALSE(readerIn.load());
  CRWLock::WriteUnlock(&rw);
  late.join();
  reader.join();
  EXPECT_TRUE(readerIn.load());
  CRWLock::Release(&rw);
}

TEST(CRWLock, AWaitingWriterHoldsBackNewReadersButNotNestedOnes) {
  CRWLock rw;
  CRWLock::Init(&rw);
  std::atomic<int> stage{0};
  std::atomic<bool> nestedIn{false};
  std::thread first([&] {
    CRWLock::ReadLock(&rw);
    stage = 1;
    while (stage != 2) hal::YieldThread();
    CRWLock::ReadLock(&rw);  // the writer waits for this thread: it must not wait for the writer
    nestedIn = true;
    CRWLock::ReadUnlock(&rw);
    while (stage != 3) hal::YieldThread();
    CRWLock::ReadUnlock(&rw);
  });
  while (stage != 1) hal::YieldThread();
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    CRWLock::WriteLock(&rw);
    wrote = true;
    CRWLock::WriteUnlock(&rw);
  });
  while (rw.writersWaiting.load() != 1) hal::YieldThread();
  std::atomic<bool> lateIn{false};
  std::atomic<bool> wroteBeforeLate{false};
  std::thread late([&] {
    CRWLock::ReadLock(&rw);
    wroteBeforeLate = wrote.load();
    lateIn = true;
    CRWLock::ReadUnlock(&rw);
  });
  stage = 2;
  while (!nestedIn) hal::YieldThread();
  hal::SleepMs(20);
  EXPECT_FALSE(lateIn.load());
  EXPECT_FALSE(wrote.load());
  stage = 3;
  writer.join();
  late.join();
  first.join();
  EXPECT_TRUE(wroteBeforeLate.load());
  EXPECT_EQ(rw.readers.load(), 0);
  EXPECT_EQ(rw.writersWaiting.load(), 0);
  CRWLock::Release(&rw);
}

// Readers that hand the lock on: each leaves only once a later reader has come in (or after
// 20 ms without one), so the latest reader always holds the lock while new ones may enter. A
// writer that waited for a moment without readers would wait for ever; this one gets its turns.
TEST(CRWLock, AWriterGetsThroughReadersThatHandTheLockOn) {
  CRWLock rw;
  CRWLock::Init(&rw);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> entries{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        CRWLock::ReadLock(&rw);
        const int64_t ticket = ++entries;
        const auto alone = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (!stop && entries.load() == ticket && std::chrono::steady_clock::now() < alone) hal::YieldThread();
        CRWLock::ReadUnlock(&rw);
      }
    });
  while (entries.load() < 10) hal::YieldThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int writes = 0;
  for (; writes < 20 && std::chrono::steady_clock::now() < deadline; ++writes) {
    CRWLock::WriteLock(&rw);
    CRWLock::WriteUnlock(&rw);
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(writes, 20);
  CRWLock::Release(&rw);
}

TEST(CRWLock, NinthReaderWaitsForAFreeSlot) {
  CRWLock rw;
  CRWLock::Init(&rw);
  std::atomic<int> in{0};
  std::atomic<bool> leave{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&] {
      CRWLock::ReadLock(&rw);
      ++in;
      while (!leave) hal::SleepMs(1);
      CRWLock::ReadUnlock(&rw);
    });
  while (in != 8) hal::YieldThread();
  std::atomic<bool> ninthIn{false};
  std::thread ninth([&] {
    CRWLock::ReadLock(&rw);
    ninthIn = true;
    CRWLock::ReadUnlock(&rw);
  });
  hal::SleepMs(30);
  EXPECT_FALSE(ninthIn.load());
  leave = true;
  ninth.join();
  for (auto& t : readers) t.join();
  EXPECT_TRUE(ninthIn.load());
  EXPECT_EQ(rw.readers.load(), 0);
  CRWLock::Release(&rw);
}

TEST(CRWLock, ReleaseWhileHeldWarns) {
  CRWLock rw;
  CRWLock::Init(&rw);
  CRWLock::ReadLock(&rw);
  EXPECT_EQ(CaptureStdout([&] { CRWLock::Release(&rw); }), "!Err! CRWLock::Release() Read Locking Now.\n\n");
  CRWLock::Init(&rw);
  CRWLock::WriteLock(&rw);
  EXPECT_EQ(CaptureStdout([&] { CRWLock::Release(&rw); }), "!Err! CRWLock::Release() Write Locking Now.\n\n");
}

TEST(SemaCount, CountsUpToItsMaximumAndTimesOutInMicroseconds) {
  SemaCount sema;
  SemaInit(&sema, 2, 0);
  double start = hal::NowMs();
  EXPECT_EQ(SemaWait(&sema, 0, 5000), 0u);  // 5000 us, not 5 s
  double waited = hal::NowMs() - start;
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 1000.0);
  SemaPost(&sema);
  SemaPost(&sema);
  SemaPost(&sema);  // beyond the maximum: no effect
  EXPECT_EQ(sema.count, 2);
  EXPECT_EQ(SemaWait(&sema, 0, kSemaForever), kSemaTaken);
  EXPECT_EQ(SemaWait(&sema, 0, 0), kSemaTaken);
  EXPECT_EQ(SemaWait(&sema, 0, 0), 0u);
  SemaDelete(&sema);
}

TEST(CondLock, EventWaitTimesOutOrWakes) {
  CondLock cond{};
  CondLockInit(&cond);
  EXPECT_EQ(EventWaitMicros(&cond, 2000), 0);
  std::atomic<bool> stop{false};
  std::thread waker([&] {
    while (!stop) {
      CondLockWake(&cond);
      hal::SleepMs(1);
    }
  });
  EXPECT_EQ(EventWaitMicros(&cond, 10000000), 1);
  stop = true;
  waker.join();
  CondLockDelete(&cond);
}

// The limits are in microseconds and kept whole: a wait well under a millisecond neither
// returns at once nor rounds to nothing.
TEST(SemaCount, SubMillisecondWaitsTimeOutAfterTheirTime) {
  SemaCount sema;
  SemaInit(&sema, 1, 0);
  for (uint32_t us : {300u, 1500u}) {
    const double start = hal::NowMs();
    EXPECT_EQ(SemaWait(&sema, 0, us), 0u);
    EXPECT_GE(hal::NowMs() - start, us / 1000.0) << us;
  }
  CondLock cond{};
  CondLockInit(&cond);
  double start = hal::NowMs();
  EXPECT_EQ(EventWaitMicros(&cond, 400), 0);
  EXPECT_GE(hal::NowMs() - start, 0.4);
  CondLockDelete(&cond);
  start = hal::NowMs();
  SleepMicros(1500);
  EXPECT_GE(hal::NowMs() - start, 1.5);
  SemaDelete(&sema);
}

// A post wakes a thread asleep without a limit, and one with a limit far away.
TEST(SemaCount, PostWakesASleepingWaiter) {
  for (uint32_t limit : {kSemaForever, 60000000u}) {
    SemaCount sema;
    SemaInit(&sema, 4, 0);
    std::atomic<bool> taken{false};
    std::thread waiter([&] { taken = SemaWait(&sema, 0, limit) == kSemaTaken; });
    // Whether the waiter sleeps yet or not, the post must reach it.
    hal::SleepMs(2);
    SemaPost(&sema);
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(sema.count.load(), 0);
    SemaDelete(&sema);
  }
}

// Two threads hand a token back and forth through two semaphores, and several producers and
// consumers share one: no post is lost and no count is taken twice.
TEST(SemaCount, HandOffsLoseNoPost) {
  SemaCount ping, pong;
  SemaInit(&ping, 1, 0);
  SemaInit(&pong, 1, 0);
  constexpr int kRounds = 2000;
  int sum = 0;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(SemaWait(&ping, 0, kSemaForever), kSemaTaken);
      ++sum;
      SemaPost(&pong);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    SemaPost(&ping);
    ASSERT_EQ(SemaWait(&pong, 0, kSemaForever), kSemaTaken);
  }
  other.join();
  EXPECT_EQ(sum, kRounds);

  SemaCount shared;
  SemaInit(&shared, 1 << 20, 0);
  constexpr int kThreads = 4, kEach = 3000;
  std::atomic<int> took{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) SemaPost(&shared);
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i)
        if (SemaWait(&shared, 0, kSemaForever) == kSemaTaken) took.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(took.load(), kThreads * kEach);
  EXPECT_EQ(shared.count.load(), 0);
  EXPECT_EQ(SemaWait(&shared, 0, 0), 0u);
}
