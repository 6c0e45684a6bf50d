#include "monster/family_z.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/screen_fade.h"
#include "model/node.h"
#include "support/monster_world.h"

namespace family_z_test {
namespace {

using monworld::MotionIdOf;
using monworld::World;
using mapworld::P;

// A boss of the family that records the motions asked of it by id.
class TestBoss : public CBossSAI_Z {
 public:
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    requested.push_back(motion);
    m_anim[0].currentMotion = motion;
    return 1;
  }
  int32_t SetMainMotionByName(const char*, int32_t, int32_t) override { return 1; }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  std::vector<int32_t> requested;
};

TestBoss* AddBoss(std::vector<std::unique_ptr<TestBoss>>* keep, Vec4 pos) {
  keep->push_back(std::make_unique<TestBoss>());
  TestBoss* b = keep->back().get();
  b->m_kind = 4;
  b->m_frameFactor = 1.0f;
  b->m_baseMaxHp = b->m_baseHp = 100.0f;
  b->SetPosV(&pos);
  return b;
}

// ---- Bone controllers ----

struct AxisCase {
  const char* what;
  BoneAxis start;
  int32_t updates;
  float angle, speed, acceleration;
};

// Each case runs on each of the three axes; the matrix must be the single rotation about
// that axis by the resulting angle.
TEST(FamilyZBones, AxesStepTowardTheirClampedTargetPerAxis) {
  const AxisCase cases[] = {
      {"limits both 0 stay at 0", {0, 0, 0, 0.5f, 0.5f, 0, 1.0f}, 5, 0.0f, 0.5f, 0.0f},
      {"acceleration 0 keeps the speed", {0, -2, 2, 0.1f, 0.5f, 0, 1.0f}, 3, 0.3f, 0.1f, 0.0f},
      {"speed 0 never moves", {0, -2, 2, 0, 0, 0, 1.0f}, 5, 0.0f, 0.0f, 0.0f},
      {"acceleration reaches the target speed", {0, -2, 2, 0, 0.3f, 0.2f, 2.0f}, 2, 0.5f, 0.3f, 0.0f},
      {"acceleration slows down too", {0, -2, 2, 0.5f, 0.1f, 0.1f, 2.0f}, 1, 0.4f, 0.4f, 0.1f},
      {"target beyond the maximum stops there", {0, -1, 1, 0.4f, 0.4f, 0, 3.0f}, 4, 1.0f, 0.4f, 0.0f},
      {"target below the minimum stops there", {0, -0.5f, 1, 0.4f, 0.4f, 0, -3.0f}, 4, -0.5f, 0.4f, 0.0f},
      {"lands exactly on the goal", {0.95f, -2, 2, 0.1f, 0.1f, 0, 1.0f}, 1, 1.0f, 0.1f, 0.0f},
  };
  World w;
  for (int32_t axis = 0; axis < 3; ++axis) {
    for (const AxisCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "axis " << axis << ": " << c.what);
      monworld::TestMonster* m = w.AddMonster(P(0, 0, 0));
      BoneAngleController bone;
      ASSERT_TRUE(bone.Init(m, nullptr));
      bone.axes[axis] = c.start;
      for (int32_t i = 0; i < c.updates; ++i) {
        m->m_age += 1.0f;
        bone.Update();
      }
      EXPECT_FLOAT_EQ(bone.step, 1.0f);
      EXPECT_NEAR(bone.axes[axis].angle, c.angle, 1e-5f);
      EXPECT_NEAR(bone.axes[axis].speed, c.speed, 1e-5f);
      EXPECT_NEAR(bone.axes[axis].acceleration, c.acceleration, 1e-5f);
      for (int32_t other = 0; other < 3; ++other)
        if (other != axis) {
          EXPECT_EQ(bone.axes[other].angle, 0.0f);
        }
      // Row-major rotation about y, x or z.
      const float co = std::cos(bone.axes[axis].angle), si = std::sin(bone.axes[axis].angle);
      float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      if (axis == 0) want[0] = co, want[2] = si, want[8] = -si, want[10] = co;
      if (axis == 1) want[5] = co, want[6] = -si, want[9] = si, want[10] = co;
      if (axis == 2) want[0] = co, want[1] = -si, want[4] = si, want[5] = co;
      for (int32_t k = 0; k < 16; ++k) EXPECT_NEAR(bone.matrix.m[k], want[k], 1e-5f) << k;
    }
  }
}

TEST(FamilyZBones, TheStepIsTheRunningTimeSinceTheLastUpdate) {
  World w;
  monworld::TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_age = 10.0f;
  BoneAngleController bone;
  bone.Init(m, "");
  EXPECT_EQ(bone.lastClock, 10.0f);
  bone.axes[1] = BoneAxis{0, -3, 3, 0.1f, 0.1f, 0, 3.0f};
  m->m_age = 12.5f;
  bone.Update();
  EXPECT_FLOAT_EQ(bone.step, 2.5f);
  EXPECT_NEAR(bone.axes[1].angle, 0.25f, 1e-6f);
  bone.Update();  // no time passed: no movement
  EXPECT_EQ(bone.step, 0.0f);
  EXPECT_NEAR(bone.axes[1].angle, 0.25f, 1e-6f);
}

TEST(FamilyZBones, InitBindsTheNamedNodeAndAMissingBoneStillComputes) {
  World w;
  monworld::TestMonster* m = w.AddMonster(P(0, 0, 0));
  std::unique_ptr<CNode> root(new CNode());
  root->Init();
  CNode* hip = root->AddChild("Bone_hip");
  CNode* neck = hip->AddChild("Bone_neck_01");
  neck->m_flags |= 0x4000;
  m->m_model = root.get();

  BoneAngleController byName, byPrefix, missing, none;
  EXPECT_TRUE(byName.Init(m, "Bone_hip"));
  EXPECT_EQ(byName.node, hip);
  EXPECT_EQ(hip->m_overridematrix, &byName.matrix);
  EXPECT_TRUE(byPrefix.Init(m, "@Bone_neck"));
  EXPECT_EQ(byPrefix.node, neck);
  EXPECT_EQ(neck->m_flags & 0x4000u, 0u);  // not enabled after Init
  EXPECT_FALSE(missing.Init(m, "Bone_tail"));
  EXPECT_EQ(missing.node, nullptr);
  EXPECT_TRUE(none.Init(m, nullptr));
  EXPECT_FALSE(byName.Init(m, "@Bone_none"));

  // Identity after Init; the unbound controller still turns.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(missing.matrix.m[k], k % 5 == 0 ? 1.0f : 0.0f);
  missing.axes[2] = BoneAxis{0, -3, 3, 0.5f, 0.5f, 0, 0.5f};
  m->m_age += 1.0f;
  missing.Update();
  EXPECT_NEAR(missing.matrix.m[0], std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(missing.matrix.m[4], std::sin(0.5f), 1e-6f);
  m->m_model = nullptr;
  root->Release(0);
}

// ---- Mixin operations ----

TEST(FamilyZMixin, TickActionTimersSkipsTheCurrentAndDoesNotClamp) {
  World w;
  monworld::TestMonster* m = w.AddMonster(P(0, 0, 0));
  m->m_frameFactor = 0.75f;
  float timers[5] = {10.0f, 0.5f, 0.0f, -2.0f, 3.0f};
  CMonsCommon_Z::TickActionTimers(m, 4, timers, 5);
  EXPECT_FLOAT_EQ(timers[0], 9.25f);
  EXPECT_FLOAT_EQ(timers[1], -0.25f);  // below 0 by less than one step
  EXPECT_EQ(timers[2], 0.0f);
  EXPECT_EQ(timers[3], -2.0f);
  EXPECT_EQ(timers[4], 3.0f);  // the current action's
  CMonsCommon_Z::TickActionTimers(m, -1, timers, 2);
  EXPECT_FLOAT_EQ(timers[0], 8.5f);
  EXPECT_FLOAT_EQ(timers[1], -0.25f);
}

// A battle-voice table of played flags and a recorder of the lines queued.
struct Voices {
  std::map<int32_t, int32_t> playedFlag;  // line id -> flag index
  std::vector<int32_t> played;
  static Voices*& Current() {
    static Voices* current = nullptr;  // test-only: the table the service reads
    return current;
  }
  Voices() {
    Current() = this;
    MonsterServices& s = GetMonsterArea().services;
    s.playActVoice = [](int32_t id, bool, int32_t) {
      Current()->played.push_back(id);
      return true;
    };
    s.actVoicePlayedFlag = [](int32_t id) {
      auto it = Current()->playedFlag.find(id);
      return it == Current()->playedFlag.end() ? -1 : it->second;
    };
  }
  ~Voices() { Current() = nullptr; }
};

TEST(FamilyZMixin, PlayActVoiceOncePlaysEachLineOnceAndNotInDefence) {
  World w;
  Voices v;
  v.playedFlag = {{190, 700}, {191, 0}, {192, 20000}};
  GameContext* c = w.context();

  CMonsCommon_Z::PlayActVoiceOnce(190);
  c->gameFlags[700] = 1;  // the voice service stamps the played flag
  CMonsCommon_Z::PlayActVoiceOnce(190);
  EXPECT_EQ(v.played, (std::vector<int32_t>{190}));

  // Flags outside 1-19999 and missing rows do not block.
  c->gameFlags[0] = 1;
  CMonsCommon_Z::PlayActVoiceOnce(191);
  CMonsCommon_Z::PlayActVoiceOnce(192);
  CMonsCommon_Z::PlayActVoiceOnce(199);
  EXPECT_EQ(v.played, (std::vector<int32_t>{190, 191, 192, 199}));

  // Nothing while the wave-defence mode runs.
  w.StartWave(2);
  CMonsCommon_Z::PlayActVoiceOnce(195);
  EXPECT_EQ(v.played.size(), 4u);
  GetMonsterArea().services.playActVoice = nullptr;  // no voice service: nothing, no crash
  w.scene()->interceptBattle = nullptr;
  CMonsCommon_Z::PlayActVoiceOnce(196);
  EXPECT_EQ(v.played.size(), 4u);
}

TEST(FamilyZMixin, TheTimePairNeverGoesNegative) {
  World w;
  monworld::TestMonster* m = w.AddMonster(P(0, 0, 0));
  CMonsCommon_Z z;
  m->m_age = 5.0f;
  z.StartZClock(m);
  EXPECT_EQ(z.m_zLastClock, 5.0f);
  m->m_age = 7.0f;
  z.StepZClock(m);
  EXPECT_EQ(z.m_zFrameElapsed, 2.0f);
  m->m_age = 1.0f;  // the clock went back
  z.StepZClock(m);
  EXPECT_EQ(z.m_zFrameElapsed, 0.0f);
  EXPECT_EQ(z.m_zLastClock, 1.0f);
}

// ---- The boss base ----

TEST(FamilyZBoss, TurnToTargetAimsAtTheTargetAndLeavesAnOnTopTargetAlone) {
  World w;
  std::vector<std::unique_ptr<TestBoss>> keep;
  TestBoss* b = AddBoss(&keep, P(0, 0, 0));
  b->SetupAfterLoad();
  ASSERT_EQ(b->m_waitSlot.motionId, MotionIdOf("ANI_WAIT"));
  b->m_action = 2;
  b->m_aiTimer = 7.0f;
  b->m_actionYaw = 0.3f;
  b->m_lookTimer = 4.0f;
  b->m_toRef = Vec4{0, 0, 0, 0};
  b->m_refDist2 = 0.0f;
  b->TurnToTarget(20.0f);
  EXPECT_EQ(b->m_action, 2);
  EXPECT_EQ(b->m_aiTimer, 7.0f);
  EXPECT_EQ(b->m_actionYaw, 0.3f);
  EXPECT_EQ(b->m_lookTimer, 4.0f);
  EXPECT_TRUE(b->requested.empty());

  // Target along -y: the yaw that faces it is 0 (the facing is -y at yaw 0).
  b->m_toRef = Vec4{3, 4, 0, 0};
  b->m_refDist2 = 25.0f;
  b->m_yaw = 1.0f;
  b->TurnToTarget(20.0f);
  EXPECT_EQ(b->m_action, 9);
  EXPECT_EQ(b->m_lookTimer, 0.0f);
  EXPECT_EQ(b->m_aiTimer, 20.0f);
  EXPECT_NEAR(b->m_actionYaw, SafeAtan2(-3.0f, -4.0f), 1e-6f);
  EXPECT_TRUE(b->requested.empty());  // still turning: the motion is left alone
  // Already facing it: the wait motion starts once.
  b->m_yaw = b->m_actionYaw + 0.0005f;
  b->m_anim[0].currentMotion = MotionIdOf("ANI_ATK1");
  b->TurnToTarget(20.0f);
  b->TurnToTarget(20.0f);
  EXPECT_EQ(b->requested, (std::vector<int32_t>{MotionIdOf("ANI_WAIT")}));
}

TEST(FamilyZBoss, SetupReadsTheDifficultyAndRegistersAnAreaBoss) {
  World w;
  std::vector<std::unique_ptr<TestBoss>> keep;
  TestBoss* b = AddBoss(&keep, P(0, 0, 0));
  const struct {
    int32_t bits, level;
  } levels[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, -1}, {7, -1}};
  for (const auto& l : levels) {
    w.context()->gameFlags[504] = l.bits;
    b->SetupAfterLoad();
    EXPECT_EQ(b->m_difficulty, l.level) << l.bits;
  }
  EXPECT_EQ(b->m_mon.waitTime, 90.0f);
  EXPECT_EQ(w.context()->registeredBoss, nullptr);
  b->m_isAreaBoss = 1;
  b->SetupAfterLoad();
  EXPECT_EQ(w.context()->registeredBoss, b);
  w.context()->registeredBoss = nullptr;
}

TEST(FamilyZBoss, BehaveHoldsInDefenceAndForcesPhaseFiveOutsideBattle) {
  World w;
  std::vector<std::unique_ptr<TestBoss>> keep;
  TestBoss* b = AddBoss(&keep, P(0, 0, 0));
  b->m_ani.wait = MotionIdOf("ANI_WAIT");
  // An interception holds the boss in its wait motion before anything starts.
  w.StartWave(2);
  EXPECT_EQ(b->Behave(), 1);
  EXPECT_EQ(b->requested, (std::vector<int32_t>{MotionIdOf("ANI_WAIT")}));
  EXPECT_EQ(b->m_mon.aiStarted, 0);
  // Between waves it runs: the first step starts the AI (phase 6 for an area boss).
  w.StartWave(9);
  b->m_isAreaBoss = 1;
  EXPECT_EQ(b->Behave(), 0);
  EXPECT_EQ(b->m_mon.aiStarted, 1);
  EXPECT_EQ(b->m_aiState, 6);
  EXPECT_EQ(w.context()->registeredBoss, b);
  w.context()->registeredBoss = nullptr;
  w.scene()->interceptBattle = nullptr;
  // With its own AI and out of battle the boss is forced into phase 5 (kind bit 8 ends the
  // character's own step at once, which would take the phase on).
  b->m_kind = 4 | 8;
  b->m_ms.settings.ownAi = 1;
  b->m_aiState = 2;
  EXPECT_EQ(b->Behave(), 1);
  EXPECT_EQ(b->m_aiState, 5);
  b->m_ms.settings.ownAi = 0;
  b->m_aiState = 2;
  b->Behave();
  EXPECT_EQ(b->m_aiState, 2);
}

struct FadeCase {
  float level;
  int32_t frames, kind;
  bool released;
};

TEST(FamilyZBoss, DieReleasesTheRegistrationOnlyWhenTheFadeHasComeToRest) {
  const FadeCase cases[] = {
      {30, 30, 1, true},   {29, 30, 1, false}, {30, 30, 4, false}, {0, 30, 6, true},  {0, 30, 10, true},
      {0, 0, 1, false},    {0, 30, 2, false},  {5, 30, 6, false},  {0, 0, 6, true},   {30, 30, 10, true},
      {31, 30, 1, false},
  };
  World w;
  std::vector<std::unique_ptr<TestBoss>> keep;
  TestBoss* b = AddBoss(&keep, P(0, 0, 0));
  monworld::TestMonster* registered = w.AddMonster(P(5, 0, 0));
  GameContext* c = w.context();
  for (const FadeCase& f : cases) {
    SCOPED_TRACE(testing::Message() << f.level << " " << f.frames << " " << f.kind);
    c->registeredBoss = registered;
    c->sceneState = 0x4;
    c->fade.level = f.level;
    c->fade.frames = f.frames;
    c->fade.kind = f.kind;
    b->m_baseHp = 0.0f;
    b->m_dyingTime = 20.0f;
    b->DieStepZ();
    EXPECT_EQ(c->registeredBoss == nullptr, f.released);
  }
  // Not before the death timer has reached 20, nor without one of the state bits.
  c->fade = ScreenFade{};
  c->fade.level = c->fade.frames = 30;
  c->fade.kind = 1;
  for (auto [timer, state] : {std::pair{19.0f, 0x4u}, std::pair{25.0f, 0x200u}}) {
    c->registeredBoss = registered;
    c->sceneState = state;
    b->m_dyingTime = timer;
    b->DieStepZ();
    EXPECT_EQ(c->registeredBoss, registered) << timer;
  }
  c->registeredBoss = nullptr;
}

TEST(FamilyZBoss, DieAnswersOnlyDuringAWaveDefenceBattleAndEndsTheFraming) {
  World w;
  std::vector<std::unique_ptr<TestBoss>> keep;
  TestBoss* b = AddBoss(&keep, P(0, 0, 0));
  b->m_baseHp = 0.0f;
  b->m_dyingTime = 30.0f;  // the death fade has ended: the character's death step answers 1
  SceneCamera& cam = w.scene()->sceneCamera;
  cam.framingMode = 2;
  cam.controlModeOverride = 3;
  EXPECT_EQ(b->DieStepZ(), 0);  // no battle
  EXPECT_EQ(cam.framingMode, 0);
  EXPECT_EQ(cam.controlModeOverride, -1);
  w.StartWave(2);
  EXPECT_EQ(b->DieStepZ(), 1);
  w.StartWave(9);  // between waves
  EXPECT_EQ(b->DieStepZ(), 0);
  // While a boss stays registered the framing is kept.
  w.StartWave(2);
  monworld::TestMonster* other = w.AddMonster(P(5, 0, 0));
  w.context()->registeredBoss = other;
  cam.framingMode = 1;
  EXPECT_EQ(b->DieStepZ(), 1);
  EXPECT_EQ(cam.framingMode, 1);
  w.context()->registeredBoss = nullptr;
  cam.framingMode = 0;
}

}  // namespace
}  // namespace family_z_test
