// Frame arenas (VFMalloc, FrameAlloc), the MAlloc heap, ring arenas with marks and block arenas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/heap.h"
#include "libmisc/libcpu/block_arena.h"
#include "libmisc/libcpu/malloc_heap.h"
#include "libmisc/libcpu/mallocr.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "support/capture.h"

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A size no allocator can meet (and no sanitizer's allocator aborts on).
constexpr uint64_t kImpossible = uint64_t{1} << 62;

}  // namespace

// --- VFMalloc and FrameAlloc ---

TEST(VFMalloc, AllocationsAreAlignedAndCountTheirPadding) {
  VFMalloc arena{};
  VFMallocInit(&arena, 256);
  ASSERT_NE(arena.start, nullptr);
  EXPECT_EQ(Addr(arena.start) % 16, 0u);
  EXPECT_EQ(arena.alignExponent, 4);
  void* a = mallocv(&arena, 1);
  void* b = mallocv(&arena, 1);
  EXPECT_EQ(Addr(b) - Addr(a), 16u);
  EXPECT_EQ(arena.free, 256u - 17);
  // A request that exactly uses up the rest succeeds: 15 bytes of padding plus 224.
  EXPECT_NE(mallocv(&arena, 224), nullptr);
  EXPECT_EQ(arena.free, 0u);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocv(&arena, 1), nullptr); }), "!Err! tarin mem\n");
  VFMallocReset(&arena);
  EXPECT_EQ(arena.free, 256u);
  EXPECT_EQ(mallocv(&arena, 16), a);
  EXPECT_EQ(mallocv(&arena, 16), b);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocv(&arena, 0), nullptr); }), "!Err! mallocv size 0\n");
  // With 15 bytes of padding due, a size that would wrap the sum to 1 is refused.
  ASSERT_NE(mallocv(&arena, 1), nullptr);
  const uint64_t left = arena.free;
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocv(&arena, UINT64_MAX - 13), nullptr); }), "!Err! tarin mem\n");
  EXPECT_EQ(arena.free, left);
  // A second init keeps the arena's memory.
  VFMallocInit(&arena, 4096);
  EXPECT_EQ(arena.size, 256u);
  VFMallocDestroy(&arena);
}

TEST(VFMalloc, AnArenaWithoutMemoryHandsOutNothing) {
  VFMalloc arena{};
  EXPECT_EQ(CaptureStdout([&] { VFMallocInit(&arena, kImpossible); }), "!Err! tarin malv i\n");
  EXPECT_EQ(arena.free, 0u);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocv(&arena, 16), nullptr); }), "!Err! tarin mem\n");
  VFMallocDestroy(&arena);
}

TEST(FrameAlloc, ChoosesTheGroupOfTheSerialThenAFreeOneThenTheNewest) {
  FrameArenas arenas{};
  FrameArenasInit(&arenas, 256, 512);
  auto in = [&](void* p, int group) {
    return Addr(p) >= Addr(arenas.arena[group].start) && Addr(p) < Addr(arenas.arena[group].start) + arenas.arena[group].size;
  };
  EXPECT_TRUE(in(FrameAlloc(&arenas, 5, 1, 1), 0));
  EXPECT_EQ(arenas.arena[0].free, 256u - 16);  // rounded up to 16
  EXPECT_TRUE(in(FrameAlloc(&arenas, 5, 20, 1), 0));
  EXPECT_TRUE(in(FrameAlloc(&arenas, 6, 16, 1), 1));
  EXPECT_TRUE(in(FrameAlloc(&arenas, 7, 16, 2), 2));
  // No group of serial 8 and none free: the most recently used one (fence 7).
  EXPECT_TRUE(in(FrameAlloc(&arenas, 8, 16, 1), 2));
  EXPECT_EQ(arenas.fence[0].load(), 5u);
  EXPECT_EQ(arenas.fence[1].load(), 6u);
  EXPECT_EQ(arenas.fence[2].load(), 8u);
  // Without the per-frame flag: arena 3.
  EXPECT_TRUE(in(FrameAlloc(&arenas, 8, 100, 0), 3));
  EXPECT_EQ(arenas.arena[3].free, 512u - 112);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(FrameAlloc(&arenas, 8, 4096, 0), nullptr); }), "!Err! tarin mem\n");
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(FrameAlloc(&arenas, 8, -32, 0), nullptr); }), "!Err! tarin mem\n");
  FrameArenasDestroy(&arenas);
}

TEST(FrameAlloc, ThreadsShareTheArenasSafely) {
  FrameArenas arenas{};
  FrameArenasInit(&arenas, 64 * 1024, 64 * 1024);
  std::vector<std::thread> threads;
  std::vector<std::vector<void*>> got(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        void* p = FrameAlloc(&arenas, 9, 48, t & 1);
        if (p) std::memset(p, t, 48);
        got[t].push_back(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<uintptr_t> all;
  for (auto& list : got)
    for (void* p : list) {
      ASSERT_NE(p, nullptr);
      all.push_back(Addr(p));
    }
  std::sort(all.begin(), all.end());
  for (size_t i = 1; i < all.size(); ++i) ASSERT_GE(all[i] - all[i - 1], 48u);
  FrameArenasDestroy(&arenas);
}

// --- MAlloc ---

namespace {

struct MAllocFixture : testing::Test {
  alignas(16) unsigned char block[1000];
  MAlloc heap{};
  void SetUp() override {
    std::memset(block, 0xCD, sizeof block);
    MAlloc::Init(&heap, sizeof block, block);
  }
  void TearDown() override { SysLockDelete(&heap.lock); }
  void* Alloc(uint64_t size, int32_t front = 0, uint64_t alignment = 16) {
    return MAlloc::Alloc(&heap, size, front, alignment);
  }
};

}  // namespace

TEST_F(MAllocFixture, InitLaysOutOneFreeBlockAndTheSentinel) {
  EXPECT_EQ(heap.blockEnd - heap.blockStart, 992);
  EXPECT_EQ(heap.freeBytes, 832u);
  EXPECT_EQ(heap.largestFree, 752u);
  EXPECT_EQ(heap.firstHeader->size, 832u);
  EXPECT_EQ(heap.m_freefront, heap.firstHeader);
  EXPECT_EQ(heap.sizeHead, heap.firstHeader);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(heap.m_freeback), block + 832);
  EXPECT_EQ(heap.m_freeback->state, 1u | (uint64_t{4} << 48));
  EXPECT_EQ(heap.headerExtension, 16);
  // The last free block of the size list is never used whole: 736 bytes would leave 16.
  EXPECT_EQ(Alloc(736), nullptr);
  EXPECT_NE(Alloc(656), nullptr);  // leaves a free block of 96
}

TEST_F(MAllocFixture, FreeingCoalescesBackToOneBlock) {
  void* a = Alloc(100);
  void* b = Alloc(50);
  void* c = Alloc(30);
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(Addr(a), Addr(b));
  EXPECT_EQ(heap.freeBytes, 832u - (112 + 80) - (64 + 80) - (32 + 80));
  MAlloc::Free(&heap, b);
  MAlloc::Free(&heap, a);  // merges with b
  EXPECT_EQ(heap.m_freefront, heap.firstHeader);
  MAlloc::Free(&heap, c);  // merges both neighbours
  EXPECT_EQ(heap.freeBytes, 832u);
  EXPECT_EQ(heap.firstHeader->size, 832u);
  EXPECT_EQ(heap.sizeHead, heap.firstHeader);
  EXPECT_EQ(heap.sizeHead->nextSize, nullptr);
  EXPECT_EQ(heap.firstHeader->nextFree, heap.m_freeback);
  EXPECT_EQ(heap.m_freeback->prevFree, heap.firstHeader);
  // Everything is available again.
  EXPECT_NE(Alloc(600), nullptr);
}

TEST_F(MAllocFixture, BestFitTakesTheSmallestFreeBlockThatFits) {
  void* big = Alloc(256);    // span 336
  Alloc(16);
  void* small = Alloc(48);   // span 128
  Alloc(16);                 // the rest: span 176
  MAlloc::Free(&heap, big);
  MAlloc::Free(&heap, small);
  EXPECT_EQ(Alloc(16), small);  // needs 112: all three fit, the smallest is taken
  EXPECT_EQ(Alloc(112), big);   // needs 208: only the largest fits
}

TEST_F(MAllocFixture, FrontModeTakesTheLowestBlockAndLogsSizeZeroTwice) {
  void* low = Alloc(256);
  Alloc(16);
  void* mid = Alloc(16);
  Alloc(16);
  MAlloc::Free(&heap, low);  // lowest, larger
  MAlloc::Free(&heap, mid);  // smallest: heads the size list
  ASSERT_NE(heap.sizeHead, heap.m_freefront);
  void* got = nullptr;
  std::string out = CaptureStdout([&] { got = Alloc(0, 1); });
  EXPECT_EQ(out, "!Err! malloc size=0\n\n!Err! malloc size=0 __MallocFront\n");
  EXPECT_EQ(got, low);
}

TEST_F(MAllocFixture, AlignedBlocksAreFoundAgainThroughTheirPadding) {
  void* first = Alloc(16);
  void* aligned = Alloc(40, 0, 64);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(Addr(aligned) % 64, 0u);
  const uint64_t before = heap.freeBytes;
  MAlloc::Free(&heap, aligned);
  EXPECT_GT(heap.freeBytes, before);
  MAlloc::Free(&heap, first);
  EXPECT_EQ(heap.freeBytes, 832u);
  std::string out = CaptureStdout([&] { EXPECT_NE(Alloc(16, 0, 48), nullptr); });
  EXPECT_EQ(out, "!Err! src/libmisc/libcpu(2148) : MAlloc AlignSize , size ga okasi.\n");
}

TEST_F(MAllocFixture, DoubleFreeIsReportedAndLeavesTheHeapIntact) {
  void* a = Alloc(64);
  void* b = Alloc(64);
  MAlloc::Free(&heap, a);
  const uint64_t freeBytes = heap.freeBytes;
  std::string out = CaptureStdout([&] { MAlloc::Free(&heap, a); });
  EXPECT_EQ(out, "!Err! mem damage\n\n\n!!! APP_STOP(1) !!!\n\n");
  EXPECT_EQ(heap.freeBytes, freeBytes);
  // The block was not linked twice: it is handed out once only.
  void* c = Alloc(48);
  void* d = Alloc(48);
  EXPECT_EQ(c, a);
  EXPECT_NE(d, a);
  MAlloc::Free(&heap, b);
  MAlloc::Free(&heap, c);
  MAlloc::Free(&heap, d);
  EXPECT_EQ(heap.freeBytes, 832u);
}

TEST_F(MAllocFixture, UsingTheLargestBlockWholeKeepsTheLargestFigureSane) {
  void* p1 = Alloc(16);
  Alloc(16);
  MAlloc::Free(&heap, p1);  // a free 96 ahead of the 640-byte rest in the size list
  ASSERT_EQ(heap.largestFree, 560u);
  ASSERT_NE(Alloc(544), nullptr);  // the rest, used whole
  EXPECT_LE(heap.largestFree, heap.freeBytes);
}

TEST(MAlloc, InitWithoutABlockTakesOneFromTheHeapOrThrowsAfterSixAttempts) {
  MAlloc heap{};
  MAlloc::Init(&heap, 4096, nullptr);
  ASSERT_NE(heap.blockStart, nullptr);
  EXPECT_EQ(heap.freeBytes, 4096u - 160);
  void* p = MAlloc::Alloc(&heap, 1000, 0, 16);
  EXPECT_NE(p, nullptr);
  MemFree(heap.blockStart);
  SysLockDelete(&heap.lock);

  // A block too small for a first block and the sentinel leaves the heap empty.
  alignas(16) unsigned char tiny[200];
  MAlloc small{};
  MAlloc::Init(&small, sizeof tiny, tiny);
  EXPECT_EQ(small.freeBytes, 0u);
  EXPECT_EQ(MAlloc::Alloc(&small, 16, 0, 16), nullptr);
  SysLockDelete(&small.lock);

  MAlloc starved{};
  EXPECT_THROW(MAlloc::Init(&starved, kImpossible, nullptr), std::bad_alloc);
  EXPECT_EQ(starved.blockStart, nullptr);
  SysLockDelete(&starved.lock);
}

TEST(MAlloc, ThreadsShareOneHeap) {
  MAlloc heap{};
  MAlloc::Init(&heap, 1 << 20, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&heap, t] {
      std::vector<void*> held;
      for (int i = 0; i < 500; ++i) {
        void* p = MAlloc::Alloc(&heap, 16 + static_cast<uint64_t>((i * 37 + t) % 700), i & 1, 16);
        if (p) {
          std::memset(p, t, 16);
          held.push_back(p);
        }
        if (held.size() > 20) {
          MAlloc::Free(&heap, held.front());
          held.erase(held.begin());
        }
      }
      for (void* p : held) MAlloc::Free(&heap, p);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(heap.freeBytes, (1u << 20) - 160);
  MemFree(heap.blockStart);
  SysLockDelete(&heap.lock);
}

// --- mallocr ---

namespace {

struct RingFixture : testing::Test {
  alignas(16) unsigned char block[1000];
  MallocrArena arena{};
  void SetUp() override { MallocrInit(&arena, sizeof block, block, 3); }
  void TearDown() override { MallocrDestroy(&arena); }
  uintptr_t Offset(const void* p) const { return Addr(p) - Addr(arena.start); }
  void* At(uintptr_t offset) { return arena.start + offset; }
};

}  // namespace

TEST_F(RingFixture, InitRecordsTheRingAndFreeMarks) {
  EXPECT_EQ(arena.size, 1000u);
  EXPECT_EQ(arena.free, 1000u);
  EXPECT_EQ(arena.ownedBlock, nullptr);
  EXPECT_EQ(arena.head, arena.start);
  EXPECT_EQ(arena.tail, arena.start);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(arena.markerIds[i], -1);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocr(&arena, 0, 16), nullptr); }), "!Err! mallocr size 0\n");
  std::string out = CaptureStdout([&] { EXPECT_EQ(Offset(mallocr(&arena, 4, 3)), 0u); });
  EXPECT_EQ(out, "!Err! src/libmisc/libcpu(3428) : SetAlignSize , size ga okasi.\n");
  // Alignment 3 acts as 2: the head at 4 stays.
  CaptureStdout([&] { EXPECT_EQ(Offset(mallocr(&arena, 4, 3)), 4u); });
  void* wide = mallocr(&arena, 4, 64);
  EXPECT_EQ(Addr(wide) % 64, 0u);
  EXPECT_GE(Offset(wide), 8u);
}

TEST_F(RingFixture, ABlockEndingAtTheEndFitsUnlessTheTailIsAtTheStart) {
  arena.head = arena.tail = arena.start + 800;
  EXPECT_EQ(Offset(mallocr(&arena, 200, 16)), 800u);  // ends exactly at the end
  EXPECT_EQ(arena.head, arena.start + 1000);
  EXPECT_EQ(arena.free, 800u);

  arena.head = arena.start + 800;
  arena.tail = arena.start;
  std::string out = CaptureStdout([&] { EXPECT_EQ(mallocr(&arena, 200, 16), nullptr); });
  EXPECT_EQ(out, "!Err! mallocr tarin mem\n");
  EXPECT_EQ(arena.head, arena.start + 800);

  // One byte more wraps to the start.
  arena.head = arena.tail = arena.start + 800;
  EXPECT_EQ(Offset(mallocr(&arena, 201, 16)), 0u);
  EXPECT_EQ(arena.head, arena.start + 201);
  EXPECT_EQ(arena.free, 599u);
}

TEST_F(RingFixture, AWrappedHeadNeverJumpsOverLiveMemory) {
  // Live: 600..1000 and 0..500; free: 500..600.
  arena.tail = arena.start + 600;
  arena.head = arena.start + 500;
  std::string out = CaptureStdout([&] { EXPECT_EQ(mallocr(&arena, 550, 16), nullptr); });
  EXPECT_EQ(out, "!Err! mallocr tarin mem\n");
  EXPECT_EQ(arena.head, arena.start + 500);
  EXPECT_EQ(arena.free, 100u);
  EXPECT_EQ(Offset(mallocr(&arena, 80, 16)), 512u);
}

TEST_F(RingFixture, RetiringAMarkFreesItAndEveryOlderOne) {
  arena.tail = arena.start + 50;
  const int ids[] = {10, 11, 12};
  const uintptr_t positions[] = {100, 200, 300};
  for (int i = 0; i < 3; ++i) {
    arena.head = arena.start + positions[i];
    ASSERT_EQ(ArenaMark(&arena, ids[i]), 1);
  }
  EXPECT_EQ(ArenaMark(&arena, 13), 0);  // table full
  EXPECT_EQ(ArenaRetire(&arena, 11), 1);
  EXPECT_EQ(arena.tail, arena.start + 200);
  EXPECT_EQ(arena.markerIds[0], -1);
  EXPECT_EQ(arena.markerIds[1], -1);
  EXPECT_EQ(arena.markerIds[2], 12);
  EXPECT_EQ(arena.free, 900u);  // head 300 forward to 200
  EXPECT_EQ(ArenaRetire(&arena, 11), 0);
  EXPECT_EQ(ArenaRetire(&arena, 99), 0);
  EXPECT_EQ(arena.tail, arena.start + 200);
}

TEST_F(RingFixture, RetiringTheOldestChoosesTheMarkNearestTheTail) {
  arena.tail = arena.start + 800;
  arena.head = arena.start + 900;
  ArenaMark(&arena, 20);
  arena.head = arena.start + 100;
  ArenaMark(&arena, 21);
  EXPECT_EQ(ArenaRetire(&arena, -1), 1);
  EXPECT_EQ(arena.tail, arena.start + 900);
  EXPECT_EQ(arena.markerIds[1], 21);
  EXPECT_EQ(ArenaRetire(&arena, -1), 1);
  EXPECT_EQ(arena.tail, arena.start + 100);
  EXPECT_EQ(arena.free, 1000u);  // head and tail meet: the whole ring
  EXPECT_EQ(ArenaRetire(&arena, -1), 0);
}

TEST_F(RingFixture, AMarkAtTheTailRetiresEveryMark) {
  arena.tail = arena.head = arena.start + 400;
  ArenaMark(&arena, 1);
  arena.head = arena.start + 500;
  ArenaMark(&arena, 2);
  arena.head = arena.start + 100;
  ArenaMark(&arena, 3);
  EXPECT_EQ(ArenaRetire(&arena, 1), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(arena.markerIds[i], -1);
  EXPECT_EQ(arena.tail, arena.start + 400);
}

TEST(Mallocr, FramesOfARingNeverOverlapWhileMarked) {
  // The renderer's pattern: mark each frame, retire the mark three frames back, allocate
  // and wrap. Memory of the frames still marked must never be handed out again.
  MallocrArena arena{};
  MallocrInit(&arena, 4096, nullptr, 4);
  ASSERT_NE(arena.ownedBlock, nullptr);
  struct Piece {
    int frame;
    uintptr_t start, end;
  };
  std::vector<Piece> live;
  uint32_t seed = 12345;
  int wraps = 0;
  for (int frame = 0; frame < 400; ++frame) {
    if (frame >= 3) {
      ArenaRetire(&arena, frame - 3);
      // The mark of frame k was set before frame k allocated: retiring it frees frames before k.
      live.erase(std::remove_if(live.begin(), live.end(), [&](const Piece& p) { return p.frame < frame - 3; }),
                 live.end());
    }
    ASSERT_EQ(ArenaMark(&arena, frame), 1);
    for (int n = 0; n < 6; ++n) {
      seed = seed * 1103515245u + 12345u;
      const uint64_t size = 16 + (seed >> 16) % 300;
      const uint8_t* before = arena.head;
      void* p = nullptr;
      CaptureStdout([&] { p = mallocr(&arena, size, 16); });
      if (!p) continue;
      if (arena.head < before) ++wraps;
      const Piece piece{frame, Addr(p), Addr(p) + size};
      ASSERT_GE(piece.start, Addr(arena.start));
      ASSERT_LE(piece.end, Addr(arena.start) + arena.size);
      for (const Piece& other : live) ASSERT_TRUE(piece.end <= other.start || piece.start >= other.end);
      live.push_back(piece);
    }
  }
  EXPECT_GT(wraps, 10);
  MallocrDestroy(&arena);
}

TEST(Mallocr, TheOldestMarkIsFoundInRingsOfHundredsOfMegabytes) {
  // Marks hold positions only; a supplied block is never touched by marking and retiring.
  alignas(16) static unsigned char stand_in[16];
  MallocrArena arena{};
  MallocrInit(&arena, 327680000, stand_in, 2);
  arena.head = reinterpret_cast<uint8_t*>(Addr(arena.start) + 150000000);
  ASSERT_EQ(ArenaMark(&arena, 7), 1);
  EXPECT_EQ(ArenaRetire(&arena, -1), 1);
  EXPECT_EQ(Addr(arena.tail) - Addr(arena.start), 150000000u);
  arena.head = arena.tail = arena.start;
  MallocrDestroy(&arena);
}

// A ring walks its whole block before it wraps; retired space goes back to the system (it
// reads as zero again) while the live frames and the page the head is in keep their bytes.
TEST(Mallocr, RetiredPagesOfAnOwnedRingGoBackToTheSystem) {
  MallocrArena arena{};
  MallocrInit(&arena, 1 << 20, nullptr, 4);
  constexpr uint64_t kFrame = 3 * 4096 + 100;  // frames that straddle pages
  uint8_t* frames[3] = {};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ArenaMark(&arena, i), 1);
    frames[i] = static_cast<uint8_t*>(mallocr(&arena, kFrame, 16));
    ASSERT_NE(frames[i], nullptr);
    std::memset(frames[i], 0xA0 + i, kFrame);
  }
  ASSERT_EQ(ArenaRetire(&arena, 2), 1);  // the tail moves to frame 2: frames 0 and 1 go
  // Frames 0 and 1 read as zero up to the page frame 2 starts in; frame 2 is intact.
  const uintptr_t lastRetiredPage = (Addr(frames[2]) & ~uintptr_t{4095});
  for (uint8_t* p = frames[0] + 4096; Addr(p) < lastRetiredPage; p += 512) EXPECT_EQ(*p, 0) << Addr(p) - Addr(frames[0]);
  EXPECT_TRUE(std::all_of(frames[2], frames[2] + kFrame, [](uint8_t b) { return b == 0xA2; }));
  MallocrDestroy(&arena);
}

// With a batch, retired pages stay until that much is retired, then go together; a head that
// wrapped into the held space meanwhile keeps what it wrote there.
TEST(Mallocr, ABatchHoldsRetiredPagesAndSparesAHeadThatWrappedIntoThem) {
  MallocrArena arena{};
  MallocrInit(&arena, 1 << 20, nullptr, 4);
  ASSERT_NE(arena.start, nullptr);
  MallocrSetDiscardBatch(&arena, arena.size / 2);
  const auto part = [&](double f) { return static_cast<uint64_t>(arena.size * f) & ~uint64_t{15}; };
  const auto filled = [](const uint8_t* p, uint64_t n, uint8_t v) { return std::all_of(p, p + n, [v](uint8_t b) { return b == v; }); };
  const uint64_t sizes[3] = {part(0.3), part(0.3), part(0.35)};
  uint8_t* frames[4] = {};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ArenaMark(&arena, i), 1);
    frames[i] = static_cast<uint8_t*>(mallocr(&arena, sizes[i], 16));
    ASSERT_NE(frames[i], nullptr);
    std::memset(frames[i], 0xB0 + i, sizes[i]);
  }
  ASSERT_EQ(ArenaMark(&arena, 3), 1);
  ASSERT_EQ(ArenaRetire(&arena, 1), 1);  // frame 0 retired: less than the batch, so it stays
  EXPECT_TRUE(filled(frames[0], sizes[0], 0xB0));
  // The next frame does not fit before the end: the head wraps into frame 0's held pages.
  const uint64_t wrapped = part(0.2);
  frames[3] = static_cast<uint8_t*>(mallocr(&arena, wrapped, 16));
  ASSERT_EQ(frames[3], arena.start);
  std::memset(frames[3], 0xB3, wrapped);
  ASSERT_EQ(ArenaRetire(&arena, 2), 1);  // frames 0 and 1 retired: the batch is reached
  EXPECT_TRUE(filled(frames[3], wrapped, 0xB3));
  for (uint8_t* p = frames[1] + 4096; Addr(p) < (Addr(frames[2]) & ~uintptr_t{4095}); p += 512) EXPECT_EQ(*p, 0);
  EXPECT_TRUE(filled(frames[2], sizes[2], 0xB2));
  MallocrDestroy(&arena);
}

TEST(Mallocr, AnArenaWithoutMemoryRefusesEverything) {
  MallocrArena arena{};
  EXPECT_EQ(CaptureStdout([&] { MallocrInit(&arena, 0, nullptr, 2); }), "!Err! tarin malv i\n");
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocr(&arena, 16, 16), nullptr); }), "!Err! mallocr tarin mem\n");
  MallocrDestroy(&arena);
  EXPECT_EQ(CaptureStdout([&] { MallocrInit(&arena, kImpossible, nullptr, 2); }), "!Err! tarin malv i\n");
  EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(mallocr(&arena, 16, 16), nullptr); }), "!Err! mallocr tarin mem\n");
  MallocrDestroy(&arena);
}

TEST(Mallocr, MarkingAndRetiringFromTwoThreads) {
  MallocrArena arena{};
  MallocrInit(&arena, 1 << 16, nullptr, 3);
  std::atomic<int> marked{-1};
  std::thread drawer([&] {
    int retired = 0;
    while (retired < 200) {
      if (marked.load() >= retired) {
        EXPECT_EQ(ArenaRetire(&arena, -1), 1);
        ++retired;
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (int row = 0; row < 200; ++row) {
    for (int n = 0; n < 4; ++n) {
      void* p = mallocr(&arena, 100, 16);
      ASSERT_NE(p, nullptr);
      std::memset(p, row, 100);
    }
    // A full mark table waits for the drawer to retire one.
    while (ArenaMark(&arena, row) == 0) std::this_thread::yield();
    marked.store(row);
  }
  drawer.join();
  MallocrDestroy(&arena);
}

// --- BlockArena ---

TEST(BlockArena, GrowsByNodesAndResetsToItsFirstBlock) {
  BlockArena arena;
  BlockArenaInit(&arena, 64);
  void* a = BlockArenaAlloc(&arena, 20);
  EXPECT_EQ(a, arena.block);
  EXPECT_EQ(arena.used, 32);
  void* b = BlockArenaAlloc(&arena, 100);  // 64 - 32 < 132: a new node of 132
  ASSERT_NE(arena.next, nullptr);
  EXPECT_EQ(arena.next->capacity, 132);
  EXPECT_EQ(b, arena.next->block);
  EXPECT_EQ(Addr(b) % 16, 0u);
  // 8 + 32 fits in neither the first (32 left) nor the second (20 left): a third node, as
  // large as the last one.
  void* c = BlockArenaAlloc(&arena, 8);
  ASSERT_NE(arena.next->next, nullptr);
  EXPECT_EQ(arena.next->next->capacity, 132);
  EXPECT_EQ(c, arena.next->next->block);
  // The walk starts at the first node every time and stops at the first with room.
  void* d = BlockArenaAlloc(&arena, 16);
  EXPECT_EQ(Addr(d), Addr(c) + 16);
  BlockArenaReset(&arena);
  EXPECT_EQ(arena.next, nullptr);
  EXPECT_EQ(arena.used, 0);
  EXPECT_EQ(BlockArenaAlloc(&arena, 20), a);
  EXPECT_EQ(BlockArenaAlloc(&arena, -1), nullptr);
  BlockArenaDestroy(&arena);
  EXPECT_EQ(arena.block, nullptr);
  EXPECT_EQ(arena.capacity, 0);
}

TEST(BlockArena, AFirstBlockThatCouldNotBeHadGivesNoRoom) {
  BlockArena arena;
  BlockArenaInit(&arena, 0);
  EXPECT_EQ(arena.capacity, 0);
  void* p = BlockArenaAlloc(&arena, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(arena.next->capacity, 72);
  BlockArenaDestroy(&arena);
}
