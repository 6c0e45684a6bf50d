// Lock costs: SysLock against std::recursive_mutex and std::mutex, alone and with 2, 4 and 8
// threads on one lock; and the fixed cost of a job pool made for one burst: starting its
// workers, one small job each, and stopping them.
#include <benchmark/benchmark.h>

#include <mutex>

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

BENCHMARK_MAIN();
