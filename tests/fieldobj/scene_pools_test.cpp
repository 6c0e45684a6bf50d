#include <gtest/gtest.h>

#include <string>

#include "game/context_services.h"
#include "game/game_area_reset.h"
#include "libmisc/heap.h"
#include "support/capture.h"

namespace {
struct PoolCase {
  GamePoolId id;
  const char* name;
  int32_t capacity;
};
constexpr PoolCase kPools[] = {
    {kPoolArgBs, "CArgBsMgr", 1024}, {kPoolTargetSight, "CTargetSight", 32}, {kPoolRipple, "CRipple", 256},
    {kPoolPopWnd, "CPopWnd", 128},   {kPoolPSystem, "CPSystem", 512},        {kPoolPSprite, "CPSprite", 2048},
    {kPoolEfxCont, "CEfxCont", 256}, {kPoolPSECont, "CPSECont", 256},        {kPoolDameDeShow, "CDameDeShow", 512},
};

struct ScenePools : testing::Test {
  ScenePools() { ResetGameArea(); }
  ~ScenePools() override {
    for (const PoolCase& c : kPools) TCMemMgr::Release(&GamePool(c.id));
    ResetGameArea();
  }
};
}  // namespace

// Each pool's name and capacity; the element after the last is refused with the over-limit number
// and freed (the leak checker sees any that stays).
TEST_F(ScenePools, NamesCapacitiesAndOverflow) {
  for (const PoolCase& c : kPools) {
    CreateGamePool(c.id);
    TCMemMgr& pool = GamePool(c.id);
    EXPECT_STREQ(pool.name, c.name);
    EXPECT_EQ(pool.OverNum, c.capacity + 1) << c.name;
    for (int32_t i = 0; i < c.capacity; ++i) ASSERT_NE(TCMemMgr::Add(&pool, MemCalloc(1, 16)), nullptr) << c.name;
    std::string out = CaptureStdout([&] { EXPECT_EQ(TCMemMgr::Add(&pool, MemCalloc(1, 16)), nullptr); });
    EXPECT_NE(out.find("yabeeee! CPUNEW Add(T*) OverNum " + std::to_string(c.capacity + 1) + "."), std::string::npos)
        << out;
    EXPECT_EQ(pool.count, c.capacity);
    TCMemMgr::Release(&pool);
  }
}

// Removal keeps the order of the others; an unknown pointer and null change nothing.
TEST_F(ScenePools, RemovalKeepsOrder) {
  CreateGamePool(kPoolRipple);
  TCMemMgr& pool = GamePool(kPoolRipple);
  void* e[3];
  for (void*& p : e) TCMemMgr::Add(&pool, p = MemCalloc(1, 8));
  int32_t stranger = 0;
  TCMemMgr::Remove(&pool, &stranger);
  EXPECT_EQ(pool.count, 3);
  TCMemMgr::Remove(&pool, e[0]);
  EXPECT_EQ(pool.count, 2);
  EXPECT_EQ(pool.items[0], e[1]);
  EXPECT_EQ(pool.items[1], e[2]);
  EXPECT_EQ(pool.items[2], nullptr);
  std::string out = CaptureStdout([&] { EXPECT_EQ(TCMemMgr::Add(&pool, nullptr), nullptr); });
  EXPECT_NE(out.find("TCMemMgr::Add() : p = NULL."), std::string::npos);
  EXPECT_EQ(pool.count, 2);
}
