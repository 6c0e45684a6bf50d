#include "monster/summon_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "chara/char_status.h"
#include "monster/boss_c.h"
#include "support/family_c_world.h"

namespace summon_control_test {
namespace {

using cworld::Species;
using mapworld::P;

constexpr int32_t kOwnerType = 0x100001;
constexpr int32_t kMinionType = 0x100002;

struct Fixture {
  cworld::World w;
  Species<CMonsSAI>* owner = w.AddSpecies<CMonsSAI>(P(0, 0, 0), kOwnerType, "m1002");
  CBossC_Summon summon;

  Fixture() {
    summon.monsterOwner = owner;
    std::snprintf(summon.name, sizeof summon.name, "%s", "@m1002_zako");
  }
  Species<CMonsSAI>* Minion(const char* name, Vec4 pos = P(5, 0, 0)) {
    return w.AddSpecies<CMonsSAI>(pos, kMinionType, name);
  }
  static void Kill(CCharMgr* m) {
    SetCurrentHp(m, 0.0f);
    m->m_dyingTime = 20.0f;
    m->m_deathFade = 0.0f;
    m->m_anim[0].currentMotion = cworld::MotionId("ANI_DEAD2");
  }
  void Collect(int32_t capacity) {
    summon.AllocateSlots(capacity);
    summon.CollectMinions();
  }
};

TEST(SummonControl, NameRule) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"@m1002_zako", "m1002_zako", true},     {"@m1002_zako", "M1002_ZAKO_03", true},
      {"@m1002_zako", "m1002_zak", false},     {"@m1002_zako", "xm1002_zako", false},
      {"m1002_zako", "M1002_Zako", true},      {"m1002_zako", "m1002_zako1", false},
      {"m1002_zako", "m1002_zak", false},      {"@", "anything", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CBossC_Summon::NameMatches(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// Only monsters of the owner's group whose name matches are collected, in list order; the
// living ones are prepared at once (out), the dead ones wait in free slots.
TEST(SummonControl, CollectsByNameGroupAndKind) {
  Fixture f;
  auto* a = f.Minion("m1002_zako01");
  auto* otherGroup = f.Minion("m1002_zako02");
  otherGroup->m_kindAux = 3;
  auto* notMonster = f.Minion("m1002_zako03");
  notMonster->m_kind = 2;
  auto* b = f.Minion("M1002_ZAKO");
  Fixture::Kill(b);
  f.Minion("m1002_zak");
  f.Collect(25);
  ASSERT_EQ(f.summon.count, 2);
  EXPECT_EQ(f.summon.slots[0].minion, a);
  EXPECT_EQ(f.summon.slots[0].state, CBossC_Summon::kOut);
  EXPECT_FLOAT_EQ(a->m_tuning[0], 999.0f);
  EXPECT_FLOAT_EQ(a->m_tuning[1], 180.0f);
  EXPECT_EQ(f.summon.slots[1].minion, b);
  EXPECT_EQ(f.summon.slots[1].state, CBossC_Summon::kFree);
  EXPECT_EQ(f.summon.CountFree(), 1);

  // Without '@' the name must have the same length.
  std::snprintf(f.summon.name, sizeof f.summon.name, "%s", "m1002_zako");
  f.Collect(25);
  ASSERT_EQ(f.summon.count, 1);
  EXPECT_EQ(f.summon.slots[0].minion, b);

  // The capacity bounds the collection.
  std::snprintf(f.summon.name, sizeof f.summon.name, "%s", "@m1002_zako");
  f.Collect(1);
  EXPECT_EQ(f.summon.count, 1);
}

// A request becomes a revival after the appear delay; with delay 0 in the same call.
TEST(SummonControl, RevivesAfterTheAppearDelay) {
  struct Case {
    float delay;
    int32_t revivedOnCall;
  };
  for (const Case c : {Case{0.0f, 1}, Case{1.0f, 2}, Case{2.0f, 3}, Case{2.5f, 4}}) {
    SCOPED_TRACE(c.delay);
    Fixture f;
    auto* m = f.Minion("m1002_zako01");
    Fixture::Kill(m);
    f.summon.seId = 12;
    f.summon.appearDelay = c.delay;
    f.Collect(4);
    ASSERT_TRUE(f.summon.Request(P(3, 4, 1)));
    int32_t revivedOn = 0;
    for (int32_t call = 1; call <= 6 && !revivedOn; ++call)
      if (f.summon.Update() == 0) revivedOn = call;
    EXPECT_EQ(revivedOn, c.revivedOnCall);
    EXPECT_EQ(f.summon.slots[0].state, CBossC_Summon::kOut);
    EXPECT_GE(ShownHp(m), 1.0f);
    EXPECT_FLOAT_EQ(m->m_pos.x, 3.0f);
    EXPECT_FLOAT_EQ(m->m_pos.y, 4.0f);
    EXPECT_EQ(f.w.rec.sounds, std::vector<int32_t>{12}) << "the appear sound plays once, at the request";
  }
}

// A boss owner's timers run on the boss's elapsed time, not on its step.
TEST(SummonControl, BossOwnerRunsTheTimerOnItsElapsedTime) {
  Fixture f;
  auto* boss = f.w.AddSpecies<CBossSAI_C>(P(0, 0, 0), 0x100010, "b100");
  boss->m_elapsed = 0.5f;
  f.summon.bossOwner = boss;
  f.summon.appearDelay = 1.0f;
  auto* m = f.Minion("m1002_zako01");
  Fixture::Kill(m);
  f.Collect(2);
  ASSERT_TRUE(f.summon.Request(P(1, 0, 0)));
  EXPECT_EQ(f.summon.Update(), -1);
  EXPECT_EQ(f.summon.Update(), -1);
  EXPECT_EQ(f.summon.Update(), 0) << "1.0 - 0.5 - 0.5 reaches 0 in the third call";
}

// Each call reports at most one revival; the next slot comes back in the next call.
TEST(SummonControl, OneRevivalPerCall) {
  Fixture f;
  auto* a = f.Minion("m1002_zako01");
  auto* b = f.Minion("m1002_zako02");
  Fixture::Kill(a);
  Fixture::Kill(b);
  f.Collect(4);
  ASSERT_TRUE(f.summon.Request(P(1, 0, 0)));
  ASSERT_TRUE(f.summon.Request(P(2, 0, 0)));
  EXPECT_FALSE(f.summon.Request(P(3, 0, 0))) << "no free slot: the point is dropped";
  EXPECT_EQ(f.summon.Update(), 0);
  EXPECT_LT(ShownHp(b), 1.0f);
  EXPECT_EQ(f.summon.Update(), 1);
  EXPECT_GE(ShownHp(b), 1.0f);
  EXPECT_EQ(f.summon.Update(), -1);
  EXPECT_EQ(f.summon.CountFree(), 0);
}

// A minion the revival refuses (not a monster, and no dead monster of its type) frees its slot.
TEST(SummonControl, FailedRevivalFreesTheSlot) {
  Fixture f;
  aiworld::AiChr* stranger = f.w.Add(4, P(5, 0, 0));
  std::snprintf(stranger->m_name, sizeof stranger->m_name, "%s", "m1002_zako09");
  stranger->m_typeId = 0x1000F0;
  Fixture::Kill(stranger);
  f.Collect(4);
  ASSERT_EQ(f.summon.count, 1);
  ASSERT_TRUE(f.summon.Request(P(1, 0, 0)));
  EXPECT_EQ(f.summon.Update(), -1);
  EXPECT_EQ(f.summon.slots[0].state, CBossC_Summon::kFree);
  EXPECT_EQ(f.summon.slots[0].minion, stranger) << "clearing keeps the minion";
  EXPECT_EQ(f.summon.CountFree(), 1);
}

// An out minion that died and finished dying is parked off the map and its slot freed.
TEST(SummonControl, ParksMinionsThatFinishedDying) {
  struct Case {
    const char* what;
    float hp, fade, dyingTime, z;
    bool onGround;
    const char* motion;
    bool parked;
  };
  const Case cases[] = {
      {"faded after its final motion", 0.0f, 0.05f, 3.0f, 0.0f, true, "ANI_DEAD2", true},
      {"still visible", 0.0f, 0.5f, 3.0f, 0.0f, true, "ANI_DEAD2", false},
      {"death timer not started", 0.0f, 0.05f, 0.0f, 0.0f, true, "ANI_DEAD2", false},
      {"first death motion", 0.0f, 0.05f, 3.0f, 0.0f, true, "ANI_DEAD", false},
      {"fell out of the map", 0.0f, 1.0f, 0.0f, -1600.0f, false, "ANI_DEAD2", true},
      {"below the map but grounded", 0.0f, 1.0f, 0.0f, -1600.0f, true, "ANI_DEAD2", false},
      {"alive", 100.0f, 0.0f, 3.0f, 0.0f, true, "ANI_DEAD2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    auto* m = f.Minion("m1002_zako01", P(5, 6, c.z));
    f.Collect(4);
    ASSERT_EQ(f.summon.slots[0].state, CBossC_Summon::kOut);
    SetCurrentHp(m, c.hp);
    m->m_deathFade = c.fade;
    m->m_dyingTime = c.dyingTime;
    m->m_onGround = c.onGround ? 1 : 0;
    m->m_velocity = P(1, 1, 0);
    m->m_anim[0].currentMotion = cworld::MotionId(c.motion);
    EXPECT_EQ(f.summon.Update(), -1);
    EXPECT_EQ(f.summon.slots[0].state, c.parked ? CBossC_Summon::kFree : CBossC_Summon::kOut);
    if (c.parked) {
      EXPECT_FLOAT_EQ(m->m_pos.x, -100000.0f);
      EXPECT_FLOAT_EQ(m->m_pos.y, 0.0f);
      EXPECT_FLOAT_EQ(m->m_pos.z, 0.0f);
      EXPECT_FLOAT_EQ(m->m_velocity.x, 0.0f);
      EXPECT_TRUE(m->IsParked());
    } else {
      EXPECT_FLOAT_EQ(m->m_pos.x, 5.0f);
    }
  }
}

// When the owner dies the living minions are killed; a dead one waiting for its revival loses
// its request; a dead one that is out stays as it is.
TEST(SummonControl, OwnerDeathKillsTheLivingMinions) {
  Fixture f;
  auto* living = f.Minion("m1002_zako01");
  auto* waiting = f.Minion("m1002_zako02");
  auto* outDead = f.Minion("m1002_zako03");
  Fixture::Kill(waiting);
  f.summon.appearDelay = 50.0f;
  f.Collect(4);
  ASSERT_TRUE(f.summon.Request(P(1, 0, 0)));
  EXPECT_EQ(f.summon.Update(), -1);
  ASSERT_EQ(f.summon.slots[1].state, CBossC_Summon::kAppearing);
  SetCurrentHp(outDead, 0.0f);
  outDead->m_deathFade = 1.0f;
  SetCurrentHp(f.owner, 0.0f);
  f.summon.Update();
  EXPECT_LT(ShownHp(living), 1.0f);
  EXPECT_EQ(f.summon.slots[1].state, CBossC_Summon::kFree);
  EXPECT_EQ(f.summon.slots[1].minion, waiting);
  EXPECT_EQ(f.summon.slots[2].state, CBossC_Summon::kOut);
  EXPECT_LT(ShownHp(waiting), 1.0f) << "no revival after the owner died";
}

// The controller revives and parks minions while their own jobs kill them on other threads;
// each side touches a minion only under its lock.
TEST(SummonControl, MinionsSteppedOnOtherThreads) {
  Fixture f;
  std::vector<Species<CMonsSAI>*> minions;
  for (int32_t i = 0; i < 6; ++i) minions.push_back(f.Minion("m1002_zako", P(static_cast<float>(i), 0, 0)));
  for (auto* m : minions) Fixture::Kill(m);
  f.Collect(8);
  ASSERT_EQ(f.summon.count, 6);
  std::atomic<bool> stop{false};
  auto job = [&](int32_t first) {
    int32_t turn = 0;
    while (!stop.load()) {
      for (int32_t i = first; i < 6; i += 2) {
        CCharMgr* m = minions[static_cast<size_t>(i)];
        ArrangeLockGuard lock(m);
        if (ShownHp(m) >= 1.0f && (++turn % 3) == 0) {
          Fixture::Kill(m);
          m->m_onGround = 1;
        }
      }
      std::this_thread::yield();
    }
  };
  std::thread a(job, 0), b(job, 1);
  int32_t revivals = 0;
  for (int32_t frame = 0; frame < 400; ++frame) {
    f.summon.Request(P(1, 2, 0));
    if (f.summon.Update() >= 0) ++revivals;
  }
  stop.store(true);
  a.join();
  b.join();
  EXPECT_GT(revivals, 0);
  for (int32_t i = 0; i < f.summon.count; ++i) {
    const int32_t s = f.summon.slots[i].state;
    EXPECT_TRUE(s == 0 || s == 1 || s == 2 || s == 99) << s;
  }
}

}  // namespace
}  // namespace summon_control_test
