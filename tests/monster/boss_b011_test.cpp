#include "monster/boss_b011.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_camera.h"
#include "game/script_run_sets.h"
#include "monster/b011_internal.h"
#include "support/b011_arena.h"

namespace boss_b011_test {
namespace {

using b011arena::Arena;
using b011arena::P;

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

TEST(B011StageFlags, FollowThePartsAndArePublished) {
  struct Case {
    const char* what;
    std::vector<int32_t> down;
    uint32_t want;  // of the part bits 0x3C0F
  };
  const Case cases[] = {
      {"nothing down", {}, 0},
      {"root weak point", {6}, 0x1},
      {"lights and candles, root alive: bean opens", {10, 11, 12, 13}, 0x2 | 0x3C00},
      {"the whole lower level", {6, 10, 11, 12, 13}, 0x3 | 0x3C00},
      {"bean: chain opens", {8}, 0x4},
      {"chain: upper level", {7}, 0x8},
  };
  for (const Case& c : cases) {
    Arena a;
    for (int32_t i : c.down) a.Down({i});
    a.Step();
    EXPECT_EQ(a.boss->m_stageFlags & 0x3C0Fu, c.want) << c.what;
    EXPECT_EQ(MGetWorkInt(a.boss.get(), 60), static_cast<int32_t>(a.boss->m_stageFlags)) << c.what;
    const bool beanOpen = (a.ShapeFlags(kB011PartBean) & 0x1200u) == 0x200u;
    EXPECT_EQ(beanOpen, (c.want & 0x2u) != 0) << c.what;
    const bool chainOpen = (a.ShapeFlags(kB011PartChain) & 0x1200u) == 0x200u;
    EXPECT_EQ(chainOpen, (c.want & 0x4u) != 0) << c.what;
    // Arms crossed with the walls up: the needles stay closed.
    EXPECT_EQ(a.boss->m_stageFlags & kB011ArmsOpen, 0u) << c.what;
    EXPECT_EQ(a.ShapeFlags(0) & 0x1200u, 0x1000u) << c.what;
  }
}

TEST(B011StageFlags, HpIsTheSumOfTheEightCountedParts) {
  Arena a;
  a.parts[0]->m_baseHp = 5.0f;  // a needle: not counted
  a.parts[6]->m_baseHp = 40.0f;
  a.Step();
  // Parts 7, 8, 10-13 at 100, part 6 at 40, part 9 at 1000.
  EXPECT_FLOAT_EQ(a.boss->GetHP(), 6 * 100.0f + 40.0f + 1000.0f);
}

TEST(B011StageFlags, TheChainFallQueuesTheUpperEventOnce) {
  Arena a;
  a.Down({7});
  a.Step(4);
  ScriptCallQueue& q = a.w.context()->objects->callQueue;
  ASSERT_EQ(q.count, 1);
  EXPECT_STREQ(q.texts[q.read], "mp4999:direct_upper");
  EXPECT_NE(a.boss->m_stageFlags & kB011UpperQueued, 0u);
  EXPECT_EQ(MGetWorkInt(a.boss.get(), 48), 2);
  EXPECT_EQ(a.boss->Count("ANI_UNI11"), 1);
}

TEST(B011Reactions, EveryLightFallPlaysItsMotionOnce) {
  Arena a;
  a.Down({10});
  a.Step();
  // The tracking writes the mailbox before the reaction reads it.
  EXPECT_EQ(MGetWorkInt(a.boss.get(), 46), 1);
  EXPECT_EQ(a.boss->Count("ANI_UNI1"), 1);
  a.Down({11});
  a.Step(3);
  EXPECT_EQ(a.boss->Count("ANI_UNI1"), 1);
  EXPECT_EQ(a.boss->Count("ANI_UNI2"), 1);
}

TEST(B011Reactions, CandlesGoOutWhenDownAndRelightWhenUp) {
  Arena a;
  CNode* candle = a.Node("Mesh_L_candle_weak");
  MPlayNodeClip(candle, "on", "keep_on");
  candle->m_frame = 15.0f;  // inside "keep_on"
  a.Down({12});
  a.Step();
  EXPECT_EQ(a.ClipOf("Mesh_L_candle_weak"), "off");
  ASSERT_FALSE(a.w.rec.effects.empty());
  EXPECT_EQ(a.w.rec.effects.back(), 1000);
  EXPECT_TRUE(Has(a.boss->slotMotions, "2:ANI_SUB_EFX"));
  // The event byte stays set: the candle does not come back on its own.
  a.Step(3);
  EXPECT_EQ(a.ClipOf("Mesh_L_candle_weak"), "off");

  // The right candle plays "off" while it stands: it is lit again, healed and re-armed.
  CNode* right = a.Node("Mesh_R_candle_weak");
  MPlayNodeClip(right, "off");
  a.parts[13]->m_baseHp = 50.0f;
  CharAtariClearOwnFlags(a.parts[13], 0x201u);
  a.Step();
  EXPECT_EQ(a.ClipOf("Mesh_R_candle_weak"), "on");
  EXPECT_FLOAT_EQ(a.parts[13]->m_baseHp, 100.0f);
  EXPECT_EQ(a.ShapeFlags(13) & 0x1201u, 0x201u);
}

TEST(B011Needles, WrongNeedleHintVoiceComesOnceAfterThirtyOneHits) {
  Arena a;
  a.CrossArms(false);
  a.WallsOff();
  a.Step();
  a.boss->m_weakNeedle = 2;
  CCharMgr* weak = a.parts[static_cast<size_t>(kB011NeedlePart[2])];
  CCharMgr* wrong = a.parts[static_cast<size_t>(kB011NeedlePart[4])];
  for (int32_t i = 0; i < 40; ++i) {
    ++weak->m_hitCount;
    a.Step();
  }
  EXPECT_EQ(a.boss->m_wrongNeedleHits, 0);
  for (int32_t i = 0; i < 30; ++i) {
    ++wrong->m_hitCount;
    a.Step();
  }
  EXPECT_TRUE(a.actVoices.empty());
  ++wrong->m_hitCount;
  a.Step();
  EXPECT_EQ(a.actVoices, std::vector<int32_t>{45});
  for (int32_t i = 0; i < 10; ++i) {
    ++wrong->m_hitCount;
    a.Step();
  }
  EXPECT_EQ(a.actVoices.size(), 1u);
  // The weak needle is published while the phase runs.
  EXPECT_NE(a.boss->m_stageFlags & (kB011WeakNeedle0 << 2), 0u);
}

TEST(B011Needles, WeakNeedleTakesHalfDefenceTheOthersTenfold) {
  Arena a;
  LevelStatus s = BaseStatus(a.boss.get());
  s.defence = 40.0f;
  StoreBaseStatus(a.boss.get(), s);
  a.CrossArms(false);
  a.Step(2);  // the arms open in the first step, the weak needle is drawn in the next
  const int32_t weak = a.boss->m_weakNeedle;
  ASSERT_GE(weak, 0);
  ASSERT_LT(weak, 6);
  for (int32_t j = 0; j < 6; ++j) {
    CCharMgr* p = a.parts[static_cast<size_t>(kB011NeedlePart[j])];
    EXPECT_FLOAT_EQ(BaseStatus(p).defence, j == weak ? 20.0f : 400.0f) << j;
    EXPECT_EQ(p->m_markerKind, j == weak ? 1 : 2) << j;
  }
  // A downed weak needle hands the part to another.
  a.parts[static_cast<size_t>(kB011NeedlePart[weak])]->m_baseHp = 0.0f;
  a.Step(2);
  EXPECT_NE(a.boss->m_weakNeedle, weak);
  EXPECT_GE(a.boss->m_weakNeedle, 0);
}

TEST(B011Needles, TheFirstReturnFromAllNeedlesDownForcesAtk13Once) {
  Arena a;
  a.CrossArms(false);
  a.Step();
  for (int32_t round = 0; round < 2; ++round) {
    a.Down({0, 1, 2, 3, 4, 5});
    a.Step();
    EXPECT_EQ(a.boss->m_needlesAllDown, 1) << round;
    EXPECT_NE(a.boss->m_stageFlags & kB011Needles1Done, 0u) << round;
    for (int32_t i = 0; i < 6; ++i) a.parts[static_cast<size_t>(i)]->m_baseHp = 100.0f;
    a.Step();
    EXPECT_EQ(a.boss->m_forcedAction, round == 0 ? 10 : -1) << round;
    a.boss->m_forcedAction = -1;
  }
}

TEST(B011Camera, ModeFollowsLeaderHeightFloorAndLockOn) {
  Arena a;
  struct Step {
    float z, floor;
    int32_t lockPart;  // -1 none
    int32_t mode;
    float duration, distance, pitch;
  };
  // Climbing with the lock-on on a needle: 0 (29 to 30), 5 above 30, 6 above 44 in 15 frames.
  const Step steps[] = {
      {26, 0, -1, 1, 45, 13, 0},  {29.5f, 0, 0, 0, 45, 13, 4}, {35, 0, 0, 5, 45, 23, 12},
      {45, 0, 0, 6, 15, 13, 4},   {35, 0, 0, 5, 40, 23, 12},   {35, 0, 9, 7, 45, 13, 4},
      {10, 0, 8, 2, 60, 25, 4},   {10, 6, 8, 3, 75, 18, 4},    {10, 2, 8, 2, 75, 25, 4},
  };
  SceneCamera& cam = a.w.scene()->sceneCamera;
  for (const Step& s : steps) {
    Vec4 at = P(0, 40, s.z);
    a.leader->SetPosV(&at);
    a.leader->m_groundHeight = s.floor;
    a.w.scene()->lockOnTarget = s.lockPart >= 0 ? a.parts[static_cast<size_t>(s.lockPart)] : nullptr;
    a.Step();
    EXPECT_EQ(a.boss->m_cameraMode, s.mode) << s.z;
    EXPECT_FLOAT_EQ(cam.play.move.duration, s.duration) << s.z;
    EXPECT_FLOAT_EQ(cam.play.move.end[kMoveDistance], s.distance) << s.z;
    EXPECT_FLOAT_EQ(cam.play.move.end[kMovePitch], s.pitch) << s.z;
    EXPECT_FLOAT_EQ(cam.play.move.end[kMoveFov], 60.0f) << s.z;
    // The preset keeps what was sent under the map record's names.
    EXPECT_FLOAT_EQ(a.boss->m_cameraPreset.distance, s.distance) << s.z;
    EXPECT_FLOAT_EQ(a.boss->m_cameraPreset.pitch, s.pitch) << s.z;
    EXPECT_FLOAT_EQ(a.boss->m_cameraPreset.fov, 60.0f) << s.z;
  }
  // The same mode again sends nothing.
  cam.play.move.duration = -7.0f;
  a.Step();
  EXPECT_FLOAT_EQ(cam.play.move.duration, -7.0f);
}

TEST(B011Camera, DownedBossAboveThirtyTakesModeEight) {
  Arena a;
  Vec4 at = P(0, 40, 35);
  a.leader->SetPosV(&at);
  a.Down({6, 7, 8, 9, 10, 11, 12, 13});
  a.boss->m_stageFlags |= kB011BodyHalf;  // part 9 is let fall to 0
  a.Step(2);
  EXPECT_EQ(a.boss->m_cameraMode, 8);
}

TEST(B011AimPoint, LockOnPartsAimAtTheirPoints) {
  Arena a;
  Vec4 base{};
  a.boss->GetAimPoint(&base);
  auto place = [&](int32_t part, Vec4 at) { a.parts[static_cast<size_t>(part)]->SetPosV(&at); };
  place(6, P(0, -5, 3));
  place(9, P(0, -10, 20));
  place(0, P(-6, -8, 25));
  place(7, P(3, 2, 12));
  place(10, P(-8, -2, 6));
  place(12, P(4, -5, 11));
  place(13, P(8, 0, 1));
  struct Case {
    int32_t part;
    Vec4 want;
  };
  // Facing yaw 0: "ahead" is +y here.
  const Case cases[] = {
      {6, P(0, 5, 3)},                                 // 10 ahead of the root
      {7, P(0, 5, 12)},                                // that point at the part's height
      {9, P(0, -5, 20)},                               // 5 ahead of the body
      {0, P(-3, -1.5f, 25)},                           // halfway to 15 ahead of the body
      {10, P(-5, 0.625f, 4.875f)},                     // 37.5 % toward 10 ahead of the root
      {12, P(4 - 1.5f, -5 + 1.875f, 11 - 3.0f)},       // 37.5 % toward 5 ahead of the root
  };
  for (const Case& c : cases) {
    a.w.scene()->lockOnTarget = a.parts[static_cast<size_t>(c.part)];
    Vec4 got{};
    a.boss->GetAimPoint(&got);
    EXPECT_NEAR(got.x, c.want.x, 1e-4f) << c.part;
    EXPECT_NEAR(got.y, c.want.y, 1e-4f) << c.part;
    EXPECT_NEAR(got.z, c.want.z, 1e-4f) << c.part;
  }
  a.w.scene()->lockOnTarget = a.leader;
  Vec4 got{};
  a.boss->GetAimPoint(&got);
  EXPECT_FLOAT_EQ(got.x, base.x);
  EXPECT_FLOAT_EQ(got.y, base.y);
  EXPECT_FLOAT_EQ(got.z, base.z);
}

TEST(B011Choice, EligibilityFollowsStageLevelAndSlots) {
  struct Case {
    const char* what;
    uint32_t flags;
    float leaderZ;
    int32_t level, m7011, m7010;
    std::vector<int32_t> enabled;
  };
  const Case cases[] = {
      {"lower level", 0, 0, 0, 0, 0, {1, 2, 3, 4, 5, 6}},
      {"lower level with M7011 out", 0, 0, 0, 1, 0, {2, 3, 4, 5, 6}},
      {"arms open low", 0x28, 40, 0, 0, 0, {7, 8, 9, 10, 11}},
      {"arms open high", 0x28, 50, 0, 0, 0, {11}},
      {"first needle phase done", 0x68, 40, 0, 0, 0, {7, 8, 9, 11}},
      {"second phase", 0xE8, 40, 0, 0, 0, {7, 8, 9, 10, 11}},
      {"second phase done", 0x1E8, 40, 0, 0, 0, {7, 8, 9, 11}},
      {"three M7010 at level 1", 0x28, 50, 1, 0, 3, {}},
      {"three M7010 at level 0", 0x28, 50, 0, 0, 3, {11}},
  };
  for (const Case& c : cases) {
    Arena a;
    a.boss->m_stageFlags = c.flags;
    a.boss->m_bossLevel = c.level;
    Vec4 at = P(0, 40, c.leaderZ);
    a.leader->SetPosV(&at);
    for (int32_t k = 0; k < c.m7011; ++k) a.boss->m_summonedM7011[k] = a.leader;
    for (int32_t k = 0; k < c.m7010; ++k) a.boss->m_summonedM7010[k] = a.leader;
    a.boss->Think();
    std::vector<int32_t> enabled;
    for (int32_t i = 0; i < kB011Actions; ++i)
      if (a.boss->m_actions.enabled[i]) enabled.push_back(i);
    EXPECT_EQ(enabled, c.enabled) << c.what;
    for (CCharMgr*& m : a.boss->m_summonedM7011) m = nullptr;
    for (CCharMgr*& m : a.boss->m_summonedM7010) m = nullptr;
  }
}

TEST(B011Choice, LevelTwoShiftsTheWaitByThree) {
  Arena a;
  a.boss->m_bossLevel = 2;
  for (int32_t i = 2; i <= 6; ++i) a.boss->m_actions.cooldown[i] = 50.0f;
  a.boss->Think();
  EXPECT_EQ(a.boss->m_currentAction, 1);
  EXPECT_EQ(a.boss->motions.back(), "ANI_ATK1");
  EXPECT_FLOAT_EQ(a.boss->m_mon.waitTime, 11.0f);  // (120 - 30) >> 3
  EXPECT_EQ(MoveModeOf(a.boss.get()), 2);
}

TEST(B011LookAt, HeadTracksOnlyWhileWaitingWithTheWallsOff) {
  Arena a;
  struct Case {
    bool wallsOff;
    const char* motion;
    float mode;
  };
  const Case cases[] = {{true, "ANI_WAIT", 0}, {true, "ANI_UPPER_WALL_ON", 0}, {true, "ANI_ATK10", 2},
                        {false, "ANI_WAIT", 2}};
  for (const Case& c : cases) {
    a.boss->m_stageFlags = c.wallsOff ? kB011WallsOff : 0u;
    a.boss->Showing(c.motion);
    a.boss->PostStep();
    EXPECT_FLOAT_EQ(MGetWorkFloat(a.boss.get(), 45), c.mode) << c.motion << c.wallsOff;
  }
}

TEST(B011LookAt, SetupBindsNeckAndHeadWithTheirLimits) {
  Arena a;
  CNode* neck = a.tree.Add("Bone_man_neck", P(0, 0, 40));
  CNode* head = a.tree.Add("Bone_man_head", P(0, 0, 42));
  a.boss->SetupAfterLoad();
  const LookAtJoint* j = a.boss->m_headChain;
  EXPECT_EQ(j[0].node, neck);
  EXPECT_EQ(j[1].node, head);
  EXPECT_EQ(j[0].next, &j[1]);
  EXPECT_NEAR(j[0].tiltMin, -0.2617994f, 1e-6f);
  EXPECT_NEAR(j[0].tiltMax, 0.0174533f, 1e-6f);
  EXPECT_NEAR(j[0].turnMax, 0.3490659f, 1e-6f);
  EXPECT_NEAR(j[1].tiltMin, -0.5235988f, 1e-6f);
  EXPECT_NEAR(j[1].tiltMax, 0.0872665f, 1e-6f);
  EXPECT_NEAR(j[1].turnMin, -0.4363323f, 1e-6f);
  EXPECT_FLOAT_EQ(a.boss->m_mon.waitTime, 90.0f);
}

}  // namespace
}  // namespace boss_b011_test
