#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libmisc/jobs.h"
#include "monster/boss_y.h"
#include "monster/boss_y_think.h"
#include "monster/look_at_joint.h"
#include "support/boss_y_world.h"

namespace boss_y_test {
namespace {

using bossyworld::TestBossY;
using bossyworld::World;
using monworld::P;

constexpr float kPi = 3.14159265f;

// ---- Weighted action picker ----

struct PickCase {
  const char* what;
  int32_t level;
  bool scaleWait;
  int32_t forced;
  std::vector<int32_t> queue;
  int32_t desire[3], increment[3];
  uint8_t enabled[3];
  float timer[3];
  int32_t defaultAction;
  // Expected
  int32_t result;
  float wait;
  float timerAfter;  // of the result
  int32_t desireAfter[3];
  int32_t queueAfter;
};

// Waits 40, 80, 120 and cooldowns 16, 32, -9 for the three actions.
const int32_t kWaits[3] = {40, 80, 120};
const int32_t kCooldowns[3] = {16, 32, -9};

const PickCase kPickCases[] = {
    {"nothing drawable gives the default", 0, true, -1, {}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 2,
     2, 60, -5, {0, 0, 0}, 0},
    {"all cooling down gives the default", -1, true, -1, {}, {5, 5, 5}, {1, 1, 1}, {1, 1, 1}, {3, 3, 3}, 0,
     0, 40, 16, {1, 6, 6}, 0},
    {"empty draw still takes the forced action; the wait is the default's", 0, false, 1, {}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1, 40, 16, {0, 0, 0}, 0},
    {"empty draw takes the queue front; more queued: no wait", 0, false, -1, {2, 1}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, 0, 2, 0, -5, {0, 0, 0}, 1},
    {"the last queued action keeps the candidate's wait", 0, false, -1, {1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, 2, 1, 120, 16, {0, 0, 0}, 0},
    {"forced action wins over the queue", 0, false, 0, {2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0,
     80, 8, {0, 0, 0}, 1},
    {"forced action outside the table gives the default", 1, false, 7, {}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, 1, 1, 80, 8, {0, 0, 0}, 0},
    {"the only drawable action is chosen and quartered", 0, false, -1, {}, {100, 7, 0}, {3, 0, 0}, {1, 0, 1},
     {0, 0, 0}, 2, 0, 40, 8, {25, 7, 0}, 0},
    {"counters stop at 9999 before the quarter", 0, false, -1, {}, {9998, 9990, 0}, {5, 100, 0}, {1, 0, 0},
     {0, 0, 0}, 2, 0, 40, 8, {2499, 9999, 0}, 0},
    {"level 2 cooldown an eighth, the wait scaled only with the flag", 2, true, -1, {}, {0, 50, 0}, {0, 0, 0},
     {0, 1, 0}, {0, 0, 0}, 0, 1, 10, 4, {0, 12, 0}, 0},
    {"level 2 without the scale-wait flag keeps the wait", 2, false, -1, {}, {0, 50, 0}, {0, 0, 0}, {0, 1, 0},
     {0, 0, 0}, 0, 1, 80, 4, {0, 12, 0}, 0},
    {"level 1 quarters", 1, true, -1, {}, {0, 50, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0, 1, 20, 8,
     {0, 12, 0}, 0},
    {"level -1 uses the tables as they are", -1, true, -1, {}, {0, 50, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0,
     1, 80, 32, {0, 12, 0}, 0},
    {"a negative cooldown stays negative: ready at once", 2, false, -1, {}, {0, 0, 60}, {0, 0, 0}, {0, 0, 1},
     {0, 0, -1}, 0, 2, 120, -2, {0, 0, 15}, 0},
    {"a negative wait becomes 0", 0, true, 2, {}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 2, 0, -5,
     {0, 0, 0}, 0},
};

TEST(BossYPick, Table) {
  for (const PickCase& c : kPickCases) {
    SCOPED_TRACE(c.what);
    World w;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    b->m_difficultyLevel = c.level;
    b->m_forcedAction = c.forced;
    b->m_queueCount = static_cast<int32_t>(c.queue.size());
    for (size_t i = 0; i < c.queue.size(); ++i) b->m_actionQueue[i] = c.queue[i];
    int32_t desire[3], sums[3], waits[3];
    float timer[3];
    for (int32_t i = 0; i < 3; ++i) desire[i] = c.desire[i], timer[i] = c.timer[i], waits[i] = kWaits[i];
    if (std::string(c.what).find("negative wait") != std::string::npos) waits[0] = -7;
    int32_t out = -99;
    const int32_t r = PickWeightedAction(b, c.defaultAction, &out, sums, desire, c.increment, c.enabled, timer, waits,
                                         kCooldowns, 3, c.scaleWait);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(out, c.result);
    EXPECT_EQ(b->m_forcedAction, -1);
    EXPECT_EQ(b->m_queueCount, c.queueAfter);
    EXPECT_FLOAT_EQ(b->m_mon.waitTime, c.wait);
    EXPECT_FLOAT_EQ(timer[c.result], c.timerAfter);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(desire[i], c.desireAfter[i]) << "action " << i;
  }
}

TEST(BossYPick, DrawFollowsTheRunningSums) {
  // Actions 0 and 2 drawable with weights 3 and 5, action 1 cooling down: the draw r picks
  // the first running sum above r.
  for (int32_t round = 0; round < 8; ++round) {
    World w;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    RandomIntReset();
    for (int32_t k = 0; k < round; ++k) RandomInt();
    const int32_t r = RandomInt() % 8;
    RandomIntReset();
    for (int32_t k = 0; k < round; ++k) RandomInt();
    int32_t desire[3] = {0, 4, 0}, sums[3];
    const int32_t inc[3] = {3, 0, 5};
    const uint8_t enabled[3] = {1, 1, 1};
    float timer[3] = {0, 2, 0};
    const int32_t waits[3] = {0, 0, 0}, cooldowns[3] = {0, 0, 0};
    const int32_t got = PickWeightedAction(b, 1, nullptr, sums, desire, inc, enabled, timer, waits, cooldowns, 3, false);
    EXPECT_EQ(sums[0], 3);
    EXPECT_EQ(sums[1], 3);
    EXPECT_EQ(sums[2], 8);
    EXPECT_EQ(got, r < 3 ? 0 : 2) << "r " << r;
  }
}

TEST(BossYPick, TimersTickExceptTheCurrentAndAreNotClamped) {
  World w;
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
  b->m_frameFactor = 1.5f;
  float timers[4] = {1.0f, 5.0f, 0.0f, -2.0f};
  TickActionTimers(b, 1, timers, 4);
  EXPECT_FLOAT_EQ(timers[0], -0.5f);
  EXPECT_FLOAT_EQ(timers[1], 5.0f);
  EXPECT_FLOAT_EQ(timers[2], 0.0f);
  EXPECT_FLOAT_EQ(timers[3], -2.0f);
}

TEST(BossYBase, DifficultyFromTheGameFlags) {
  const struct {
    int32_t bits, level, nonNeg, clamped, sign;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 2, 2, 2, 2}, {4, -1, 0, 0, -1}, {7, -1, 0, 0, -1}};
  for (const auto& c : cases) {
    World w;
    w.context()->gameFlags[504] = c.bits;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    b->m_registeredBoss = 1;
    b->m_queueCount = 3;
    b->SetupAfterLoad();
    EXPECT_EQ(b->m_difficultyLevel, c.level) << c.bits;
    EXPECT_EQ(b->m_levelNonNeg, c.nonNeg) << c.bits;
    EXPECT_EQ(b->m_levelClamped, c.clamped) << c.bits;
    EXPECT_EQ(b->m_levelSigned, c.sign) << c.bits;
    EXPECT_EQ(b->m_queueCount, 0);
    EXPECT_FLOAT_EQ(b->m_mon.waitTime, 90.0f);
    EXPECT_EQ(w.context()->registeredBoss, static_cast<SceneObject*>(b));
  }
}

TEST(BossYBase, DeathUnregistersOnceTheBattleFadeSettles) {
  const struct {
    float progress;
    int32_t target, state;
    float dying;
    bool unregistered;
  } cases[] = {
      {30.0f, 30, 2, 20.0f, true},    // settled at its target, positive, not kind 4
      {30.0f, 30, 4, 20.0f, false},   // kind 4 keeps it
      {12.0f, 30, 2, 20.0f, false},   // still fading
      {0.0f, 30, 6, 20.0f, true},     // kinds 6 and 10 count as settled at 0
      {0.0f, 30, 10, 25.0f, true},
      {0.0f, 30, 2, 20.0f, false},
      {30.0f, 30, 2, 19.0f, false},   // too early in the death
  };
  for (const auto& c : cases) {
    World w;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    w.context()->registeredBoss = b;
    w.context()->sceneState = 0x100u;
    w.context()->fade.level = c.progress;
    w.context()->fade.frames = c.target;
    w.context()->fade.kind = c.state;
    b->m_dyingTime = c.dying;
    b->m_baseHp = 0.0f;
    const int32_t r = b->DieStepBossY();
    EXPECT_EQ(w.context()->registeredBoss == nullptr, c.unregistered) << c.progress << " " << c.state;
    if (!c.unregistered) {
      EXPECT_EQ(r, 0);
    }
  }
}

TEST(BossYBase, FirstBehaviourStepSetsUpAndRegisters) {
  World w;
  w.AddLeader(P(0, 30, 0));
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0), false);
  b->m_registeredBoss = 1;
  b->m_forcedAction = 4;
  EXPECT_EQ(b->Behave(), 0);
  EXPECT_EQ(b->m_mon.aiStarted, 1);
  EXPECT_EQ(b->m_aiState, 6);
  EXPECT_EQ(w.context()->registeredBoss, static_cast<SceneObject*>(b));
  EXPECT_EQ(b->m_forcedAction, 4);  // the set-up clears only the queue
  // During a wave-defence interception a living boss only holds its wait motion.
  w.StartWave(3);
  b->m_ani.wait = 11;
  EXPECT_EQ(b->Behave(), 1);
  ASSERT_EQ(b->requestedIds.size(), 1u);
  EXPECT_EQ(b->requestedIds[0], 11);
}

// ---- Think pattern directions ----

TEST(BossYThink, DirectionsAndLocalOffsets) {
  const struct {
    float yaw, x, dx, dy;
  } dirs[] = {
      {0.0f, 0.0f, 0.0f, -1.0f},           // straight ahead
      {0.0f, kPi / 2, 1.0f, 0.0f},
      {0.0f, -kPi / 2, -1.0f, 0.0f},       // where the target angle reads +pi/2
      {kPi / 2, 0.0f, -1.0f, 0.0f},
      {kPi, 0.0f, 0.0f, 1.0f},
      {kPi / 2, kPi / 2, 0.0f, -1.0f},
  };
  for (const auto& d : dirs) {
    const Vec4 v = BossDirFromYaw(d.yaw, d.x);
    EXPECT_NEAR(v.x, d.dx, 1e-5f) << d.yaw << " " << d.x;
    EXPECT_NEAR(v.y, d.dy, 1e-5f) << d.yaw << " " << d.x;
  }
  const struct {
    float yaw, u, v, wx, wy;
  } offsets[] = {
      {0.0f, 0.0f, -3.0f, 0.0f, -3.0f},   // (0, -u) ahead
      {0.0f, 0.0f, 3.0f, 0.0f, 3.0f},     // (0, u) behind
      {0.0f, -3.0f, 0.0f, -3.0f, 0.0f},   // (-u, 0) at target angle +pi/2
      {kPi / 2, 0.0f, -2.0f, -2.0f, 0.0f},
      {kPi / 2, 2.0f, 0.0f, 0.0f, -2.0f},
      {kPi, 1.0f, -1.0f, -1.0f, 1.0f},
  };
  for (const auto& o : offsets) {
    const Vec4 v = BossLocalOffsetFromYaw(o.yaw, o.u, o.v);
    EXPECT_NEAR(v.x, o.wx, 1e-5f) << o.yaw << " " << o.u << " " << o.v;
    EXPECT_NEAR(v.y, o.wy, 1e-5f) << o.yaw << " " << o.u << " " << o.v;
  }
  // Ahead, and the side of the target angle +pi/2, agree between the two at any yaw.
  for (float yaw : {0.3f, -1.7f, 2.9f}) {
    const Vec4 ahead = BossLocalOffsetFromYaw(yaw, 0.0f, -1.0f), d0 = BossDirFromYaw(yaw, 0.0f);
    EXPECT_NEAR(ahead.x, d0.x, 1e-5f);
    EXPECT_NEAR(ahead.y, d0.y, 1e-5f);
    const Vec4 side = BossLocalOffsetFromYaw(yaw, -1.0f, 0.0f), d1 = BossDirFromYaw(yaw, -kPi / 2);
    EXPECT_NEAR(side.x, d1.x, 1e-5f);
    EXPECT_NEAR(side.y, d1.y, 1e-5f);
  }
}

TEST(BossYThink, PickStepResetsMovementAndOverrideFollows) {
  World w;
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
  BossActState st;
  BossActionTable t;
  t.count = 3;
  t.Set(2, true, 10, 30, 60);
  b->m_action = 5;
  b->m_aiTimer = 9.0f;
  b->m_defaultAction = 1;
  st.moveOverride = 7;
  EXPECT_EQ(BossThinkPick(b, 0, &t, &st, false), 2);
  EXPECT_EQ(st.actNo, 2);
  EXPECT_EQ(b->m_action, 0);
  EXPECT_FLOAT_EQ(b->m_aiTimer, 0.0f);
  EXPECT_EQ(b->m_defaultAction, 2);
  EXPECT_EQ(st.moveOverride, 0);
  EXPECT_FLOAT_EQ(st.timer[2], 30.0f);  // level 0 halves
  st.moveOverride = 4;
  b->m_aiTimer = 2.0f;
  BossApplyMoveOverride(b, &st);
  EXPECT_EQ(b->m_action, 4);
  EXPECT_FLOAT_EQ(b->m_aiTimer, 5.0f);
  // The AI tick counts the other timers down and sets the idle mode while waiting.
  b->m_action = 0;
  st.timer[1] = 3.0f;
  EXPECT_TRUE(BossAITickBegin(b, &st, 3, 3));
  EXPECT_FLOAT_EQ(st.timer[1], 2.0f);
  EXPECT_FLOAT_EQ(st.timer[2], 30.0f);
  EXPECT_EQ(b->m_defaultAction, 3);
  b->m_mon.aiStarted = 0;
  EXPECT_FALSE(BossAITickBegin(b, &st, 3, 3));
}

TEST(BossYThink, LowHpFlagAndHpClamp) {
  World w;
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
  bool low = true;
  EXPECT_TRUE(BossThinkBegin(b, 0.5f, &low));
  EXPECT_FALSE(low);
  b->m_baseHp = 50.0f;
  EXPECT_TRUE(BossThinkBegin(b, 0.5f, &low));
  EXPECT_TRUE(low);
  b->m_baseHp = 500.0f;
  EXPECT_TRUE(BossThinkBegin(b, 0.5f, &low));
  EXPECT_FALSE(low);
  EXPECT_LE(b->m_baseHp, 100.0f);
  b->m_mon.aiStarted = 0;
  EXPECT_FALSE(BossThinkBegin(b, 0.5f, &low));
}

TEST(BossYThink, NodeNamesWithAnAtSearchByPrefix) {
  World w;
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
  EXPECT_EQ(BossFindNode(b, "Bone_head"), nullptr);  // no model
  CNode* root = w.AddNode("root", P(0, 0, 0));
  CNode* neck = w.AddNode("Bone_neck01", P(0, 0, 2));
  CNode* head = w.AddNode("Bone_head", P(0, 0, 3));
  CNode* kids[2] = {neck, head};
  root->m_children = kids;
  root->m_childcount = 2;
  b->m_model = root;
  EXPECT_EQ(BossFindNode(b, "@Bone_neck"), neck);
  EXPECT_EQ(BossFindNode(b, "Bone_neck"), nullptr);
  EXPECT_EQ(BossFindNode(b, "Bone_head"), head);
  EXPECT_EQ(BossFindNode(b, ""), nullptr);
  EXPECT_EQ(BossFindMotion(b, "ANI_WAIT"), monworld::MotionIdOf("ANI_WAIT"));
  EXPECT_EQ(BossFindMotion(b, "ANI_NONE"), -1);
  root->m_children = nullptr;
  root->m_childcount = 0;
  b->m_model = nullptr;
}

// ---- Look-at chain ----

// A neck (root) and a head, both with turn and tilt limits of +-0.5, the head linked to the
// neck; the boss faces yaw 0.
struct Chain {
  LookAtJoint neck, head;
  CNode* neckNode;
  CNode* headNode;
  Chain(World& w, LookAtLink link = LookAtLink::kTowardRoot) {
    neckNode = w.AddNode("Bone_neck", P(0, 0, 2));
    headNode = w.AddNode("Bone_head", P(0, 0, 2.5f));
    for (LookAtJoint* j : {&neck, &head}) {
      ResetLookAtJoint(j);
      j->tiltMin = j->turnMin = -0.5f;
      j->tiltMax = j->turnMax = 0.5f;
      j->link = link;
    }
    neck.node = neckNode;
    head.node = headNode;
    if (link == LookAtLink::kTowardRoot) head.next = &neck;
    else neck.next = &head;
  }
};

// A target point whose turn, seen from the neck of a boss facing yaw 0, is t.
Vec4 TargetAtTurn(float t) { return P(-std::sin(t) * 10.0f, -std::cos(t) * 10.0f, 2.0f); }

TEST(BossYLookAt, DistributionSharesWithinLimits) {
  const struct {
    float turn, neck, head;
  } cases[] = {
      {0.4f, 0.2f, 0.2f},    // within reach: shared by weight
      {0.6f, 0.1f, 0.5f},    // beyond what the head reaches: the root takes the rest
      {2.0f, 0.5f, 0.5f},    // beyond both: each at its limit
      {-0.9f, -0.4f, -0.5f},
  };
  for (LookAtLink link : {LookAtLink::kTowardRoot, LookAtLink::kTowardHead}) {
    for (const auto& c : cases) {
      World w;
      Chain ch(w, link);
      float angles[4] = {0.0f, 0.0f, c.turn, 0.0f};
      LookAtJoint* given = link == LookAtLink::kTowardRoot ? &ch.head : &ch.neck;
      DistributeLookAtAngles(given, angles, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      EXPECT_NEAR(ch.neck.turn, c.neck, 1e-5f) << c.turn;
      EXPECT_NEAR(ch.head.turn, c.head, 1e-5f) << c.turn;
    }
  }
  // A single joint with limits of +-pi takes its full share.
  LookAtJoint one;
  ResetLookAtJoint(&one);
  float angles[4] = {-1.0f, 0.0f, 2.5f, 0.0f};
  DistributeLookAtAngles(&one, angles, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(one.tilt, -0.5f, 1e-6f);
  EXPECT_NEAR(one.turn, 1.25f, 1e-6f);
}

TEST(BossYLookAt, ChainConvergesWithinItsLimits) {
  for (const auto& c : {std::pair<float, float>{0.3f, 0.33f}, std::pair<float, float>{1.5f, 1.0f}}) {
    World w;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    Chain ch(w);
    const Vec4 target = TargetAtTurn(c.first);
    for (int32_t i = 0; i < 300; ++i)
      ASSERT_TRUE(b->UpdateHeadLookAt(&ch.head, &target, 0.0f, 0.0f, true, false, nullptr, false, 0.2f));
    // The turn is widened by 1.1 and split; each joint stays within +-0.5.
    EXPECT_NEAR(ch.neck.turn + ch.head.turn, c.second, 1e-3f) << c.first;
    EXPECT_LE(std::fabs(ch.neck.turn), 0.5f + 1e-6f);
    EXPECT_LE(std::fabs(ch.head.turn), 0.5f + 1e-6f);
    EXPECT_NEAR(ch.head.tilt, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(ch.head.blend, 1.0f);
    EXPECT_EQ(ch.headNode->m_overridematrix, &ch.head.matrix);
    EXPECT_NE(ch.neckNode->m_state & kStateOverrideInner, 0u);
  }
}

TEST(BossYLookAt, TurnMemoryKeepsTheSideBehindUntilATenthOfPi) {
  // The new turn behind the boss clamps to -3.141583; the stored one decides.
  const struct {
    float stored;
    bool kept;
  } cases[] = {{3.0f, true}, {2.83f, true}, {2.826f, false}, {2.5f, false}, {-1.0f, false}, {0.0f, false}};
  for (const auto& c : cases) {
    World w;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    Chain ch(w);
    const Vec4 target = TargetAtTurn(-3.0f);
    float memory = c.stored;
    b->UpdateHeadLookAt(&ch.head, &target, 0.0f, 0.0f, true, false, &memory, false, 0.2f);
    if (c.kept) {
      EXPECT_FLOAT_EQ(memory, c.stored) << c.stored;
    } else {
      EXPECT_NEAR(memory, -3.141583f, 1e-5f) << c.stored;
    }
  }
}

TEST(BossYLookAt, ReleasedChainEasesOutAndDetaches) {
  World w;
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
  Chain ch(w);
  const Vec4 target = TargetAtTurn(0.4f);
  for (int32_t i = 0; i < 40; ++i) b->UpdateHeadLookAt(&ch.head, &target, 0.0f, 0.0f, true, false, nullptr, false, 0.2f);
  ASSERT_FLOAT_EQ(ch.head.blend, 1.0f);
  float memory = 1.0f;
  int32_t trueSteps = 0;
  while (b->UpdateHeadLookAt(&ch.head, &target, 0.0f, 0.0f, false, false, &memory, false, 0.2f) && trueSteps < 100)
    ++trueSteps;
  // The blend falls by 0.05 a step from 1: about twenty steps, then the chain lets go.
  EXPECT_GE(trueSteps, 19);
  EXPECT_LE(trueSteps, 21);
  EXPECT_FLOAT_EQ(memory, 0.0f);
  EXPECT_EQ(ch.head.active, 0);
  EXPECT_EQ(ch.neck.active, 0);
  EXPECT_EQ(ch.headNode->m_overridematrix, nullptr);
  EXPECT_EQ(ch.neckNode->m_state & kStateOverrideInner, 0u);
  // The AI not started, no joint or no root node: false and the chain untouched.
  b->m_mon.aiStarted = 0;
  EXPECT_FALSE(b->UpdateHeadLookAt(&ch.head, &target, 0.0f, 0.0f, true, false, nullptr, false, 0.2f));
  EXPECT_EQ(ch.head.active, 0);
  b->m_mon.aiStarted = 1;
  EXPECT_FALSE(b->UpdateHeadLookAt(nullptr, &target, 0.0f, 0.0f, true, false, nullptr, false, 0.2f));
  ch.neck.node = nullptr;
  EXPECT_FALSE(b->UpdateHeadLookAt(&ch.head, &target, 0.0f, 0.0f, true, false, nullptr, false, 0.2f));
  EXPECT_EQ(ch.head.active, 0);
}

TEST(BossYLookAt, MatrixModeTurnsAboutZ) {
  LookAtJoint j;
  ResetLookAtJoint(&j);
  j.axisAngleMode = 0;
  j.turn = kPi / 2;
  ApplyLookAtJoint(&j, 0.1f, nullptr, 0.2f);
  // The x row turns onto +y; the translation row stays (0, 0, 0, 1).
  EXPECT_NEAR(j.matrix.m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(j.matrix.m[1], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(j.matrix.m[15], 1.0f);
  EXPECT_FLOAT_EQ(j.blend, 0.0f);  // not active: the blend stays at 0
}

TEST(BossYLookAt, AxisAngleModeTurnsTheLookAxisOntoTheTurn) {
  // Identity parent frame, full blend, easing factor 1: the rotation about z by the turn.
  LookAtJoint j;
  ResetLookAtJoint(&j);
  j.active = 1;
  j.blend = 1.0f;
  j.turn = 0.5f;
  const Vec4 identity{0.0f, 0.0f, 0.0f, 1.0f};
  ApplyLookAtJoint(&j, 0.1f, &identity, 1.0f);
  EXPECT_NEAR(j.axisAngle[2], 1.0f, 1e-6f);
  EXPECT_NEAR(j.axisAngle[3], 0.5f, 1e-6f);
  EXPECT_NEAR(std::fabs(j.matrix.m[1]), std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(j.matrix.m[0], std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(j.matrix.m[2], 0.0f, 1e-6f);
  // A half blend eases toward half the angle.
  LookAtJoint h;
  ResetLookAtJoint(&h);
  h.blend = 0.6f;  // not active: falls to 0.5
  h.turn = 0.5f;
  ApplyLookAtJoint(&h, 0.1f, &identity, 1.0f);
  EXPECT_NEAR(h.axisAngle[3], 0.25f, 1e-6f);
}

// ---- Camera inside the hit spheres ----

TEST(BossYCamera, HitSphereNeedsBothShapeBits) {
  const struct {
    uint32_t ownFlags, partFlags;
    bool own, part, hit;
  } cases[] = {
      {0x101, 0x000, true, false, true},
      {0x001, 0x000, true, false, false},
      {0x100, 0x000, true, false, false},
      {0x301, 0x000, true, false, true},
      {0x101, 0x000, false, true, false},  // own shapes not asked
      {0x000, 0x101, false, true, true},
      {0x000, 0x101, true, false, false},  // part shapes not asked
      {0x000, 0x100, true, true, false},
  };
  for (const auto& c : cases) {
    World w;
    TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
    aiworld::AiChr* part = w.Add(4, P(0, 0, 0));
    // The camera point lies near the eye: one sphere around it, one far away.
    w.Camera(P(0, 20, 3), P(0, 0, 3));
    w.GiveSpheres(b, {P(50, 50, 0), P(0, 20, 3)}, 1.0f, c.ownFlags);
    w.GiveSpheres(part, {P(0, 20, 3)}, 1.0f, c.partFlags);
    w.GiveParts(b, {part});
    EXPECT_EQ(IsCameraInHitSphere(b, c.own, c.part), c.hit) << std::hex << c.ownFlags << " " << c.partFlags;
  }
  // No fade radius: never inside.
  World w;
  TestBossY* b = w.AddBoss<TestBossY>(P(0, 0, 0));
  w.Camera(P(0, 20, 3), P(0, 0, 3));
  w.GiveSpheres(b, {P(0, 20, 3)}, 1.0f, 0x101);
  EXPECT_TRUE(IsCameraInHitSphere(b, true, false));
  b->m_fadeRadius = 0.0f;
  EXPECT_FALSE(IsCameraInHitSphere(b, true, false));
  // The pre-step fade follows the test.
  b->m_fadeRadius = 1.0f;
  b->m_fadeAlpha = 1.0f;
  BossPreStepFade(b, true, false);
  EXPECT_FLOAT_EQ(b->m_fadeAlpha, 0.8f);
}

}  // namespace
}  // namespace boss_y_test
