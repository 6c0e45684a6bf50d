// The event-state snapshot on placed test characters, the roaming-enemy symbols and the Ombrix
// gauge commands, with recording fakes for the symbol creation and the gauge's own operations.
#include "field/record_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "command_scene.h"
#include "game/game_area.h"
#include "game/progress_commands.h"
#include "game/talk_window.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"

namespace record_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kSaveEventState = 0x815A, kRestoreEventState = 0x815B, kDesperadoCreate = 0x81C5,
                   kDesperadoDelete = 0x81C6, kDesperadoRebuild = 0x81C7, kDesperadoBattleEnd = 0x8236,
                   kAddOmbrixMoon = 0x81DB, kAddOmbrixPoint = 0x81DC, kSubOmbrixPoint = 0x822E,
                   kSetOmbrixStockMax = 0x81DE, kGetOmbrixPoint = 0x81DF, kWaitOmbrixGauge = 0x822D;

std::vector<std::string>& calls() {
  static std::vector<std::string> log;  // test-only: what the recording hooks saw
  return log;
}

// A part of another character: the snapshot leaves it out.
struct SubPartChr : CCharMgr {
  int32_t IsSubPart() override { return 1; }
};

class RecordCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(world_.game));
    scene_ = commandScene_.scene;
    InstallRecordCommands(table_);
    calls().clear();
    ProgressCommandHooks& h = GetProgressCommandHooks();
    h.createDesperado = [](int32_t id) {
      calls().push_back("create " + std::to_string(id));
      return true;
    };
    // The gauge as the HUD's operations leave it: without an animation time the display jumps.
    h.gaugeAddPoints = [](GameScene* scene, float amount, float time) {
      char line[64];
      std::snprintf(line, sizeof line, "add %.2f %.0f", amount, time);
      calls().push_back(line);
      OmbrixGauge& g = scene->ui.gauge;
      g.points += amount;
      if (time <= 0.0f)
        g.pointsShown = g.points;
      else
        g.stockEffect = 1;
    };
  }
  void TearDown() override {
    commandScene_.Close();
  }

  // Runs the command on a fresh statement, or again on the same one; the done flag.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given = {}) {
    run_ = ScriptRunState{};
    return Again(opcode, given);
  }
  int32_t Again(uint16_t opcode, const std::vector<Arg>& given = {}) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run_, nullptr, args, nullptr), next);
    return done;
  }

  template <class T = CCharMgr>
  T* Place(const char* name, int32_t kind, int32_t serial) {
    T* chr = new T();
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
    chr->m_placeSerial = serial;
    return chr;
  }

  CharaWorld world_;
  CommandScene commandScene_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
};

TEST_F(RecordCommandTest, EventStateComesBackOnTheCharactersStillPlaced) {
  CCharMgr* npc = Place("NPC_A", 2, 7);
  CCharMgr* monster = Place("MON_A", 4, 8);
  CCharMgr* prop = Place("PROP", 0, 9);
  SubPartChr* part = Place<SubPartChr>("PART", 4, 10);
  CCharMgr* gone = Place("NPC_B", 2, 11);
  npc->m_flags = 0x5;
  npc->m_yaw = 1.25f;
  npc->m_hidden = 1;
  npc->m_target = monster;
  npc->m_target2 = gone;
  npc->m_anim[3].currentMotion = 42;
  npc->m_scale = 0.75f;
  monster->m_yawGoal = -2.0f;
  prop->m_yaw = part->m_yaw = 3.0f;
  EXPECT_EQ(Run(kSaveEventState), 1);
  EXPECT_EQ(GetFieldArea().eventState.records.size(), 3u);  // not the plain object nor the part

  // The event changes them; one character goes away (another placement takes its serial no more).
  npc->m_flags = 0;
  npc->m_yaw = 0.0f;
  npc->m_hidden = 0;
  npc->m_target = npc->m_target2 = nullptr;
  npc->m_anim[3].currentMotion = 1;
  npc->m_scale = npc->m_scaleZ = 2.0f;
  npc->m_velocity = Vec4{1.0f, 2.0f, 3.0f, 0.0f};
  npc->m_scaleXyzw = Vec4{2.0f, 2.0f, 2.0f, 2.0f};
  monster->m_yawGoal = 0.5f;
  prop->m_yaw = part->m_yaw = 0.0f;
  gone->m_placeSerial = 99;
  scene_->talkWindows[3].active = 1;
  scene_->talkWindows[0].active = 1;

  EXPECT_EQ(Run(kRestoreEventState), 1);
  EXPECT_EQ(npc->m_flags, 0x5u);
  EXPECT_EQ(npc->m_yaw, 1.25f);
  EXPECT_EQ(npc->m_hidden, 1);
  EXPECT_EQ(npc->m_target, monster);
  EXPECT_EQ(npc->m_target2, gone);  // still placed, under another serial
  EXPECT_EQ(npc->m_anim[3].currentMotion, 42);
  EXPECT_EQ(npc->m_scale, 0.75f);
  EXPECT_EQ(npc->m_scaleZ, 0.75f);
  EXPECT_EQ(npc->m_velocity.x, 0.0f);
  EXPECT_EQ(npc->m_scaleXyzw.x, 1.0f);
  EXPECT_EQ(monster->m_yawGoal, -2.0f);
  EXPECT_EQ(prop->m_yaw, 0.0f);
  EXPECT_EQ(part->m_yaw, 0.0f);
  // The message windows close; the others stay.
  EXPECT_EQ(scene_->talkWindows[3].active, 0);
  EXPECT_EQ(scene_->talkWindows[0].active, 1);
  EXPECT_TRUE(GetFieldArea().eventState.records.empty());

  // Without a snapshot only the windows close.
  npc->m_yaw = 0.5f;
  scene_->talkWindows[2].active = 1;
  EXPECT_EQ(Run(kRestoreEventState), 1);
  EXPECT_EQ(npc->m_yaw, 0.5f);
  EXPECT_EQ(scene_->talkWindows[2].active, 0);
}

TEST_F(RecordCommandTest, RoamingEnemySymbolsByGroup) {
  const DesperadoRow rows[] = {{100, 1}, {101, 1}, {102, 2}, {103, 2}};
  DesperadoState& d = GetDesperadoState();
  d.rows = rows;
  d.rowCount = 4;
  d.symbols[0] = {&rows[0], 1, 0, 0};
  d.symbols[1] = {&rows[1], 2, 0, 0};
  d.symbols[2] = {&rows[2], 1, 0, 0};
  // Group 2: the existing symbol is kept, the missing one is made.
  Run(kDesperadoCreate, {2});
  EXPECT_EQ(d.symbols[2].keep, 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"create 103"}));
  // Group 1 goes: a symbol on the map is removed by the next update, another is asked to go.
  Run(kDesperadoDelete, {1});
  EXPECT_EQ(d.symbols[0].state, 3);
  EXPECT_EQ(d.symbols[0].removeRequest, 0);
  EXPECT_EQ(d.symbols[1].state, 2);
  EXPECT_EQ(d.symbols[1].removeRequest, 1);
  EXPECT_EQ(d.symbols[2].state, 1);
  Run(kDesperadoRebuild, {0});
  EXPECT_EQ(d.symbols[2].keep, 0);
  EXPECT_EQ(d.symbols[2].state, 1);
  Run(kDesperadoRebuild, {1});
  EXPECT_EQ(d.symbols[2].state, 3);
  EXPECT_EQ(d.symbols[5].state, 0);  // free symbols are left alone
  d.rows = nullptr;
}

// Roaming strong enemies: with their own operations installed, the commands go to them.
TEST_F(RecordCommandTest, RoamingEnemyCommandsReachTheInstalledOperations) {
  ProgressCommandHooks& h = GetProgressCommandHooks();
  h.desperadoCreate = [](int32_t id) {
    calls().push_back("symbols " + std::to_string(id));
    return 1;
  };
  h.desperadoDelete = [](int32_t id) { calls().push_back("delete " + std::to_string(id)); };
  h.desperadoRebuild = [](int32_t mode) { calls().push_back("rebuild " + std::to_string(mode)); };
  Run(kDesperadoCreate, {4});
  Run(kDesperadoDelete, {4});
  Run(kDesperadoRebuild, {7});
  Run(kDesperadoRebuild, {0});
  EXPECT_EQ(calls(), (std::vector<std::string>{"symbols 4", "delete 4", "rebuild 1", "rebuild 0"}));
  h.desperadoCreate = nullptr;
  h.desperadoDelete = nullptr;
  h.desperadoRebuild = nullptr;
}

TEST_F(RecordCommandTest, DesperadoBattleEndWaitsForTheBattleOrTheTime) {
  DesperadoState& d = GetDesperadoState();
  d.busy = 1;
  scene_->desperado.values[0] = 0.3f;
  scene_->desperado.flag = 1;
  EXPECT_EQ(Run(kDesperadoBattleEnd), 0);
  EXPECT_EQ(run_.cont, 0);
  EXPECT_EQ(d.endRequest, 1);
  run_.timer = 149.0f;
  EXPECT_EQ(Again(kDesperadoBattleEnd), 0);
  // The busy word stays, yet 150 frames end the wait.
  run_.timer = 150.0f;
  EXPECT_EQ(Again(kDesperadoBattleEnd), 1);
  EXPECT_EQ(scene_->desperado.values[0], 1.0f);
  EXPECT_EQ(scene_->desperado.values[1], 0.1f);
  EXPECT_EQ(scene_->desperado.flag, 0);

  // Not busy: the blend's countdown or a covering fade ends it.
  d.busy = 0;
  scene_->desperado.countdown = 5.0f;
  world_.game->fade = ScreenFade{};
  EXPECT_EQ(Run(kDesperadoBattleEnd), 0);
  world_.game->fade.kind = 3;
  world_.game->fade.frames = 10;
  world_.game->fade.level = 10.0f;
  EXPECT_EQ(Again(kDesperadoBattleEnd), 1);
  EXPECT_EQ(scene_->desperado.countdown, 0.0f);
  world_.game->fade = ScreenFade{};
  scene_->desperado.countdown = 5.0f;
  world_.game->stopFlags = 0x8;
  EXPECT_EQ(Run(kDesperadoBattleEnd), 1);
}

TEST_F(RecordCommandTest, OmbrixPointsReadAndTheDisplayWait) {
  OmbrixGauge& g = scene_->ui.gauge;
  const struct {
    float points;
    int32_t stored;
  } reads[] = {{-3.7f, 0}, {12.5f, 13}, {12.49f, 12}, {0.0f, 0}, {3.0e9f, INT32_MAX}};
  for (const auto& r : reads) {
    g.points = r.points;
    world_.game->gameFlags[650] = -9;
    Run(kGetOmbrixPoint, {650});
    EXPECT_EQ(world_.game->gameFlags[650], r.stored) << r.points;
  }
  const std::string log = CaptureStdout([&] { Run(kGetOmbrixPoint, {20000}); });
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos);

  // Taking points without an animation time: the display has caught up at once.
  g.points = g.pointsShown = 50.0f;
  EXPECT_EQ(Run(kSubOmbrixPoint, {20.0, 0.0}), 1);
  EXPECT_EQ(scene_->ui.gaugeHold, 150.0f);
  EXPECT_EQ(Run(kWaitOmbrixGauge), 1);
  // With one the wait holds until the HUD has finished.
  Run(kSubOmbrixPoint, {10.0, 30.0});
  EXPECT_EQ(Run(kWaitOmbrixGauge), 0);
  g.pointsShown = g.points;
  EXPECT_EQ(Again(kWaitOmbrixGauge), 0);
  g.stockEffect = 0;
  EXPECT_EQ(Again(kWaitOmbrixGauge), 1);
  // A loss gets no equipment bonus.
  Run(kAddOmbrixPoint, {-4.0, 0.0});
  EXPECT_EQ(calls(), (std::vector<std::string>{"add -20.00 0", "add -10.00 30", "add -4.00 0"}));

  g.moonTarget = 2.0f;
  Run(kAddOmbrixMoon, {1.5, 1});
  EXPECT_EQ(g.moonBefore, 2.0f);
  EXPECT_EQ(g.moonTarget, 3.5f);
  EXPECT_EQ(g.moonAnimate, 1);
  g.stocks = 2;
  g.stockMax = 3;
  Run(kSetOmbrixStockMax, {-1});
  EXPECT_EQ(g.stocks, 2);
  EXPECT_EQ(g.stockMax, 3);
  Run(kSetOmbrixStockMax, {5});
  EXPECT_EQ(g.stocks, 0);
  EXPECT_EQ(g.stockMax, 5);
}

}  // namespace
}  // namespace record_commands_test
