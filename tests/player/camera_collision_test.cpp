// Keeping the eye out of walls, pillars and ceilings, and the delayed zoom-out.
#include <gtest/gtest.h>

#include <cmath>

#include "support/camera_world.h"

namespace camera_collision_test {
namespace {

using camworld::P;
using camworld::World;

// A camera whose collided points sit at pivot (0, 0, 1) with the previous eye at prevEye.
void Place(World& w, Vec4 prevEye, Vec4 ideal) {
  CameraGameplayState& p = w.cam()->play;
  p.followPoint = p.pivot = p.colPivot = p.prevColPivot = p.prevColFollow = P(0, 0, 1);
  p.prevColEye = prevEye;
  p.idealEye = ideal;
}

TEST(CameraCollision, EyeBehindAWallEndsJustInFrontOfIt) {
  World w;
  w.Start();
  w.AddBox(P(-10, -6, -10), P(10, -5, 10));  // a wall across the view line
  Place(w, P(0, -3, 1), P(0, -13, 1));
  CalcZu8IdealToObject(w.cam());
  EXPECT_NEAR(w.cam()->play.colEye.y, -4.99f, 1e-4f);
  EXPECT_NEAR(w.cam()->play.colEye.x, 0.0f, 1e-5f);
  // Nothing between: the ideal eye is taken as it is.
  World open;
  open.Start();
  Place(open, P(0, -3, 1), P(0, -13, 1));
  CalcZu8IdealToObject(open.cam());
  EXPECT_EQ(open.cam()->play.colEye.y, -13.0f);
}

TEST(CameraCollision, FollowPointUnderALowCeilingStopsBelowIt) {
  World w;
  w.Start();
  w.leader()->m_onGround = 0;  // the sweep runs while the leader is in the air
  w.AddBox(P(-10, -10, 3), P(10, 10, 4));
  CameraGameplayState& p = w.cam()->play;
  p.prevColFollow = p.prevColPivot = P(0, 0, 1);
  p.followPoint = p.pivot = P(0, 0, 5);
  p.prevColEye = p.idealEye = P(0, -2, 1);
  CalcZu8IdealToObject(w.cam());
  EXPECT_NEAR(p.colFollow.z, 2.999f, 1e-4f);
  // The pivot does not relax toward its free position that tick.
  EXPECT_NEAR(p.colPivot.z, 2.999f, 1e-4f);
  w.leader()->m_onGround = 1;
}

TEST(CameraCollision, EyeInsideAPillarMovesToItsFaceTowardThePivot) {
  World w;
  w.Start();
  w.AddBox(P(-1, -9, -10), P(1, -7, 10));
  CameraGameplayState& p = w.cam()->play;
  p.colPivot = P(0, 0, 1);
  p.colEye = P(0, -8, 1);
  p.distance = 14.0f;
  EXPECT_TRUE(CameraEyeOutOfSolid(w.cam(), 0));
  EXPECT_NEAR(p.colEye.y, -7.0f, 1e-4f);
  EXPECT_FALSE(CameraEyeOutOfSolid(w.cam(), 0));  // in the open now
}

TEST(CameraCollision, OutOfSolidCastsAtMostTenRays) {
  World w;
  w.Start();
  for (int32_t i = 0; i < 30; ++i) w.AddBox(P(-1, -15.0f + i * 0.5f, -10), P(1, -14.8f + i * 0.5f, 10));
  CameraGameplayState& p = w.cam()->play;
  p.colPivot = P(0, 1, 1);
  p.colEye = P(0, -14.9f, 1);
  w.rayCalls = 0;
  CameraEyeOutOfSolid(w.cam(), 1);
  EXPECT_EQ(w.rayCalls, 10);
}

TEST(CameraCollision, PointSweepStopsAfterBoundedPasses) {
  World w;
  w.Start();
  w.leader()->m_onGround = 0;
  // A surface reported at every start, never ahead: the sweep cannot progress on its own.
  GetCameraHooks().rayTest = [](GameScene*, const Vec4* s, const Vec4*, uint32_t, Vec4* hit, Vec4* n, float*) {
    ++camworld::Current()->rayCalls;
    *hit = *s;
    *n = P(1, 0, 0);
    return true;
  };
  CameraGameplayState& p = w.cam()->play;
  p.prevColFollow = p.prevColPivot = P(0, 0, 0);
  p.followPoint = p.pivot = P(0, 0, 1e6f);
  w.rayCalls = 0;
  CalcZu8IdealToObject(w.cam());
  EXPECT_LT(w.rayCalls, 500);
  EXPECT_EQ(w.cam()->reportedSweep, 1);
  EXPECT_TRUE(std::isfinite(p.colFollow.z));
  w.leader()->m_onGround = 1;
}

TEST(CameraCollision, ZoomOutWaitsSixtyFramesThenTenthPerFrame) {
  World w;
  w.Start();
  CameraGameplayState& p = w.cam()->play;
  p.colFollow = P(0, 0, 0);
  p.colEye = P(0, -3, 0);  // pushed in by a wall
  p.zoomOutDelay = -1.0f;
  CameraZoomOutLimit(w.cam());
  float allowed = 3.0f;
  for (int32_t k = 1; k <= 80; ++k) {
    // The free eye keeps moving (the player turns), 14 away.
    const float a = 0.01f * k;
    p.colEye = P(14.0f * std::sin(a), -14.0f * std::cos(a), 0);
    CameraZoomOutLimit(w.cam());
    if (k > 60) allowed += std::fmin((k - 60) * 0.01f, 0.1f);
    EXPECT_NEAR(std::hypot(p.colEye.x, p.colEye.y), allowed, 1e-3f) << k;
  }
  EXPECT_GT(allowed, 4.5f);
  // Moving in is never delayed.
  p.colEye = P(0, -1, 0);
  CameraZoomOutLimit(w.cam());
  EXPECT_NEAR(p.colEye.y, -1.0f, 1e-5f);
}

TEST(CameraCollision, ShortAllowedDistanceGrowsTowardTwoAndAHalf) {
  World w;
  w.Start();
  CameraGameplayState& p = w.cam()->play;
  p.colFollow = P(0, 0, 0);
  p.colEye = P(0, -1, 0);
  p.zoomOutDelay = -1.0f;
  CameraZoomOutLimit(w.cam());  // remembered: 1
  p.colEye = P(0, -14, 0);
  CameraZoomOutLimit(w.cam());
  // Below 0.5 it would restart at once; here 1 grows by 15 % of the gap to 2.5.
  EXPECT_NEAR(p.colEye.y, -(1.0f + 0.15f * 1.5f), 1e-4f);
}

TEST(CameraCollision, UnderSurfaceFlag) {
  World w;
  w.Start();
  w.AddBox(P(-50, -50, 2), P(50, 50, 3), 0x200000u);  // a water surface above the eye's start
  w.cam()->eye = P(0, 0, 1);
  w.cam()->viewDirection = P(0, 1, 0);
  CameraUnderSurfaceCheck(w.cam());
  EXPECT_EQ(w.cam()->belowSurface, 1);
  w.cam()->eye = P(0, 0, 5);
  CameraUnderSurfaceCheck(w.cam());
  EXPECT_EQ(w.cam()->belowSurface, 0);
}

}  // namespace
}  // namespace camera_collision_test
