// The UI scene heap against the C library's malloc on one stream of requests: 16 to 2,048
// bytes, a window of live blocks of which one is replaced per pair, as the scenes' nodes,
// timelines and records come and go. The argument is the window. The scene heap zero-fills
// every payload: its peers that do the same work are malloc + memset, calloc, and (where
// Debian's libmimalloc-dev was found at configuration) mimalloc + memset; plain malloc stays as
// the floor. The bytes counter is what each request hands out zeroed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libmisc/heap.h"
#include "menu9/rsf_heap.h"

#if defined(VELMARCH_BENCH_MIMALLOC)
#include <mimalloc.h>
#endif

namespace {

constexpr size_t kStream = 4096;

struct Stream {
  std::vector<uint32_t> sizes, victims;
  explicit Stream(size_t window) {
    uint32_t seed = 172;
    for (size_t i = 0; i < kStream; ++i) {
      seed = seed * 1103515245u + 12345u;
      sizes.push_back(16 + (seed >> 8) % (2048 - 16 + 1));
      seed = seed * 1103515245u + 12345u;
      victims.push_back(static_cast<uint32_t>((seed >> 8) % window));
    }
  }
};

template <typename Alloc, typename Free>
void RunStream(benchmark::State& state, Alloc alloc, Free free) {
  const size_t window = static_cast<size_t>(state.range(0));
  const Stream stream(window);
  std::vector<void*> live(window);
  for (size_t i = 0; i < window; ++i) live[i] = alloc(stream.sizes[i % kStream]);
  size_t step = 0;
  int64_t zeroed = 0;
  for (auto _ : state) {
    void*& slot = live[stream.victims[step]];
    free(slot);
    slot = alloc(stream.sizes[step]);
    benchmark::DoNotOptimize(slot);
    zeroed += stream.sizes[step];
    step = (step + 1) % kStream;
  }
  for (void* p : live) free(p);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(zeroed);
}

void BM_RsfAllocFree(benchmark::State& state) {
  MemInit();
  RsfHeap heap;
  if (!RsfHeapInit(&heap)) {
    state.SkipWithError("no scene heap");
    return;
  }
  RunStream(
      state, [&](size_t n) { return RsfPayload(RsfAlloc(&heap, n, false)); }, [](void* p) { RsfFree(p); });
  RsfHeapRelease(&heap);
}

void BM_MallocFree(benchmark::State& state) {
  RunStream(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void BM_CallocFree(benchmark::State& state) {
  RunStream(state, [](size_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });
}

void BM_MallocMemsetFree(benchmark::State& state) {
  RunStream(
      state,
      [](size_t n) {
        void* p = std::malloc(n);
        if (p) std::memset(p, 0, n);
        return p;
      },
      [](void* p) { std::free(p); });
}

#if defined(VELMARCH_BENCH_MIMALLOC)
void BM_MimallocMemsetFree(benchmark::State& state) {
  RunStream(
      state,
      [](size_t n) {
        void* p = mi_malloc(n);
        if (p) std::memset(p, 0, n);
        return p;
      },
      [](void* p) { mi_free(p); });
}
BENCHMARK(BM_MimallocMemsetFree)->Arg(64)->Arg(1024);
#endif

BENCHMARK(BM_RsfAllocFree)->Arg(64)->Arg(1024);
BENCHMARK(BM_MallocFree)->Arg(64)->Arg(1024);
BENCHMARK(BM_MallocMemsetFree)->Arg(64)->Arg(1024);
BENCHMARK(BM_CallocFree)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
