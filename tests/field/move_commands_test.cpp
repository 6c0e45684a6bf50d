// The walking, height and tilt commands and the asynchronous move and turn tasks, run frame by
// frame on placed walkers: a command runs as the interpreter runs it (timer grows by the step
// while it has not finished), then the walkers take their locomotion step.
#include "field/move_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_model.h"
#include "field/point_walk.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "script/script_area.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace move_commands_test {
namespace {

using script_args::Arg;
using Motions = std::vector<std::string>;

constexpr int32_t kMove = 0x800C, kMoveTo = 0x800D, kMoveToChr = 0x800E, kMoveForward = 0x81D8,
                  kMoveForwardEx = 0x821D, kMoveRotate = 0x801C, kMoveZ = 0x801B, kPitchChr = 0x8160,
                  kRollChr = 0x8161, kDash = 0x8019;
constexpr int32_t kMoveToAsync = 0x81EA, kMoveForwardAsync = 0x81EC, kMoveZAsync = 0x81ED, kTurnAsync = 0x81E3,
                  kTurnToChrAsync = 0x81E7, kWaitMove = 0x81EE, kWaitTurn = 0x81E8, kStopMove = 0x81F0,
                  kStopMoveTurnAll = 0x81F1;
constexpr float kRad = 0.0174533f;

class MoveCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptArea();
    InstallMoveCommands(table_, &GetScriptArea().machine);
    SetSceneRequestContext(world_.game);
    run_.taskSet = &set_;
  }
  void TearDown() override {
    DestroyChrScriptTasks(&set_);
    SetSceneRequestContext(nullptr);
    ResetScriptArea();
  }

  // One run of the statement; true when it finished (and then let the thread go on).
  bool RunOnce(int32_t opcode, const std::vector<Arg>& given, float step = 1.0f) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    if (run_.opcode != opcode) {
      ScriptTaskSet* set = run_.taskSet;
      run_ = ScriptRunState{};
      run_.taskSet = set;
      run_.opcode = opcode;
    }
    run_.step = step;
    run_.cont = 0;
    int32_t done = 0;
    ScriptFuncContext context{};
    table_[opcode - kScriptOpBase](next_, &done, &context, &run_, nullptr, args, nullptr);
    if (done) {
      EXPECT_EQ(run_.cont, 1);
      run_.opcode = -1;
      return true;
    }
    run_.timer += step;
    return false;
  }

  // Runs the statement a frame at a time, every walker stepping after it; the run on which it
  // finished, or 0 after the limit.
  int32_t RunUntilDone(int32_t opcode, const std::vector<Arg>& given, std::vector<ScriptWalker*> walkers,
                       int32_t limit = 200) {
    for (int32_t n = 1; n <= limit; ++n) {
      if (RunOnce(opcode, given)) return n;
      for (ScriptWalker* w : walkers) w->Locomote();
    }
    return 0;
  }

  // One frame of the task set, then the walkers' locomotion.
  void Advance(std::vector<ScriptWalker*> walkers, float dt = 1.0f) {
    UpdateChrScriptTasks(&set_, dt);
    for (ScriptWalker* w : walkers) w->Locomote();
  }

  // The first task records the commands added (the set's own head records stay idle: they
  // hold no name).
  ScriptMoveTask* Moves() { return set_.moves.next; }
  ScriptTurnTask* Turns() { return set_.turns.next; }

  CharaWorld world_;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptTaskSet set_{};
  ScriptRunState run_{};
  const uint8_t next_[2] = {};
};

// ---- Point and direction walks ---------------------------------------------------------------

TEST_F(MoveCommandTest, PointWalksEndByRadiusOrOvershoot) {
  struct Case {
    const char* what;
    int32_t opcode;
    std::vector<Arg> args;
    int32_t endsOnRun;
    Motions motions;
    float endX;  // where the walker stands at the end
  } cases[] = {
      // Inside the radius: done on the first run, only the wait motion.
      {"inside the radius", kMoveTo, {"W", 0.5, 0.0, 0.0, 1.0, 0.2}, 1, {"ANI_WAIT"}, 0.0f},
      // Radius 0: 0.45 per frame passes x = 1 between 0.9 and 1.35; the next run ends it.
      {"overshoot, radius 0", kMoveTo, {"W", 1.0, 0.0, 0.0, 0.0, 0.3}, 4,
       {"ANI_WALK", "ANI_WALK", "ANI_WALK", "ANI_WAIT"}, 1.35f},
      // Frames 0 ends at once with the end actions.
      {"Move with frames 0", kMove, {"W", 1.0, 0.0, 0.0, 0.2, 0}, 1, {"ANI_WAIT"}, 0.0f},
      // Three frames along +x at 0.3 per frame; the fourth run ends it.
      {"Move for 3 frames", kMove, {"W", 2.0, 0.0, 0.0, 0.2, 3}, 4, {"ANI_WALK", "ANI_WALK", "ANI_WALK", "ANI_WAIT"},
       0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(RunUntilDone(c.opcode, c.args, {w}), c.endsOnRun);
    EXPECT_EQ(w->motions, c.motions);
    EXPECT_NEAR(w->m_pos.x, c.endX, 1e-5f);
    EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
    EXPECT_EQ(w->m_home.x, w->m_pos.x);
    EXPECT_EQ(ScratchTarget(run_, kScratchMover), nullptr);
    ReleaseAllArrangeObjects();
  }
}

TEST_F(MoveCommandTest, WalkingKeepsTheMoverForAStoppedThreadAndRunsAtRunSpeed) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(RunOnce(kMoveTo, {"W", 10.0, 0.0, 0.0, 0.5, 0.6}));
  EXPECT_EQ(ScratchTarget(run_, kScratchMover), static_cast<ScriptTarget*>(w));
  EXPECT_FLOAT_EQ(w->m_speedMul, 0.9f);
  EXPECT_EQ(w->motions, Motions{"ANI_RUN"});
  // What a stopped thread does with the mover.
  ScratchTarget(run_, kScratchMover)->RestoreMoveSpeed();
  EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
}

TEST_F(MoveCommandTest, MoveToChrTowardNobodyWalksToTheOrigin) {
  ScriptWalker* w = ScriptWalker::Place("W", 5.0f, 0.0f, 0.0f);
  EXPECT_EQ(RunUntilDone(kMoveToChr, {"W", "NOBODY", 0.5, 0.2}, {w}), 16);  // 15 frames of 0.3 bring it to 0.5
  EXPECT_LT(std::fabs(w->m_pos.x), 0.5f);
}

TEST_F(MoveCommandTest, MoveForwardTakesTheScriptsFacing) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  // The body looks along -y, the saved facing (what scripts see) along -x.
  w->m_useAltYaw = 1;
  w->m_yawTarget = 1.570796f;
  EXPECT_FALSE(RunOnce(kMoveForward, {"W", 2.0, 0.1, 0.2}));
  EXPECT_NEAR(w->m_moveInput.x, -1.0f, 1e-5f);
  EXPECT_NEAR(w->m_moveInput.y, 0.0f, 1e-5f);
  EXPECT_EQ(RunUntilDone(kMoveForward, {"W", 2.0, 0.1, 0.2}, {w}), 8);
  EXPECT_NEAR(w->m_pos.x, -2.0f, 0.11f);
}

TEST_F(MoveCommandTest, MoveForwardExWithoutMotionsLeavesTheEndAlone) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  w->m_home = Vec4{7.0f, 7.0f, 7.0f, 1.0f};
  EXPECT_EQ(RunUntilDone(kMoveForwardEx, {"W", 1.0, 0.1, 0.2, 0}, {w}), 4);
  EXPECT_TRUE(w->motions.empty());
  EXPECT_FLOAT_EQ(w->m_speedMul, 0.3f) << "the walk's speed stays";
  EXPECT_EQ(w->m_home.x, 7.0f);
}

TEST_F(MoveCommandTest, ATalkPartnerTurnsOnlyATinyShareAndHoldsItsTimer) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  w->m_talkMark = 1;
  // Facing 0 looks along -y; the target lies along +x, a quarter turn away.
  for (int32_t frame = 0; frame < 3; ++frame) {
    const float before = w->m_yaw;
    const float left = WrapTurn(4.712389f - before);
    EXPECT_FALSE(RunOnce(kMoveTo, {"W", 100.0, 0.0, 0.0, 0.5, 0.01}));
    EXPECT_NEAR(w->m_yaw - before, left * 0.1f / 150.0f, 1e-6f) << frame;
    EXPECT_FLOAT_EQ(run_.timer, 1.1f);
    w->Locomote();
  }
}

TEST_F(MoveCommandTest, AnInstantFacingWalkFacesItsWayAndGivesTheFacingBack) {
  constexpr int32_t kMoveToEx = 0x8010;
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  w->m_yaw = 0.25f;
  const std::vector<Arg> args{"W", 1.0, 0.0, 0.0, 0.05, 0.2, 1, 1};
  EXPECT_FALSE(RunOnce(kMoveToEx, args));
  EXPECT_EQ(w->m_useAltYaw, 1);
  EXPECT_EQ(w->m_yawTarget, 0.25f);
  EXPECT_NEAR(w->m_yaw, 4.712389f, 1e-5f);  // looks along +x at once
  EXPECT_EQ(w->m_yawGoal, w->m_yaw);
  w->Locomote();
  w->m_work.dashVelocity = Vec4{1.0f, 1.0f, 0.0f, 0.0f};
  EXPECT_EQ(RunUntilDone(kMoveToEx, args, {w}), 4);
  EXPECT_EQ(w->m_useAltYaw, 0);
  EXPECT_EQ(w->m_yaw, 0.25f);
  EXPECT_EQ(w->m_yawGoal, 0.25f);
  EXPECT_EQ(w->m_moveInput.x, 0.0f);
  EXPECT_EQ(w->m_prevMoveInput.x, 0.0f);
  EXPECT_EQ(w->m_work.dashVelocity.x, 0.0f);
}

TEST_F(MoveCommandTest, DashAddsAlongTheTurnedFacing) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  RunOnce(kDash, {"W", 2.0, 90.0});
  RunOnce(kDash, {"W", 2.0, 90.0});
  EXPECT_NEAR(w->m_work.dashVelocity.x, -4.0f, 1e-4f);
  EXPECT_NEAR(w->m_work.dashVelocity.y, 0.0f, 1e-4f);
}

// ---- Circle walk ------------------------------------------------------------------------------

TEST_F(MoveCommandTest, CircleWalkReachesItsEndAngle) {
  // From (0, -5) a quarter turn around the origin ends near (5, 0) (angle 3 pi / 2).
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, -5.0f, 0.0f);
  EXPECT_GT(RunUntilDone(kMoveRotate, {"W", 0.0, 0.0, 0.0, 270.0, 0.3, 0, 0.2, 1, 0}, {w}), 2);
  EXPECT_NEAR(w->m_pos.x, 5.0f, 0.5f);
  EXPECT_NEAR(w->m_pos.y, 0.0f, 0.5f);
  EXPECT_EQ(w->motions.back(), "ANI_WAIT");
  EXPECT_EQ(ScratchTarget(run_, kScratchRotateMover), nullptr);
}

TEST_F(MoveCommandTest, CircleWalkFromTheCentreEndsWithoutMoving) {
  ScriptWalker* w = ScriptWalker::Place("W", 3.0f, 4.0f, 0.0f);
  w->m_speedMul = 0.7f;
  EXPECT_EQ(RunUntilDone(kMoveRotate, {"W", 3.0, 4.0, 0.0, 90.0, 0.1, 0, 0.2, 1, 1}, {w}), 1);
  EXPECT_EQ(w->m_pos.x, 3.0f);
  EXPECT_EQ(w->m_pos.y, 4.0f);
  EXPECT_FALSE(std::isnan(w->m_moveInput.x) || std::isnan(w->m_moveInput.y));
  EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
  EXPECT_EQ(w->motions, Motions{"ANI_WAIT"});
}

TEST_F(MoveCommandTest, FarOutAnglesFromAScriptDoNotHangTheWalkOrTurn) {
  // Whole-turn folding alone never brings such angles down.
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, -5.0f, 0.0f);
  RunUntilDone(kMoveRotate, {"W", 0.0, 0.0, 0.0, 1e30, 0.3, 0, 0.2, 1, 0}, {w}, 5);
  RunOnce(kTurnAsync, {"W", 2, 1e30, 10.0});
  for (int32_t i = 0; i < 5; ++i) Advance({w});
  RunOnce(kTurnAsync, {"W", 0, 0.0, 1e-30});
  for (int32_t i = 0; i < 5; ++i) Advance({w});
  EXPECT_FALSE(std::isnan(w->m_pos.x));
}

// ---- Height and tilt --------------------------------------------------------------------------

TEST_F(MoveCommandTest, MoveZReachesItsHeightOnlyForHeightFreeCharacters) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t relative;
    int32_t endsOnRun;
    float endZ;
  } cases[] = {
      {"relative", kCharFlagFloating, 1, 11, 7.0f},
      {"absolute", kCharFlagHeld, 0, 11, 2.0f},
      {"not height-free", 0, 1, 1, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 5.0f);
    w->m_flags = c.flags;
    float halfway = 0.0f;
    int32_t n = 1;
    for (; n <= 20 && !RunOnce(kMoveZ, {"W", 2.0, c.relative, 0, 10}); ++n)
      if (n == 6) halfway = w->m_pos.z;
    EXPECT_EQ(n, c.endsOnRun);
    EXPECT_FLOAT_EQ(w->m_pos.z, c.endZ);
    if (c.endsOnRun > 1) {
      EXPECT_NEAR(halfway, (5.0f + c.endZ) * 0.5f, 1e-4f) << "linear at t = 5";
    }
    ReleaseAllArrangeObjects();
  }
}

TEST_F(MoveCommandTest, TiltCommandsSetTheAngleOverTheFrames) {
  for (int32_t opcode : {kPitchChr, kRollChr}) {
    ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
    float& angle = opcode == kPitchChr ? w->m_pitch : w->m_roll;
    EXPECT_TRUE(RunOnce(opcode, {"W", 30.0, 0.0}));
    EXPECT_FLOAT_EQ(angle, 30.0f * kRad);
    EXPECT_FALSE(RunOnce(opcode, {"W", 90.0, 4.0}));
    EXPECT_FALSE(RunOnce(opcode, {"W", 90.0, 4.0}));
    EXPECT_NEAR(angle, 45.0f * kRad, 1e-5f);  // a quarter of the way from 30
    EXPECT_FALSE(RunOnce(opcode, {"W", 90.0, 4.0}));
    EXPECT_FALSE(RunOnce(opcode, {"W", 90.0, 4.0}));
    EXPECT_TRUE(RunOnce(opcode, {"W", 90.0, 4.0}));
    EXPECT_FLOAT_EQ(angle, 90.0f * kRad);
    ReleaseAllArrangeObjects();
  }
}

// ---- Turn tasks -------------------------------------------------------------------------------

// Advances until the task set's first turn ends; the advance on which it did.
int32_t AdvanceUntilTurnEnds(ScriptTaskSet* set, int32_t limit = 100) {
  for (int32_t n = 1; n <= limit; ++n) {
    UpdateChrScriptTasks(set, 1.0f);
    if (!set->turns.next) return n;
  }
  return 0;
}

TEST_F(MoveCommandTest, TurnTaskProfilesPlanAndEndOnTheTarget) {
  struct Case {
    const char* what;
    int32_t profile;
    bool longer;  // plans more frames than the constant turn's 8.5
  } cases[] = {{"constant", 0, false}, {"sine", 2, true}, {"sine, bit 0 ignored", 3, true}, {"falling", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(RunOnce(kTurnAsync, {"W", c.profile, 85.0, 10.0}));
    UpdateChrScriptTasks(&set_, 1.0f);
    ASSERT_NE(Turns(), nullptr);
    if (c.longer) {
      EXPECT_GT(Turns()->duration, 9.0f);
    } else {
      EXPECT_NEAR(Turns()->duration, 8.5f, 1e-5f);
    }
    const int32_t ends = 1 + AdvanceUntilTurnEnds(&set_);
    // Eight steps of 10 degrees, then the last 5 at once.
    if (!c.longer) {
      EXPECT_EQ(ends, 9);
    }
    EXPECT_GT(ends, 1);
    EXPECT_FLOAT_EQ(w->m_yaw, 85.0f * kRad);
    EXPECT_EQ(w->m_yawGoal, w->m_yaw);
    EXPECT_EQ(w->motions.back(), "ANI_WAIT");
    EXPECT_EQ(w->motions.front(), "ANI_WALK");
    DestroyChrScriptTasks(&set_);
    ReleaseAllArrangeObjects();
  }
}

TEST_F(MoveCommandTest, ATurnOfNothingSnapsOnItsFirstStep) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  w->m_yaw = 30.0f * kRad;
  w->m_yawGoal = 1.0f;
  RunOnce(kTurnAsync, {"W", 2, 30.0, 5.0});
  UpdateChrScriptTasks(&set_, 1.0f);
  EXPECT_EQ(Turns(), nullptr);
  EXPECT_EQ(w->motions, Motions{"ANI_WAIT"});
  EXPECT_EQ(w->m_yaw, 30.0f * kRad);
  EXPECT_EQ(w->m_yawGoal, w->m_yaw);
  EXPECT_EQ(w->m_yawTarget, w->m_yaw);
}

TEST_F(MoveCommandTest, TurnToChrEndsWhenTheOtherIsMissing) {
  ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  RunOnce(kTurnToChrAsync, {"W", 0, "NOBODY", 10.0});
  EXPECT_FALSE(RunOnce(kWaitTurn, {"W"}));
  UpdateChrScriptTasks(&set_, 1.0f);
  EXPECT_TRUE(RunOnce(kWaitTurn, {"W"}));
}

// ---- The task lists ---------------------------------------------------------------------------

TEST_F(MoveCommandTest, ANewTaskForARunningNameReplacesItInPlace) {
  ScriptWalker* a = ScriptWalker::Place("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = ScriptWalker::Place("B", 0.0f, 0.0f, 0.0f);
  RunOnce(kMoveToAsync, {"A", 10.0, 0.0, 0.0, 0.5, 0.2});
  RunOnce(kMoveToAsync, {"B", 0.0, 10.0, 0.0, 0.5, 0.2});
  ScriptMoveTask* first = Moves();
  ASSERT_NE(first, nullptr);
  ScriptMoveTask* second = first->next;
  ASSERT_NE(second, nullptr);
  for (int32_t i = 0; i < 3; ++i) Advance({a, b});
  RunOnce(kMoveToAsync, {"A", -10.0, 0.0, 0.0, 0.5, 0.2});
  EXPECT_EQ(Moves(), first);
  EXPECT_STREQ(Moves()->name, "A");
  EXPECT_EQ(Moves()->target[0], -10.0f);
  EXPECT_EQ(Moves()->timer, 0.0f);
  EXPECT_EQ(Moves()->next, second) << "B keeps its record";
  EXPECT_EQ(second->next, nullptr);
  const float bY = b->m_pos.y;
  Advance({a, b});
  Advance({a, b});
  EXPECT_LT(a->m_pos.x, 0.9f) << "A turned back";
  EXPECT_GT(b->m_pos.y, bY) << "B walks on";
  EXPECT_FLOAT_EQ(second->timer, 5.0f);
}

TEST_F(MoveCommandTest, AMissingCharactersTaskEndsAndLeavesInTheSameAdvance) {
  ScriptWalker* a = ScriptWalker::Place("A", 0.0f, 0.0f, 0.0f);
  RunOnce(kMoveToAsync, {"A", 10.0, 0.0, 0.0, 0.5, 0.2});
  RunOnce(kMoveToAsync, {"GHOST", 1.0, 0.0, 0.0, 0.5, 0.2});
  RunOnce(kMoveZAsync, {"GHOST2", 1.0, 1, 0, 10});
  EXPECT_FALSE(RunOnce(kWaitMove, {"GHOST"})) << "active before its first step";
  Advance({a});
  EXPECT_TRUE(RunOnce(kWaitMove, {"GHOST"}));
  ASSERT_NE(Moves(), nullptr);
  EXPECT_STREQ(Moves()->name, "A");
  EXPECT_EQ(Moves()->next, nullptr) << "both ghosts left the list";
  EXPECT_EQ(Moves()->prev, &set_.moves);
}

TEST_F(MoveCommandTest, AnEndedRecordLeavesAndTheOnesBehindMoveUp) {
  ScriptWalker* a = ScriptWalker::Place("A", 0.0f, 0.0f, 0.0f);
  ScriptWalker* b = ScriptWalker::Place("B", 0.0f, 0.0f, 0.0f);
  RunOnce(kMoveToAsync, {"A", 0.1, 0.0, 0.0, 0.5, 0.2});  // already there
  RunOnce(kMoveToAsync, {"B", 0.0, 10.0, 0.0, 0.5, 0.2});
  Advance({a, b});
  ASSERT_NE(Moves(), nullptr);
  EXPECT_STREQ(Moves()->name, "B");
  EXPECT_EQ(Moves()->prev, &set_.moves);
  EXPECT_EQ(Moves()->next, nullptr);
  EXPECT_EQ(a->motions, Motions{"ANI_WAIT"});
}

TEST_F(MoveCommandTest, ALongNameIsStoredCutAndNotFoundByItsFullText) {
  const std::string name(32, 'N');
  ScriptWalker::Place(name.substr(0, 31).c_str(), 0.0f, 0.0f, 0.0f);
  RunOnce(kMoveToAsync, {name.c_str(), 10.0, 0.0, 0.0, 0.5, 0.2});
  EXPECT_EQ(std::string(Moves()->name), name.substr(0, 31));
  EXPECT_TRUE(Moves()->active);
  EXPECT_TRUE(RunOnce(kWaitMove, {name.c_str()}));
  RunOnce(kMoveToAsync, {name.c_str(), 10.0, 0.0, 0.0, 0.5, 0.2});
  EXPECT_NE(Moves()->next, nullptr) << "a second record";
}

TEST_F(MoveCommandTest, ANewRecordStartsZeroed) {
  // Leave a used block of the record's size for the allocator to hand out again.
  void* used = MemAlloc(sizeof(ScriptMoveTask));
  ASSERT_NE(used, nullptr);
  std::memset(used, 0x5A, sizeof(ScriptMoveTask));
  MemFree(used);
  RunOnce(kMoveToAsync, {"W", 1.0, 2.0, 3.0, 0.5, 0.2});
  ASSERT_NE(Moves(), nullptr);
  const ScriptMoveTask& m = *Moves();
  EXPECT_EQ(m.next, nullptr);
  EXPECT_EQ(m.easing, 0);
  EXPECT_EQ(m.relative, 0);
  EXPECT_EQ(m.frames, 0);
  EXPECT_EQ(m.distance, 0.0f);
  EXPECT_EQ(m.startFacing, 0.0f);
  EXPECT_EQ(m.name[2], '\0');
}

TEST_F(MoveCommandTest, AStepOfZeroStepsTurnsButNotMoveTimers) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  RunOnce(kTurnAsync, {"W", 0, 90.0, 10.0});
  RunOnce(kMoveToAsync, {"W", 10.0, 0.0, 0.0, 0.5, 0.2});
  Advance({w});
  Advance({w}, 0.0f);
  ASSERT_TRUE(Turns() && Moves());
  EXPECT_FLOAT_EQ(Turns()->frameCounter, 2.0f);
  EXPECT_FLOAT_EQ(Moves()->timer, 1.0f);
}

TEST_F(MoveCommandTest, MoveForwardTaskWalksFromWhereTheFirstStepFindsIt) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  RunOnce(kMoveForwardAsync, {"W", 1.0, 0.1, 0.2});
  w->m_pos = w->m_prevPos = Vec4{5.0f, 0.0f, 0.0f, 1.0f};
  for (int32_t i = 0; i < 10 && Moves(); ++i) Advance({w});
  EXPECT_EQ(Moves(), nullptr) << "arrived and left the list";
  EXPECT_NEAR(w->m_pos.x, 5.0f, 1e-4f);
  EXPECT_NEAR(w->m_pos.y, -0.9f, 0.11f);
}

TEST_F(MoveCommandTest, StopMoveEndsAWalkWithTheArrivalActions) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  RunOnce(kMoveToAsync, {"W", 10.0, 0.0, 0.0, 0.5, 0.2});
  Advance({w});
  EXPECT_TRUE(RunOnce(kStopMove, {"W"}));
  EXPECT_FALSE(Moves()->active);
  EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
  EXPECT_EQ(w->motions.back(), "ANI_WAIT");
  EXPECT_EQ(w->m_home.x, w->m_pos.x);
  EXPECT_TRUE(RunOnce(kStopMove, {"W"})) << "nothing left to stop";
}

TEST_F(MoveCommandTest, StopMoveOnAHeightMoveBeforeItsFirstStepOnlyTakesItsStart) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 3.0f);
  w->m_flags = kCharFlagFloating;
  RunOnce(kMoveZAsync, {"W", 2.0, 1, 0, 10});
  RunOnce(kStopMove, {"W"});
  EXPECT_TRUE(Moves()->active);
  EXPECT_EQ(Moves()->start[2], 3.0f);
  // Its timer has not grown, so the next step takes the start again; the one after ends it
  // where it stands.
  w->m_pos.z = 4.0f;
  UpdateChrScriptTasks(&set_, 1.0f);
  ASSERT_NE(Moves(), nullptr);
  EXPECT_EQ(Moves()->start[2], 4.0f);
  UpdateChrScriptTasks(&set_, 1.0f);
  EXPECT_EQ(Moves(), nullptr);
  EXPECT_EQ(w->m_pos.z, 4.0f);
}

TEST_F(MoveCommandTest, StopMoveTurnAllKeepsTheFacingReachedSoFar) {
  for (bool party : {true, false}) {
    SCOPED_TRACE(party ? "with a leader" : "no leader, no party");
    ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
    ScriptWalker* m = ScriptWalker::Place("M", 0.0f, 0.0f, 0.0f);
    ScriptWalker* leader = ScriptWalker::Place("L", 0.0f, 0.0f, 0.0f);
    leader->m_speedMul = 0.9f;
    world_.game->objects->leader = party ? leader : nullptr;
    RunOnce(kTurnAsync, {"W", 0, 90.0, 10.0});
    RunOnce(kMoveToAsync, {"M", 10.0, 0.0, 0.0, 0.5, 0.2});
    Advance({w, m});
    Advance({w, m});
    const float reached = w->m_yaw;
    EXPECT_TRUE(RunOnce(kStopMoveTurnAll, {}));
    ASSERT_NE(Turns(), nullptr);
    ASSERT_NE(Moves(), nullptr);
    EXPECT_FALSE(Turns()->active);
    EXPECT_FALSE(Moves()->active);
    EXPECT_EQ(w->m_yaw, reached);
    EXPECT_NEAR(reached, 20.0f * kRad, 1e-5f);
    EXPECT_EQ(w->motions.back(), "ANI_WAIT");
    EXPECT_EQ(m->m_speedMul, m->m_speedMulDefault);
    EXPECT_EQ(m->motions.back(), "ANI_WAIT");
    EXPECT_EQ(leader->m_speedMul, party ? leader->m_speedMulDefault : 0.9f);
    world_.game->objects->leader = nullptr;
    DestroyChrScriptTasks(&set_);
    ReleaseAllArrangeObjects();
  }
}

TEST_F(MoveCommandTest, WithoutATaskSetTheAsyncCommandsDoNothing) {
  ScriptWalker* w = ScriptWalker::Place("W", 0.0f, 0.0f, 0.0f);
  run_.taskSet = nullptr;
  for (int32_t opcode : {kMoveToAsync, kTurnAsync, kWaitMove, kWaitTurn, kStopMove, kStopMoveTurnAll})
    EXPECT_TRUE(RunOnce(opcode, {"W", 10.0, 0.0, 0.0, 0.5, 0.2})) << std::hex << opcode;
  EXPECT_TRUE(w->motions.empty());
  run_.taskSet = &set_;
  EXPECT_EQ(Moves(), nullptr);
}

}  // namespace
}  // namespace move_commands_test
