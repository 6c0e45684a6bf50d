#include "chara/char_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/movement_world.h"
#include "support/sound_trace.h"

namespace char_move_test {
namespace {

using mapworld::Box;
using mapworld::Floor;
using moveworld::Mover;
using moveworld::MoveWorld;
using moveworld::P;
using moveworld::PlayerMover;
using moveworld::Prepare;

constexpr float kG = 0.098f;  // one tick of gravity at GRAVITY_MUL 1

// ---- Gravity and tilt ----

TEST(CharGravity, SpeedLimitsAndSpecialCases) {
  struct Case {
    const char* what;
    std::function<void(PlayerMover&)> setup;
    float expected;
  };
  const Case cases[] = {
      {"free fall stops accelerating at -5", [](PlayerMover& c) { c.m_vSpeed = -4.95f; }, -5.0f},
      {"slow descent stops at -0.2125",
       [](PlayerMover& c) {
         c.m_vSpeed = -0.2f;
         c.m_slowDescent = 1;
         c.m_slowDescentPhase = 0.5f;
       },
       -0.2125f},
      {"slow descent needs a phase above 0",
       [](PlayerMover& c) {
         c.m_vSpeed = -0.2f;
         c.m_slowDescent = 1;
       },
       -0.2f - kG},
      {"a diver below 0.01 gets 0",
       [](PlayerMover& c) {
         c.m_flags = kCharFlagInWater | kCharFlagDiving;
         c.m_vSpeed = 0.005f;
       },
       0.0f},
      {"a sinking diver slows by a tenth",
       [](PlayerMover& c) {
         c.m_flags = kCharFlagInWater | kCharFlagDiving;
         c.m_vSpeed = -1.0f;
       },
       -0.9f},
      {"a warping party character gets 0",
       [](PlayerMover& c) {
         c.m_kind = 1;
         c.m_vSpeed = -1.0f;
         MoveWorld::Hooks().warpTarget = 1;
       },
       0.0f},
      {"a warp leaves monsters falling",
       [](PlayerMover& c) {
         c.m_vSpeed = -1.0f;
         MoveWorld::Hooks().warpTarget = 1;
       },
       -1.0f - kG},
      {"a swimming party character on ground sinks at 0.15 of its speed",
       [](PlayerMover& c) {
         c.m_kind = 1;
         c.m_flags = kCharFlagSwimming;
         c.m_vSpeed = -1.0f;
       },
       -0.15f - kG},
      {"no gravity while held", [](PlayerMover& c) { c.m_flags = kCharFlagHeld, c.m_vSpeed = -1.0f; }, 0.0f},
      {"in water the pull is 0.875", [](PlayerMover& c) { c.m_flags = kCharFlagInWater; }, -kG * 0.875f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    PlayerMover c;
    Prepare(&c, 4, P(0, 0, 0));
    c.m_frameFactor = 1.0f;
    tc.setup(c);
    ApplyGravity(&c);
    EXPECT_NEAR(c.m_vSpeed, tc.expected, 1e-5f);
  }
}

TEST(CharGravity, PitchBelowThresholdLeavesTheMatrixAlone) {
  struct Case {
    float pitch;
    bool rotated;
  };
  for (const Case tc : {Case{0.0005f, false}, Case{-0.0005f, false}, Case{0.01f, true}}) {
    CCharMgr c;
    c.m_pitch = tc.pitch;
    Matrix44 m;
    MatrixIdentity(&m);
    EXPECT_FALSE(ApplyBodyLean(&c, &m));
    EXPECT_EQ(m.m[5] != 1.0f, tc.rotated) << tc.pitch;
    if (tc.rotated) {
      EXPECT_NEAR(m.m[6], -std::sin(tc.pitch), 1e-6f);
    }
  }
}

TEST(CharGravity, GroundTiltConvergesToTheLimitOnASlope) {
  // A 30-degree slope rising along +x; the model tilts onto it up to its largest angle.
  const float slope = 0.5235988f;
  struct Case {
    float limit;
    float expected;
  };
  for (const Case tc : {Case{0.2f, 0.2f}, Case{99999.0f, slope}}) {
    MoveWorld world;
    world.AddMapMesh("CA_slope", moveworld::SlopeX(-10, 10, -10 * std::tan(slope), 10 * std::tan(slope), 10));
    CCharMgr c;
    Prepare(&c, 4, P(0, 0, 0));
    c.m_objFlags = kCharObjFlagGroundTilt;
    c.m_maxTilt = tc.limit;
    for (int i = 0; i < 120; ++i) UpdateGroundNormal(&c, false);
    EXPECT_NEAR(std::acos(c.m_upVector.z), tc.expected, 2e-3f) << tc.limit;
    EXPECT_LT(c.m_upVector.x, 0.0f);  // leaning toward the downhill side, as the normal does
    Matrix44 m;
    MatrixIdentity(&m);
    EXPECT_TRUE(ApplyGroundTilt(&c, &m));
    // The tilt turns the vertical onto the up vector.
    EXPECT_NEAR(m.m[8], c.m_upVector.x, 1e-3f);
    EXPECT_NEAR(m.m[10], c.m_upVector.z, 1e-3f);
  }
}

TEST(CharGravity, PitchOnlyModelStaysUprightOnASideSlope) {
  MoveWorld world;
  world.AddMapMesh("CA_slope", moveworld::SlopeX(-10, 10, -5, 5, 10));
  CCharMgr c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_objFlags = kCharObjFlagGroundTilt | kCharObjFlagPitchOnly;
  c.m_yaw = 0.0f;  // facing -y: the slope falls away to the side
  for (int i = 0; i < 60; ++i) UpdateGroundNormal(&c, false);
  EXPECT_NEAR(c.m_upVector.z, 1.0f, 1e-5f);
  Matrix44 m;
  MatrixIdentity(&m);
  EXPECT_FALSE(ApplyGroundTilt(&c, &m));
}

TEST(CharGravity, FlatGroundAndAirKeepTheModelUpright) {
  MoveWorld world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 10, 0));
  CCharMgr c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_objFlags = kCharObjFlagGroundTilt;
  c.m_upVector = Vec4{0.6f, 0.0f, 0.8f, 0.0f};  // left over from a slope
  c.m_onGround = 0;                            // in the air: relaxes toward the vertical
  for (int i = 0; i < 60; ++i) UpdateGroundNormal(&c, false);
  EXPECT_NEAR(c.m_upVector.z, 1.0f, 1e-4f);
  Matrix44 m;
  MatrixIdentity(&m);
  EXPECT_FALSE(ApplyGroundTilt(&c, &m));
  EXPECT_EQ(m.m[0], 1.0f);
}

TEST(CharGravity, LeanDecaysByPowerOfFrameFactor) {
  struct Case {
    float f;
    uint32_t state;
    float expected;
  };
  for (const Case tc : {Case{1.0f, 0, 0.8f}, Case{0.5f, 0, 1.0f - std::pow(0.2f, 0.5f)}, Case{1.0f, 1, 1.0f}}) {
    MoveWorld world;
    MoveWorld::Hooks().contextState = tc.state;
    CCharMgr c;
    c.m_frameFactor = tc.f;
    c.m_pitch = 1.0f;
    c.m_roll = 0.0009f;
    DecayBodyLean(&c, false);
    EXPECT_NEAR(c.m_pitch, tc.expected, 1e-6f);
    EXPECT_EQ(c.m_roll, tc.state ? 0.0009f : 0.0f);
  }
}

// ---- Vertical ----

TEST(CharVertical, FlatGroundKeepsSupport) {
  MoveWorld world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 10, 0));
  Mover c;
  Prepare(&c, 4, P(1, 1, 0));
  c.m_airTime = 3.0f;
  for (int i = 0; i < 10; ++i) {
    c.m_frameFactor = 1.0f;
    c.VerticalMove();
    ASSERT_TRUE(c.m_onGround);
    EXPECT_EQ(c.m_airTime, 0.0f);
    EXPECT_EQ(c.m_vSpeed, 0.0f);
    EXPECT_NEAR(c.GetPos()->z, 0.0f, 1e-5f);
  }
}

TEST(CharVertical, ProbeReachesHalfAUnitDownUnlessTheMotionForbids) {
  struct Case {
    const char* what;
    float drop;
    uint32_t attrA;
    bool supported;
  };
  const Case cases[] = {
      {"0.4 below keeps contact", 0.4f, 0, true},
      {"0.65 below is beyond the extension and a tick of gravity", 0.65f, 0, false},
      {"attribute A 0x200000 takes the extension away", 0.4f, 0x200000u, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    world.AddMapMesh("CA_floor", Floor(0, 0, 10, -tc.drop));
    Mover c;
    Prepare(&c, 4, P(0, 0, 0));
    c.m_anim[0].actFlags = tc.attrA;
    c.m_frameFactor = 1.0f;
    c.VerticalMove();
    EXPECT_EQ(c.m_onGround != 0, tc.supported);
    if (tc.supported) {
      EXPECT_NEAR(c.GetPos()->z, -tc.drop, 1e-5f);
    }
  }
}

TEST(CharVertical, CeilingStopsTheRiseBelowIt) {
  MoveWorld world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 10, 0));
  world.AddMapMesh("CA_ceiling", Floor(0, 0, 10, 2.8f, false));
  Mover c;
  Prepare(&c, 4, P(0, 0, 0.5f), false);
  c.m_vSpeed = 0.5f;
  c.m_frameFactor = 1.0f;
  c.VerticalMove();
  EXPECT_NEAR(c.GetPos()->z, 2.8f - 2.0f - 0.01f, 1e-5f);
  EXPECT_EQ(c.m_vSpeed, 0.0f);
}

TEST(CharVertical, SwimmingFallsAtHalfSpeedAndStaysSupported) {
  struct Case {
    uint32_t flags;
    float expectedZ;
    bool supported;
  };
  for (const Case tc : {Case{0, -0.4f - kG, false}, Case{kCharFlagSwimming, (-0.4f - kG) * 0.5f, true}}) {
    MoveWorld world;  // nothing to stand on
    Mover c;
    Prepare(&c, 4, P(0, 0, 0), false);
    c.m_flags = tc.flags;
    c.m_vSpeed = -0.4f;
    c.m_frameFactor = 1.0f;
    c.VerticalMove();
    EXPECT_NEAR(c.GetPos()->z, tc.expectedZ, 1e-5f) << tc.flags;
    EXPECT_EQ(c.m_onGround != 0, tc.supported);
    EXPECT_EQ(c.m_airTime, tc.supported ? 5.0f : 1.0f);
  }
}

TEST(CharVertical, PartyScaleHalvesTheProbes) {
  // With scale 1 the body (2 high) reaches the ceiling at 2.5; at half size it does not.
  struct Case {
    float scale;
    float expectedZ;
  };
  for (const Case tc : {Case{1.0f, 2.5f - 2.0f - 0.01f}, Case{0.5f, 0.5f + 0.3f - kG}}) {
    MoveWorld world;
    world.AddMapMesh("CA_ceiling", Floor(0, 0, 10, 2.5f, false));
    MoveWorld::Hooks().partyScale = tc.scale;
    Mover c;
    Prepare(&c, 1, P(0, 0, 0.5f), false);
    c.m_vSpeed = 0.3f;
    c.m_frameFactor = 1.0f;
    c.VerticalMove();
    EXPECT_NEAR(c.GetPos()->z, tc.expectedZ, 1e-5f) << tc.scale;
  }
}

TEST(CharVertical, PushOutResolvesOrGivesUpUnchanged) {
  struct Case {
    const char* what;
    bool squeezed;
  };
  for (const Case tc : {Case{"one wall pushes the character out", false}, Case{"a slot too narrow", true}}) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    world.AddMapMesh("CT_right", Box(P(0.3f, -10, -1), P(1, 10, 5)));
    if (tc.squeezed) world.AddMapMesh("CT_left", Box(P(-1, -10, -1), P(-0.3f, 10, 5)));
    Mover c;
    Prepare(&c, 4, P(0, 0, 0));
    const bool ok = c.PushOutOfWalls();
    if (tc.squeezed) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(c.GetPos()->x, 0.0f);
      EXPECT_EQ(c.GetPos()->y, 0.0f);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_LE(c.GetPos()->x, 0.3f - 0.5f + 1e-4f);
      EXPECT_NEAR(c.GetPos()->y, 0.0f, 1e-5f);
      EXPECT_EQ(c.GetPos()->z, 0.0f);
    }
  }
}

// ---- Horizontal ----

TEST(CharHorizontal, NoInputCoastsToAStopByDecel) {
  MoveWorld world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
  Mover c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_moveSpeed = 1.0f;
  c.m_decel = 0.25f;
  c.m_prevMoveInput = Vec4{1, 0, 0, 0};
  c.m_frameFactor = 1.0f;
  const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  float lastX = 0.0f;
  for (float e : expected) {
    c.HorizontalStep(1, 0);
    EXPECT_NEAR(c.m_moveSpeed, e, 1e-6f);
    EXPECT_GE(c.GetPos()->x, lastX);  // still moving along the decayed input
    lastX = c.GetPos()->x;
  }
  EXPECT_GT(lastX, 0.0f);
}

TEST(CharHorizontal, VelocityFollowsByGroundOrAirControl) {
  struct Case {
    bool ground;
    float f;
    float keep;
  };
  for (const Case tc : {Case{false, 1.0f, 0.85f}, Case{false, 2.0f, 0.85f * 0.85f}, Case{true, 1.0f, 0.01f}}) {
    MoveWorld world;
    Mover c;
    Prepare(&c, 4, P(0, 0, 100), tc.ground);
    c.m_flags = kCharFlagNoPushOut;  // move without tests: the step alone decides
    c.m_velocity = Vec4{0.3f, 0, 0, 0};
    c.m_frameFactor = tc.f;
    c.HorizontalStep(1, 0);
    EXPECT_NEAR(c.m_velocity.x, 0.3f * tc.keep, 1e-6f) << tc.ground << " " << tc.f;
  }
}

TEST(CharHorizontal, PushesKnockBackAndGrades) {
  struct Case {
    const char* what;
    int32_t kind;
    int8_t grade;
    Vec4 knockBack, extPush;
    float expectedX;
  };
  const Case cases[] = {
      {"knock-back capped at 0.85", 4, 0, Vec4{10, 0, 0, 0}, Vec4{}, 0.85f},
      {"small knock-back at 0.65", 4, 0, Vec4{0.5f, 0, 0, 0}, Vec4{}, 0.325f},
      {"grade -1 takes 175 %", 4, -1, Vec4{}, Vec4{1, 0, 0, 0}, 0.85f * 1.75f},
      {"grade 0 takes 100 %", 4, 0, Vec4{}, Vec4{1, 0, 0, 0}, 0.85f},
      {"grade 1 takes 30 %", 4, 1, Vec4{}, Vec4{1, 0, 0, 0}, 0.85f * 0.3f},
      {"other grades take nothing", 4, 2, Vec4{}, Vec4{1, 0, 0, 0}, 0.0f},
      {"a push longer than 2 is cut to 2", 2, 0, Vec4{}, Vec4{4, 0, 0, 0}, 2.0f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    Mover c;
    Prepare(&c, tc.kind, P(0, 0, 0));
    c.m_flags = kCharFlagNoPushOut;
    c.m_statusGrade = tc.grade;
    c.m_knockBack = tc.knockBack;
    c.m_extPush = tc.extPush;
    c.m_frameFactor = 1.0f;
    c.HorizontalStep(1, 0);
    EXPECT_NEAR(c.GetPos()->x, tc.expectedX, 1e-5f);
  }
}

TEST(CharHorizontal, TurnIsClampedExactlyAndYawStaysWrapped) {
  struct Case {
    const char* what;
    float yaw, goal, turnSpeed, f, expected;
  };
  const Case cases[] = {
      {"clamped to speed x rate x f", 0.0f, 1.0f, 0.1f, 1.0f, 0.1f},
      {"frame factor scales the limit", 0.0f, 1.0f, 0.1f, 2.0f, 0.2f},
      {"stops exactly at the target", 0.0f, 0.05f, 0.1f, 1.0f, 0.05f},
      {"turns the short way over pi", 3.1f, -3.1f, 0.5f, 1.0f, -3.1f},
      {"a wound-up yaw is wrapped", 7.0f, 7.0f - kTwoPi, 0.5f, 1.0f, 7.0f - kTwoPi},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    Mover c;
    Prepare(&c, 4, P(0, 0, 0));
    c.m_flags = kCharFlagNoPushOut;
    c.m_yaw = tc.yaw;
    c.m_yawGoal = tc.goal;
    c.m_turnSpeed = tc.turnSpeed;
    c.m_turnRate = 1.0f;
    c.m_frameFactor = tc.f;
    c.HorizontalStep(1, 0);
    EXPECT_NEAR(c.m_yaw, tc.expected, 1e-5f);
    EXPECT_LE(std::fabs(c.m_yaw), kPi);
  }
}

TEST(CharHorizontal, JumpSteerBendsTheInputAndLandingClearsIt) {
  MoveWorld world;
  Mover c;
  Prepare(&c, 4, P(0, 0, 0), false);
  c.m_flags = kCharFlagNoPushOut;
  c.m_frameFactor = 1.0f;
  c.m_stepTime = 1.0f;
  c.m_yaw = kPi;  // facing +y
  c.m_vSpeed = 0.5f;
  c.m_jumpActive = 1;
  c.m_jumpTarget = P(2, 5, 0);
  c.m_speedMul = 1.0f;
  c.SetMoveVec(0, 1, 0);
  c.SteerJumpToTarget();
  EXPECT_EQ(c.m_jumpSteered, 1);
  EXPECT_GT(c.m_jumpVel.x, 0.0f);
  EXPECT_GT(c.m_jumpVel.y, 0.0f);
  EXPECT_GT(c.m_moveInput.x, 0.0f);  // bent toward the target
  EXPECT_NE(c.m_speedMul, 1.0f);
  c.RestoreJumpSpeed();
  EXPECT_EQ(c.m_speedMul, 1.0f);

  c.m_onGround = 1;
  c.SteerJumpToTarget();
  EXPECT_EQ(c.m_jumpActive, 0);
  EXPECT_EQ(c.m_jumpSteered, 0);
  EXPECT_EQ(c.m_jumpVel.x, 0.0f);
}

// ---- Walls and ledges ----

uint32_t MoveOnce(CCharMgr* c, Vec4 v, bool slide = true, bool aiMember = false) {
  const Vec4 vectors[3] = {Vec4{}, v, Vec4{}};
  const MoveRequest request{vectors, static_cast<uint8_t>(slide), 1, static_cast<uint8_t>(aiMember),
                            MoveCollisionMask(c)};
  uint32_t out[4];
  return MoveWithCollision(c, &request, out);
}

TEST(CharWalls, SlidesWhenASideAttemptFitsAndStopsOtherwise) {
  struct Case {
    const char* what;
    bool corridor;
    uint32_t nibble;
    Vec4 end;
  };
  const Case cases[] = {
      {"the 90-degree attempt fits", false, kMoveSlid, P(0, -1, 0)},
      {"walled in on three sides", true, 0, P(0, 0, 0)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    world.AddMapMesh("CA_floor", Floor(0, 0, 20, 0));
    world.AddMapMesh("CT_ahead", Box(P(1, -5, 0), P(2, 5, 3)));
    if (tc.corridor) {
      world.AddMapMesh("CT_left", Box(P(-5, 1.1f, 0), P(5, 2, 3)));
      world.AddMapMesh("CT_right", Box(P(-5, -2, 0), P(5, -1.1f, 3)));
    }
    Mover c;
    Prepare(&c, 4, P(0, 0, 0), false);
    const uint32_t result = MoveOnce(&c, P(1, 0, 0));
    EXPECT_EQ(result, kMoveZero | (tc.nibble << 4) | (kMoveZero << 8));
    EXPECT_NEAR(c.GetPos()->x, tc.end.x, 1e-5f);
    EXPECT_NEAR(c.GetPos()->y, tc.end.y, 1e-5f);
    EXPECT_EQ(c.m_blockedTime, 1.0f);
  }
}

TEST(CharWalls, LeaderFansFinerAlongTheCamera) {
  // The wall at 1.3 lets a unit step through only beyond 36.87 degrees: 8 steps of 5 degrees
  // along the camera, 4 steps of 11 degrees across it.
  struct Case {
    float cameraYaw;
    float angle;
  };
  for (const Case tc : {Case{kHalfPi, 8 * 0.08727f}, Case{0.0f, 4 * 0.19199f}}) {
    MoveWorld world;
    world.AddMapMesh("CT_ahead", Box(P(1.3f, -5, -1), P(2, 5, 3)));
    PlayerMover c;
    Prepare(&c, 1, P(0, 0, 0), false);
    MoveWorld::Hooks().leader = &c;
    MoveWorld::Hooks().cameraYaw = tc.cameraYaw;
    EXPECT_EQ(MoveOnce(&c, P(1, 0, 0)) >> 4 & 0xF, kMoveSlid);
    EXPECT_NEAR(c.GetPos()->x, std::cos(tc.angle), 1e-4f);
    EXPECT_NEAR(c.GetPos()->y, -std::sin(tc.angle), 1e-4f);
  }
}

TEST(CharWalls, MonsterStopsAtALedgeUnlessItsTargetIsLower) {
  struct Case {
    const char* what;
    float lowGround;
    float targetZ;  // NaN: no target
    bool route;
    uint32_t nibble;
  };
  const float none = std::nanf("");
  const Case cases[] = {
      {"deeper than the step-down", -6.0f, none, false, 0},
      {"a target at least step-down lower", -6.0f, -4.5f, false, kMoveMoved},
      {"a target not low enough", -6.0f, -2.0f, false, 0},
      {"a next route node forbids it", -6.0f, -4.5f, true, 0},
      {"shallow enough to step down", -2.5f, none, false, kMoveMoved},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    world.AddMapMesh("CA_top", moveworld::SlopeX(-5, 1, 0, 0, 5));
    world.AddMapMesh("CA_low", moveworld::SlopeX(1, 10, tc.lowGround, tc.lowGround, 5));
    Mover c, target;
    Prepare(&c, 4, P(0.5f, 0, 0));
    if (!std::isnan(tc.targetZ)) {
      Prepare(&target, 1, P(5, 0, tc.targetZ));
      c.m_target = &target;
    }
    RoutePointNode* fakeNode = reinterpret_cast<RoutePointNode*>(&target);  // only tested for null
    if (tc.route) c.m_routeNodes = fakeNode;
    EXPECT_EQ(MoveOnce(&c, P(1, 0, 0), false) >> 4 & 0xF, tc.nibble);
    c.m_routeNodes = nullptr;
  }
}

TEST(CharWalls, PressingAiMemberStaggersAndTurnsAway) {
  for (int32_t side : {0, 1}) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
      MoveWorld world;
      world.AddMapMesh("CT_box", Box(P(1, -1.1f, -1), P(2, 1.1f, 3)));
      world.AddMapMesh("CT_left", Box(P(-5, 1.1f, -1), P(5, 2, 3)));
      world.AddMapMesh("CT_right", Box(P(-5, -2, -1), P(5, -1.1f, 3)));
      MoveWorld::Record<PlayerMover>();
      PlayerMover c;
      SoundTraceEngine engine;
      Prepare(&c, 1, P(0, 0, 0), false);
      c.m_bumpTime = 64.0f;
      c.m_bumpCooldown = 10.0f;
      c.m_turnSide = side;
      c.m_yaw = 0.3f;
      std::srand(seed);
      EXPECT_EQ(MoveOnce(&c, P(1, 0, 0), true, true) >> 4 & 0xF, 0u);
      ASSERT_FALSE(c.motions.empty());
      EXPECT_EQ(c.motions[0], "ANI_STEP_B");
      EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D), std::vector<int32_t>{1853});
      const float turn = c.m_wanderYaw - 0.3f;
      EXPECT_GE(turn, 111.0f * kPi / 180.0f);
      EXPECT_LE(turn, 249.0f * kPi / 180.0f);
      EXPECT_TRUE(c.m_flags2 & kCharFlag2DodgedOrBumped);
      EXPECT_TRUE(c.m_anim[0].actFlags & kActDodgedOrBumped);
    }
  }
}

TEST(CharWalls, ZeroVectorReportsOne) {
  MoveWorld world;
  Mover c;
  Prepare(&c, 4, P(3, 4, 5));
  EXPECT_EQ(MoveOnce(&c, P(0.00002f, 0, 0)), 0x111u);
  EXPECT_EQ(c.GetPos()->x, 3.0f);
}

// ---- Ground point and shadow ----

TEST(CharGround, GroundPointOfSupportedFallingAndBottomless) {
  MoveWorld world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 10, -3));
  Mover c;
  Prepare(&c, 4, P(1, 2, 0));
  UpdateGroundState(&c, true);
  EXPECT_NEAR(c.m_groundPoint.z, 0.05f, 1e-6f);  // supported: no query, even over a lower floor
  c.m_onGround = 0;
  UpdateGroundState(&c, true);
  EXPECT_NEAR(c.m_groundPoint.z, -3.0f + 0.05f, 1e-5f);
  Vec4 away = P(50, 50, 0);
  c.SetPosV(&away);
  UpdateGroundState(&c, true);
  EXPECT_NEAR(c.m_groundPoint.z, 0.5f - 2000.0f, 1e-3f);
}

TEST(CharGround, ShadowSnapsOrEasesAndWaitsAtALedge) {
  MoveWorld world;
  world.AddMapMesh("CA_floor", Floor(0, 0, 10, 0));
  Mover c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_shadowPoint.z = 10.0f;
  UpdateGroundState(&c, false);
  EXPECT_NEAR(c.m_shadowPoint.z, 8.0f, 1e-5f);  // 20 % of the way
  UpdateGroundState(&c, true);
  EXPECT_NEAR(c.m_shadowPoint.z, 0.0f, 1e-6f);

  // Off a ledge at 5: while above the shadow it waits; below, it follows; landed, it eases.
  c.m_onGround = 0;
  c.m_shadowPoint.z = 5.0f;
  Vec4 p = P(0, 0, 5.5f);
  c.SetPosV(&p);
  UpdateGroundState(&c, false);
  EXPECT_EQ(c.m_shadowPoint.z, 5.0f);
  p.z = 4.0f;
  c.SetPosV(&p);
  UpdateGroundState(&c, false);
  EXPECT_NEAR(c.m_shadowPoint.z, 0.2f * 4.0f + 0.8f * 5.0f, 1e-5f);
  EXPECT_NEAR(c.m_groundHeight, 4.0f, 1e-6f);
  const float before = c.m_shadowPoint.z;
  p.z = 0.0f;
  c.SetPosV(&p);
  c.m_onGround = 1;
  UpdateGroundState(&c, false);
  EXPECT_NEAR(c.m_shadowPoint.z, 0.8f * before, 1e-5f);
}

TEST(CharGround, ShadowSizeAndOpacityByHeight) {
  struct Case {
    float height;
    float radiusScale;
    float opacity;
  };
  // Shadow colour 0.5 per channel (A 0.5 x B 1), strength 1.
  for (const Case tc : {Case{0.0f, 1.0f, 0.5f}, Case{4.0f, 1.5f, 0.15f}, Case{9.0f, 1.5f, 0.15f}}) {
    MoveWorld world;
    Mover c;
    Prepare(&c, 4, P(2, 3, tc.height));
    c.m_groundPoint = P(2, 3, 0);
    c.m_matrixReady = 1;
    ShadowVertex v[kShadowStripVertices];
    ASSERT_TRUE(BuildShadowStrip(&c, 1.0f, v));
    EXPECT_NEAR(std::hypot(v[0].x - 2, v[0].y - 3), 0.65f * tc.radiusScale, 1e-5f);
    const uint8_t expected = static_cast<uint8_t>(static_cast<int32_t>(((0.5f - 1.0f) * tc.opacity + 1.0f) * 255.0f));
    EXPECT_EQ(v[1].rgba[0], expected) << tc.height;
    EXPECT_EQ(v[1].rgba[3], 255);
    EXPECT_EQ(v[0].rgba[3], 0);
  }
}

TEST(CharGround, BrightShadowColoursSaturate) {
  MoveWorld world;
  MoveWorld::Hooks().shadowColourA[0] = 4.0f;  // a scene colour above 1 on the first channel
  Mover c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_groundPoint = P(0, 0, 0);
  c.m_matrixReady = 1;
  ShadowVertex v[kShadowStripVertices];
  ASSERT_TRUE(BuildShadowStrip(&c, 1.0f, v));
  EXPECT_EQ(v[1].rgba[0], 255);
  EXPECT_LT(v[1].rgba[1], 255);
}

TEST(CharGround, StripOrderMatchesGolden) {
  // (ring, index): rings 0 outer, 1 inner; the closed ring then the inner 12-gon zigzag.
  const int golden[kShadowStripVertices][2] = {
      {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 4},  {1, 4}, {0, 5},  {1, 5}, {0, 6},
      {1, 6}, {0, 7}, {1, 7}, {0, 8}, {1, 8}, {0, 9}, {1, 9}, {0, 10}, {1, 10}, {0, 11}, {1, 11}, {0, 0}, {1, 0},
      {1, 0}, {1, 1}, {1, 11}, {1, 2}, {1, 10}, {1, 3}, {1, 9}, {1, 4}, {1, 8}, {1, 5}, {1, 7}, {1, 6}};
  MoveWorld world;
  Mover c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_shadowSize = 1.0f;
  c.m_groundPoint = P(0, 0, 0.05f);
  c.m_matrixReady = 1;
  ShadowVertex v[kShadowStripVertices];
  ASSERT_TRUE(BuildShadowStrip(&c, 1.0f, v));
  for (int i = 0; i < kShadowStripVertices; ++i) {
    const float r = golden[i][0] ? 0.45f : 1.0f;
    const float a = static_cast<float>(golden[i][1]) * kPi / 6.0f;
    EXPECT_NEAR(v[i].x, std::sin(a) * r, 2e-5f) << i;
    EXPECT_NEAR(v[i].y, -std::cos(a) * r, 2e-5f) << i;
    EXPECT_EQ(v[i].z, 0.05f);
    EXPECT_EQ(v[i].rgba[3], golden[i][0] ? 255 : 0) << i;
  }
}

TEST(CharGround, NoShadowAfterClearFrameFlags) {
  MoveWorld world;
  MoveWorld::Record<Mover>();
  Mover c;
  Prepare(&c, 4, P(0, 0, 0));
  c.m_matrixReady = 1;
  c.DrawShadow();
  EXPECT_EQ(c.shadowDraws, 1);
  EXPECT_EQ(c.shadowVertices, kShadowStripVertices);
  c.ClearFrameFlags();
  c.DrawShadow();
  EXPECT_EQ(c.shadowDraws, 1);
  c.m_matrixReady = 1;
  c.m_hideTime = 1.0f;
  c.DrawShadow();
  EXPECT_EQ(c.shadowDraws, 1);
}

// ---- Matrix and fade ----

TEST(CharWorldMatrix, CameraFadeRadii) {
  struct Case {
    const char* what;
    bool leader;
    float distance;
    float alpha;
  };
  const Case cases[] = {
      {"monster inside 1.5", false, 1.49f, 0.8f},
      {"monster outside 1.5", false, 1.51f, 1.0f},
      {"leader inside 1.1", true, 1.09f, 0.8f},
      {"leader outside 1.1", true, 1.11f, 1.0f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    PlayerMover c;
    Prepare(&c, tc.leader ? 1 : 4, P(0, 0, 0));
    if (tc.leader) MoveWorld::Hooks().leader = &c;
    MoveWorld::Hooks().cameraEye = P(tc.distance, 0, 0.75f);
    c.PreStep();
    EXPECT_NEAR(c.m_fadeAlpha, tc.alpha, 1e-6f);
  }
  // Squared radius 2.25 for a monster: the eye at (1.2, 0.9) lies at exactly 1.5.
  MoveWorld world;
  Mover c;
  Prepare(&c, 4, P(0, 0, 0));
  MoveWorld::Hooks().cameraEye = P(1.2f, 0.9f, 0.75f);
  c.PreStep();
  EXPECT_NEAR(c.m_fadeAlpha, 0.8f, 1e-6f);
}

TEST(CharWorldMatrix, FadeOutRequestWins) {
  MoveWorld world;
  Mover c;
  c.m_fadeOutReq = c.m_fadeInReq = 1;
  c.PreStep();
  EXPECT_NEAR(c.m_fadeAlpha, 0.8f, 1e-6f);
  c.m_fadeOutReq = 0;
  c.PreStep();
  EXPECT_NEAR(c.m_fadeAlpha, 1.0f, 1e-6f);
}

TEST(CharWorldMatrix, CarriedCharacterTakesTheNodeMatrix) {
  MoveWorld world;
  Mover carrier, c;
  CNode node;
  for (int i = 0; i < 16; ++i) node.m_worldmatrix.m[i] = static_cast<float>(i) * 0.5f + 1.0f;
  c.m_owner = &carrier;
  c.m_ownerNode = &node;
  Matrix44 out;
  const Vec4 pos = P(7, 8, 9);
  c.BuildWorldMatrix(&out, &pos, 1.0f);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(out.m[i], node.m_worldmatrix.m[i]);
    EXPECT_EQ(c.m_world.m[i], node.m_worldmatrix.m[i]);
  }
}

TEST(CharWorldMatrix, GoldenMatrices) {
  struct Case {
    const char* what;
    std::function<void(PlayerMover&)> setup;
    float yaw;
    float world[16];
    float drawnZ;
  };
  const Case cases[] = {
      {"party: party scale 0.5, step smoothing -0.2",
       [](PlayerMover& c) {
         c.m_kind = 1;
         MoveWorld::Hooks().partyActive = 1;
         MoveWorld::Hooks().partyScale = 0.5f;
         c.m_stepOffset = -0.2f;
       },
       kHalfPi,
       {0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1},
       2.8f},
      {"party: turning lean of a quarter turn",
       [](PlayerMover& c) {
         c.m_kind = 1;
         c.m_turnLean = kHalfPi;
       },
       0.0f,
       {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 1},
       3.0f},
      {"party: pitch of a quarter turn",
       [](PlayerMover& c) {
         c.m_kind = 1;
         c.m_playerPitch = kHalfPi;
       },
       0.0f,
       {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 2, 3, 1},
       3.0f},
      {"monster: scale 2, height scale 3",
       [](PlayerMover& c) {
         c.m_kind = 4;
         c.m_scale = 2.0f;
         c.m_scaleZ = 3.0f;
       },
       kHalfPi,
       {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1},
       3.0f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    MoveWorld world;
    PlayerMover c;
    tc.setup(c);
    Matrix44 out;
    const Vec4 pos = P(1, 2, 3);
    c.BuildWorldMatrix(&out, &pos, tc.yaw);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(c.m_world.m[i], tc.world[i], 1e-5f) << i;
      if (i != 14) {
        EXPECT_EQ(out.m[i], c.m_world.m[i]) << i;
      }
    }
    EXPECT_NEAR(out.m[14], tc.drawnZ, 1e-6f);
    EXPECT_EQ(c.GetPos()->z, 3.0f);
  }
}

}  // namespace
}  // namespace char_move_test
