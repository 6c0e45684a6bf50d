// Lock costs: SysLock against std::recursive_mutex, uncontended and with 4 threads.
#include <benchmark/benchmark.h>

#include <mutex>

#include "libmisc/syslock.h"

namespace {

SysLock g_sysLock;
std::recursive_mutex g_mutex;
int64_t g_counter = 0;

void BM_SysLockEnterLeave(benchmark::State& state) {
  for (auto _ : state) {
    SysLockEnter(&g_sysLock);
    ++g_counter;
    SysLockLeave(&g_sysLock);
  }
  benchmark::DoNotOptimize(g_counter);
}

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
  for (auto _ : state) {
    g_mutex.lock();
    ++g_counter;
    g_mutex.unlock();
  }
  benchmark::DoNotOptimize(g_counter);
}

void BM_SysLockNestedEnter(benchmark::State& state) {
  SysLockEnter(&g_sysLock);
  for (auto _ : state) {
    SysLockEnter(&g_sysLock);
    ++g_counter;
    SysLockLeave(&g_sysLock);
  }
  SysLockLeave(&g_sysLock);
}

}  // namespace

BENCHMARK(BM_SysLockEnterLeave);
BENCHMARK(BM_SysLockEnterLeave)->Threads(4)->UseRealTime();
BENCHMARK(BM_RecursiveMutexLockUnlock);
BENCHMARK(BM_RecursiveMutexLockUnlock)->Threads(4)->UseRealTime();
BENCHMARK(BM_SysLockNestedEnter);

BENCHMARK_MAIN();
