// Allocation and free pairs of mixed sizes (16 B to 4 KiB), the engine heap against the C
// library's malloc, on one thread and on eight. Each thread keeps a window of live blocks and
// replaces one per pair, so blocks live for a while as they do in the game. Beside its speed
// the engine heap reports its footprint: the bytes of address space it has mapped for spans
// per byte the threads hold live (about 2 MiB a thread).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libmisc/heap_core.h"

namespace {

constexpr int kLive = 1024;
constexpr int kSizes = 4096;

std::vector<uint32_t> MakeSizes(uint32_t seed) {
  std::vector<uint32_t> sizes(kSizes);
  for (uint32_t& size : sizes) {
    seed = seed * 1103515245u + 12345u;
    size = 16 + (seed >> 8) % (4096 - 16 + 1);
  }
  return sizes;
}

struct EngineHeap {
  static void* Alloc(size_t size) { return heapcore::Alloc(nullptr, size); }
  static void Free(void* block) { heapcore::Free(block); }
  static constexpr bool kFootprint = true;
};

struct SystemMalloc {
  static void* Alloc(size_t size) { return std::malloc(size); }
  static void Free(void* block) { std::free(block); }
  static constexpr bool kFootprint = false;
};

// Live bytes of each benchmark thread's window, written before the timed loop starts.
std::array<std::atomic<uint64_t>, 64>& LiveBytes() {
  static std::array<std::atomic<uint64_t>, 64> live{};
  return live;
}

template <typename Heap>
void BM_AllocFreeMixed(benchmark::State& state) {
  const std::vector<uint32_t> sizes = MakeSizes(0x9E3779B9u + static_cast<uint32_t>(state.thread_index()));
  void* live[kLive];
  uint64_t liveBytes = 0;
  for (int i = 0; i < kLive; ++i) {
    live[i] = Heap::Alloc(sizes[static_cast<size_t>(i)]);
    liveBytes += sizes[static_cast<size_t>(i)];
  }
  if (state.thread_index() < 64) LiveBytes()[static_cast<size_t>(state.thread_index())].store(liveBytes);
  size_t slot = 0;
  size_t next = kLive;
  for (auto _ : state) {
    Heap::Free(live[slot]);
    void* block = Heap::Alloc(sizes[next]);
    // Touch the block as a caller would.
    *static_cast<char*>(block) = 1;
    live[slot] = block;
    slot = (slot + 1) & (kLive - 1);
    next = (next + 7) & (kSizes - 1);
  }
  // The loop's end waits for every thread, so each window is still live here. The window's
  // sizes come from the same spread all run long, so its first total stands for the last.
  if (Heap::kFootprint && state.thread_index() == 0) {
    uint64_t total = 0;
    for (int t = 0; t < state.threads() && t < 64; ++t) total += LiveBytes()[static_cast<size_t>(t)].load();
    const double mapped = static_cast<double>(heapcore::Mappings().spansMapped * heapcore::kSpanSize);
    state.counters["live_MiB"] = static_cast<double>(total) / 1048576.0;
    state.counters["mapped_MiB"] = mapped / 1048576.0;
    state.counters["mapped_per_live"] = total ? mapped / static_cast<double>(total) : 0.0;
  }
  for (void* block : live) Heap::Free(block);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_AllocFreeMixed<EngineHeap>)->Name("EngineHeap/AllocFreeMixed")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_AllocFreeMixed<SystemMalloc>)->Name("Malloc/AllocFreeMixed")->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
