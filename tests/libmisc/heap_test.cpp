// The engine heap itself (heapcore), whatever the public entry points are mapped to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hal/vmem.h"
#include "libmisc/heap.h"
#include "libmisc/heap_core.h"

namespace heap_test {
namespace {

using heapcore::kHugeClass;
using heapcore::kLargeClass;

uintptr_t SpanOf(const void* block) { return reinterpret_cast<uintptr_t>(block) & ~uintptr_t{0xFFFF}; }

void* Alloc(size_t size) { return heapcore::Alloc(heapcore::CurrentHeap(), size); }

struct ClassCase {
  size_t size;
  uint32_t sizeClass;
  uint32_t blockSize;   // size classes
  uint32_t blockCount;  // size classes
  uint32_t spanCount;   // large runs
};

}  // namespace

TEST(Heap, RequestSizesMapToTheirClassesRunsAndHugeBlocks) {
  const ClassCase cases[] = {
      {0, 0, 16, 4088, 1},         {1, 1, 16, 4088, 1},        {16, 1, 16, 4088, 1},
      {17, 2, 32, 2044, 1},        {1024, 64, 1024, 63, 1},    {1025, 65, 1536, 42, 1},
      {21505, 125, 32256, 2, 1},   {32256, 125, 32256, 2, 1},  {32257, kLargeClass, 0, 0, 1},
      {65408, kLargeClass, 0, 0, 1}, {65409, kLargeClass, 0, 0, 2}, {4128640, kLargeClass, 0, 0, 63},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.size);
    void* block = Alloc(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    heapcore::BlockInfo info = heapcore::Describe(block);
    EXPECT_EQ(info.sizeClass, c.sizeClass);
    EXPECT_EQ(info.heap, heapcore::CurrentHeap());
    if (c.sizeClass < kLargeClass) {
      EXPECT_EQ(info.blockSize, c.blockSize);
      EXPECT_EQ(info.blockCount, c.blockCount);
    } else {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) - SpanOf(block), heapcore::kSpanHeaderSize);
      EXPECT_GE(info.spanCount, c.spanCount);  // a cached run may be up to half as large again
    }
    std::memset(block, 0xA5, c.size);
    heapcore::Free(block);
  }
  void* huge = Alloc(4128641);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(heapcore::Describe(huge).sizeClass, kHugeClass);
  heapcore::Free(huge);
}

TEST(Heap, MediumClassesWithEqualBlockCountsShareTheLargestBlock) {
  struct Group {
    size_t first, last;
    uint32_t block, count;
  };
  const Group groups[] = {
      {1025, 1536, 1536, 42},   {1537, 2048, 2048, 31},   {2049, 2560, 2560, 25},
      {2561, 3072, 3072, 21},   {3073, 3584, 3584, 18},   {3585, 4096, 4096, 15},
      {4097, 4608, 4608, 14},   {4609, 5120, 5120, 12},   {5121, 5632, 5632, 11},
      {5633, 6144, 6144, 10},   {6145, 7168, 7168, 9},    {7169, 7680, 7680, 8},
      {7681, 9216, 9216, 7},    {9217, 10752, 10752, 6},  {10753, 12800, 12800, 5},
      {12801, 15872, 15872, 4}, {15873, 21504, 21504, 3}, {21505, 32256, 32256, 2},
  };
  for (const Group& g : groups) {
    for (size_t size : {g.first, g.last}) {
      SCOPED_TRACE(size);
      void* block = Alloc(size);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(heapcore::Describe(block).blockSize, g.block);
      EXPECT_EQ(heapcore::Describe(block).blockCount, g.count);
      heapcore::Free(block);
    }
  }
  EXPECT_EQ(heapcore::SizeClassEntry(0).blockCount, 4088);
  EXPECT_EQ(heapcore::SizeClassEntry(65).classIndex, 65);
  EXPECT_EQ(heapcore::SizeClassEntry(75).classIndex, 76);  // 6656 is served as 7168
}

TEST(Heap, FreeIgnoresNullAndLowPointers) {
  heapcore::Free(nullptr);
  heapcore::Free(reinterpret_cast<void*>(0xFFFF));
  MemFree(nullptr);
}

TEST(Heap, ReallocKeepsFitsGrowsWithHeadroomAndCopies) {
  char* block = static_cast<char*>(Alloc(1008));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 1008; ++i) block[i] = static_cast<char>(i);
  // Inside the same class: the same block.
  EXPECT_EQ(heapcore::Realloc(block, 1000), block);
  // 1,100 is between 1,008 and 1,008 x 1.375 = 1,386: served as 1,386, a 1,536-byte block.
  char* grown = static_cast<char*>(heapcore::Realloc(block, 1100));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(heapcore::Describe(grown).blockSize, 1536u);
  for (int i = 0; i < 1008; ++i) ASSERT_EQ(grown[i], static_cast<char>(i));
  // A null block is a plain allocation; shrinking a large run to half its size keeps it.
  char* large = static_cast<char*>(heapcore::Realloc(nullptr, 200000));
  ASSERT_NE(large, nullptr);
  const size_t usable = heapcore::Describe(large).spanCount * heapcore::kSpanSize - heapcore::kSpanHeaderSize;
  EXPECT_EQ(heapcore::Realloc(large, usable / 2), large);
  char* small = static_cast<char*>(heapcore::Realloc(large, 1000));
  EXPECT_NE(small, large);
  heapcore::Free(small);
  heapcore::Free(grown);
}

TEST(Heap, CallocZeroesAndRefusesOverflow) {
  unsigned char* block = static_cast<unsigned char*>(Alloc(512));
  std::memset(block, 0xFF, 512);
  heapcore::Free(block);
  unsigned char* zeroed = static_cast<unsigned char*>(heapcore::Calloc(32, 16));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(zeroed[i], 0);
  heapcore::Free(zeroed);
  // A huge block is a mapping of its own, zero without being written, even where a written
  // one was just given back.
  constexpr size_t kHuge = 5u << 20;
  unsigned char* huge = static_cast<unsigned char*>(Alloc(kHuge));
  ASSERT_NE(huge, nullptr);
  std::memset(huge, 0xFF, kHuge);
  heapcore::Free(huge);
  huge = static_cast<unsigned char*>(heapcore::Calloc(kHuge / 16, 16));
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(heapcore::Describe(huge).sizeClass, kHugeClass);
  size_t nonZero = 0;
  for (size_t i = 0; i < kHuge; ++i) nonZero += huge[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  heapcore::Free(huge);
  EXPECT_EQ(heapcore::Calloc(SIZE_MAX / 8, 16), nullptr);
}

namespace {
std::atomic<int> g_mapCalls{0};
void* RefuseMap(size_t) {
  g_mapCalls.fetch_add(1);
  return nullptr;
}
}  // namespace

TEST(Heap, HugeBlocksAreMappedAndGivenBackAndARefusalGivesNull) {
  const heapcore::MapCounts before = heapcore::Mappings();
  char* huge = static_cast<char*>(Alloc(5u << 20));
  ASSERT_NE(huge, nullptr);
  huge[0] = 1;
  huge[(5u << 20) - 1] = 2;
  EXPECT_GE(heapcore::Describe(huge).spanCount * hal::VmemPageSize(), (5u << 20) + 128);
  heapcore::Free(huge);
  EXPECT_EQ(heapcore::Mappings().hugeMaps, before.hugeMaps + 1);
  EXPECT_EQ(heapcore::Mappings().hugeUnmaps, before.hugeUnmaps + 1);

  char* kept = static_cast<char*>(Alloc(100));
  std::strcpy(kept, "still here");
  const int callsBefore = g_mapCalls.load();
  heapcore::SetMapRoutines(RefuseMap, nullptr);
  EXPECT_EQ(Alloc(5u << 20), nullptr);
  EXPECT_EQ(heapcore::Realloc(kept, 5u << 20), nullptr);
  heapcore::SetMapRoutines(nullptr, nullptr);
  EXPECT_EQ(g_mapCalls.load() - callsBefore, 2);
  EXPECT_STREQ(kept, "still here");
  heapcore::Free(kept);
}

TEST(Heap, AMappingForSpansHoldsSixtyFourAndKeepsTheRestInReserve) {
  std::thread([] {
    ThreadHeap* heap = heapcore::CurrentHeap();
    // Reserved first: the vector itself may live on this heap.
    std::vector<void*> held;
    held.reserve(200000);
    const uint64_t before = heapcore::Mappings().spanMaps;
    // One-span runs come from the caches and the reserve first; take them until a mapping is made.
    while (heapcore::Mappings().spanMaps == before && held.size() < 199000) held.push_back(Alloc(40000));
    ASSERT_EQ(heapcore::Mappings().spanMaps, before + 1);
    EXPECT_EQ(heapcore::Counts(heap).reserveSpans, 63u);
    const uintptr_t first = SpanOf(held.back());
    for (int i = 1; i <= 63; ++i) {
      held.push_back(Alloc(40000));
      EXPECT_EQ(SpanOf(held.back()), first + static_cast<uintptr_t>(i) * 65536);
    }
    EXPECT_EQ(heapcore::Mappings().spanMaps, before + 1);
    EXPECT_EQ(heapcore::Counts(heap).reserveSpans, 0u);
    for (void* block : held) heapcore::Free(block);
  }).join();
}

TEST(Heap, EightThreadsFreeEachOthersBlocks) {
  constexpr int kThreads = 8;
  constexpr int kBatch = 250;
  constexpr int kBatches = 500;  // 8 x 500 x 250 = one million allocations, each freed elsewhere
  struct Item {
    void* block;
    uint32_t size;
    uint64_t tag;
  };
  struct Mailbox {
    std::mutex lock;
    std::vector<std::vector<Item>> batches;
  };
  std::array<Mailbox, kThreads> boxes;
  std::atomic<int> producing{kThreads};
  std::atomic<uint64_t> freed{0};
  std::atomic<uint64_t> damaged{0};
  const uint64_t spansBefore = heapcore::Mappings().spansMapped;

  auto drain = [&](int self) {
    std::vector<std::vector<Item>> got;
    {
      std::lock_guard<std::mutex> guard(boxes[self].lock);
      got.swap(boxes[self].batches);
    }
    for (const auto& batch : got) {
      for (const Item& item : batch) {
        uint64_t head, tail;
        std::memcpy(&head, item.block, 8);
        std::memcpy(&tail, static_cast<char*>(item.block) + item.size - 8, 8);
        if (head != item.tag || tail != ~item.tag) damaged.fetch_add(1);
        heapcore::Free(item.block);
        freed.fetch_add(1, std::memory_order_relaxed);
      }
    }
  };
  auto pending = [&](int box) {
    std::lock_guard<std::mutex> guard(boxes[box].lock);
    return boxes[box].batches.size();
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint32_t seed = 7919u * static_cast<uint32_t>(t) + 1;
      const int next = (t + 1) % kThreads;
      for (int b = 0; b < kBatches; ++b) {
        std::vector<Item> batch;
        batch.reserve(kBatch);
        for (int i = 0; i < kBatch; ++i) {
          seed = seed * 1103515245u + 12345u;
          const uint32_t size = 16 + (seed >> 8) % 4081;
          void* block = heapcore::Alloc(nullptr, size);
          if (!block) {
            damaged.fetch_add(1);
            continue;
          }
          const uint64_t tag = (uint64_t(t) << 48) | (uint64_t(b) << 16) | uint64_t(i);
          const uint64_t inverse = ~tag;
          std::memcpy(block, &tag, 8);
          std::memcpy(static_cast<char*>(block) + size - 8, &inverse, 8);
          if (heapcore::Describe(block).blockSize < size) damaged.fetch_add(1);
          batch.push_back({block, size, tag});
        }
        while (pending(next) > 16) {
          drain(t);
          std::this_thread::yield();
        }
        {
          std::lock_guard<std::mutex> guard(boxes[next].lock);
          boxes[next].batches.push_back(std::move(batch));
        }
        drain(t);
      }
      producing.fetch_sub(1);
      while (producing.load() > 0) {
        drain(t);
        std::this_thread::yield();
      }
      drain(t);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(damaged.load(), 0u);
  EXPECT_EQ(freed.load(), uint64_t{kThreads} * kBatches * kBatch);
  // About 2 GB went through the heap; memory freed elsewhere must have been reused.
  EXPECT_LT(heapcore::Mappings().spansMapped - spansBefore, 8192u);
}

TEST(Heap, AnEndedThreadsHeapPassesToTheNextThread) {
  ThreadHeap* first = nullptr;
  void* freedByOwner = nullptr;
  std::vector<void*> kept;
  std::thread([&] {
    first = heapcore::CurrentHeap();
    for (int i = 0; i < 4; ++i) kept.push_back(Alloc(32256));
    freedByOwner = Alloc(32256);
    std::memset(kept[0], 0x5A, 32256);
    heapcore::Free(freedByOwner);
  }).join();
  // A block of the orphaned heap freed meanwhile goes back to it through its deferred list.
  heapcore::Free(kept[3]);

  ThreadHeap* second = nullptr;
  void* again = nullptr;
  bool intact = true;
  std::thread([&] {
    second = heapcore::CurrentHeap();
    again = Alloc(32256);
    for (int i = 0; i < 32256; ++i) intact = intact && static_cast<unsigned char*>(kept[0])[i] == 0x5A;
    EXPECT_EQ(heapcore::Describe(kept[0]).heap, second);
    for (int i = 0; i < 3; ++i) heapcore::Free(kept[i]);  // now the owner's own blocks
    heapcore::Free(again);
  }).join();
  EXPECT_EQ(second, first);
  EXPECT_TRUE(intact);
  EXPECT_EQ(SpanOf(again), SpanOf(freedByOwner));
}

TEST(Heap, ASpanFreedWhollyByOtherThreadsIsAdoptedByItsNextOwner) {
  void* pair[2] = {};
  std::thread([&] {
    // Blocks of 32,256 bytes come two to a span: find two that share one.
    std::vector<void*> blocks;
    while (!pair[0]) {
      void* block = Alloc(32256);
      for (void* other : blocks) {
        if (SpanOf(other) == SpanOf(block)) {
          pair[0] = other;
          pair[1] = block;
        }
      }
      blocks.push_back(block);
    }
    for (void* block : blocks)
      if (block != pair[0] && block != pair[1]) heapcore::Free(block);
  }).join();
  heapcore::Free(pair[0]);
  heapcore::Free(pair[1]);
  std::thread([&] {
    // The next thread takes the orphan and its deferred span; a one-span run reuses it.
    void* run = Alloc(65408);
    EXPECT_EQ(SpanOf(run), SpanOf(pair[0]));
    heapcore::Free(run);
  }).join();
}

TEST(Heap, PublicEntryPointsKeepTheirContract) {
  void* block = MemAlloc(GetThreadHeap(), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  block = MemRealloc(block, 3000);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 3000);
  MemFree(block);
  EXPECT_EQ(MemCalloc(SIZE_MAX, 2), nullptr);
  char* tagged = new ("motion") char('m');
  EXPECT_EQ(*tagged, 'm');
  delete tagged;
  auto* object = new ("loadik", 3) int(7);
  EXPECT_EQ(*object, 7);
  delete object;
}

TEST(Heap, SpansLeavingAThreadForTheGlobalCachesGiveBackAllButTheirHeaderPage) {
  const size_t page = hal::VmemPageSize();
  if (page * 2 > 65536) GTEST_SKIP() << "system pages too large to give back part of a span";
  auto bodyResident = [&](uintptr_t span) {
    return hal::VmemResidentBytes(reinterpret_cast<void*>(span + page), 65536 - page);
  };
  auto headerResident = [&](uintptr_t span) { return hal::VmemResidentBytes(reinterpret_cast<void*>(span), page); };
  // One-span runs, written through: more than a thread's span cache holds.
  constexpr int kBlocks = 320;
  std::vector<uintptr_t> spans;
  std::thread([&] {
    ThreadHeap* heap = heapcore::CurrentHeap();
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
      blocks.push_back(Alloc(40000));
      std::memset(blocks.back(), 0x6B, 40000);
      spans.push_back(SpanOf(blocks.back()));
    }
    for (uintptr_t span : spans) ASSERT_GT(bodyResident(span), 0u);
    for (void* block : blocks) heapcore::Free(block);
    // The cache overflowed: what went on to the global cache left its body behind, what the
    // thread keeps is untouched.
    const uint32_t cached = heapcore::Counts(heap).singleCached;
    EXPECT_LT(cached, 256u);
    uint32_t given = 0, kept = 0;
    uint32_t withoutHeader = 0;
    for (uintptr_t span : spans) {
      withoutHeader += headerResident(span) != page;
      if (bodyResident(span) == 0) ++given; else ++kept;
    }
    EXPECT_EQ(withoutHeader, 0u);
    EXPECT_GE(given, 64u);
    EXPECT_LE(kept, cached);
  }).join();
  // An ending thread hands its whole cache on: only the headers stay.
  uint32_t withBody = 0, withoutHeader = 0;
  for (uintptr_t span : spans) {
    withBody += bodyResident(span) != 0;
    withoutHeader += headerResident(span) != page;
  }
  EXPECT_EQ(withBody, 0u);
  EXPECT_EQ(withoutHeader, 0u);
  // The next thread takes them from the global cache with their headers intact.
  std::thread([&] {
    std::vector<void*> blocks;
    uint32_t reused = 0;
    for (int i = 0; i < kBlocks; ++i) {
      void* block = Alloc(40000);
      ASSERT_NE(block, nullptr);
      blocks.push_back(block);
      std::memset(block, 0x3C, 40000);
      EXPECT_EQ(heapcore::Describe(block).spanCount, 1u);
      if (std::find(spans.begin(), spans.end(), SpanOf(block)) != spans.end()) ++reused;
    }
    EXPECT_GE(reused, 64u);
    for (void* block : blocks) heapcore::Free(block);
  }).join();
}
// A burst of mixed small sizes, well past what the thread's span cache holds, freed in a
// shuffled order: the cache hands its overflow on and keeps the rest, and a second burst of
// the same sizes finds every span again (nothing new is mapped), with no block shared.
TEST(Heap, AMixedBurstFreedOutOfOrderIsServedAgainWithoutNewMappings) {
  constexpr size_t kBlocks = 12000;  // about 24 MiB in 16 B to 4 KiB
  std::vector<uint32_t> sizes(kBlocks);
  uint32_t seed = 0x2545F491u;
  for (uint32_t& size : sizes) {
    seed = seed * 1103515245u + 12345u;
    size = 16 + (seed >> 8) % (4096 - 16 + 1);
  }
  std::vector<size_t> order(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) order[i] = i;
  for (size_t i = kBlocks - 1; i > 0; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[i], order[(seed >> 8) % (i + 1)]);
  }
  std::thread([&] {
    ThreadHeap* heap = heapcore::CurrentHeap();
    std::vector<unsigned char*> blocks(kBlocks);
    auto burst = [&](bool shuffled) {
      for (size_t i = 0; i < kBlocks; ++i) {
        blocks[i] = static_cast<unsigned char*>(Alloc(sizes[i]));
        ASSERT_NE(blocks[i], nullptr);
        std::memset(blocks[i], static_cast<int>(i * 7 + 1), sizes[i]);
      }
      size_t damaged = 0;
      for (size_t i = 0; i < kBlocks; ++i) {
        const auto fill = static_cast<unsigned char>(i * 7 + 1);
        damaged += blocks[i][0] != fill || blocks[i][sizes[i] - 1] != fill;
      }
      EXPECT_EQ(damaged, 0u);
      for (size_t i = 0; i < kBlocks; ++i) heapcore::Free(blocks[shuffled ? order[i] : kBlocks - 1 - i]);
    };
    burst(true);
    const uint32_t cached = heapcore::Counts(heap).singleCached;
    EXPECT_GE(cached, 192u);
    EXPECT_LT(cached, 256u);
    const uint64_t mapped = heapcore::Mappings().spansMapped;
    burst(false);
    EXPECT_EQ(heapcore::Mappings().spansMapped, mapped);
    EXPECT_GE(heapcore::Counts(heap).singleCached, 192u);
    EXPECT_LT(heapcore::Counts(heap).singleCached, 256u);
  }).join();
}

// Runs of two spans handed on together at a thread's end give back their bodies in one
// stretch; each run's header survives and the next thread takes them as runs of two again.
TEST(Heap, RunsHandedOnTogetherKeepTheirHeaders) {
  const size_t page = hal::VmemPageSize();
  if (page * 2 > 65536) GTEST_SKIP() << "system pages too large to give back part of a span";
  constexpr int kRuns = 40;
  constexpr size_t kSize = 100000;  // two spans
  std::vector<uintptr_t> spans;
  std::thread([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < kRuns; ++i) {
      blocks.push_back(Alloc(kSize));
      std::memset(blocks.back(), 0x5C, kSize);
      ASSERT_EQ(heapcore::Describe(blocks.back()).spanCount, 2u);
      spans.push_back(SpanOf(blocks.back()));
    }
    for (void* block : blocks) heapcore::Free(block);
  }).join();
  uint32_t withBody = 0, withoutHeader = 0;
  for (uintptr_t span : spans) {
    withBody += hal::VmemResidentBytes(reinterpret_cast<void*>(span + page), 2 * 65536 - page) != 0;
    withoutHeader += hal::VmemResidentBytes(reinterpret_cast<void*>(span), page) != page;
  }
  EXPECT_EQ(withBody, 0u);
  EXPECT_EQ(withoutHeader, 0u);
  std::thread([&] {
    std::vector<void*> blocks;
    uint32_t reused = 0;
    for (int i = 0; i < kRuns; ++i) {
      void* block = Alloc(kSize);
      ASSERT_NE(block, nullptr);
      blocks.push_back(block);
      EXPECT_EQ(heapcore::Describe(block).spanCount, 2u);
      EXPECT_EQ(heapcore::Describe(block).sizeClass, kLargeClass);
      if (std::find(spans.begin(), spans.end(), SpanOf(block)) != spans.end()) ++reused;
      std::memset(block, 0x3D, kSize);
    }
    EXPECT_GT(reused, 0u);
    for (void* block : blocks) heapcore::Free(block);
  }).join();
}
}  // namespace heap_test
