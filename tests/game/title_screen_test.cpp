#include "game/title_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/bgm_player.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "game/save_memory.h"
#include "game/select_menu.h"
#include "platform/settings.h"
#include "scene_fixture.h"
#include "support/csv_text.h"
#include "table/system_data.h"
#include "table/table_file.h"

namespace {

class TitleTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    decide_ = ButtonOf(12);
    cancel_ = ButtonOf(13);
    GetClickRegionRegistry().enabled = 1;  // the mouse option
    CaptureStdout([this] { TitleInstall(context()); });
    ASSERT_NE(title(), nullptr);
  }
  TitleState* title() { return context()->title; }
  int32_t state() { return context()->titleState; }
  // One logic tick and the frame's post-update.
  void Tick(std::initializer_list<int32_t> pressed = {}, std::initializer_list<int32_t> dirs = {}) {
    PadTick(pressed, dirs);
    TitleMenu(context(), 1, 1);
    TitleTask(context(), 1, 0);
    PadTick({});
  }
  // Ticks without input until the state is reached (at most n ticks).
  bool RunUntil(int32_t wanted, int32_t n = 200) {
    for (int32_t i = 0; i < n && state() != wanted; ++i) Tick();
    return state() == wanted;
  }
  void ToMenu() {
    title()->introTime = 300.0f;
    Tick();
    ASSERT_EQ(state(), kTitleStateMenu);
  }
  // Answers the open list: a value, or a cancel.
  void Answer(int32_t value) {
    SelectMenu* menu = context()->selectMenu.get();
    // The list takes no answer while it opens.
    for (int32_t i = 0; i < 20 && menu->state == 1 && menu->fadeCounter <= menu->fadeLength / 2; ++i) Tick();
    if (value < 0) {
      Tick({cancel_});
    } else {
      for (int32_t r = 0; r < menu->rowCount; ++r)
        if (menu->values[r] == value) SelectMenuOnEvent(menu, 0, r);
    }
  }
  int32_t decide_ = -1;
  int32_t cancel_ = -1;
};

TEST_F(TitleTest, LoadingTheTitleSetsItsStartValuesAndProcedures) {
  EXPECT_EQ(state(), kTitleStateIntro);
  EXPECT_EQ(slots_[0].proc, TitleDraw);
  EXPECT_EQ(slots_[1].proc, nullptr);
  EXPECT_EQ(slots_[2].proc, TitleMenu);
  EXPECT_EQ(slots_[3].proc, TitleTask);
  EXPECT_EQ(title()->cursor, 0);  // no save: New game
  EXPECT_EQ(title()->difficulty, 1);
  EXPECT_EQ(title()->itemsFade, 15.0f);
  EXPECT_EQ(title()->fadeOut, 10);
  EXPECT_NE(hooks_.IndexOf("tex load system/ti_icon.itp"), -1);
  EXPECT_NE(hooks_.IndexOf("bgm play /bgm/title02.opus"), -1);
  ASSERT_NE(FindPointerRegion(pointer_, 6001), nullptr);
  ASSERT_NE(FindPointerRegion(pointer_, 6002), nullptr);
  EXPECT_EQ(FindPointerRegion(pointer_, 6001)->v[3], 775.0f);
}

// The title stops what played and starts its piece, which the automatic selection then leaves
// alone: a state row that matches everywhere starts nothing until the music is handed back.
TEST_F(TitleTest, TheTitlesPieceIsHeldAgainstTheAutomaticSelection) {
  BgmPlayer* player = context()->bgmPlayer.get();
  BgmStateMachine* machine = context()->bgmStates.get();
  CsvTextReader states = CsvFromText("field,7,1\n");
  LoadBgmStateTableFrom(machine, states, nullptr);
  TableFree(&states);
  const BgmWorld world;  // every row without conditions matches
  player->world = &world;
  BgmStateStep(machine, player, 1.0f);
  ASSERT_EQ(player->currentId, 7);

  hooks_.Clear();
  CaptureStdout([this] {
    TitleRelease(title());
    LoadTitleAssets(title(), context());
  });
  EXPECT_EQ(hooks_.With("bgm "), (std::vector<std::string>{"bgm stop 0", "bgm stop 1000", "bgm play /bgm/title02.opus"}));
  EXPECT_EQ(player->currentId, 2);
  EXPECT_EQ(player->previousId, 7);
  EXPECT_EQ(machine->current, nullptr);
  EXPECT_EQ(machine->holdValue, kBgmHoldRow);
  hooks_.Clear();
  for (int32_t i = 0; i < 3; ++i) BgmStateStep(machine, player, 1.0f);
  EXPECT_TRUE(hooks_.With("bgm ").empty());
  EXPECT_EQ(player->currentId, 2);
  // Handed back, the selection takes the music over.
  BgmAutoSelect(machine);
  BgmStateStep(machine, player, 1.0f);
  EXPECT_EQ(player->currentId, 7);
  player->world = nullptr;
  FreeBgmStateTable(machine);
}

// The cursor starts on Continue only when the title's Continue has a game save to offer: a slot
// of its list (the autosaves 250-255, then 1-210), whole or damaged (an empty data file is named;
// data without its description, or a description that is a link loop, is what is left of a
// save, which the list shows damaged). The options' system record and slots the list never
// offers leave it on New game.
TEST_F(TitleTest, TheCursorStartsOnContinueOnlyWhenAGameSaveExists) {
  SaveDataMemoryRequest options;
  options.size = kSystemDataSize;
  ASSERT_EQ(SaveDataMemoryInit(options), 2);
  std::vector<uint8_t> record(kSystemDataSize, 7);
  options.data = record.data();
  ASSERT_EQ(SaveDataMemoryWrite(options), 2);
  const struct {
    int32_t slot;
    bool info;
    const char* data;  // null: no data file
    int32_t cursor;
  } cases[] = {{-1, false, nullptr, 0}, {1, false, "save", 1}, {0, true, "save", 0}, {211, true, "save", 0},
               {1, true, "save", 1},    {1, true, "", 1},         {210, true, "save", 1}, {255, true, "save", 1},
               {250, true, nullptr, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    char name[16], data[kSavePathUnits], info[kSavePathUnits];
    if (c.slot >= 0) {
      SaveSlotFolderName(name, sizeof name, c.slot);
      ASSERT_TRUE(SaveSlotPath(data, sizeof data, name, "savedata.dat"));
      ASSERT_TRUE(SaveSlotPath(info, sizeof info, name, "info.txt"));
      ASSERT_TRUE(CreatePathFolders(data));
      for (const auto& [path, bytes] : {std::pair{data, c.data}, std::pair{info, c.info ? "described" : nullptr}}) {
        if (!bytes) continue;
        FILE* file = std::fopen(path, "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(bytes, file);
        std::fclose(file);
      }
    }
    const std::string log = CaptureStdout([this] {
      TitleDestroy(context());
      TitleInstall(context());
    });
    EXPECT_EQ(title()->cursor, c.cursor);
    if (c.data && !c.data[0]) {
      EXPECT_NE(log.find(std::string("cannot load ") + data + ": empty file"), std::string::npos) << log;
    }
    if (c.slot >= 0) {
      std::remove(data);
      std::remove(info);
    }
  }
  // A description that is a link loop, with no data: still a save, and the loop is named.
  char name[16], info[kSavePathUnits];
  SaveSlotFolderName(name, sizeof name, 3);
  ASSERT_TRUE(SaveSlotPath(info, sizeof info, name, "info.txt"));
  ASSERT_TRUE(CreatePathFolders(info));
  ASSERT_EQ(symlink(info, info), 0);
  const std::string log = CaptureStdout([this] {
    TitleDestroy(context());
    TitleInstall(context());
  });
  EXPECT_EQ(title()->cursor, 1);
  EXPECT_NE(log.find(std::string("cannot load ") + info), std::string::npos) << log;
  std::remove(info);
}

TEST_F(TitleTest, TheIntroEndsAt265OrOnAnyButton) {
  title()->introTime = 263.0f;
  Tick();
  EXPECT_EQ(state(), kTitleStateIntro);
  Tick();
  EXPECT_EQ(state(), kTitleStateMenu);

  CaptureStdout([this] {
    TitleDestroy(context());
    TitleInstall(context());
  });
  Tick();
  EXPECT_EQ(state(), kTitleStateIntro);
  Tick({decide_});
  EXPECT_EQ(state(), kTitleStateMenu);
  EXPECT_EQ(title()->introTime, 270.0f);
}

// Up and down skip the hidden time-attack item and wrap at both ends.
TEST_F(TitleTest, TheCursorSkipsTheHiddenItemAndWraps) {
  ToMenu();
  struct Case {
    bool timeAttack;
    int32_t from;
    int32_t dir;
    int32_t to;
  } const cases[] = {
      {false, 1, kDirDown, 3}, {false, 3, kDirUp, 1},  {false, 0, kDirUp, 4},
      {false, 4, kDirDown, 0}, {true, 1, kDirDown, 2}, {true, 3, kDirUp, 2},
  };
  for (const Case& c : cases) {
    context()->timeAttackUnlocked = c.timeAttack ? 1 : 0;
    title()->cursor = c.from;
    hooks_.Clear();
    Tick({}, {c.dir});
    EXPECT_EQ(title()->cursor, c.to) << c.from << " " << c.dir;
    EXPECT_EQ(hooks_.With("se "), (std::vector<std::string>{"se 1001"}));
  }
}

TEST_F(TitleTest, ADecisionInTheFirstFiveUnitsIsIgnored) {
  context()->titleState = kTitleStateMenu;
  title()->introTime = 3.0f;
  title()->cursor = 0;
  Tick({decide_});
  EXPECT_EQ(state(), kTitleStateMenu);
  title()->introTime = 6.0f;
  context()->gameFlags[42] = 1;
  Tick({decide_});
  EXPECT_EQ(state(), kTitleStateDifficulty);
  EXPECT_EQ(Flag(42), 0);  // a decision clears every game flag
  EXPECT_EQ(title()->mode, 0);
}

// The decide key of the keyboard chooses too.
TEST_F(TitleTest, TheKeyboardDecidesAnItem) {
  ToMenu();
  title()->cursor = 0;
  const int32_t key = ActionBindingsKey1(100);
  ASSERT_GT(key, 0);
  KeyboardInput* keyboard = GetKeyboardInput();
  keyboard->held[key] = 1;
  keyboard->heldPrev[key] = 0;
  Tick();
  keyboard->held[key] = 0;
  EXPECT_EQ(state(), kTitleStateDifficulty);
}

// The mouse: hovering an item region selects it (with the cursor sound when it changes).
TEST_F(TitleTest, HoveringATitleItemSelectsIt) {
  ToMenu();
  Tick();
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  ASSERT_EQ(registry.groups[kTitleItemGroup].active, 1);
  EXPECT_EQ(registry.groups[kTitleListGroup].active, 0);
  // Four shown items without time attack, each a hover and a click region: the fourth row is quit.
  ASSERT_EQ(registry.groups[kTitleItemGroup].regions.size(), 8u);
  const auto& quit = registry.groups[kTitleItemGroup].regions.at(MouseMenuItemID{3, 0});
  EXPECT_EQ(quit.x, 366 - 28 * 3);
  EXPECT_EQ(quit.y, 607 + 64 * 3);
  hooks_.Clear();
  quit.callback(MouseMenuItemID{3, 0}, quit);
  EXPECT_EQ(title()->cursor, 4);
  quit.callback(MouseMenuItemID{3, 0}, quit);
  EXPECT_EQ(hooks_.With("se "), (std::vector<std::string>{"se 1001"}));
  // A click on new game decides it, whatever the cursor was on.
  const auto& newGame = registry.groups[kTitleItemGroup].regions.at(MouseMenuItemID{0, 1});
  newGame.callback(MouseMenuItemID{0, 1}, newGame);
  Tick();
  EXPECT_EQ(title()->cursor, 0);
  EXPECT_EQ(state(), kTitleStateDifficulty);
}

// New game opens the difficulty list with the pointer regions off; cancelling returns to the
// menu with regions 6001 and 6002 on again.
TEST_F(TitleTest, NewGameOpensTheDifficultyListAndCancelReturns) {
  ToMenu();
  title()->cursor = 0;
  Tick({decide_});
  ASSERT_TRUE(RunUntil(kTitleStateDifficultyList));
  SelectMenu& menu = *context()->selectMenu;
  EXPECT_EQ(menu.rowCount, 6);
  EXPECT_EQ(FindPointerRegion(pointer_, 6001)->enabled, 0);
  EXPECT_EQ(GetClickRegionRegistry().groups[kTitleListGroup].regions.size(), 12u);
  Tick();
  EXPECT_EQ(GetClickRegionRegistry().groups[kTitleListGroup].active, 1);
  Answer(-1);
  ASSERT_TRUE(RunUntil(kTitleStateMenu));
  EXPECT_EQ(FindPointerRegion(pointer_, 6001)->enabled, 1);
  EXPECT_EQ(FindPointerRegion(pointer_, 6002)->enabled, 1);
}

// The first start asks A then B; cancelling B returns to A, cancelling A to the difficulty list;
// once answered, the next new game skips them.
TEST_F(TitleTest, TheFirstStartOptionsAreAskedOnceAndStepBackOnCancel) {
  ToMenu();
  title()->cursor = 0;
  Tick({decide_});
  ASSERT_TRUE(RunUntil(kTitleStateDifficultyList));
  Answer(3);
  ASSERT_TRUE(RunUntil(kTitleStateOptionA));
  EXPECT_EQ(title()->difficulty, 3);
  Answer(0);
  ASSERT_TRUE(RunUntil(kTitleStateOptionB));
  EXPECT_EQ(context()->optionA, -2);
  Answer(-1);
  ASSERT_TRUE(RunUntil(kTitleStateOptionA));
  Answer(-1);
  ASSERT_TRUE(RunUntil(kTitleStateDifficultyList));
  Answer(2);
  ASSERT_TRUE(RunUntil(kTitleStateOptionA));
  Answer(1);
  ASSERT_TRUE(RunUntil(kTitleStateOptionB));
  EXPECT_EQ(context()->optionA, 0);
  Answer(1);
  ASSERT_TRUE(RunUntil(27));
  EXPECT_EQ(context()->optionB, 1);
  EXPECT_EQ(context()->firstStartDone, 1);
  for (int32_t i = 0; i < 8; ++i) Tick();
  Tick({decide_});
  ASSERT_TRUE(RunUntil(kTitleStateGame));
  ASSERT_NE(context()->scene, nullptr);
  EXPECT_EQ(Flag(504), 1);  // choice 2: hard

  // Back at the title, a new game goes from the difficulty straight to the start.
  CaptureStdout([this] { ReturnToTitle(context()); });
  ToMenu();
  title()->cursor = 0;
  Tick({decide_});
  ASSERT_TRUE(RunUntil(kTitleStateDifficultyList));
  Answer(0);
  Tick();
  EXPECT_EQ(state(), 5);
}

// Continue: the save-slot list opens in load mode; without a loaded save the title returns
// to the menu.
TEST_F(TitleTest, ContinueWithoutALoadedSaveReturnsToTheMenu) {
  ToMenu();
  title()->cursor = 1;
  Tick({decide_});
  EXPECT_EQ(state(), kTitleStateLoad);
  EXPECT_EQ(title()->mode, 1);
  std::string out = CaptureStdout([this] { RunUntil(kTitleStateLoadWait); });
  ASSERT_EQ(state(), kTitleStateLoadWait);
  EXPECT_EQ(GetSaveList().loadMode, 1);
  EXPECT_EQ(Flag(503), 1);
  // The player leaves the list without loading.
  GetSaveService().state = 0;
  out = CaptureStdout([this] { Tick(); });
  EXPECT_EQ(state(), kTitleStateMenu);
  EXPECT_EQ(Flag(503), 0);
  EXPECT_EQ(context()->savePending, nullptr);
  GetSaveList() = SaveList{};
}

// A loaded save: with game flag 657 set in it the carry-over list opens and its ten answers land
// in their flags; without it the game continues.
TEST_F(TitleTest, ALoadedSaveWithFlag657OpensTheCarryOverList) {
  struct Case {
    int32_t flag657;
    int32_t next;
  } const cases[] = {{0, 5}, {1, 10}};
  for (const Case& c : cases) {
    context()->titleState = kTitleStateLoadWait;
    MemFree(context()->savePending);
    context()->savePending = static_cast<uint8_t*>(MemCalloc(1, kSaveBufferSize));
    std::memcpy(context()->savePending + 16028 + 657 * 4, &c.flag657, 4);
    context()->gameFlags[505] = 1;
    GetSaveService().state = 0;
    CaptureStdout([this] { Tick(); });
    EXPECT_EQ(state(), c.next) << c.flag657;
    EXPECT_EQ(Flag(505), c.flag657 ? 0 : 100);
    EXPECT_EQ(context()->carryOver != nullptr, c.flag657 != 0);
  }
  // 10 -> 13: the message; a decide press goes on to the list.
  ASSERT_TRUE(RunUntil(13));
  for (int32_t i = 0; i < 8; ++i) Tick();
  Tick({decide_});
  ASSERT_TRUE(RunUntil(kTitleStateCarryList));
  SelectMenu& menu = *context()->selectMenu;
  ASSERT_EQ(menu.rowCount, 11);
  // Check values 1, 4, 7 and 10; 6 is checked but disabled.
  for (int32_t r = 0; r < menu.rowCount; ++r) {
    const int32_t v = menu.values[r];
    menu.checked[r] = (v == 1 || v == 4 || v == 7 || v == 10 || v == 6) ? 1 : 0;
    menu.enabled[r] = v != 6;
  }
  Answer(11);
  ASSERT_TRUE(RunUntil(kTitleStateDifficulty, 40));
  const int32_t flags[10] = {566, 567, 568, 569, 570, 574, 596, 571, 573, 572};
  const int32_t on[10] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  for (int32_t v = 0; v < 10; ++v) EXPECT_EQ(Flag(flags[v]), on[v]) << "value " << v + 1;
  EXPECT_EQ(title()->mode, 2);
}

// Quit saves the settings (and asks the window to close); the title stays where it is.
TEST_F(TitleTest, QuitSavesTheSettings) {
  const std::string settings = SettingsFilePath();
  ASSERT_FALSE(settings.empty());
  std::remove(settings.c_str());
  ToMenu();
  title()->cursor = 4;
  CaptureStdout([this] { Tick({decide_}); });
  EXPECT_EQ(state(), kTitleStateMenu);
  FILE* file = std::fopen(settings.c_str(), "rb");
  EXPECT_NE(file, nullptr) << settings;
  if (file) std::fclose(file);
}

// State 7: the game's procedures, the scene allocated and started, the title gone.
TEST_F(TitleTest, TheTaskStartsTheGameInStateSeven) {
  context()->titleState = kTitleStateStart;
  title()->cursor = 0;
  title()->mode = kStartNewGame;
  title()->difficulty = 4;
  int32_t result = -1;
  CaptureStdout([&] { result = TitleTask(context(), 1, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(slots_[0].proc, SceneDraw3D);
  EXPECT_EQ(slots_[1].proc, SceneDraw2D);
  EXPECT_EQ(slots_[2].proc, SceneUpdate);
  EXPECT_EQ(slots_[3].proc, SceneMenuUpdate);
  EXPECT_EQ(state(), kTitleStateGame);
  EXPECT_EQ(context()->title, nullptr);
  ASSERT_NE(context()->scene, nullptr);
  EXPECT_EQ(Flag(504), 2);
  EXPECT_EQ(Flag(588), 1);
  EXPECT_EQ(DifficultyDamageScale(context()->scene), 5.25f);
  EXPECT_NE(hooks_.IndexOf("script system:gamestart"), -1);
  EXPECT_EQ(hooks_.IndexOf("tex release system/ti_icon.itp") < hooks_.IndexOf("svc CameraSetup"), true);
  // Without a leader a tick ends the frame; the frame step returns to the title when asked,
  // once no fade runs.
  CaptureStdout([&] { EXPECT_EQ(SceneUpdate(context(), 1, 1), 0); });
  CaptureStdout([&] { EXPECT_EQ(SceneMenuUpdate(context(), 1, 0), 1); });
  context()->scene->returnToTitle = 1;
  context()->fade.frames = 0;
  CaptureStdout([&] { result = SceneMenuUpdate(context(), 1, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(context()->scene, nullptr);
  EXPECT_EQ(state(), kTitleStateIntro);
  EXPECT_EQ(slots_[2].proc, TitleMenu);
}

// Settings from the title: flag 770 before the start, a scene without a start script under the
// camp menu's page 8. The loading screen must not hold the start (run under a watchdog).
TEST_F(TitleTest, SettingsStartsASceneUnderTheCampMenu) {
  context()->titleState = kTitleStateStart;
  title()->cursor = 3;
  title()->mode = kStartSettings;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread run([this, done] {
    CaptureStdout([this] { TitleTask(context(), 1, 0); });
    done->set_value();
  });
  const bool inTime = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!inTime) {
    ADD_FAILURE() << "the settings start did not return";
    run.detach();
    return;
  }
  run.join();
  GameScene* scene = context()->scene;
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(Flag(512), 1);
  EXPECT_EQ(Flag(594), 1);
  EXPECT_EQ(Flag(770), 1);
  EXPECT_EQ(scene->menuType, 15);
  EXPECT_EQ(scene->menuHandle, &hooks_.menuHandle);
  EXPECT_EQ(scene->menuActive, 2);
  EXPECT_NE(hooks_.IndexOf("camp menu 8"), -1);
  EXPECT_TRUE(hooks_.With("script ").empty());
}

}  // namespace
