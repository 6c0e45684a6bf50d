#include "player/player_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "hal/crt_rand.h"
#include "libmisc/scriptvalue.h"
#include "support/player_world.h"

namespace player_classes_test {
namespace {

using playerworld::World;

// Without a model the lower-body node is null and the offset still the class's; CTalvi keeps
// the z it had.
TEST(PlayerClasses, LowerBodyLinkWithoutModel) {
  for (const PlayableClassCtor& ctor : kPlayableClassCtors) {
    SCOPED_TRACE(ctor.name);
    std::unique_ptr<CArrangeBase> o(ctor.create());
    auto* c = dynamic_cast<CPlayableClass*>(o.get());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Row().name, ctor.name);
    c->LowerBodyOffset = Vec4{9, 9, 0.5f, 9};
    c->LowerBodyMatrix.m[12] = 3.0f;
    EXPECT_EQ(c->ResetLowerBodyLink(), 0);
    EXPECT_EQ(c->LowerBodyNode, nullptr);
    EXPECT_EQ(c->LowerBodyMatrix.m[12], 0.0f);
    EXPECT_FLOAT_EQ(c->LowerBodyOffset.x, c->Row().offsetX);
    EXPECT_EQ(c->LowerBodyOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(c->LowerBodyOffset.z, c->Row().keepsOffsetZ ? 0.5f : c->Row().offsetZ);
    EXPECT_EQ(c->LowerBodyOffset.w, 0.0f);
  }
}

// With a model the class's node is found by name.
TEST(PlayerClasses, LowerBodyNodeByName) {
  CNode model;
  CNode* lower = model.AddChild("Bone_lower");
  model.AddChild("Bone_lowerbody_x");
  CBrenn b;
  b.m_model = &model;
  EXPECT_EQ(b.ResetLowerBodyLink(), 1);
  EXPECT_EQ(b.LowerBodyNode, lower);
  CHulver h;  // wants "Bone_lowerbody": an exact name only
  h.m_model = &model;
  EXPECT_EQ(h.ResetLowerBodyLink(), 0);
  EXPECT_EQ(h.LowerBodyNode, nullptr);
  b.m_model = h.m_model = nullptr;
}

TEST(PlayerClasses, HoddrinDropsRemovedObjects) {
  World w;
  CHoddrin h;
  CBrenn a, b;
  h.TrackedObjects[0] = &a;
  h.TrackedObjects[1] = &b;
  h.TrackedObjects[2] = &a;
  h.TrackedCount = 3;
  h.OnObjectRemoved(&a);
  EXPECT_EQ(h.TrackedCount, 1);
  EXPECT_EQ(h.TrackedObjects[0], &b);
  EXPECT_EQ(h.TrackedObjects[1], nullptr);
}

TEST(PlayerClasses, SpecialSkillModes) {
  World w;
  CRowenna r;
  EXPECT_EQ(r.StartSkillMotion(123), 1);
  EXPECT_EQ(r.CurrentSkillId, 123);
  EXPECT_EQ(r.SkillMode, 2);
  CBrenn b;
  EXPECT_EQ(b.StartSkillMotion(62), 0);  // no motion, not its special skill
  EXPECT_EQ(b.CurrentSkillId, -1);
  EXPECT_EQ(b.StartSkillMotion(61), 1);
  EXPECT_EQ(b.SkillMode, 1);
  // The special skill ends once no ANI_BOM motion plays.
  b.MotionIds[1] = 40;
  b.m_anim[0].currentMotion = 40;
  b.UpdateSkillMode(0);
  EXPECT_EQ(b.CurrentSkillId, 61);
  b.m_anim[0].currentMotion = 41;
  b.UpdateSkillMode(0);
  EXPECT_EQ(b.CurrentSkillId, -1);
  EXPECT_EQ(b.SkillMode, 0);
}

// A follower more than 20 units from the leader gives up its attack, except in a battle.
TEST(PlayerClasses, EngagedRange) {
  struct Case {
    const char* what;
    float dist2;
    bool battle;
    uint8_t hold;
    uint8_t after;
  };
  const Case cases[] = {
      {"21 units, no battle", 441.0f, false, 0, kAiFollow},
      {"19 units", 361.0f, false, 0, kAiFight},
      {"21 units in a boss battle", 441.0f, true, 0, kAiFight},
      {"21 units, busy", 441.0f, false, 1, kAiFight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.context()->gameFlags[512] = c.battle ? 1 : 0;
    CHulver h;
    h.AiAction = kAiFight;
    h.m_refDist2 = c.dist2;
    h.m_scriptHold = c.hold;
    h.ClassAiHookA();
    EXPECT_EQ(h.AiAction, c.after);
  }
}

struct Monster : CCharMgr {
  Monster(Vec4 at) {
    m_kind = 4;
    m_baseHp = 100.0f;
    SetPosV(&at);
  }
};

// '>' and '?' answer the aim angles in degrees while she aims at a monster, the integer 0
// without one; writes take degrees.
TEST(PlayerClasses, RowennaWorkCodes) {
  World w;
  CRowenna r;
  r.m_kind = 1;
  r.m_yaw = kPi;  // facing +y
  ScriptValue v{};
  ASSERT_EQ(r.GetChrWork(&v, '>'), 1);
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 0);

  Monster m(Vec4{0.5f, 5.0f, 0.0f, 0.0f});
  r.m_target = &m;
  r.Aim();
  ASSERT_EQ(r.AimTarget, &m);
  const float yaw = std::atan2(0.5f, 5.0f) * 0.3f;
  EXPECT_NEAR(r.AimYaw, yaw, 1e-5f);
  r.GetChrWork(&v, '>');
  EXPECT_NE(v.isFloat, 0);
  EXPECT_NEAR(v.f, yaw * 57.29578f, 1e-3f);
  r.GetChrWork(&v, '?');
  EXPECT_NE(v.isFloat, 0);
  EXPECT_EQ(v.f, 0.0f);  // no shapes: the pitch only decays

  const ScriptValue tenDegrees{10.0f, 0, 1}, twentyDegrees{0.0f, 20, 0};
  r.SetChrWork(&tenDegrees, '>');
  r.SetChrWork(&twentyDegrees, '?');
  EXPECT_NEAR(r.AimYaw, 10.0f * 0.0174533f, 1e-6f);
  EXPECT_NEAR(r.AimPitch, 20.0f * 0.0174533f, 1e-6f);

  // The monster goes: no target, the angles decay toward 0 and the codes answer 0 again.
  r.OnObjectRemoved(&m);
  r.m_target = nullptr;
  EXPECT_EQ(r.AimTarget, nullptr);
  r.Aim();
  EXPECT_NEAR(r.AimYaw, 10.0f * 0.0174533f * 0.7f, 1e-6f);
  EXPECT_NEAR(r.AimPitch, 20.0f * 0.0174533f * 0.7f, 1e-6f);
  r.GetChrWork(&v, '?');
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 0);
  // Other codes leave the aim alone.
  const ScriptValue one{0.0f, 1, 0};
  const float pitch = r.AimPitch;
  r.SetChrWork(&one, '@');
  EXPECT_EQ(r.AimPitch, pitch);
}

TEST(PlayerClasses, BerrowinUrge) {
  World w;
  w.AddLeader(Vec4{});
  CBerrowin b;
  b.UrgeFrames = 3;
  b.StepUrge();
  EXPECT_EQ(b.UrgeFrames, 2);
  b.UrgeClear = 1;
  b.StepUrge();
  EXPECT_EQ(b.UrgeFrames, 0);
  EXPECT_EQ(b.UrgeClear, 0);
  b.ResetNormalAttack(false);
  EXPECT_EQ(b.UrgeFrames, 15);
  b.UrgeFrames = 0;
  b.ClassHook23();
  EXPECT_EQ(b.UrgeFrames, 15);

  // A fighting follower with a target draws the urge now and then (10 % a frame); without a
  // target never.
  Monster m(Vec4{});
  hal::CrtSrand(5);
  b.UrgeFrames = 0;
  b.AiAction = kAiFight;
  int urges = 0;
  for (int i = 0; i < 400; ++i) {
    b.StepUrge();
    urges += b.UrgeFrames == 15;
  }
  EXPECT_EQ(urges, 0);
  b.m_target = &m;
  for (int i = 0; i < 400; ++i) {
    b.StepUrge();
    urges += b.UrgeFrames == 15;
  }
  EXPECT_GT(urges, 5);
  EXPECT_LT(urges, 40);
}

// The boost effects' interval on a clock's previous and current whole values.
TEST(PlayerClasses, BoostEffectInterval) {
  struct Case {
    int32_t previous, current, interval;
    bool passes;
  };
  const Case cases[] = {
      {5, 5, 0, false}, {5, 6, 0, true},   {5, 6, 1, true},   {6, 5, 1, true},  {7, 9, -3, true},
      {5, 5, 1, false}, {5, 9, 10, false}, {9, 10, 10, true}, {5, 15, 10, true}, {12, 18, 10, false},
      {19, 21, 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoostIntervalPassed(c.previous, c.current, c.interval), c.passes)
        << c.previous << " " << c.current << " " << c.interval;
}

}  // namespace
}  // namespace player_classes_test
