#include "game/game_over.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/dialog_services.h"
#include "game/game_area.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/game_time.h"
#include "game/object_refs.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/scene_start.h"
#include "game/select_menu.h"
#include "game/side_modes.h"
#include "libmisc/heap.h"
#include "platform/pad_state.h"
#include "support/save_list_rig.h"
#include "support/user_folders.h"

namespace {

class GameOverTest : public testing::Test {
 protected:
  GameOverTest() {
    ResetGameArea();
    Current() = this;
    GameContext* c = context.get();
    ObjectChannelInit(c->objects.get());
    SelectMenuInit(c->selectMenu.get());
    scene->context = c;
    c->scene = scene.get();
    scene->gameOverPicture = -1;
    SceneContext() = c;
    GameOverHooks& h = GetGameOverHooks();
    h.trace = [](const char* name) { Current()->log.push_back(name); };
    h.confirm = [](GameScene*, const char* text) {
      Current()->log.push_back(std::string("confirm ") + text);
      return Current()->answer;
    };
  }
  ~GameOverTest() override {
    keys.clear();
    SaveListReleaseAll();
    MemFree(context->savePending);
    context->savePending = nullptr;
    SelectMenuClear(context->selectMenu.get());
    ObjectChannelDestroy(context->objects.get());
    ResetGameArea();
    Current() = nullptr;
  }
  static GameOverTest*& Current() {
    static GameOverTest* current = nullptr;  // test-only: the running fixture
    return current;
  }

  int32_t& Flag(int32_t n) { return context->gameFlags[n]; }
  std::vector<int32_t> Entries() const {
    const SelectMenu& m = *context->selectMenu;
    return std::vector<int32_t>(m.values, m.values + m.rowCount);
  }
  void Step(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) GameOverStep(*context);
  }
  // The player decides `choice` in the open menu.
  void Decide(int32_t choice) {
    context->selectMenu->state = 0;
    context->selectMenu->fadeCounter = 0;
    Flag(11) = choice;
  }
  // From stage 3 to the open menu waiting in stage 5.
  void ToMenu() {
    scene->gameOverStage = 3;
    Step();
    ASSERT_EQ(scene->gameOverStage, 4);
    Step(15);
    ASSERT_EQ(scene->gameOverStage, 5);
  }
  int32_t Posted(const char* text) const {
    const ObjectEventRing& ring = context->objects->ring;
    int32_t n = 0;
    for (int32_t i = 0, r = ring.read; i < ring.count; ++i, r = (r + 1) % kObjectEventRingSize)
      n += std::string(ring.texts[r]) == text;
    return n;
  }

  // The save list the load entry opens: real, over temporary user folders.
  void ExpectSaveListOpen() {
    EXPECT_EQ(Flag(503), 1);
    EXPECT_TRUE(SaveMenuOpen());
    EXPECT_EQ(GetSaveService().state, 1);
    EXPECT_EQ(GetSaveService().mode, 2);
    EXPECT_NE(context->savePending, nullptr);
  }

  ScopedUserFolders folders;
  PressedSaveKeys keys;
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  std::vector<std::string> log;
  bool answer = true;
};

TEST_F(GameOverTest, MenuEntriesAndCursor) {
  SceneObject* const boss = reinterpret_cast<SceneObject*>(0x10);
  struct Case {
    const char* what;
    int32_t autosave, timeAttack, skip;
    bool boss;
    int32_t flag588, difficulty;
    std::vector<int32_t> entries;
    int32_t cursor;
  };
  const Case cases[] = {
      {"autosave", 1, 0, 0, false, 0, 0, {0, 1, 2}, 0},
      {"no autosave", 0, 0, 0, false, 0, 0, {1, 2}, 1},
      {"boss", 1, 0, 0, true, 0, 0, {0, 3, 1, 2}, 0},
      {"boss, hard without help", 1, 0, 0, true, 1, 2, {0, 1, 2}, 0},
      {"boss, easy keeps help", 1, 0, 0, true, 1, 6, {0, 3, 1, 2}, 0},
      {"boss in a time attack", 1, 1, 0, true, 0, 0, {0, 2}, 0},
      {"time attack: the load entry is not there", 0, 1, 0, false, 0, 0, {2}, -1},
      {"dungeon skip", 1, 0, 1, false, 0, 0, {0, 1, 4, 2}, 0},
  };
  for (const Case& c : cases) {
    Flag(548) = c.autosave;
    Flag(556) = c.timeAttack;
    Flag(767) = c.skip;
    Flag(588) = c.flag588;
    Flag(504) = c.difficulty;
    Flag(11) = 9;
    context->registeredBoss = c.boss ? boss : nullptr;
    OpenGameOverMenu(*context, -1);
    EXPECT_EQ(Entries(), c.entries) << c.what;
    EXPECT_EQ(Flag(11), c.cursor) << c.what;
    if (c.cursor >= 0) {
      EXPECT_EQ(context->selectMenu->values[context->selectMenu->cursorRow], c.cursor) << c.what;
    }
  }
  context->registeredBoss = nullptr;
}

TEST_F(GameOverTest, RetryAndHelpRetryAskForTheReload) {
  for (int32_t choice : {0, 3}) {
    Flag(548) = 1;
    Flag(580) = 2;
    Flag(505) = 0;
    context->registeredBoss = choice == 3 ? reinterpret_cast<SceneObject*>(0x10) : nullptr;
    ToMenu();
    Decide(choice);
    Step();
    EXPECT_EQ(scene->gameOverStage, 6);
    Step(14);
    EXPECT_EQ(Flag(505), 0) << "still fading";
    Step();
    EXPECT_EQ(Flag(505), 200);
    EXPECT_EQ(scene->gameOverStage, 8);
    EXPECT_EQ(Flag(580), choice == 3 ? 3 : 2);
    EXPECT_EQ(Flag(581), choice == 3 ? 1 : 0);
  }
  context->registeredBoss = nullptr;
}

TEST_F(GameOverTest, LoadWaitsForTheListAndComesBackWhenLeft) {
  Flag(548) = 1;
  ToMenu();
  Decide(1);
  context->sceneState = 0x1u;
  Step();
  EXPECT_EQ(context->sceneState, 0u);
  ExpectSaveListOpen();
  EXPECT_EQ(scene->gameOverStage, 6);
  // While the list (or an autosave) runs the stage waits, the timer held above 7.
  Step(20);
  EXPECT_EQ(scene->gameOverStage, 6);
  EXPECT_EQ(scene->gameOverTimer, 7);
  // Left without loading (cancel in the list): the tick lets the buffer go; back to the menu
  // after 15 ticks.
  GameTimeTick(context.get(), 1, 1);
  ASSERT_EQ(GetSaveList().state, 1);
  keys = {101};
  for (int32_t i = 0; i < 10 && Flag(503) != 0; ++i) {
    GameTimeTick(context.get(), 1, 1);
    keys.clear();
  }
  ASSERT_EQ(Flag(503), 0);
  EXPECT_EQ(context->savePending, nullptr);
  Step();
  EXPECT_EQ(scene->gameOverStage, 7);
  EXPECT_EQ(Entries(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Flag(11), 1) << "the cursor stays on the load entry";
  Step(8);
  EXPECT_EQ(scene->gameOverStage, 5);
  // This time a save is loaded: the buffer stays and the stage ends at 8.
  Decide(1);
  Step();
  ExpectSaveListOpen();
  // What the tick leaves after a load: the flag clear, the filled buffer kept.
  Flag(503) = 0;
  Step(15);
  EXPECT_EQ(scene->gameOverStage, 8);
}

TEST_F(GameOverTest, DeclinedTitleReopensWithTheCursorKept) {
  Flag(548) = 1;
  ToMenu();
  answer = false;
  Decide(2);
  Step();
  EXPECT_EQ(scene->gameOverStage, 5);
  EXPECT_EQ(Flag(11), 2);
  EXPECT_EQ(context->selectMenu->values[context->selectMenu->cursorRow], 2);
  EXPECT_TRUE(SelectMenuIsBusy(context->selectMenu.get()));
  answer = true;
  Decide(2);
  Step(16);
  EXPECT_EQ(scene->returnToTitle, 1);
  EXPECT_EQ(scene->gameOverStage, 6) << "the title is entered from the frame step";
  EXPECT_EQ(log.back(), "confirm Return to the title screen?");
}

TEST_F(GameOverTest, TimeAttackRetryReloadsToItsMenu) {
  Flag(556) = 1;
  Flag(654) = 1;
  ToMenu();
  Decide(2);
  Step(16);
  EXPECT_EQ(Flag(505), 300);
  EXPECT_EQ(Flag(654), 0);
  EXPECT_EQ(scene->gameOverStage, 8);
}

TEST_F(GameOverTest, DungeonSkipIsQueuedOnce) {
  Flag(548) = 1;
  Flag(767) = 1;
  ToMenu();
  Decide(4);
  Step(16);
  EXPECT_EQ(scene->gameOverStage, 8);
  Step(60);
  EXPECT_EQ(Posted("system:SkipDungeon"), 1);
}

TEST_F(GameOverTest, StartQueuesTheEventOrWaitsForTheWaveDefence) {
  StartGameOver(*context);
  EXPECT_EQ(scene->gameOverStage, 1);
  EXPECT_EQ(Posted("system:gameover"), 1);
  // A wave-defence battle that goes on (the defence area's answer): stage 2, nothing queued; the
  // lost battle is told first.
  struct Battle final : DefenceSideMode {
    bool goesOn = true, told = false;
    void GameOverLost(GameContext*) override { told = true; }
    bool GameOverGoesOn(const GameScene*) const override { return goesOn; }
  } battle;
  GetGameArea().defenceMode = &battle;
  scene->gameOverStage = 0;
  StartGameOver(*context);
  EXPECT_EQ(scene->gameOverStage, 2);
  EXPECT_EQ(Posted("system:gameover"), 0) << "the ring was emptied and nothing queued";
  EXPECT_TRUE(battle.told);
  battle.goesOn = false;
  StartGameOver(*context);
  EXPECT_EQ(scene->gameOverStage, 1);
  GetGameArea().defenceMode = nullptr;
}

// A button still down when the game over starts must not act on its menu.
TEST_F(GameOverTest, StartForgetsTheInputStillDown) {
  PadState pad{};
  int32_t mask = 0x3;
  pad.pressed[0] = pad.held[0] = 1;
  context->padState = &pad;
  context->inputMask = &mask;
  StartGameOver(*context);
  EXPECT_EQ(pad.pressed[0], 0);
  EXPECT_EQ(pad.held[0], 0);
  EXPECT_EQ(pad.holdTimer[0], 1.0f);
  context->padState = nullptr;
  context->inputMask = nullptr;
}

TEST_F(GameOverTest, StartClosesOnlyTheScriptDrivenTalkWindows) {
  for (int32_t n : {1, 2, 7}) {
    TalkWindow& w = scene->talkWindows[n];
    w.mode = n == 1 ? 1 : 2;
    w.active = 1;
    w.faceSlot = w.voiceNo = -1;
    std::snprintf(w.text, sizeof w.text, "line %d", n);
  }
  StartGameOver(*context);
  EXPECT_EQ(scene->talkWindows[1].active, 1);
  EXPECT_STREQ(scene->talkWindows[1].text, "line 1");
  for (int32_t n : {2, 7}) {
    EXPECT_EQ(scene->talkWindows[n].active, 0) << n;
    EXPECT_STREQ(scene->talkWindows[n].text, "") << n;
  }
}

TEST_F(GameOverTest, StartTurnsARunningCoverIntoItsClearingFade) {
  context->fade.kind = 2;
  context->fade.frames = 10;
  context->fade.level = 4.0f;
  StartGameOver(*context);
  EXPECT_EQ(context->fade.kind, 0);
  EXPECT_EQ(context->fade.frames, 6);
  EXPECT_FLOAT_EQ(context->fade.level, 3.0f);
}

}  // namespace

namespace {

void OwnGameOverStep(GameScene* scene, float) { scene->gameOverStage = 42; }

TEST_F(GameOverTest, TheTickReachesTheSequenceThroughItsOwnSteps) {
  SceneTickHooks hooks;
  hooks.steps[kTickGameOverStep] = OwnGameOverStep;
  InstallSceneOwnSteps(&hooks);
  EXPECT_EQ(hooks.steps[kTickGameOverStep], OwnGameOverStep) << "a filled entry stays";
  ASSERT_NE(hooks.steps[kTickStartGameOver], nullptr);
  hooks.steps[kTickStartGameOver](scene.get(), 0.0f);
  EXPECT_EQ(scene->gameOverStage, 1);
  EXPECT_EQ(Posted("system:gameover"), 1);
  hooks.steps[kTickSceneBannerStep](scene.get(), 1.0f);
  hooks.steps[kTickUpdateMoneyRecord](scene.get(), 0.0f);
}

}  // namespace
