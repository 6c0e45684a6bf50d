#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "monster/b011_internal.h"
#include "monster/boss_b011.h"
#include "monster/family_m_hooks.h"
#include "support/b011_arena.h"

namespace b011_arena_test {
namespace {

using b011arena::Arena;
using b011arena::P;

int32_t Count(const std::vector<int32_t>& v, int32_t x) {
  int32_t n = 0;
  for (int32_t y : v) n += y == x;
  return n;
}

// The last switch of one hook-shot target name ("" when none).
std::string LastSwitch(const Arena& a, const std::string& name) {
  for (auto it = a.targetSwitches.rbegin(); it != a.targetSwitches.rend(); ++it)
    if (it->compare(0, name.size(), name) == 0 && it->size() == name.size() + 1) return *it;
  return "";
}

// ---- Hook objects ----

TEST(B011UpperHooks, NearShakeDropAndRiseOnlyOnceTheLeaderLeaves) {
  Arena a;
  a.CrossArms(false);
  a.WallsOff();
  b011arena::Hook* h = a.AddHook("hook_obj01", P(0, 40, 56));
  h->m_onGround = 0;
  Vec4 near = P(0, 40, 55), far = P(30, 40, 0);
  a.leader->SetPosV(&near);
  a.Step();
  EXPECT_EQ(a.boss->m_upperHooks[0], h);
  EXPECT_EQ(h->motions, std::vector<std::string>{"ANI_TO_BIG"});
  EXPECT_EQ(h->m_flags & 0x200080u, 0x200080u);  // hovering, shown by the boss
  EXPECT_EQ(LastSwitch(a, "@hook_01"), "@hook_01+");
  // The leader steps away at once: the near flag keeps the timer running.
  a.leader->SetPosV(&far);
  a.Step(84);
  EXPECT_EQ(h->Count("ANI_FURU"), 0);
  a.Step(10);
  EXPECT_EQ(h->Count("ANI_FURU"), 1);
  EXPECT_NE(h->m_flags & 0x80u, 0u);
  a.Step(60);
  EXPECT_EQ(h->m_flags & 0x80u, 0u);  // dropped at 5 half-seconds
  EXPECT_EQ(a.boss->m_upperHookNear[0], 0);
  EXPECT_EQ(LastSwitch(a, "@hook_01"), "@hook_01-");
  // Landed: it rises, but not while the leader stands within 3 units of it.
  Vec4 ground = P(0, 40, 1);
  h->SetPosV(&ground);
  h->m_onGround = 1;
  a.Step();
  EXPECT_EQ(a.boss->m_upperHookRising[0], 1);
  Vec4 byHook = P(0, 41, 1);
  a.leader->SetPosV(&byHook);
  h->m_moveInput = Vec4{};
  a.Step();
  EXPECT_FLOAT_EQ(h->m_moveInput.z, 0.0f);
  a.leader->SetPosV(&far);
  a.Step();
  EXPECT_FLOAT_EQ(h->m_moveInput.z, 0.05f);
  Vec4 top = P(0, 40, 56);
  h->SetPosV(&top);
  a.Step();
  EXPECT_EQ(a.boss->m_upperHookRising[0], 0);
  EXPECT_FLOAT_EQ(a.boss->m_upperHookTimer[0], 0.0f);
}

TEST(B011UpperHooks, NeedleShotWaitsForThePreviousOne) {
  Arena a;
  a.CrossArms(false);
  a.WallsOff();
  a.AddHook("hook_obj01", P(0, 40, 56));
  GetMonsterArea().bullets.hooks.effectState = [](EffectHandle) { return Arena::Current()->shotState; };
  Vec4 near = P(0, 40, 55);
  a.leader->SetPosV(&near);
  a.Step();
  EXPECT_EQ(Count(a.w.rec.effects, 290000), 1);
  a.shotState = 1;
  a.Step(60);
  EXPECT_EQ(Count(a.w.rec.effects, 290000), 1);
  a.shotState = 0;
  a.Step();
  EXPECT_EQ(Count(a.w.rec.effects, 290000), 2);
  // A hook object that leaves the scene is forgotten before the next step reaches it.
  a.hooks.clear();
  EXPECT_EQ(a.boss->m_upperHooks[0], nullptr);
  a.Step(3);
}

TEST(B011LowerHooks, AppearForTheBeanAndVanishOnceItFalls) {
  Arena a;
  b011arena::Hook* first = a.AddHook("hook_obj00", P(0, 10, 24), "ANI_OFF");
  b011arena::Hook* other = a.AddHook("hook_obj07", P(5, 10, 24), "ANI_OFF");
  a.Step();
  EXPECT_EQ(a.boss->m_lowerHooks[0], first);
  EXPECT_TRUE(first->motions.empty());  // hidden until root, lights and candles are down
  a.Down({6, 10, 11, 12, 13});
  a.Step();
  EXPECT_EQ(first->Count("ANI_SHOW"), 1);
  EXPECT_EQ(first->motions.back(), "ANI_WAIT");  // nobody near: it waits
  EXPECT_EQ(other->motions.back(), "ANI_SHOW");
  EXPECT_EQ(Count(a.w.rec.effects, 3000), 2);
  a.Down({8});
  a.Step();
  EXPECT_EQ(first->motions.back(), "ANI_HIDE");
  EXPECT_EQ(other->motions.back(), "ANI_HIDE");
  EXPECT_EQ(a.targetSwitches.back(), "@hook_07-");
}

// ---- Floor pillars ----

TEST(B011Floors, PatternsNeverRepeatAndNameTheirClips) {
  constexpr int32_t kNormal[6][5] = {{2, 2, 0, 2, 2}, {0, 2, 2, 2, 0}, {2, 0, 2, 0, 2},
                                     {0, 2, 0, 2, 0}, {0, 0, 0, 2, 2}, {2, 2, 0, 0, 0}};
  constexpr int32_t kHigh[6][5] = {{8, 4, 2, 4, 8}, {2, 4, 8, 4, 2}, {8, 0, 8, 0, 8},
                                   {0, 8, 0, 8, 0}, {0, 2, 4, 8, 8}, {8, 8, 4, 2, 0}};
  const char* const floors[5] = {"Null_R_low_floor2", "Null_R_low_floor1", "Null_C_low_floor", "Null_L_low_floor1",
                                 "Null_L_low_floor2"};
  for (const bool high : {false, true}) {
    Arena a;
    if (high) a.Down({6});
    int32_t changes = 0;
    for (int32_t round = 0; round < 40; ++round) {
      int32_t before[5];
      for (int32_t i = 0; i < 5; ++i) before[i] = MGetWorkInt(a.boss.get(), 49 + i);
      const int32_t previous = a.boss->m_floorPattern;
      a.boss->m_floorTimer = 10.0f;
      a.Step();
      const int32_t p = a.boss->m_floorPattern;
      ASSERT_NE(p, previous) << round;
      ASSERT_GE(p, 0);
      ASSERT_LT(p, 8);
      EXPECT_FLOAT_EQ(a.boss->m_floorTimer, 0.0f);
      for (int32_t i = 0; i < 5; ++i) {
        const int32_t now = MGetWorkInt(a.boss.get(), 49 + i);
        if (p < 6) { EXPECT_EQ(now, high ? kHigh[p][i] : kNormal[p][i]) << round << " " << i; }
        if (now == before[i]) continue;
        char clip[16];
        std::snprintf(clip, sizeof clip, "%dm>>%dm", before[i], now);
        EXPECT_EQ(a.ClipOf(floors[i]), clip) << round << " " << i;
        ++changes;
      }
    }
    EXPECT_GT(changes, 0);
  }
}

TEST(B011Floors, TheUpperLevelLowersEveryRaisedFloor) {
  Arena a;
  const int32_t heights[5] = {8, 2, 0, 4, 8};
  for (int32_t i = 0; i < 5; ++i) MSetWorkInt(a.boss.get(), 49 + i, heights[i]);
  a.Down({7});
  a.Step();
  EXPECT_EQ(a.ClipOf("Null_R_low_floor2"), "8m>>0m");
  EXPECT_EQ(a.ClipOf("Null_R_low_floor1"), "2m>>0m");
  EXPECT_EQ(a.ClipOf("Null_C_low_floor"), "");
  EXPECT_EQ(a.ClipOf("Null_L_low_floor1"), "4m>>0m");
  EXPECT_EQ(a.ClipOf("Null_L_low_floor2"), "8m>>0m");
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(MGetWorkInt(a.boss.get(), 49 + i), 0) << i;
}

TEST(B011Floors, TimerHoldsDuringAtk5AndWhileTheWallsAreOff) {
  Arena a;
  a.boss->Showing("ANI_ATK5");
  a.Step(5);
  EXPECT_FLOAT_EQ(a.boss->m_floorTimer, 0.0f);
  a.boss->Showing("ANI_WAIT");
  a.Step(3);
  EXPECT_NEAR(a.boss->m_floorTimer, 0.1f, 1e-5f);
  a.WallsOff();
  a.Step(3);
  EXPECT_NEAR(a.boss->m_floorTimer, 0.1f, 1e-5f);
}

// ---- Minions ----

class B011Minions : public testing::Test {
 protected:
  B011Minions() {
    a.w.AddMapMesh("CM_ground", mapworld::Quad(P(-40, -40, 2), P(40, -40, 2), P(40, 40, 2), P(-40, 40, 2), P(0, 0, 1)));
    Vec4 root = P(0, 0, 10);
    a.parts[6]->SetPosV(&root);
    Vec4 body = P(0, -20, 15);
    a.parts[9]->SetPosV(&body);
  }
  Arena a;
};

TEST_F(B011Minions, SignalHundredRevivesTheFirstFiveM7011) {
  std::vector<b011arena::Rec<CMonsM7011>*> m;
  for (const char* name : {"m7011_a", "m7011_b", "m7011_c", "m7011_d", "m7011_e", "m7011_f"})
    m.push_back(a.AddMinion<CMonsM7011>(name, kM7011TypeId));
  a.AddMinion<CMonsM7010>("m7010_a", kM7010TypeId);  // another kind: never taken
  a.Signal(100);
  a.Step();
  EXPECT_EQ(MMotionProcess(a.boss.get()), 0);
  const float xs[5] = {-24, -15, 0.001f, 15, 24}, ys[5] = {14, 5, 0, 5, 14};
  for (int32_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(a.boss->m_summonedM7011[k], m[static_cast<size_t>(k)]);
    EXPECT_EQ(m[static_cast<size_t>(k)]->Count("ANI_RESURRECT"), 1);
    const Vec4& at = *m[static_cast<size_t>(k)]->GetPos();
    EXPECT_FLOAT_EQ(at.x, xs[k]);
    EXPECT_FLOAT_EQ(at.y, ys[k]);
    EXPECT_FLOAT_EQ(at.z, 2.0f);  // the ground under the point
    EXPECT_EQ(m[static_cast<size_t>(k)]->m_flags & (kCharFlagParked | kCharFlagHidden), 0u);
    EXPECT_EQ(m[static_cast<size_t>(k)]->m_useAimAnchor, 1);
    EXPECT_FLOAT_EQ(m[static_cast<size_t>(k)]->m_aimAnchor.y, 10.0f);  // 10 ahead of the root
  }
  EXPECT_EQ(m[5]->Count("ANI_RESURRECT"), 0);
  // The aim point of one standing at (20, 0) is pulled halfway to its anchor at (0, 10).
  Vec4 at = P(20, 0, 0);
  m[0]->SetPosV(&at);
  Vec4 aim{};
  m[0]->GetAimPoint(&aim);
  EXPECT_FLOAT_EQ(aim.x, 10.0f);
  EXPECT_FLOAT_EQ(aim.y, 5.0f);
  // A second signal refills from slot 0 in list order.
  a.boss->m_summonedM7011[0] = nullptr;
  a.boss->m_summonedM7011[4] = m[5];
  a.Signal(100);
  a.Step();
  EXPECT_EQ(a.boss->m_summonedM7011[0], m[0]);
  EXPECT_EQ(a.boss->m_summonedM7011[4], m[4]);
}

TEST_F(B011Minions, ChainFallKillsTheGroupButLetsTheDyingFinish) {
  auto* fresh = a.AddMinion<CMonsM7011>("m7011_a", kM7011TypeId);
  auto* dying = a.AddMinion<CMonsM7011>("m7011_b", kM7011TypeId);
  a.Signal(100);
  a.Step();
  ASSERT_GE(fresh->GetHP(), 1.0f);
  dying->m_baseHp = 0.0f;
  dying->m_dyingTime = 10.0f;
  dying->m_deathState = 0;
  dying->Showing("ANI_DEAD");
  a.Down({7});
  a.Step();
  EXPECT_LT(fresh->GetHP(), 1.0f);
  EXPECT_EQ(a.boss->m_summonedM7011[0], nullptr);
  EXPECT_EQ(a.boss->m_summonedM7011[1], dying);
  dying->Showing("ANI_DEAD2");
  a.Step();
  EXPECT_EQ(a.boss->m_summonedM7011[1], nullptr);
  EXPECT_EQ(dying->m_flags & 0x100004u, 0x100004u);
  EXPECT_FLOAT_EQ(dying->GetPos()->x, -100000.0f);
}

TEST_F(B011Minions, M7010TakesTheFirstFreeSlotAndAFullSetConsumesTheSignal) {
  std::vector<b011arena::Rec<CMonsM7010>*> m;
  for (const char* name : {"m7010_a", "m7010_b", "m7010_c", "m7010_d"})
    m.push_back(a.AddMinion<CMonsM7010>(name, kM7010TypeId));
  a.boss->m_summonedM7010[0] = m[0];
  a.boss->m_summonedM7010[2] = m[1];
  a.Signal(200);
  a.Step();
  EXPECT_EQ(a.boss->m_summonedM7010[1], m[2]);
  EXPECT_EQ(m[2]->Count("ANI_RESURRECT"), 1);
  EXPECT_FLOAT_EQ(m[2]->GetPos()->y, -6.0f);  // at "Null_effect"
  EXPECT_FLOAT_EQ(m[2]->GetPos()->z, 10.0f);
  EXPECT_FLOAT_EQ(m[2]->m_aimAnchor.y, -5.0f);  // 15 ahead of the body part
  EXPECT_EQ(MMotionProcess(a.boss.get()), 0);
  // All three slots taken: the signal is spent, nobody is revived, nothing is written.
  a.Signal(200);
  a.Step();
  EXPECT_EQ(MMotionProcess(a.boss.get()), 0);
  EXPECT_EQ(m[3]->Count("ANI_RESURRECT"), 0);
  EXPECT_EQ(a.boss->m_summonedM7010[0], m[0]);
  EXPECT_EQ(a.boss->m_summonedM7010[1], m[2]);
  EXPECT_EQ(a.boss->m_summonedM7010[2], m[1]);
}

TEST_F(B011Minions, WithoutCandidateTheM7010SignalWaits) {
  a.Signal(200);
  a.Step(3);
  EXPECT_EQ(MMotionProcess(a.boss.get()), 200);
  auto* late = a.AddMinion<CMonsM7010>("m7010_a", kM7010TypeId);
  a.Step();
  EXPECT_EQ(a.boss->m_summonedM7010[0], late);
  EXPECT_EQ(MMotionProcess(a.boss.get()), 0);
}

TEST_F(B011Minions, BossDeathKillsTheM7010AndRemovalForgetsThem) {
  auto* first = a.AddMinion<CMonsM7010>("m7010_a", kM7010TypeId);
  a.AddMinion<CMonsM7010>("m7010_b", kM7010TypeId);
  a.Signal(200);
  a.Step();
  a.Signal(200);
  a.Step();
  ASSERT_NE(a.boss->m_summonedM7010[1], nullptr);
  // A removed minion leaves its slot and the boss's target.
  a.boss->m_target = a.boss->m_summonedM7010[1];
  for (auto& mon : a.minions)
    if (mon.get() == a.boss->m_summonedM7010[1]) mon.reset();
  EXPECT_EQ(a.boss->m_summonedM7010[1], nullptr);
  EXPECT_EQ(a.boss->m_target, nullptr);
  a.boss->Die();
  EXPECT_LT(first->GetHP(), 1.0f);
  for (CCharMgr* s : a.boss->m_summonedM7010) EXPECT_EQ(s, nullptr);
}

}  // namespace
}  // namespace b011_arena_test
