#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "libmisc/jobs.h"
#include "model/node.h"
#include "monster/family_m.h"
#include "monster/monster_area.h"
#include "player/camera.h"
#include "support/family_m_world.h"

namespace family_m_test {
namespace {

using fammworld::P;
using fammworld::Species;
using fammworld::World;

constexpr float kPi = 3.14159265f;

class TestBossM : public Species<CBossSAI_M> {};
class TestFieldM : public Species<CMonsSAI_M> {};

// ---- Weighted action picker ----

// Waits 200, 80, -7, 40 and cooldowns 64, 32, 16, 8 for the four actions.
const int32_t kWaits[4] = {200, 80, -7, 40};
const int32_t kCooldowns[4] = {64, 32, 16, 8};

struct PickCase {
  const char* what;
  int32_t level, forced;
  int32_t desire[4], gain[4];
  uint8_t enabled[4];
  float cooldown[4];
  // Expected
  int32_t chosen;
  float wait, cooldownAfter;  // ThinkWait, and the chosen action's cooldown
  int32_t desireAfter[4];
};

const PickCase kPickCases[] = {
    {"nothing eligible: action 0, every gain still added, the cap at 99999", 0, -1, {10, 20, 30, 99990},
     {4, 0, 0, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 100, 32, {3, 20, 30, 99999}},
    {"all cooling down counts as nothing eligible", -1, -1, {8, 8, 8, 8}, {0, 0, 0, 0}, {1, 1, 1, 1},
     {1, 1, 1, 1}, 0, 200, 64, {2, 8, 8, 8}},
    {"the only drawable action, capped then quartered", 1, -1, {0, 99990, 0, 0}, {0, 50, 0, 0}, {0, 1, 0, 0},
     {0, 0, 0, 0}, 1, 20, 8, {0, 24999, 0, 0}},
    {"a forced action outside the table gives 0 with the drawn wait", 2, 5, {0, 0, 0, 0}, {0, 0, 0, 0},
     {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 25, 8, {0, 0, 0, 0}},
    {"a forced action keeps the drawn action's wait", 0, 3, {0, 12, 0, 40}, {0, 0, 0, 0}, {0, 1, 0, 0},
     {0, 0, 0, 0}, 3, 40, 4, {0, 12, 0, 10}},
    {"a negative wait becomes 0", -1, -1, {0, 0, 9, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, 2, 0, 16,
     {0, 0, 2, 0}},
    {"an eligible action with no desire is never drawn", 0, -1, {0, 0, 0, 6}, {0, 0, 0, 0}, {1, 1, 1, 1},
     {0, 0, 0, 0}, 3, 20, 4, {0, 0, 0, 1}},
};

TEST(FamilyMPick, Table) {
  for (const PickCase& c : kPickCases) {
    SCOPED_TRACE(c.what);
    World w;
    TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
    b->m_bossLevel = c.level;
    b->m_forcedAction = c.forced;
    int32_t desire[4], sums[4];
    float cooldown[4];
    for (int32_t i = 0; i < 4; ++i) desire[i] = c.desire[i], cooldown[i] = c.cooldown[i];
    int32_t out = -99;
    const int32_t r =
        PickWeightedAction(b, &out, sums, desire, c.gain, c.enabled, cooldown, kWaits, kCooldowns, 4);
    EXPECT_EQ(r, c.chosen);
    EXPECT_EQ(out, c.chosen);
    EXPECT_EQ(b->m_forcedAction, -1);
    EXPECT_FLOAT_EQ(b->m_mon.waitTime, c.wait);
    EXPECT_FLOAT_EQ(cooldown[c.chosen], c.cooldownAfter);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(desire[i], c.desireAfter[i]) << "action " << i;
  }
}

TEST(FamilyMPick, LevelShiftsTheWaitAndCooldown) {
  const struct {
    int32_t level;
    float wait, cooldown;
  } cases[] = {{-1, 200, 64}, {0, 100, 32}, {1, 50, 16}, {2, 25, 8}};
  for (const auto& c : cases) {
    World w;
    TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
    b->m_bossLevel = c.level;
    MActionTable t;
    t.count = 4;
    t.waitTable = kWaits;
    t.cooldownTable = kCooldowns;
    t.desire[0] = 100;
    t.enabled[0] = 1;
    EXPECT_EQ(PickWeightedAction(b, &t), 0);
    EXPECT_FLOAT_EQ(b->m_mon.waitTime, c.wait) << c.level;
    EXPECT_FLOAT_EQ(t.cooldown[0], c.cooldown) << c.level;
  }
}

TEST(FamilyMPick, QueueRunsInOrderAndOnlyTheLastWaits) {
  World w;
  TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
  b->m_bossLevel = -1;
  b->m_actionQueue[0] = 3, b->m_actionQueue[1] = 1, b->m_actionQueue[2] = 2;
  b->m_actionQueueCount = 3;
  MActionTable t;
  t.count = 4;
  t.waitTable = kWaits;
  t.cooldownTable = kCooldowns;
  t.desire[0] = 100;  // the draw always gives action 0
  const struct {
    int32_t chosen;
    float wait;
    int32_t left;
  } picks[] = {{3, 0, 2}, {1, 0, 1}, {2, 200, 0}, {0, 200, 0}};
  for (const auto& p : picks) {
    t.enabled[0] = 1;
    t.cooldown[0] = 0.0f;
    EXPECT_EQ(PickWeightedAction(b, &t), p.chosen);
    EXPECT_FLOAT_EQ(b->m_mon.waitTime, p.wait) << p.chosen;
    EXPECT_EQ(b->m_actionQueueCount, p.left);
  }
}

TEST(FamilyMPick, DrawFollowsTheRunningSums) {
  // Actions 0 and 2 drawable with desires 3 and 5, action 1 cooling down.
  for (int32_t round = 0; round < 8; ++round) {
    World w;
    TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
    RandomIntReset();
    for (int32_t k = 0; k < round; ++k) RandomInt();
    const int32_t r = RandomInt() % 8;
    RandomIntReset();
    for (int32_t k = 0; k < round; ++k) RandomInt();
    int32_t desire[3] = {0, 4, 0}, sums[3];
    const int32_t gain[3] = {3, 0, 5};
    const uint8_t enabled[3] = {1, 1, 1};
    float cooldown[3] = {0, 2, 0};
    const int32_t zero[3] = {0, 0, 0};
    const int32_t got = PickWeightedAction(b, nullptr, sums, desire, gain, enabled, cooldown, zero, zero, 3);
    EXPECT_EQ(sums[0], 3);
    EXPECT_EQ(sums[1], 3);
    EXPECT_EQ(sums[2], 8);
    EXPECT_EQ(got, r < 3 ? 0 : 2) << "r " << r;
  }
}

TEST(FamilyMPick, TimersTickExceptTheCurrentAndAreNotClamped) {
  World w;
  TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
  b->m_frameFactor = 1.5f;
  float timers[4] = {1.0f, 5.0f, 0.0f, -2.0f};
  TickActionTimers(b, 1, timers, 4);
  EXPECT_FLOAT_EQ(timers[0], -0.5f);
  EXPECT_FLOAT_EQ(timers[1], 5.0f);
  EXPECT_FLOAT_EQ(timers[2], 0.0f);
  EXPECT_FLOAT_EQ(timers[3], -2.0f);
  TickActionTimers(b, -1, timers, 4);
  EXPECT_FLOAT_EQ(timers[1], 3.5f);
}

// ---- Boss base ----

TEST(FamilyMBoss, DifficultyCopiesByLevel) {
  const struct {
    int32_t level, nonNeg, clamped, sign;
  } copies[] = {{-1, 0, 0, -1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}};
  for (const auto& c : copies) {
    const MBossLevel l = MBossLevelCopies(c.level);
    EXPECT_EQ(l.nonNeg, c.nonNeg) << c.level;
    EXPECT_EQ(l.clamped, c.clamped) << c.level;
    EXPECT_EQ(l.isSigned, c.sign) << c.level;
  }
  const struct {
    int32_t bits, level;
  } flags[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, -1}, {7, -1}, {5, -1}};
  for (const auto& f : flags) {
    World w;
    w.context()->gameFlags[504] = f.bits;
    TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
    EXPECT_EQ(b->m_bossLevel, f.level) << f.bits;  // from the constructor
    b->m_bossLevel = 9;
    b->m_forcedAction = 2;
    b->m_actionQueueCount = 3;
    b->SetupAfterLoad();
    EXPECT_EQ(b->m_bossLevel, f.level) << f.bits;
    EXPECT_EQ(b->m_bossLevelSigned, MBossLevelCopies(f.level).isSigned);
    EXPECT_EQ(b->m_forcedAction, -1);
    EXPECT_EQ(b->m_actionQueueCount, 0);
    EXPECT_FLOAT_EQ(b->m_mon.waitTime, 90.0f);
  }
  // Without a scene the flag is not read.
  World w;
  w.context()->gameFlags[504] = 2;
  GameScene* scene = w.context()->scene;
  w.context()->scene = nullptr;
  EXPECT_EQ(MBossDifficulty(), 0);
  w.context()->scene = scene;
  EXPECT_EQ(MBossDifficulty(), 2);
}

TEST(FamilyMBoss, MoveResetBeforeAnAction) {
  World w;
  TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
  b->m_speedMulDefault = 1.2f;
  b->m_speedMul = 1.8f;
  b->m_turnRate = 0.4f;
  b->m_action = 5, b->m_aiTimer = 30.0f, b->m_walk = 1;
  ResetMoveRequest(b, 3);
  EXPECT_FLOAT_EQ(b->m_speedMul, 1.2f);
  EXPECT_FLOAT_EQ(b->m_turnRate, 1.0f);
  EXPECT_EQ(MoveCommandOf(b), 0);
  EXPECT_FLOAT_EQ(MoveTimeOf(b), 0.0f);
  EXPECT_EQ(b->m_walk, 0);
  EXPECT_EQ(MoveModeOf(b), 3);
  b->m_speedMul = 1.8f;
  ResetMoveRequest(b, 2, true);  // a boss that keeps its speed
  EXPECT_FLOAT_EQ(b->m_speedMul, 1.8f);
  EXPECT_EQ(MoveModeOf(b), 2);
}

// ---- Head look-at ----

// A neck and a head linked toward the head, limits +-45 degrees of turn and -40..25 of tilt.
struct Chain {
  LookAtJoint joints[2];
  CNode* neck;
  CNode* head;
  Chain(World& w, CCharMgr* c) {
    w.Model(c, {{"Bone_neck", P(0, 0, 2)}, {"Bone_head", P(0, 0, 2.5f)}});
    const MJointSetup setup[2] = {{"Bone_neck", -40, 25, -45, 45}, {"Bone_head", -40, 25, -45, 45}};
    InitMLookAtChain(joints, 2);
    SetupMLookAtChain(c, joints, setup, 2);
    neck = joints[0].node;
    head = joints[1].node;
  }
};

// A target whose turn, seen from the head of a monster facing yaw 0, is t; e raises it by that
// angle of elevation.
Vec4 TargetAt(float t, float e = 0.0f) {
  return P(-std::sin(t) * std::cos(e) * 10.0f, -std::cos(t) * std::cos(e) * 10.0f, 2.5f + std::sin(e) * 10.0f);
}

bool Look(CMonster* m, Chain& ch, const Vec4& t, bool boss, bool track = true, float* last = nullptr,
          bool pitchOnly = false, bool flip = false) {
  return boss ? UpdateHeadLookAt(m, &ch.joints[0], &t, 0.0f, 0.0f, track, false, last, pitchOnly, 0.6f, flip)
              : UpdateHeadLookAt(m, &ch.joints[0], &t, 0.0f, 0.0f, track, false, last, pitchOnly, 0.6f);
}

TEST(FamilyMLookAt, SetUpLinksTowardTheHeadAndAttaches) {
  World w;
  TestFieldM* m = w.Add<TestFieldM>(P(0, 0, 0));
  Chain ch(w, m);
  ASSERT_NE(ch.neck, nullptr);
  ASSERT_NE(ch.head, nullptr);
  EXPECT_EQ(ch.joints[0].next, &ch.joints[1]);
  EXPECT_EQ(ch.joints[1].next, nullptr);
  EXPECT_EQ(MLookAtEndNode(&ch.joints[0]), ch.head);
  EXPECT_NEAR(ch.joints[1].tiltMin, -40.0f * kPi / 180.0f, 1e-5f);
  EXPECT_NEAR(ch.joints[1].turnMax, 45.0f * kPi / 180.0f, 1e-5f);
  EXPECT_EQ(ch.head->m_overridematrix, &ch.joints[1].matrix);
  EXPECT_NE(ch.neck->m_state & kStateOverrideInner, 0u);
}

TEST(FamilyMLookAt, BothFormsTurnAndTiltTowardTheTarget) {
  // The wanted angles are widened by 1.1 and shared by the two joints; looking up tilts negative.
  const struct {
    float turn, elevation, turnSum, tiltSum;
  } cases[] = {{0.4f, 0.0f, 0.44f, 0.0f}, {-0.6f, 0.0f, -0.66f, 0.0f}, {0.0f, 0.3f, 0.0f, -0.33f},
               {2.0f, 0.0f, 1.5707963f, 0.0f}};  // beyond both joints: each at 45 degrees
  for (bool boss : {true, false}) {
    for (const auto& c : cases) {
      World w;
      CMonster* m = boss ? static_cast<CMonster*>(w.Add<TestBossM>(P(0, 0, 0)))
                         : static_cast<CMonster*>(w.Add<TestFieldM>(P(0, 0, 0)));
      m->m_mon.aiStarted = 1;
      m->m_aiState = 6;
      Chain ch(w, m);
      const Vec4 t = TargetAt(c.turn, c.elevation);
      for (int32_t i = 0; i < 400; ++i) ASSERT_TRUE(Look(m, ch, t, boss));
      EXPECT_NEAR(ch.joints[0].turn + ch.joints[1].turn, c.turnSum, 2e-3f) << boss << " " << c.turn;
      EXPECT_NEAR(ch.joints[0].tilt + ch.joints[1].tilt, c.tiltSum, 2e-3f) << boss << " " << c.elevation;
      EXPECT_FLOAT_EQ(ch.joints[0].blend, 1.0f);
      EXPECT_EQ(ch.joints[0].active, 1);
    }
  }
}

TEST(FamilyMLookAt, FieldFormEasesFasterAndBossFormCanFlip) {
  float firstStep[2];
  for (int32_t boss = 0; boss < 2; ++boss) {
    World w;
    CMonster* m = boss ? static_cast<CMonster*>(w.Add<TestBossM>(P(0, 0, 0)))
                       : static_cast<CMonster*>(w.Add<TestFieldM>(P(0, 0, 0)));
    m->m_mon.aiStarted = 1;
    m->m_aiState = 6;
    Chain ch(w, m);
    Look(m, ch, TargetAt(0.4f), boss != 0);
    firstStep[boss] = ch.joints[0].turn;
  }
  EXPECT_NEAR(firstStep[0], 0.22f * 0.5f, 1e-4f);  // field: rate 0.5
  EXPECT_NEAR(firstStep[1], 0.22f * 0.1f, 1e-4f);  // boss: rate 0.1
  // A flipped boss faces the other way: a target straight behind needs no turn.
  World w;
  TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
  b->m_mon.aiStarted = 1;
  b->m_aiState = 6;
  Chain ch(w, b);
  for (int32_t i = 0; i < 200; ++i) Look(b, ch, TargetAt(kPi), true, true, nullptr, false, true);
  EXPECT_NEAR(ch.joints[0].turn + ch.joints[1].turn, 0.0f, 1e-3f);
}

TEST(FamilyMLookAt, YawHysteresisKeepsTheSideBehindUntilATenthOfPi) {
  // The target at -3.0 widens to -3.3 and clamps to -3.141583; the remembered yaw decides.
  const struct {
    float stored;
    bool kept;
  } cases[] = {{3.0f, true}, {2.83f, true}, {2.8f, false}, {-1.0f, false}, {0.0f, false}};
  for (bool boss : {true, false}) {
    for (const auto& c : cases) {
      World w;
      CMonster* m = boss ? static_cast<CMonster*>(w.Add<TestBossM>(P(0, 0, 0)))
                         : static_cast<CMonster*>(w.Add<TestFieldM>(P(0, 0, 0)));
      m->m_mon.aiStarted = 1;
      m->m_aiState = 6;
      Chain ch(w, m);
      float last = c.stored;
      Look(m, ch, TargetAt(-3.0f), boss, true, &last);
      if (c.kept) {
        EXPECT_FLOAT_EQ(last, c.stored) << c.stored;
        EXPECT_GT(ch.joints[0].turn, 0.0f);  // still turning to the remembered side
      } else {
        EXPECT_NEAR(last, -3.141583f, 1e-5f) << c.stored;
        EXPECT_LT(ch.joints[0].turn, 0.0f);
      }
    }
  }
}

TEST(FamilyMLookAt, ReleaseEasesOutThenDetaches) {
  const struct {
    const char* why;
    bool track;
    int32_t behave;
    uint32_t state;
  } cases[] = {{"not tracking", false, 6, 0u}, {"not engaged", true, 5, 0u}, {"scene state 0x400", true, 6, 0x400u},
               {"scene state 0x001", true, 6, 0x001u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    World w;
    TestFieldM* m = w.Add<TestFieldM>(P(0, 0, 0));
    m->m_mon.aiStarted = 1;
    m->m_aiState = 6;
    Chain ch(w, m);
    const Vec4 t = TargetAt(0.4f);
    for (int32_t i = 0; i < 10; ++i) Look(m, ch, t, false);
    ASSERT_FLOAT_EQ(ch.joints[0].blend, 1.0f);
    m->m_aiState = c.behave;
    w.context()->sceneState = c.state;
    float last = 0.7f;
    int32_t steps = 0;
    while (Look(m, ch, t, false, c.track, &last) && steps < 100) ++steps;
    // The weight falls by 0.05 a step from 1, in both forms.
    EXPECT_GE(steps, 19);
    EXPECT_LE(steps, 21);
    EXPECT_FLOAT_EQ(last, 0.0f);
    EXPECT_EQ(ch.joints[1].active, 0);
    EXPECT_EQ(ch.head->m_overridematrix, nullptr);
    EXPECT_EQ(ch.neck->m_state & kStateOverrideInner, 0u);
    w.context()->sceneState = 0u;
  }
  // Not started, no chain, no end node: false and nothing touched.
  World w;
  TestFieldM* m = w.Add<TestFieldM>(P(0, 0, 0));
  m->m_aiState = 6;
  Chain ch(w, m);
  const Vec4 t = TargetAt(0.4f);
  EXPECT_FALSE(Look(m, ch, t, false));
  EXPECT_EQ(ch.joints[0].active, 0);
  m->m_mon.aiStarted = 1;
  EXPECT_FALSE(UpdateHeadLookAt(m, nullptr, &t, 0, 0, true, false, nullptr, false, 0.6f));
  ch.joints[0].node = ch.joints[1].node = nullptr;
  EXPECT_FALSE(Look(m, ch, t, false));
}

// ---- Boss death and the field-monster start ----

TEST(FamilyMBoss, DeathReleasesTheBossOnceTheFadeSettles) {
  const struct {
    float level;
    int32_t target, kind;
    float dying;
    uint32_t state;
    bool released;
  } cases[] = {
      {30.0f, 30, 2, 20.0f, 0x100u, true},    // settled at its target, above 0, not kind 4
      {30.0f, 30, 4, 20.0f, 0x100u, false},   // kind 4 keeps it
      {12.0f, 30, 2, 20.0f, 0x100u, false},   // still fading
      {0.0f, 30, 6, 20.0f, 0x100u, true},     // kinds 6 and 10 settle at 0
      {0.0f, 30, 10, 25.0f, 0x100u, true},
      {0.0f, 30, 2, 20.0f, 0x100u, false},
      {30.0f, 30, 2, 19.0f, 0x100u, false},   // too early in the death
      {30.0f, 30, 2, 20.0f, 0x400u, false},   // no battle-end state
  };
  for (const auto& c : cases) {
    World w;
    TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
    w.context()->registeredBoss = b;
    w.context()->sceneState = c.state;
    w.context()->fade.level = c.level;
    w.context()->fade.frames = c.target;
    w.context()->fade.kind = c.kind;
    SceneCamera* cam = SceneCameraOf(w.scene());
    cam->framingMode = 1;
    b->m_dyingTime = c.dying;
    b->m_baseHp = 0.0f;
    b->DieStepBossM();
    EXPECT_EQ(w.context()->registeredBoss == nullptr, c.released) << c.level << " " << c.kind;
    // The framing ends only once no boss is registered.
    EXPECT_EQ(cam->framingMode == 0, c.released) << c.level << " " << c.kind;
  }
}

TEST(FamilyMField, FirstBehaviourStepOnlyStartsTheAI) {
  World w;
  w.AddLeader(P(0, 30, 0));
  TestFieldM* m = w.Add<TestFieldM>(P(0, 0, 0));
  EXPECT_EQ(m->m_gameContext, nullptr);
  EXPECT_EQ(m->Behave(), 0);
  EXPECT_EQ(m->m_mon.aiStarted, 1);
  EXPECT_EQ(m->m_gameContext, w.context());
  EXPECT_EQ(m->m_gameScene, w.scene());
  EXPECT_EQ(m->AITick(), 1);
}

// ---- Attack effects ----

TEST(FamilyMEffects, SideMaskAttackWordsAndStrengthFactors) {
  static AttackEffectDesc seen;
  const struct {
    float base, buff, factor;
  } factors[] = {{1.0f, 1.5f, 1.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.8f, 0.8f}, {1.0f, 1.0f, 1.0f}, {2.0f, 0.8f, 2.0f}};
  for (const auto& f : factors) {
    for (int32_t kind : {4, 1}) {
      World w;
      GetMonsterArea().services.spawnAttackEffect = [](const AttackEffectDesc* d) -> uint64_t {
        seen = *d;
        return 77;
      };
      TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
      TestFieldM* caller = w.Add<TestFieldM>(P(1, 0, 0));
      b->m_kind = kind;
      b->m_anim[0].set.floatPower = f.base;
      b->m_anim[1].set.floatPower = f.buff;
      b->m_anim[0].set.smashPower = f.buff;
      b->m_anim[1].set.smashPower = f.base;
      caller->m_anim[0].set.hitStopTime = 3;
      caller->m_anim[1].set.hitStopTime = 9;
      caller->m_anim[0].set.hitSlowTime = 4;
      EXPECT_EQ(SpawnOwnAttackEffect(b, 12, 0x5u, 0x40, 30, nullptr, nullptr), 77u);
      EXPECT_EQ(seen.side, kind == 1 ? 12 : 3);
      EXPECT_EQ(seen.effectId, 12);
      EXPECT_EQ(seen.reactionBits, 0x5u);
      EXPECT_EQ(seen.reactionExtra, 0x40u);
      EXPECT_FLOAT_EQ(seen.copied[2], 30.0f);
      EXPECT_FLOAT_EQ(seen.sizeOverride, -1.0f);
      EXPECT_FLOAT_EQ(std::bit_cast<float>(seen.copied4), f.factor) << f.base << " " << f.buff;
      EXPECT_FLOAT_EQ(seen.copied5, f.factor) << f.base << " " << f.buff;
      SpawnNodeAttackEffectAt(caller, b, 5, 0x1u, 0x2, 9, nullptr, 1.0f, 2.0f, 3.0f, 0.5f, caller);
      EXPECT_EQ(seen.side, kind == 1 ? 14 : 3);
      EXPECT_EQ(seen.subIds[0], 9);  // the caller's larger hit stop
      EXPECT_EQ(seen.subIds[1], 4);
      ASSERT_NE(seen.absolutePosition, nullptr);
      EXPECT_EQ(seen.targets[1], static_cast<void*>(caller));
      EXPECT_EQ(seen.followMatrix, nullptr);  // no node named
    }
  }
}

TEST(FamilyMLookAt, BossPostStepByLookMode) {
  const struct {
    const char* what;
    int32_t mode;
    bool partyTarget;
    float correction;
    bool turns;
    float tiltSum;  // NAN: not checked
  } cases[] = {
      {"tracks a party target", 0, true, 0.0f, true, NAN},
      {"a monster target is not looked at", 0, false, 0.0f, false, 0.0f},
      {"the jaw angle tilts the aim ahead", 0, false, 0.2f, false, -0.22f},
      {"pitch only toward the target above", 3, true, 0.0f, false, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    Chain ch(w, b);
    CCharMgr* target = c.partyTarget ? static_cast<CCharMgr*>(w.AddLeader(P(-6, -6, 8)))
                                     : static_cast<CCharMgr*>(w.Add<TestFieldM>(P(-6, -6, 8)));
    b->m_target = target;
    MSetWorkInt(b, 60, c.mode);  // a boss whose look mode is CHRWORK[60]
    MSetWorkInt(b, kMLookModeWork, 2);
    float last = 0.0f;
    for (int32_t i = 0; i < 400; ++i)
      ASSERT_TRUE(BossLookAtPostStep(b, &ch.joints[0], 60, ch.head, c.correction, nullptr, &last, 0.6f, false));
    const float turn = ch.joints[0].turn + ch.joints[1].turn;
    EXPECT_EQ(std::fabs(turn) > 0.1f, c.turns) << turn;
    const float tilt = ch.joints[0].tilt + ch.joints[1].tilt;
    if (!std::isnan(c.tiltSum)) {
      EXPECT_NEAR(tilt, c.tiltSum, 2e-3f);
    }
    if (c.mode == 3) {
      // pi - atan2(dz, -horizontal) from the head at (0, 0, 2.5): the aim point itself adds nothing.
      const float a = std::atan2(8.0f - 2.5f, -std::sqrt(72.0f));
      EXPECT_NEAR(tilt, (kPi - a) * 1.1f, 2e-3f);
    }
  }
  // Mode 2 releases; without the AI started nothing happens.
  World w;
  TestBossM* b = w.Add<TestBossM>(P(0, 0, 0));
  Chain ch(w, b);
  EXPECT_FALSE(BossLookAtPostStep(b, &ch.joints[0], 61, nullptr, 0.0f, nullptr, nullptr, 0.6f, false));
  b->m_mon.aiStarted = 1;
  b->m_aiState = 6;
  MSetWorkInt(b, kMLookModeWork, 2);
  EXPECT_FALSE(BossLookAtPostStep(b, &ch.joints[0], 61, nullptr, 0.0f, nullptr, nullptr, 0.6f, false));
}

// ---- Scans, parking, work words ----

TEST(FamilyMShared, ScanByKindTypeGroupAndPrefix) {
  World w;
  TestFieldM* a = w.Add<TestFieldM>(P(0, 0, 0));
  TestFieldM* b = w.Add<TestFieldM>(P(1, 0, 0));
  TestFieldM* c = w.Add<TestFieldM>(P(2, 0, 0));
  std::snprintf(a->m_name, sizeof a->m_name, "B103_M4400_1");
  std::snprintf(b->m_name, sizeof b->m_name, "B103_M4400_2");
  std::snprintf(c->m_name, sizeof c->m_name, "M3000_1");
  a->m_typeId = b->m_typeId = 0x100048;
  c->m_typeId = 0x10002B;
  b->m_charGroup = 1030;
  CArrangeBase* found = nullptr;
  const int32_t ia = MFindArrange(0, 4, -1, -1, "B103_M4400", &found);
  EXPECT_EQ(found, static_cast<CArrangeBase*>(a));
  EXPECT_EQ(MFindArrange(ia + 1, 4, -1, -1, "B103_M4400", &found), ia + 1);
  EXPECT_EQ(found, static_cast<CArrangeBase*>(b));
  EXPECT_GE(MFindArrange(0, 4, -1, 1030, nullptr, &found), 0);
  EXPECT_EQ(found, static_cast<CArrangeBase*>(b));
  MFindArrange(0, 4, 0x10002B, -1, nullptr, &found);
  EXPECT_EQ(found, static_cast<CArrangeBase*>(c));
  EXPECT_EQ(MFindArrange(0, 8, -1, -1, nullptr, &found), -1);  // no object characters
  EXPECT_EQ(found, nullptr);

  MParkOutOfPlay(c);
  EXPECT_FLOAT_EQ(c->GetPos()->x, -100000.0f);
  EXPECT_FLOAT_EQ(c->m_home.x, -100000.0f);
  EXPECT_FLOAT_EQ(c->m_placedPos.x, -100000.0f);
  EXPECT_NE(c->m_flags & kCharFlagHidden, 0u);
  EXPECT_TRUE(c->IsParked());
}

TEST(FamilyMShared, SummonsAreKilledThenParkedFromDead2) {
  World w;
  TestFieldM* s = w.Add<TestFieldM>(P(3, 0, 0));
  s->Showing("ANI_WAIT");
  EXPECT_FALSE(MParkDeadSummon(s));  // alive
  MKillSummon(s);
  EXPECT_EQ(s->GetHP(), 0.0f);
  EXPECT_FALSE(MParkDeadSummon(s));  // dead, but not yet in its second death motion
  s->Showing("ANI_DEAD2");
  EXPECT_TRUE(MParkDeadSummon(s));
  EXPECT_TRUE(s->IsParked());
  EXPECT_FLOAT_EQ(s->m_actionPoint.x, -100000.0f);
  // A parked summon is not killed again.
  s->m_baseHp = 50.0f;
  MKillSummon(s);
  EXPECT_EQ(s->GetHP(), 50.0f);
}

TEST(FamilyMShared, WorkWordsRoundHalfAwayFromZero) {
  World w;
  TestFieldM* m = w.Add<TestFieldM>(P(0, 0, 0));
  const struct {
    float f;
    int32_t i;
  } cases[] = {{2.5f, 3}, {-2.5f, -3}, {2.4f, 2}, {-0.5f, -1}};
  for (const auto& c : cases) {
    MSetWorkFloat(m, 30, c.f);
    EXPECT_EQ(MGetWorkInt(m, 30), c.i) << c.f;
  }
  MSetWorkInt(m, kMLookModeWork, 3);
  EXPECT_EQ(MGetWorkInt(m, kMLookModeWork), 3);
}

}  // namespace
}  // namespace family_m_test
