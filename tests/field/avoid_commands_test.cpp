// The avoiding walk along a map key path and the flight from a character, run frame by frame on
// placed walkers: each walker's statement runs in its own script's run state, where another
// walker looks for it, and the walkers take their locomotion step after the statements.
#include "field/avoid_commands.h"

#include <gtest/gtest.h>

#include "command_scene.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "field/field_map.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "script/script_area.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace avoid_commands_test {
namespace {

using script_args::Arg;

constexpr float kDeg = 0.0174533f;

Vec4 Forward(float facing) { return Vec4{-std::sin(facing), -std::cos(facing), 0.0f, 1.0f}; }

class AvoidCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptArea();
    InstallAvoidCommands(table_);
    ASSERT_TRUE(scene_.Open(world_.game));
    // A straight path along -y with keys every 20 units (frame time = distance).
    FieldMap& map = SceneField(scene_.scene)->map;
    map.mainModel = new (MemAlloc(sizeof(CNode))) CNode();
    CNode* key = map.mainModel->AddChild("KEY_A");
    key->m_flags = 0x100000;
    key->CreateAnim();
    for (int32_t i = 0; i < 3; ++i) {
      KeyBuild b;
      KeyBuildInit(&b);
      KeyBuildSetValue(&b, 0.0f, -20.0f * static_cast<float>(i), 0.0f, 0.0f);
      KeyBuildSetMode(&b, 4);
      ASSERT_TRUE(key->m_animat->tracks[kTrackPos].InsertKey(20 * i, &b));
    }
    hal::CrtRandOverride([](void*) { return 0; }, nullptr);
  }
  void TearDown() override {
    hal::CrtRandOverride(nullptr, nullptr);
    if (scene_.scene) DeleteMapRootNode(SceneField(scene_.scene)->map.mainModel);
    scene_.Close();
    ResetScriptArea();
  }

  static ScriptWalker* Walker(const char* name, float x, float y, float yaw) {
    ScriptWalker* w = ScriptWalker::Place(name, x, y, 0.0f);
    w->m_radius = 0.5f;
    w->m_yaw = w->m_yawGoal = yaw;
    return w;
  }

  // One run of the walker's statement in its own script's run state; true when it finished.
  bool Run(ScriptWalker* w, int32_t opcode, const std::vector<Arg>& given) {
    ScriptRunState* run = &w->m_scriptA.run;
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    if (run->opcode != opcode) {
      *run = ScriptRunState{};
      run->opcode = opcode;
    }
    run->step = 1.0f;
    run->cont = 0;
    int32_t done = 0;
    ScriptFuncContext context{};
    table_[opcode - kScriptOpBase](next_, &done, &context, run, nullptr, args, w);
    if (done) {
      EXPECT_EQ(run->cont, 1);
      run->opcode = -1;
      return true;
    }
    run->timer += 1.0f;
    return false;
  }

  static AvoidWalkScratch* Scratch(ScriptWalker* w) { return AvoidScratchOf(&w->m_scriptA.run); }
  static float Speed(const ScriptWalker* w) { return w->m_speedMul / 1.5f; }

  // "this" walks KEY_A; mode 0 none, 1 steer around, 2 slow down behind.
  static std::vector<Arg> Walk(float speed, int32_t mode, int32_t backwards = 0, float offset = 0.0) {
    return {"this", "KEY_A", 0.5, static_cast<double>(speed), 1, 0, backwards, 0,
            static_cast<double>(offset), static_cast<double>(offset), mode};
  }

  CharaWorld world_;
  CommandScene scene_;
  ScriptHandler table_[kScriptCommandCount] = {};
  const uint8_t next_[2] = {};
};

constexpr int32_t kAvoidWalk = 0x81E9, kRunaway = 0x81AA;

TEST_F(AvoidCommandTest, WalksTheKeyPathShiftedSidewaysAndEndsOnTheLastKey) {
  // A missing node or mover ends the statement at once.
  ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(Run(a, kAvoidWalk, {"this", "NO_SUCH_KEY", 0.5, 0.1, 1, 0, 0, 0, 0.0, 0.0, 0}));
  EXPECT_TRUE(Run(a, kAvoidWalk, {"NOBODY", "KEY_A", 0.5, 0.1, 1, 0, 0, 0, 0.0, 0.0, 0}));
  EXPECT_TRUE(a->motions.empty());

  // Offset 1: the route point of key 1 lies one unit to the walker's right of the path.
  EXPECT_FALSE(Run(a, kAvoidWalk, Walk(0.5f, 0, 0, 1.0f)));
  EXPECT_NEAR(a->m_routePoint.x, -1.0f, 1e-4f);
  EXPECT_NEAR(a->m_routePoint.y, -20.0f, 1e-4f);
  EXPECT_NEAR(Scratch(a)->offset, 1.0f, 1e-6f);
  EXPECT_EQ(ScratchTarget(a->m_scriptA.run, kScratchMover), a);

  // Without an offset the walk follows the keys and ends on the last one.
  ScriptWalker* b = Walker("B", 5.0f, 0.0f, 0.0f);
  int32_t frames = 0;
  while (!Run(b, kAvoidWalk, Walk(0.5f, 0)) && frames < 200) {
    b->Locomote();
    ++frames;
  }
  ASSERT_LT(frames, 200);
  EXPECT_LT(std::hypot(b->m_pos.x, b->m_pos.y + 40.0f), 0.8f);
  EXPECT_EQ(b->motions.back(), "ANI_WAIT");
  EXPECT_EQ(b->m_speedMul, b->m_speedMulDefault);
  EXPECT_EQ(ScratchTarget(b->m_scriptA.run, kScratchMover), nullptr);
}

TEST_F(AvoidCommandTest, ACharacterAheadIsPassedOnTheSideOfItsBearing) {
  struct Case {
    const char* what;
    float bearing, distance;
    bool taken;
    int32_t kind;
  } cases[] = {
      {"+30 degrees", 30.0f, 1.0f, true, 1},
      {"-30 degrees", -30.0f, 1.0f, true, 0},
      {"+60 degrees is passed over", 60.0f, 1.0f, false, 0},
      // Reach: the squared distance is held against five radii (2.5) unsquared, so at 1.8 the
      // other walker is out of reach although it is within 2.5 along both axes.
      {"+30 degrees at 1.8", 30.0f, 1.8f, false, 0},
      {"+30 degrees at 1.5", 30.0f, 1.5f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
    ScriptWalker* b = Walker("B", 100.0f, 0.0f, 0.0f);
    ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
    const Vec4 at = Forward(a->m_yaw + c.bearing * kDeg);
    b->m_pos = Vec4{at.x * c.distance, at.y * c.distance, 0.0f, 1.0f};
    ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
    AvoidWalkScratch* s = Scratch(a);
    if (c.taken) {
      EXPECT_EQ(s->avoided, b);
      EXPECT_EQ(s->phase, 1.0f);
      EXPECT_EQ(s->kind, c.kind);
    } else {
      EXPECT_EQ(s->avoided, nullptr);
      EXPECT_EQ(s->phase, 0.0f);
    }
    ReleaseAllArrangeObjects();
  }
}

TEST_F(AvoidCommandTest, AnAvoidedCharacterRemovedOrFarAwayIsForgotten) {
  ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = Walker("B", 100.0f, 0.0f, 0.0f);
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
  const Vec4 at = Forward(a->m_yaw + 30.0f * kDeg);
  b->m_pos = at;
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
  ASSERT_EQ(Scratch(a)->avoided, b);
  // Removal takes it out of the statement that the character's own script runs.
  a->OnObjectRemoved(b);
  EXPECT_EQ(Scratch(a)->avoided, nullptr);
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
  EXPECT_EQ(Scratch(a)->phase, 0.0f);
  // More than 100 units away: the walk forgets it itself.
  b->m_pos = Forward(a->m_yaw + 20.0f * kDeg);
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
  ASSERT_EQ(Scratch(a)->avoided, b);
  b->m_pos = Vec4{0.0f, 150.0f, 0.0f, 1.0f};
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.1f, 1)));
  EXPECT_EQ(Scratch(a)->avoided, nullptr);
}

TEST_F(AvoidCommandTest, SlowingDownBehindTakesAGrowingStepAndRecoversFromHalf) {
  ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = Walker("B", 100.0f, 0.0f, 0.0f);
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.2f, 2)));
  EXPECT_NEAR(Speed(a), 0.2f, 1e-6f);
  const Vec4 ahead = Forward(a->m_yaw + 10.0f * kDeg);
  b->m_pos = Vec4{ahead.x * 1.2f, ahead.y * 1.2f, 0.0f, 1.0f};
  for (int32_t n = 1; n <= 3; ++n) {
    ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.2f, 2)));
    EXPECT_EQ(Scratch(a)->kind, 3);
    EXPECT_NEAR(Speed(a), 0.2f - 0.01f * static_cast<float>(n), 1e-5f) << n;
  }
  // Out of the 45 degrees ahead: the step becomes half the speed, then shrinks by 0.01.
  const Vec4 side = Forward(a->m_yaw + 90.0f * kDeg);
  b->m_pos = Vec4{side.x * 1.2f, side.y * 1.2f, 0.0f, 1.0f};
  ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.2f, 2)));
  EXPECT_EQ(Scratch(a)->phase, 2.0f);
  for (int32_t n = 1; n <= 3; ++n) {
    ASSERT_FALSE(Run(a, kAvoidWalk, Walk(0.2f, 2)));
    EXPECT_NEAR(Speed(a), 0.1f + 0.01f * static_cast<float>(n), 1e-5f) << n;
  }
}

TEST_F(AvoidCommandTest, TwoWalkersMeetingNegotiateWhoGivesWay) {
  // A walks the path forwards, B backwards towards it, a little to the side.
  ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = Walker("B", 0.3f, -3.0f, 3.1415927f);
  bool halved = false;
  int32_t waited = 0, longestWait = 0;
  for (int32_t frame = 0; frame < 150; ++frame) {
    Run(a, kAvoidWalk, Walk(0.1f, 1));
    if (frame == 0) Scratch(a)->counter = 40;  // A has just passed somebody else
    if (b->m_scriptA.run.opcode == kAvoidWalk || frame == 0) Run(b, kAvoidWalk, Walk(0.1f, 1, 1));
    if (Scratch(b)->slowed == 1 && std::fabs(Speed(b) - 0.05f) < 1e-6f) halved = true;
    if (Scratch(a)->kind == 2 && Scratch(a)->phase == 1.0f && a->m_speedMul == 0.0f) {
      longestWait = std::max(longestWait, ++waited);
    } else {
      waited = 0;
    }
    a->Locomote();
    b->Locomote();
  }
  EXPECT_TRUE(halved) << "B never halved its speed for A";
  EXPECT_EQ(Scratch(a)->slowed, 0);
  EXPECT_GE(longestWait, 60) << "A, still counting down, never waited for B";
}

TEST_F(AvoidCommandTest, FleeingEndsBeyondTheSafeDistance) {
  ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = Walker("B", 0.0f, 1.0f, 0.0f);
  int32_t frames = 0;
  while (!Run(a, kRunaway, {"this", "B", 5.0, 0, 0.2, 1, 0}) && frames < 100) {
    // Straight away from B: B stays behind and the heading never turns.
    EXPECT_NEAR(a->m_moveInput.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a->m_moveInput.y, -1.0f, 1e-5f);
    EXPECT_EQ(ScratchTarget(a->m_scriptA.run, kScratchMover), a);
    a->Locomote();
    ++frames;
  }
  EXPECT_EQ(frames, 14);  // 0.3 a frame from 1 to beyond 5
  EXPECT_GT(std::hypot(a->m_pos.x - b->m_pos.x, a->m_pos.y - b->m_pos.y), 5.0f);
  EXPECT_EQ(a->motions.back(), "ANI_WAIT");
  EXPECT_EQ(a->m_speedMul, a->m_speedMulDefault);
  EXPECT_EQ(ScratchTarget(a->m_scriptA.run, kScratchMover), nullptr);

  // A missing character ends it at once; safe distance 0 only holds two on one spot.
  EXPECT_TRUE(Run(a, kRunaway, {"this", "NOBODY", 5.0, 0, 0.2, 1, 0}));
  b->m_pos = a->m_pos;
  EXPECT_FALSE(Run(a, kRunaway, {"this", "B", 0.0, 0, 0.2, 1, 0}));
  a->m_scriptA.run.opcode = -1;
  b->m_pos.x += 0.5f;
  EXPECT_TRUE(Run(a, kRunaway, {"this", "B", 0.0, 0, 0.2, 1, 0}));
}

TEST_F(AvoidCommandTest, FleeingTurnsAwayFromACharacterAheadByOneClampedStep) {
  ScriptWalker* a = Walker("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = Walker("B", 0.0f, 1.0f, 0.0f);
  a->m_turnSpeed = 0.1f;
  const std::vector<Arg> flee{"this", "B", 50.0, 0, 0.2, 0, 0};
  ASSERT_FALSE(Run(a, kRunaway, flee));
  float heading;
  std::memcpy(&heading, a->m_scriptA.run.scratch, sizeof heading);
  // B steps in front, 5 units along the heading: each frame turns by the side (-1 with the
  // generator's 0), clamped to 0.1.
  for (int32_t n = 1; n <= 2; ++n) {
    const Vec4 ahead = Forward(heading);
    b->m_pos = Vec4{a->m_pos.x + ahead.x * 5.0f, a->m_pos.y + ahead.y * 5.0f, 0.0f, 1.0f};
    ASSERT_FALSE(Run(a, kRunaway, flee));
    float next;
    std::memcpy(&next, a->m_scriptA.run.scratch, sizeof next);
    EXPECT_NEAR(std::remainder(next - (heading - 0.1f), 6.283186f), 0.0f, 1e-5f) << n;
    heading = next;
  }
}

}  // namespace
}  // namespace avoid_commands_test
