#include "game/time_attack_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/scene_requests.h"
#include "game/time_attack.h"
#include "libmisc/heap.h"
#include "scene_fixture.h"
#include "support/capture.h"
#include "support/game_table_writers.h"

namespace time_attack_commands_test {
namespace {

constexpr uint16_t kTimeAtkStart = 0x80B6, kTimeAtkEnd = 0x80B7, kEndTimeAtk = 0x811F;

// Best-time flag of a stage at a rank and mode, and its party-word flag by rank.
int32_t TimeFlag(int32_t base, int32_t rank, int32_t mode) { return base + rank * 3 + mode; }

// A started scene with a time-attack table read from its file: stages 3, 5 and 25 with best-time
// flags at every rank and mode (bases 1000, 1100, 1500) and party flags (1200, 1300, 1600 +
// rank); stage 9 has a row without any flags; stage 4 has no row.
class TimeAttackCommandTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    ObjectChannelInit(context()->objects.get());
    scene_ = Start(kStartNewGame, 1);
    ASSERT_NE(scene_, nullptr);
    ObjectEventRing& ring = context()->objects->ring;
    ring.read = ring.write = ring.count = 0;
    SetSceneRequestContext(context());
    FillScriptHandlers(table_);
    InstallTimeAttackCommands(table_);
    std::vector<TimeAttackRecord> rows(4, TimeAttackRecord{});
    const int32_t ids[4] = {3, 9, 5, 25};
    const int32_t timeBases[4] = {1000, 0, 1100, 1500};
    const int32_t partyBases[4] = {1200, 0, 1300, 1600};
    for (int32_t i = 0; i < 4; ++i) {
      rows[i].id = ids[i];
      for (int32_t r = 0; r < 6; ++r) {
        rows[i].partyFlag[r] = partyBases[i] ? partyBases[i] + r : 0;
        for (int32_t m = 0; m < 3; ++m) rows[i].timeFlag[r][m] = timeBases[i] ? TimeFlag(timeBases[i], r, m) : 0;
      }
    }
    dir_.Write("text/timeatk.tbb",
               game_tables::PooledTable(4, game_tables::RecordBytes(rows), 4, std::string(1, '\0')));
    ASSERT_TRUE(LoadTimeAttackTable(context()->timeAttack.get()));
    scene_->save.partyOrder.member[0] = 2;
    scene_->save.partyOrder.member[1] = 0;
    scene_->save.partyOrder.member[2] = 4;
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    FreeTimeAttackTable(context()->timeAttack.get());
    SceneFixture::TearDown();
    ObjectChannelDestroy(context()->objects.get());
  }

  TimeAttackRun& Run() { return context()->timeAttack->run; }
  int32_t* Flags() { return context()->gameFlags; }

  // Runs the command once; returns what it logged.
  std::string Exec(uint16_t opcode) {
    ScriptArg args[kScriptArgCount] = {};
    run_ = ScriptRunState{};
    function_ = ScriptFuncContext{};
    function_.depth = 2;
    done_ = 0;
    static const uint8_t next[2] = {};
    return CaptureStdout([&] { result_ = table_[opcode - kScriptOpBase](next, &done_, &function_, &run_, nullptr, args, nullptr); });
  }
  void Start(int32_t stage, int32_t rank, int32_t mode) {
    Run().stage = stage;
    Run().rank = rank;
    Run().mode = mode;
    Exec(kTimeAtkStart);
  }
  int32_t Party(int32_t mode) {
    const int32_t members[3] = {2, 0, 4};
    return EncodeTimeAttackParty(0, mode, members);
  }

  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
  ScriptFuncContext function_{};
  int32_t done_ = 0;
  const uint8_t* result_ = nullptr;
  using SceneFixture::Start;
};

// A run keeps the game it leaves in the snapshot its end reads back; the retry checkpoint is
// left as it was and rides along in the snapshot's second half.
TEST_F(TimeAttackCommandTest, StartKeepsTheGameInTheSnapshotAndLeavesTheCheckpoint) {
  scene_->keptImage = static_cast<uint8_t*>(MemCalloc(1, kSaveImageBytes));
  ASSERT_NE(scene_->keptImage, nullptr);
  scene_->keptImage[100] = 0xAB;
  Start(3, 1, 0);
  ASSERT_NE(scene_->snapshot, nullptr);
  EXPECT_EQ(scene_->keptImage[100], 0xAB);
  EXPECT_EQ(scene_->snapshot[kSaveImageBytes + 100], 0xAB);
  EXPECT_EQ(context()->saveState->quickAutosaveRequest, 0);
}

// Ranks 0-5 give the difficulty flags; a rank the menu left out of range is logged and played
// as rank 1, a mode out of range as mode 0.
TEST_F(TimeAttackCommandTest, StartSetsTheRankFlagsTheClockAndTheStagesRecordFlag) {
  struct Case {
    int32_t rank, mode;
    std::string log;
    int32_t playedRank, playedMode, flag504, flag588, flag768;
  } const cases[] = {
      {0, 0, "", 0, 0, 4, 0, 0},
      {1, 2, "", 1, 2, 0, 0, 0},
      {2, 1, "", 2, 1, 1, 0, 0},
      {3, 0, "", 3, 0, 2, 0, 0},
      {4, 1, "", 4, 1, 2, 1, 0},
      {5, 2, "", 5, 2, 2, 1, 1},
      {7, 1, "!Err! Invalid game rank\n\n", 1, 1, 0, 0, 0},
      {-1, 1, "!Err! Invalid game rank\n\n", 1, 1, 0, 0, 0},
      {2, 3, "!Err! Invalid game mode\n\n", 2, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank * 10 + c.mode);
    Flags()[557] = 77;
    scene_->battleMode = 0;
    scene_->bossTimer = 12.0;
    scene_->saveBlocks.timeAttackState = 0;
    Run() = TimeAttackRun{};
    Run().stage = 3;
    Run().rank = c.rank;
    Run().mode = c.mode;
    EXPECT_EQ(Exec(kTimeAtkStart), c.log);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(Flags()[504], c.flag504);
    EXPECT_EQ(Flags()[588], c.flag588);
    EXPECT_EQ(Flags()[768], c.flag768);
    EXPECT_EQ(Flags()[597], 3 - c.playedMode);
    EXPECT_EQ(Run().recordFlag, TimeFlag(1000, c.playedRank, c.playedMode));
    EXPECT_EQ(Flags()[556], 1);
    EXPECT_EQ(Flags()[557], 0);
    EXPECT_EQ(scene_->battleMode, 1);
    EXPECT_EQ(scene_->bossTimer, 0.0);
    EXPECT_EQ(scene_->saveBlocks.timeAttackState, 1);
    EXPECT_EQ(Flags()[654], 0);
  }
}

TEST_F(TimeAttackCommandTest, TheEndOfTheClockStopsTheTimer) {
  Start(3, 0, 0);
  Flags()[19] = 5;
  Exec(kTimeAtkEnd);
  EXPECT_EQ(done_, 1);
  EXPECT_EQ(Flags()[19], 0);
  EXPECT_EQ(scene_->battleMode, 0);
}

// Only a smaller time (or an empty record) is stored, marked new in bit 31, with the party; a
// word marked new compares below every time and stays.
TEST_F(TimeAttackCommandTest, EndRecordsOnlyABetterTimeWithItsParty) {
  constexpr int32_t kNew = static_cast<int32_t>(0x80000000u);
  struct Case {
    const char* what;
    int32_t stored, time, expected;
    bool partySet;
  } const cases[] = {
      {"empty record", 0, 500, 500 | kNew, true},
      {"smaller time", 600, 500, 500 | kNew, true},
      {"equal time", 500, 500, 500, false},
      {"greater time", 400, 500, 400, false},
      {"new best stays", 900 | kNew, 100, 900 | kNew, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(3, 2, 1);
    const int32_t flag = TimeFlag(1000, 2, 1);
    Flags()[flag] = c.stored;
    Flags()[1202] = 0;
    Flags()[557] = c.time;
    Flags()[505] = 0;
    context()->fade = ScreenFade{};
    EXPECT_EQ(Exec(kEndTimeAtk), "");
    EXPECT_EQ(Flags()[flag], c.expected);
    EXPECT_EQ(Flags()[1202], c.partySet ? Party(1) : 0);
    EXPECT_EQ(Flags()[505], 300);
    // The screen stays covered, and the calling function ends for this frame.
    EXPECT_EQ(context()->fade.kind, 2);
    EXPECT_EQ(context()->fade.frames, 2);
    EXPECT_EQ(context()->fade.level, 2.0f);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(run_.cont, 0);
    EXPECT_EQ(result_, nullptr);
    EXPECT_EQ(function_.depth, 0);
    EXPECT_EQ(scene_->saveBlocks.timeAttackState, 1);
    EXPECT_FALSE(FindPostedEvent(context(), "system:timeatkstart", nullptr));
  }
}

// A stage without a row (or above 25, or with a row without flags) has record flag 0: its end
// stores nothing, and game flag 0 keeps its value.
TEST_F(TimeAttackCommandTest, AStageWithoutARecordWritesNoFlag) {
  for (int32_t stage : {4, 9, 30, -3}) {
    SCOPED_TRACE(stage);
    Flags()[0] = 1234;
    Start(stage, 1, 0);
    EXPECT_EQ(Run().recordFlag, 0);
    Flags()[557] = 50;
    const std::vector<int32_t> before(Flags(), Flags() + kGameFlagCount);
    EXPECT_EQ(Exec(kEndTimeAtk), "");
    EXPECT_EQ(Flags()[0], 1234);
    for (int32_t n = 0; n < kGameFlagCount; ++n) {
      if (n == 505) continue;
      EXPECT_EQ(Flags()[n], before[static_cast<size_t>(n)]) << n;
    }
  }
  // A table whose record flag points outside the flags is refused the same way.
  Start(3, 0, 0);
  Run().recordFlag = 20000;
  Flags()[557] = 50;
  EXPECT_EQ(Exec(kEndTimeAtk), "");
  EXPECT_EQ(Flags()[1200], 0);
}

// The run over every stage: its start takes the first stage with a flag, each stage's end
// queues the next one without ending the run, and the end of the last records the total time
// in stage 25's flags.
TEST_F(TimeAttackCommandTest, AnAllStagesRunGoesFromStageToStageAndRecordsItsTotal) {
  Flags()[655] = 99;
  scene_->secondTimer = 40.0;
  Start(25, 1, 2);
  EXPECT_EQ(Flags()[654], 1);
  EXPECT_EQ(Flags()[655], 0);
  EXPECT_EQ(scene_->secondTimer, 0.0);
  EXPECT_EQ(Run().stage, 3);
  EXPECT_EQ(Run().recordFlag, TimeFlag(1000, 1, 2));

  Flags()[557] = 700;
  Flags()[505] = 0;
  Exec(kEndTimeAtk);
  EXPECT_EQ(Flags()[TimeFlag(1000, 1, 2)], 700 | static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(Flags()[1201], Party(2));
  EXPECT_EQ(Run().stage, 5);
  EXPECT_TRUE(FindPostedEvent(context(), "system:timeatkstart", nullptr));
  EXPECT_EQ(Flags()[505], 0);
  EXPECT_EQ(context()->fade.kind, 2);
  EXPECT_EQ(Run().valueB, 0);

  // The next stage's start keeps the run going (no new kept state, the run values stay).
  Run().valueA = 8;
  Start(Run().stage, 1, 2);
  EXPECT_EQ(Run().valueA, 8);
  EXPECT_EQ(Run().recordFlag, TimeFlag(1100, 1, 2));
  Flags()[557] = 650;
  Flags()[655] = 1350;
  Exec(kEndTimeAtk);
  EXPECT_EQ(Flags()[TimeFlag(1100, 1, 2)], 650 | static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(Run().stage, 25);
  EXPECT_EQ(Run().recordFlag, TimeFlag(1500, 1, 2));
  EXPECT_EQ(Flags()[TimeFlag(1500, 1, 2)], 1350 | static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(Flags()[1601], Party(2));
  EXPECT_EQ(Run().valueB, 1);
  EXPECT_EQ(Flags()[505], 300);
}

// A single stage's start clears the run values and the score words; a run already going does not.
TEST_F(TimeAttackCommandTest, ASingleStageStartClearsTheRunValuesAndScoreWords) {
  Run().valueA = 3;
  Run().valueB = 1;
  scene_->services.battleWords[1] = 9;
  Start(5, 0, 0);
  EXPECT_EQ(Run().valueA, 0);
  EXPECT_EQ(Run().valueB, 0);
  EXPECT_EQ(scene_->services.battleWords[1], 0);
  Flags()[654] = 1;
  Run().valueA = 3;
  scene_->services.battleWords[1] = 9;
  Start(5, 0, 0);
  EXPECT_EQ(Run().valueA, 3);
  EXPECT_EQ(scene_->services.battleWords[1], 9);
}

}  // namespace
}  // namespace time_attack_commands_test
