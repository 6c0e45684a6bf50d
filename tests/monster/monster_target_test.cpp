#include <gtest/gtest.h>

#include "hal/crt_rand.h"
#include "support/monster_world.h"

namespace monster_target_test {
namespace {

using monworld::P;
using monworld::TestMonster;
using monworld::World;

// Runs the choice `trials` times, each on a fresh 90-unit boundary from no target, and counts
// how often each character was taken.
struct Shares {
  int32_t first = 0, second = 0, none = 0;
};
Shares Choose(TestMonster* m, CCharMgr* first, CCharMgr* second, int32_t trials = 1000) {
  Shares s;
  for (int32_t i = 0; i < trials; ++i) {
    m->m_target = nullptr;
    m->m_prevAiClock = 89.0f + 90.0f * static_cast<float>(i);
    m->m_aiClock = m->m_prevAiClock + 1.0f;
    m->SelectTarget();
    if (m->m_target == first) ++s.first;
    else if (m->m_target == second) ++s.second;
    else ++s.none;
  }
  return s;
}

TEST(SelectTarget, TargetingModes) {
  struct Case {
    const char* what;
    int32_t mode;
    bool withLeader;
    bool emptyParty;
    int32_t leaderLo, leaderHi;  // per mille of choices that take the leader
    int32_t otherIs;             // 0 the nearest member, 1 the weakest, 2 the strongest
  };
  const Case cases[] = {
      {"0: the leader by a 250 draw, else the nearest party character", 0, true, false, 200, 300, 0},
      {"1: always the leader", 1, true, false, 1000, 1000, 0},
      {"1: without a leader the first order position becomes it", 1, false, false, 0, 0, 0},
      {"2: the leader by draw, else the weakest", 2, true, false, 200, 300, 1},
      {"3: the leader by draw, else the strongest", 3, true, false, 200, 300, 2},
      {"2 with no party: the fallback takes the leader", 2, true, true, 1000, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    TestMonster* m = w.AddMonster(P(0, 0, 0));
    m->m_ms.settings.targetingMode = static_cast<uint8_t>(c.mode);
    CCharMgr* leader = c.withLeader ? w.AddLeader(P(0, 60, 0)) : nullptr;  // beyond the search range
    CCharMgr* near = nullptr;
    CCharMgr* weak = nullptr;
    CCharMgr* strong = nullptr;
    if (!c.emptyParty) {
      near = w.AddMember(0, 0, P(3, 0, 0), 80.0f);
      weak = w.AddMember(1, 1, P(8, 0, 0), 20.0f);
      strong = w.AddMember(2, 2, P(9, 0, 0), 300.0f);
    }
    CCharMgr* other = c.otherIs == 0 ? near : c.otherIs == 1 ? weak : strong;
    const Shares s = Choose(m, leader, other);
    EXPECT_GE(s.first, c.leaderLo);
    EXPECT_LE(s.first, c.leaderHi);
    if (!leader && !c.emptyParty) {
      EXPECT_EQ(s.second, 1000);
      EXPECT_EQ(w.context()->objects->leader, near);  // the first order position
    } else if (c.leaderHi < 1000) {
      EXPECT_EQ(s.first + s.second, 1000);
    }
  }
}

TEST(SelectTarget, KeepsBetweenBoundariesAndWhileHeld) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  aiworld::AiChr* leader = w.AddLeader(P(0, 60, 0));
  aiworld::AiChr* near = w.AddMember(0, 0, P(3, 0, 0));
  m->m_target = near;
  m->m_prevAiClock = 10.0f;
  m->m_aiClock = 11.0f;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, near);  // mode 0 chooses only on a 90-unit boundary
  // A held target stays even when it dies; the hold runs down by the step.
  m->m_mon.targetHoldTime = 2.0f;
  near->m_baseHp = 0.0f;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, near);
  EXPECT_EQ(m->m_mon.targetHoldTime, 1.0f);
  m->SelectTarget();
  m->SelectTarget();
  EXPECT_EQ(m->m_target, leader);  // dropped when dead, then the fallback
  // A forced target wins over everything.
  m->m_provoker = near;
  m->m_provokeTime = 5.0f;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, near);
}

TEST(SelectTarget, UnderConditionOneAnyoneNearIsAttacked) {
  World w;
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  aiworld::AiChr* leader = w.AddLeader(P(0, 60, 0));
  TestMonster* other = w.AddMonster(P(4, 0, 0));
  m->m_conditions.condTime[1] = 30.0f;
  m->m_prevAiClock = 89.0f;
  m->m_aiClock = 90.0f;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, other);  // a monster too, within 10 units
  other->SetPos(14.0f, 0.0f, 0.0f);
  m->m_prevAiClock = 179.0f;
  m->m_aiClock = 180.0f;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, leader);  // nobody within 10: the leader
  // Targeting modes 4-15 are not confused.
  m->m_ms.settings.targetingMode = 4;
  other->SetPos(4.0f, 0.0f, 0.0f);
  m->m_target = nullptr;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, leader);
}

TEST(SelectTarget, WaveDefenceBasePreference) {
  struct Case {
    const char* what;
    int32_t waveState;
    float baseDistance, playerDistance;
    float decoy;  // < 0: the base's wave query answers 0
    int32_t playerLo, playerHi;  // per mille of choices that take the player
  };
  const Case cases[] = {
      {"even odds while the player is near", 3, 6.0f, 4.0f, -1.0f, 440, 560},
      {"a player 10 times farther (squared) loses to the base", 3, 2.0f, 7.0f, -1.0f, 0, 0},
      {"wave state 6: the decoy lowers the preference", 6, 6.0f, 4.0f, 0.5f, 200, 300},
      {"a full decoy keeps every monster on the base", 6, 6.0f, 4.0f, 1.0f, 0, 0},
      {"the decoy counts only in wave state 6", 3, 6.0f, 4.0f, 1.0f, 440, 560},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.StartWave(c.waveState);
    static float decoy;
    decoy = c.decoy;
    GetMonsterArea().services.waveBaseDecoy = [](CCharMgr*, float* out) {
      *out = decoy;
      return decoy >= 0.0f;
    };
    TestMonster* m = w.AddMonster(P(0, 0, 0));
    CCharMgr* player = w.AddMember(0, 0, P(0, c.playerDistance, 0));
    CCharMgr* base = w.AddBase(P(c.baseDistance, 0, 0));
    const Shares s = Choose(m, player, base);
    EXPECT_GE(s.first, c.playerLo);
    EXPECT_LE(s.first, c.playerHi);
    EXPECT_EQ(s.first + s.second, 1000);
  }
}

TEST(SelectTarget, WaveDefenceWithoutBaseOrWhenBusy) {
  World w;
  w.StartWave(3);
  TestMonster* m = w.AddMonster(P(0, 0, 0));
  aiworld::AiChr* player = w.AddMember(0, 0, P(0, 4, 0));
  aiworld::AiChr* leader = w.AddLeader(P(0, 60, 0));
  // No base: the targeting mode decides (mode 0: the leader or the nearest party character).
  const Shares s = Choose(m, leader, player);
  EXPECT_EQ(s.first + s.second, 1000);
  // Busy: the current target is kept.
  m->m_target = player;
  m->m_ms.busy = 1;
  w.AddBase(P(1, 0, 0));
  m->m_prevAiClock = 89.0f;
  m->m_aiClock = 90.0f;
  m->SelectTarget();
  EXPECT_EQ(m->m_target, player);
}

}  // namespace
}  // namespace monster_target_test
