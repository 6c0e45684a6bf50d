#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "hal/thread.h"

TEST(CrtRand, MatchesTheRuntimeSequence) {
  hal::CrtSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int v : expected) EXPECT_EQ(hal::CrtRand(), v);
  // Reseeding restarts the sequence.
  hal::CrtSrand(1);
  EXPECT_EQ(hal::CrtRand(), 41);
}

TEST(CrtRand, EachThreadStartsAtSeedOne) {
  hal::CrtSrand(12345);
  hal::CrtRand();
  int first = -1;
  std::thread([&] { first = hal::CrtRand(); }).join();
  EXPECT_EQ(first, 41);
}

TEST(Thread, StartedThreadRunsAndEnds) {
  std::atomic<int> ran{0};
  std::atomic<bool> release{false};
  struct Ctx {
    std::atomic<int>* ran;
    std::atomic<bool>* release;
  } ctx{&ran, &release};
  hal::ThreadId id = hal::StartThread(
      [](void* p) -> uint32_t {
        auto* c = static_cast<Ctx*>(p);
        c->ran->store(hal::CurrentThreadId() != 0 ? 1 : 2);
        while (!c->release->load()) hal::YieldThread();
        return 0;
      },
      &ctx);
  ASSERT_NE(id, hal::kNoThread);
  EXPECT_NE(id, hal::CurrentThreadId());
  EXPECT_TRUE(hal::ThreadIsAlive(id));
  release.store(true);
  while (hal::ThreadIsAlive(id)) hal::SleepMs(1);
  EXPECT_EQ(ran.load(), 1);
}

TEST(Thread, CriticalSectionIsRecursiveAndTryEnterFailsElsewhere) {
  hal::CriticalSection cs{};
  hal::CsInit(&cs);
  hal::CsEnter(&cs);
  EXPECT_TRUE(hal::CsTryEnter(&cs));  // same thread again
  bool otherGot = true;
  std::thread([&] { otherGot = hal::CsTryEnter(&cs); }).join();
  EXPECT_FALSE(otherGot);
  hal::CsLeave(&cs);
  hal::CsLeave(&cs);
  std::thread([&] {
    otherGot = hal::CsTryEnter(&cs);
    if (otherGot) hal::CsLeave(&cs);
  }).join();
  EXPECT_TRUE(otherGot);
  hal::CsDelete(&cs);
}

TEST(Thread, CondWaitTimesOutAndWakes) {
  hal::CriticalSection cs{};
  hal::CondVar cv{};
  hal::CsInit(&cs);
  hal::CondInit(&cv);
  hal::CsEnter(&cs);
  double start = hal::NowMs();
  EXPECT_FALSE(hal::CondWait(&cv, &cs, 20));
  EXPECT_GE(hal::NowMs() - start, 19.0);
  hal::CsLeave(&cs);

  std::atomic<bool> flag{false};
  std::thread waker([&] {
    hal::SleepMs(5);
    hal::CsEnter(&cs);
    flag = true;
    hal::CondWakeAll(&cv);
    hal::CsLeave(&cs);
  });
  hal::CsEnter(&cs);
  while (!flag) hal::CondWait(&cv, &cs, hal::kWaitForever);
  hal::CsLeave(&cs);
  waker.join();
  hal::CondDelete(&cv);
  hal::CsDelete(&cs);
}

TEST(Clock, MonotonicAndConsistent) {
  EXPECT_GE(hal::ProcessorCount(), 1);
  int64_t a = hal::PerfCounter();
  hal::SleepMs(2);
  int64_t b = hal::PerfCounter();
  EXPECT_GT(b, a);
  EXPECT_GE(static_cast<double>(b - a) / hal::PerfFrequency() * 1000.0, 1.9);
}
