#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/map_rules.h"
#include "game/map_services.h"
#include "game/map_state.h"
#include "game/scene_state.h"
#include "hal/crt_rand.h"
#include "platform/action_bindings.h"
#include "table/item_count.h"
#include "table/item_table.h"
#include "platform/input.h"
#include "platform/pad_state.h"
#include "platform/settings.h"
#include "render/kernel/atode.h"
#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "model/node.h"
#include "player/player.h"
#include "support/balance_rows.h"
#include "support/player_world.h"
#include "support/sound_trace.h"

namespace player_steps_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

using Calls = std::vector<std::string>;

TEST(PlayerActionStep, RunsItsStepsInOrderForTheLeader) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  EXPECT_EQ(p->ActionStep(), 1);
  const Calls walking = {"L:ReadMoveStick",      "L:WallRunSwayStep",   "L:DashStep",
                         "L:StaminaRegenStep",   "L:BoostGaugeStep",    "L:ChooseAutoTarget",
                         "L:ChooseMoveMotion",   "L:ProcessActionInput", "L:StruggleStep",
                         "L:AssistJumpMarkerStep", "L:RestingRecovery", "L:GuardFireStep",
                         "L:QuickCureInput",     "L:PlatformRideStep"};
  EXPECT_EQ(w.calls, walking);

  w.calls.clear();
  p->Climbing = 1;
  p->ActionStep();
  const Calls climbing = {"L:ReadMoveStick", "L:WallRunSwayStep", "L:DashStep",       "L:StaminaRegenStep",
                          "L:BoostGaugeStep", "L:ChooseAutoTarget", "L:ClimbStep",     "L:RestingRecovery",
                          "L:GuardFireStep", "L:QuickCureInput",  "L:PlatformRideStep"};
  EXPECT_EQ(w.calls, climbing);

  // A dead leader runs none of them and asks for the next character: request 33 (no
  // argument) in the deferred-request queue.
  auto queue = std::make_unique<AtodeRecord>();
  AtodeInit(queue.get(), nullptr, nullptr);
  SetAtodeRecord(queue.get());
  w.calls.clear();
  p->m_baseHp = 0.0f;
  p->m_reviveTimer = 1;
  p->ActionStep();
  SetAtodeRecord(nullptr);
  EXPECT_TRUE(w.calls.empty());
  std::vector<std::pair<uint32_t, void*>> requests;
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (queue->types[g][i] != 0 && queue->types[g][i] != kAtodeDone)
        requests.push_back({queue->types[g][i], queue->objects[g][i]});
  EXPECT_EQ(requests, (std::vector<std::pair<uint32_t, void*>>{{33u, nullptr}}));
}

// While the leader fishes its stick, move motions and action input are the fishing mode's.
TEST(PlayerActionStep, AFishingLeaderNeitherWalksNorActs) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  FishingActiveHook() = [] { return true; };
  p->ActionStep();
  FishingActiveHook() = nullptr;
  const Calls fishing = {"L:WallRunSwayStep",   "L:DashStep",       "L:StaminaRegenStep", "L:BoostGaugeStep",
                         "L:ChooseAutoTarget",  "L:StruggleStep",   "L:AssistJumpMarkerStep",
                         "L:RestingRecovery",   "L:GuardFireStep",  "L:QuickCureInput",   "L:PlatformRideStep"};
  EXPECT_EQ(w.calls, fishing);
}

TEST(PlayerActionStep, TheLeaderIsFollowedByTheCameraAndTheMapIsRevealedAroundIt) {
  World w;
  TestPlayer* p = w.AddLeader(P(3, 4, 5));
  // One bonus item worn by the party: key 9 (the reveal) at 2.
  std::vector<ItemEntry> items(kItemCount);
  ItemDetailA bonus{};
  for (int32_t& v : bonus.values) v = -1;
  bonus.values[0] = 9;
  bonus.values[1] = 2;
  items[300].type = 135;
  items[300].detailKind = 5;
  items[300].detail = &bonus;
  w.context()->items->entries = items.data();
  w.scene()->party.bonusItems[0] = 300;
  GetPlayerArea().steps.readMoveStick = [](CPlayer*, float* x, float* y, Vec4* move) {
    *x = 127.0f, *y = 0.0f;
    *move = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
  };
  w.scene()->player.coolDown[0] = 1.5f;
  p->ActionStep();
  EXPECT_EQ(w.camera.followed, p);
  EXPECT_EQ(w.camera.followedPoint, &p->m_cameraHeight);
  EXPECT_EQ(w.camera.gameplay, p);
  EXPECT_EQ(w.camera.snapBlend, 10);
  EXPECT_FLOAT_EQ(w.camera.damping, 0.9f);
  // Equipment bonus 2 widens the reveal to 75 units: six cells (37.5 units) off the leader's
  // cell are explored, which 25 units would not reach.
  EXPECT_TRUE(MinimapIsExplored(w.scene(), P(3, 4, 5), -1, nullptr));
  EXPECT_TRUE(MinimapIsExplored(w.scene(), P(3.0f - 6.0f / kMinimapCellScale, 4, 5), -1, nullptr));
  EXPECT_EQ(p->m_moveInput.x, 1.0f);
  EXPECT_FLOAT_EQ(w.scene()->player.coolDown[0], 0.5f);
  w.camera.snapBlend = 0;
  w.camera.eventMode = 5;
  w.camera.followed = nullptr;
  p->ActionStep();
  EXPECT_EQ(w.camera.followed, nullptr);  // an event camera keeps its own
  EXPECT_EQ(w.camera.snapBlend, 0);       // already followed
  EXPECT_EQ(w.scene()->player.coolDown[0], 0.0f);
  w.context()->items->entries = nullptr;
}

// 90 runs down to 7, holds there for five ticks, then runs out; with the motion hold set the
// count never grows and it stays at 7.
TEST(PlayerActionStep, GuardFireTimeHoldsAtSevenForFiveTicks) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  for (uint8_t hold : {0, 1}) {
    p->m_scriptHold = hold;
    p->GuardFireTime = 90.0f;
    p->GuardFireCount = 0;
    int32_t atSeven = 0, ticks = 0;
    while (p->GuardFireTime > 0.0f && ticks < 200) {
      p->ActionStep();
      ++ticks;
      EXPECT_GE(p->GuardFireTime, 0.0f);
      if (p->GuardFireTime == 7.0f) ++atSeven;
    }
    if (hold == 0) {
      EXPECT_EQ(atSeven, 6);  // reached once, then held five times
      EXPECT_EQ(ticks, 90 + 5);
      EXPECT_EQ(p->GuardFireCount, 5);
    } else {
      EXPECT_EQ(p->GuardFireTime, 7.0f);
      EXPECT_EQ(p->GuardFireCount, 0);
    }
  }
  // The extra skill's phase stops the timer.
  p->GuardFireTime = 30.0f;
  w.scene()->player.extraSkillPhase = 1;
  p->ActionStep();
  EXPECT_EQ(p->GuardFireTime, 30.0f);
}

TEST(PlayerActionStep, TheMenuKey) {
  struct Case {
    bool keyboard;
    uint8_t climbing;
    int32_t stone;
    int32_t flag631;
    uint8_t menu;
    int32_t sound;
  } const cases[] = {
      {true, 0, 0, 0, 2, 0},  {false, 0, 0, 0, 1, 0},    {true, 1, 0, 0, 0, 1005},
      {true, 1, 3, 0, 2, 0},  {true, 0, 0, 1, 0, 0},
  };
  SoundTraceEngine engine;
  // Stone (condition kind 2) reaches level 3 at twice its balance step.
  ScopedBalanceRows rows;
  rows.Set(2, {0.0f, 10.0f});
  RebuildActionBindings({});
  for (const Case& c : cases) {
    World w;
    TestPlayer* p = w.AddLeader(P(0, 0, 0));
    ResetSoundCalls();
    // The menu key (action 107, on Q) newly down, or pad action 25 put on the south button and
    // newly pressed.
    PadState pad{};
    *GetKeyboardInput() = KeyboardInput{};
    PadBindings& bindings = *w.context()->padBindings;
    bindings.padState = &pad;
    constexpr int32_t kPadSouthSlot = 3;
    if (c.keyboard) {
      GetKeyboardInput()->held[ActionBindingsKey1(107)] = 1;
    } else {
      bindings.rows[0][25] = bindings.rows[1][25] = kPadSouthSlot;
      pad.held[kBtnSouth] = 1;
      pad.pressed[kBtnSouth] = kPressNew;
    }
    w.context()->gameFlags[631] = c.flag631;
    p->Climbing = c.climbing;
    p->m_conditions.condTime[2] = c.stone >= 3 ? 20.0f : 0.0f;
    p->ActionStep();
    EXPECT_EQ(w.scene()->player.menuRequest, c.menu) << c.keyboard << int(c.climbing) << c.stone;
    const std::vector<int32_t> sounds = SoundTraceEngine::Numbers(kSoundCallPlaySE3D);
    EXPECT_EQ(sounds, c.sound ? std::vector<int32_t>{c.sound} : std::vector<int32_t>{}) << c.keyboard << int(c.climbing) << c.stone;
    bindings.padState = nullptr;
  }
  *GetKeyboardInput() = KeyboardInput{};
}

TEST(PlayerBehave, RunsItsStepsInOrderForAFollowerAndStopsEarlyForTheLeader) {
  World w;
  TestPlayer* leader = w.AddLeader(P(0, 0, 0));
  TestPlayer* f = w.Add(1, 1, 1, P(4, 0, 0));
  EXPECT_EQ(leader->Behave(0), 0);
  EXPECT_EQ(w.calls, Calls{"L:AreaVolumeStep"});
  w.calls.clear();
  EXPECT_EQ(f->Behave(0), 0);
  const Calls follower = {"F:AreaVolumeStep", "F:FollowRouteStep", "F:ChooseAttackTarget", "F:SeekItem",
                          "F:PartyMoveStep", "F:RestingRecovery"};
  EXPECT_EQ(w.calls, follower);
  EXPECT_EQ(f->StepChainCount, 2);
  EXPECT_EQ(f->StepRecoverTime, 1.0f);
  EXPECT_FLOAT_EQ(f->m_refDistXY2, 16.0f);

  struct Case {
    uint8_t action;
    int32_t state;
    Calls decisions;
  } const cases[] = {
      {kAiCloseFollow, 1, {}},
      {kAiSkill, 1, {}},
      {kAiFollow, 3, {}},  // fleeing: no target choice or item seeking
      {kAiFight, 1, {"F:ChooseAttackTarget"}},  // tactics option not 3
  };
  for (const Case& c : cases) {
    f->AiAction = c.action;
    w.scene()->save.memberState[1] = c.state;
    w.calls.clear();
    f->Behave(0);
    Calls expected = {"F:AreaVolumeStep", "F:FollowRouteStep"};
    expected.insert(expected.end(), c.decisions.begin(), c.decisions.end());
    expected.insert(expected.end(), {"F:PartyMoveStep", "F:RestingRecovery"});
    EXPECT_EQ(w.calls, expected) << int(c.action) << " " << c.state;
  }
  // A slot that names another character: the common part only.
  w.scene()->save.memberState[1] = 1;
  f->PartySlot = 0;
  w.calls.clear();
  f->Behave(0);
  EXPECT_EQ(w.calls, Calls{"F:AreaVolumeStep"});
}

TEST(PlayerBehave, TheFollowTargetIsTheLeaderUnlessOneIsSet) {
  World w;
  TestPlayer* leader = w.AddLeader(P(0, 0, 0));
  TestPlayer* f = w.Add(1, 1, 1, P(4, 0, 0));
  TestPlayer* g = w.Add(2, 1, 2, P(4, 3, 0));
  EXPECT_EQ(f->GetFollowTarget(), leader);
  f->FollowTarget = g;
  EXPECT_EQ(f->GetFollowTarget(), g);
  f->Behave(0);
  EXPECT_FLOAT_EQ(f->m_refDistXY2, 9.0f);
  EXPECT_FLOAT_EQ(f->m_toRef.y, 3.0f);
}

// A follower pushing against a wall for more than 5 frames turns by a random angle within a
// quarter turn either way for 5 to 14 steps.
TEST(PlayerBehave, ABlockedFollowerTurnsByARandomAngle) {
  for (uint32_t seed : {1u, 2u, 3u, 58u, 1000u}) {
    World w;
    w.AddLeader(P(0, 0, 0));
    TestPlayer* f = w.Add(1, 1, 1, P(4, 0, 0));
    hal::CrtSrand(seed);
    f->m_yaw = 1.0f;
    f->m_moveInput = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
    f->m_velocity = Vec4{0.5f, 0.0f, 0.0f, 0.0f};
    int32_t calls = 0;
    while (f->AiTurnFrames == 0 && calls < 20) {
      f->Behave(0);
      ++calls;
    }
    EXPECT_EQ(calls, 6) << seed;
    EXPECT_EQ(f->AiStuckTime, 0.0f);
    EXPECT_GE(f->AiTurnFrames, 4) << seed;  // counted down once in the same call
    EXPECT_LE(f->AiTurnFrames, 13) << seed;
    EXPECT_LE(std::fabs(f->AiTurnYaw - 1.0f), kHalfPi) << seed;
    const uint8_t frames = f->AiTurnFrames;
    f->Behave(0);
    EXPECT_EQ(f->AiTurnFrames, frames - 1);
  }
  // One that moves does not count up.
  World w;
  w.AddLeader(P(0, 0, 0));
  TestPlayer* f = w.Add(1, 1, 1, P(4, 0, 0));
  f->m_moveInput = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
  f->m_velocity = Vec4{0.5f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 20; ++i) {
    f->m_pos.x += 0.5f;
    f->Behave(0);
  }
  EXPECT_EQ(f->AiTurnFrames, 0);
}

TEST(PlayerBehave, TheLockIsKeptForThreeHundredStepsWhileTheTargetLives) {
  World w;
  w.AddLeader(P(0, 0, 0));
  TestPlayer* f = w.Add(1, 1, 1, P(4, 0, 0));
  TestPlayer* enemy = w.Add(5, 0, -1, P(8, 0, 0));
  enemy->m_kind = 4;
  enemy->m_unseenTime = 10.0f;
  // One hittable body shape makes the enemy lockable.
  CNode body;
  body.m_flags = 0x100u | 0x400u;
  CharAtariShape shape{};
  shape.flags = 0x201u;
  shape.owner = enemy;
  shape.node = &body;
  CharAtariShape* shapes[] = {&shape};
  enemy->m_ownShapes = shapes;
  enemy->m_ownShapeCount = 1;
  f->m_target = enemy;
  f->Behave(0);
  EXPECT_EQ(f->AiLockTarget, enemy);
  EXPECT_EQ(f->AiLockTime, 300);
  f->m_target = nullptr;
  f->Behave(0);
  EXPECT_EQ(f->AiLockTime, 299);
  enemy->m_flags |= kCharFlagInvulnerable;  // no longer lockable: the lock goes at once
  f->Behave(0);
  EXPECT_EQ(f->AiLockTarget, nullptr);
  EXPECT_EQ(f->AiLockTime, 0);
  enemy->m_flags &= ~kCharFlagInvulnerable;
  f->m_target = enemy;
  enemy->m_baseHp = 0.0f;  // a dead enemy is not locked
  f->Behave(0);
  EXPECT_EQ(f->AiLockTarget, nullptr);
  enemy->m_ownShapes = nullptr;
  enemy->m_ownShapeCount = 0;
}

// A follower whose leader climbs fades out and is then put at the leader's place, facing its
// way, with the wait motion.
TEST(PlayerBehave, AFollowerIsWarpedToAClimbingLeader) {
  World w;
  TestPlayer* leader = w.AddLeader(P(10, 20, 5));
  TestPlayer* f = w.Add(1, 1, 1, P(0, 0, 0));
  leader->m_yaw = 2.0f;
  GetPlayerArea().steps.updateIdle = [](CPlayer* p, int32_t) {
    if (p->WarpTimer < 0.0f) p->WarpFade -= 0.4f;
  };
  f->Behave(0);
  EXPECT_EQ(f->FollowerWaiting, 0);
  leader->Climbing = 1;
  f->WarpTimer = -5.0f;
  f->Behave(0);
  EXPECT_EQ(f->FollowerWaiting, 1);
  EXPECT_FLOAT_EQ(f->WarpTimer, -190.001f);
  EXPECT_FLOAT_EQ(f->WarpFade, 0.6f);
  EXPECT_EQ(f->m_pos.x, 0.0f);
  f->Behave(0);
  f->Behave(0);
  EXPECT_LE(f->WarpFade, 0.01f);
  EXPECT_EQ(f->m_pos.x, 10.0f);
  EXPECT_EQ(f->m_pos.y, 20.0f);
  EXPECT_EQ(f->GetYaw(), 2.0f);
  EXPECT_EQ(f->motions, (std::vector<std::string>{"1@0", "1@1"}));
  // A diving leader holds the follower too; a leader on foot lets it go.
  leader->Climbing = 0;
  leader->DiveState = 1;
  leader->MotionIds()[kMotTalent6Loop] = 40;
  leader->m_anim[0].currentMotion = 40;
  f->Behave(0);
  EXPECT_EQ(f->FollowerWaiting, 1);
  leader->DiveState = 0;
  f->Behave(0);
  EXPECT_EQ(f->FollowerWaiting, 0);
}

TEST(FollowHeight, SnapsEasesOnGroundAndFollowsByScreenPositionInTheAir) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 10));
  UpdateFollowHeight(p, 1);
  EXPECT_EQ(p->m_cameraHeight.z, 10.0f);
  p->m_pos.z = 20.0f;
  UpdateFollowHeight(p, 0);
  EXPECT_FLOAT_EQ(p->m_cameraHeight.z, 11.0f);  // a tenth on the ground
  p->m_onGround = 0;
  struct Case {
    float screenY;
    float expected;
  } const cases[] = {
      {128.0f, 10.0f + 10.0f * 0.03f},  // mid-screen: 3 %
      {150.0f, 10.0f + 10.0f * 0.03f},  // within 32 of the middle
      {272.0f, 12.5f + 7.5f * 0.03f},   // at the edge: a quarter, then 3 %
      {0.0f, 12.5f + 7.5f * 0.03f},
  };
  for (const Case& c : cases) {
    p->m_cameraHeight.z = 10.0f;
    p->m_cameraHeight.w = 0.0f;
    w.camera.screenY = c.screenY;
    UpdateFollowHeight(p, 0);
    EXPECT_FLOAT_EQ(p->m_cameraHeight.z, c.expected) << c.screenY;
    EXPECT_EQ(p->m_cameraHeight.w, 0.0f);
  }
  // Falling below the height point: never overshoots the character's height.
  p->m_cameraHeight.z = 30.0f;
  w.camera.screenY = 272.0f;
  UpdateFollowHeight(p, 0);
  EXPECT_GE(p->m_cameraHeight.z, 20.0f);
  EXPECT_LT(p->m_cameraHeight.z, 30.0f);
}

TEST(FollowHeight, TheLeaderEasesTheCameraBlendByControlMode) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  // The camera's own control mode setting, and the left stick held: the leader means to move.
  w.scene()->sceneCamera.controlModeOverride = 0;
  PadState pad{};
  pad.leftX = 100;
  w.context()->padBindings->padState = &pad;
  ControlBlend& b = w.camera.blend;
  b = ControlBlend{0.4f, 0.1f, 0.5f, 0.0f, 1.0f};
  UpdateFollowHeight(p, 0);
  EXPECT_FLOAT_EQ(b.b, 0.6f);  // min(max(0.6, 0.45), 0.6)
  EXPECT_EQ(b.s, 0.0f);
  w.scene()->sceneCamera.controlModeOverride = 2;
  b = ControlBlend{0.4f, 0.1f, 0.5f, 0.0f, 1.0f};
  UpdateFollowHeight(p, 0);
  EXPECT_FLOAT_EQ(b.s, 0.5f);  // 0.05 + 0.45
  EXPECT_FLOAT_EQ(b.e, 0.95f);
  EXPECT_FLOAT_EQ(b.d, 0.5f * 0.00001f - 0.000005f);
  EXPECT_FLOAT_EQ(b.b, 0.1f);
  b.e = 0.01f;  // a change below 0.0025 is not made
  UpdateFollowHeight(p, 0);
  EXPECT_EQ(b.e, 0.01f);
  // A follower leaves the camera alone.
  TestPlayer* f = w.Add(1, 1, 1, P(2, 0, 0));
  b = ControlBlend{0.4f, 0.1f, 0.5f, 0.0f, 1.0f};
  UpdateFollowHeight(f, 0);
  EXPECT_EQ(b.b, 0.1f);
}

}  // namespace

namespace {

// The regain wait counts while no talent runs; a talent holds it at 0, or at the full wait
// while the boost runs so that regain resumes at once.
TEST(PlayerActionStep, TalentPowerRegainWaitsWhileATalentRuns) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  float& timer = w.scene()->player.talentRegainTimer;
  p->ActionStep();
  p->ActionStep();
  EXPECT_EQ(timer, 2.0f);
  p->GlideState = 1;
  p->ActionStep();
  EXPECT_EQ(timer, 0.0f);
  w.context()->percentGauge.store(-1);  // drained: the wait counts even during a talent
  p->ActionStep();
  EXPECT_EQ(timer, 1.0f);
  w.context()->percentGauge.store(0);
  p->GlideState = 0;
  p->HookShotState = 1;  // aiming is not a running talent
  p->ActionStep();
  EXPECT_EQ(timer, 2.0f);
}

}  // namespace
}  // namespace player_steps_test
