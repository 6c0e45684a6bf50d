#include "monster/family_z_field.h"

#include <gtest/gtest.h>

#include "chara/char_status.h"
#include "support/family_z_world.h"

namespace family_z_field_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using zworld::Species;

constexpr int32_t kWork50 = kChrWorkIntRegs + 4;
constexpr int32_t kWork49 = kChrWorkIntRegs + 3;

// The first attack is broken only when the damage taken since it started exceeds a tenth of
// the maximum HP; exactly a tenth is not enough.
TEST(FamilyZField, M4918BreaksItsAttackAboveATenthOfMaxHp) {
  struct Case {
    float damage;
    bool broken;
  };
  for (const Case c : {Case{10.0f, false}, Case{10.01f, true}, Case{3.0f, false}, Case{40.0f, true}}) {
    SCOPED_TRACE(c.damage);
    zworld::World w;
    auto* m = w.AddSpecies<CMonsM4918>(P(0, 0, 0));
    ASSERT_FLOAT_EQ(ShownMaxHp(m), 100.0f);
    m->SetupAfterLoad();
    m->m_hit.stats.total.store(25.0f);
    m->AITick();  // not attacking: remembers the damage so far
    m->Play("ANI_ATK1");
    m->named.clear();
    m->m_hit.stats.total.store(25.0f + c.damage);
    EXPECT_EQ(m->AITick(), 1);
    EXPECT_EQ(m->Named("ANI_DAMAGE_F"), c.broken);
    EXPECT_EQ(zworld::GetWork(m, kWork50), c.broken ? 1.0f : 0.0f);
  }
}

// Corpses of both species stay at full alpha and never pass the first death frames.
TEST(FamilyZField, LastingCorpsesNeverFade) {
  zworld::World w;
  auto* a = w.AddSpecies<CMonsM6000>(P(0, 0, 0));
  auto* b = w.AddSpecies<CMonsM6010>(P(5, 0, 0));
  for (CMonster* m : {static_cast<CMonster*>(a), static_cast<CMonster*>(b)}) {
    m->m_baseHp = 0.0f;
    m->m_dyingTime = 40.0f;
    m->m_deathFade = 0.2f;
  }
  for (int32_t i = 0; i < 60; ++i) {
    a->Die();
    b->Die();
    EXPECT_FLOAT_EQ(a->m_deathFade, 1.0f);
    EXPECT_FLOAT_EQ(b->m_deathFade, 1.0f);
    EXPECT_LE(a->m_dyingTime, 6.0f);
    EXPECT_LE(b->m_dyingTime, 5.0f) << "the second limit runs after the death step";
  }
}

// The probes look 2 units behind and (distance to the target + 10) behind, 10 units down.
TEST(FamilyZField, M4203ProbesWithAndWithoutFloor) {
  struct Case {
    const char* what;
    float floorHalf;  // 0: no floor
    bool target;
    int32_t cond1, cond2;
  };
  const Case cases[] = {
      {"no floor", 0.0f, true, 1, 1},
      {"floor only just behind", 1.5f, true, 0, 1},
      {"floor everywhere", 40.0f, true, 0, 0},
      {"no target: the point below the origin", 1.5f, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zworld::World w;
    if (c.floorHalf > 0.0f) w.AddMapMesh("CA_floor", Floor(0, 2, c.floorHalf, -5));
    auto* m = w.AddSpecies<CMonsM4203>(P(0, 0, 0));
    m->m_yaw = 0.0f;
    if (c.target) m->m_target = w.AddLeader(P(0, -5, 0));
    EXPECT_EQ(m->SpecialCondition1(), c.cond1);
    EXPECT_EQ(m->SpecialCondition2(), c.cond2);
  }
}

// Only a "guard_2" monster on map "mp4610" posts its event, once, and only near its home;
// elsewhere it never switches targets or touches the wall parts.
TEST(FamilyZField, M4650GuardsOnlyItsMap) {
  struct Case {
    const char* map;
    const char* name;
    float moveAway;
    std::vector<std::string> events;
    int32_t signal;
  };
  const Case cases[] = {
      {"mp4610", "guard_2a", 0.0f, {"mp4610:EV_07_06_01"}, 22},
      {"mp4610", "guard_2a", 11.0f, {}, 21},
      {"mp4610", "guard_1", 0.0f, {}, 20},
      {"mp4611", "guard_2a", 0.0f, {}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " " + c.name);
    zworld::World w;
    w.mapName = c.map;
    aiworld::AiChr* wall = w.Add(2, P(30, 0, 0));
    std::snprintf(wall->m_name, sizeof wall->m_name, "%s", "KABE01");
    aiworld::AiChr* leader = w.AddLeader(P(0, 10, 0));
    aiworld::AiChr* other = w.Add(1, P(0, -10, 0));
    auto* m = w.AddSpecies<CMonsM4650>(P(0, 0, 0));
    std::snprintf(m->m_name, sizeof m->m_name, "%s", c.name);
    m->m_target = other;
    EXPECT_EQ(m->Behave(), 0) << "the first step sets the monster up";
    const bool guardMap = std::string(c.map) == "mp4610";
    EXPECT_NE(wall->m_flags & 0x8u, 0u) << "attack effects skip the wall parts";
    m->m_aiState = 5;
    m->Play("ANI_ATK2");
    m->AITick();
    EXPECT_EQ(m->m_target, guardMap ? static_cast<CCharMgr*>(leader) : other);
    EXPECT_EQ((wall->m_flags & 0x8u) != 0, !guardMap) << "open to attacks only during the guard's second attack";
    zworld::SetWorkInt(m, kWork49, 1);
    m->m_pos.x += c.moveAway;
    m->Play("ANI_ATK3_ED");
    m->m_motionSignal = 20;
    m->Update(0, 0, 1);
    EXPECT_EQ(w.zrec.events, c.events);
    EXPECT_EQ(m->m_motionSignal, c.signal);
    m->m_motionSignal = 20;
    m->Update(0, 0, 1);
    EXPECT_EQ(w.zrec.events.size(), c.events.size()) << "the event fires once";
  }
}

// The ground shot spawns effect 41000 from each bone that exists toward the target; without a
// target nothing spawns; the signal moves from 10 to 11 either way.
TEST(FamilyZField, M4806FiresThreeWayGroundShot) {
  struct Case {
    bool target;
    int32_t bones;
    size_t spawned;
  };
  for (const Case c : {Case{true, 3, 3}, Case{true, 2, 2}, Case{false, 3, 0}}) {
    SCOPED_TRACE(c.bones);
    zworld::World w;
    w.AddMapMesh("CA_floor", Floor(0, 0, 50, -1));
    auto* m = w.AddSpecies<CMonsM4806>(P(0, 0, 0));
    CNode root;
    const char* names[3] = {"Null_head_hone", "Null_Lhone", "Null_Rhone"};
    for (int32_t i = 0; i < c.bones; ++i) root.AddChild(names[i]);
    m->m_model = &root;
    if (c.target) {
      m->m_target = w.AddLeader(P(0, -10, 0));
      MatrixIdentity(&m->m_target->m_world);
      m->m_target->m_world.m[13] = -10.0f;
    }
    m->SetupAfterLoad();
    m->Play("ANI_ATK4");
    m->m_motionSignal = 10;
    EXPECT_EQ(m->AITick(), 1);
    EXPECT_EQ(w.rec.effects.size(), c.spawned);
    for (int32_t id : w.rec.effects) EXPECT_EQ(id, 41000);
    EXPECT_EQ(m->m_motionSignal, 11);
    if (c.target) {
      EXPECT_FLOAT_EQ(m->m_shotTargets[0].m[14], -1.0f) << "aimed at the ground under the target";
      EXPECT_NEAR(m->m_shotTargets[0].m[13], -10.0f, 2.0f);
    }
    m->AITick();
    EXPECT_EQ(w.rec.effects.size(), c.spawned) << "signal 11: no second volley";
    m->m_model = nullptr;
    root.Release(0);
  }
}

// The rock comes off once the condition of kind 6 starts (HP capped at 1) and returns when
// it ends; without both rock nodes nothing changes.
TEST(FamilyZField, M4202RockComesOffAndBack) {
  struct Case {
    bool bothNodes;
    float hp;
    float expectHp;
  };
  for (const Case c : {Case{true, 80.0f, 1.0f}, Case{true, 0.5f, 0.5f}, Case{false, 80.0f, 80.0f}}) {
    SCOPED_TRACE(c.hp);
    zworld::World w;
    auto* m = w.AddSpecies<CMonsM4202>(P(0, 0, 0));
    CNode root;
    CNode* rock = root.AddChild("iwa_up_point");
    CNode* piece = rock->AddChild("piece");
    if (c.bothNodes) root.AddChild("s_iwa_up_point");
    m->m_model = &root;
    m->m_baseHp = c.hp;
    m->SetupAfterLoad();
    m->m_mon.aiStarted = 1;
    m->m_conditions.condTime[6] = 30.0f;
    m->AITick();
    EXPECT_EQ(m->m_rockOff, c.bothNodes ? 1 : 0);
    EXPECT_EQ((piece->m_flags & 0x20u) != 0, c.bothNodes);
    EXPECT_FLOAT_EQ(m->m_baseHp, c.expectHp);
    if (c.bothNodes && c.hp >= 1.0f) {
      // Down without a swoon: a 150-frame timer keeps the monster immune while it runs. (Below
      // 1 HP the update runs the death step instead.)
      m->m_conditions.condTime[6] = 30.0f;
      m->Update(0, 0, 1);
      EXPECT_FLOAT_EQ(m->m_zWork[0].f, 149.0f);
      EXPECT_GE(zworld::GetWork(m, kChrWorkImmunity), 5.0f);
    }
    m->m_conditions.condTime[6] = 0.0f;
    m->AITick();
    EXPECT_EQ(m->m_rockOff, 0);
    EXPECT_EQ(piece->m_flags & 0x20u, 0u);
    m->m_model = nullptr;
    root.Release(0);
  }
}

// The neck turns toward the target at 0.02618 per frame and stops at its 15-degree limit in
// look mode 1; mode 0 brings it back to the middle.
TEST(FamilyZField, M4650NeckLooksWithinItsLimits) {
  zworld::World w;
  auto* m = w.AddSpecies<CMonsM4650>(P(0, 0, 0));
  CNode root;
  root.AddChild("Bone_neck");
  m->m_model = &root;
  m->m_target = w.AddLeader(P(10, 0, 0));
  EXPECT_EQ(m->Behave(), 0);
  ASSERT_NE(m->m_neck.node, nullptr);
  const auto run = [m](int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      m->m_aiState = 5;  // in battle (the think step of this bare world drops it)
      m->Update(0, 0, 1);
    }
  };
  zworld::SetWorkInt(m, kChrWorkIntRegs + 8, 1);  // look mode 1
  run(5);
  // The first update measures no time yet: four steps of turning.
  EXPECT_NEAR(m->m_neck.axes[0].angle, -4 * 0.02618f, 1e-4f);
  run(20);
  EXPECT_NEAR(m->m_neck.axes[0].angle, -0.2618f, 1e-4f);
  zworld::SetWorkInt(m, kChrWorkIntRegs + 8, 0);
  run(20);
  EXPECT_NEAR(m->m_neck.axes[0].angle, 0.0f, 1e-4f);
  m->m_model = nullptr;
  root.Release(0);
}

}  // namespace
}  // namespace family_z_field_test
