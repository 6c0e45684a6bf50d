// The rock field: rocks taken from the map's event zone, their columns, saved breaks, falls,
// thaws, see-through, the segment test, and the group restore through work 46 and 47.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fieldobj/rock_field.h"
#include "game/game_context.h"
#include "libmisc/scriptvalue.h"
#include "support/rock_world.h"

namespace rock_field_test {
namespace {

Vec4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

void SetWork(CCharMgr* c, int32_t code, int32_t value) {
  const ScriptValue v{0.0f, value, 0};
  c->SetChrWork(&v, code);
}
int32_t Work(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  c->GetChrWork(&v, code);
  return v.i;
}
int32_t SoundCount(int32_t id) {
  int32_t n = 0;
  for (int32_t s : SoundTraceEngine::Numbers(kSoundCallPlaySE3D)) n += s == id;
  return n;
}

TEST(RockField, NamesColumnsAndStackGaps) {
  struct Case {
    const char* name;
    bool ok;
    int32_t group;
    uint32_t flags;
  };
  const Case cases[] = {{"rock_07", true, 7, 0},
                        {"rock_12BNF", true, 12, kRockBreakable | kRockAnchored | kRockFrozen},
                        {"rock_03xxxxB", true, 3, 0},  // only the four places after the digits count
                        {"rock_3B", false, 0, 0},
                        {"rok_01B", false, 0, 0}};
  for (const Case& c : cases) {
    uint8_t group = 0;
    uint32_t flags = 0;
    EXPECT_EQ(ParseRockName(c.name, &group, &flags), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(group, c.group) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
  }

  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_01B", 0, 0, 0);
  w.AddRock(set, "rock_01B", 0, 0, 12);  // two blocks of air between
  w.AddRock(set, "rock_01B", 0, 0, 4);
  w.AddRock(set, "rock_01B", 0.5f, 0, 8);  // another column
  rockworld::World::Attach(rockworld::World::Attach(rockworld::World::Attach(w.root(), "OTHER_zone"), "CA_rocks"), "rock_01B");
  CGim_RockMgrObj field;
  ASSERT_EQ(field.m_rockCount, 4);
  RockRecord* r = field.m_rocks;
  EXPECT_EQ(r[0].below, nullptr);
  EXPECT_EQ(r[0].above, &r[2]);
  EXPECT_EQ(r[2].above, &r[1]);
  EXPECT_EQ(r[1].below, &r[2]);
  EXPECT_EQ(r[3].below, nullptr);
  EXPECT_EQ(r[3].above, nullptr);
  EXPECT_EQ(r[0].stackGap, 1);
  EXPECT_EQ(r[2].stackGap, 2);
  EXPECT_EQ(r[1].stackGap, 0);
  EXPECT_EQ(r[0].hp.load(), kRockIntactHp);
  EXPECT_EQ(r[2].corners[7].z, 8.0f);
  EXPECT_EQ(r[2].transform.m[14], 6.0f);
}

TEST(RockField, AMapWithoutRockNodesHoldsNoRocks) {
  rockworld::World w;
  rockworld::World::Attach(rockworld::World::Attach(rockworld::World::Attach(w.root(), "EVENT_zone"), "CA_other"), "rock_01B");
  CGim_RockMgrObj field;
  EXPECT_EQ(field.m_rockCount, 0);
  EXPECT_EQ(field.m_rocks, nullptr);
  EXPECT_EQ(field.IsTargetObject(), 1);
  field.Update(0, 0, 1);
  EXPECT_TRUE(w.Spawned().empty());
}

TEST(RockField, TheRockAfterTheLastOneIsIgnored) {
  rockworld::World w;
  char name[32];
  int32_t made = 0;
  while (made < kRockMax + 1) {
    CNode* set = w.AddSet();
    for (int32_t k = 0; k < 200 && made < kRockMax + 1; ++k, ++made) {
      std::snprintf(name, sizeof name, "rock_00____%04d", made);
      w.AddRock(set, name, static_cast<float>(made) * 8.0f, 0, 0);
    }
  }
  CGim_RockMgrObj field;
  ASSERT_EQ(field.m_rockCount, kRockMax);
  EXPECT_EQ(field.m_rocks[kRockMax - 1].position.x, static_cast<float>(kRockMax - 1) * 8.0f);
}

TEST(RockField, ASavedBreakLowersTheRocksAboveWithoutSound) {
  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_01B", 0, 0, 0);
  w.AddRock(set, "rock_01B", 0, 0, 4);
  w.AddRock(set, "rock_01B", 0, 0, 8);
  w.AddRock(set, "rock_01BN", 4, 0, 0);
  w.AddRock(set, "rock_01B", 4, 0, 4);
  w.w.context()->gameFlags[kRockFlagWord] = 0x1 | 0x2;  // rock 0 and rock 1
  CGim_RockMgrObj field;
  RockRecord* r = field.m_rocks;
  EXPECT_TRUE(r[0].Has(kRockBroken));
  EXPECT_TRUE(r[1].Has(kRockBroken));
  EXPECT_EQ(r[0].hp.load(), 0.0f);
  EXPECT_EQ(r[0].position.z, kRockAway);
  EXPECT_FALSE(r[2].Has(kRockFalling));
  EXPECT_EQ(r[2].position.z, 0.0f) << "two broken rocks below: 8 lower";
  EXPECT_EQ(r[2].node->m_basepos.z, 0.0f);
  EXPECT_EQ(r[4].position.z, 4.0f);
  EXPECT_EQ(SoundCount(2619), 0);
  EXPECT_EQ(r[0].node->m_flags & 0x4u, 0u);
  EXPECT_NE(r[2].node->m_flags & 0x4u, 0u);
}

// Breaking the two rocks under a third makes it fall 8 units and land with one sound; an
// anchored rock below stops the count of broken rocks. The upper rock of each pair comes first
// so that both break in the same frame (a rock already falling does not break).
TEST(RockField, ARockOverTwoBrokenOnesFallsEight) {
  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_01B", 0, 0, 4);   // 0
  w.AddRock(set, "rock_01B", 0, 0, 0);   // 1
  w.AddRock(set, "rock_01", 0, 0, 8);    // 2: falls 8
  w.AddRock(set, "rock_01B", 8, 0, 8);   // 3
  w.AddRock(set, "rock_01B", 8, 0, 0);   // 4: under the anchored one
  w.AddRock(set, "rock_01N", 8, 0, 4);   // 5: anchored
  w.AddRock(set, "rock_01", 8, 0, 12);   // 6: falls 4, not 8
  CGim_RockMgrObj field;
  RockRecord* r = field.m_rocks;
  for (int32_t i : {0, 1, 3, 4}) r[i].hp = 0.5f;
  field.Update(0, 0, 1);
  EXPECT_EQ(SoundCount(2618), 4);
  EXPECT_EQ(w.w.context()->gameFlags[kRockFlagWord], 0x1 | 0x2 | 0x8 | 0x10);
  EXPECT_TRUE(r[2].Has(kRockFalling));
  EXPECT_FALSE(r[5].Has(kRockFalling)) << "anchored";
  EXPECT_NE(r[2].breakMove->m_flags & 0x4u, 0u);
  for (int32_t i = 0; i < 100 && (r[2].Has(kRockFalling) || r[6].Has(kRockFalling)); ++i) field.Update(0, 0, 1);
  EXPECT_EQ(r[2].position.z, 0.0f);
  EXPECT_EQ(r[6].position.z, 8.0f);
  EXPECT_EQ(r[5].position.z, 4.0f);
  EXPECT_EQ(SoundCount(2619), 2);
  EXPECT_EQ(r[2].breakMove->m_flags & 0x4u, 0u);
}

TEST(RockField, AFrozenRockThawsInPlace) {
  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_02BF", 0, 0, 0);
  w.AddRock(set, "rock_02B", 0, 0, 4);
  CGim_RockMgrObj field;
  w.Spawned();
  RockRecord* r = field.m_rocks;
  r[0].hp = 0.0f;
  field.Update(0, 0, 1);
  EXPECT_FALSE(r[0].Has(kRockFrozen | kRockBroken));
  EXPECT_EQ(r[0].hp.load(), kRockIntactHp);
  EXPECT_EQ(r[0].position.z, 0.0f);
  EXPECT_FALSE(r[1].Has(kRockFalling));
  EXPECT_EQ(SoundCount(2618), 0);
  EXPECT_EQ(w.w.context()->gameFlags[kRockFlagWord], 0);
}

TEST(RockField, SegmentTriangleCases) {
  const Vec4 p = P(0, 0, 0), q = P(4, 0, 0), r = P(0, 4, 0);
  struct Case {
    Vec4 a, b;
    bool hit;
    const char* what;
  };
  const Case cases[] = {
      {P(1, 1, 1), P(1, 1, -1), true, "through the inside"},
      {P(1, 1, -1), P(1, 1, 1), true, "from the back side"},
      {P(1, 1, 2), P(1, 1, 1), false, "stops short"},
      {P(5, 5, 1), P(5, 5, -1), false, "beside it"},
      {P(2, 0, 1), P(2, 0, -1), false, "on an edge is not strictly inside"},
      {P(1, 1, 1), P(2, 1, 1), false, "parallel"},
      {P(1, 1, 0), P(1, 1, -1), true, "starting on the plane"},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentHitsTriangle(c.a, c.b, p, q, r), c.hit) << c.what;
  EXPECT_FALSE(SegmentHitsTriangle(P(1, 1, 1), P(1, 1, -1), p, q, P(8, 0, 0))) << "no normal";
}

// Rocks between the camera and the leader turn see-through: 0.55 for one, 0.375 for two, 0.2
// for three or more. A frame step of 2.5 moves the alpha onto its target in one step.
TEST(RockField, SeeThroughTargetsByCount) {
  const float targets[] = {0.55f, 0.375f, 0.2f, 0.2f};
  for (int32_t count = 1; count <= 4; ++count) {
    rockworld::World w;
    w.w.scene()->frameStep = 2.5f;
    w.w.scene()->sceneCamera.finishedEye = P(0, -30, 2);
    w.leader->SetPos(0, 20, 0);
    CNode* set = w.AddSet();
    for (int32_t i = 0; i < count; ++i) w.AddRock(set, "rock_01B", 0, -20.0f + 10.0f * static_cast<float>(i), -1);
    w.AddRock(set, "rock_01B", 30, 0, -1);  // off the line
    CGim_RockMgrObj field;
    for (int32_t i = 0; i < 11; ++i) {
      for (int32_t k = 0; k < field.m_rockCount; ++k) field.m_rocks[k].mesh->m_color.w = 1.0f;
      field.SeeThroughStep();
    }
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_NEAR(field.m_rocks[i].seeThrough, targets[count - 1], 1e-6f) << count;
      EXPECT_NEAR(field.m_rocks[i].mesh->m_color.w, targets[count - 1], 1e-6f) << count;
      EXPECT_NE(field.m_rocks[i].mesh->m_flags & 0x800000u, 0u);
    }
    EXPECT_EQ(field.m_rocks[count].seeThrough, 1.0f);
    EXPECT_EQ(field.m_rocks[count].mesh->m_flags & 0x800002u, 0u);
  }
}

// Work 46 restores its group (bits cleared, back at once at their final heights); work 47 alone
// selects and restores nothing.
TEST(RockField, GroupRestoreThroughWorkVariables) {
  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_00B", 0, 0, 0);
  w.AddRock(set, "rock_03B", 8, 0, 0);
  w.AddRock(set, "rock_03B", 8, 0, 4);
  w.AddRock(set, "rock_03B", 8, 0, 8);
  w.w.context()->gameFlags[kRockFlagWord] = 0x1 | 0x2 | 0x4;
  CGim_RockMgrObj field;
  RockRecord* r = field.m_rocks;
  ASSERT_EQ(r[3].position.z, 0.0f);

  SetWork(&field, kChrWorkIntRegs + 1, 3);
  field.Update(0, 0, 1);
  EXPECT_TRUE(r[0].Has(kRockBroken)) << "a selection alone restores nothing";
  EXPECT_EQ(w.w.context()->gameFlags[kRockFlagWord], 0x7);
  EXPECT_EQ(Work(&field, kChrWorkIntRegs + 1), 0);

  SetWork(&field, kChrWorkIntRegs, 3);
  field.Update(0, 0, 1);
  EXPECT_EQ(Work(&field, kChrWorkIntRegs), 0);
  EXPECT_TRUE(r[0].Has(kRockBroken));
  EXPECT_FALSE(r[1].Has(kRockBroken | kRockFalling));
  EXPECT_FALSE(r[2].Has(kRockBroken | kRockFalling));
  EXPECT_EQ(w.w.context()->gameFlags[kRockFlagWord], 0x1);
  EXPECT_EQ(r[1].position.z, 0.0f);
  EXPECT_EQ(r[2].position.z, 4.0f);
  EXPECT_EQ(r[3].position.z, 8.0f);
  EXPECT_EQ(r[2].hp.load(), kRockIntactHp);
  EXPECT_EQ(SoundCount(2619), 0) << "settled without the landing sound";
}

}  // namespace
}  // namespace rock_field_test
