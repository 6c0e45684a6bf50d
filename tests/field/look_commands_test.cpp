// The look-at and emotion commands, run directly on placed walkers with models: the look-at
// request they leave on the character, the shared ring of look points, and the values the
// emotion commands hand to the icon pool (recorded in place of the pool).
#include "field/look_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "field/look_fixture.h"
#include "game/game_scene.h"

// The tests live in the fixture's namespace, so its names come before a neighbour's in the
// unity build.
namespace look_fixture {

void ExpectVec(const Vec4& v, float x, float y, float z, float within = 1e-4f) {
  EXPECT_NEAR(v.x, x, within);
  EXPECT_NEAR(v.y, y, within);
  EXPECT_NEAR(v.z, z, within);
}

// ---- Targets ----------------------------------------------------------------------------------

TEST_F(LookCommandTest, LookToHandsOutRingPointsThatTheSixtyFifthCommandReuses) {
  ScriptWalker* a = Modelled("A", 0, 0, 0);
  ScriptWalker* b = Modelled("B", 5, 0, 0);
  a->m_look.lookTarget = b;
  a->m_lookWeight = 0.5f;
  Ring().index = 10;
  Ring().points[10].w = 7.0f;
  Run(kLookTo, {"A", 1.0, 2.0, 3.0});
  const Vec4* first = a->m_lookTarget;
  ASSERT_EQ(first, &Ring().points[10]);
  ExpectVec(*first, 1, 2, 3);
  EXPECT_EQ(first->w, 7.0f) << "the fourth value is left as it was";
  EXPECT_EQ(a->m_look.lookTarget, nullptr);
  EXPECT_EQ(a->m_lookWeight, 1.0f);
  // 63 more commands of other characters take the other entries; the 65th comes back round.
  for (int32_t n = 0; n < kLookTargetRingSize - 1; ++n) Run(kLookTo, {"B", 9.0, 9.0, static_cast<double>(n)});
  ExpectVec(*a->m_lookTarget, 1, 2, 3);
  Run(kLookToEx, {"B", -4.0, -5.0, -6.0, 0.25});
  EXPECT_EQ(b->m_lookTarget, first);
  EXPECT_EQ(b->m_lookWeight, 0.25f);
  ExpectVec(*a->m_lookTarget, -4, -5, -6);
}

TEST_F(LookCommandTest, LookAimsRelativeToTheHeadingAndLookVecTurnsItsVectorByIt) {
  struct Case {
    const char* what;
    int32_t opcode;
    std::vector<Arg> args;
    float heading;
    float x, y, z;  // expected direction from the model origin
  } cases[] = {
      {"Look 0, 0 looks straight ahead", kLook, {"W", 0, 0}, 0, 0, -1, 0},
      {"Look 90, 0 looks a quarter turn to one side", kLook, {"W", 90, 0}, 0, -1, 0, 0},
      {"the heading turns the direction with it", kLook, {"W", 0, 0}, 90, -1, 0, 0},
      {"yaw and heading add up", kLook, {"W", 90, 0}, 90, 0, 1, 0},
      {"pitch raises the point", kLook, {"W", 0, 30}, 0, 0, -0.866025f, 0.5f},
      {"LookEx looks the same way", kLookEx, {"W", -90, -45, 0.5}, 0, 0.707107f, 0, -0.707107f},
      {"LookVec normalises the vector", kLookVec, {"W", 0.0, -3.0, 0.0}, 0, 0, -1, 0},
      {"LookVec's vector is relative to the heading", kLookVec, {"W", 0.0, -1.0, 0.0}, 90, -1, 0, 0},
      {"LookVec keeps the height part", kLookVec, {"W", 3.0, 0.0, 4.0}, 180, -0.6f, 0, 0.8f},
      {"LookVec with a zero vector looks at the model origin", kLookVec, {"W", 0.0, 0.0, 0.0}, 45, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWalker* w = Modelled("W", 10, 20, 0, c.heading);
    Ring().points[Ring().index].w = 5.0f;
    Run(c.opcode, c.args);
    ASSERT_TRUE(InRing(w->m_lookTarget));
    ExpectVec(Direction(w), c.x, c.y, c.z);
    EXPECT_EQ(w->m_lookTarget->w, c.opcode == kLookVec ? 5.0f : 1.0f);
    EXPECT_EQ(w->m_lookWeight, c.opcode == kLookEx ? 0.5f : 1.0f);
    w->m_name[0] = '\0';  // out of the way of the next case
  }
}

TEST_F(LookCommandTest, LookChrCopiesTheOtherModelOriginAndKeepsTheOther) {
  ScriptWalker* a = Modelled("A", 0, 0, 0);
  ScriptWalker* b = Modelled("B", 3, 4, 1);
  ScriptWalker* bare = ScriptWalker::Place("BARE", 1, 1, 1);
  Run(kLookChr, {"A", "B"});
  EXPECT_EQ(a->m_look.lookTarget, b);
  EXPECT_EQ(a->m_lookTarget, &a->m_look.lookPoint);
  ExpectVec(*a->m_lookTarget, 3, 4, 1 + kModelHeight);
  EXPECT_EQ(a->m_lookWeight, 1.0f);
  Run(kLookChrEx, {"B", "A", 0.75});
  EXPECT_EQ(b->m_look.lookTarget, a);
  EXPECT_EQ(b->m_lookWeight, 0.75f);
  // The point does not follow the other: it stays valid when the other goes away.
  b->m_model->m_worldmatrix.m[12] = 50.0f;
  ExpectVec(*a->m_lookTarget, 3, 4, 1 + kModelHeight);
  // A character without a model is no target (though it may look); a missing one does nothing.
  Run(kLookChr, {"A", "BARE"});
  Run(kLookChr, {"A", "NOBODY"});
  Run(kLookChr, {"NOBODY", "B"});
  EXPECT_EQ(a->m_look.lookTarget, b);
  Run(kLookChr, {"BARE", "A"});
  EXPECT_EQ(bare->m_look.lookTarget, a);
}

TEST_F(LookCommandTest, PointCommandsNeedAModelAndTakeNoRingPointWithout) {
  ScriptWalker* bare = ScriptWalker::Place("BARE", 1, 1, 1);
  const Vec4 home{};
  bare->m_lookTarget = &home;
  bare->m_lookWeight = 0.5f;
  Ring().index = 3;
  for (int32_t opcode : {kLook, kLookEx, kLookTo, kLookToEx, kLookVec}) {
    Run(opcode, {"BARE", 1.0, 2.0, 3.0, 0.25});
    Run(opcode, {"NOBODY", 1.0, 2.0, 3.0, 0.25});
  }
  EXPECT_EQ(Ring().index.load(), 3);
  EXPECT_EQ(bare->m_lookTarget, &home);
  EXPECT_EQ(bare->m_lookWeight, 0.5f);
}

TEST_F(LookCommandTest, LookResetDropsTheTargetsAndSetsTheWeight) {
  ScriptWalker* a = Modelled("A", 0, 0, 0);
  Modelled("B", 2, 0, 0);
  Run(kLookChr, {"A", "B"});
  a->m_look.lookTargetWord = 3;
  Run(kLookReset, {"A"});
  EXPECT_EQ(a->m_lookTarget, nullptr);
  EXPECT_EQ(a->m_look.lookTarget, nullptr);
  EXPECT_EQ(a->m_look.lookTargetWord, 0);
  EXPECT_EQ(a->m_lookWeight, 1.0f);
  Run(kLookTo, {"A", 1.0, 1.0, 1.0});
  Run(kLookResetEx, {"A", 0.3});
  EXPECT_EQ(a->m_lookTarget, nullptr);
  EXPECT_EQ(a->m_lookWeight, 0.3f);
}

// ---- Roll, limits, speeds, eyes -----------------------------------------------------------------

TEST_F(LookCommandTest, RollLimitsAndSpeedsTakeDegreesAndTheirDefaultMarkers) {
  ScriptWalker* w = ScriptWalker::Place("W", 0, 0, 0);
  Run(kLookRoll, {"W", 30.0});
  EXPECT_FLOAT_EQ(w->m_lookRollIn, 30.0f * kRad);
  EXPECT_EQ(w->m_lookWeight, 1.0f);
  Run(kLookRollEx, {"W", -10.0, 0.4});
  EXPECT_FLOAT_EQ(w->m_lookRollIn, -10.0f * kRad);
  EXPECT_EQ(w->m_lookWeight, 0.4f);

  struct Limits {
    const char* what;
    double args[4];  // yaw min, yaw max, pitch min, pitch max
    float yawMin, yawMax, pitchMin, pitchMax;
  } limits[] = {
      {"each value in degrees", {-10, 20, -5, 40}, -10 * kRad, 20 * kRad, -5 * kRad, 40 * kRad},
      {"-999999 restores the default of its own limit",
       {-999999, 30, -999999, -999999},
       -0.87266f,
       30 * kRad,
       -0.34907f,
       0.87266f},
      {"all defaults", {-999999, -999999, -999999, -999999}, -0.87266f, 0.87266f, -0.34907f, 0.87266f},
      {"a value just off the marker is a value", {-999998, 0, 0, 0}, -999998 * kRad, 0, 0, 0},
  };
  for (const Limits& c : limits) {
    SCOPED_TRACE(c.what);
    Run(kLookRotateLimit, {"W", c.args[0], c.args[1], c.args[2], c.args[3]});
    EXPECT_FLOAT_EQ(w->m_lookYawMin, c.yawMin);
    EXPECT_FLOAT_EQ(w->m_lookYawMax, c.yawMax);
    EXPECT_FLOAT_EQ(w->m_lookPitchMin, c.pitchMin);
    EXPECT_FLOAT_EQ(w->m_lookPitchMax, c.pitchMax);
  }

  struct Speeds {
    const char* what;
    double args[3];
    float yaw, pitch, roll;
  } speeds[] = {
      {"the first argument is the yaw speed, then pitch and roll", {0.3, 0.1, 0.05}, 0.3f, 0.1f, 0.05f},
      {"-1 gives 0.2", {-1, -1, -1}, 0.2f, 0.2f, 0.2f},
      {"-1 within 0.001", {-1.0005, 0.5, -0.9995}, 0.2f, 0.5f, 0.2f},
  };
  for (const Speeds& c : speeds) {
    SCOPED_TRACE(c.what);
    Run(kLookSpd, {"W", c.args[0], c.args[1], c.args[2]});
    EXPECT_FLOAT_EQ(w->m_lookRateYaw, c.yaw);
    EXPECT_FLOAT_EQ(w->m_lookRatePitch, c.pitch);
    EXPECT_FLOAT_EQ(w->m_lookRateRoll, c.roll);
  }
}

TEST_F(LookCommandTest, LookEyeRateClampsTheRateAndFallsBackToSpeedOne) {
  ScriptWalker* w = Modelled("W", 0, 0, 0);
  w->m_eyeNode = w->m_model;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double rate, speed;
    float blend, blendRate;
  } cases[] = {
      {1.5, 0.0, 1.0f, 1.0f},  {0.25, 0.5, 0.25f, 0.5f}, {-0.5, 2.0, 0.0f, 1.0f},
      {0.5, 1.0, 0.5f, 1.0f},  {0.5, -0.1, 0.5f, 1.0f},  {0.5, nan, 0.5f, 1.0f},
      {nan, 0.3, 0.0f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " speed " << c.speed);
    w->m_lookRestart = 0;
    Run(kLookEyeRate, {"W", c.rate, c.speed});
    EXPECT_EQ(w->m_lookBlend, c.blend);
    EXPECT_EQ(w->m_lookBlendRate, c.blendRate);
    EXPECT_EQ(w->m_lookRestart, 1);
  }
  // Without eyes nothing changes.
  ScriptWalker* blind = Modelled("BLIND", 0, 0, 0);
  Run(kLookEyeRate, {"BLIND", 0.5, 0.5});
  EXPECT_EQ(blind->m_lookBlend, 1.0f);
  EXPECT_EQ(blind->m_lookBlendRate, 1.0f);
  EXPECT_EQ(blind->m_lookRestart, 0);
}

// ---- Emotion icons ------------------------------------------------------------------------------

TEST_F(LookCommandTest, EmotionCommandsPassTheirValuesToTheIconPool) {
  ScriptWalker* w = ScriptWalker::Place("W", 0, 0, 0);
  struct Case {
    const char* what;
    int32_t opcode;
    std::vector<Arg> args;  // character, parameter, kind, unused, time, count[, sound, scale]
    float offsetZ, scale, speed;
    int32_t kind, limit;
    bool silent, plain;
  } cases[] = {
      {"Emotion: scale 1, with sound, never plain", kEmotion, {"W", 0.0, 2, 9, 30.0, 3}, 0, 1, 30, 2, 3, false,
       false},
      {"the parameter is the height offset", kEmotion, {"W", 0.5, 40, 0, 10.0, 1}, 0.5f, 1, 10, 40, 1, false,
       false},
      {"time and count not above 0 pass 0", kEmotion, {"W", 0.0, 2, 0, -5.0, -2}, 0, 1, 0, 2, 0, false, false},
      {"EmotionEx at parameter 0 and scale 1 is plain", kEmotionEx, {"W", 0.0, 6, 0, 20.0, 2, 1, 1.0}, 0, 1, 20, 6,
       2, false, true},
      {"within 0.00001 is still plain", kEmotionEx, {"W", 0.000005, 6, 0, 20.0, 2, 1, 1.000005}, 0.000005f,
       1.000005f, 20, 6, 2, false, true},
      {"sound 0 makes it silent", kEmotionEx, {"W", 0.0, 6, 0, 20.0, 2, 0, 1.0}, 0, 1, 20, 6, 2, true, true},
      {"another scale is not plain", kEmotionEx, {"W", 0.0, 8, 0, 0.0, 0, 1, 1.5}, 0, 1.5f, 0, 8, 0, false,
       false},
      {"another height is not plain", kEmotionEx, {"W", 0.2, 8, 0, 0.0, 0, 2, 1.0}, 0.2f, 1, 0, 8, 0, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorded()->adds.clear();
    Run(c.opcode, c.args);
    ASSERT_EQ(Recorded()->adds.size(), 1u);
    const IconCall& call = Recorded()->adds[0];
    EXPECT_EQ(call.pool, &scene_->charIcons);
    EXPECT_EQ(call.owner, static_cast<const void*>(static_cast<CCharMgr*>(w)));
    EXPECT_EQ(call.kind, c.kind);
    EXPECT_EQ(call.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(call.offsetZ, c.offsetZ);
    EXPECT_FLOAT_EQ(call.scale, c.scale);
    EXPECT_FLOAT_EQ(call.speed, c.speed);
    EXPECT_EQ(call.limit, c.limit);
    EXPECT_EQ(call.silent, c.silent);
    EXPECT_EQ(call.distance, c.plain);
    EXPECT_FALSE(call.overlay || call.restart || call.facing);
  }
  // A missing character, or no running scene, adds nothing.
  Recorded()->adds.clear();
  Run(kEmotion, {"NOBODY", 0.0, 2, 0, 30.0, 1});
  world_.game->scene = nullptr;
  Run(kEmotionEx, {"W", 0.0, 2, 0, 30.0, 1, 1, 1.0});
  Run(kStopEmotion, {"W"});
  EXPECT_TRUE(Recorded()->adds.empty());
  EXPECT_TRUE(Recorded()->fades.empty());
}

TEST_F(LookCommandTest, WithoutRecordersTheIconsGoToTheScenePool) {
  GetEmotionIconCalls() = EmotionIconCalls{};
  ScriptWalker* w = ScriptWalker::Place("W", 0, 0, 0);
  Run(kEmotionEx, {"W", 0.0, 24, 0, 0.0, 2, 0, 1.0});
  const CharIcon& slot = scene_->charIcons.slots[0];
  EXPECT_EQ(slot.state, 1);
  EXPECT_EQ(slot.owner, static_cast<const void*>(static_cast<CCharMgr*>(w)));
  EXPECT_EQ(slot.kind, 24);
  EXPECT_EQ(slot.playLimit, 2);
  EXPECT_EQ(slot.distanceMode, 1);
  Run(kStopEmotion, {"W"});
  EXPECT_EQ(slot.state, 3);
}

TEST_F(LookCommandTest, StopEmotionFadesEveryCharacterOfTheGroupOrTheOneNamed) {
  ScriptWalker* npc = ScriptWalker::Place("NPC", 0, 0, 0);
  ScriptWalker* p0 = ScriptWalker::Place("P0", 0, 0, 0);
  ScriptWalker* p1 = ScriptWalker::Place("P1", 0, 0, 0);
  p0->m_kind = p1->m_kind = 1;
  world_.game->objects->partySlots[0].character = p0;
  world_.game->objects->partySlots[3].character = p1;
  using Owners = std::vector<const void*>;
  const auto owner = [](CCharMgr* c) { return static_cast<const void*>(c); };
  const struct {
    const char* ref;
    Owners faded;
  } cases[] = {{"NPC", {owner(npc)}}, {"PARTYALL", {owner(p0), owner(p1)}}, {"NOBODY", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    Recorded()->fades.clear();
    Run(kStopEmotion, {c.ref});
    EXPECT_EQ(Recorded()->fades, c.faded);
  }
}

}  // namespace look_fixture
