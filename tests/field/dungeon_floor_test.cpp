// The floor's monster pass: the stream goes on from the generation, so one seed gives one set of
// kept and removed monsters; rank and difficulty set how many stay; other objects are untouched.
#include "field/dungeon_floor.h"

#include <gtest/gtest.h>

#include <vector>

#include "field/field_area.h"
#include "field/random_dungeon.h"
#include "support/ai_world.h"

namespace {

using aiworld::AiChr;
using aiworld::P;

constexpr uint32_t kKept = 0x100000u;

// Flags of 24 monsters after one floor of the seed (bit 0x100000 still set: handed to removal).
std::vector<bool> Removed(uint32_t seed, int32_t rank) {
  aiworld::World w;
  std::vector<AiChr*> monsters;
  for (int32_t i = 0; i < 24; ++i) {
    AiChr* m = w.Add(4, P(static_cast<float>(i), 0, 0));
    m->m_flags |= kKept;
    monsters.push_back(m);
  }
  AiChr* npc = w.Add(2, P(0, 5, 0));
  npc->m_flags |= kKept;
  CArrangeBase* node = AddArrangeObject(new CEvNode(nullptr));
  node->m_kind = 4;  // a script's kind on an object that is no character
  FieldArea& area = GetFieldArea();
  static int32_t rankValue = 0;  // test-only: what the rank hook answers
  rankValue = rank;
  area.dungeonHooks.monsterRank = [](CCharMgr*) { return rankValue; };
  DungeonLayout* floor = BeginDungeonFloor(seed);
  EXPECT_EQ(area.dungeonLayout, floor);
  EndDungeonFloor(w.scene(), floor, seed);
  EXPECT_EQ(area.dungeonLayout, nullptr);
  area.dungeonHooks = DungeonHooks{};
  EXPECT_TRUE(npc->m_flags & kKept) << "only monsters are adjusted";
  delete node;
  std::vector<bool> removed;
  for (AiChr* m : monsters) removed.push_back((m->m_flags & kKept) != 0);
  return removed;
}

TEST(DungeonFloor, OneSeedOneSetOfMonstersRankKeepsThem) {
  // Difficulty 7 (bits 15-17), size class 0: 65 of 100 draws keep a monster of rank 0.
  const uint32_t seed = (7u << 15) | (1u << 19) | 0x1234u;
  const std::vector<bool> a = Removed(seed, 0), b = Removed(seed, 0);
  EXPECT_EQ(a, b);
  int32_t removed = 0;
  for (bool r : a) removed += r ? 1 : 0;
  EXPECT_GT(removed, 0);
  EXPECT_LT(removed, 24);
  // Rank 4: 40 + 65 is above every draw, so none is removed.
  for (bool r : Removed(seed, 4)) EXPECT_FALSE(r);
}

TEST(DungeonFloor, SeedZeroMakesNoFloor) {
  EXPECT_EQ(BeginDungeonFloor(0), nullptr);
  EXPECT_EQ(GetFieldArea().dungeonLayout, nullptr);
  EndDungeonFloor(nullptr, nullptr, 0);
}

}  // namespace
