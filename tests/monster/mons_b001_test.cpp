#include "monster/mons_b001.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/boss_fixture.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "player/camera.h"
#include "support/monster_world.h"

namespace mons_b001_test {
namespace {

using namespace BOSS_B001;
using bossfix::Recording;
using bossfix::Tree;
using monworld::P;

using Boss = Recording<CMonsB001>;
using Target = Recording<CCharMgr>;

const char* const kLasers[] = {"Null_L_lezer1",   "Null_R_lezer1",   "Null_L_lezer2_1", "Null_L_lezer2_2",
                               "Null_L_lezer2_3", "Null_R_lezer2_1", "Null_R_lezer2_2", "Null_R_lezer2_3"};

class B001 : public testing::Test {
 protected:
  void SetUp() override { Build(); }
  void TearDown() override { Clear(); }

  void Build() {
    model_ = std::make_unique<Tree>("b001");
    for (int32_t i = 0; i < 8; ++i) model_->Add(kLasers[i], P(i < 4 ? -2.0f : 2.0f, -3, 4));
    boss_ = Add<Boss>(4, P(0, 0, 0));
    boss_->m_model = &model_->root;
    boss_->m_baseMaxHp = boss_->m_baseHp = 1000.0f;
    target_ = Add<Target>(1, P(0, -20, 0));
  }
  void Clear() {
    for (CCharMgr* c : chars_) {
      c->m_model = nullptr;
      delete c;
    }
    chars_.clear();
    model_.reset();
  }

  template <class T>
  T* Add(int32_t kind, Vec4 pos) {
    T* c = new T();
    TCMemMgr::Add(&GamePool(kPoolArgBs), c);
    chars_.push_back(c);
    c->m_kind = kind;
    c->m_registered = 1;
    c->SetPosV(&pos);
    c->m_frameFactor = 1.0f;
    return c;
  }

  void Start(int32_t level) {
    BeginMonsterAI(boss_, 1);
    boss_->m_difficultyLevel = boss_->m_levelSigned = level;
    boss_->m_levelNonNeg = boss_->m_levelClamped = level < 0 ? 0 : level;
  }

  // The matrix step: each laser node's rotation is its override matrix.
  void PoseLasers() {
    for (int32_t i = 0; i < 8; ++i) {
      CNode* n = boss_->m_laserNodes[i];
      if (!n) continue;
      for (int32_t k = 0; k < 12; ++k) n->m_worldmatrix.m[k] = boss_->m_laserMatrices[i].m[k];
    }
  }

  // The largest angle between a laser's direction (its second axis negated) and the target
  // raised by 1.5.
  float WorstLaserError() const {
    float worst = 0.0f;
    for (CNode* n : boss_->m_laserNodes) {
      const float* w = n->m_worldmatrix.m;
      const float vx = -w[4], vy = -w[5], vz = -w[6];
      const float gx = target_->m_pos.x - w[12], gy = target_->m_pos.y - w[13], gz = target_->m_pos.z + 1.5f - w[14];
      const float c = (vx * gx + vy * gy + vz * gz) /
                      (std::sqrt(vx * vx + vy * vy + vz * vz) * std::sqrt(gx * gx + gy * gy + gz * gz));
      worst = std::max(worst, std::acos(std::clamp(c, -1.0f, 1.0f)));
    }
    return worst;
  }

  monworld::World world_;
  std::vector<CCharMgr*> chars_;
  std::unique_ptr<Tree> model_;
  Boss* boss_ = nullptr;
  Target* target_ = nullptr;
};

// A scripted fight in an open arena at low HP: no ray hits, so the first think queues the
// rage pair and starts #15 ("ANI_UNI1"), the next takes #11 ("ANI_ATK5"), and the rage pair is
// not queued again; later picks never repeat the action just taken.
TEST_F(B001, OpenArenaAtLowHpQueuesTheRagePair) {
  Start(0);
  boss_->m_baseHp = 400.0f;  // ratio 0.4 <= 0.51
  const B001Space sp = boss_->B001MeasureSpace();
  EXPECT_EQ(sp.ahead, 1e8f);
  EXPECT_EQ(sp.behind, 1e8f);
  EXPECT_EQ(sp.sidePlus, 1e8f);
  EXPECT_EQ(sp.sideMinus, 1e8f);

  std::vector<int32_t> trace;
  std::vector<std::string> motions;
  for (int32_t frame = 0; frame < 12; ++frame) {
    // The target circles at distance 10.
    target_->m_pos = P(10.0f * std::sin(0.3f * frame), -10.0f * std::cos(0.3f * frame), 0);
    bossfix::Aim(boss_, target_);
    boss_->Think();
    EXPECT_EQ(boss_->m_mon.waitTime, 0.0f) << "act commands leave no wait";
    trace.push_back(boss_->m_act.actNo);
    motions.push_back(boss_->Current());
    boss_->AITick();
  }
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0], 15);
  EXPECT_EQ(motions[0], "ANI_UNI1");
  EXPECT_EQ(trace[1], 11);
  EXPECT_EQ(motions[1], "ANI_ATK5");
  EXPECT_EQ(boss_->m_rageQueued, 1);
  for (size_t i = 2; i < trace.size(); ++i) {
    EXPECT_NE(trace[i], 15) << "frame " << i;
    if (trace[i - 1] != 2 && trace[i - 1] != 0) { EXPECT_NE(trace[i], trace[i - 1]) << "frame " << i; }
  }
}

// With act word 2 set the rage pair is queued again at every low-HP think; without a target
// nothing can be drawn and the default turn or wait starts.
TEST_F(B001, ActWordTwoRequeuesAndNoTargetFallsBackToTheDefault) {
  Start(1);
  boss_->m_baseHp = 100.0f;
  boss_->m_ms.actWords[1] = 2;
  bossfix::Aim(boss_, target_);
  boss_->Think();
  EXPECT_EQ(boss_->m_act.actNo, 15);
  boss_->Think();
  EXPECT_EQ(boss_->m_act.actNo, 15) << "queued afresh ahead of #11";

  boss_->m_baseHp = 1000.0f;
  boss_->m_queueCount = 0;  // #11 is still queued
  boss_->m_target = nullptr;
  boss_->m_refBearing = 1.0f;
  boss_->Think();
  EXPECT_EQ(boss_->m_act.actNo, 0);
  EXPECT_EQ(boss_->m_defaultAction, 3);
  boss_->m_refBearing = 0.1f;
  boss_->Think();
  EXPECT_EQ(boss_->m_act.actNo, 0);
  EXPECT_EQ(boss_->m_defaultAction, 2);
}

// The laser nodes turn toward the target raised by 1.5 a slerp step each frame; the higher the
// difficulty, the faster they close.
TEST_F(B001, LaserNodesCloseOnTheTarget) {
  int32_t framesToClose[3] = {};
  for (int32_t level = 0; level <= 2; ++level) {
    SCOPED_TRACE(level);
    Clear();
    Build();
    Start(level);
    target_->m_pos = P(12, -6, 0);
    bossfix::Aim(boss_, target_);
    for (CNode* n : boss_->m_laserNodes) ASSERT_NE(n, nullptr);
    PoseLasers();
    float before = WorstLaserError();
    ASSERT_GT(before, 0.5f);
    int32_t frame = 0;
    for (; frame < 400 && WorstLaserError() > 0.02f; ++frame) {
      boss_->AITick();
      PoseLasers();
      const float now = WorstLaserError();
      EXPECT_LE(now, before + 1e-4f) << "frame " << frame;
      before = now;
    }
    EXPECT_LT(WorstLaserError(), 0.02f);
    framesToClose[level] = frame;
  }
  EXPECT_GT(framesToClose[0], framesToClose[1]);
  EXPECT_GT(framesToClose[1], framesToClose[2]);
}

// The camera steering runs only for the registered boss with a saved pitch; a request of the
// motion scripts is taken over and eased toward.
TEST_F(B001, CameraFollowsTheRequestOnlyWithASavedPitch) {
  SceneCamera* cam = SceneCameraOf(world_.scene());
  ASSERT_NE(cam, nullptr);
  cam->scene = world_.scene();
  cam->play.basePitch = 0.0f;
  Start(0);
  world_.context()->registeredBoss = boss_;
  boss_->m_camera.request = BossCameraRequest{10.0f, 30.0f, 1.0f, 2.0f};
  SteerBossCamera(boss_, &boss_->m_camera);
  EXPECT_EQ(cam->play.basePitch, 0.0f) << "never set: no steering";
  EXPECT_EQ(boss_->m_camera.request.time, 10.0f);

  boss_->m_camera.saved = BossCameraValues{20.0f, 5.0f, 4.0f};
  cam->play.basePitch = 20.0f;
  cam->play.lookHeightMax = 5.0f;
  cam->play.lookHeightMin = 4.0f;
  SteerBossCamera(boss_, &boss_->m_camera);
  EXPECT_EQ(boss_->m_camera.request.time, 0.0f);
  EXPECT_FLOAT_EQ(boss_->m_camera.playing.time, 9.0f);
  EXPECT_FLOAT_EQ(cam->play.basePitch, 20.0f + (30.0f - 20.0f) * 0.15f);
  EXPECT_FLOAT_EQ(cam->play.lookHeightMax, 5.0f + (3.5f - 5.0f) * 0.03f);
  EXPECT_FLOAT_EQ(cam->play.zoomOutDelay, -1.0f);

  world_.context()->registeredBoss = nullptr;
  const float pitch = cam->play.basePitch;
  SteerBossCamera(boss_, &boss_->m_camera);
  EXPECT_EQ(cam->play.basePitch, pitch) << "not the registered boss";
}

}  // namespace
}  // namespace mons_b001_test
