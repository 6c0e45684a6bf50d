// The UI scene heap: pool boundaries, the hint, pool give-back, merging, and a random stream
// checked against a model after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "menu9/rsf_heap.h"

namespace {

class RsfHeapTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RsfHeapInit(&heap_)); }
  void TearDown() override { RsfHeapRelease(&heap_); }

  RsfBlock* Alloc(size_t size, bool transient = false) { return RsfAlloc(&heap_, size, transient); }

  uint32_t PoolsMade() const {
    uint32_t n = 0;
    for (RsfPool* p : heap_.pools) n += p != nullptr;
    return n;
  }

  RsfHeap heap_;
};

struct Walked {
  uint32_t blocks = 0, freeBlocks = 0, freeBytes = 0;
};

// Walks one pool's arena from sentinel to sentinel and checks what every step relies on: the
// blocks tile the arena, trailers match, no two free blocks touch, and each free block sits in
// the list of its class.
Walked WalkPool(const RsfPool* pool) {
  Walked w;
  const uint8_t* p = pool->arena;
  const uint8_t* end = pool->arena + sizeof pool->arena;
  bool previousFree = false;
  uint32_t previousDistance = 0;
  while (p < end) {
    const auto* b = reinterpret_cast<const RsfBlock*>(p);
    uint32_t trailer;
    std::memcpy(&trailer, p + kRsfHeaderBytes + b->size, 4);
    EXPECT_EQ(trailer, b->size + 64u);
    EXPECT_EQ(b->size % 16, 0u);
    if (p != pool->arena) {
      uint32_t back;
      std::memcpy(&back, p - 16, 4);
      EXPECT_EQ(back, previousDistance);
    }
    const bool sentinel = p == pool->arena || p + 64 == end;
    if (sentinel) {
      EXPECT_EQ(b->size, 0u);
      EXPECT_FALSE(b->used);
    } else if (!b->used) {
      EXPECT_FALSE(previousFree) << "two free blocks touch";
      const uint32_t total = b->size + 64;
      const uint32_t fl = 31 - static_cast<uint32_t>(__builtin_clz(total));
      const uint32_t sl = (total - (1u << fl)) >> (fl - 4);
      bool listed = false;
      for (const RsfBlock* q = pool->heads[fl * 16 + sl]; q; q = q->next) listed |= q == b;
      EXPECT_TRUE(listed) << "free block of " << b->size << " not in its list";
      ++w.freeBlocks;
      w.freeBytes += total;
    }
    previousFree = !sentinel && !b->used;
    previousDistance = b->size + 64;
    ++w.blocks;
    p += b->size + 64;
  }
  EXPECT_EQ(p, end);
  EXPECT_EQ(w.freeBytes, pool->freeBytes);
  return w;
}

TEST_F(RsfHeapTest, AnEmptyPoolIsOneFreeBlockBetweenTwoSentinels) {
  const Walked w = WalkPool(heap_.pools[0]);
  EXPECT_EQ(w.blocks, 3u);
  EXPECT_EQ(w.freeBytes, kRsfArenaFree);
  EXPECT_EQ(heap_.pools[0]->heads[15 * 16 + 12], reinterpret_cast<RsfBlock*>(heap_.pools[0]->arena + 64));
  EXPECT_TRUE(heap_.pools[0]->empty);
  EXPECT_EQ(PoolsMade(), 3u);
}

TEST_F(RsfHeapTest, SizesRoundUpAndPayloadsComeZeroFilled) {
  struct Case {
    size_t asked;
    uint32_t payload;
  };
  for (const Case c : {Case{0, 0}, Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{2000, 2000}, Case{2001, 2016}}) {
    RsfBlock* b = Alloc(c.asked);
    ASSERT_NE(b, nullptr) << c.asked;
    EXPECT_EQ(b->size, c.payload) << c.asked;
    EXPECT_TRUE(b->used);
    auto* bytes = static_cast<uint8_t*>(RsfPayload(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
    for (uint32_t i = 0; i < b->size; ++i) {
      ASSERT_EQ(bytes[i], 0) << c.asked;
    }
    std::memset(bytes, 0xAB, b->size);
    RsfFree(bytes);
  }
  // A reused block is zero-filled again.
  RsfBlock* again = Alloc(64);
  for (uint32_t i = 0; i < 64; ++i) {
    ASSERT_EQ(static_cast<uint8_t*>(RsfPayload(again))[i], 0);
  }
  RsfFree(RsfPayload(again));
  RsfFree(nullptr);
  EXPECT_TRUE(heap_.pools[0]->empty);
  EXPECT_EQ(WalkPool(heap_.pools[0]).blocks, 3u);
}

TEST_F(RsfHeapTest, TheLargestBlockFitsAnEmptyPoolAndOneSizeMoreMakesAPoolThatStays) {
  RsfBlock* big = Alloc(57200);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->pool, 0);
  EXPECT_EQ(heap_.pools[0]->freeBytes, kRsfArenaFree - 57200 - 64);
  RsfFree(RsfPayload(big));

  EXPECT_EQ(Alloc(57216), nullptr);
  ASSERT_NE(heap_.pools[3], nullptr);
  EXPECT_FALSE(heap_.pools[3]->empty);
  EXPECT_EQ(heap_.hint, 3);
  EXPECT_EQ(PoolsMade(), 4u);
  // Far beyond any pool: refused at once.
  EXPECT_EQ(Alloc(size_t{1} << 40), nullptr);
  EXPECT_EQ(PoolsMade(), 4u);
}

TEST_F(RsfHeapTest, ARequestWhoseOwnClassHoldsAFreeBlockMovesToTheNextPool) {
  RsfBlock* a = Alloc(256);
  RsfBlock* guard = Alloc(16);
  ASSERT_EQ(a->pool, 0);
  ASSERT_EQ(guard->pool, 0);
  RsfFree(RsfPayload(a));
  RsfBlock* b = Alloc(256);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pool, 1);
  EXPECT_EQ(heap_.hint, 1);
  // A transient request starts at pool 0 and leaves the hint alone.
  RsfBlock* t = Alloc(256, true);
  EXPECT_EQ(t->pool, 1);
  RsfBlock* t0 = Alloc(16, true);
  EXPECT_EQ(t0->pool, 0);
  EXPECT_EQ(heap_.hint, 1);
}

TEST_F(RsfHeapTest, AnEmptiedPoolGoesBackAndNamesTheHintAndNewPoolsTakeTheLowestFreeSlot) {
  std::vector<RsfBlock*> full;
  for (int i = 0; i < 6; ++i) {
    full.push_back(Alloc(57200));
    ASSERT_NE(full.back(), nullptr);
    EXPECT_EQ(full.back()->pool, i);
  }
  RsfFree(RsfPayload(full[3]));
  EXPECT_EQ(heap_.pools[3], nullptr);
  EXPECT_EQ(heap_.hint, 3);
  RsfFree(RsfPayload(full[5]));
  EXPECT_EQ(heap_.pools[5], nullptr);
  EXPECT_EQ(heap_.hint, 5);
  RsfBlock* again = Alloc(57200);
  EXPECT_EQ(again->pool, 3);
  EXPECT_EQ(heap_.hint, 3);
  // The permanent pools stay when they empty; pool 2 names the hint, pool 0 does not.
  RsfFree(RsfPayload(full[2]));
  EXPECT_NE(heap_.pools[2], nullptr);
  EXPECT_EQ(heap_.hint, 2);
  RsfFree(RsfPayload(full[0]));
  EXPECT_NE(heap_.pools[0], nullptr);
  EXPECT_EQ(heap_.hint, 2);
}

// Every slot in use: the next request is refused; slots given back on either side of a
// multiple of 64 are found again, lowest first.
TEST_F(RsfHeapTest, AllSlotsInUseRefuseAndFreedSlotsAreFoundLowestFirst) {
  std::vector<RsfBlock*> full;
  for (uint32_t i = 0; i < kRsfPoolCount; ++i) {
    full.push_back(Alloc(57200));
    ASSERT_NE(full.back(), nullptr) << i;
    ASSERT_EQ(full.back()->pool, i);
  }
  EXPECT_EQ(Alloc(57200), nullptr);
  EXPECT_EQ(PoolsMade(), kRsfPoolCount);
  for (const uint32_t gone : {364u, 128u, 63u, 64u}) {
    RsfFree(RsfPayload(full[gone]));
    EXPECT_EQ(heap_.pools[gone], nullptr);
    EXPECT_EQ(heap_.hint, gone);
  }
  for (const uint32_t slot : {63u, 64u, 128u, 364u}) {
    RsfBlock* again = Alloc(57200);
    ASSERT_NE(again, nullptr) << slot;
    EXPECT_EQ(again->pool, slot);
    EXPECT_EQ(heap_.hint, slot);
    full[slot] = again;
  }
  EXPECT_EQ(Alloc(57200), nullptr);
  // Each pool keeps an 80-byte free block, in the very class a 16-byte request asks for: that
  // fails in every pool too.
  EXPECT_EQ(Alloc(16), nullptr);
  EXPECT_EQ(PoolsMade(), kRsfPoolCount);
}

TEST_F(RsfHeapTest, NeighboursMergeInEitherOrderAndTheSentinelsNever) {
  for (int order = 0; order < 2; ++order) {
    RsfBlock* a = Alloc(100);
    RsfBlock* b = Alloc(200);
    RsfBlock* guard = Alloc(16);
    RsfFree(RsfPayload(order ? b : a));
    RsfFree(RsfPayload(order ? a : b));
    const Walked w = WalkPool(heap_.pools[0]);
    EXPECT_EQ(w.freeBlocks, 2u) << order;  // the merged pair and the rest after the guard
    EXPECT_EQ(reinterpret_cast<RsfBlock*>(heap_.pools[0]->arena + 64)->size, 112u + 208u + 64u) << order;
    RsfFree(RsfPayload(guard));
    EXPECT_EQ(WalkPool(heap_.pools[0]).blocks, 3u);
    EXPECT_TRUE(heap_.pools[0]->empty);
  }
}

TEST_F(RsfHeapTest, AFreedEmptyPayloadStillMergesSoTheWholePoolComesBack) {
  RsfBlock* a = Alloc(32);
  RsfBlock* zero = Alloc(0);
  RsfBlock* b = Alloc(32);
  RsfBlock* guard = Alloc(16);
  RsfFree(RsfPayload(zero));
  RsfFree(RsfPayload(a));
  RsfFree(RsfPayload(b));
  RsfFree(RsfPayload(guard));
  EXPECT_EQ(WalkPool(heap_.pools[0]).blocks, 3u);
  RsfBlock* big = Alloc(57200);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->pool, 0);
}

TEST_F(RsfHeapTest, ARandomStreamKeepsEveryPoolSound) {
  std::mt19937 random(172);
  struct Live {
    RsfBlock* block;
    uint8_t fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 6000; ++step) {
    if (live.empty() || random() % 100 < 55) {
      const size_t size = random() % 8 == 0 ? random() % 20000 : random() % 2049;
      RsfBlock* b = Alloc(size, random() % 4 == 0);
      ASSERT_NE(b, nullptr) << step;
      ASSERT_GE(b->size, size);
      const auto fill = static_cast<uint8_t>(step);
      std::memset(RsfPayload(b), fill, b->size);
      live.push_back({b, fill});
    } else {
      const size_t i = random() % live.size();
      // Nothing else wrote over the block while it was held.
      const auto* bytes = static_cast<const uint8_t*>(RsfPayload(live[i].block));
      for (uint32_t k = 0; k < live[i].block->size; ++k) {
        ASSERT_EQ(bytes[k], live[i].fill) << step;
      }
      RsfFree(RsfPayload(live[i].block));
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 97 == 0) {
      std::map<const uint8_t*, const uint8_t*> spans;
      for (const Live& l : live) {
        const auto* begin = reinterpret_cast<const uint8_t*>(l.block);
        spans[begin] = begin + l.block->size + 64;
      }
      const uint8_t* last = nullptr;
      for (const auto& [begin, end] : spans) {
        if (last) {
          ASSERT_LE(last, begin) << "blocks overlap at step " << step;
        }
        last = end;
      }
      for (const RsfPool* p : heap_.pools) {
        if (p) WalkPool(p);
      }
    }
  }
  for (const Live& l : live) RsfFree(RsfPayload(l.block));
  EXPECT_EQ(PoolsMade(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(WalkPool(heap_.pools[i]).blocks, 3u);
    EXPECT_TRUE(heap_.pools[i]->empty);
  }
}

}  // namespace
