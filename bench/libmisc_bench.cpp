// Lock costs: SysLock against std::recursive_mutex and std::mutex, alone and with 2, 4 and 8
// threads on one lock; the fixed cost of a job pool made for one burst: starting its
// workers, one small job each, and stopping them (both pool kinds); and a hand-off between two
// threads through two semaphores (one round = two posts, two wake-ups).
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/syslock.h"

namespace {

// Each lock shares one cache line with the counter it guards, as a lock-protected record would,
// so that no lock is helped or hurt by where the linker happens to put it.
template <typename Lock>
struct alignas(64) Guarded {
  Lock lock;
  int64_t counter;
};

Guarded<SysLock> g_sysLock;
Guarded<std::recursive_mutex> g_recursive;
Guarded<std::mutex> g_mutex;

void BM_SysLockEnterLeave(benchmark::State& state) {
  for (auto _ : state) {
    SysLockEnter(&g_sysLock.lock);
    ++g_sysLock.counter;
    SysLockLeave(&g_sysLock.lock);
  }
  benchmark::DoNotOptimize(g_sysLock.counter);
}

template <typename Mutex>
void BM_LockUnlock(benchmark::State& state, Guarded<Mutex>* guarded) {
  for (auto _ : state) {
    guarded->lock.lock();
    ++guarded->counter;
    guarded->lock.unlock();
  }
  benchmark::DoNotOptimize(guarded->counter);
}

void BM_SysLockNestedEnter(benchmark::State& state) {
  SysLockEnter(&g_sysLock.lock);
  for (auto _ : state) {
    SysLockEnter(&g_sysLock.lock);
    ++g_sysLock.counter;
    SysLockLeave(&g_sysLock.lock);
  }
  SysLockLeave(&g_sysLock.lock);
}

}  // namespace

BENCHMARK(BM_SysLockEnterLeave)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_LockUnlock, RecursiveMutex, &g_recursive)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_LockUnlock, Mutex, &g_mutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_SysLockNestedEnter);

int32_t SmallJob(void* data) {
  benchmark::DoNotOptimize(data);
  return 0;
}

void BM_PoolStartStop(benchmark::State& state) {
  const int32_t workers = static_cast<int32_t>(state.range(0));
  int32_t sink = 0;
  for (auto _ : state) {
    UserLevelThread pool{};
    UserLevelThread::Init(&pool, 1000, workers, 0);
    for (int32_t i = 0; i < workers; ++i) UserLevelThread::Entry(&pool, SmallJob, &sink);
    UserLevelThread::Wait(&pool, -1);
    UserLevelThread::Shutdown(&pool);
  }
}
BENCHMARK(BM_PoolStartStop)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

bool SmallQueuedJob(void* data, std::atomic<int32_t>*) {
  benchmark::DoNotOptimize(data);
  return true;
}

void BM_JobMgrStartStop(benchmark::State& state) {
  const int32_t workers = static_cast<int32_t>(state.range(0));
  int32_t sink = 0;
  CLib2Job* jobs[8] = {};
  for (auto _ : state) {
    CLib2JobMgr mgr{};
    CLib2JobMgr::Init(&mgr, workers, 0xFFFFFFFFu);
    for (int32_t i = 0; i < workers; ++i) jobs[i] = CLib2JobMgr::Add(&mgr, SmallQueuedJob, &sink, true);
    for (int32_t i = 0; i < workers; ++i) {
      while (jobs[i]->state.load() != kJobDone) YieldThread();
      MemFree(jobs[i]);
    }
    CLib2JobMgr::Shutdown(&mgr);
  }
}
BENCHMARK(BM_JobMgrStartStop)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SemaPingPong(benchmark::State& state) {
  SemaCount ping, pong;
  SemaInit(&ping, 1, 0);
  SemaInit(&pong, 1, 0);
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (;;) {
      SemaWait(&ping, 0, kSemaForever);
      if (stop.load()) return;
      SemaPost(&pong);
    }
  });
  for (auto _ : state) {
    SemaPost(&ping);
    SemaWait(&pong, 0, kSemaForever);
  }
  stop = true;
  SemaPost(&ping);
  other.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SemaPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
