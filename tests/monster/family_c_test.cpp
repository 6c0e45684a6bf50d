#include "monster/family_c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "monster/boss_c.h"
#include "player/camera.h"
#include "support/balance_rows.h"
#include "support/monster_world.h"

namespace family_c_test {
namespace {

using mapworld::P;

constexpr float kPi = 3.141593f;

// The family C boss base with recorded wait-motion requests and motion changes.
class TestBossC : public CBossSAI_C {
 public:
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    requested.push_back(motion);
    return 1;
  }
  void OnMotionChanged(int32_t now, int32_t before) override { changes.push_back({now, before}); }
  std::vector<int32_t> requested;
  std::vector<std::pair<int32_t, int32_t>> changes;
};

std::unique_ptr<TestBossC> MakeBoss(Vec4 pos, float facing) {
  auto b = std::make_unique<TestBossC>();
  b->m_kind = 4;
  b->m_frameFactor = 1.0f;
  b->m_baseMaxHp = b->m_baseHp = 100.0f;
  b->SetPosV(&pos);
  b->m_yaw = facing;
  b->m_radius = 0.5f;
  b->m_footHeight = 0.5f;
  b->m_height = 4.0f;
  return b;
}

void Place(CNode* n, Vec4 at) {
  n->m_worldmatrix.m[12] = at.x, n->m_worldmatrix.m[13] = at.y, n->m_worldmatrix.m[14] = at.z;
}

// ---- Free step side ----

struct StepSideCase {
  const char* name;
  float facing;
  bool altFacing;          // the facing comes from the alternative facing
  std::vector<int> walls;  // 0 behind, 1 left, 2 right (in the monster's frame), blocking the way
  std::vector<int> holes;  // sides whose end point has no ground
  int expected;            // -1: the seeded random side
};

// Monster at the origin facing -y at facing 0: behind is +y, left +x, right -x. A facing of
// pi/2 turns the frame: behind +x, left -y, right +y.
TEST(FamilyCStepSide, FirstFreeSideWithGroundElseTheSeededRandomSide) {
  const std::vector<StepSideCase> cases = {
      {"all open: back", 0.0f, false, {}, {}, 0},
      {"back blocked: left", 0.0f, false, {0}, {}, 1},
      {"back and left blocked: right", 0.0f, false, {0, 1}, {}, 2},
      {"back without ground: left", 0.0f, false, {}, {0}, 1},
      {"left blocked, back open: back", 0.0f, false, {1}, {}, 0},
      {"all blocked: random", 0.0f, false, {0, 1, 2}, {}, -1},
      {"blocked or groundless everywhere: random", 0.0f, false, {0, 1}, {2}, -1},
      {"turned a quarter: back blocked gives left", kPi / 2, false, {0}, {}, 1},
      {"alternative facing turns the frame", kPi / 2, true, {0, 1}, {}, 2},
  };
  // Directions in the monster's frame, as world vectors, for facing 0 and pi/2.
  auto dir = [](float facing, int side) {
    const float a = (kPi - facing) + (side == 0 ? kPi : side == 1 ? kPi / 2 : -kPi / 2);
    return P(-std::sin(a), std::cos(a), 0.0f);
  };
  for (const StepSideCase& c : cases) {
    SCOPED_TRACE(c.name);
    monworld::World w;
    const float d = 4.0f;
    // Ground: a square under the monster and one under each end point without a hole.
    w.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 1.0f, 0.0f));
    for (int side = 0; side < 3; ++side) {
      bool hole = false;
      for (int h : c.holes) hole = hole || h == side;
      const Vec4 v = dir(c.facing, side);
      if (!hole) w.AddMapMesh("CA_floor", mapworld::Floor(v.x * d, v.y * d, 1.0f, 0.0f));
    }
    for (int side : c.walls) {
      const Vec4 v = dir(c.facing, side);
      const Vec4 m = P(v.x * 2.0f, v.y * 2.0f, 0.0f);
      w.AddMapMesh("CA_wall", mapworld::Box(P(m.x - 0.3f, m.y - 0.3f, -1.0f), P(m.x + 0.3f, m.y + 0.3f, 3.0f)));
    }
    auto m = MakeBoss(P(0, 0, 0), c.altFacing ? 0.0f : c.facing);
    if (c.altFacing) {
      m->m_useAltYaw = 1;
      m->m_yawTarget = c.facing;
    }
    int expected = c.expected;
    if (expected < 0) {
      hal::CrtSrand(99);
      expected = hal::CrtRand() % 3;
      hal::CrtSrand(99);
    }
    EXPECT_EQ(CMonsCommon_C::ChooseFreeStepSide(m.get(), d), expected);
  }
}

// ---- Step direction of the boss base ----

struct StepDirCase {
  const char* name;
  float bearing;
  float backLength;
  std::vector<std::pair<int, float>> walls;  // candidate code (1 back, 2 left, 3 right), distance
  int expected;
};

// Boss at the origin facing -y: back is +y, left +x, right -x (probes in the boss's frame are
// (0, -back length), (-10, 0), (10, 0) turned by pi - facing).
TEST(FamilyCStepDirection, FreestProbeInTheBearingsOrder) {
  const std::vector<StepDirCase> cases = {
      {"ahead, all free: back first of the ties", 0.0f, 10.0f, {}, 1},
      {"ahead, back blocked near: left before right", 0.0f, 10.0f, {{1, 3.0f}}, 2},
      {"ahead, back and left blocked: right", 0.0f, 10.0f, {{1, 3.0f}, {2, 3.0f}}, 3},
      {"ahead, longest free wins", 0.0f, 10.0f, {{1, 3.0f}, {2, 2.0f}, {3, 4.0f}}, 3},
      {"to the left: left first", 1.0f, 10.0f, {}, 2},
      {"to the left: right is never the pick while another qualifies", 1.0f, 10.0f, {{2, 2.0f}}, 1},
      {"to the left: all near, the excluded right is the fallback", 1.0f, 10.0f,
       {{1, 0.6f}, {2, 0.6f}, {3, 0.8f}}, 3},
      {"to the right: right first", -1.0f, 10.0f, {}, 3},
      {"exactly pi/4 counts as the left side", kPi / 4, 10.0f, {}, 2},
      {"back length 0: a side, never back by probing", 0.0f, 0.0f, {}, 2},
      {"back length 0, sides near: the first sorted side", 0.0f, 0.0f, {{2, 0.6f}, {3, 0.6f}}, 2},
  };
  for (const StepDirCase& c : cases) {
    SCOPED_TRACE(c.name);
    monworld::World w;
    w.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 30.0f, 0.0f));
    for (const auto& [code, dist] : c.walls) {
      const Vec4 m = code == 1 ? P(0, dist, 0) : code == 2 ? P(dist, 0, 0) : P(-dist, 0, 0);
      const Vec4 half = code == 1 ? P(2.0f, 0.05f, 0) : P(0.05f, 2.0f, 0);
      // The near face sits at the distance.
      const Vec4 c0 = code == 1 ? P(m.x, m.y + half.y, 0) : code == 2 ? P(m.x + half.x, m.y, 0) : P(m.x - half.x, m.y, 0);
      w.AddMapMesh("CA_wall", mapworld::Box(P(c0.x - half.x, c0.y - half.y, -1.0f), P(c0.x + half.x, c0.y + half.y, 3.0f)));
    }
    auto b = MakeBoss(P(0, 0, 0), 0.0f);
    b->m_refBearing = c.bearing;
    EXPECT_EQ(b->ChooseStepDirection(c.backLength), c.expected);
  }
}

TEST(FamilyCBossBase, TurnToTargetStartsATurnInPlaceAndAsksForTheWaitWhenAlreadyFacing) {
  monworld::World w;
  auto b = MakeBoss(P(0, 0, 0), 0.0f);
  b->ResetBossState();
  ASSERT_GE(b->m_waitEntry.motionId, 0);
  b->m_action = 2;
  b->m_refDist2 = 0.0f;  // no target: nothing
  b->TurnToTarget(20.0f);
  EXPECT_EQ(b->m_action, 2);

  // Target straight ahead (-y): the wanted facing is 0, the body already faces it.
  b->m_toRef = P(0, -5, 0);
  b->m_refDist2 = 25.0f;
  b->m_lookKind = 2;
  b->TurnToTarget(20.0f);
  EXPECT_EQ(b->m_action, 9);
  EXPECT_EQ(b->m_aiTimer, 20.0f);
  EXPECT_EQ(b->m_lookTimer, 20.0f);
  EXPECT_EQ(b->m_lookKind, 0);
  EXPECT_NEAR(b->m_actionYaw, 0.0f, 1e-6f);
  EXPECT_EQ(b->requested, std::vector<int32_t>{b->m_waitEntry.motionId});

  // Already in the wait motion: no second request. Target to +x: a real turn, no request.
  b->m_anim[0].currentMotion = b->m_waitEntry.motionId;
  b->TurnToTarget(20.0f);
  b->m_anim[0].currentMotion = -1;
  b->m_toRef = P(5, 0, 0);
  b->TurnToTarget(12.0f);
  EXPECT_NEAR(b->m_actionYaw, -kPi / 2, 1e-5f);
  EXPECT_EQ(b->requested.size(), 1u);
}

TEST(FamilyCBossBase, LeaderAndTargetPositionsFollowTheirRules) {
  monworld::World w;
  auto b = MakeBoss(P(0, 0, 0), 0.0f);
  b->ResetBossState();
  EXPECT_EQ(b->m_lastMotion, -1);

  // Neither leader nor target: the target takes the (zero) leader position.
  b->m_targetPos = P(9, 9, 9);
  b->StepBossState();
  EXPECT_EQ(b->m_targetPos.x, 0.0f);

  aiworld::AiChr* leader = w.AddLeader(P(3, 4, 0));
  b->StepBossState();
  EXPECT_EQ(b->m_leaderPos.x, 3.0f);
  EXPECT_EQ(b->m_targetPos.x, 0.0f);  // leader but no target: kept

  b->m_target = leader;
  b->StepBossState();
  EXPECT_EQ(b->m_targetPos.y, 4.0f);

  aiworld::AiChr* other = w.Add(1, P(-7, 1, 0));
  b->m_target = other;
  b->StepBossState();
  EXPECT_EQ(b->m_targetPos.x, -7.0f);
  EXPECT_EQ(b->m_leaderPos.x, 3.0f);

  // Leader gone, target gone: the target keeps the leader position of the earlier frame.
  GetCharaArea().moveHooks.leader = nullptr;
  b->m_target = nullptr;
  b->StepBossState();
  EXPECT_EQ(b->m_targetPos.x, 3.0f);
  EXPECT_EQ(leader->m_spinLock.load(), 0);
  EXPECT_EQ(other->m_spinLock.load(), 0);

  // A motion change is reported once with the old id.
  b->m_anim[0].currentMotion = 5;
  b->StepBossState();
  b->StepBossState();
  ASSERT_EQ(b->changes.size(), 1u);
  EXPECT_EQ(b->changes[0], std::make_pair(5, -1));
}

TEST(FamilyCBossBase, SetUpRegistersTheAreaBossAndTheStepKeepsDifficultyAndElapsedTime) {
  monworld::World w;
  auto b = MakeBoss(P(0, 0, 0), 0.0f);
  b->m_mon.waitTime = 50.0f;
  b->m_scale = 2.0f;
  b->ResetBossState();
  EXPECT_EQ(w.context()->registeredBoss, nullptr);
  EXPECT_EQ(b->m_mon.waitTime, 0.0f);
  EXPECT_EQ(b->m_scale, 1.0f);
  b->m_isAreaBoss = 1;
  b->ResetBossState();
  EXPECT_EQ(w.context()->registeredBoss, b.get());

  // Difficulty from the game's flag word: 4 wins over 2, 2 over 1.
  const std::vector<std::pair<int32_t, int32_t>> levels = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, -1}, {7, -1}};
  for (const auto& [bits, level] : levels) {
    SetFlag(w.context(), 504, bits);
    b->StepBossState();
    EXPECT_EQ(b->m_difficulty, level) << bits;
  }
  // The elapsed time follows the total time and never goes below 0.
  b->m_age = 10.0f;
  b->ResetBossState();
  b->m_age = 12.5f;
  b->StepBossState();
  EXPECT_EQ(b->m_elapsed, 2.5f);
  b->m_age = 4.0f;
  b->StepBossState();
  EXPECT_EQ(b->m_elapsed, 0.0f);
  EXPECT_EQ(b->m_lastTotalTime, 4.0f);
  w.context()->registeredBoss = nullptr;
}

// The boss copies the leader's and the target's positions while other threads move them under
// their own locks: every copy is a whole position (x == y == z), the boss never holds two locks,
// and its own lock stays free.
TEST(FamilyCBossBase, PositionCopiesUnderOneLockAtATimeWhileOthersMove) {
  monworld::World w;
  auto b = MakeBoss(P(0, 0, 0), 0.0f);
  b->ResetBossState();
  aiworld::AiChr* leader = w.AddLeader(P(1, 1, 1));
  aiworld::AiChr* target = w.Add(1, P(2, 2, 2));
  b->m_target = target;
  std::atomic<bool> stop{false};
  auto mover = [&stop](CCharMgr* c) {
    float v = 0.0f;
    while (!stop.load(std::memory_order_relaxed)) {
      ArrangeLockGuard hold(c);
      v += 1.0f;
      c->m_pos = P(v, v, v);
    }
  };
  std::thread a(mover, leader), t(mover, target);
  bool whole = true;
  for (int32_t i = 0; i < 3000; ++i) {
    b->StepBossState();
    whole = whole && b->m_leaderPos.x == b->m_leaderPos.y && b->m_leaderPos.y == b->m_leaderPos.z;
    whole = whole && b->m_targetPos.x == b->m_targetPos.y && b->m_targetPos.y == b->m_targetPos.z;
    if (i == 1500) b->m_target = leader;
  }
  stop = true;
  a.join();
  t.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(b->m_spinLock.load(), 0);
}

// ---- Collision nodes ----

// A hand-built tree: root (no collision bits) with a sphere at (0, 0, 0) of model radius 0
// (test radius 0.5), a box at (10, 0, 0) spanning (-1, -1, 0)..(1, 1, 2), and a plain child that
// hides a box underneath it (never reached: only colliding children are followed).
struct NodeTree {
  NodeTree() {
    root = std::make_unique<CNode>();
    Place(root.get(), P(0, 0, 0));
    sphere = root->AddChild("sphere");
    sphere->m_flags = 0x400;
    sphere->m_bsphere = P(0, 0, 0);
    Place(sphere, P(0, 0, 0));
    box = root->AddChild("box");
    box->m_flags = 0x200;
    box->m_bboxmin = P(-1, -1, 0);
    box->m_bboxmax = P(1, 1, 2);
    Place(box, P(10, 0, 0));
    plain = root->AddChild("plain");
    Place(plain, P(0, 0, 0));
    hidden = plain->AddChild("hidden");
    hidden->m_flags = 0x200;
    hidden->m_bboxmin = P(-1, -1, -1);
    hidden->m_bboxmax = P(1, 1, 1);
    Place(hidden, P(0, 20, 0));
  }
  ~NodeTree() { root->Release(0); }
  std::unique_ptr<CNode> root;
  CNode *sphere, *box, *plain, *hidden;
};

TEST(FamilyCCameraInNode, SpheresAndBoxesWithAndWithoutMargins) {
  monworld::World w;
  NodeTree t;
  const Vec4 widen[2] = {P(-0.5f, -0.5f, 0.75f), P(0.5f, 0.5f, -0.75f)};  // x, y wider; bottom up, top down
  struct Case {
    const char* name;
    CNode* node;
    Vec4 eye;
    const Vec4* margins;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"sphere: on the radius", t.sphere, P(0.5f, 0, 0), nullptr, true},
      {"sphere: just outside", t.sphere, P(0.51f, 0, 0), nullptr, false},
      {"sphere ignores margins", t.sphere, P(0.51f, 0, 0), widen, false},
      {"box: on the top corner", t.box, P(11, 1, 2), nullptr, true},
      {"box: past x", t.box, P(11.2f, 0, 1), nullptr, false},
      {"box: past x, widened", t.box, P(11.2f, 0, 1), widen, true},
      {"box: low, bottom raised by the margin", t.box, P(10, 0, 0.5f), widen, false},
      {"box: low, no margin", t.box, P(10, 0, 0.5f), nullptr, true},
      {"root without bits answers its colliding child", t.root.get(), P(10, 0, 1), nullptr, true},
      {"root: nowhere inside", t.root.get(), P(5, 5, 5), nullptr, false},
      {"a plain child's subtree is not searched", t.root.get(), P(0, 20, 0), nullptr, false},
      {"a plain node answers its colliding child", t.plain, P(0, 20, 0), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.scene()->sceneCamera.eye = c.eye;
    EXPECT_EQ(CMonsCommon_C::IsCameraInNode(c.node, c.margins), c.inside);
  }
  // A collision node whose colliding child holds the eye answers true even when it does not.
  CNode* inner = t.box->AddChild("inner");
  inner->m_flags = 0x400;
  inner->m_bsphere = P(0, 0, 0);
  Place(inner, P(30, 0, 0));
  w.scene()->sceneCamera.eye = P(30, 0, 0);
  EXPECT_TRUE(CMonsCommon_C::IsCameraInNode(t.box, nullptr));
  EXPECT_FALSE(CMonsCommon_C::IsCameraInNode(nullptr, nullptr));
}

TEST(FamilyCNodeFlags, SetAndClearReachOnlyCollisionSubtreesOfTheOwner) {
  monworld::World w;
  CharAtariPool pool;
  CharAtariPoolInit(&pool);
  NodeTree t;
  t.root->m_flags = 0x200;  // the root collides too
  auto m = MakeBoss(P(0, 0, 0), 0.0f);
  auto other = MakeBoss(P(0, 0, 0), 0.0f);
  CNode* nodes[4] = {t.root.get(), t.sphere, t.box, t.hidden};
  for (CNode* n : nodes) CharAtariAdd(m.get(), n, 0);
  CharAtariAdd(other.get(), t.box, 0);
  auto flagsOf = [](CCharMgr* owner, CNode* node) {
    CharAtariReadHold hold;
    for (int32_t i = 0; i < CharAtariCount(); ++i) {
      CharAtariShape* s = CharAtariAt(i);
      if (s->owner == owner && s->node == node) return s->flags;
    }
    return 0xFFFFFFFFu;
  };
  ASSERT_EQ(flagsOf(m.get(), t.box), 0u);

  CMonsCommon_C::SetNodeAtariFlags(m.get(), t.root.get(), 0x900);
  EXPECT_EQ(flagsOf(m.get(), t.root.get()), 0x900u);
  EXPECT_EQ(flagsOf(m.get(), t.sphere), 0x900u);
  EXPECT_EQ(flagsOf(m.get(), t.box), 0x900u);
  EXPECT_EQ(flagsOf(m.get(), t.hidden), 0u) << "below a plain node";
  EXPECT_EQ(flagsOf(other.get(), t.box), 0u) << "another character's shape";
  CMonsCommon_C::ClearNodeAtariFlags(m.get(), t.box, 0x100);
  EXPECT_EQ(flagsOf(m.get(), t.box), 0x800u);
  EXPECT_EQ(flagsOf(m.get(), t.sphere), 0x900u);
  CMonsCommon_C::SetNodeAtariFlags(nullptr, t.box, 0x1);
  CMonsCommon_C::SetNodeAtariFlags(m.get(), nullptr, 0x1);
  EXPECT_EQ(flagsOf(m.get(), t.box), 0x800u);
  CharAtariPoolRelease(&pool);
}

// ---- Joint aim controller ----

TEST(FamilyCJointAim, UnsetLimitsHoldZeroAndAMissingBoneLeavesTheModelAlone) {
  monworld::World w;
  auto m = MakeBoss(P(0, 0, 0), 0.0f);
  auto model = std::make_unique<CNode>();
  CNode* head = model->AddChild("Bone_head");
  m->m_model = model.get();

  JointAimController aim{};
  EXPECT_FALSE(aim.Bind(m.get(), "Bone_missing"));
  EXPECT_EQ(aim.node, nullptr);
  aim.Update();
  aim.Attach();
  EXPECT_EQ(head->m_overridematrix, nullptr);

  ASSERT_TRUE(aim.Bind(m.get(), "@Bone_he"));
  EXPECT_EQ(aim.node, head);
  head->m_overridematrix = nullptr;
  aim.Attach();
  EXPECT_EQ(head->m_overridematrix, &aim.matrix);

  // z limited to +-0.5 at 0.1 per frame unit; x never given limits.
  aim.zAngle().minAngle = -0.5f;
  aim.zAngle().maxAngle = 0.5f;
  aim.zAngle().speed = 0.1f;
  aim.xAngle().speed = 0.1f;
  aim.zAngle().targetAngle = 2.0f;
  aim.xAngle().targetAngle = 1.0f;
  for (int i = 0; i < 8; ++i) {
    m->m_age += 1.0f;
    aim.Update();
  }
  EXPECT_NEAR(aim.zAngle().angle, 0.5f, 1e-6f);
  EXPECT_EQ(aim.xAngle().angle, 0.0f);
  // The matrix is the rotation about z: rows (cos, -sin), (sin, cos).
  EXPECT_NEAR(aim.matrix.m[0], std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(aim.matrix.m[1], -std::sin(0.5f), 1e-6f);
  m->m_model = nullptr;
  model->Release(0);
}

TEST(FamilyCHeadAim, YawFromAPointAheadAndPitch) {
  // Facing 0 looks along -y: a target straight ahead has yaw 0, one to the +x side is on the
  // negative side... measured from a point k ahead.
  EXPECT_NEAR(HeadAimYaw(P(0, -10, 0), 2.0f, 0.0f), 0.0f, 1e-6f);
  const float right = HeadAimYaw(P(10, -10, 0), 0.0f, 0.0f);
  EXPECT_NEAR(std::fabs(right), kPi / 4, 1e-5f);
  // From a point 10 ahead the same target lies straight to the side.
  EXPECT_NEAR(std::fabs(HeadAimYaw(P(10, -10, 0), 10.0f, 0.0f)), kPi / 2, 1e-5f);
  EXPECT_NEAR(HeadAimPitch(P(3, 4, 7), 2.0f), std::atan2(5.0f, 5.0f), 1e-6f);
  EXPECT_NEAR(WrapBearing(3 * kPi), kPi, 1e-5f);
}

// ---- Camera snapshot ----

TEST(FamilyCCameraSnapshot, ReadsTheCameraAndGivesBackWhatItsMoveWouldKeep) {
  monworld::World w;
  ScopedBalanceRows rows;
  rows.Set(static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM), {14, 20, 40, 1.5f, 0.5f, -30, 60, 0, 0.5f});
  CameraGameplayState& p = w.scene()->sceneCamera.play;
  p.distance = 8.0f;
  p.basePitch = 12.0f;
  p.fov = 55.0f;
  p.lookHeightMax = 1.7f;
  p.lookHeightMin = 0.7f;

  CameraParamSnapshot s;
  s.Capture(w.context());
  EXPECT_EQ(s.context, w.context());
  EXPECT_EQ(s.camera, &p);
  EXPECT_EQ(s.distance, 8.0f);
  EXPECT_EQ(s.pitch, 12.0f);
  EXPECT_EQ(s.viewAngle, 55.0f);
  EXPECT_NEAR(s.heightAdd, 0.2f, 1e-6f);

  // Started back with these values, the move ends where the camera already is.
  CameraStartMove(&w.scene()->sceneCamera, 30.0f, 1, s.distance, s.viewAngle, s.pitch, s.heightAdd);
  EXPECT_NEAR(p.move.end[kMoveLookMax], 1.7f, 1e-6f);
  EXPECT_EQ(p.move.end[kMoveDistance], 8.0f);

  p.distance = 6.0f;
  p.lookHeightMax = 1.5f;
  s.Refresh();
  EXPECT_EQ(s.distance, 6.0f);
  EXPECT_EQ(s.heightAdd, 0.0f);

  // Without a balance row nothing is taken off.
  rows.Unpublish();
  s.Refresh();
  EXPECT_EQ(s.heightAdd, 1.5f);

  // Without a scene the values stay.
  CameraParamSnapshot none;
  none.distance = 3.0f;
  auto empty = std::make_unique<GameContext>();
  none.Capture(empty.get());
  EXPECT_EQ(none.distance, 3.0f);
  none.Capture(nullptr);
  EXPECT_EQ(none.distance, 3.0f);
}

// ---- Work variables and bearings ----

TEST(FamilyCWork, IntegerReadsRoundFloatsHalfAwayFromZero) {
  monworld::World w;
  auto m = MakeBoss(P(0, 0, 0), 0.0f);
  const std::vector<std::pair<float, int32_t>> cases = {{2.5f, 3}, {-2.5f, -3}, {2.49f, 2}, {-0.4f, 0}};
  for (const auto& [f, i] : cases) {
    CMonsCommon_C::SetWorkFloat(m.get(), 30, f);
    EXPECT_EQ(CMonsCommon_C::WorkInt(m.get(), 30), i) << f;
    EXPECT_EQ(CMonsCommon_C::WorkFloat(m.get(), 30), f);
  }
  CMonsCommon_C::SetWorkInt(m.get(), 46, -1);
  EXPECT_EQ(CMonsCommon_C::GetHeadAimMode(m.get()), -1);
  CMonsCommon_C::SetWorkInt(m.get(), 47, 2);
  EXPECT_EQ(m->GetHeadAimMode(), 2);
  EXPECT_EQ(CMonsCommon_C::WorkInt(m.get(), 9999), 0);

  // Bearing: 0 ahead (-y), pi/2 magnitude to the sides, wrapped into -pi..pi behind.
  aiworld::AiChr* o = w.Add(1, P(0, -5, 0));
  EXPECT_NEAR(CMonsCommon_C::BearingTo(m.get(), o), 0.0f, 1e-6f);
  o->m_pos = P(0, 5, 0);
  EXPECT_NEAR(std::fabs(CMonsCommon_C::BearingTo(m.get(), o)), kPi, 1e-5f);
  o->m_pos = P(5, 0, 0);
  const float side = CMonsCommon_C::BearingTo(m.get(), o);
  o->m_pos = P(-5, 0, 0);
  EXPECT_NEAR(side, -CMonsCommon_C::BearingTo(m.get(), o), 1e-5f);
  EXPECT_NEAR(std::fabs(side), kPi / 2, 1e-5f);
  EXPECT_EQ(CMonsCommon_C::BearingTo(m.get(), nullptr), 0.0f);
}

}  // namespace
}  // namespace family_c_test
