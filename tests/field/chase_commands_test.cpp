// The chase commands and the chase step, run frame by frame on placed walkers: a runner, the
// party leader behind it, the runner's task set advanced as the runners advance it, and a
// thread manager whose starts and stops are recorded.
#include "field/chase_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "script/script_area.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace chase_commands_test {
namespace {

using script_args::Arg;

constexpr int32_t kChaseSet = 0x81F6, kChaseMove = 0x81F7, kChaseJump = 0x81F8, kChaseCheckLost = 0x81F9,
                  kChaseReset = 0x81FA, kChaseCatchUp = 0x81FB, kChaseExecuteThread = 0x81FC,
                  kChaseStopThread = 0x81FD;

struct Start {
  std::string text;
  uint32_t id;
  ScriptTarget* owner;
  ScriptTaskSet* taskSet;
};

// What the recording machine saw; one per test.
struct ThreadLog {
  std::vector<Start> starts;
  std::vector<uint32_t> stops;
  static ThreadLog*& Current() {
    static ThreadLog* current = nullptr;  // test-only: the recorder of the running test
    return current;
  }
};

class ChaseCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScriptArea();
    ThreadLog::Current() = &log_;
    InstallChaseCommands(table_, &GetScriptArea().machine);
    ScriptMachine& m = GetScriptArea().machine;
    m.startThread = [](ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t, const void*,
                       ScriptTarget* owner, const ScriptRunState* parent) -> int32_t {
      ThreadLog::Current()->starts.push_back({text, id, owner, parent ? parent->taskSet : nullptr});
      for (int32_t i = 0; i < threads->count; ++i) {
        if (threads->threads[i].state >= 0) continue;
        threads->threads[i].state = 0;
        threads->threads[i].id = id == kScriptThreadAutoId ? 0x40000000u : id;
        return i;
      }
      return -1;
    };
    m.stopThread = [](ScriptThreadMgr* threads, int32_t index) {
      ThreadLog::Current()->stops.push_back(threads->threads[index].id);
    };
    SetSceneRequestContext(world_.game);
    InitScriptThreads(&threads_, 4);
    run_.taskSet = &set_;
    run_.threadMgr = &threads_;
    runner_ = ScriptWalker::Place("R", 0.0f, 0.0f, 0.0f);
    leader_ = ScriptWalker::Place("L", 0.0f, 5.0f, 0.0f);
    world_.game->objects->leader = leader_;
  }
  void TearDown() override {
    world_.game->objects->leader = nullptr;
    DestroyChrScriptTasks(&set_);
    FreeScriptThreads(&threads_);
    SetSceneRequestContext(nullptr);
    ThreadLog::Current() = nullptr;
    ResetScriptArea();
  }

  // One run of the statement; true when it finished (and let the thread go on).
  bool Run(int32_t opcode, const std::vector<Arg>& given, ScriptRunState* run = nullptr) {
    run = run ? run : &run_;
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    run->cont = 0;
    int32_t done = 0;
    ScriptFuncContext context{};
    table_[opcode - kScriptOpBase](next_, &done, &context, run, nullptr, args, nullptr);
    if (done) {
      EXPECT_EQ(run->cont, 1);
    }
    return done != 0;
  }

  void Frame() {
    UpdateChrScriptTasks(&set_, 1.0f);
    runner_->Locomote();
  }

  float RunnerSpeed() const { return runner_->m_speedMul / 1.5f; }

  CharaWorld world_;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptTaskSet set_{};
  ScriptThreadMgr threads_{};
  ScriptRunState run_{};
  ThreadLog log_;
  ScriptWalker* runner_ = nullptr;
  ScriptWalker* leader_ = nullptr;
  const uint8_t next_[2] = {};
};

TEST(ChaseSpeed, FollowsTheLeaderBetweenTheStepsLimits) {
  struct Case {
    const char* what;
    float refSpeed, refDistance, low, high, d, speed;
  } cases[] = {
      {"leader at 5 of 10: twice the reference", 0.1f, 10.0f, 0.05f, 1.0f, 5.0f, 0.2f},
      {"capped by the highest speed", 0.1f, 10.0f, 0.05f, 0.15f, 5.0f, 0.15f},
      {"leader at 40: 0.025, raised to the lowest", 0.1f, 10.0f, 0.05f, 1.0f, 40.0f, 0.05f},
      // The ratio cannot be formed: the runner takes its lowest speed, never NaN or infinity.
      {"reference distance 0", 0.1f, 0.0f, 0.05f, 1.0f, 5.0f, 0.05f},
      {"reference distance 0 on the leader", 0.1f, 0.0f, 0.05f, 1.0f, 0.0f, 0.05f},
      {"runner on the leader", 0.1f, 10.0f, 0.05f, 1.0f, 0.0f, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptChaseBlock chase{};
    chase.refSpeed = c.refSpeed;
    chase.refDistance = c.refDistance;
    ScriptChaseStep step{};
    step.lowSpeed = c.low;
    step.highSpeed = c.high;
    EXPECT_NEAR(ChaseSpeed(chase, step, c.d), c.speed, 1e-6f);
  }
}

TEST_F(ChaseCommandTest, TheRunnerRunsFasterAsTheLeaderComesCloser) {
  ASSERT_TRUE(Run(kChaseSet, {"R", 0.1, 10.0}));
  ASSERT_TRUE(Run(kChaseMove, {0.0, -50.0, 0.0, 0.05, 1.0}));
  ASSERT_EQ(set_.chase.active, 1);
  Frame();
  EXPECT_NEAR(RunnerSpeed(), 0.2f, 1e-5f);
  EXPECT_EQ(runner_->motions.back(), "ANI_WALK");
  EXPECT_NEAR(runner_->m_moveInput.y, -1.0f, 1e-5f);
  leader_->m_pos = Vec4{0.0f, 40.0f, 0.0f, 1.0f};
  Frame();
  EXPECT_NEAR(RunnerSpeed(), 0.05f, 1e-5f);
  // A new move while the chase runs goes behind the first step.
  ASSERT_TRUE(Run(kChaseMove, {0.0, -80.0, 0.0, 0.05, 1.0}));
  ASSERT_NE(set_.chase.steps.next, nullptr);
  EXPECT_FLOAT_EQ(set_.chase.steps.next->target[1], -80.0f);
  EXPECT_FLOAT_EQ(set_.chase.steps.target[1], -50.0f);
}

TEST_F(ChaseCommandTest, AFrameWithoutTheRunnerOrTheLeaderTouchesNothing) {
  ASSERT_TRUE(Run(kChaseSet, {"R", 0.1, 0.0}));  // reference distance 0 as well
  ASSERT_TRUE(Run(kChaseMove, {0.0, -50.0, 0.0, 0.05, 1.0}));
  world_.game->objects->leader = nullptr;
  const float before = runner_->m_speedMul;
  Frame();
  EXPECT_EQ(runner_->m_speedMul, before);
  EXPECT_EQ(set_.chase.stepTimer, 0.0f);
  EXPECT_TRUE(runner_->motions.empty());
  EXPECT_EQ(set_.chase.active, 1);
  // Back with the leader on the runner: the lowest speed, a finite one.
  world_.game->objects->leader = leader_;
  leader_->m_pos = runner_->m_pos;
  Frame();
  EXPECT_NEAR(RunnerSpeed(), 0.05f, 1e-6f);
  EXPECT_TRUE(std::isfinite(runner_->m_pos.y));
}

TEST_F(ChaseCommandTest, TheLastStepEndsTheChaseAndAJumpLeavesTheRunnerStanding) {
  ASSERT_TRUE(Run(kChaseSet, {"R", 0.1, 10.0}));
  ASSERT_TRUE(Run(kChaseMove, {0.0, -1.0, 0.0, 0.2, 0.2}));
  ASSERT_TRUE(Run(kChaseJump, {0.0, -3.0, 0.0, 0.3, 0.8}));
  runner_->m_onGround = 1;
  ScriptRunState lost{};
  lost.taskSet = &set_;
  EXPECT_FALSE(Run(kChaseCheckLost, {50.0, 100, 101}, &lost));
  int32_t frames = 0;
  while (set_.chase.active && frames < 100) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(set_.chase.active, 0) << "the chase never ended";
  EXPECT_EQ(runner_->m_speedMul, 0.0f);
  EXPECT_EQ(runner_->motions.back(), "ANI_WAIT");
  EXPECT_EQ(runner_->m_home.y, runner_->m_pos.y);
  EXPECT_EQ(set_.chase.steps.next, nullptr);
  // The jump took off once, on its first frame.
  EXPECT_EQ(runner_->m_onGround, 0);
  // The last step (the cleared first one) is no longer active: the wait ends, lost or not.
  EXPECT_TRUE(Run(kChaseCheckLost, {50.0, 100, 101}, &lost));
  EXPECT_EQ(world_.game->gameFlags[100], 0);
}

TEST_F(ChaseCommandTest, CheckLostSetsItsFlagWhenTheRunnerIsTooFarAhead) {
  ASSERT_TRUE(Run(kChaseSet, {"R", 0.1, 10.0}));
  ASSERT_TRUE(Run(kChaseMove, {0.0, -100.0, 0.0, 0.05, 1.0}));
  ScriptRunState lost{};
  lost.taskSet = &set_;
  EXPECT_FALSE(Run(kChaseCheckLost, {50.0, 100, 101}, &lost));
  EXPECT_EQ(world_.game->gameFlags[100], 0);
  leader_->m_pos = Vec4{0.0f, 60.0f, 0.0f, 1.0f};
  EXPECT_TRUE(Run(kChaseCheckLost, {50.0, 100, 101}, &lost));
  EXPECT_EQ(world_.game->gameFlags[100], 1);
  // The end flag ends the wait as well; without a task set there is nothing to wait for.
  leader_->m_pos = Vec4{0.0f, 5.0f, 0.0f, 1.0f};
  world_.game->gameFlags[100] = 0;
  world_.game->gameFlags[101] = 1;
  EXPECT_TRUE(Run(kChaseCheckLost, {50.0, 100, 101}, &lost));
  ScriptRunState none{};
  EXPECT_TRUE(Run(kChaseCheckLost, {50.0, 100, 101}, &none));
}

TEST_F(ChaseCommandTest, CatchingUpSetsTheFlagAndEndsTheChase) {
  ASSERT_TRUE(Run(kChaseSet, {"R", 0.1, 10.0}));
  ASSERT_TRUE(Run(kChaseMove, {0.0, -100.0, 0.0, 0.05, 1.0}));
  ASSERT_TRUE(Run(kChaseMove, {0.0, -200.0, 0.0, 0.05, 1.0}));
  ASSERT_TRUE(Run(kChaseCatchUp, {5.0, 200}));
  Frame();
  EXPECT_EQ(world_.game->gameFlags[200], 1);
  EXPECT_EQ(set_.chase.active, 0);
  EXPECT_EQ(runner_->m_speedMul, runner_->m_speedMulDefault);
  // A new move after the catch-up starts over from the first step; the step left behind is freed.
  ASSERT_TRUE(Run(kChaseMove, {0.0, -10.0, 0.0, 0.05, 1.0}));
  EXPECT_EQ(set_.chase.steps.next, nullptr);
  EXPECT_EQ(set_.chase.steps.active, 1);
  ASSERT_TRUE(Run(kChaseReset, {}));
  EXPECT_EQ(set_.chase.active, 0);
  EXPECT_EQ(set_.chase.steps.active, 0);
  EXPECT_STREQ(set_.chase.runner, "R");
}

TEST_F(ChaseCommandTest, ThreadActionsRunWhenTheirStepIsCurrent) {
  ASSERT_TRUE(Run(kChaseSet, {"R", 0.1, 10.0}));
  ASSERT_TRUE(Run(kChaseMove, {0.0, -100.0, 0.0, 0.05, 1.0}));
  {
    // The run state that attaches the action ends with its thread before the step runs; the
    // chase keeps what it needs of it.
    ScriptRunState attaching{};
    attaching.taskSet = &set_;
    attaching.threadMgr = &threads_;
    ASSERT_TRUE(Run(kChaseExecuteThread, {0, "ev:cry"}, &attaching));
    std::memset(static_cast<void*>(&attaching), 0xFF, sizeof attaching);
  }
  Frame();
  ASSERT_EQ(log_.starts.size(), 1u);
  EXPECT_EQ(log_.starts[0].text, "ev:cry");
  EXPECT_EQ(log_.starts[0].id, kScriptThreadAutoId);  // id 0: a new automatic id
  EXPECT_EQ(log_.starts[0].taskSet, &set_);
  Frame();
  EXPECT_EQ(log_.starts.size(), 1u) << "an action runs once";

  // An id that a running thread has already: nothing is started.
  threads_.threads[1].state = 0;
  threads_.threads[1].id = 7;
  ASSERT_TRUE(Run(kChaseExecuteThread, {7, "ev:shout"}));
  Frame();
  EXPECT_EQ(log_.starts.size(), 1u);
  ASSERT_TRUE(Run(kChaseStopThread, {7}));
  Frame();
  EXPECT_EQ(log_.stops, std::vector<uint32_t>{7u});
}

}  // namespace
}  // namespace chase_commands_test
