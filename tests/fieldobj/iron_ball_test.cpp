// Iron balls on a hand-made ground (a flat floor or an inclined plane under the sample
// columns): no push on the flat, a downhill push on the incline, the speed cap, the landing
// bounce and its scaled push, the stop, the roll, and the motion the ball chooses.
#include "fieldobj/iron_ball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/node.h"
#include "support/gimmick_world.h"

namespace iron_ball_test {
namespace {

// The ground is the plane z = slope * x; the ball shows the motion last played.
struct TestBall : CIronBall {
  float slope = 0.0f;
  std::string shown;
  std::vector<std::string> played;
  bool SampleGround(const Vec4& top, const Vec4& bottom, Vec4* hit) override {
    const float z = slope * top.x;
    if (z > top.z || z < bottom.z) return false;
    *hit = Vec4{top.x, top.y, z, 0.0f};
    return true;
  }
  const char* ShownMotion() override { return shown.c_str(); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    shown = name;
    played.emplace_back(name);
    return 1;
  }
};

struct Rig {
  gimmickworld::World g;
  TestBall ball;
  Rig() {
    ball.m_frameFactor = 1.0f;
    ball.m_footHeight = 0.5f;
    ball.m_height = 1.5f;  // radius 1
  }
};

TEST(IronBall, FlatFloorGivesNoPush) {
  Rig r;
  const Vec4 n = r.ball.SlopeNormal(Vec4{3.0f, 4.0f, 0.0f, 0.0f});
  EXPECT_NEAR(n.x, 0.0f, 1e-5f);
  EXPECT_NEAR(n.y, 0.0f, 1e-5f);
  EXPECT_NEAR(n.z, 1.0f, 1e-5f);
  r.ball.SlopePush(Vec4{3.0f, 4.0f, 0.0f, 0.0f}, 0.0f);
  EXPECT_EQ(r.ball.m_ballVelocity.x, 0.0f);
  EXPECT_EQ(r.ball.m_ballVelocity.y, 0.0f);
}

TEST(IronBall, InclinePushesDownhill) {
  for (float fs : {1.0f, 4.0f}) {
    Rig r;
    r.ball.slope = -0.3f;  // downhill toward +x
    r.ball.m_frameFactor = fs;
    const Vec4 p{2.0f, 0.0f, -0.6f, 0.0f};
    const Vec4 n = r.ball.SlopeNormal(p);
    EXPECT_GT(n.x, 0.0f);
    EXPECT_NEAR(n.y, 0.0f, 1e-5f);
    // The sample normals lean less than the plane's; they never lean more.
    EXPECT_GT(std::acos(n.z), 0.0f);
    EXPECT_LT(std::acos(n.z), std::atan(0.3f) + 1e-4f);
    r.ball.SlopePush(p, 0.0f);
    const float k = std::sqrt(fs) * std::acos(n.z) * 1.8003606f;
    EXPECT_NEAR(r.ball.m_ballVelocity.x, n.x * k, 1e-5f) << fs;
    EXPECT_NEAR(r.ball.m_ballVelocity.y, 0.0f, 1e-5f);
  }
  // A ball high above the ground meets nothing: each column counts its lower end, and those
  // cancel out.
  Rig air;
  air.ball.slope = -0.3f;
  const Vec4 n = air.ball.SlopeNormal(Vec4{2.0f, 0.0f, 40.0f, 0.0f});
  EXPECT_NEAR(n.x, 0.0f, 1e-5f);
}

TEST(IronBall, SpeedIsCappedBeforeTheMove) {
  Rig r;
  r.ball.m_frameFactor = 2.0f;
  r.ball.m_ballVelocity = Vec4{10.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 step = r.ball.CapSpeed();
  EXPECT_FLOAT_EQ(r.ball.m_ballVelocity.x, 5.6f);
  EXPECT_FLOAT_EQ(step.x, 5.6f * 2.0f * 0.2f);
  r.ball.m_ballVelocity = Vec4{3.0f, 4.0f, 0.0f, 0.0f};
  r.ball.CapSpeed();
  EXPECT_FLOAT_EQ(r.ball.m_ballVelocity.x, 3.0f) << "5 is below the cap";
}

TEST(IronBall, LandingBouncesAndScalesTheNextPush) {
  Rig r;
  r.ball.m_onGround = 1;
  r.ball.Land(false, -2.0f);
  EXPECT_FLOAT_EQ(r.ball.m_vSpeed, 0.7f);
  EXPECT_EQ(r.ball.m_bounce, 1);
  r.ball.m_vSpeed = 0.0f;
  r.ball.Land(true, -2.0f);
  EXPECT_EQ(r.ball.m_vSpeed, 0.0f) << "already on the ground: no bounce";

  Rig plain, bounced;
  plain.ball.slope = bounced.ball.slope = -0.3f;
  bounced.ball.m_bounce = 1;
  const Vec4 p{2.0f, 0.0f, -0.6f, 0.0f};
  plain.ball.SlopePush(p, -0.01f);
  bounced.ball.SlopePush(p, -0.01f);
  EXPECT_NEAR(bounced.ball.m_ballVelocity.x, plain.ball.m_ballVelocity.x * (1.0f - 0.42857143f), 1e-5f);
  EXPECT_EQ(bounced.ball.m_bounce, 0);
}

TEST(IronBall, StopsWhenSlowElseRolls) {
  Rig r;
  r.ball.m_ballVelocity = Vec4{0.01f, -0.01f, 0.005f, 0.3f};
  r.ball.StopOrRoll(Vec4{0.5f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(r.ball.m_ballVelocity.w, 0.0f);
  EXPECT_EQ(r.ball.m_rollQuat.w, 1.0f) << "a stopped ball does not roll";

  r.ball.m_ballVelocity = Vec4{0.5f, 0.0f, 0.0f, 0.0f};
  const float pi = 3.14159265f;
  r.ball.StopOrRoll(Vec4{pi / 2.0f, 0.0f, 0.0f, 0.0f});  // a quarter turn of a ball of radius 1
  // About (0, 1, 0) by -pi/2: the quaternion's y and w have the same size, opposite signs.
  EXPECT_NEAR(r.ball.m_rollQuat.y, -std::sin(pi / 4.0f), 1e-5f);
  EXPECT_NEAR(r.ball.m_rollQuat.w, std::cos(pi / 4.0f), 1e-5f);
  EXPECT_NEAR(r.ball.m_rollQuat.x, 0.0f, 1e-6f);
}

TEST(IronBall, MotionChoice) {
  struct Case {
    const char* shown;
    bool center;
    Vec4 v;
    float vz;
    const char* played;  // "" none
  } const cases[] = {
      {"ANI_STOP1", true, {2.0f, 0.0f, 0.0f, 0.0f}, 0.0f, ""},
      {"ANI_MOVE", true, {2.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "ANI_ATTACK"},
      {"ANI_MOVE", true, {0.0f, 0.0f, 0.0f, 0.0f}, 0.06f, "ANI_ATTACK"},
      {"ANI_ATTACK", true, {0.1f, 0.0f, 0.0f, 0.0f}, 0.0f, "ANI_MOVE"},
      {"ANI_MOVE", false, {2.0f, 0.0f, 0.0f, 0.0f}, 0.0f, ""},  // no "center" node: never attacks
      {"ANI_ATTACK", true, {2.0f, 0.0f, 0.0f, 0.0f}, 0.0f, ""},
  };
  CNode node;
  for (const Case& c : cases) {
    Rig r;
    r.ball.shown = c.shown;
    r.ball.m_center = c.center ? &node : nullptr;
    r.ball.m_ballVelocity = c.v;
    r.ball.m_vSpeed = c.vz;
    r.ball.Behave();
    r.ball.m_center = nullptr;
    EXPECT_EQ(r.ball.played.empty() ? std::string() : r.ball.played[0], std::string(c.played)) << c.shown;
  }
}

}  // namespace
}  // namespace iron_ball_test
