// Gameplay angles (timed moves, auto-turn, lock-on, slope), the view finisher's effects and the
// draw views.
#include <gtest/gtest.h>

#include <cmath>

#include "support/camera_world.h"

namespace camera_effects_test {
namespace {

using camworld::P;
using camworld::World;

constexpr float kDeg = 0.0174533f;

float FoldDeg(float a) {
  while (a > 180.0f) a -= 360.0f;
  while (a <= -180.0f) a += 360.0f;
  return a;
}

TEST(CameraGameplay, EaseTable) {
  const float s45 = std::sin(3.141593f / 4.0f);
  const struct {
    int32_t kind;
    float d, e;
  } cases[] = {{1, 0, 0}, {1, 0.5f, 0.5f}, {1, 1, 1}, {2, 0, 0}, {2, 0.5f, 1 - s45}, {2, 1, 1},
               {3, 0, 0}, {3, 0.5f, s45},  {3, 1, 1}, {7, 0.3f, 0.3f}};
  for (const auto& tc : cases) EXPECT_NEAR(CameraMoveEase(tc.kind, tc.d), tc.e, 1e-4f) << tc.kind << " " << tc.d;
}

TEST(CameraGameplay, TimedMoveOfDurationZeroAppliesOnTheNextTick) {
  World w;
  w.Start();
  CameraStartMove(w.cam(), 0.0f, 3, 20.0f, 50.0f, 30.0f, 0.5f);
  EXPECT_EQ(w.cam()->play.move.duration, -1.0f);
  w.Tick();
  EXPECT_EQ(w.cam()->play.distance, 20.0f);
  EXPECT_EQ(w.cam()->play.fov, 50.0f);
  EXPECT_EQ(w.cam()->play.basePitch, 30.0f);
  EXPECT_EQ(w.cam()->play.lookHeightMax, 1.5f);
  EXPECT_EQ(w.cam()->play.move.duration, 0.0f);
  // A timed one is half-way (linear kind) half-way through.
  CameraStartMove(w.cam(), 10.0f, 0, 10.0f, 50.0f, 30.0f, 0.5f);
  w.Tick(5);
  EXPECT_NEAR(w.cam()->play.distance, 15.0f, 1e-4f);
}

TEST(CameraGameplay, AutoTurnAcrossTheViewButNotTowardIt) {
  const struct {
    float dx, dy;
    bool turns;
  } cases[] = {{0.3f, 0.0f, true}, {0.0f, -0.3f, false}, {0.0f, 0.3f, false}};
  for (const auto& tc : cases) {
    World w;
    w.Start();
    w.input.leftX = 127;  // pushing the stick
    const float before = w.cam()->play.yaw;
    for (int32_t i = 0; i < 30; ++i) {
      w.leader()->m_pos.x += tc.dx;
      w.leader()->m_pos.y += tc.dy;
      w.Tick();
    }
    const float turned = std::fabs(FoldDeg(w.cam()->play.yaw - before));
    if (tc.turns)
      EXPECT_GT(turned, 1.0f);
    else
      EXPECT_LT(turned, 1e-3f);
  }
  // With auto-camera off the weight never grows.
  World off;
  off.context()->gameOptions[26] = static_cast<uint8_t>(-2);
  off.Start();
  off.input.leftX = 127;
  for (int32_t i = 0; i < 30; ++i) {
    off.leader()->m_pos.x += 0.3f;
    off.Tick();
  }
  EXPECT_EQ(off.cam()->play.autoTurn, 0.0f);
  EXPECT_NEAR(off.cam()->play.yaw, 0.0f, 1e-4f);
}

TEST(CameraGameplay, LockOnTurnsSlowlyForNearTargetsAndFastForFar) {
  float turned[2];
  const float distances[2] = {2.5f, 30.0f};
  for (int32_t i = 0; i < 2; ++i) {
    World w;
    w.Start();
    CCharMgr target;
    target.m_pos = P(-std::sin(10.0f * kDeg) * distances[i], std::cos(10.0f * kDeg) * distances[i], 1.2f);
    w.scene()->lockOnTarget = &target;
    const float before = w.cam()->play.yaw;
    w.Tick();
    turned[i] = FoldDeg(w.cam()->play.yaw - before);
    EXPECT_GT(turned[i], 0.0f);
    EXPECT_EQ(w.cam()->play.lockTarget, &target);
    w.scene()->lockOnTarget = nullptr;
    w.Tick();
  }
  EXPECT_LT(turned[0], 2.0f);
  EXPECT_GT(turned[1], 9.0f);
}

TEST(CameraGameplay, SlopeTiltDecaysOnFlatGround) {
  World w;
  w.Start();
  w.AddFloor(0.0f, 0x100000u);
  w.cam()->play.slopeTilt = 1.0f;
  CameraSlopeTilt(w.cam());
  EXPECT_NEAR(w.cam()->play.slopeTilt, 0.925f, 1e-6f);
}

TEST(CameraFinisher, PulseOfDurationZeroLastsTwentyFrames) {
  World w;
  w.Start();
  CameraZoomFOV(w.cam(), nullptr, 0.0f, 0.5f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(w.cam()->focusTotal, 20.0f);
  w.Tick(10);
  EXPECT_NEAR(w.cam()->focusMul, 0.5f, 1e-5f);  // fully in after the 10-frame fade-in
  w.Tick(9);
  EXPECT_GT(w.cam()->focusTotal, 0.0f);
  w.Tick();
  EXPECT_EQ(w.cam()->focusTotal, 0.0f);
  EXPECT_EQ(w.cam()->focusMul, 1.0f);
  // Ending early starts a full fade-out of the given length from the same progress.
  CameraZoomFOV(w.cam(), nullptr, 100.0f, 0.5f, 0.0f, 0, 0.0f, 10.0f, 10.0f, 0.0f);
  w.Tick(20);
  CameraZoomFOV(w.cam(), nullptr, 30.0f, -1.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(w.cam()->focusFadeOut, 30.0f);
  EXPECT_EQ(w.cam()->focusTotal - w.cam()->focusElapsed, 30.0f);
}

TEST(CameraFinisher, FocusObjectThatGoesStartsTheFadeOut) {
  World w;
  w.Start();
  CCharMgr obj;
  obj.m_registered = 1;
  obj.m_pos = P(3, 3, 0);
  CameraZoomFOV(w.cam(), &obj, 100.0f, 0.5f, 0.0f, 1, 0.0f, 10.0f, 10.0f, 0.0f);
  w.Tick(12);
  obj.m_registered = 0;
  w.Tick();
  EXPECT_EQ(w.cam()->focusObject, nullptr);
  EXPECT_NEAR(w.cam()->focusTotal - w.cam()->focusElapsed, 10.0f, 1e-4f);
}

TEST(CameraFinisher, DepthReferencePoint) {
  const struct {
    float n;
    float fromTarget;  // along the target-to-eye line
  } cases[] = {{5, 0}, {25, 25}, {14.5f, 5.5f * 0.09090909f * 14.5f}, {9, 0}, {20, 11 * 0.09090909f * 20}};
  for (const auto& tc : cases) {
    World w;
    w.Start();
    const Vec4 t = P(0, 0, 0), e = P(0, -tc.n, 0);
    CameraFinishView(w.cam(), &e, &t, 0.7f, 1);
    EXPECT_NEAR(w.cam()->depthPoint.y, -tc.fromTarget, 1e-3f) << tc.n;
  }
}

TEST(CameraFinisher, ZeroFieldOfViewGivesAOneDegreeProjection) {
  World w;
  w.Start();
  const Vec4 t = P(0, 0, 0), e = P(0, -10, 0);
  CameraFinishView(w.cam(), &e, &t, 0.0f, 1);
  EXPECT_NEAR(w.cam()->projection.m[5], 1.333333f / std::tan(0.01745f * 0.5f), 0.01f);
  EXPECT_TRUE(std::isfinite(w.cam()->projection.m[0]));
}

TEST(CameraFinisher, ShakeMovesTheTargetDiagonallyAndScalesWithDistance) {
  float moved[2];
  const float distances[2] = {14.0f, 7.0f};
  for (int32_t i = 0; i < 2; ++i) {
    World w;
    w.Start();
    w.cam()->pose.distance = distances[i];
    CameraShakeParams(w.cam(), 10.0f, 0.0f, 2.0f);
    const Vec4 t = P(0, 0, 0), e = P(0, -10, 0);
    CameraFinishView(w.cam(), &e, &t, 0.7f, 0);
    const float dx = w.cam()->target.x - w.cam()->finishedTarget.x;
    const float dy = w.cam()->target.y - w.cam()->finishedTarget.y;
    EXPECT_NE(dx, 0.0f);
    EXPECT_EQ(dx, dy);
    EXPECT_EQ(w.cam()->target.z, w.cam()->finishedTarget.z);
    EXPECT_LE(std::fabs(dx), 1.0f);
    moved[i] = dx;
  }
  EXPECT_NEAR(moved[1], moved[0] * 0.5f, 1e-5f);
}

TEST(CameraFinisher, LookOffsetMustBeSetEveryTick) {
  World w;
  w.Start();
  const Vec4 off = P(0, 0, 1);
  CameraSetLookOffset(w.cam(), &off, 1);
  w.Tick();
  EXPECT_NEAR(w.cam()->lookOffset.z, 1.0f, 1e-5f);
  w.Tick();
  EXPECT_NEAR(w.cam()->lookOffset.z, 0.7f, 1e-5f);
  w.Tick(40);
  EXPECT_EQ(w.cam()->lookOffset.z, 0.0f);
}

TEST(CameraFinisher, SwayRisesAndFadesOut) {
  World w;
  w.Start();
  CameraSwayParams(w.cam(), 20.0f, 0.5f, 1);
  float peak = 0.0f;
  for (int32_t i = 0; i < 40; ++i) {
    CameraSwayStep(w.cam(), 1.0f);
    peak = std::fmax(peak, std::fabs(w.cam()->swayValue));
  }
  EXPECT_GT(peak, 0.3f);
  EXPECT_LE(peak, 0.5f);
  CameraSwayParams(w.cam(), 20.0f, 0.0f, 0);
  for (int32_t i = 0; i < 400 && w.cam()->swayActive; ++i) CameraSwayStep(w.cam(), 1.0f);
  EXPECT_EQ(w.cam()->swayActive, 0);
}

// Inside: every side plane passes (d . n >= 0, d from the eye).
bool Inside(const DrawViewRecord& r, Vec4 p) {
  const Vec4 d = P(p.x - r.eye.x, p.y - r.eye.y, p.z - r.eye.z);
  for (int32_t i = 2; i < 6; ++i)
    if (d.x * r.planes[i].x + d.y * r.planes[i].y + d.z * r.planes[i].z < 0.0f) return false;
  return true;
}

TEST(CameraViews, CullingPlanesOfTheMainMinimapAndWideViews) {
  World w;
  w.Start();
  GameContext* c = w.context();
  const Vec4 t = *CameraTargetPoint(w.cam());
  CameraBuildView(w.cam(), 0, 0);
  EXPECT_EQ(c->drawViewKind, 0);
  EXPECT_TRUE(Inside(c->drawViews[0], t));
  EXPECT_FALSE(Inside(c->drawViews[0], P(t.x + 40, t.y, t.z)));
  EXPECT_FALSE(Inside(c->drawViews[0], P(t.x, t.y - 40, t.z)));  // behind the eye
  CameraBuildView(w.cam(), 4, 0);
  EXPECT_TRUE(Inside(c->drawViews[4], P(t.x + 12, t.y, t.z)));
  EXPECT_FALSE(Inside(c->drawViews[0], P(t.x + 12, t.y, t.z)));
  CameraBuildView(w.cam(), 1, 0);
  EXPECT_EQ(c->drawViewKind, 1);
  EXPECT_TRUE(Inside(c->drawViews[1], t));
  EXPECT_FALSE(Inside(c->drawViews[1], P(t.x + 500, t.y, t.z)));
  // The culling record the mesh passes read follows.
  EXPECT_EQ(c->views[1].planes[0].x, c->drawViews[1].planes[2].x);
  // Other kinds only clear the current kind.
  const DrawViewRecord before = c->drawViews[0];
  CameraBuildView(w.cam(), 5, 0);
  EXPECT_EQ(c->drawViewKind, -1);
  EXPECT_EQ(c->drawViews[0].eye.x, before.eye.x);
}

TEST(CameraViews, ShadowCascadesUseTheTwoHalvesOfTheTexture) {
  for (Vec4 light : {P(0.3f, 0.2f, -0.9f), P(0, 0, -1)}) {
    World w;
    w.Start();
    CameraBuildShadowCascades(w.cam(), &light);
    for (int32_t c = 0; c < 2; ++c) {
      Matrix44 inv;
      MatrixInverse(&inv, &w.cam()->lightViewProj[c]);
      for (float x : {-1.0f, 1.0f}) {
        const Vec4 clip{x, 0.0f, 0.5f, 1.0f};
        Vec4 world, uv;
        Vec3Project(&world, &clip, &inv);
        Vec3Project(&uv, &world, &w.cam()->shadowTexture[c]);
        EXPECT_NEAR(uv.x, 0.5f * c + (x + 1.0f) * 0.25f, 1e-3f) << c << " " << x;
        EXPECT_NEAR(uv.y, 0.5f, 1e-3f);
      }
      for (float v : w.cam()->lightViewProj[c].m) EXPECT_TRUE(std::isfinite(v));
    }
    CameraApplyView(w.cam(), 1);
    EXPECT_EQ(w.cam()->shadow.lightEye.x, w.cam()->lightEye[1].x);
    CameraBuildView(w.cam(), 3, 1);
    EXPECT_EQ(w.context()->drawViews[3].eye.z, w.cam()->lightEye[1].z);
    EXPECT_EQ(w.context()->drawViews[3].direction.z, 1.0f);
  }
}

}  // namespace
}  // namespace camera_effects_test
