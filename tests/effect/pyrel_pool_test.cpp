#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "effect/pyrel_pool.h"
#include "support/capture.h"

namespace {

struct PoolBox {
  CPyrelMemoryPool pool{};
  ~PoolBox() { CPyrelMemoryPool::Destroy(&pool); }
};

int32_t Index(CPyrelMemoryPool* pool, void* unit) { return CPyrelMemoryPool::IndexOf(pool, unit); }

}  // namespace

TEST(PyrelPool, SizesBatchesAndLimits) {
  const struct {
    const char* name;
    uint32_t asked, groups;
    uint32_t total, batch, threshold;
    const char* log;
  } cases[] = {
      {"three groups", 4, 3, 6, 1, 1, ""},  // two units per group at least
      {"many", 70000, 1, 65535, 32, 64, "CPyrelMemoryPool (many) UnitTotalCount is too many numbers!\n"},
      {nullptr, 70000, 1, 65535, 32, 64, "CPyrelMemoryPool (noname) UnitTotalCount is too many numbers!\n"},
      {"hundred", 100, 4, 100, 6, 12, ""},
      {"no groups", 10, 0, 10, 2, 4, ""},  // 0 groups is one group
  };
  for (const auto& c : cases) {
    PoolBox box;
    bool ok = false;
    const std::string log = CaptureStdout([&] { ok = CPyrelMemoryPool::Init(&box.pool, 24, c.asked, c.groups, c.name); });
    SCOPED_TRACE(c.name ? c.name : "noname");
    ASSERT_TRUE(ok);
    if (*c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    EXPECT_EQ(box.pool.unitTotal, c.total);
    EXPECT_EQ(box.pool.refillBatch, c.batch);
    EXPECT_EQ(box.pool.drainBatch, c.batch);
    EXPECT_EQ(box.pool.drainThreshold, c.threshold);
    EXPECT_EQ(box.pool.inUseOffset, 24u);
    EXPECT_EQ(box.pool.unitStride, 32u);  // ((24 + 3) down to 16) + 16
    EXPECT_EQ(box.pool.locked, c.groups >= 2 ? 1 : 0);
    EXPECT_EQ(CPyrelMemoryPool::UsedCount(&box.pool), 0u);
  }
}

TEST(PyrelPool, ResetHandsOutAscendingIndicesPerGroupUntilEmpty) {
  PoolBox box;
  ASSERT_TRUE(CPyrelMemoryPool::Init(&box.pool, 40, 100, 4, "hundred"));
  for (int32_t round = 0; round < 2; ++round) {
    // Every group took a batch of 6 in group order: group g starts at 6 g.
    for (uint32_t g = 0; g < 4; ++g)
      for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Index(&box.pool, CPyrelMemoryPool::Alloc(&box.pool, g)), int32_t(6 * g + i));
    // Further allocations continue in ascending order from the shared stack.
    EXPECT_EQ(Index(&box.pool, CPyrelMemoryPool::Alloc(&box.pool, 2)), 24);
    EXPECT_EQ(Index(&box.pool, CPyrelMemoryPool::Alloc(&box.pool, 2)), 25);
    CPyrelMemoryPool::Reset(&box.pool);
    EXPECT_EQ(CPyrelMemoryPool::UsedCount(&box.pool), 0u);
  }
  std::set<void*> units;
  for (uint32_t i = 0; i < 100; ++i) {
    void* unit = CPyrelMemoryPool::Alloc(&box.pool, i % 4);
    if (!unit) unit = CPyrelMemoryPool::Alloc(&box.pool, 0);
    ASSERT_NE(unit, nullptr);
    units.insert(unit);
  }
  EXPECT_EQ(units.size(), 100u);
  for (uint32_t g = 0; g < 4; ++g) EXPECT_EQ(CPyrelMemoryPool::Alloc(&box.pool, g), nullptr);
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&box.pool), 100u);
  EXPECT_EQ(CPyrelMemoryPool::Alloc(&box.pool, 4), nullptr);  // no such group
}

// A unit freed twice would sit on the free stacks twice and later go to two owners.
TEST(PyrelPool, ASecondFreeIsRefused) {
  PoolBox box;
  ASSERT_TRUE(CPyrelMemoryPool::Init(&box.pool, 16, 8, 2, "twice"));
  void* unit = CPyrelMemoryPool::Alloc(&box.pool, 0);
  CPyrelMemoryPool::Free(&box.pool, 0, unit, false);
  const std::string log = CaptureStdout([&] { CPyrelMemoryPool::Free(&box.pool, 1, unit, false); });
  EXPECT_NE(log.find("CPyrelMemoryPool (twice) Free: unit"), std::string::npos) << log;
  int32_t outside = 0;
  const std::string foreign = CaptureStdout([&] { CPyrelMemoryPool::Free(&box.pool, 0, &outside, false); });
  EXPECT_NE(foreign.find("not a unit of this pool"), std::string::npos);
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&box.pool), 0u);
  std::set<void*> units;
  while (void* u = CPyrelMemoryPool::Alloc(&box.pool, 0)) EXPECT_TRUE(units.insert(u).second);
  while (void* u = CPyrelMemoryPool::Alloc(&box.pool, 1)) EXPECT_TRUE(units.insert(u).second);
  EXPECT_EQ(units.size(), 8u);
}

// One thread per group; each writes its mark into the units it holds and checks it on free,
// so a unit handed to two owners at once shows.
TEST(PyrelPool, FourGroupsChurnOnFourThreads) {
  PoolBox box;
  ASSERT_TRUE(CPyrelMemoryPool::Init(&box.pool, sizeof(uint64_t), 400, 4, "churn"));
  std::atomic<int32_t> clashes{0};
  std::vector<std::thread> threads;
  for (uint32_t g = 0; g < 4; ++g)
    threads.emplace_back([&, g] {
      std::vector<uint64_t*> held;
      for (int32_t round = 0; round < 3000; ++round) {
        const size_t want = static_cast<size_t>((round * 7 + g * 13) % 90);
        while (held.size() < want) {
          auto* unit = static_cast<uint64_t*>(CPyrelMemoryPool::Alloc(&box.pool, g));
          if (!unit) break;
          *unit = (uint64_t{g} << 32) | static_cast<uint32_t>(round);
          held.push_back(unit);
        }
        while (held.size() > want / 2) {
          uint64_t* unit = held.back();
          held.pop_back();
          if ((*unit >> 32) != g) clashes.fetch_add(1);
          CPyrelMemoryPool::Free(&box.pool, g, unit, false);
        }
      }
      for (uint64_t* unit : held) CPyrelMemoryPool::Free(&box.pool, g, unit, false);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&box.pool), 0u);
}
