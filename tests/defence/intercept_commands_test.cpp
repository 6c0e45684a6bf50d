// The wave-defence and co-operative event commands, run directly on a game context and its
// scene, with the battle a recording fake and the co-operative events read from their file.
#include "defence/intercept_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_tables.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "field/command_scene.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/fake_intercept_battle.h"
#include "support/game_table_writers.h"
#include "support/script_command_args.h"
#include "support/temp_dir.h"

namespace intercept_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kInterceptStart = 0x8147, kIntercept = 0x8148, kInterceptStop = 0x814C,
                   kGetInterceptRank = 0x815C, kInterceptResume = 0x815D, kGetCoopEvPeopleNum = 0x815F,
                   kInterceptSetRetMap = 0x8171, kInterceptInitParty = 0x822F, kInterceptRemoveObj = 0x8235;
constexpr float kRad = 0.0174533f;

class InterceptCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(command_.Open(world_.game));
    FillScriptHandlers(table_);
    InstallInterceptCommands(table_);
    std::snprintf(Scene()->save.areaFileName, sizeof Scene()->save.areaFileName, "map/mp1101.arb");
  }
  void TearDown() override {
    if (Scene()->interceptBattle) EndBattle();
    command_.Close();
  }
  void EndBattle() {
    // The fake frees the record; the scene's slot empties with it.
    Exec(kInterceptStop, {1});
  }

  GameContext* Game() { return world_.game; }
  GameScene* Scene() { return command_.scene; }
  InterceptBattle* Battle() { return static_cast<InterceptBattle*>(Scene()->interceptBattle); }
  int32_t* Flags() { return Game()->gameFlags; }

  // Runs the command once: what it logged; it must finish at once and let the thread go on.
  std::string Exec(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext function{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    std::string log = CaptureStdout([&] {
      EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &function, &run, nullptr, args, nullptr), next);
    });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.cont, 1);
    return log;
  }

  CCharMgr* Place(const char* name, float x, float y, float z) {
    auto* chr = new CCharMgr();
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = 1;
    chr->m_registered = 1;
    chr->SetPos(x, y, z);
    return chr;
  }

  CharaWorld world_;
  CommandScene command_;
  FakeInterceptBattle battle_;
  ScriptHandler table_[kScriptCommandCount] = {};
};

// A started battle for the stage (the running battle's stage for -1), its return point taken
// from the leader and the current area, or kept from the battle it replaces.
TEST_F(InterceptCommandTest, StartCreatesARunningBattleWithItsReturnPoint) {
  CCharMgr* leader = Place("leader", 10.0f, 20.0f, 3.0f);
  leader->m_yaw = 1.25f;
  Game()->objects->leader = leader;
  Exec(kInterceptStart, {7, 1});
  ASSERT_NE(Battle(), nullptr);
  EXPECT_EQ(Battle()->state, kInterceptStarted);
  EXPECT_EQ(Battle()->stageId, 7);
  EXPECT_EQ(Flags()[9608], 7);
  EXPECT_EQ(Flags()[9609], 0);
  EXPECT_EQ(Scene()->services.rememberedStage, 7);
  const InterceptReturnPoint& r = Battle()->returnPoint;
  EXPECT_STREQ(r.mapPath, "map/mp1101.arb");
  EXPECT_EQ(r.position[0], 10.0f);
  EXPECT_EQ(r.position[1], 20.0f);
  EXPECT_EQ(r.position[2], 3.0f);
  EXPECT_EQ(r.position[3], 0.0f);
  EXPECT_EQ(r.yaw, 1.25f);
  EXPECT_EQ(r.valid, 1);

  // The next start for -1 plays the same stage and keeps the return point set by the script.
  Exec(kInterceptSetRetMap, {"map/mp2202.arb", 1.0, 2.0, 3.0, 90.0});
  leader->SetPos(50.0f, 50.0f, 50.0f);
  Flags()[9608] = 0;
  Exec(kInterceptStart, {-1, 0});
  ASSERT_NE(Battle(), nullptr);
  EXPECT_EQ(Battle()->stageId, 7);
  EXPECT_EQ(Flags()[9608], 7);
  EXPECT_STREQ(Battle()->returnPoint.mapPath, "map/mp2202.arb");
  EXPECT_EQ(Battle()->returnPoint.position[0], 1.0f);
  EXPECT_FLOAT_EQ(Battle()->returnPoint.yaw, 90.0f * kRad);
  EXPECT_EQ(Battle()->returnPoint.fromScript, 1);
  EXPECT_EQ(battle_.calls, (std::vector<std::string>{"make 7 1 1", "free 7", "make 7 1 0"}));
}

// Entering the battle starts a clearing fade of kind 0 over 31 frames, at the point that
// matches the coverage the running fade has reached.
TEST_F(InterceptCommandTest, StartRescalesTheRunningFade) {
  struct Case {
    int32_t kind, frames;
    float level, expected;
  } const cases[] = {
      {2, 10, 10.0f, 30.0f},  // no fade under way
      {0, 10, 5.0f, 15.5f},   // clearing kinds scale to 31
      {9, 4, 1.0f, 23.25f},
      {2, 10, 5.0f, 15.0f},   // covering kinds to 30
      {1, 0, 3.0f, 31.0f},    // no length
      {3, 0, 3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.frames);
    Game()->fade.kind = c.kind;
    Game()->fade.frames = c.frames;
    Game()->fade.level = c.level;
    Exec(kInterceptStart, {3, 0});
    EXPECT_EQ(Game()->fade.kind, 0);
    EXPECT_EQ(Game()->fade.frames, 31);
    EXPECT_FLOAT_EQ(Game()->fade.level, c.expected);
  }
}

// Wave -1 only enters the stage into the result table, once; another wave prepares a battle.
TEST_F(InterceptCommandTest, InterceptRegistersAStageOnceOrPreparesABattle) {
  Exec(kIntercept, {12, -1});
  Exec(kIntercept, {12, -1});
  Exec(kIntercept, {14, -1});
  const InterceptStageRecord* records = Scene()->services.stageRecords;
  EXPECT_EQ(records[0].stage, 12);
  EXPECT_EQ(records[1].stage, 14);
  EXPECT_EQ(records[2].stage, 0);
  EXPECT_EQ(Battle(), nullptr);
  EXPECT_TRUE(battle_.calls.empty());

  Scene()->services.battleWords[0] = 5;
  Exec(kIntercept, {12, 3});
  ASSERT_NE(Battle(), nullptr);
  EXPECT_EQ(Battle()->state, kInterceptPrepared);
  EXPECT_EQ(Battle()->prepareValue, 3);
  EXPECT_EQ(Scene()->services.battleWords[0], 0);
}

// The rank from the result table (0-15), -1 for a stage never entered; a result flag outside the
// flags logs and stores nothing.
TEST_F(InterceptCommandTest, GetInterceptRankReadsTheResultTable) {
  Exec(kIntercept, {12, -1});
  Scene()->services.stageRecords[0].bits = 0x1B;
  Exec(kGetInterceptRank, {12, 300});
  EXPECT_EQ(Flags()[300], 11);
  Exec(kGetInterceptRank, {13, 301});
  EXPECT_EQ(Flags()[301], -1);
  Exec(kGetInterceptRank, {0, 302});
  EXPECT_EQ(Flags()[302], -1);
  EXPECT_EQ(Exec(kGetInterceptRank, {12, 20000}), "!Err! SetFlag flag_no okashii\n\n");
  EXPECT_EQ(Exec(kGetInterceptRank, {12, -1}), "!Err! SetFlag flag_no okashii\n\n");
}

// Stop without release on a prepared battle takes its value; with release the battle and the
// wave-defence values go, and a running battle's flags are cleared.
TEST_F(InterceptCommandTest, StopClearsAndDropsBattles) {
  Exec(kIntercept, {5, 2});
  Exec(kInterceptStop, {0});
  ASSERT_NE(Battle(), nullptr);
  EXPECT_EQ(Battle()->prepareValue, 0);
  Scene()->services.rememberedStage = 5;
  Scene()->services.battleWords[2] = 4;
  for (int32_t f : {9610, 9614, 9615, 664}) Flags()[f] = 1;
  Exec(kInterceptStop, {1});
  EXPECT_EQ(Battle(), nullptr);
  EXPECT_EQ(Scene()->services.rememberedStage, -1);
  EXPECT_EQ(Scene()->services.battleWords[2], 0);
  EXPECT_EQ(Flags()[9610], 1);  // a battle in set-up leaves them

  Exec(kInterceptStart, {6, 0});
  Exec(kInterceptStop, {0});
  EXPECT_NE(Battle(), nullptr);
  Exec(kInterceptStop, {1});
  EXPECT_EQ(Battle(), nullptr);
  for (int32_t f : {9610, 9614, 9615, 664}) EXPECT_EQ(Flags()[f], 0) << f;
}

// Without 1 the ten bases stay where they are; with 1 they go too.
TEST_F(InterceptCommandTest, RemoveObjHidesTheDefendedObjects) {
  Exec(kInterceptStart, {6, 0});
  CCharMgr* base = Place("base", 1.0f, 2.0f, 3.0f);
  CCharMgr* decoy = Place("decoy", 4.0f, 5.0f, 6.0f);
  base->m_flags = 0x400u;
  decoy->m_flags = 0x401u;
  Battle()->objects[kInterceptBases - 1] = base;
  Battle()->objects[kInterceptDefended - 1] = decoy;
  Exec(kInterceptRemoveObj, {0});
  EXPECT_EQ(base->GetPos()->x, 1.0f);
  EXPECT_EQ(base->m_flags, 0x400u);
  EXPECT_EQ(decoy->GetPos()->x, -999999.0f);
  EXPECT_EQ(decoy->GetPos()->y, 0.0f);
  EXPECT_EQ(decoy->m_flags, 0x100005u);
  Exec(kInterceptRemoveObj, {1});
  EXPECT_EQ(base->GetPos()->x, -999999.0f);
  EXPECT_EQ(base->m_flags, 0x100004u);
}

// A suspended battle resumes fighting on its own map (the party placed) or waits on another map
// with its return point; a battle whose waves are over ends under a covering screen.
TEST_F(InterceptCommandTest, ResumeActsOnASuspendedBattleOnly) {
  std::snprintf(SceneFieldMap(Scene())->mapName, sizeof SceneFieldMap(Scene())->mapName, "mp5101");
  battle_.mapPath = "map/MP5101.it3";
  Exec(kInterceptStart, {6, 0});
  Exec(kInterceptResume, {});
  EXPECT_EQ(Battle()->state, kInterceptStarted);

  SetInterceptState(Battle(), kInterceptSuspended);
  Battle()->waveNumber = 0;
  Battle()->waveScript.waveCount = 3;
  Exec(kInterceptResume, {});
  EXPECT_EQ(Battle()->state, kInterceptFighting);
  EXPECT_EQ(battle_.calls.back(), "place 6");
  EXPECT_EQ(Battle()->resumeFinish, 0);
  EXPECT_EQ(Scene()->services.rememberedStage, 6);  // a story-less battle counts as fighting

  battle_.mapPath = "map/mp9999.it3";
  SetInterceptState(Battle(), kInterceptSuspended);
  Battle()->returnPoint = InterceptReturnPoint{};
  Battle()->waveNumber = 3;
  Battle()->waveTimer = 40.0f;
  Exec(kInterceptResume, {});
  EXPECT_EQ(Battle()->state, kInterceptResumed);
  EXPECT_STREQ(Battle()->returnPoint.mapPath, "map/mp1101.arb");
  EXPECT_EQ(Battle()->resumeFinish, 1);
  EXPECT_EQ(Battle()->waveTimer, 0.0f);
  EXPECT_EQ(Game()->fade.kind, 2);
  EXPECT_EQ(Game()->fade.frames, 2);
  EXPECT_EQ(Game()->fade.level, 2.0f);

  Exec(kInterceptInitParty, {});
  EXPECT_EQ(battle_.calls.back(), "place 6");
}

// The people of the first record with the key, 0 when none; a result flag outside the flags
// logs and stores nothing.
TEST_F(InterceptCommandTest, CoopEventPeopleComeFromTheTable) {
  TempDir dir("CoopEvents");
  auto paths = std::make_unique<PathState>();
  PathStateClear(paths.get());
  std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s", dir.path().c_str());
  InstallPathState(paths.get());
  const bool started = FileSystemStarted();
  if (!started) CaptureStdout([] { FileSystemStart(); });

  game_tables::MapTableFile file = game_tables::MapTableFor("text/mapcoop.tbb");
  std::vector<int32_t> offsets;
  file.pool = game_tables::TextBlock({"coop"}, &offsets);
  std::vector<CoopEventRecord> records(3, CoopEventRecord{});
  const int32_t keys[3][2] = {{40, 3}, {41, 5}, {40, 7}};
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].id = keys[i][0];
    records[i].people = keys[i][1];
    records[i].name = records[i].description = records[i].picture = static_cast<uint32_t>(offsets[0]);
  }
  file.records = game_tables::RecordBytes(records);
  file.recordCount = 3;
  dir.Write("text/mapcoop.tbb", game_tables::MapTable(file));
  EXPECT_EQ(CaptureStdout([] { StaticLoadCoopEventTable(); }), "");

  Flags()[400] = Flags()[401] = 9;
  Exec(kGetCoopEvPeopleNum, {40, 400});
  Exec(kGetCoopEvPeopleNum, {42, 401});
  EXPECT_EQ(Flags()[400], 3);
  EXPECT_EQ(Flags()[401], 0);
  EXPECT_EQ(Exec(kGetCoopEvPeopleNum, {41, 20000}), "!Err! SetFlag flag_no okashii\n\n");

  while (GetMapTable(MapTableKind::kCoop).records) ReleaseMapTable(MapTableKind::kCoop);
  Exec(kGetCoopEvPeopleNum, {41, 400});
  EXPECT_EQ(Flags()[400], 0);
  if (!started) CaptureStdout([] { FileSystemEnd(); });
  InstallPathState(nullptr);
}

}  // namespace
}  // namespace intercept_commands_test
