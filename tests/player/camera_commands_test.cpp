// The script camera commands on the real scene camera: the timed channels advanced frame by
// frame through the runner's task step, and the commands that set the camera's state at once.
#include "player/camera_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chara/char_flags.h"
#include "chara/chara_area.h"
#include "chara/look_target_ring.h"
#include "field/field_map.h"
#include "game/scene_requests.h"
#include "model/node.h"
#include "platform/settings.h"
#include "player/player.h"
#include "player/player_area.h"
#include "script/script_area.h"
#include "script/script_tasks.h"
#include "support/camera_world.h"
#include "support/script_command_args.h"

namespace camera_commands_test {
namespace {

using camworld::P;
using camworld::World;
using script_args::Arg;

constexpr float kRad = 0.0174533f;
constexpr int32_t kMoveCameraAt = 0x801F, kRotateCamera = 0x8020, kChangeCameraPers = 0x8022,
                  kChangeCameraElevation = 0x8023, kChangeCameraDistance = 0x8024, kMoveCamera = 0x8025,
                  kRollCamera = 0x80FD, kWaitCamera = 0x81D9, kWaitCameraEx = 0x81E0, kStopCamera = 0x81E1,
                  kStopCameraEx = 0x81E2, kFixCamera = 0x8137;
constexpr int32_t kChangeCameraZoom = 0x8021, kSaveCamera = 0x8026, kRestoreCamera = 0x8027,
                  kSetCameraZPlane = 0x805C, kResetCameraZPlane = 0x805D, kChangeCamera = 0x805E,
                  kForceChangeCamera = 0x80FC, kCameraShakeParam = 0x816C, kEarthQuake = 0x808E;

class CameraCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptArea();
    InstallCameraCommands(GetScriptArea().handlers, &GetScriptArea().machine);
    SetSceneRequestContext(world_.context());
    world_.Start();
    run_.taskSet = &set_;
  }
  void TearDown() override {
    DestroyChrScriptTasks(&set_);
    SetSceneRequestContext(nullptr);
    ResetScriptArea();
    GetPlayerArea().savedCamera = SavedCameraPose{};
  }

  // One run of the statement as the interpreter runs it; true when it finished (and then it
  // let the thread go on in the same frame).
  bool RunOnce(int32_t opcode, const std::vector<Arg>& given = {}) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    if (run_.opcode != opcode) {
      ScriptTaskSet* set = run_.taskSet;
      run_ = ScriptRunState{};
      run_.taskSet = set;
      run_.opcode = opcode;
    }
    run_.step = 1.0f;
    run_.cont = 0;
    int32_t done = 0;
    ScriptFuncContext context{};
    GetScriptArea().handlers[opcode - kScriptOpBase](next_, &done, &context, &run_, nullptr, args, nullptr);
    if (done) {
      EXPECT_EQ(run_.cont, 1);
      run_.opcode = -1;
      return true;
    }
    run_.timer += 1.0f;
    return false;
  }
  // The end of a frame: the runner advances its task set.
  void Frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) UpdateChrScriptTasks(&set_, 1.0f);
  }
  SceneCamera* cam() { return world_.cam(); }

  World world_;
  ScriptTaskSet set_{};
  ScriptRunState run_{};
  const uint8_t next_[4] = {};
};

TEST_F(CameraCommandTest, ZeroFrameChannelsEndOnTheFirstStepAndTheWaitEndsInTheSameFrame) {
  const struct {
    int32_t opcode;
    std::vector<Arg> args;
    float (*value)(const SceneCamera*);
    float expected;
  } cases[] = {
      {kChangeCameraDistance, {0, 7.5, 0}, [](const SceneCamera* c) { return c->pose.distance; }, 7.5f},
      {kChangeCameraElevation, {2, 30.0, -3}, [](const SceneCamera* c) { return c->pose.pitch; }, 30 * kRad},
      {kRotateCamera, {4, 45.0, 0}, [](const SceneCamera* c) { return c->pose.yaw; }, 45 * kRad},
      {kChangeCameraPers, {0, 50.0, 0}, [](const SceneCamera* c) { return c->pose.fov; }, 50 * kRad},
      {kRollCamera, {0, 10.0, 0}, [](const SceneCamera* c) { return c->pose.roll; }, 10 * kRad},
      {kMoveCameraAt, {0, 1.0, 2.0, 3.0, 0}, [](const SceneCamera* c) { return c->lookBase.y + c->target.z; }, 5.0f},
  };
  for (const auto& tc : cases) {
    EXPECT_TRUE(RunOnce(tc.opcode, tc.args));
    EXPECT_TRUE(RunOnce(kWaitCamera)) << std::hex << tc.opcode;
    EXPECT_NEAR(tc.value(cam()), tc.expected, 1e-5f) << std::hex << tc.opcode;
  }
}

TEST_F(CameraCommandTest, ChannelsEaseFromTheCameraToTheTargetOverTheirFrames) {
  cam()->pose.distance = 10.0f;
  ASSERT_TRUE(RunOnce(kChangeCameraDistance, {0, 20.0, 10}));
  Frames(1);  // the first step only takes the start
  EXPECT_EQ(cam()->pose.distance, 10.0f);
  Frames(5);
  EXPECT_NEAR(cam()->pose.distance, 15.0f, 1e-4f);  // timer 5 of 10 before the sixth step
  // A second fill restarts from the distance reached, with its own frames.
  ASSERT_TRUE(RunOnce(kChangeCameraDistance, {2, 4.0, 2}));
  Frames(2);
  EXPECT_NEAR(cam()->pose.distance, 15.0f + (4.0f - 15.0f) * 0.5f * (1 - std::cos(3.141593f * 0.5f)), 1e-4f);
  Frames(1);
  EXPECT_EQ(cam()->pose.distance, 4.0f);
  EXPECT_FALSE(set_.camera.distance.active);
}

TEST_F(CameraCommandTest, RotationAndRollTurnTheShortWay) {
  cam()->yawOffset = 0.0f;
  cam()->pose.yaw = 170 * kRad;
  cam()->pose.roll = -170 * kRad;
  ASSERT_TRUE(RunOnce(kRotateCamera, {0, -170.0, 10}));
  ASSERT_TRUE(RunOnce(kRollCamera, {0, 170.0, 10}));
  Frames(4);  // timer 3 of 10
  EXPECT_NEAR(cam()->pose.yaw, 176 * kRad, 1e-4f);
  EXPECT_NEAR(cam()->pose.roll, -176 * kRad, 1e-4f);
  Frames(7);
  EXPECT_NEAR(cam()->pose.yaw, -170 * kRad, 1e-5f);
  EXPECT_NEAR(cam()->pose.roll, 170 * kRad, 1e-5f);
}

TEST_F(CameraCommandTest, WaitCameraExWaitsOnlyForTheMaskedChannels) {
  ASSERT_TRUE(RunOnce(kChangeCameraDistance, {0, 20.0, 10}));
  // No channel bit: ends at once without even taking the starts.
  EXPECT_TRUE(RunOnce(kWaitCameraEx, {0x80}));
  EXPECT_EQ(set_.camera.distance.timer, 0.0f);
  EXPECT_FALSE(RunOnce(kWaitCamera));
  ASSERT_TRUE(RunOnce(kMoveCamera, {0, 5.0, 5.0, 5.0, 2}));
  int32_t frames = 0;
  while (!RunOnce(kWaitCameraEx, {0x40}) && frames < 20) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, 2);
  EXPECT_TRUE(set_.camera.distance.active);
  EXPECT_FALSE(RunOnce(kWaitCameraEx, {0x02}));
}

TEST_F(CameraCommandTest, StopsKeepThePoseReached) {
  cam()->pose.distance = 10.0f;
  cam()->pose.fov = 40 * kRad;
  ASSERT_TRUE(RunOnce(kChangeCameraDistance, {0, 20.0, 10}));
  ASSERT_TRUE(RunOnce(kChangeCameraPers, {0, 60.0, 10}));
  Frames(6);
  ASSERT_TRUE(RunOnce(kStopCameraEx, {0x10}));
  const float fov = cam()->pose.fov;
  Frames(2);
  EXPECT_EQ(cam()->pose.fov, fov);
  EXPECT_NEAR(cam()->pose.distance, 17.0f, 1e-4f);  // the distance goes on
  ASSERT_TRUE(RunOnce(kStopCamera));
  Frames(10);
  EXPECT_NEAR(cam()->pose.distance, 17.0f, 1e-4f);
  EXPECT_TRUE(RunOnce(kWaitCamera));
}

TEST_F(CameraCommandTest, LookAtWithReAimTurnsTowardThePointFromTheEye) {
  cam()->eye = P(0, -10, 0);
  cam()->lookBase = P(0, 0, 0);
  cam()->pose.distance = 10.0f;
  ASSERT_TRUE(RunOnce(kMoveCameraAt, {1, 10.0, 0.0, 0.0, 0}));
  Frames(1);
  // From (0, -10, 0) the point (10, 0, 0) lies a quarter turn round; the distance stays.
  EXPECT_NEAR(cam()->pose.yaw, 3.141593f - std::atan2(-10.0f, -10.0f), 1e-4f);
  EXPECT_NEAR(cam()->pose.pitch, 0.0f, 1e-5f);
  EXPECT_EQ(cam()->pose.distance, 10.0f);
  EXPECT_EQ(cam()->target.x, 10.0f);
  EXPECT_EQ(cam()->play.prevSmTarget.x, 10.0f);
  EXPECT_EQ(cam()->play.smTarget.x, 10.0f);
}

TEST_F(CameraCommandTest, EyeChannelMovesAroundTheFixedLookAtPoint) {
  cam()->lookBase = P(1, 1, 1);
  ASSERT_TRUE(RunOnce(kMoveCamera, {0, 1.0, 1.0, 5.0, 0}));
  Frames(1);
  EXPECT_NEAR(cam()->pose.distance, 4.0f, 1e-5f);
  EXPECT_NEAR(cam()->pose.pitch, 3.141593f / 2, 1e-4f);
  EXPECT_EQ(cam()->lookBase.z, 1.0f);
}

TEST_F(CameraCommandTest, FollowOffsetTurnsWithTheCharacterOnlyWhenBothSidesAreSet) {
  const struct {
    float x, y, facing;
    float lookX, lookY;
  } cases[] = {
      {2, 0, 1.0f, 5, 6},   // one side only: no sideways offset at all
      {2, 2, 0.0f, 3, 4},
      {0, 0, 0.5f, 5, 6},
  };
  for (const auto& tc : cases) {
    world_.leader()->m_pos = P(5, 6, 1);
    world_.leader()->m_yaw = tc.facing;
    ScriptCameraFollow& f = set_.camera.follow;
    std::strcpy(f.name, "this");
    f.owner = world_.leader();
    f.x = tc.x, f.y = tc.y, f.z = 0.5f, f.height = 2.0f;
    f.active = 1;
    Frames(1);
    EXPECT_NEAR(cam()->lookBase.x, tc.lookX, 1e-4f) << tc.x << "," << tc.y;
    EXPECT_NEAR(cam()->lookBase.y, tc.lookY, 1e-4f) << tc.x << "," << tc.y;
    EXPECT_NEAR(cam()->lookBase.z, 3.5f, 1e-5f);
    // Stops leave it running; a missing character switches it off.
    ASSERT_TRUE(RunOnce(kStopCamera));
    EXPECT_TRUE(f.active);
  }
  std::strcpy(set_.camera.follow.name, "NOBODY");
  Frames(1);
  EXPECT_FALSE(set_.camera.follow.active);
}

TEST_F(CameraCommandTest, WithoutATaskSetEveryChannelCommandFinishesAtOnce) {
  run_.taskSet = nullptr;
  cam()->pose.distance = 9.0f;
  const struct {
    int32_t opcode;
    std::vector<Arg> args;
  } cases[] = {
      {kMoveCameraAt, {0, 1.0, 1.0, 1.0, 5}}, {kChangeCameraDistance, {0, 1.0, 0}}, {kChangeCameraElevation, {0, 1.0, 5}},
      {kRotateCamera, {0, 1.0, 5}},           {kChangeCameraPers, {0, 1.0, 5}},     {kRollCamera, {0, 1.0, 5}},
      {kMoveCamera, {0, 1.0, 1.0, 1.0, 5}},   {kWaitCamera, {}},                    {kWaitCameraEx, {0x7F}},
      {kStopCamera, {}},                      {kStopCameraEx, {0x7F}},
  };
  for (const auto& tc : cases) EXPECT_TRUE(RunOnce(tc.opcode, tc.args)) << std::hex << tc.opcode;
  EXPECT_EQ(cam()->pose.distance, 9.0f);
}

TEST_F(CameraCommandTest, FixCameraRecentresAndStopsTheChannels) {
  ASSERT_TRUE(RunOnce(kChangeCameraDistance, {0, 20.0, 10}));
  Frames(3);
  EXPECT_TRUE(RunOnce(kFixCamera));
  EXPECT_FALSE(set_.camera.distance.active);
}

// ---- State commands ----------------------------------------------------------------------

TEST_F(CameraCommandTest, SaveThenRestoreAtOncePutsTheCameraBackExactly) {
  CameraLookAtSetup(cam(), 0, 12.0f, 0.5f, 0.3f, 0.7f, 0.0f, 0.2f, nullptr, nullptr);
  cam()->lookBase = cam()->target = P(1, 2, 3);
  cam()->eye = P(1, -9, 6);
  cam()->pose.nearZ = 0.5f;
  cam()->pose.farZ = 900.0f;
  cam()->play.snapBlend = 0.0f;
  ASSERT_TRUE(RunOnce(kSaveCamera));
  const Vec4 eye = cam()->eye, look = cam()->lookBase;
  const EventPose saved = cam()->pose;
  CameraLookAtSetup(cam(), 0, 30.0f, 2.0f, 1.0f, 1.2f, 0.0f, 0.4f, nullptr, nullptr);
  cam()->lookBase = cam()->target = P(-5, -5, -5);
  cam()->eye = P(9, 9, 9);
  cam()->pose.nearZ = 3.0f;
  ASSERT_TRUE(RunOnce(kRestoreCamera, {0, 0}));
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ((&cam()->eye.x)[k], (&eye.x)[k]);
    EXPECT_EQ((&cam()->lookBase.x)[k], (&look.x)[k]);
    EXPECT_EQ((&cam()->target.x)[k], (&look.x)[k]);
  }
  const float dx = eye.x - look.x, dy = eye.y - look.y, dz = eye.z - look.z;
  EXPECT_NEAR(cam()->pose.distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-4f);
  EXPECT_NEAR(cam()->pose.fov, saved.fov, 1e-5f);
  EXPECT_EQ(cam()->pose.nearZ, 0.5f);
  EXPECT_EQ(cam()->pose.farZ, 900.0f);
  EXPECT_EQ(cam()->pose.roll, 0.0f);
  EXPECT_EQ(cam()->moveKind, 0);
}

TEST_F(CameraCommandTest, RestoreOverFramesGlidesToTheSavedPose) {
  CameraLookAtSetup(cam(), 0, 12.0f, 0.5f, 0.3f, 0.7f, 0.0f, 0.2f, nullptr, nullptr);
  cam()->lookBase = P(0, 0, 4);
  ASSERT_TRUE(RunOnce(kSaveCamera));
  CameraLookAtSetup(cam(), 0, 30.0f, 2.0f, 1.0f, 1.2f, 0.0f, 0.4f, nullptr, nullptr);
  ASSERT_TRUE(RunOnce(kRestoreCamera, {3, 20}));
  EXPECT_EQ(cam()->moveKind, 2);  // kind 3 glides as setup mode 2
  EXPECT_EQ(cam()->moveEnd.distance, 12.0f);
  EXPECT_EQ(cam()->moveEnd.trackTime, 4.0f);
  EXPECT_EQ(cam()->moveDuration, 20.0f);
  EXPECT_EQ(cam()->pose.roll, 0.0f);
}

TEST_F(CameraCommandTest, ClipPlanesNeverComeCloserThanATenth) {
  const struct {
    float nearIn, farIn, nearOut;
  } cases[] = {{0.01f, 500.0f, 0.1f}, {2.0f, 300.0f, 2.0f}, {-1.0f, 10.0f, 0.1f}};
  for (const auto& tc : cases) {
    ASSERT_TRUE(RunOnce(kSetCameraZPlane, {static_cast<double>(tc.nearIn), static_cast<double>(tc.farIn)}));
    EXPECT_EQ(cam()->pose.nearZ, tc.nearOut);
    EXPECT_EQ(cam()->pose.farZ, tc.farIn);
  }
  cam()->defaultNear = 0.05f;
  cam()->defaultFar = 800.0f;
  ASSERT_TRUE(RunOnce(kResetCameraZPlane));
  EXPECT_EQ(cam()->pose.nearZ, 0.1f);
  EXPECT_EQ(cam()->pose.farZ, 800.0f);
}

TEST_F(CameraCommandTest, ShakeAndEarthquakeParameters) {
  ASSERT_TRUE(RunOnce(kCameraShakeParam, {0.5, 2.0, 1}));
  EXPECT_EQ(cam()->swayPeriodWanted, 1.0f);
  EXPECT_EQ(cam()->swayPeriod, 1.0f);
  EXPECT_EQ(cam()->swayAmplitude, 2.0f);
  EXPECT_TRUE(cam()->swayActive);
  // Strength 0 without the at-once flag leaves the running shake to fade out.
  ASSERT_TRUE(RunOnce(kCameraShakeParam, {3.0, 0.0, 0}));
  EXPECT_EQ(cam()->swayAmplitude, 2.0f);
  EXPECT_EQ(cam()->swayAmplitudeWanted, 0.0f);
  EXPECT_EQ(cam()->swayPeriodWanted, 3.0f);
  ASSERT_TRUE(RunOnce(kEarthQuake, {4.0, 2.0, 30}));
  EXPECT_EQ(cam()->shakeTime, 30.0f);
  EXPECT_EQ(cam()->shakeV, 2.0f);
  EXPECT_EQ(cam()->shakeH, 1.0f);
}

TEST_F(CameraCommandTest, ZoomRampHoldsTheThreadUntilItsFramesAreUsed) {
  cam()->zoomDivisorWanted = 1.0f;
  int32_t runs = 1;
  while (!RunOnce(kChangeCameraZoom, {0, 2.0, 4}) && runs < 20) {
    if (runs == 3) {
      EXPECT_NEAR(cam()->zoomDivisorWanted, 1.5f, 1e-5f);  // timer 2 of 4
    }
    ++runs;
  }
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(cam()->zoomDivisorWanted, 2.0f);
  EXPECT_TRUE(RunOnce(kChangeCameraZoom, {0, 3.0, 0}));
  EXPECT_EQ(cam()->zoomDivisorWanted, 3.0f);
}

// A map's camera nodes, built in code: the camera and its aim point, and a camera without one.
class MapCameraTest : public CameraCommandTest {
 protected:
  void SetUp() override {
    CameraCommandTest::SetUp();
    root_.Rename("root");
    root_.ReserveChildren(4, true);
    eye_ = root_.AddChild("CamHall");
    aim_ = root_.AddChild("CamHall.Target");
    root_.AddChild("CamLone");
    MatrixIdentity(&eye_->m_worldmatrix);
    MatrixIdentity(&aim_->m_worldmatrix);
    eye_->m_worldmatrix.m[13] = -10.0f;
    eye_->m_worldmatrix.m[14] = 10.0f;
    eye_->m_camera[1] = 30;  // field of view in degrees
    eye_->m_camera[2] = 24;  // transition frames
    Root() = &root_;
    GetCameraHooks().findMapNode = [](GameScene*, const char* name, bool prefix) {
      int32_t counter = 0;
      return prefix ? Root()->FindNodePrefix(name, &counter) : Root()->FindNode(name, &counter);
    };
  }
  void TearDown() override {
    Root() = nullptr;
    root_.Release(0);
    CameraCommandTest::TearDown();
  }
  static CNode*& Root() {
    static CNode* root = nullptr;
    return root;
  }
  CNode root_;
  CNode* eye_ = nullptr;
  CNode* aim_ = nullptr;
};

TEST_F(MapCameraTest, TheFlagsByteSelectsTheSetupMode) {
  const struct {
    uint8_t flags;
    int32_t moveKind, holdFrames;
  } cases[] = {{0x00, 1, 0}, {0x04, 2, 0}, {0x0C, 2, 0}, {0x08, 0, 15}, {0x10, 3, 0}};
  for (const auto& tc : cases) {
    CameraLookAtSetup(cam(), 0, 5.0f, 0.0f, 0.2f, 0.7f, 0.0f, 0.0f, nullptr, nullptr);
    cam()->holdFrames = 0;
    eye_->m_camera[0] = tc.flags;
    ASSERT_TRUE(RunOnce(kChangeCamera, {"CamHall"}));
    EXPECT_EQ(cam()->moveKind, tc.moveKind) << int(tc.flags);
    EXPECT_EQ(cam()->holdFrames, tc.holdFrames) << int(tc.flags);
    const EventPose& p = tc.moveKind ? cam()->moveEnd : cam()->pose;
    EXPECT_NEAR(p.distance, std::sqrt(200.0f), 1e-4f);
    EXPECT_NEAR(p.pitch, 3.141593f / 4, 1e-4f);
    EXPECT_NEAR(p.fov, 30 * kRad, 1e-5f);
    EXPECT_EQ(p.eyeNode, eye_);
    EXPECT_EQ(p.targetNode, aim_);
    if (tc.moveKind) {
      EXPECT_EQ(cam()->moveDuration, 24.0f);
    }
  }
}

TEST_F(MapCameraTest, ForceChangeIsImmediateAndFindsAPrefix) {
  ASSERT_TRUE(RunOnce(kForceChangeCamera, {"@CamH"}));
  EXPECT_EQ(cam()->moveKind, 0);
  EXPECT_EQ(cam()->pose.eyeNode, eye_);
  EXPECT_EQ(cam()->pose.targetNode, aim_);
  EXPECT_NEAR(cam()->pose.distance, std::sqrt(200.0f), 1e-4f);
}

TEST_F(MapCameraTest, UnknownCameraGivesTheFollowCameraAndAMissingAimChangesNothing) {
  CameraLookAtSetup(cam(), 0, 5.0f, 1.0f, 0.2f, 0.7f, 0.0f, 0.0f, nullptr, nullptr);
  ASSERT_TRUE(RunOnce(kChangeCamera, {"CamLone"}));  // no aim node
  EXPECT_EQ(cam()->pose.distance, 5.0f);
  EXPECT_NEAR(cam()->pose.yaw, 1.0f, 1e-6f);
  ASSERT_TRUE(RunOnce(kChangeCamera, {"NoSuchCamera"}));
  EXPECT_NEAR(cam()->pose.pitch, 0.40492f, 1e-6f);
  EXPECT_EQ(cam()->pose.yaw, 0.0f);
  EXPECT_EQ(cam()->pose.distance, 14.0f);  // the balance row's follow distance
  EXPECT_NEAR(cam()->pose.fov, 40 * kRad, 1e-5f);
  EXPECT_EQ(cam()->pose.eyeNode, nullptr);
  EXPECT_EQ(cam()->eventMode, 0);
}

// ---- Character camera commands -------------------------------------------------------------

constexpr int32_t kPlayerCamera = 0x81F2, kCameraFollowSet = 0x81F4, kCameraFollowReset = 0x81F5;

TEST_F(CameraCommandTest, PlayerCameraWithoutFramesWritesTheFollowPoseAtOnce) {
  world_.leader()->m_pos = P(1, 2, 3);
  world_.leader()->m_yaw = 0.5f;
  cam()->pose.roll = 0.3f;
  EXPECT_TRUE(RunOnce(kPlayerCamera, {0, 0}));
  // No map record: the balance row's distance 14, pitch 20, field of view 40 and heights
  // 1.0 (at pitch 60) to 1.5 (at pitch -40) stand in.
  EXPECT_NEAR(cam()->lookBase.z, 3.0f + 1.2f, 1e-5f);
  EXPECT_EQ(cam()->target.x, 1.0f);
  EXPECT_NEAR(cam()->pose.yaw, 6.283186f - 0.5f + 3.141593f, 1e-5f);
  EXPECT_NEAR(cam()->pose.pitch, 20 * kRad, 1e-6f);
  EXPECT_NEAR(cam()->pose.fov, 40 * kRad, 1e-6f);
  EXPECT_EQ(cam()->pose.distance, 14.0f);
  EXPECT_EQ(cam()->pose.roll, 0.0f);
}

TEST_F(CameraCommandTest, PlayerCameraTurnsTheShortWayAndHoldsTheThread) {
  cam()->yawOffset = 0.0f;
  cam()->pose.yaw = 179 * kRad;
  world_.leader()->m_yaw = 3 * 3.141593f - 181 * kRad;  // the follow yaw is 181 = -179 degrees
  EXPECT_FALSE(RunOnce(kPlayerCamera, {0, 10}));
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(RunOnce(kPlayerCamera, {0, 10}));
  EXPECT_FALSE(RunOnce(kPlayerCamera, {0, 10}));  // timer 5 of 10
  EXPECT_NEAR(cam()->pose.yaw, 180 * kRad, 1e-4f);
  int32_t runs = 6;
  while (!RunOnce(kPlayerCamera, {0, 10}) && runs < 30) ++runs;
  EXPECT_EQ(runs, 10);
  EXPECT_NEAR(std::remainder(cam()->pose.yaw, 6.283186f), -179 * kRad, 1e-4f);
}

TEST_F(CameraCommandTest, FollowHeightWithoutAPitchRangeIsTheLowHeight) {
  const struct {
    std::vector<float> row;
    float height;  // at pitch 0
  } cases[] = {
      {{14, 20, 40, 1.0f, 1.5f, -40, 60}, 1.0f + 0.6f * 0.5f},
      {{14, 20, 40, 1.0f, 1.5f, 30, 30}, 1.0f},
      {{14, 20, 40, 1.0f, 1.5f}, 1.0f},  // columns 5 and 6 missing
  };
  for (const auto& tc : cases) {
    world_.Balance(BalanceRowId::CAMERA_DEFAULT_PARAM, tc.row);
    ASSERT_TRUE(RunOnce(kCameraFollowSet, {"LEADER", 0.0, 0.0, 0.25}));
    EXPECT_NEAR(set_.camera.follow.height, tc.height, 1e-5f);
    ASSERT_TRUE(RunOnce(kPlayerCamera, {0, 0}));
    EXPECT_TRUE(std::isfinite(cam()->lookBase.z));
  }
}

TEST_F(CameraCommandTest, FollowSetKeepsTheLookAtOnTheCharacterUntilReset) {
  world_.leader()->m_pos = P(4, 5, 6);
  ASSERT_TRUE(RunOnce(kCameraFollowSet, {"LEADER", 0.0, 0.0, 0.25}));
  EXPECT_TRUE(set_.camera.follow.active);
  Frames(1);
  EXPECT_NEAR(cam()->lookBase.z, 6.0f + set_.camera.follow.height + 0.25f, 1e-5f);
  EXPECT_EQ(cam()->lookBase.x, 4.0f);
  ASSERT_TRUE(RunOnce(kCameraFollowReset));
  EXPECT_FALSE(set_.camera.follow.active);
  EXPECT_EQ(set_.camera.follow.name[0], '\0');
  world_.leader()->m_pos = P(9, 9, 9);
  Frames(1);
  EXPECT_EQ(cam()->lookBase.x, 4.0f);
}

TEST_F(CameraCommandTest, PlayerCameraWithoutALeaderDoesNothing) {
  world_.context()->objects->leader = nullptr;
  cam()->pose.distance = 3.0f;
  EXPECT_TRUE(RunOnce(kPlayerCamera, {0, 10}));
  EXPECT_EQ(cam()->pose.distance, 3.0f);
}

// SetNpcCamera2 on a character at the origin with the leader placed around it; the event
// camera is in charge so the recentring keeps the framed pose.
class NpcCameraTest : public CameraCommandTest {
 protected:
  void SetUp() override {
    CameraCommandTest::SetUp();
    world_.context()->sceneState |= 0x4u;
    npc_.m_pos = P(0, 0, 0);
    npc_.m_registered = 1;
    world_.leader()->m_pos = P(0, -5, 0);
  }
  // Character "this" (the npc), offsets 0, height 1, the given distance and limits, no turn.
  bool Frame(float distance, float upper, float lower) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill({"this", 0.0, 0.0, 1.0, static_cast<double>(distance), 40.0, static_cast<double>(upper),
                       static_cast<double>(lower), 0.0},
                      args);
    run_ = ScriptRunState{};
    run_.taskSet = &set_;
    int32_t done = 0;
    ScriptFuncContext context{};
    GetScriptArea().handlers[0x8202 - kScriptOpBase](next_, &done, &context, &run_, nullptr, args, &npc_);
    return done == 1;
  }
  bool Run(int32_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    run_ = ScriptRunState{};
    int32_t done = 0;
    ScriptFuncContext context{};
    GetScriptArea().handlers[opcode - kScriptOpBase](next_, &done, &context, &run_, nullptr, args, &npc_);
    return done == 1;
  }
  void SetFacingTo(float f) { npc_.m_yaw = npc_.m_yawTarget = npc_.m_yawGoal = f; }
  CCharMgr npc_;
};

TEST_F(NpcCameraTest, DistanceNeverBelowTheNearestEye) {
  ASSERT_TRUE(Frame(1.0f, 90.0f, 90.0f));
  EXPECT_NEAR(cam()->pose.distance, 1.3f, 1e-5f);
  EXPECT_NEAR(cam()->lookBase.z, 1.0f, 1e-6f);
}

TEST_F(NpcCameraTest, ZeroLimitsLookAlongTheCharactersFacing) {
  npc_.m_talkHeading = 0.7f;
  for (const Vec4& leader : {P(5, 0, 0), P(-5, 0, 0), P(0, 5, 0), P(3, -4, 0)}) {
    world_.leader()->m_pos = leader;
    ASSERT_TRUE(Frame(5.0f, 0.0f, 0.0f));
    EXPECT_NEAR(cam()->pose.yaw, -0.7f, 1e-4f) << leader.x << "," << leader.y;
  }
}

TEST_F(NpcCameraTest, FacingTurnsUnlessTheCharacterKeepsIt) {
  npc_.m_yaw = npc_.m_yawTarget = npc_.m_yawGoal = 1.0f;
  npc_.m_flags |= kCharFlagOptionT;
  ASSERT_TRUE(Frame(5.0f, 90.0f, 90.0f));
  EXPECT_EQ(npc_.m_yaw, 1.0f);
  EXPECT_EQ(npc_.m_yawGoal, 1.0f);
  npc_.m_flags &= ~static_cast<uint32_t>(kCharFlagOptionT);
  ASSERT_TRUE(Frame(5.0f, 90.0f, 90.0f));
  EXPECT_NEAR(npc_.m_yaw, 6.283186f, 1e-4f);  // yaw 0: facing the leader to the south
  EXPECT_EQ(npc_.m_yawTarget, npc_.m_yaw);
}

TEST_F(NpcCameraTest, EyePullsInPastTheLastWallInFifthSteps) {
  // A wall across the line from the far eye (about y = -5) to the character.
  world_.AddBox(P(-50, -3.1f, -50), P(50, -2.9f, 50));
  ASSERT_TRUE(Frame(5.0f, 90.0f, 90.0f));
  // Probes at -5 + 0.2k touch the wall for k = 9, 10, 11: the eye is the probe after the last.
  EXPECT_NEAR(cam()->pose.distance, 5.0f - 12 * 0.2f, 1e-3f);
  EXPECT_NEAR(cam()->pose.yaw, 0.0f, 1e-5f);
}

TEST_F(NpcCameraTest, EveryDirectionBlockedKeepsTheYaw) {
  world_.AddBox(P(-50, -50, -50), P(50, 50, 50));
  ASSERT_TRUE(Frame(5.0f, 90.0f, 90.0f));
  EXPECT_NEAR(cam()->pose.yaw, 0.0f, 1e-5f);
  EXPECT_GE(cam()->pose.distance, 1.3f);
}

TEST_F(NpcCameraTest, FixedFramingAndItsResetKeepOrRestoreTheFacing) {
  npc_.m_pos = P(2, 3, 4);
  npc_.m_talkHeading = 0.5f;
  const struct {
    uint32_t flags;
    float facingAfterSet, facingAfterReset;
  } cases[] = {{0, 6.283186f - (6.283186f - 0.5f + 10 * kRad - 6.283186f), 0.5f}, {kCharFlagOptionT, 1.0f, 1.0f}};
  for (const auto& tc : cases) {
    npc_.m_flags = tc.flags;
    SetFacingTo(1.0f);
    ASSERT_TRUE(Run(0x8201, {"this", 0.0, 0.0, 1.5, 10.0, 20.0, 6.0, 35.0}));
    // Offsets 0: straight above the character by the height.
    EXPECT_EQ(cam()->lookBase.x, 2.0f);
    EXPECT_EQ(cam()->lookBase.y, 3.0f);
    EXPECT_NEAR(cam()->lookBase.z, 5.5f, 1e-6f);
    EXPECT_NEAR(cam()->pose.yaw, 10 * kRad - 0.5f, 1e-5f);
    EXPECT_EQ(cam()->pose.distance, 6.0f);
    EXPECT_NEAR(npc_.m_yaw, tc.facingAfterSet, 1e-5f);
    ASSERT_TRUE(Run(0x8203, {"this"}));
    EXPECT_NEAR(npc_.m_yaw, tc.facingAfterReset, 1e-6f);
  }
  EXPECT_TRUE(Run(0x8201, {"NOBODY"}));
}

}  // namespace
}  // namespace camera_commands_test

namespace camera_commands_test {
namespace {

constexpr int32_t kLookCamera = 0x81F3, kSetVevaShake = 0x8204;

TEST_F(NpcCameraTest, LookCameraHandsTheEyeToTheCharacterThroughTheRing) {
  LookTargetRing& ring = GetCharaArea().lookRing;
  ring.index = 0;
  cam()->eye = P(1, 2, 3);
  // Without a model the character has no head to turn.
  ASSERT_TRUE(Run(kLookCamera, {"this", 0.8}));
  EXPECT_EQ(npc_.m_lookTarget, nullptr);
  EXPECT_EQ(ring.index.load(), 0);
  CNode model;
  npc_.m_model = &model;
  npc_.m_look.lookTarget = &npc_;
  ASSERT_TRUE(Run(kLookCamera, {"this", 0.8}));
  ASSERT_EQ(npc_.m_lookTarget, &ring.points[0]);
  EXPECT_EQ(ring.points[0].x, 1.0f);
  EXPECT_EQ(ring.points[0].y, 2.0f);
  EXPECT_EQ(ring.points[0].z, 3.0f);
  EXPECT_EQ(npc_.m_look.lookTarget, nullptr);
  EXPECT_NEAR(npc_.m_lookWeight, 0.8f, 1e-6f);
  // The camera moving on leaves the character's point where the eye was.
  cam()->eye = P(7, 7, 7);
  EXPECT_EQ(npc_.m_lookTarget->x, 1.0f);
  // The 65th look reuses the first point.
  for (int32_t i = 1; i < kLookTargetRingSize; ++i) ASSERT_TRUE(Run(kLookCamera, {"this", 0.5}));
  EXPECT_EQ(npc_.m_lookTarget, &ring.points[kLookTargetRingSize - 1]);
  ASSERT_TRUE(Run(kLookCamera, {"this", 0.5}));
  EXPECT_EQ(npc_.m_lookTarget, &ring.points[0]);
  EXPECT_EQ(ring.points[0].x, 7.0f);
  npc_.m_model = nullptr;
  npc_.m_lookTarget = nullptr;
  EXPECT_TRUE(Run(kLookCamera, {"NOBODY", 0.5}));
}

TEST_F(NpcCameraTest, VevaShakeStartsWithAnyPositiveAmplitude) {
  const struct {
    double h, v;
    int32_t time;
    float hOut, vOut;
    int32_t timeOut;
    uint8_t active;
  } cases[] = {
      {0.5, -1.0, 30, 0.5f, 0.0f, 30, 1},
      {-1.0, 2.0, -5, 0.0f, 2.0f, 0, 1},
      {0.0, 0.0, 30, 0.0f, 0.0f, 0, 0},  // nothing above 0 stops it
      {-2.0, -3.0, 9, 0.0f, 0.0f, 0, 0},
  };
  for (const auto& tc : cases) {
    ASSERT_TRUE(Run(kSetVevaShake, {"this", tc.h, tc.v, tc.time}));
    EXPECT_EQ(npc_.m_vevaShakeH, tc.hOut) << tc.h << "," << tc.v;
    EXPECT_EQ(npc_.m_vevaShakeV, tc.vOut) << tc.h << "," << tc.v;
    EXPECT_EQ(npc_.m_vevaShakeTime, tc.timeOut) << tc.h << "," << tc.v;
    EXPECT_EQ(npc_.m_vevaShakeActive, tc.active) << tc.h << "," << tc.v;
  }
  EXPECT_TRUE(Run(kSetVevaShake, {"NOBODY", 1.0, 1.0, 1}));
}

// The state commands that reach the current map: a field scene under the camera's scene whose
// map gave a camera pose.
class MapStateTest : public CameraCommandTest {
 protected:
  void SetUp() override {
    CameraCommandTest::SetUp();
    field_.context = world_.context();
    world_.scene()->field = &field_;
    const float ideal[6] = {20.0f, 30.0f, 50.0f, 2.0f, 3.0f, -30.0f};
    for (int32_t i = 0; i < 6; ++i) field_.camera.ideal[i] = ideal[i];
    field_.map.hasCamera = 1;
  }
  void TearDown() override {
    world_.scene()->field = nullptr;
    CameraCommandTest::TearDown();
  }
  FieldScene field_{};
};

TEST_F(MapStateTest, Zu8CameraSetsTheFollowValuesAndResetGoesBackToTheMapsOwn) {
  const CameraGameplayState& p = cam()->play;
  ASSERT_TRUE(RunOnce(0x8153, {8.0, 35.0, 25.0, 0.5, 0.25}));
  EXPECT_EQ(p.distance, 8.0f);
  EXPECT_EQ(p.fov, 35.0f);
  EXPECT_EQ(p.basePitch, 25.0f);
  EXPECT_EQ(p.lookHeightMax, 1.5f);   // 0.5 on the balance row's 1.0
  EXPECT_EQ(p.lookHeightMin, 1.75f);  // 0.25 on its 1.5
  EXPECT_EQ(p.followExtra, 0.0f);
  EXPECT_EQ(field_.camera.poseMarker, -1.0f);
  EXPECT_EQ(p.pitchMin, -40.0f);  // the pitch range is the balance table's
  ASSERT_TRUE(RunOnce(0x8154));
  EXPECT_EQ(p.distance, 20.0f);
  EXPECT_EQ(p.basePitch, 30.0f);
  EXPECT_EQ(p.fov, 50.0f);
  EXPECT_EQ(p.lookHeightMin, 3.0f);
  EXPECT_EQ(p.followExtra, -30.0f);
  // A map without a camera of its own goes back to the balance table's.
  field_.map.hasCamera = 0;
  ASSERT_TRUE(RunOnce(0x8154));
  EXPECT_EQ(p.distance, 14.0f);
  EXPECT_EQ(p.lookHeightMax, 1.0f);
  // A short balance row: the columns it lacks read as 0.
  world_.Balance(BalanceRowId::CAMERA_DEFAULT_PARAM, {14.0f, 20.0f, 40.0f, 1.0f});
  ASSERT_TRUE(RunOnce(0x8153, {8.0, 35.0, 25.0, 0.5, 0.25}));
  EXPECT_EQ(p.lookHeightMax, 1.5f);
  EXPECT_EQ(p.lookHeightMin, 0.25f);
}

TEST_F(MapStateTest, ShadowCameraScalesByTheMapsDisplayFactor) {
  ASSERT_TRUE(RunOnce(0x8188, {2.0, 3.0, 4.0}));
  const float m = GetMapValue(GetSettings());
  EXPECT_EQ(field_.shadowWork[3], 2.0f * m);
  EXPECT_EQ(field_.shadowWork[4], 3.0f);
  EXPECT_EQ(field_.shadowWork[5], 4.0f * m);
  world_.scene()->field = nullptr;  // no map: nothing to write
  EXPECT_TRUE(RunOnce(0x8188, {5.0, 5.0, 5.0}));
}

TEST_F(CameraCommandTest, APresetCameraLendsItsFieldOfViewUntilReset) {
  cam()->pose.fov = 0.9f;
  cam()->presetOverride = 1;
  cam()->presetHasData = 1;
  cam()->presetFov = 0.3f;
  cam()->defaultNear = 0.05f;
  cam()->defaultFar = 700.0f;
  // A channel starts from the preset's field of view.
  ASSERT_TRUE(RunOnce(kChangeCameraPers, {0, 50.0, 10}));
  Frames(6);
  EXPECT_NEAR(cam()->pose.fov, 0.3f + (50 * kRad - 0.3f) * 0.5f, 1e-5f);
  // The override without its block is not a preset camera.
  cam()->presetHasData = 0;
  EXPECT_EQ(CameraPresentFov(cam()), cam()->pose.fov);
  cam()->presetHasData = 1;
  ASSERT_TRUE(RunOnce(0x80CA));
  EXPECT_EQ(cam()->presetOverride, 0);
  EXPECT_EQ(cam()->presetHasData, 0);
  EXPECT_EQ(cam()->presetFade, 255);
  EXPECT_EQ(cam()->pose.nearZ, 0.1f);
  EXPECT_EQ(cam()->pose.farZ, 700.0f);
  EXPECT_EQ(CameraPresentFov(cam()), cam()->pose.fov);
}

TEST_F(CameraCommandTest, ResetCameraObserverStopsTheLeadersSwayAndFollowsItAgain) {
  CPlayer leader;
  leader.m_pos = P(10, 0, 0);
  leader.m_registered = 1;
  leader.SwayX = leader.SwayY = leader.SwayZ = leader.SwayW = 0.5f;
  leader.SwayAmplitude = 2.0f;
  world_.context()->objects->leader = &leader;
  // Keeping the pose: bound to the new leader, no snap.
  ASSERT_TRUE(RunOnce(0x80AA, {1}));
  EXPECT_EQ(leader.SwayX + leader.SwayY + leader.SwayZ + leader.SwayW + leader.SwayAmplitude, 0.0f);
  EXPECT_EQ(cam()->followedChr, &leader);
  EXPECT_LT(cam()->finishedTarget.x, 1.0f);
  // Flag 0 snaps to the leader.
  ASSERT_TRUE(RunOnce(0x80AA, {0}));
  EXPECT_NEAR(cam()->finishedTarget.x, 10.0f, 1e-3f);
  world_.context()->objects->leader = world_.leader();
  CameraReset(cam(), 0);
}

}  // namespace
}  // namespace camera_commands_test
