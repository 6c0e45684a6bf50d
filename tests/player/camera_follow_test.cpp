// The follow camera: set-up, stick turning, the controller's queries and resets, the finished
// matrices, and the guards against a missing balance row and a degenerate view.
#include <gtest/gtest.h>

#include <cmath>

#include "player/player.h"
#include "support/camera_world.h"

namespace camera_follow_test {
namespace {

using camworld::P;
using camworld::World;

constexpr float kDeg = 0.0174533f;

float FoldDeg(float a) {
  while (a > 180.0f) a -= 360.0f;
  while (a <= -180.0f) a += 360.0f;
  return a;
}

TEST(CameraFollow, StartsBehindTheLeaderAtDefaultDistanceAndPitchWithGoldenMatrices) {
  World w;
  w.Start();
  w.Tick(60);
  const SceneCamera* c = w.cam();
  const Vec4 e = *CameraEyePoint(c), t = *CameraTargetPoint(c);
  const Vec4 d{e.x - t.x, e.y - t.y, e.z - t.z, 0};
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 14.0f, 1e-3f);
  EXPECT_NEAR(std::atan2(d.z, std::hypot(d.x, d.y)), 20.0f * kDeg, 1e-4f);
  EXPECT_NEAR(d.x, 0.0f, 1e-4f);
  EXPECT_LT(d.y, 0.0f);  // yaw 0: the eye on the -Y side
  EXPECT_NEAR(CameraYaw(c), 0.0f, 1e-4f);
  EXPECT_NEAR(CameraDistance(c), 14.0f, 1e-3f);
  // The target: the leader raised by the look height at the base pitch (1 + 0.5 * 40 / 100).
  EXPECT_NEAR(t.z, 1.2f, 1e-3f);

  // View: the eye at the origin, the target straight ahead at 14 (left-handed, z forward).
  Vec4 ve, vt;
  Vec3TransformPoint(&ve, &e, &c->view);
  Vec3TransformPoint(&vt, &t, &c->view);
  EXPECT_NEAR(ve.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ve.y, 0.0f, 1e-4f);
  EXPECT_NEAR(ve.z, 0.0f, 1e-4f);
  EXPECT_NEAR(vt.x, 0.0f, 1e-4f);
  EXPECT_NEAR(vt.y, 0.0f, 1e-4f);
  EXPECT_NEAR(vt.z, 14.0f, 1e-3f);
  // World up stays up on screen.
  const Vec4 up{t.x, t.y, t.z + 1.0f, 0};
  Vec4 vu;
  Vec3TransformPoint(&vu, &up, &c->view);
  EXPECT_GT(vu.y, 0.5f);
  // Projection golden values: fov 40 degrees, aspect 16:9, near 0.1, far 600.
  const float f = 1.333333f / std::tan(40.0f * kDeg * 0.5f);
  const float golden[16] = {f / (16.0f / 9.0f), 0, 0, 0, 0, f, 0, 0, 0, 0, 600.0f / 599.9f, 1, 0, 0,
                            -0.1f * 600.0f / 599.9f, 0};
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(c->projection.m[i], golden[i], 1e-4f) << i;
  Matrix44 vp;
  MatrixMultiply(&c->view, &vp, &c->projection);
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(c->viewProjection.m[i], vp.m[i], 1e-4f) << i;
}

TEST(CameraFollow, RightStickTurnsAtTheSpeedOption) {
  const struct {
    uint8_t option;
    float degreesPerFrame;
  } cases[] = {{0, 1.0f}, {4, 3.0f}, {8, 5.0f}};
  for (const auto& tc : cases) {
    World w;
    w.context()->gameOptions[40] = tc.option;
    w.Start();
    w.input.rightX = 127;
    w.Tick(50);
    const float before = w.cam()->play.smYaw;
    w.Tick(10);
    const float turned = FoldDeg(w.cam()->play.smYaw - before);
    EXPECT_NEAR(std::fabs(turned) / 10.0f, tc.degreesPerFrame, 1e-3f) << int(tc.option);
    // Full right stick turns the camera one way; option 35 reverses it.
    EXPECT_LT(turned, 0.0f);
  }
}

TEST(CameraFollow, StickDeadZonesAndButtons) {
  const struct {
    int32_t rx, ry;
    bool yawMoves, pitchMoves;
  } cases[] = {{12, 0, false, false}, {14, 0, true, false}, {0, 51, false, false}, {0, 53, false, true}};
  for (const auto& tc : cases) {
    World w;
    w.Start();
    w.input.rightX = tc.rx;
    w.input.rightY = tc.ry;
    CameraRotationInput(w.cam(), 1);
    EXPECT_EQ(w.cam()->play.yawInput != 0.0f, tc.yawMoves) << tc.rx << " " << tc.ry;
    EXPECT_EQ(w.cam()->play.pitchInput != 0.0f, tc.pitchMoves) << tc.rx << " " << tc.ry;
  }
  // Action 9 drives the yaw input toward +1; reversed with option 35; at once with option 28.
  for (int32_t reversed = 0; reversed < 2; ++reversed) {
    World w;
    w.Start();
    w.context()->gameOptions[35] = static_cast<uint8_t>(reversed);
    w.context()->gameOptions[85] = 1;  // the second input slot: the camera buttons
    w.input.actions[1] = true;
    CameraRotationInput(w.cam(), 0);
    const float first = w.cam()->play.yawInput;
    EXPECT_NEAR(first, reversed ? -0.5f : 0.5f, 1e-5f);
    w.context()->gameOptions[28] = 1;
    CameraRotationInput(w.cam(), 0);
    EXPECT_EQ(w.cam()->play.yawInput, reversed ? -1.0f : 1.0f);
  }
}

TEST(CameraFollow, PitchStaysWithinItsLimitsThroughInput) {
  World w;
  w.Start();
  w.input.rightY = -127;
  w.Tick(200);
  EXPECT_GE(w.cam()->play.pitch, -40.0f);
  w.input.rightY = 127;
  w.Tick(200);
  EXPECT_LE(w.cam()->play.pitch, 60.0f);
  EXPECT_EQ(w.cam()->play.pitch, 60.0f);
}

TEST(CameraController, LeaderChangeBlendsTenFramesOnce) {
  World w;
  w.Start();
  CCharMgr other;
  other.m_pos = P(5, 0, 0);
  w.context()->objects->leader = &other;
  CameraReset(w.cam(), 1);
  EXPECT_EQ(w.cam()->play.snapBlend, 10.0f);
  EXPECT_EQ(w.cam()->play.followed, &other);
  w.Tick();
  EXPECT_EQ(w.cam()->play.snapBlend, 9.0f);
  CameraReset(w.cam(), 1);  // same leader: the blend is not restarted
  EXPECT_EQ(w.cam()->play.snapBlend, 9.0f);
  w.context()->objects->leader = w.leader();
}

TEST(CameraController, ResetKeepsEventBitsAndForceMovesNoPoints) {
  World w;
  w.Start();
  w.context()->sceneState |= 0x400000u;
  CameraReset(w.cam(), 0);
  EXPECT_EQ(w.context()->sceneState & kCameraEventBits, 0x400000u);

  World v;
  v.Start();
  const Vec4 eye = v.cam()->finishedEye;
  v.leader()->m_pos = P(30, 0, 0);
  CameraReset(v.cam(), 1);
  EXPECT_EQ(v.cam()->finishedEye.x, eye.x);  // no warm-up ticks
}

TEST(CameraController, FramingQueriesAnswerFromEyeAndTarget) {
  World w;
  w.Start();
  CameraStartFraming(w.cam(), 1);
  w.cam()->eye = P(3, 4, 5);
  w.cam()->target = P(0, 0, 5);
  EXPECT_NEAR(CameraDistance(w.cam()), 5.0f, 1e-5f);
  EXPECT_NEAR(CameraPitch(w.cam()), 0.0f, 1e-5f);
  EXPECT_NEAR(CameraYaw(w.cam()), 3.141593f - std::atan2(3.0f, 4.0f), 1e-5f);
  EXPECT_EQ(CameraFOV(w.cam()), w.cam()->framing.fov);
  CameraClearTracking(w.cam());
  EXPECT_EQ(w.cam()->framingRecord, nullptr);
  EXPECT_NEAR(CameraDistance(w.cam()), w.cam()->pose.distance, 0.0f);
}

TEST(CameraController, RayMask) {
  World w;
  w.Start();
  EXPECT_EQ(CameraRayMask(w.cam()), 0x3000u);  // not a player
  CPlayer player;
  w.context()->objects->leader = &player;
  EXPECT_EQ(CameraRayMask(w.cam()), 0x3000u);
  GetCameraHooks().talentPassMotion = [](CCharMgr*) { return true; };
  EXPECT_EQ(CameraRayMask(w.cam()), 0x1000u);
  w.context()->objects->leader = nullptr;
  EXPECT_EQ(CameraRayMask(w.cam()), 0x3000u);
  w.context()->objects->leader = w.leader();
}

TEST(CameraController, MissingBalanceRowKeepsTheViewFinite) {
  World w;
  w.DropRow(BalanceRowId::CAMERA_DEFAULT_PARAM);
  w.Start();
  w.cam()->shakeTime = 10.0f;
  w.cam()->shakeH = w.cam()->shakeV = 1.0f;
  w.Tick(5);
  const SceneCamera* c = w.cam();
  for (float v : {c->finishedEye.x, c->finishedEye.y, c->finishedEye.z, c->eye.x, c->target.z})
    EXPECT_TRUE(std::isfinite(v));
  for (float v : c->view.m) EXPECT_TRUE(std::isfinite(v));
  // Look height held at the pitch maximum's value (0 without the row); the shake unscaled.
  EXPECT_EQ(c->play.lookHeight, 0.0f);
  EXPECT_EQ(c->reportedDivisor, 1);
  EXPECT_EQ(c->reportedShake, 1);
}

TEST(CameraController, CoincidingEyeAndTargetKeepTheLastDirection) {
  World w;
  w.Start();
  const Vec4 dir = w.cam()->viewDirection;
  const Vec4 p = P(1, 2, 3);
  CameraFinishView(w.cam(), &p, &p, 0.7f, 1);
  EXPECT_EQ(w.cam()->viewDirection.x, dir.x);
  EXPECT_EQ(w.cam()->viewDirection.y, dir.y);
  EXPECT_EQ(w.cam()->viewDirection.z, dir.z);
  EXPECT_FALSE(std::isnan(w.cam()->viewDirection.x));
}

TEST(CameraController, PublishesYawAndEyeToTheCharacterHooks) {
  World w;
  w.Start();
  CameraSetHeading(w.cam(), 1.0f);
  w.Tick(60);
  EXPECT_NEAR(GetCharaArea().moveHooks.cameraYaw, CameraYaw(w.cam()), 1e-6f);
  EXPECT_NEAR(CameraYaw(w.cam()), 1.0f, 1e-3f);
  EXPECT_EQ(GetCharaArea().moveHooks.cameraEye.x, w.cam()->finishedEye.x);
  Vec4 pos;
  CameraPosition(w.cam(), &pos);
  EXPECT_EQ(pos.y, w.cam()->finishedEye.y);
}

}  // namespace
}  // namespace camera_follow_test
