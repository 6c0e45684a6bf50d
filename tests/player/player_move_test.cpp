#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "platform/frame_timer.h"
#include "platform/pad_state.h"
#include "table/item_count.h"
#include "table/item_table.h"
#include "player/player.h"
#include "player/player_area.h"
#include "support/balance_rows.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/pressed_actions.h"

namespace player_move_test {
namespace {

using mapworld::P;
using playerworld::TestPlayer;

constexpr int32_t kWait = 1, kJump = 3, kRun = 10, kWalk = 11, kRunR = 12, kRunL = 13, kRunB = 14;
constexpr int32_t kDashS = 20, kDashL = 21, kSlide = 22;
constexpr int32_t kClimbWait = 30, kClimbUp = 31, kClimbDown = 32, kClimbRight = 33, kClimbLeft = 34,
                  kClimbRightUp = 35, kClimbRightDown = 36, kClimbLeftUp = 37, kClimbLeftDown = 38,
                  kClimbPart = 39, kClimbReach = 40;
constexpr int32_t kDashEffect = 77;

// The real player core with the move steps installed, a leader standing on the ground of a
// flat map, and a pad fed tick by tick.
class MoveWorld {
 public:
  MoveWorld() : savedMoveHooks_(GetCharaArea().moveHooks) {
    PlayerMoveInstall();
    Current() = this;
    GetPlayerArea().move.spawnDashEffect = [](CPlayer*, int32_t id) {
      Current()->effects.push_back({id, Current()->world.context()->frameCounter});
    };
    GetPlayerArea().move.voice = [](GameScene*, int32_t member, int32_t situation) {
      Current()->voices.push_back({member, situation});
    };
    GetPlayerArea().steps.chargeReadyStep = [](CPlayer*, int32_t motion) { Current()->chargeReady.push_back(motion); };
    world.context()->padBindings->padState = &pad;
    world.context()->padBindings->leftDeadZone = 0;
    leader = world.AddLeader(Vec4{0, 0, 0, 0});
    leader->m_typeId = 3;
    MotionSlotIndex& m = leader->m_motionIndex;
    m.wait = kWait, m.jump = kJump, m.run = kRun, m.walk = kWalk, m.runR = kRunR, m.runL = kRunL, m.runB = kRunB;
    m.walkR = m.walkL = m.walkB = -1;
    m.dashS = kDashS, m.dashL = kDashL, m.slide = kSlide, m.slideL = m.slideR = kWait, m.airLanding = kWait;
    m.stepF = m.stepB = -1;
    m.climbWait = kClimbWait, m.climbUp = kClimbUp, m.climbDown = kClimbDown, m.climbRight = kClimbRight;
    m.climbLeft = kClimbLeft, m.climbRightUp = kClimbRightUp, m.climbRightDown = kClimbRightDown;
    m.climbLeftUp = kClimbLeftUp, m.climbLeftDown = kClimbLeftDown, m.climbPart = kClimbPart;
    m.climbReach = kClimbReach;
    leader->m_anim[0].currentMotion = kWait;
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 20, 0));
    balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_DASH), {static_cast<float>(kDashEffect)});
  }
  ~MoveWorld() {
    GetCharaArea().moveHooks = savedMoveHooks_;
    GetFrameTimer()->nextRateOverride = 0.0;
    Current() = nullptr;
  }
  MoveWorld(const MoveWorld&) = delete;
  MoveWorld& operator=(const MoveWorld&) = delete;

  static MoveWorld*& Current() {
    static MoveWorld* current = nullptr;  // test-only: where the recorders write
    return current;
  }

  // The stick as a pad gives it: y grows downwards there.
  void Stick(int32_t x, int32_t up) { pad.leftX = x, pad.leftY = -up; }
  // One tick of the leader's action step; the motions asked for in it.
  std::vector<std::string> Tick() {
    leader->motions.clear();
    leader->ActionStep();
    ++world.context()->frameCounter;
    return leader->motions;
  }
  PlayerSceneState& words() { return world.scene()->player; }

  playerworld::World world;
  mapworld::World map;
  ScopedBalanceRows balance;
  PadState pad{};
  TestPlayer* leader = nullptr;
  std::vector<std::pair<int32_t, uint32_t>> effects;  // effect id, frame counter
  std::vector<std::pair<int32_t, int32_t>> voices;    // member, situation
  std::vector<int32_t> chargeReady;

 private:
  CharMoveHooks savedMoveHooks_;
};

std::string Req(int32_t id) { return "request " + std::to_string(id); }

TEST(MoveStick, TheStickTurnsWithTheCameraIntoTheMoveVector) {
  MoveWorld w;
  w.world.scene()->sceneCamera.pose.yaw = 1.5707963f;
  w.Stick(127, 0);
  w.Tick();
  EXPECT_FLOAT_EQ(w.leader->StickMove[0], 127.0f);
  EXPECT_FLOAT_EQ(w.leader->StickMove[1], 0.0f);
  EXPECT_NEAR(w.leader->m_moveInput.x, 0.0f, 1e-6f);
  EXPECT_NEAR(w.leader->m_moveInput.y, 1.0f, 1e-6f);

  // A half tilt keeps its length; a full diagonal is cut to length 1.
  w.world.scene()->sceneCamera.pose.yaw = 0.0f;
  w.Stick(0, 64);
  w.Tick();
  EXPECT_NEAR(w.leader->m_moveInput.y, 64.0f / 127.0f, 1e-6f);
  w.Stick(127, 127);
  w.Tick();
  EXPECT_NEAR(w.leader->m_moveInput.x, 0.70710678f, 1e-6f);
  EXPECT_NEAR(w.leader->m_moveInput.y, 0.70710678f, 1e-6f);

  // Panic reverses the stick; a held stick replaces it with the held direction.
  w.leader->m_conditions.condTime[1] = 10.0f;
  w.Stick(127, 0);
  w.Tick();
  EXPECT_FLOAT_EQ(w.leader->StickMove[0], -127.0f);
  w.leader->m_conditions.condTime[1] = 0.0f;
  w.leader->StickHoldStrength = 0.5f;
  w.leader->StickHeld[0] = 0.0f, w.leader->StickHeld[1] = -3.0f;
  w.Stick(127, 0);
  w.Tick();
  EXPECT_FLOAT_EQ(w.leader->StickMove[0], 0.0f);
  EXPECT_FLOAT_EQ(w.leader->StickMove[1], -63.5f);
}

TEST(MoveStick, TheWalkKeyScalesTheStick) {
  MoveWorld w;
  PressedActions keys;
  keys.Press({114});
  struct Case {
    int32_t x, up;
    float wantX, wantY;
  } const cases[] = {{127, 127, 42.333332f, 42.333332f}, {127, 0, 63.5f, 0.0f}, {0, -127, 0.0f, -63.5f}};
  for (const Case& c : cases) {
    w.Stick(c.x, c.up);
    w.Tick();
    EXPECT_NEAR(w.leader->StickMove[0], c.wantX, 1e-4f) << c.x << "," << c.up;
    EXPECT_NEAR(w.leader->StickMove[1], c.wantY, 1e-4f) << c.x << "," << c.up;
  }
}

TEST(MoveMotion, RunsFromTwoThirdsOfFullTiltAndWalksBelow) {
  MoveWorld w;
  // 0.67 of full tilt is 85 on the pad, 0.68 is 86.
  w.Stick(85, 0);
  w.leader->m_velocity = Vec4{1.0f, 2.0f, 0.0f, 0.0f};
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kWalk), Req(kWalk)}));
  EXPECT_EQ(w.leader->m_runByte, 0);
  EXPECT_FLOAT_EQ(w.leader->m_velocity.y, 0.7f);  // walking damps the velocity
  w.Stick(86, 0);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kRun), Req(kRun)}));
  EXPECT_EQ(w.leader->m_runByte, 1);
  w.Stick(0, 0);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kWait), Req(kWait)}));
  // In the air each part asks for the jump motion first, then the move motion.
  w.leader->m_onGround = 0;
  w.Stick(127, 0);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kJump), Req(kJump)}));
}

TEST(MoveMotion, AStrafingLeaderPlaysTheSideAndBackMotions) {
  MoveWorld w;
  w.leader->Strafing = 1;
  w.leader->StrafeFacing = 0.0f;
  w.Stick(127, 0);
  struct Case {
    Vec4 velocity;
    int32_t motion;
  } const cases[] = {
      {{0.0f, -1.0f, 0, 0}, kRun},   // along the facing: h = 0
      {{-1.0f, 0.0f, 0, 0}, kRunR},  // sideways: h = pi/2
      {{1.0f, 0.0f, 0, 0}, kRunL},   // h = -pi/2
      {{0.0f, 1.0f, 0, 0}, kRunB},   // straight back: h = pi
  };
  // The move direction's yaw is atan2(x, y) + pi; h is that less the strafe facing.
  for (const Case& c : cases) {
    w.leader->m_velocity = c.velocity;
    const float h = std::remainder(std::atan2(c.velocity.x, c.velocity.y) + 3.141593f, 6.283186f);
    const int32_t want = std::fabs(h) <= 0.7854f ? kRun : std::fabs(h) >= 2.35619f ? kRunB : h > 0 ? kRunR : kRunL;
    EXPECT_EQ(want, c.motion);
    EXPECT_EQ(w.Tick().back(), Req(c.motion)) << c.velocity.x << "," << c.velocity.y;
  }
}

TEST(MoveMotion, LeavingASlidePlaysTheSlideEndOnce) {
  MoveWorld w;
  w.leader->Sliding = 1;
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kSlide)}));
  w.leader->m_anim[0].currentMotion = kSlide;
  w.leader->Sliding = 0;
  w.leader->m_yaw = 1.25f;
  w.leader->m_yawTarget = -2.0f;
  const auto asked = w.Tick();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "ANI_SLIDE_END@-1"), 1);
  EXPECT_FLOAT_EQ(w.leader->m_yawTarget, 1.25f);
  w.leader->m_anim[0].currentMotion = kWait;
  const auto after = w.Tick();
  EXPECT_EQ(std::count(after.begin(), after.end(), "ANI_SLIDE_END@-1"), 0);
}

TEST(Dash, RampsToTheCapWithTheEffectEveryFourthFrame) {
  MoveWorld w;
  w.world.context()->dashUnlocked = 1;
  PressedActions keys;
  keys.Press({134});
  w.Stick(0, 127);
  w.leader->m_anim[0].currentMotion = kRun;
  // The first tick starts the dash at 45 plus the step and asks for the dash motion.
  const auto first = w.Tick();
  EXPECT_EQ(first.front(), Req(kDashS));
  EXPECT_FLOAT_EQ(w.words().dashTime, 46.0f);
  EXPECT_TRUE(w.leader->m_flags & kCharFlagDashing);
  EXPECT_EQ(w.leader->DashFromGround, 1);
  w.leader->m_anim[0].currentMotion = kDashS;
  for (int32_t i = 0; i < 14; ++i) w.Tick();
  EXPECT_FLOAT_EQ(w.words().dashTime, 60.0f);  // 15 steps after the start
  for (int32_t i = 0; i < 100; ++i) w.Tick();
  EXPECT_FLOAT_EQ(w.words().dashTime, 120.0f);
  EXPECT_NEAR(w.words().dashMoveSpeed, 1.2756f, 1e-4f);
  EXPECT_FLOAT_EQ(w.words().dashMotionSpeed, 1.0f + 0.3375f * 0.7f);
  EXPECT_NEAR(GetCharaArea().moveHooks.dashMul, 1.2756f, 1e-4f);
  EXPECT_FLOAT_EQ(GetCharaArea().moveHooks.dashTimer, 120.0f);
  // The effect from the tick the time reached 60 on, on frames that are multiples of 4.
  ASSERT_FALSE(w.effects.empty());
  for (const auto& [id, frame] : w.effects) {
    EXPECT_EQ(id, kDashEffect);
    EXPECT_EQ(frame % 4, 0u);
    EXPECT_GE(frame, 15u);
  }
  EXPECT_EQ(w.effects.size(), 25u);  // frames 16, 20, ..., 112
  EXPECT_EQ(w.effects.front().second, 16u);

  // Releasing the button ends the dash at once.
  keys.Press({});
  w.Tick();
  EXPECT_EQ(w.words().dashTime, 0.0f);
  EXPECT_FALSE(w.leader->m_flags & kCharFlagDashing);
  EXPECT_EQ(w.leader->DashFromGround, 0);
  EXPECT_FLOAT_EQ(w.words().dashMoveSpeed, 1.0f);
}

TEST(Dash, NeedsTheUnlockTheStickAndADashableMotion) {
  MoveWorld w;
  PressedActions keys;
  keys.Press({134});
  w.Stick(0, 127);
  w.leader->m_anim[0].currentMotion = kRun;
  w.Tick();
  EXPECT_EQ(w.words().dashTime, 0.0f);  // locked
  w.world.context()->dashUnlocked = 1;
  w.leader->m_anim[0].currentMotion = kWalk;
  w.Tick();
  EXPECT_EQ(w.words().dashTime, 0.0f);  // walking does not start a dash
  w.leader->GlideState = 1;
  w.Tick();
  EXPECT_FLOAT_EQ(w.words().dashTime, 46.0f);  // gliding does
  w.leader->GlideState = 0;
  w.Stick(0, 0);
  w.Tick();
  EXPECT_EQ(w.words().dashTime, 0.0f);  // the stick at rest
}

// A speed bonus worn by the party raises the move factor by the member's row value: type 13
// reads column 3 as type 3 does.
TEST(Dash, TheEquipBonusScalesTheMoveFactorByTheMembersColumn) {
  MoveWorld w;
  std::vector<ItemEntry> items(kItemCount);
  ItemDetailA bonus{};
  for (int32_t& v : bonus.values) v = -1;
  bonus.values[0] = 1;
  bonus.values[1] = 2;
  items[300].type = 135;
  items[300].detailKind = 5;
  items[300].detail = &bonus;
  w.world.context()->items->entries = items.data();
  w.world.scene()->party.bonusItems[0] = 300;
  w.balance.Set(static_cast<int32_t>(BalanceRowId::ACC_CHARASPD_MUL), {1, 1, 1, 2.5f, 1, 1});
  w.world.context()->dashUnlocked = 1;
  PressedActions keys;
  keys.Press({134});
  w.Stick(0, 127);
  for (int32_t type : {3, 13}) {
    w.leader->m_typeId = type;
    w.leader->m_anim[0].currentMotion = kRun;
    w.words().dashTime = 120.0f;
    w.Tick();
    const float g = 0.7f * (1.0f + 2 * 0.02f * 2.5f);
    EXPECT_NEAR(w.words().dashMoveSpeed, 1.0f + 0.5625f * g * g, 1e-5f) << type;
  }
  // A type past the row's columns takes the bare bonus.
  w.leader->m_typeId = 16;
  w.Tick();
  const float g = 0.7f * (1.0f + 2 * 0.02f);
  EXPECT_NEAR(w.words().dashMoveSpeed, 1.0f + 0.5625f * g * g, 1e-5f);
  w.world.context()->items->entries = nullptr;
}

TEST(Dash, TheLeanFollowsADashingTurnOnTheGround) {
  MoveWorld w;
  auto lean = GetCharaArea().moveHooks.updateTurnLean;
  ASSERT_NE(lean, nullptr);
  w.words().dashTime = 120.0f;
  w.leader->m_anim[0].currentMotion = kDashS;
  w.Stick(0, 127);  // the leader means to move: blend 0.15
  lean(w.leader, 0.1f, 0.1f);
  EXPECT_FLOAT_EQ(w.leader->m_turnLean, 0.34907f * 0.15f);
  EXPECT_FLOAT_EQ(w.leader->DashLean(-0.05f, 0.1f), 0.34907f * 0.15f);
  const float was = 0.34907f * 0.15f;
  EXPECT_FLOAT_EQ(w.leader->m_turnLean, was + (-0.34907f * 0.25f - was) * 0.15f);
  // Not dashing: the lean eases back to 0, at 0.75 with the stick at rest.
  w.leader->m_anim[0].currentMotion = kRun;
  w.Stick(0, 0);
  w.leader->m_turnLean = 0.2f;
  lean(w.leader, 0.1f, 0.1f);
  EXPECT_FLOAT_EQ(w.leader->m_turnLean, 0.05f);
  // Other characters never lean.
  TestPlayer* f = w.world.Add(1, 1, 1, Vec4{2, 0, 0, 0});
  f->m_motionIndex = w.leader->m_motionIndex;
  f->m_anim[0].currentMotion = kDashS;
  f->m_turnLean = 0.2f;
  lean(f, 0.1f, 0.1f);
  EXPECT_FLOAT_EQ(f->m_turnLean, 0.05f);
}

// The stick at an angle from the horizontal (degrees), full tilt.
void StickAt(MoveWorld& w, float degrees) {
  const float a = degrees * 0.0174533f;
  w.Stick(static_cast<int32_t>(std::lround(127.0f * std::cos(a))),
          static_cast<int32_t>(std::lround(127.0f * std::sin(a))));
}

TEST(Climb, TheStickPicksOneOfEightMovesBy22AndAHalfDegreeSectors) {
  MoveWorld w;
  // A wall in front (the leader faces -y) high above the head, so the top probe finds wall.
  w.map.AddMapMesh("CA_wall", mapworld::Quad(P(-5, -0.6f, -5), P(5, -0.6f, -5), P(5, -0.6f, 20), P(-5, -0.6f, 20),
                                          P(0, 1, 0)));
  w.leader->Climbing = 1;
  w.leader->m_pos.z = 3.0f;  // well above the floor
  struct Case {
    float degrees;
    int32_t motion;
  } const cases[] = {
      {0, kClimbRight},     {20, kClimbRight},     {25, kClimbRightUp},  {65, kClimbRightUp},
      {70, kClimbUp},       {90, kClimbUp},        {110, kClimbUp},      {115, kClimbLeftUp},
      {160, kClimbLeft},    {180, kClimbLeft},     {200, kClimbLeft},    {225, kClimbLeftDown},
      {270, kClimbDown},    {300, kClimbRightDown}, {340, kClimbRight},
  };
  for (const Case& c : cases) {
    w.leader->m_anim[0].currentMotion = kClimbWait;
    GetFrameTimer()->nextRateOverride = 0.0;
    StickAt(w, c.degrees);
    EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(c.motion)})) << c.degrees;
    EXPECT_EQ(GetFrameTimer()->nextRateOverride, 72.0) << c.degrees;
    EXPECT_EQ(w.leader->m_moveInput.x, 0.0f);
  }
  w.leader->m_anim[0].currentMotion = kClimbWait;
  w.Stick(0, 0);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbWait)}));
  // Every climbing tick ends with the charge-ready step on the motion it began with.
  EXPECT_EQ(w.chargeReady.back(), kClimbWait);
}

TEST(Climb, TheVoiceSoundsOnlyWhenAMoveStartsFromWaiting) {
  MoveWorld w;
  w.map.AddMapMesh("CA_wall", mapworld::Quad(P(-5, -0.6f, -5), P(5, -0.6f, -5), P(5, -0.6f, 20), P(-5, -0.6f, 20),
                                          P(0, 1, 0)));
  w.leader->Climbing = 1;
  w.leader->m_pos.z = 3.0f;
  w.leader->m_anim[0].currentMotion = kClimbWait;
  w.Stick(127, 0);
  w.Tick();
  EXPECT_EQ(w.voices, (std::vector<std::pair<int32_t, int32_t>>{{2, 23}}));
  w.leader->m_anim[0].currentMotion = kClimbRight;
  w.Stick(0, 127);
  w.Tick();
  EXPECT_EQ(w.voices.size(), 1u);  // one move into another
}

TEST(Climb, JumpingOffFollowsTheRawStick) {
  MoveWorld w;
  w.leader->Climbing = 1;
  w.leader->m_pos.z = 3.0f;
  struct Case {
    int32_t action, x, up;
    const char* motion;
  } const cases[] = {
      {104, 0, 0, "ANI_CLIMB_STEP_START@-1"},   {104, 0, -127, "ANI_CLIMB_JUMPB_START@-1"},
      {104, 0, 127, "ANI_CLIMB_JUMP_START@-1"}, {104, 127, 0, "ANI_CLIMB_JUMPR_START@-1"},
      {104, -127, 127, "ANI_CLIMB_JUMPL_START@-1"}, {104, 60, -60, "ANI_CLIMB_STEP_START@-1"},
      {133, 0, 0, "ANI_CLIMB_STEP_START@-1"},
  };
  for (const Case& c : cases) {
    PressedActions keys;
    keys.Press({c.action});
    w.Stick(c.x, c.up);
    w.leader->m_anim[0].currentMotion = kClimbWait;
    EXPECT_EQ(w.Tick(), (std::vector<std::string>{c.motion})) << c.action << " " << c.x << "," << c.up;
  }
  // A motion that forbids jumping leaves the jump key alone.
  PressedActions keys;
  keys.Press({104});
  w.leader->m_anim[0].actFlags.store(0x10000u);
  w.Stick(0, 0);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbWait)}));
}

TEST(Climb, StepsDownOntoGroundAndClimbsOverTheTop) {
  MoveWorld w;
  // A wall in front that ends at height 4.
  w.map.AddMapMesh("CA_wall", mapworld::Quad(P(-5, -0.6f, -5), P(5, -0.6f, -5), P(5, -0.6f, 4), P(-5, -0.6f, 4),
                                          P(0, 1, 0)));
  w.leader->Climbing = 1;
  // Down at the wall's foot: the floor is within the probe sphere.
  w.leader->m_pos.z = 0.1f;
  w.Stick(0, -127);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbPart)}));
  // Down above open air keeps climbing down.
  w.leader->m_pos.z = 2.0f;
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbDown)}));
  // Up below the wall's end: the probe 3.7 above the feet still finds wall at z = 2.
  w.leader->m_pos.z = -1.0f;
  w.Stick(0, 127);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbUp)}));
  // Up near the top: the probe passes over the wall's end.
  w.leader->m_pos.z = 1.0f;
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{std::to_string(kClimbReach) + "@-1"}));
}

TEST(Climb, ABlockedDirectionHoldsTheWaitUntilTheStickTurnsAway) {
  MoveWorld w;
  // No wall at all: an unblocked push up would climb over the top.
  w.leader->Climbing = 1;
  w.leader->m_pos.z = 3.0f;
  w.leader->ClimbBlockSign = 1;
  w.leader->m_anim[0].currentMotion = kClimbWait;
  w.Stick(0, 127);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbWait)}));
  EXPECT_EQ(w.leader->ClimbBlockSign, 1);
  EXPECT_TRUE(w.voices.empty());
  w.Stick(0, -127);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{Req(kClimbDown)}));
  EXPECT_EQ(w.leader->ClimbBlockSign, 0);
  w.Stick(0, 127);
  EXPECT_EQ(w.Tick(), (std::vector<std::string>{std::to_string(kClimbReach) + "@-1"}));
}

}  // namespace
}  // namespace player_move_test
