#include "monster/boss_b100.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "game/context_services.h"
#include "game/scene_camera.h"
#include "hal/crt_rand.h"
#include "support/boss_fixture.h"
#include "support/chara_fixture.h"
#include "support/monster_world.h"

namespace boss_b100_test {
namespace {

using mapworld::P;
using Boss = bossfix::Recording<CMonsB100>;
using S = B100Planner::State;

// Boss B100 at the origin facing yaw 0 (toward -y), with a model whose collision volumes are
// boxes: the body volumes around the origin, the limbs far to the side, and a collision pool
// holding one shape per arm.
class B100World : public monworld::World {
 public:
  B100World() = default;
  ~B100World() {
    if (boss_) {
      CharAtariRemoveOwner(boss_);
      boss_->m_model = nullptr;
      delete boss_;
    }
    root_->Release(0);
  }
  B100World(const B100World&) = delete;
  B100World& operator=(const B100World&) = delete;

  // The boss after its set-up, its AI started.
  Boss* AddBoss(bool withModel = true) {
    boss_ = new Boss();
    TCMemMgr::Add(&GamePool(kPoolArgBs), boss_);
    boss_->m_kind = 4;
    boss_->m_registered = 1;
    boss_->SetPos(0.0f, 0.0f, 0.0f);
    boss_->m_frameFactor = 1.0f;
    boss_->m_baseMaxHp = 100.0f;
    boss_->m_baseHp = 100.0f;
    if (withModel) {
      boss_->m_model = root_.get();
      Node("atari1", P(0, 0, 2), P(-1, -1, -2), P(1, 1, 2));
      Node("atari2", P(0, 5, 2), P(-1, -1, -1), P(1, 1, 1));
      Node("atari3", P(0, -5, 2), P(-1, -1, -1), P(1, 1, 1));
      rarm = Node("atari_Rarm", P(10, 0, 0), P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
      larm = Node("atari_Larm", P(-10, 0, 0), P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
      Node("atari_Rleg", P(10, 10, 0), P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
      Node("atari_Lleg", P(-10, 10, 0), P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
      head = root_->AddChild("Bone_head");
      CharAtariAdd(boss_, rarm, 0);
      CharAtariAdd(boss_, larm, 0);
    }
    boss_->SetupAfterLoad();
    boss_->m_mon.aiStarted = 1;
    return boss_;
  }

  // The behaviour step's view of a target at (x, y) seen from the boss facing yaw 0.
  void Target(float x, float y) {
    boss_->m_toRef = Vec4{x, y, 0.0f, 0.0f};
    boss_->m_refDistXY2 = boss_->m_refDist2 = x * x + y * y;
    boss_->m_refBearing = WrapBearing(SafeAtan2(x, y) + 3.141593f);
  }

  // The flags of the shape of a node.
  static uint32_t Flags(const CCharMgr* owner, const CNode* node) {
    TCMemMgr& pool = GetCharaArea().atari->pool;
    for (int32_t i = 0; i < pool.count; ++i) {
      auto* s = static_cast<CharAtariShape*>(pool.items[i]);
      if (s->owner == owner && s->node == node) return s->flags;
    }
    return 0xFFFFFFFFu;
  }

  CNode* rarm = nullptr;
  CNode* larm = nullptr;
  CNode* head = nullptr;

 private:
  CNode* Node(const char* name, Vec4 at, Vec4 lo, Vec4 hi) {
    CNode* n = root_->AddChild(name);
    chara_fixture::Place(n, at.x, at.y, at.z);
    chara_fixture::MakeBox(n, lo, hi);
    return n;
  }

  chara_fixture::PoolScope atari_;
  std::unique_ptr<CNode> root_{new CNode()};
  Boss* boss_ = nullptr;
};

// ---- The body ----

// The camera distance mode: the target's squared distance gives a band (beyond 64 at least
// far, beyond 144 far), the mode moves only as far as the band demands; attack 6 before its
// first phase and attack 7 force their wide modes. Modes 0-3 start a 30-frame move with
// their values; nothing starts for an unchanged mode, without the boss registration, or
// while the camera event bits are set.
TEST(B100, CameraModeByDistanceAndAttack) {
  struct Case {
    const char* what;
    int32_t from;
    float dist2;
    const char* motion;
    int32_t process;
    bool registered;
    uint32_t state;
    int32_t mode;   // expected
    float distance; // of the started move; 0: none started
    float pitch;
  };
  const Case cases[] = {
      {"first mode at 10 units", 5, 100.0f, "ANI_WAIT", -1, true, 0, 1, 8.0f, 4.0f},
      {"close stays close at 10", 0, 100.0f, "ANI_WAIT", -1, true, 0, 0, 0.0f, 0.0f},
      {"wide falls to far at 10", 3, 100.0f, "ANI_WAIT", -1, true, 0, 1, 8.0f, 4.0f},
      {"near comes close", 1, 64.0f, "ANI_WAIT", -1, true, 0, 0, 6.0f, 1.0f},
      {"beyond 12 goes far", 0, 144.5f, "ANI_WAIT", -1, true, 0, 1, 8.0f, 4.0f},
      {"exactly 12 keeps close", 0, 144.0f, "ANI_WAIT", -1, true, 0, 0, 0.0f, 0.0f},
      {"attack 6 before its phases", 0, 10.0f, "ANI_ATK6", -1, true, 0, 2, 8.0f, -2.0f},
      {"attack 6 in phase 0", 1, 10.0f, "ANI_ATK6", 0, true, 0, 2, 8.0f, -2.0f},
      {"attack 6 in phase 1 follows distance", 2, 10.0f, "ANI_ATK6", 1, true, 0, 0, 6.0f, 1.0f},
      {"attack 7", 0, 10.0f, "ANI_ATK7", -1, true, 0, 3, 9.5f, 8.0f},
      {"not the registered boss", 5, 100.0f, "ANI_WAIT", -1, false, 0, 5, 0.0f, 0.0f},
      {"camera event bits", 5, 100.0f, "ANI_WAIT", -1, true, 0x400000u, 5, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    B100World w;
    Boss* b = w.AddBoss();
    w.context()->registeredBoss = c.registered ? b : nullptr;
    w.context()->sceneState = c.state;
    b->cameraMode = c.from;
    b->m_refDist2 = c.dist2;
    b->Play(c.motion);
    b->m_anim[0].script.processNo = c.process;
    CameraTimedMove& move = w.scene()->sceneCamera.play.move;
    move.duration = -5.0f;
    b->Update(0, 0, 1);
    EXPECT_EQ(b->cameraMode, c.mode);
    if (c.distance == 0.0f) {
      EXPECT_FLOAT_EQ(move.duration, -5.0f) << "no move started";
      continue;
    }
    EXPECT_FLOAT_EQ(move.duration, 30.0f);
    EXPECT_EQ(move.ease, 1);
    EXPECT_FLOAT_EQ(move.end[kMoveDistance], c.distance);
    EXPECT_FLOAT_EQ(move.end[kMovePitch], c.pitch);
    EXPECT_FLOAT_EQ(move.end[kMoveFov], 60.0f);
    EXPECT_FLOAT_EQ(b->cameraSnapshot.distance, c.distance);
  }
}

// Mode 4 takes the camera back to its own values as they stand now.
TEST(B100, CameraModeFourReturnsToTheCamerasValues) {
  B100World w;
  Boss* b = w.AddBoss();
  b->SetCameraMode(2);
  CameraGameplayState& play = w.scene()->sceneCamera.play;
  play.distance = 7.0f;
  play.basePitch = 3.0f;
  play.fov = 50.0f;
  b->SetCameraMode(4);
  EXPECT_EQ(b->cameraMode, 4);
  EXPECT_FLOAT_EQ(play.move.end[kMoveDistance], 7.0f);
  EXPECT_FLOAT_EQ(play.move.end[kMovePitch], 3.0f);
  EXPECT_FLOAT_EQ(play.move.end[kMoveFov], 50.0f);
  play.move.duration = -5.0f;
  b->SetCameraMode(5);
  EXPECT_EQ(b->cameraMode, 5);
  EXPECT_FLOAT_EQ(play.move.duration, -5.0f) << "mode 5 starts nothing";
}

// Attack 3 takes the right arm's hits off and gives them to the left arm, attack 4 the other
// way round; any other motion gives both arms their hits. A model without a right arm still
// switches the left one.
TEST(B100, ArmCollisionFollowsTheArmAttacks) {
  B100World w;
  Boss* b = w.AddBoss();
  constexpr uint32_t kBits = 0x2900;
  b->Play("ANI_ATK3");
  b->Update(0, 0, 1);
  EXPECT_EQ(B100World::Flags(b, w.rarm) & kBits, 0u);
  EXPECT_EQ(B100World::Flags(b, w.larm) & kBits, kBits);
  b->Play("ANI_ATK4");
  b->Update(0, 0, 1);
  EXPECT_EQ(B100World::Flags(b, w.rarm) & kBits, kBits);
  EXPECT_EQ(B100World::Flags(b, w.larm) & kBits, 0u);
  b->Play("ANI_WAIT");
  b->Update(0, 0, 1);
  EXPECT_EQ(B100World::Flags(b, w.rarm) & kBits, kBits);
  EXPECT_EQ(B100World::Flags(b, w.larm) & kBits, kBits);
  EXPECT_EQ(b->planner.armState, 0);

  b->atariNodes[CMonsB100::kAtariRarm] = nullptr;  // a model without the right arm
  b->Play("ANI_ATK4");
  b->Update(0, 0, 1);
  EXPECT_EQ(B100World::Flags(b, w.rarm) & kBits, kBits);
  EXPECT_EQ(B100World::Flags(b, w.larm) & kBits, 0u);
}

// The fade: 0.2 per call down while the eye is inside a volume (widened or shrunk by each
// body volume's margins; the limbs have none), up otherwise; only up before the AI has
// started or while the fade-in bit is set.
TEST(B100, FadeWhileTheCameraIsInsideTheBody) {
  struct Case {
    const char* what;
    Vec4 eye;
    bool started;
    uint32_t flags;
    float alpha;
  };
  const Case cases[] = {
      {"in the widened trunk", P(1.3f, 0, 2), true, 0, 0.3f},
      {"below the trunk's raised bottom", P(0, 0, 0.5f), true, 0, 0.7f},
      {"in the widened head", P(0, 6.4f, 2), true, 0, 0.3f},
      {"in the shrunk tail's box only", P(0, -5, 1.2f), true, 0, 0.7f},
      {"in an arm", P(10.4f, 0, 0), true, 0, 0.3f},
      {"beside an arm", P(10.6f, 0, 0), true, 0, 0.7f},
      {"inside before the AI starts", P(1.3f, 0, 2), false, 0, 0.7f},
      {"inside with the fade-in bit", P(1.3f, 0, 2), true, 0x8000u, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    B100World w;
    Boss* b = w.AddBoss();
    b->m_mon.aiStarted = c.started ? 1 : 0;
    GetCharaArea().moveHooks.contextFlags = c.flags;
    w.scene()->sceneCamera.eye = c.eye;
    b->m_fadeAlpha = 0.5f;
    b->PreStep();
    EXPECT_NEAR(b->m_fadeAlpha, c.alpha, 1e-6f);
    GetCharaArea().moveHooks.contextFlags = 0;
  }
  B100World w;
  Boss* b = w.AddBoss();
  w.scene()->sceneCamera.eye = P(0, 0, 2);
  b->m_frameFactor = 3.0f;
  for (int32_t i = 0; i < 5; ++i) b->PreStep();
  EXPECT_NEAR(b->m_fadeAlpha, 0.0f, 1e-6f) << "five calls whatever the step";
}

// Before the AI has started the body and aim points are the character's own; afterwards the
// cache, the aim offset turned by pi - facing.
TEST(B100, BodyAndAimPoints) {
  B100World w;
  auto* b = new Boss();
  b->SetPos(5.0f, 6.0f, 7.0f);
  b->m_aimOffset = Vec4{1.0f, 0.0f, 0.5f, 0.0f};
  Vec4 p;
  b->GetBodyPoint(&p);
  EXPECT_FLOAT_EQ(p.x, 5.0f);
  EXPECT_FLOAT_EQ(p.z, 7.0f);
  b->m_mon.aiStarted = 1;
  b->GetBodyPoint(&p);
  EXPECT_FLOAT_EQ(p.x, 0.0f) << "the cache until the next update";
  b->ComputePoints();
  b->GetBodyPoint(&p);
  EXPECT_FLOAT_EQ(p.y, 6.0f);
  b->GetAimPoint(&p);
  EXPECT_NEAR(p.x, 4.0f, 1e-5f);
  EXPECT_NEAR(p.y, 6.0f, 1e-5f);
  EXPECT_NEAR(p.z, 7.5f, 1e-5f);
  EXPECT_FLOAT_EQ(p.w, 0.0f);
  delete b;
}

// The head follows the target's bearing in mode 1 (work variable 47), turning 3 degrees per
// frame and never past 40; mode 2 holds the head where it is; mode 0 looks ahead.
TEST(B100, HeadAimByMode) {
  B100World w;
  Boss* b = w.AddBoss();
  b->m_target = w.Add(1, P(10, 0, 0));  // to the side (+x, the boss faces -y)
  b->m_targetPos = Vec4{10.0f, 0.0f, 0.0f, 0.0f};
  CMonsCommon_C::SetWorkInt(b, 47, 1);
  AngleChannel& yaw = b->headAim.zAngle();
  b->Update(0, 0, 1);
  EXPECT_NEAR(yaw.targetAngle, -1.5808f, 1e-3f);
  for (int32_t i = 0; i < 30; ++i) b->Update(0, 0, 1);
  EXPECT_NEAR(yaw.angle, -0.6981317f, 1e-5f) << "held at 40 degrees";
  EXPECT_FLOAT_EQ(b->headAim.xAngle().angle, 0.0f);
  CMonsCommon_C::SetWorkInt(b, 47, 2);
  b->Update(0, 0, 1);
  EXPECT_FLOAT_EQ(yaw.targetAngle, yaw.angle);
  CMonsCommon_C::SetWorkInt(b, 47, 0);
  const float before = yaw.angle;
  b->Update(0, 0, 1);
  EXPECT_FLOAT_EQ(yaw.targetAngle, 0.0f);
  EXPECT_NEAR(yaw.angle, before + 0.0523599f, 1e-5f);

  // From battle phase 5 the post step hands the matrix to the head node again.
  ASSERT_EQ(b->headAim.node, w.head);
  EXPECT_EQ(b->m_hasPostStep, 1);
  w.head->m_overridematrix = nullptr;
  b->m_aiState = 4;
  b->PostStep();
  EXPECT_EQ(w.head->m_overridematrix, nullptr);
  b->m_aiState = 5;
  b->PostStep();
  EXPECT_EQ(w.head->m_overridematrix, &b->headAim.matrix);
}

// Steps are not attacks: a step keeps its movement once the AI runs; attacks stop nothing.
TEST(B100, StepsKeepTheirMovement) {
  B100World w;
  Boss* b = w.AddBoss();
  b->Play("ANI_STEP_L");
  b->m_moveInput = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(b->StopMoveUnlessLocomotion());
  EXPECT_FLOAT_EQ(b->m_moveInput.x, 1.0f);
}

// ---- The planner ----

TEST(B100Planner, Zones) {
  struct Case {
    float bearing, dist2;
    B100Zone zone;
  };
  for (const Case c : {Case{0.0f, 144.0f, B100Zone::kNear}, Case{0.0f, 144.01f, B100Zone::kMiddle},
                       Case{0.0f, 400.0f, B100Zone::kMiddle}, Case{0.0f, 400.5f, B100Zone::kFar},
                       Case{2.1f, 10.0f, B100Zone::kBehind}, Case{-2.1f, 900.0f, B100Zone::kBehind},
                       Case{2.09f, 10.0f, B100Zone::kNear}, Case{-1.5f, 300.0f, B100Zone::kMiddle}}) {
    SCOPED_TRACE(c.bearing * 1000 + c.dist2);
    EXPECT_EQ(B100ZoneOf(c.bearing, c.dist2), c.zone);
  }
  int32_t codes[16];
  ASSERT_EQ(B100Candidates(B100Zone::kNear, true, codes), 11);
  EXPECT_EQ(codes[9], 3);
  EXPECT_EQ(codes[10], 15);
  EXPECT_EQ(B100Candidates(B100Zone::kNear, false, codes), 9);
  ASSERT_EQ(B100Candidates(B100Zone::kFar, true, codes), 5);
  EXPECT_EQ(codes[4], 10);
  EXPECT_EQ(B100Candidates(B100Zone::kBehind, false, codes), 7);
  EXPECT_EQ(B100Candidates(B100Zone::kMiddle, true, codes), 6);
}

// Every plan code's queue: kinds in order with the parameters the runner hands on; never more
// than four entries.
TEST(B100Planner, PlanCodesToQueues) {
  struct Entry {
    int32_t kind, p1, p2, p3;
  };
  struct Case {
    int32_t code;
    int32_t side;
    std::vector<Entry> queue;
  };
  const int32_t d = 5;
  const Case cases[] = {
      {0, 0, {{5, 3, 2, 1}, {11, 3, 2, 1}}},
      {1, 0, {{5, 3, 2, 1}, {9, 3, 2, 1}}},
      {2, 0, {{6, 3, 2, 1}, {13, 3, 2, 1}}},
      {3, 0, {{6, 3, 2, 1}, {6, 3, 2, 1}, {10, 3, 2, 1}}},
      {4, 0, {{7, 3, 2, 1}, {7, 3, 3, 1}}},
      {5, 0, {{7, 3, 2, 1}, {7, 3, 3, 1}, {11, 3, 2, 1}}},
      {6, 0, {{11, 3, 2, 1}, {13, 3, 2, 1}}},
      {7, 0, {{11, 3, 2, 1}, {11, 3, 2, 1}, {14, 3, 2, 1}}},
      {8, 0, {{8, 3, 2, 1}, {9, 3, 2, 1}}},
      {9, 0, {{8, 3, 2, d}, {9, 3, 2, 1}}},
      {10, 0, {{8, 3, 2, d}, {10, 3, 2, 1}}},
      {11, 2, {{11, 1, 2, 1}, {11, 2, 2, 1}, {14, 3, 2, 1}}},
      {11, 3, {{11, 2, 2, 1}, {11, 1, 2, 1}, {14, 3, 2, 1}}},
      {11, 1, {{11, 2, 2, 1}, {11, 1, 2, 1}, {14, 3, 2, 1}}},
      {12, 0, {{11, 3, 2, 1}, {9, 3, 2, 1}}},
      {13, 0, {{11, 3, 2, 1}, {8, 3, 2, 1}}},
      {14, 0, {{11, 3, 2, 1}, {11, 3, 2, 1}, {8, 3, 2, d}}},
      {15, 0, {{10, 3, 2, 1}}},
      {16, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.side);
    B100Planner p;
    p.queueCount = 4;  // a queue left over is replaced, not appended to
    B100QueuePlan(&p, c.code, d, c.side);
    ASSERT_EQ(p.queueCount, static_cast<int32_t>(c.queue.size()));
    ASSERT_LE(p.queueCount, kB100QueueCapacity);
    for (int32_t i = 0; i < p.queueCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(p.queueKinds[i], c.queue[i].kind);
      EXPECT_EQ(p.queue[i].p0, 0u);
      EXPECT_EQ(p.queue[i].p1, c.queue[i].p1);
      EXPECT_EQ(p.queue[i].p2, c.queue[i].p2);
      EXPECT_EQ(p.queue[i].p3, c.queue[i].p3);
    }
  }
}

// The attack-5 value D of the hardest plans follows the difficulty flags.
TEST(B100Planner, Attack5ValueByDifficulty) {
  struct Case {
    int32_t flags, d;
  };
  for (const Case c : {Case{0, 3}, Case{1, 4}, Case{2, 5}, Case{4, 2}, Case{7, 2}, Case{3, 5}}) {
    SCOPED_TRACE(c.flags);
    monworld::World w;
    SetFlag(w.context(), 504, c.flags);
    EXPECT_EQ(B100Attack5Difficulty(), c.d);
  }
}

// The low-HP opener: at half HP the first opener runs (a step first when the target is beside,
// behind or close), a second needs a quarter, a third never comes.
TEST(B100Planner, LowHpOpener) {
  struct Case {
    float hp;
    int32_t openers;
    float x, y;
    std::vector<int32_t> kinds;  // empty: no opener
  };
  const Case cases[] = {
      {50.0f, 0, 0.0f, -15.0f, {10}},
      {50.0f, 0, 0.0f, -11.0f, {11, 10}},
      {50.0f, 0, 15.0f, 1.0f, {11, 10}},
      {51.0f, 0, 0.0f, -15.0f, {}},
      {30.0f, 1, 0.0f, -15.0f, {}},
      {25.0f, 1, 0.0f, -15.0f, {10}},
      {0.0f, 2, 0.0f, -15.0f, {10}},
      {0.0f, 3, 0.0f, -15.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hp) + " " + std::to_string(c.openers));
    B100World w;
    Boss* b = w.AddBoss(false);
    w.Target(c.x, c.y);
    b->m_baseHp = c.hp;
    b->planner.state = S::kIdle;
    b->planner.lowHpOpenerCount = c.openers;
    EXPECT_EQ(b->Plan(), 1);
    EXPECT_EQ(b->planner.state, S::kQueue);
    EXPECT_LE(b->planner.queueCount, kB100QueueCapacity);
    if (c.kinds.empty()) {
      EXPECT_EQ(b->planner.lowHpOpenerCount, c.openers);
      continue;
    }
    EXPECT_EQ(b->planner.lowHpOpenerCount, c.openers + 1);
    ASSERT_EQ(b->planner.queueCount, static_cast<int32_t>(c.kinds.size()));
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(b->planner.queueKinds[i], c.kinds[i]);
    if (c.kinds[0] == 11) {
      EXPECT_EQ(b->planner.queue[0].p1, 3) << "the step direction is probed";
    }
  }
}

// The random plan draws r modulo the zone's candidates; at half HP or less the low codes join
// the list. A draw of 10 in the near zone is attack 7 when low, plan 2 otherwise.
TEST(B100Planner, RandomPlanDrawsFromTheZone) {
  struct Case {
    float hp;
    std::vector<int32_t> kinds;
  };
  for (const Case& c : {Case{50.0f, {10}}, Case{51.0f, {6, 13}}}) {
    SCOPED_TRACE(c.hp);
    B100World w;
    Boss* b = w.AddBoss(false);
    w.Target(0.0f, -5.0f);
    b->m_baseHp = c.hp;
    b->planner.state = S::kIdle;
    b->planner.lowHpOpenerCount = 1;  // no opener above a quarter
    hal::CrtRandOverride([](void*) { return 10; }, nullptr);
    b->Plan();
    hal::CrtRandOverride(nullptr, nullptr);
    EXPECT_EQ(b->planner.state, S::kQueue);
    ASSERT_EQ(b->planner.queueCount, static_cast<int32_t>(c.kinds.size()));
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(b->planner.queueKinds[i], c.kinds[i]);
  }
}

// Far targets: three approaches in a row, then three plans without one, then the next.
TEST(B100Planner, FarApproachRests) {
  B100World w;
  Boss* b = w.AddBoss(false);
  w.Target(0.0f, -30.0f);
  std::string seen;
  for (int32_t i = 0; i < 8; ++i) {
    b->planner.state = S::kIdle;
    b->Plan();
    seen += b->planner.state == S::kApproach ? 'A' : b->planner.state == S::kQueue ? 'Q' : '?';
    if (b->planner.state == S::kApproach) {
      EXPECT_EQ(b->m_action, 1);
      EXPECT_FLOAT_EQ(b->m_aiTimer, 15.0f);
    }
  }
  EXPECT_EQ(seen, "AAAQQQAQ") << "the count left after the rest allows one approach";
}

// The think steps: the start stands and faces for 90 frames; a queue runs entry by entry with
// only the last one drawing a wait; after the last entry one think idles and the next plans.
TEST(B100Planner, ThinkRunsTheQueue) {
  B100World w;
  Boss* b = w.AddBoss(false);
  w.Target(0.0f, -5.0f);
  ASSERT_EQ(b->planner.state, S::kStart);
  b->Think();
  EXPECT_EQ(b->m_action, 2);
  EXPECT_FLOAT_EQ(b->m_aiTimer, 90.0f);
  EXPECT_EQ(b->m_lookKind, 1);
  EXPECT_FLOAT_EQ(b->m_lookTimer, 90.0f);
  EXPECT_EQ(b->planner.state, S::kPlan);

  B100QueuePlan(&b->planner, 3, 3, 0);  // attack 2, attack 2, attack 7
  b->planner.state = S::kQueue;
  b->m_planCursor = 0;
  b->m_mon.waitTime = -1.0f;
  b->Think();
  EXPECT_EQ(b->Current(), "ANI_ATK2");
  EXPECT_FLOAT_EQ(b->m_mon.waitTime, -1.0f) << "not the last entry: no wait";
  EXPECT_EQ(b->planner.state, S::kQueue);
  b->Think();
  EXPECT_EQ(b->started.size(), 2u);
  EXPECT_EQ(b->Current(), "ANI_ATK2");
  b->Think();
  EXPECT_EQ(b->Current(), "ANI_ATK7");
  EXPECT_GE(b->m_mon.waitTime, 20.0f) << "(r & 7) + 10 x (2 - 0)";
  EXPECT_LE(b->m_mon.waitTime, 27.0f);
  b->Think();
  EXPECT_EQ(b->planner.state, S::kPlan);
  EXPECT_EQ(b->m_planCursor, 4);
  EXPECT_EQ(b->started.size(), 3u);
  b->Think();
  EXPECT_NE(b->planner.state, S::kPlan) << "the following think plans anew";
}

// An attack whose target lies outside its angle turns first: one think enters the wait, the
// next ends it (nothing to wait for) with a turn toward the target, the third attacks.
TEST(B100Planner, AngleCheckTurnsFirst) {
  B100World w;
  Boss* b = w.AddBoss(false);
  w.Target(-3.0f, -5.0f);  // about 31 degrees to the side: outside attack 2's 30
  b->planner.state = S::kAttack2;
  b->m_stateEntered = 0;
  b->Think();
  EXPECT_EQ(b->planner.state, S::kWait);
  EXPECT_EQ(b->planner.returnState, S::kAttack2);
  EXPECT_TRUE(b->started.empty());
  b->Think();
  EXPECT_EQ(b->m_action, 9) << "turns in place";
  EXPECT_EQ(b->planner.state, S::kAttack2);
  b->Think();
  EXPECT_EQ(b->Current(), "ANI_ATK2");
  EXPECT_EQ(b->planner.state, S::kPlan);
}

// The arm attacks: by the target's side, or alternating; attack 5 hands its value to the
// motion script; a step probes its direction unless told.
TEST(B100Planner, ArmsStepsAndAttack5) {
  struct Case {
    const char* what;
    int32_t state;
    int32_t choice;  // armChoice or stepChoice
    int32_t lastArm;
    float x;
    const char* motion;
    int32_t lastArmAfter;
  };
  const Case cases[] = {
      {"target at a negative bearing", S::kArms, 2, 0, 2.0f, "ANI_ATK4", 1},
      {"target at a positive bearing", S::kArms, 2, 1, -2.0f, "ANI_ATK3", 0},
      {"other arm after attack 3", S::kArms, 3, 0, 0.0f, "ANI_ATK4", 1},
      {"other arm after attack 4", S::kArms, 3, 1, 0.0f, "ANI_ATK3", 0},
      {"attack 3 told", S::kArms, 0, 1, 0.0f, "ANI_ATK3", 0},
      {"step back", S::kStep, 0, 0, 0.0f, "ANI_STEP_B", 0},
      {"step left", S::kStep, 1, 0, 0.0f, "ANI_STEP_L", 0},
      {"step right", S::kStep, 2, 0, 0.0f, "ANI_STEP_R", 0},
      {"step probed, all free: back", S::kStep, 3, 0, 0.0f, "ANI_STEP_B", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    B100World w;
    Boss* b = w.AddBoss(false);
    w.Target(c.x, -8.0f);
    b->planner.state = c.state;
    b->planner.armChoice = c.choice;
    b->planner.stepChoice = c.choice;
    b->planner.lastArm = c.lastArm;
    b->Think();
    EXPECT_EQ(b->Current(), c.motion);
    EXPECT_EQ(b->planner.lastArm, c.lastArmAfter);
  }
  B100World w;
  Boss* b = w.AddBoss(false);
  w.Target(0.0f, -8.0f);
  b->planner.state = S::kAttack5;
  b->planner.attack5Value = 4;
  b->Think();
  EXPECT_EQ(b->Current(), "ANI_ATK5");
  EXPECT_EQ(CMonsCommon_C::WorkInt(b, 48), 4);
}

// At the hardest level every drawn wait is r & 3: a draw of 0 sets no wait at all.
TEST(B100Planner, HardestLevelWaits) {
  B100World w;
  Boss* b = w.AddBoss(false);
  w.Target(0.0f, -8.0f);
  SetFlag(w.context(), 504, 2);
  int32_t none = 0;
  for (int32_t i = 0; i < 40; ++i) {
    b->m_difficulty = ZDifficulty();
    ASSERT_EQ(b->m_difficulty, 2);
    b->planner.state = S::kAttack1;
    b->m_mon.waitTime = -1.0f;
    b->Think();
    if (b->m_mon.waitTime < 0.0f) {
      ++none;
    } else {
      EXPECT_TRUE(b->m_mon.waitTime >= 1.0f && b->m_mon.waitTime <= 3.0f) << b->m_mon.waitTime;
    }
  }
  EXPECT_GT(none, 0);
}

// The factory builds the class by name.
TEST(B100, Factory) {
  static CArrangeBase* (*made)() = nullptr;
  static std::string name;
  InstallMonsB100([](const char* n, CArrangeBase* (*create)()) {
    name = n;
    made = create;
    return true;
  });
  EXPECT_EQ(name, "CMonsB100");
  ASSERT_NE(made, nullptr);
  std::unique_ptr<CArrangeBase> built(made());
  EXPECT_NE(dynamic_cast<CMonsB100*>(built.get()), nullptr);
}

}  // namespace
}  // namespace boss_b100_test
