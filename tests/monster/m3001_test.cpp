#include "monster/m3001.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace m3001_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mspecies::Species;

constexpr int32_t kTypeM3000 = 0x10002B;
constexpr int32_t kTypeM3001 = 0x10002C;
constexpr int32_t kGroup = 7;

// A fallen M3000 of the group: parked out of play.
Species<CMonsM3000>* Fallen(mspecies::World& w, int32_t group = kGroup) {
  auto* m = w.AddSpecies<CMonsM3000>(P(-100000, 0, 0), kTypeM3000);
  m->m_charGroup = group;
  return m;
}

Species<CMonsM3001>* Reviver(mspecies::World& w) {
  auto* m = w.AddSpecies<CMonsM3001>(P(0, 0, 0), kTypeM3001);
  m->m_charGroup = kGroup;
  m->m_yaw = 0.0f;
  return m;
}

// Condition 27 holds only with strictly more fallen comrades than the difficulty's revive count N,
// and only while 12 slots minus the occupied ones leave room for N.
TEST(M3001, ConditionNeedsMoreFallenThanTheReviveCountAndFreeSlots) {
  struct Case {
    int32_t bits;  // game flag 504
    int32_t n;
    int32_t fallen;
    int32_t occupied;
    bool holds;
  };
  const Case cases[] = {
      {0, 2, 2, 0, false}, {0, 2, 3, 0, true},   {1, 3, 3, 0, false}, {1, 3, 4, 0, true},
      {2, 4, 4, 0, false}, {3, 4, 5, 0, true},   {4, 1, 2, 0, true},  {7, 1, 1, 0, false},
      {1, 3, 9, 10, false}, {1, 3, 9, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " fallen " << c.fallen << " occupied " << c.occupied);
    mspecies::World w;
    w.SetDifficultyBits(c.bits);
    EXPECT_EQ(M3001ReviveCount(), c.n);
    auto* m = Reviver(w);
    for (int32_t i = 0; i < c.fallen; ++i) Fallen(w);
    for (int32_t i = 0; i < c.occupied; ++i) m->m_revivedSlots[i] = w.AddSpecies<CMonsM3000>(P(50, 0, 0), kTypeM3000);
    EXPECT_EQ(m->SpecialCondition1() != 0, c.holds);
  }
}

// Only fallen M3000s of the reviver's own group without an attached script count; a live one,
// one of another group, one with a talk script and one that the core marks as not yet counted
// (display counter 6) do not.
TEST(M3001, OnlyFallenComradesOfTheGroupCount) {
  // Level 0 (N = 2) with two fallen: the third decides.
  struct Extra {
    const char* what;
    void (*make)(mspecies::World&);
    bool counts;
  };
  const Extra extras[] = {
      {"another group", [](mspecies::World& w) { Fallen(w, kGroup + 1); }, false},
      {"talk script", [](mspecies::World& w) { std::strcpy(Fallen(w)->m_placeText1, "talk"); }, false},
      {"script '-' is none", [](mspecies::World& w) { std::strcpy(Fallen(w)->m_scriptLabel, "-"); }, true},
      {"alive", [](mspecies::World& w) { w.AddSpecies<CMonsM3000>(P(5, 0, 0), kTypeM3000)->m_charGroup = kGroup; },
       false},
      {"display counter 6", [](mspecies::World& w) { Fallen(w)->m_occludedCount = 6; }, false},
      {"dead and faded",
       [](mspecies::World& w) {
         auto* f = w.AddSpecies<CMonsM3000>(P(5, 0, 0), kTypeM3000);
         f->m_charGroup = kGroup;
         f->m_baseHp = 0.0f;
         f->m_dyingTime = 30.0f;
         f->m_deathFade = 0.0f;
       },
       true},
      {"dead, still fading",
       [](mspecies::World& w) {
         auto* f = w.AddSpecies<CMonsM3000>(P(5, 0, 0), kTypeM3000);
         f->m_charGroup = kGroup;
         f->m_baseHp = 0.0f;
         f->m_dyingTime = 30.0f;
         f->m_deathFade = 0.5f;
       },
       false},
  };
  for (const Extra& e : extras) {
    SCOPED_TRACE(e.what);
    mspecies::World w;
    auto* r = Reviver(w);
    Fallen(w);
    Fallen(w);
    EXPECT_EQ(r->SpecialCondition1(), 0);
    e.make(w);
    EXPECT_EQ(r->SpecialCondition1() != 0, e.counts);
  }
}

// One cast revives N fallen comrades at 10 units round the caster (on the floor below the spawn
// point), turned to its facing, playing "ANI_SUMMON", and tracked in the slots; the extra one
// stays down. Once a revived one lies dead in "ANI_DEAD2" with HP 0 it is parked and let go.
TEST(M3001, SummonRevivesAtTheDifficultysPoints) {
  const float r = 7.0710678f;
  struct Case {
    int32_t bits;
    std::vector<Vec4> points;
  };
  const Case cases[] = {
      {0, {P(-r, -r, 0), P(r, -r, 0)}},
      {1, {P(0, -10, 0), P(8.660254f, -5, 0), P(-8.660254f, -5, 0)}},
      {2, {P(r, -r, 0), P(-r, -r, 0), P(-r, r, 0), P(r, r, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.size());
    mspecies::World w;
    w.SetDifficultyBits(c.bits);
    w.AddMapMesh("CA_floor", Floor(0, 0, 40, 0));
    auto* m = Reviver(w);
    m->m_pos.z = 1.0f;
    std::vector<Species<CMonsM3000>*> fallen;
    for (size_t i = 0; i <= c.points.size(); ++i) {
      fallen.push_back(Fallen(w));
      fallen.back()->m_yaw = 2.0f;
    }
    EXPECT_NE(m->SpecialAction(1), 0) << "the first call starts the cast";
    EXPECT_TRUE(m->Named("ANI_ATK5"));
    m->Process(5);
    EXPECT_NE(m->SpecialAction(1), 0) << "before the casting frame nothing happens";
    EXPECT_LT(fallen[0]->m_pos.x, -20000.0f);
    m->Process(10);
    EXPECT_EQ(m->SpecialAction(1), 0) << "the casting frame ends the move";
    for (size_t i = 0; i < c.points.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(fallen[i]->m_pos.x, c.points[i].x, 1e-3f);
      EXPECT_NEAR(fallen[i]->m_pos.y, c.points[i].y, 1e-3f);
      EXPECT_NEAR(fallen[i]->m_pos.z, 0.0f, 1e-3f) << "dropped onto the floor";
      EXPECT_FLOAT_EQ(fallen[i]->m_yaw, 0.0f);
      EXPECT_TRUE(fallen[i]->Named("ANI_SUMMON"));
      EXPECT_EQ(m->m_revivedSlots[i], fallen[i]);
    }
    EXPECT_LT(fallen.back()->m_pos.x, -20000.0f) << "only N per cast";
    EXPECT_EQ(m->m_revivedSlots[c.points.size()], nullptr);

    // The first revived one falls again: parked far away, its slot freed.
    fallen[0]->m_baseHp = 0.0f;
    fallen[0]->Play("ANI_DEAD2");
    fallen[1]->Play("ANI_DEAD2");  // still alive: kept
    m->AITick();
    EXPECT_FLOAT_EQ(fallen[0]->m_pos.x, -100000.0f);
    EXPECT_FLOAT_EQ(fallen[0]->m_home.x, -100000.0f);
    EXPECT_EQ(m->m_revivedSlots[0], nullptr);
    EXPECT_EQ(m->m_revivedSlots[1], fallen[1]);
    // A removed object leaves its slot.
    m->OnObjectRemoved(fallen[1]);
    EXPECT_EQ(m->m_revivedSlots[1], nullptr);
  }
}

// The weapon: put away (CHRWORK[47] set) hides the mesh and turns off every numbered hit sphere
// but 11 and 18; held again shows it and turns on 10-19 only. At death the weapon goes.
TEST(M3001, WeaponAndItsSpheresFollowTheWorkWord) {
  mspecies::World w;
  auto* m = Reviver(w);
  w.GiveModel(m, {{"m3001_mesh_weapon02", P(0, 0, 0)}});
  m->SetupAfterLoad();
  ASSERT_NE(m->m_weaponNode, nullptr);
  CNode* mesh = m->m_weaponNode->AddChild("mesh");
  const int32_t numbers[] = {0, 9, 10, 11, 18, 19};
  std::vector<std::unique_ptr<CNode>> nodes;
  std::vector<CharAtariShape> shapes(6);
  std::vector<CharAtariShape*> list;
  for (int32_t i = 0; i < 6; ++i) {
    nodes.push_back(std::make_unique<CNode>());
    std::snprintf(nodes.back()->m_name, sizeof nodes.back()->m_name, "AtariSphere%02d", numbers[i]);
    shapes[i] = CharAtariShape{};
    shapes[i].flags = kAtariActive | kAtariHurtbox;
    shapes[i].owner = m;
    shapes[i].node = nodes.back().get();
    list.push_back(&shapes[i]);
  }
  m->m_ownShapes = list.data();
  m->m_ownShapeCount = 6;
  auto active = [&] {
    std::vector<int32_t> on;
    for (int32_t i = 0; i < 6; ++i)
      if (shapes[i].flags & kAtariActive) on.push_back(numbers[i]);
    return on;
  };
  mspecies::SetWorkInt(m, kChrWorkIntRegs + 1, 1);
  m->AITick();
  EXPECT_NE(m->m_weaponNode->m_flags & 0x20u, 0u);
  EXPECT_NE(mesh->m_flags & 0x20u, 0u) << "its meshes hide too";
  EXPECT_EQ(active(), (std::vector<int32_t>{11, 18}));
  mspecies::SetWorkInt(m, kChrWorkIntRegs + 1, 0);
  m->AITick();
  EXPECT_EQ(m->m_weaponNode->m_flags & 0x20u, 0u);
  EXPECT_EQ(active(), (std::vector<int32_t>{10, 11, 18, 19})) << "0-9 stay off";

  m->Play("ANI_DEAD");
  m->m_baseHp = 0.0f;
  m->Die();
  EXPECT_NE(m->m_weaponNode->m_flags & 0x20u, 0u) << "hidden in the death motion";
  m->ClearConditions();
  EXPECT_NE(m->m_weaponNode->m_flags & 0x20u, 0u) << "the reset leaves a dead monster's weapon away";
  m->m_ownShapes = nullptr;
  m->m_ownShapeCount = 0;
}

// The flinch asks "ANI_DAMAGE_F" only while CHRWORK[48] allows it and the hit is under a frame
// old; the turning attack gives up past 85 degrees.
TEST(M3001, FlinchAndTurningAttackExit) {
  struct Case {
    int32_t allow;
    float sinceHit;
    bool flinch;
  };
  for (const Case c : {Case{0, 0.0f, false}, Case{1, 0.0f, true}, Case{1, 0.99f, true}, Case{1, 1.0f, false}}) {
    SCOPED_TRACE(testing::Message() << c.allow << " " << c.sinceHit);
    mspecies::World w;
    auto* m = Reviver(w);
    mspecies::SetWorkInt(m, kChrWorkIntRegs + 2, c.allow);
    m->m_hit.timeSinceHit.store(c.sinceHit);
    m->AITick();
    EXPECT_EQ(m->Named("ANI_DAMAGE_F"), c.flinch);
  }
  for (const float deg : {86.0f, 85.0f, -90.0f}) {
    SCOPED_TRACE(deg);
    mspecies::World w;
    auto* m = Reviver(w);
    m->Play("ANI_ATK6_LP");
    m->m_refBearing = deg / 57.29578f;
    m->AITick();
    EXPECT_EQ(m->Named("ANI_ATK6_ED"), deg != 85.0f);
    EXPECT_EQ(mspecies::GetWorkInt(m, 61), 0) << "the turning attack keeps tracking";
  }
}

}  // namespace
}  // namespace m3001_test
