// Allocation and free pairs of mixed sizes (16 B to 4 KiB), the engine heap against the C
// library's malloc, on one thread and on eight. Each thread keeps a window of live blocks and
// replaces one per pair, so blocks live for a while as they do in the game. The argument is
// the window: 1,024 blocks hold about 2 MiB, 8,192 about 16 MiB. Beside its speed the engine
// heap reports its footprint per byte the threads hold live: the address space it has mapped
// for spans, and the bytes of all its mappings resident in memory. Last, blocks freed by
// another thread than the one that allocated them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "hal/vmem.h"
#include "libmisc/heap_core.h"

namespace {

constexpr size_t kSizes = 4096;

std::vector<uint32_t> MakeSizes(uint32_t seed, size_t count) {
  std::vector<uint32_t> sizes(count);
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

// Every mapping the engine heap holds, recorded through its map routines so that the bytes
// resident in them can be counted. Fixed storage: the routines run inside the heap and must
// not allocate.
struct MappingBook {
  struct Entry {
    void* address;
    size_t bytes;
  };
  std::mutex mutex;
  size_t count = 0;
  std::array<Entry, 8192> entries{};
};
MappingBook& Book() {
  static MappingBook book;
  return book;
}

void* RecordMap(size_t bytes) {
  void* address = heapcore::SystemMap(bytes);
  MappingBook& book = Book();
  std::lock_guard<std::mutex> lock(book.mutex);
  if (address && book.count < book.entries.size()) book.entries[book.count++] = {address, bytes};
  return address;
}

void RecordUnmap(void* address, size_t bytes) {
  {
    MappingBook& book = Book();
    std::lock_guard<std::mutex> lock(book.mutex);
    for (size_t i = 0; i < book.count; ++i) {
      if (book.entries[i].address != address) continue;
      book.entries[i] = book.entries[--book.count];
      break;
    }
  }
  heapcore::SystemUnmap(address, bytes);
}

uint64_t ResidentBytes() {
  MappingBook& book = Book();
  std::lock_guard<std::mutex> lock(book.mutex);
  uint64_t total = 0;
  for (size_t i = 0; i < book.count; ++i)
    total += hal::VmemResidentBytes(book.entries[i].address, book.entries[i].bytes);
  return total;
}

// Live bytes of each benchmark thread's window, written before the timed loop starts.
std::array<std::atomic<uint64_t>, 64>& LiveBytes() {
  static std::array<std::atomic<uint64_t>, 64> live{};
  return live;
}

template <typename Heap>
void BM_AllocFreeMixed(benchmark::State& state) {
  const size_t window = static_cast<size_t>(state.range(0));
  const size_t sizeCount = std::max(kSizes, window);
  const std::vector<uint32_t> sizes =
      MakeSizes(0x9E3779B9u + static_cast<uint32_t>(state.thread_index()), sizeCount);
  std::vector<void*> live(window);
  uint64_t liveBytes = 0;
  for (size_t i = 0; i < window; ++i) {
    live[i] = Heap::Alloc(sizes[static_cast<size_t>(i)]);
    liveBytes += sizes[static_cast<size_t>(i)];
  }
  if (state.thread_index() < 64) LiveBytes()[static_cast<size_t>(state.thread_index())].store(liveBytes);
  size_t slot = 0;
  size_t next = window & (sizeCount - 1);
  for (auto _ : state) {
    Heap::Free(live[slot]);
    void* block = Heap::Alloc(sizes[next]);
    // Touch the block as a caller would.
    *static_cast<char*>(block) = 1;
    live[slot] = block;
    slot = (slot + 1) & (window - 1);
    next = (next + 7) & (sizeCount - 1);
  }
  // The loop's end waits for every thread, so each window is still live here. The window's
  // sizes come from the same spread all run long, so its first total stands for the last.
  if (Heap::kFootprint && state.thread_index() == 0) {
    uint64_t total = 0;
    for (int t = 0; t < state.threads() && t < 64; ++t) total += LiveBytes()[static_cast<size_t>(t)].load();
    const double mapped = static_cast<double>(heapcore::Mappings().spansMapped * heapcore::kSpanSize);
    state.counters["live_MiB"] = static_cast<double>(total) / 1048576.0;
    state.counters["mapped_MiB"] = mapped / 1048576.0;
    const double resident = static_cast<double>(ResidentBytes());
    state.counters["mapped_per_live"] = total ? mapped / static_cast<double>(total) : 0.0;
    state.counters["resident_MiB"] = resident / 1048576.0;
    state.counters["resident_per_live"] = total ? resident / static_cast<double>(total) : 0.0;
  }
  for (void* block : live) Heap::Free(block);
  state.SetItemsProcessed(state.iterations());
}

// One thread takes a burst of blocks and writes them, then frees them all, as loading a level
// does: 32,768 blocks of 16 B to 4 KiB, about 64 MiB. What stays resident afterwards is what
// the heap keeps for the next burst; the time includes faulting in again whatever it gave back.
// The C library's malloc takes the same sizes in the same order beside it.
template <typename Heap>
void BM_BurstThenFree(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<uint32_t> sizes = MakeSizes(0x2545F491u, count);
  uint64_t burstBytes = 0;
  for (uint32_t size : sizes) burstBytes += size;
  std::vector<void*> blocks(count);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      blocks[i] = Heap::Alloc(sizes[i]);
      std::memset(blocks[i], 1, sizes[i]);
    }
    for (void* block : blocks) Heap::Free(block);
  }
  state.counters["burst_MiB"] = static_cast<double>(burstBytes) / 1048576.0;
  if (Heap::kFootprint) {
    const double resident = static_cast<double>(ResidentBytes());
    state.counters["resident_after_MiB"] = resident / 1048576.0;
    state.counters["resident_per_burst"] = resident / static_cast<double>(burstBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * burstBytes));
}

// Blocks freed by another thread: in each pair of threads one allocates and hands the blocks
// over a ring, the other frees them, as a loader thread's blocks are freed by the game thread.
// The time is per block, allocation and remote free together.
struct HandOverRing {
  static constexpr size_t kSlots = 1024;
  alignas(64) std::atomic<size_t> head{0};
  alignas(64) std::atomic<size_t> tail{0};
  std::array<void*, kSlots> slots{};
};
std::array<HandOverRing, 8>& Rings() {
  static std::array<HandOverRing, 8> rings;
  return rings;
}

template <typename Heap>
void BM_RemoteFree(benchmark::State& state) {
  HandOverRing& ring = Rings()[static_cast<size_t>(state.thread_index() / 2) % 8];
  const bool producer = state.thread_index() % 2 == 0;
  const std::vector<uint32_t> sizes = MakeSizes(0x7F4A7C15u + static_cast<uint32_t>(state.thread_index()), kSizes);
  size_t next = 0;
  for (auto _ : state) {
    if (producer) {
      void* block = Heap::Alloc(sizes[next]);
      *static_cast<char*>(block) = 1;
      next = (next + 1) & (kSizes - 1);
      const size_t h = ring.head.load(std::memory_order_relaxed);
      while (h - ring.tail.load(std::memory_order_acquire) == HandOverRing::kSlots) {
      }
      ring.slots[h % HandOverRing::kSlots] = block;
      ring.head.store(h + 1, std::memory_order_release);
    } else {
      const size_t t = ring.tail.load(std::memory_order_relaxed);
      while (ring.head.load(std::memory_order_acquire) == t) {
      }
      Heap::Free(ring.slots[t % HandOverRing::kSlots]);
      ring.tail.store(t + 1, std::memory_order_release);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RemoteFree<EngineHeap>)->Name("EngineHeap/RemoteFree")->Threads(8)->UseRealTime();
BENCHMARK(BM_RemoteFree<SystemMalloc>)->Name("Malloc/RemoteFree")->Threads(8)->UseRealTime();
BENCHMARK(BM_BurstThenFree<EngineHeap>)->Name("EngineHeap/BurstThenFree")->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstThenFree<SystemMalloc>)->Name("Malloc/BurstThenFree")->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocFreeMixed<EngineHeap>)
    ->Name("EngineHeap/AllocFreeMixed")
    ->Arg(1024)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_AllocFreeMixed<EngineHeap>)->Name("EngineHeap/AllocFreeMixed")->Arg(8192)->Threads(1)->UseRealTime();
BENCHMARK(BM_AllocFreeMixed<SystemMalloc>)
    ->Name("Malloc/AllocFreeMixed")
    ->Arg(1024)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_AllocFreeMixed<SystemMalloc>)->Name("Malloc/AllocFreeMixed")->Arg(8192)->Threads(1)->UseRealTime();

int main(int argc, char** argv) {
  // Before the heap maps anything, so that every mapping is in the book.
  heapcore::SetMapRoutines(RecordMap, RecordUnmap);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
