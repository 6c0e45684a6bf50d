// A game from its start through an area change, a save into slot 1 of the real slot files, a
// game over and a load picked from the game-over menu, on a two-map world built in code. What
// the save held must come back: flags, money, party, markers, message log and area.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field/area_change.h"
#include "field/field_map.h"
#include "game/backlog.h"
#include "game/game_over.h"
#include "game/game_time.h"
#include "game/save_files.h"
#include "game/save_image.h"
#include "game/save_list.h"
#include "game/scene_frame_step.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/scene_fixture.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "support/fake_map_loader.h"
#include "support/save_list_rig.h"
#include "support/watchdog.h"

namespace {

class GameRoundTrip : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    loader_.Install();
    FakeMapLoader::Map a;
    a.number = 1;
    a.entries = {FakeMapLoader::Entry(0, 0, 0, 0.0f, 1.0f)};
    loader_.maps["mapa"] = a;
    FakeMapLoader::Map b;
    b.number = 2;
    b.entries = {FakeMapLoader::Entry(50, 60, 0, 0.0f, 1.0f)};
    loader_.maps["mapb"] = b;
    // The load goes back to the saved area as the running game does.
    GetSaveImageHooks().areaChange = [](GameScene* scene, const char* path) {
      AreaChange(scene, path, 1, 0);
    };
    savedTickHooks_ = GetSceneTickHooks();
    InstallSceneOwnSteps(&GetSceneTickHooks());
  }
  void TearDown() override {
    if (context()->scene) FieldSceneDetach(context()->scene);
    GetSceneTickHooks() = savedTickHooks_;
    keys_.clear();
    GetGameOverHooks() = GameOverHooks{};
    GetSaveImageHooks() = SaveImageHooks{};
    loader_.Uninstall();
    SceneFixture::TearDown();
  }

  void Change(GameScene* scene, const char* name) {
    const std::string path = std::string(paths_->dataFolder) + "/map/" + name + "/" + name + ".arg";
    CaptureStdout([&] { AreaChange(scene, path.c_str(), 0, 0); });
  }
  // Main-loop ticks of the save service and the game-over stages until done() or the limit.
  template <typename Done>
  int32_t Run(GameScene* scene, int32_t limit, Done done) {
    int32_t ticks = 0;
    CaptureStdout([&] {
      for (; ticks < limit && !done(); ++ticks) {
        GameTimeTick(context(), 1, 1);
        if (scene->gameOverStage != 0) GameOverStep(*context());
        SceneReload(scene);
      }
    });
    return ticks;
  }

  struct Snapshot {
    std::vector<int32_t> flags;
    int32_t money = 0;
    PartyOrder party{};
    int32_t memberWord = 0;
    SceneMapMarker marker{};
    int32_t logCount = 0;
    std::vector<std::string> log;
    std::string area;
  };
  Snapshot Take(GameScene* scene) {
    Snapshot s;
    s.flags.assign(context()->gameFlags, context()->gameFlags + kGameFlagCount);
    s.money = scene->save.money;
    s.party = scene->save.partyOrder;
    s.memberWord = scene->save.members[1].scriptWord;
    s.marker = scene->save.markers[4];
    s.logCount = scene->messageLog.count;
    for (int32_t i = 0; i < kBacklogEntries; ++i) {
      const MessageLogEntry& e = scene->messageLog.entries[i];
      if (e.text[0]) s.log.push_back(std::string(e.speaker) + ": " + e.text);
    }
    s.area = scene->save.areaFileName;
    return s;
  }

  Watchdog watchdog_{120, "game round trip"};
  FakeMapLoader loader_;
  PressedSaveKeys keys_;
  SceneTickHooks savedTickHooks_;
};

TEST_F(GameRoundTrip, SaveInTheSecondMapGameOverAndLoadFromTheMenu) {
  GameScene* scene = Start(kStartNewGame, 0);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(context()->scene, scene);
  loader_.Join(scene, 0, Vec4{});
  Change(scene, "mapa");
  Change(scene, "mapb");
  EXPECT_EQ(SceneField(scene)->map.mapId, 2);
  EXPECT_STREQ(scene->save.areaFileName, "map/mapb/mapb.arg");

  // The run's state worth keeping.
  context()->gameFlags[700] = 7;
  context()->gameFlags[19999] = -1;
  scene->save.money = 4321;
  scene->save.partyOrder = PartyOrder{{0, 1, -1, -1}};
  scene->save.members[1].scriptWord = 77;
  scene->save.markers[4] = SceneMapMarker{7, 2, 10, 20, 102, 5, {1.5f, 2.5f, 3.5f}, 44, 55, {0, 0}};
  AddBacklogMessage(&scene->messageLog, "Rina", "Before the save.", 0);
  BacklogPushEntry(&scene->messageLog);

  // Saved into slot 1 through the slot files.
  CaptureStdout([&] { SaveImageWrite(scene, 0); });
  ASSERT_NE(context()->savePending, nullptr);
  SetSaveCheckWords(context()->savePending, kSaveBufferSize, 4, 1);
  const Snapshot saved = Take(scene);
  Run(scene, 20, [] { return GetSaveService().state == 0; });
  ASSERT_EQ(GetSaveService().state, 0);
  EXPECT_EQ(Flag(503), 0);

  // Play goes on and changes everything the save holds.
  Change(scene, "mapa");
  context()->gameFlags[700] = 99;
  scene->save.money = 1;
  scene->save.partyOrder = PartyOrder{{1, -1, -1, -1}};
  scene->save.members[1].scriptWord = 0;
  scene->save.markers[4] = SceneMapMarker{};
  AddBacklogMessage(&scene->messageLog, "Rina", "After the save.", 0);
  BacklogPushEntry(&scene->messageLog);
  ASSERT_STREQ(scene->save.areaFileName, "map/mapa/mapa.arg");

  // Game over: the event script of the game-over picture hands over at stage 3; the menu
  // opens with the load entry; the player decides it.
  CaptureStdout([&] { StartGameOver(*context()); });
  ASSERT_EQ(scene->gameOverStage, 1);
  scene->gameOverStage = 3;
  Run(scene, 40, [&] { return scene->gameOverStage == 5; });
  ASSERT_EQ(scene->gameOverStage, 5);
  context()->selectMenu->state = 0;
  context()->selectMenu->fadeCounter = 0;
  context()->gameFlags[11] = kGameOverLoad;
  const int32_t loads = loader_.loads;
  // The load entry opens the save list on the newest slot, slot 1; the player confirms it and
  // confirms the question.
  Run(scene, 5, [] { return SaveMenuOpen() && GetSaveList().state == 1; });
  ASSERT_EQ(GetSaveList().state, 1);
  ASSERT_EQ(GetSaveService().slotNumbers[GetSaveList().cursor], 1);
  for (int32_t press = 0; press < 2; ++press) {
    keys_ = {100};
    Run(scene, 1, [] { return false; });
    keys_.clear();
    Run(scene, 1, [] { return false; });
  }
  const int32_t ticks = Run(scene, 100, [&] { return scene->gameOverStage == 0 && Flag(505) == 0 && Flag(503) == 0; });
  EXPECT_LT(ticks, 100) << "the game over never ended";

  // Back in play in the saved area with the saved state.
  EXPECT_EQ(scene->gameOverStage, 0);
  EXPECT_EQ(loader_.loads, loads + 1);
  ASSERT_FALSE(loader_.arbPaths.empty());
  EXPECT_NE(loader_.arbPaths.back().find("map/mapb/mapb.arb"), std::string::npos) << loader_.arbPaths.back();
  EXPECT_EQ(SceneField(scene)->map.mapId, 2);
  const Snapshot loaded = Take(scene);
  EXPECT_EQ(loaded.area, saved.area);
  EXPECT_EQ(loaded.money, 4321);
  EXPECT_EQ(std::memcmp(&loaded.party, &saved.party, sizeof saved.party), 0);
  EXPECT_EQ(loaded.memberWord, 77);
  EXPECT_EQ(std::memcmp(&loaded.marker, &saved.marker, sizeof saved.marker), 0);
  EXPECT_EQ(loaded.logCount, saved.logCount);
  EXPECT_EQ(loaded.log, saved.log);
  // Flags: the saved values; the area change from a save marks itself in flag 563.
  EXPECT_EQ(loaded.flags[700], 7);
  EXPECT_EQ(loaded.flags[19999], -1);
  std::vector<int32_t> differing;
  for (int32_t n = 0; n < kGameFlagCount; ++n)
    if (loaded.flags[n] != saved.flags[n]) differing.push_back(n);
  EXPECT_EQ(differing, std::vector<int32_t>{563});
  // The next tick lets the load buffer go.
  Run(scene, 1, [] { return false; });
  EXPECT_EQ(context()->savePending, nullptr);
}

}  // namespace
