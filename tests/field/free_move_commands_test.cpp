// FreeMove run frame by frame on a placed walker (the command runs as the interpreter runs it,
// then the walker turns toward its display facing and takes its locomotion step), with the C
// runtime generator seeded or fed chosen draws; and the free cursor commands on a running scene.
#include "field/free_move_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_model.h"
#include "field/free_cursor.h"
#include "field/query_commands.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/maths.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"
#include "support/text_cat.h"
#include "command_scene.h"

namespace free_move_commands_test {
namespace {

using script_args::Arg;
using Motions = std::vector<std::string>;

constexpr int32_t kFreeMove = 0x808A, kFreeCursor = 0x81A2, kCancelFreeCursor = 0x81A3;
constexpr int32_t kRotateR = 7, kRotateL = 8;
constexpr float kTurnPerFrame = 0.5f;

// A walker that also records motions asked by id (as "#id") and, in its step, turns its body
// toward its display facing by at most kTurnPerFrame, as the locomotion step does.
class Wanderer : public ScriptWalker {
 public:
  static Wanderer* Place(const char* name, float x, float y, float facing) {
    auto* w = new Wanderer();
    AddArrangeObject(w);
    std::snprintf(w->m_name, sizeof w->m_name, "%s", name);
    w->m_kind = 2;
    w->m_registered = 1;
    w->m_pos = w->m_prevPos = Vec4{x, y, 0.0f, 1.0f};
    w->m_speedMul = w->m_speedMulDefault = 0.4f;
    w->m_moveSpeed = 0.0f;
    w->m_accel = 100.0f;
    w->m_runSpeed = 0.5f;
    w->m_turnSpeed = 100.0f;
    w->m_turnRate = 1.0f;
    w->m_frameFactor = 1.0f;
    w->m_yaw = w->m_yawGoal = facing;
    w->m_ani.rotateR = kRotateR;
    w->m_ani.rotateL = kRotateL;
    return w;
  }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    motions.push_back(Cat("#", motion));
    return 1;
  }
  void Step() {
    const float d = WrapTurn(m_yawGoal - m_yaw);
    m_yaw += std::fmax(-kTurnPerFrame, std::fmin(kTurnPerFrame, d));
    Locomote();
  }
};

// The generator's answers, in order: each RandomUnitFloat takes three (low half, a discard count
// of 0, high half), so the value is high / 128.
struct Draws {
  std::vector<int32_t> values;
  size_t next = 0;
  static int Source(void* self) {
    auto* d = static_cast<Draws*>(self);
    return d->next < d->values.size() ? d->values[d->next++] : 0;
  }
  void Unit(int32_t high) {
    for (int32_t v : {0, 0, high}) values.push_back(v);
  }
};

class FreeMoveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.Open(world_.game));
    InstallQueryCommands(table_);
  }
  void TearDown() override {
    hal::CrtRandOverride(nullptr, nullptr);
    FreeCursorForgetAll(&scene_.scene->freeCursor);
    scene_.Close();
  }

  // One run of the statement as the interpreter makes it, on the test's run state or on
  // another thread's; true when it finished.
  bool RunOnce(int32_t opcode, const std::vector<Arg>& given) { return RunOn(&run_, opcode, given); }
  bool RunOn(ScriptRunState* run, int32_t opcode, const std::vector<Arg>& given) {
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
    EXPECT_EQ(table_[opcode - kScriptOpBase](next_, &done, &context, run, nullptr, args, nullptr), next_);
    if (done) {
      EXPECT_EQ(run->cont, 1);
      run->opcode = -1;
      return true;
    }
    EXPECT_EQ(run->cont, 0);
    run->timer += 1.0f;
    return false;
  }
  // Frames until the statement finished (the walker stepping after each unfinished run), or 0.
  int32_t RunUntilDone(const std::vector<Arg>& given, Wanderer* w, int32_t limit = 300) {
    for (int32_t n = 1; n <= limit; ++n) {
      if (RunOnce(kFreeMove, given)) return n;
      w->Step();
    }
    return 0;
  }
  float Scratch(int32_t offset) const {
    float v;
    std::memcpy(&v, run_.scratch + offset, sizeof v);
    return v;
  }

  CharaWorld world_;
  CommandScene scene_;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
  const uint8_t next_[2] = {};
};

// FreeMove "W" around (cx, cy) with the radius and speed factor.
std::vector<Arg> Wander(double cx, double cy, double radius, double speedFactor) {
  return {"W", cx, cy, 0.0, radius, speedFactor};
}

TEST_F(FreeMoveTest, RadiusZeroWalksToTheCentreAndStopsPastIt) {
  Wanderer* w = Wanderer::Place("W", 5.0f, 0.0f, 1.570796f);  // facing the centre along -x
  const std::vector<Arg> args = Wander(0.0, 0.0, 0.0, 0.25);    // 0.1 a frame
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  EXPECT_EQ(Scratch(kFreeMoveScratchOffset), 0.0f);
  EXPECT_EQ(Scratch(kFreeMoveScratchOffset + 4), 0.0f);
  EXPECT_EQ(ScratchTarget(run_, kScratchMover), static_cast<ScriptTarget*>(w));
  EXPECT_TRUE(w->motions.empty()) << "the first frame only picks the point";
  w->Step();
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  EXPECT_FLOAT_EQ(w->m_speedMul, 0.1f);
  EXPECT_EQ(ScratchTarget(run_, kScratchMover), static_cast<ScriptTarget*>(w));
  w->Step();
  const int32_t frames = RunUntilDone(args, w);
  ASSERT_GT(frames, 40);
  EXPECT_LT(std::fabs(w->m_pos.x), 0.1001f);
  EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
  EXPECT_EQ(ScratchTarget(run_, kScratchMover), nullptr);
  ASSERT_FALSE(w->motions.empty());
  EXPECT_EQ(w->motions.back(), "ANI_WAIT");
  EXPECT_EQ(Motions(w->motions.begin(), w->motions.end() - 1), Motions(w->motions.size() - 1, "ANI_WALK"));
}

TEST_F(FreeMoveTest, ACharacterStandingOnThePointHasArrived) {
  // With no way left to face it would turn or walk on the spot for ever.
  Wanderer* w = Wanderer::Place("W", 2.0f, 3.0f, 0.0f);
  EXPECT_EQ(RunUntilDone(Wander(2.0, 3.0, 0.0, 0.25), w), 2);
  EXPECT_EQ(w->motions, Motions{"ANI_WAIT"});
}

TEST_F(FreeMoveTest, FastWalksRun) {
  Wanderer* w = Wanderer::Place("W", 0.0f, 5.0f, 0.0f);
  const std::vector<Arg> args = Wander(0.0, 0.0, 0.0, 1.0);
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  EXPECT_EQ(w->motions, Motions{"ANI_RUN"});
  EXPECT_FLOAT_EQ(w->m_speedMul, 0.4f);
}

TEST_F(FreeMoveTest, AWalkerFacingAwayTurnsOnTheSpotThenWalks) {
  // The point lies along -y (facing 0); the walker starts a turn away on either side.
  const struct {
    const char* what;
    float facing;
    int32_t rotateR, rotateL;
    const char* turnMotion;
  } cases[] = {
      {"needs a growing facing", -1.2f, kRotateR, kRotateL, "#7"},
      {"needs a shrinking facing", 1.2f, kRotateR, kRotateL, "#8"},
      {"no turn motion", 1.2f, kRotateR, -1, "ANI_WALK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Wanderer* w = Wanderer::Place("W", 0.0f, 5.0f, c.facing);
    w->m_ani.rotateR = c.rotateR;
    w->m_ani.rotateL = c.rotateL;
    const std::vector<Arg> args = Wander(0.0, 0.0, 0.0, 0.25);
    EXPECT_FALSE(RunOnce(kFreeMove, args));
    w->Step();
    // Three frames of turning (0.5 each) bring the facing round; it stands meanwhile.
    for (int32_t frame = 0; frame < 3; ++frame) {
      EXPECT_FALSE(RunOnce(kFreeMove, args));
      EXPECT_NEAR(WrapTurn(w->m_yawGoal), 0.0f, 1e-5f);
      EXPECT_EQ(w->m_moveInput.y, 0.0f);
      w->Step();
    }
    EXPECT_EQ(w->m_pos.y, 5.0f);
    EXPECT_EQ(w->motions, Motions(3, c.turnMotion));
    EXPECT_EQ(Scratch(kFreeMoveScratchWalking), 0.0f);
    EXPECT_FALSE(RunOnce(kFreeMove, args));
    EXPECT_EQ(w->motions.back(), "ANI_WALK");
    EXPECT_NEAR(w->m_moveInput.y, -1.0f, 1e-5f);
    EXPECT_EQ(Scratch(kFreeMoveScratchWalking), 1.0f);
    w->Step();
    EXPECT_GT(RunUntilDone(args, w), 40);
    EXPECT_NEAR(w->m_pos.y, 0.0f, 0.1001f);
    ReleaseAllArrangeObjects();
    run_ = ScriptRunState{};
  }
}

TEST_F(FreeMoveTest, PushedOffItsCourseWhileWalkingItStops) {
  Wanderer* w = Wanderer::Place("W", 0.0f, 5.0f, 0.0f);
  const std::vector<Arg> args = Wander(0.0, 0.0, 0.0, 0.25);
  for (int32_t frame = 0; frame < 4; ++frame) {
    EXPECT_FALSE(RunOnce(kFreeMove, args));
    w->Step();
  }
  w->m_pos.x += 0.5f;  // shoved aside: the point now lies well off its facing
  w->m_prevPos.x += 0.5f;
  EXPECT_TRUE(RunOnce(kFreeMove, args));
  EXPECT_EQ(w->motions.back(), "ANI_WAIT");
  EXPECT_EQ(w->m_speedMul, w->m_speedMulDefault);
  EXPECT_EQ(ScratchTarget(run_, kScratchMover), nullptr);
}

TEST_F(FreeMoveTest, AWalkerHeldAtSpeedCountsItsWalkingFlagUp) {
  Wanderer* w = Wanderer::Place("W", 0.0f, 5.0f, 0.0f);
  const std::vector<Arg> args = Wander(0.0, 0.0, 0.0, 1.0);
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  // At full speed but not moving: against a wall.
  w->m_moveSpeed = 0.4f;
  for (float expected : {1.0f, 2.0f, 3.0f}) {
    EXPECT_FALSE(RunOnce(kFreeMove, args));
    EXPECT_EQ(Scratch(kFreeMoveScratchWalking), expected);
  }
  // Moving freely again: back to 1.
  w->Step();
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  EXPECT_EQ(Scratch(kFreeMoveScratchWalking), 1.0f);
}

// The three candidates a first frame draws, as the command draws them; the one it must keep.
struct Pick {
  float x, y;
  int32_t index;
};
Pick ExpectedPick(float px, float py, float cx, float cy, float radius) {
  const float r = RandomUnitFloat() * radius;
  float x[3], y[3], d[3];
  for (int32_t k = 0; k < 3; ++k) {
    const float distance = RandomUnitFloat() * r;
    const float angle = RandomUnitFloat() * 2.0f * 3.141593f;
    x[k] = std::cos(angle) * distance;
    y[k] = std::sin(angle) * distance;
    d[k] = (cx + x[k] - px) * (cx + x[k] - px) + (cy + y[k] - py) * (cy + y[k] - py);
  }
  int32_t best = 0;
  for (int32_t k = 1; k < 3; ++k)
    if (d[k] >= d[best]) best = k;
  return {x[best], y[best], best};
}

TEST_F(FreeMoveTest, SeededFreeMoveKeepsTheFarthestOfThreePoints) {
  Wanderer::Place("W", 3.0f, 1.0f, 0.0f);
  bool chosen[3] = {};
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    hal::CrtSrand(seed);
    const Pick expected = ExpectedPick(3.0f, 1.0f, -1.0f, 0.5f, 2.0f);
    chosen[expected.index] = true;
    hal::CrtSrand(seed);
    run_ = ScriptRunState{};
    EXPECT_FALSE(RunOnce(kFreeMove, Wander(-1.0, 0.5, 2.0, 0.25)));
    EXPECT_FLOAT_EQ(Scratch(kFreeMoveScratchOffset), expected.x);
    EXPECT_FLOAT_EQ(Scratch(kFreeMoveScratchOffset + 4), expected.y);
    EXPECT_EQ(Scratch(kFreeMoveScratchOffset + 8), 0.0f);
    EXPECT_LE(std::hypot(expected.x, expected.y), 2.0f);
  }
  EXPECT_TRUE(chosen[0] && chosen[1] && chosen[2]) << "every candidate won for some seed";
}

TEST_F(FreeMoveTest, OnEqualDistancesTheLaterCandidateWins) {
  // The walker stands on the centre, so a candidate's distance is its drawn length; the angles
  // are 0, a quarter and a half turn.
  Wanderer::Place("W", 0.0f, 0.0f, 0.0f);
  const struct {
    const char* what;
    int32_t lengths[3];  // of 128ths of the radius drawn
    float x, y;          // the offset kept
  } cases[] = {
      {"all equal: the third", {64, 64, 64}, -0.5f, 0.0f},
      {"first and second equal: the second", {64, 64, 32}, 0.0f, 0.5f},
      {"the first strictly farthest", {64, 32, 32}, 0.5f, 0.0f},
      {"first and third equal: the third", {64, 32, 64}, -0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Draws draws;
    draws.Unit(127);  // r0 = 127 / 128 of the radius
    const int32_t angles[3] = {0, 32, 64};
    for (int32_t k = 0; k < 3; ++k) {
      draws.Unit(c.lengths[k]);
      draws.Unit(angles[k]);
    }
    hal::CrtRandOverride(&Draws::Source, &draws);
    run_ = ScriptRunState{};
    // A radius that makes r0 exactly 1.
    EXPECT_FALSE(RunOnce(kFreeMove, Wander(0.0, 0.0, 128.0 / 127.0, 0.25)));
    hal::CrtRandOverride(nullptr, nullptr);
    EXPECT_EQ(draws.next, draws.values.size()) << "one radius and three candidates drawn";
    EXPECT_NEAR(Scratch(kFreeMoveScratchOffset), c.x, 1e-5f);
    EXPECT_NEAR(Scratch(kFreeMoveScratchOffset + 4), c.y, 1e-5f);
  }
}

TEST_F(FreeMoveTest, EveryFrameDrawsTheRadiusAgain) {
  Wanderer* w = Wanderer::Place("W", 0.0f, 5.0f, 0.0f);
  const std::vector<Arg> args = Wander(0.0, 0.0, 1.0, 0.25);
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  w->Step();
  Draws draws;
  draws.Unit(5);
  hal::CrtRandOverride(&Draws::Source, &draws);
  EXPECT_FALSE(RunOnce(kFreeMove, args));
  hal::CrtRandOverride(nullptr, nullptr);
  EXPECT_EQ(draws.next, 3u);
}

TEST_F(FreeMoveTest, NoCharacterLogsAndFinishes) {
  const std::string out = CaptureStdout([&] { EXPECT_TRUE(RunOnce(kFreeMove, Wander(0.0, 0.0, 1.0, 0.25))); });
  EXPECT_NE(out.find("ScpFreeMove chr_id hen"), std::string::npos);
  EXPECT_EQ(ScratchTarget(run_, kScratchMover), nullptr);
}

// ---- The free cursor --------------------------------------------------------------------------

constexpr int32_t kAnswerFlag = 700;

int32_t CursorRecords(const FreeCursorState& state) {
  int32_t n = 0;
  for (const FreeCursorPosition* p = state.cursors; p; p = p->next) ++n;
  return n;
}

TEST_F(FreeMoveTest, FreeCursorWaitsForTheModeAndReusesTheRecordOfItsKey) {
  FreeCursorState& state = scene_.scene->freeCursor;
  EXPECT_FALSE(RunOnce(kFreeCursor, {5, kAnswerFlag, "NOSUCHSET"}));
  EXPECT_EQ(state.active, 1);
  EXPECT_EQ(state.flagNumber, kAnswerFlag);
  ASSERT_NE(state.cursor, nullptr);
  EXPECT_EQ(state.cursor->id, 5);
  FreeCursorPosition* first = state.cursor;
  first->x = 0.25f;  // where the mode left the cursor
  EXPECT_FALSE(RunOnce(kFreeCursor, {5, kAnswerFlag, "NOSUCHSET"}));
  EndFreeCursor(&state);  // the mode ends
  EXPECT_TRUE(RunOnce(kFreeCursor, {5, kAnswerFlag, "NOSUCHSET"}));

  // The same key again: the same record, where it was left.
  EXPECT_FALSE(RunOnce(kFreeCursor, {5, kAnswerFlag + 1, "NOSUCHSET"}));
  EXPECT_EQ(state.cursor, first);
  EXPECT_EQ(state.cursor->x, 0.25f);
  EXPECT_EQ(state.flagNumber, kAnswerFlag + 1);
  EXPECT_EQ(CursorRecords(state), 1);
  EndFreeCursor(&state);
  EXPECT_TRUE(RunOnce(kFreeCursor, {5, kAnswerFlag, "NOSUCHSET"}));

  // Another key: a new record at the end.
  EXPECT_FALSE(RunOnce(kFreeCursor, {9, kAnswerFlag, "NOSUCHSET"}));
  EXPECT_EQ(CursorRecords(state), 2);
  EXPECT_EQ(first->next, state.cursor);
  EXPECT_EQ(state.cursor->x, 0.0f);
}

TEST_F(FreeMoveTest, CancelFreeCursorAnswersTwoAndEndsTheWait) {
  FreeCursorState& state = scene_.scene->freeCursor;
  SetFlag(world_.game, kAnswerFlag, -5);
  // The cancel comes from another thread.
  ScriptRunState other{};
  // Nothing running: nothing changes.
  EXPECT_TRUE(RunOn(&other, kCancelFreeCursor, {}));
  EXPECT_EQ(GetFlag(world_.game, kAnswerFlag), -5);

  EXPECT_FALSE(RunOnce(kFreeCursor, {3, kAnswerFlag, "NOSUCHSET"}));
  EXPECT_TRUE(RunOn(&other, kCancelFreeCursor, {}));
  EXPECT_EQ(GetFlag(world_.game, kAnswerFlag), 2);
  EXPECT_EQ(state.active, 0);
  EXPECT_EQ(state.cursor, nullptr);
  EXPECT_EQ(state.candidates, nullptr);
  EXPECT_TRUE(RunOnce(kFreeCursor, {3, kAnswerFlag, "NOSUCHSET"}));
}

TEST_F(FreeMoveTest, FreeCursorWithoutAScenePassesAtOnce) {
  world_.game->scene = nullptr;
  EXPECT_TRUE(RunOnce(kFreeCursor, {3, kAnswerFlag, "NOSUCHSET"}));
  world_.game->scene = scene_.scene;
}

}  // namespace
}  // namespace free_move_commands_test
