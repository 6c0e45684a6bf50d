#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "hal/gpu_raster_pool.h"
#include "hal/thread.h"
#include "hal/vmem.h"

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

// The ids a start returned are the ids its threads saw for themselves, each once.
template <typename Seen>
void ExpectEachRanOnceUnderItsId(const hal::ThreadId* ids, const Seen& seen, int count) {
  std::vector<uint32_t> returned(ids, ids + count), reported;
  for (auto& id : seen) reported.push_back(id.load());
  std::sort(returned.begin(), returned.end());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(returned, reported);
  EXPECT_EQ(std::adjacent_find(returned.begin(), returned.end()), returned.end());
}

// Several threads at once, each reporting the id it was given; a processor mask reaching past
// the processors the process may use keeps the new threads within those.
TEST(Thread, ThreadsStartedTogetherGetTheirOwnIdsAndStayOnTheProcessorsAllowed) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &before)) first = cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // this test's process runs alone

  constexpr int kCount = 6;
  struct Ctx {
    std::atomic<int> seen{0};
    std::atomic<bool> release{false};
    std::atomic<uint32_t> ids[kCount];
    std::atomic<int> outside{0};
  } ctx;
  for (auto& id : ctx.ids) id.store(0);
  hal::ThreadOptions options;
  options.affinity = ~uint64_t{0};
  hal::ThreadId ids[kCount];
  const int started = hal::StartThreads(
      [](void* p) -> uint32_t {
        auto* c = static_cast<Ctx*>(p);
        c->ids[c->seen.fetch_add(1)].store(hal::CurrentThreadId());
        while (!c->release.load()) hal::YieldThread();
        cpu_set_t mine;
        if (sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_COUNT(&mine) != 1) c->outside.fetch_add(1);
        return 0;
      },
      &ctx, kCount, options, ids);
  ASSERT_EQ(started, kCount);
  for (hal::ThreadId id : ids) EXPECT_TRUE(hal::ThreadIsAlive(id));
  ctx.release.store(true);
  for (hal::ThreadId id : ids) {
    hal::WaitThreadEnd(id);
    EXPECT_FALSE(hal::ThreadIsAlive(id));
  }
  hal::WaitThreadEnd(ids[0]);  // an ended thread: returns at once
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(ctx.outside.load(), 0);
  // Every thread ran once, under the id returned for it.
  ExpectEachRanOnceUnderItsId(ids, ctx.ids, kCount);
}

// A start split in two: the caller goes on while the new threads start one another. Thirteen
// threads leave the last starter with one child, not two; every thread runs once, under the id
// written for it, and the start ends while all of them are still inside their function.
TEST(Thread, BegunThreadsStartOneAnotherAndFinishCountsThem) {
  constexpr int kCount = 13;
  struct Ctx {
    std::atomic<int> seen{0};
    std::atomic<bool> release{false};
    std::atomic<uint32_t> ids[kCount];
  } ctx;
  for (auto& id : ctx.ids) id.store(0);
  hal::ThreadId ids[kCount];
  hal::ThreadStart* start = hal::BeginThreads(
      [](void* p) -> uint32_t {
        auto* c = static_cast<Ctx*>(p);
        c->ids[c->seen.fetch_add(1)].store(hal::CurrentThreadId());
        while (!c->release.load()) hal::YieldThread();
        return 0;
      },
      &ctx, kCount, hal::ThreadOptions{}, ids);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(hal::FinishThreads(start), kCount);
  for (hal::ThreadId id : ids) EXPECT_TRUE(hal::ThreadIsAlive(id));
  ctx.release.store(true);
  for (hal::ThreadId id : ids) hal::WaitThreadEnd(id);
  EXPECT_EQ(ctx.seen.load(), kCount);
  ExpectEachRanOnceUnderItsId(ids, ctx.ids, kCount);

  // No start at all, and starts the system refuses (no room for such stacks, or a size that
  // rounds past the end of the address space): nothing runs and every id says so.
  EXPECT_EQ(hal::BeginThreads(nullptr, nullptr, 0, hal::ThreadOptions{}, ids), nullptr);
  EXPECT_EQ(hal::FinishThreads(nullptr), 0);
  for (size_t size : {size_t{1} << 46, SIZE_MAX, SIZE_MAX - 100}) {
    hal::ThreadOptions huge;
    huge.stack_size = size;
    EXPECT_EQ(hal::StartThreads([](void*) -> uint32_t { return 0; }, nullptr, 5, huge, ids), 0) << size;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ids[i], hal::kNoThread);
  }
}

// A thread started with a stack size runs on a stack of that size at least. Once it has ended
// its stack keeps its pages, and a later thread of the same size runs on the same stack.
TEST(Thread, StacksOfEndedThreadsServeTheNextStart) {
  constexpr size_t kStack = 328 * 1024;  // a size no other test asks for
  struct Frame {
    uintptr_t at = 0;
    static uint32_t Run(void* p) {
      volatile char deep[256 * 1024];  // most of the stack asked for
      deep[0] = 1;
      deep[sizeof deep - 1] = 2;
      static_cast<Frame*>(p)->at = reinterpret_cast<uintptr_t>(&deep[0]);
      return 0;
    }
  };
  hal::ThreadOptions options;
  options.stack_size = kStack;
  Frame first, next;
  hal::ThreadId id = hal::StartThread(&Frame::Run, &first, options);
  ASSERT_NE(id, hal::kNoThread);
  hal::WaitThreadEnd(id);
  hal::SleepMs(20);  // the thread is gone from its stack a moment after its function returns
  EXPECT_GT(hal::VmemResidentBytes(reinterpret_cast<void*>(first.at & ~uintptr_t{4095}), 64 * 1024), 0u);
  bool reused = false;
  for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
    id = hal::StartThread(&Frame::Run, &next, options);
    ASSERT_NE(id, hal::kNoThread);
    hal::WaitThreadEnd(id);
    reused = next.at > first.at - kStack && next.at < first.at + kStack;
    if (!reused) hal::SleepMs(1);
  }
  EXPECT_TRUE(reused);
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

// A process held to one processor counts one: the reference device sizes its raster threads by
// this count, so that there it starts no workers to spin beside the drawing thread.
TEST(ProcessorDeathTest, UsableProcessorsFollowTheAffinity) {
  // The child runs the test afresh: the count is asked first in it, after the affinity is set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(3);
        std::_Exit(hal::UsableProcessorCount() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_GE(hal::UsableProcessorCount(), 1);
  EXPECT_LE(hal::UsableProcessorCount(), hal::ProcessorCount());
}

TEST(EventFlags, SetAndResetReportOnlyTheBitsThatChanged) {
  hal::EventFlags flags{};
  // Never initialised: every call answers 0 and a wait does not block.
  EXPECT_EQ(hal::EventFlagsSet(&flags, 1), 0u);
  EXPECT_EQ(hal::EventFlagsWaitAll(&flags, 1), 0);
  ASSERT_TRUE(hal::EventFlagsInit(&flags));
  EXPECT_EQ(hal::EventFlagsSet(&flags, 0x5), 0x5u);
  EXPECT_EQ(hal::EventFlagsSet(&flags, 0x7), 0x2u);
  EXPECT_EQ(hal::EventFlagsReset(&flags, 0x9), 0x1u);
  EXPECT_EQ(hal::EventFlagsPeek(&flags), 0x6u);
  // Bits stay set: a wait on set bits returns at once, again and again.
  EXPECT_EQ(hal::EventFlagsWaitAll(&flags, 0x6), 1);
  EXPECT_EQ(hal::EventFlagsWaitAll(&flags, 0x6), 1);
  hal::EventFlagsDelete(&flags);
  EXPECT_EQ(hal::EventFlagsReset(&flags, 0x6), 0u);
}

TEST(EventFlags, WaitAllReturnsOnlyOnceEveryBitIsSet) {
  hal::EventFlags flags{};
  hal::EventFlagsInit(&flags);
  std::atomic<int> woke{0};
  std::thread waiter([&] {
    EXPECT_EQ(hal::EventFlagsWaitAll(&flags, 0x80000001u), 1);
    woke = 1;
  });
  hal::EventFlagsSet(&flags, 0x1);
  hal::SleepMs(20);
  EXPECT_EQ(woke.load(), 0);
  hal::EventFlagsSet(&flags, 0x80000000u);
  waiter.join();
  EXPECT_EQ(woke.load(), 1);
  hal::EventFlagsDelete(&flags);
}

// More waiters than the group has sleeper slots, each on bits of its own: a set wakes every
// waiter whose bits are then complete, whichever way it sleeps, and none returns early.
TEST(EventFlags, ManyWaitersEachReturnOnceTheirBitsAreSet) {
  hal::EventFlags flags{};
  hal::EventFlagsInit(&flags);
  constexpr int kWaiters = 2 * hal::EventFlags::kSleeperSlots + 3;
  std::atomic<uint32_t> early{0};
  std::atomic<int> returned{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    // Waiter i needs bit i % 10 and bit 31; those with i >= 10 also bit 30.
    const uint32_t mask = (1u << (i % 10)) | (1u << 31) | (i >= 10 ? 1u << 30 : 0u);
    waiters.emplace_back([&flags, &early, &returned, mask] {
      EXPECT_EQ(hal::EventFlagsWaitAll(&flags, mask), 1);
      if ((hal::EventFlagsPeek(&flags) & mask) != mask) early.fetch_add(1);
      returned.fetch_add(1);
    });
  }
  hal::SleepMs(5);  // most asleep by now; those that are not find the bits set later
  hal::EventFlagsSet(&flags, 0x3FFu);
  hal::EventFlagsSet(&flags, 1u << 31);
  while (returned.load() < 10) hal::YieldThread();  // the waiters without bit 30
  hal::EventFlagsSet(&flags, 1u << 30);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(returned.load(), kWaiters);
  EXPECT_EQ(early.load(), 0u);
  hal::EventFlagsDelete(&flags);
}

TEST(Thread, JoinableThreadIsNamedAndJoined) {
  struct Ctx {
    char name[32];
    std::atomic<int> go{0};
    std::atomic<int> done{0};
  } ctx{};
  hal::ThreadOptions options;
  options.stack_size = 256 * 1024;
  options.affinity = 1;  // applied when allowed; a refusal must not stop the start
  options.priority = 2;  // accepted and ignored
  const hal::ThreadHandle handle = hal::StartJoinableThread(
      [](void* data) -> uint32_t {
        auto* c = static_cast<Ctx*>(data);
        while (!c->go.load()) hal::YieldThread();  // the starter names the thread once it runs
        std::FILE* f = std::fopen("/proc/thread-self/comm", "r");
        if (f) {
          if (!std::fgets(c->name, sizeof c->name, f)) c->name[0] = '\0';
          std::fclose(f);
        }
        c->done = 1;
        return 0;
      },
      &ctx, options, "PyrelThread_15_and_more");
  ASSERT_NE(handle, 0u);
  ctx.go = 1;
  hal::JoinThread(handle);
  EXPECT_EQ(ctx.done.load(), 1);
  EXPECT_STREQ(ctx.name, "PyrelThread_15_\n");
}

// Every band of every call runs exactly once, with more or fewer bands than threads, calls
// back to back (workers still spinning) and after a pause (workers asleep), and the pool
// stops cleanly whether or not its workers ever started.
TEST(RasterPool, EachBandOfEachCallRunsOnce) {
  struct Calls {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> wrong{0};
    int bands = 0;
  };
  auto job = [](void* data, int band) {
    auto* calls = static_cast<Calls*>(data);
    if (band < 0 || band >= calls->bands) calls->wrong.fetch_add(1);
    else calls->runs[static_cast<size_t>(band)].fetch_add(1);
  };
  for (int threads : {1, 2, 3, 8}) {
    hal::gpu::detail::RasterPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (int round = 0; round < 3; ++round) {
      for (int bands : {0, 1, 2, 3, 7, 8, 9, 64, 257}) {
        Calls calls;
        calls.runs = std::vector<std::atomic<int>>(static_cast<size_t>(bands));
        calls.bands = bands;
        pool.Run(bands, job, &calls);
        EXPECT_EQ(calls.wrong.load(), 0);
        for (int b = 0; b < bands; ++b)
          ASSERT_EQ(calls.runs[static_cast<size_t>(b)].load(), 1) << threads << " threads, " << bands << " bands";
      }
      if (round == 1) hal::SleepMs(3);
    }
  }
  hal::gpu::detail::RasterPool unused(4);
}

// A band that runs long holds the call open: Run returns only after it, and a call right after
// finds none of its bands taken by a worker still busy with the last one.
TEST(RasterPool, RunReturnsOnlyOnceTheSlowestBandIsDone) {
  hal::gpu::detail::RasterPool pool(4);
  struct Slow {
    std::atomic<int> done{0};
  };
  auto job = [](void* data, int band) {
    auto* slow = static_cast<Slow*>(data);
    if (band == 0)
      for (int i = 0; i < 50; ++i) hal::YieldThread();
    slow->done.fetch_add(1);
  };
  for (int call = 0; call < 200; ++call) {
    Slow slow;
    pool.Run(5, job, &slow);
    ASSERT_EQ(slow.done.load(), 5) << call;
  }
}
