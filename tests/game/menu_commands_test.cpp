#include "game/menu_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game_area.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_start.h"
#include "game/select_menu.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "support/fake_menu_screens.h"
#include "support/script_command_args.h"
#include "support/sound_trace.h"
#include "table/model_tables.h"

namespace {

using script_args::Arg;

constexpr uint16_t kWaitMenu = 0x800A, kMenuAdd = 0x8036, kMenuOpen = 0x8037, kMenuClose = 0x8038,
                   kYesNoMenu = 0x8039, kYesNoMenuEx = 0x80D2, kMenuType = 0x8127, kCampMenu = 0x80CC,
                   kMenuOpenTeskEvent = 0x8225, kTimeAtkMenuOpen = 0x80BA, kWarpMenu = 0x8099,
                   kInterceptKickOffMenu = 0x815E, kGalleryMenuOpen = 0x8184;
constexpr uint16_t kShopOpen = 0x8073, kShopEnterMenuReset = 0x81BC, kShopEnterMenuAdd = 0x81BD,
                   kShopEnterMenuOpen = 0x81BE, kShopEnterMenuClose = 0x81BF, kWaitShopEnterMenuSelect = 0x81C0,
                   kWaitShopEnterMenuClose = 0x81C1, kWaitShopClose = 0x81C4;

std::string Err(const std::string& text) { return "!Err! " + text + "\n"; }

// The command's record of a running game: a context with its select menu and a scene with its
// menu slot, the menu screens a recording fake.
class MenuCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    ObjectChannelInit(context_->objects.get());
    scene_->context = context_.get();
    context_->scene = scene_.get();
    SetSceneRequestContext(context_.get());
    SceneContext() = context_.get();
    SelectMenuInit(context_->selectMenu.get());
    InstallMenuCommands(table_);
    screens_.Install();
    for (auto& release : GetSceneHooks().releaseMenus)
      release = [](GameScene*, int32_t type, void*) { FakeMenuScreens::Current()->Log("release %d", type); };
  }
  void TearDown() override {
    SelectMenuClear(context_->selectMenu.get());
    FreeShop2Table(context_->shops.get());
    SetSceneRequestContext(nullptr);
    ObjectChannelDestroy(context_->objects.get());
    ResetGameArea();
    FakeMenuScreens::Current() = nullptr;
  }

  // Runs one statement of that command from its start, frame by frame as a thread does (the
  // arguments evaluated again each frame, the timer raised by one frame after each unfinished
  // run, `between` called after it); the frame (from 1) it finished on, or 0 when it had not
  // after `frames`.
  int32_t RunFrames(uint16_t opcode, const std::vector<Arg>& given, int32_t frames,
                    const std::function<void(int32_t)>& between = {}) {
    run_ = ScriptRunState{};
    run_.step = 1.0f;
    const uint8_t next[2] = {};
    for (int32_t f = 1; f <= frames; ++f) {
      ScriptArg args[kScriptArgCount] = {};
      script_args::Fill(given, args);
      int32_t done = 0;
      const uint8_t* at = table_[opcode - kScriptOpBase](next, &done, nullptr, &run_, nullptr, args, nullptr);
      if (done) {
        EXPECT_EQ(at, next);
        return f;
      }
      run_.timer += run_.step;
      if (between) between(f);
    }
    return 0;
  }
  // One run of a command that finishes at once; false when it did not.
  bool Run(uint16_t opcode, const std::vector<Arg>& given) { return RunFrames(opcode, given, 1) == 1; }

  SelectMenu* Menu() { return context_->selectMenu.get(); }
  int32_t& Flag(int32_t n) { return context_->gameFlags[n]; }
  bool Waiting() const { return (context_->sceneState.load() & 0x2000u) != 0; }
  std::vector<std::string>& Calls() { return screens_.calls; }

  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
  FakeMenuScreens screens_;
  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

// ---- The select menu ------------------------------------------------------------------------

// With nothing open the wait still takes a second frame; the menu-wait bit is up until it ends.
TEST_F(MenuCommandTest, WaitMenuWithNoMenuEndsOnTheSecondFrame) {
  bool upBetween = false;
  EXPECT_EQ(RunFrames(kWaitMenu, {0}, 5, [&](int32_t) { upBetween = Waiting(); }), 2);
  EXPECT_TRUE(upBetween);
  EXPECT_FALSE(Waiting());
}

// The real menu, updated once a frame: the wait holds while it is open and while its closing
// animation runs, and ends the frame after; the answer is in the flag by then.
TEST_F(MenuCommandTest, WaitMenuHoldsThroughTheOpenMenuAndItsClosing) {
  EXPECT_TRUE(Run(kMenuAdd, {10, "Left"}));
  EXPECT_TRUE(Run(kMenuAdd, {20, "Right"}));
  Flag(300) = 20;
  EXPECT_TRUE(Run(kMenuOpen, {300, -1.0, -1.0, -1.0, -1.0, 4, 1}));
  // The cursor starts on the row that holds the flag's value.
  EXPECT_EQ(Menu()->cursorRow, 1);
  int32_t closedAt = -1;
  const int32_t end = RunFrames(kWaitMenu, {0}, 60, [&](int32_t f) {
    if (f == 5) SelectMenuOnEvent(Menu(), 0, 0);
    SelectMenuUpdate(Menu());
    if (closedAt < 0 && !SelectMenuIsBusy(Menu())) closedAt = f;
  });
  ASSERT_GT(closedAt, 5 + 7 - 1);  // the closing animation's 7 frames
  // The next run sees it closed; the one after ends.
  EXPECT_EQ(end, closedAt + 2);
  EXPECT_EQ(Flag(300), 10);
}

// A limit ends the wait on an open menu one frame after the timer has reached it; an open map
// menu keeps the wait going like the select menu.
TEST_F(MenuCommandTest, WaitMenuLimitAndTheMapMenu) {
  EXPECT_TRUE(Run(kMenuAdd, {1, "Only"}));
  EXPECT_TRUE(Run(kMenuOpen, {300, -1.0, -1.0, -1.0, -1.0, 1, 0}));
  // Timer 30 is seen on frame 31; the frame after ends it.
  EXPECT_EQ(RunFrames(kWaitMenu, {30}, 100, [&](int32_t) { SelectMenuUpdate(Menu()); }), 32);
  EXPECT_EQ(Menu()->state, 1);

  SelectMenuClose(Menu(), 0, kSelectNoWrite);
  SelectMenuUpdate(Menu());
  int32_t map = 0;
  scene_->menuType = 1;
  scene_->menuHandle = &map;
  EXPECT_EQ(RunFrames(kWaitMenu, {0}, 10), 0);
  scene_->menuType = 15;
  EXPECT_EQ(RunFrames(kWaitMenu, {0}, 10), 2);
}

// -999 closes without an answer: the flag keeps what the menu last wrote (-1 here: no row held
// the flag's value at open); another answer is written. Closing also ends the scene's menu, or
// lets a running rsb menu end itself.
TEST_F(MenuCommandTest, MenuCloseAnswersAndEndsTheSceneMenu) {
  const struct {
    int32_t answer;
    int32_t sceneType;
    int32_t flag;
    const char* call;
    int32_t typeAfter;
  } cases[] = {{-999, 15, -1, "release 15", 0}, {3, 15, 3, "release 15", 0}, {-999, 10, -1, "rsb end", 10}};
  for (const auto& c : cases) {
    SelectMenuClear(Menu());
    Calls().clear();
    Flag(300) = 55;
    EXPECT_TRUE(Run(kMenuAdd, {1, "A"}));
    EXPECT_TRUE(Run(kMenuOpen, {300, -1.0, -1.0, -1.0, -1.0, 1, 0}));
    EXPECT_EQ(Flag(300), -1);
    EXPECT_EQ(Menu()->cursorRow, 0);
    int32_t handle = 0;
    scene_->menuType = c.sceneType;
    scene_->menuHandle = &handle;
    EXPECT_TRUE(Run(kMenuClose, {5, c.answer}));
    EXPECT_EQ(Flag(300), c.flag) << c.answer;
    EXPECT_EQ(Menu()->state, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
    EXPECT_EQ(scene_->menuType, c.typeAfter);
  }
}

TEST_F(MenuCommandTest, MenuTypeOutsideTheStylesLogsAndStillStores) {
  const struct {
    int32_t style;
    const char* log;
  } cases[] = {{0, ""}, {5, ""}, {9, "MENUTYPE hen."}, {-1, "MENUTYPE hen."}};
  for (const auto& c : cases) {
    const std::string log = CaptureStdout([&] { EXPECT_TRUE(Run(kMenuType, {c.style})); });
    EXPECT_EQ(log, c.log[0] ? Err(c.log) : "") << c.style;
    EXPECT_EQ(Menu()->menuType, c.style);
  }
}

// The event style waits out its delay before the rows answer, and closes with its own length.
TEST_F(MenuCommandTest, MenuOpenTeskEventDelaysTheMenu) {
  EXPECT_TRUE(Run(kMenuAdd, {4, "Go"}));
  EXPECT_TRUE(Run(kMenuOpenTeskEvent, {310, 600.0, 3, 2, 12}));
  EXPECT_EQ(Menu()->menuType, 5);
  EXPECT_EQ(Menu()->state, 2);
  EXPECT_EQ(Menu()->closeTween, 12);
  EXPECT_EQ(Menu()->cancelValue, 0);
  for (int32_t f = 0; f < 3; ++f) SelectMenuUpdate(Menu());
  EXPECT_EQ(Menu()->state, 1);
}

// ---- Questions ------------------------------------------------------------------------------

// The dialog gets the initial answer (1 for cursor 0), the cancel permission and dim level 5;
// its answer goes into the flag. A flag outside 0-19999 logs and stores
// nothing.
TEST_F(MenuCommandTest, YesNoMenuAsksTheDialogAndStoresItsAnswer) {
  const struct {
    uint16_t opcode;
    std::vector<Arg> args;
    int32_t answer;
    const char* call;
  } cases[] = {{kYesNoMenu, {400, "Rest here?", 0}, 0, "dialog Rest here? 1 0 5 0"},
               {kYesNoMenu, {400, "Rest here?", 1}, 1, "dialog Rest here? 0 0 5 0"},
               {kYesNoMenuEx, {401, "Leave?", 0, 1}, 1, "dialog Leave? 1 1 5 0"},
               {kYesNoMenuEx, {401, "Leave?", 0, 0}, 0, "dialog Leave? 1 0 5 0"}};
  for (const auto& c : cases) {
    Calls().clear();
    screens_.dialogAnswer = c.answer;
    const int32_t flag = c.args[0].i;
    Flag(flag) = 77;
    EXPECT_EQ(CaptureStdout([&] { EXPECT_TRUE(Run(c.opcode, c.args)); }), "");
    EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
    EXPECT_EQ(Flag(flag), c.answer);
  }
  for (int32_t flag : {20000, -1}) {
    const std::vector<int32_t> before(context_->gameFlags, context_->gameFlags + kGameFlagCount);
    const std::string log = CaptureStdout([&] { EXPECT_TRUE(Run(kYesNoMenu, {flag, "Q", 0})); });
    EXPECT_EQ(log, Err("SetFlag flag_no okashii\n")) << flag;
    EXPECT_EQ(std::vector<int32_t>(context_->gameFlags, context_->gameFlags + kGameFlagCount), before);
  }
}

// A character's script runs in a job on a worker; the dialog's own frame loop would wait on the
// frame that waits on that job. There the command shows nothing and answers the initial answer.
TEST_F(MenuCommandTest, YesNoMenuFromAWorkerThreadAnswersTheInitialAnswer) {
  screens_.dialogAnswer = 0;
  Flag(402) = 77;
  Flag(403) = 77;
  std::string log;
  bool finished = false;
  std::thread worker([&] {
    log = CaptureStdout([&] {
      finished = Run(kYesNoMenu, {402, "Q", 0}) && Run(kYesNoMenuEx, {403, "Q", 1, 1});
    });
  });
  worker.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Flag(402), 1);
  EXPECT_EQ(Flag(403), 0);
  // One line for each question.
  EXPECT_EQ(log, Err("YesNoMenu: not on the frame thread, answer 1") + Err("YesNoMenu: not on the frame thread, answer 0"));
}

// ---- Screens --------------------------------------------------------------------------------

// The camp menu opens on the first run (page 2 at start page 8, page 4 with its request and no
// sound) and the statement ends one frame later.
TEST_F(MenuCommandTest, CampMenuOpensByPageAndEndsOnTheSecondRun) {
  SoundTraceEngine sound;
  const struct {
    int32_t page;
    int32_t flag592;
    const char* call;
    bool sound;
  } cases[] = {{0, 0, "camp 0", true},
               {2, 0, "camp 8", true},
               {4, 0, "camp 0 {6 0 -1 -1 0}", false},
               {1, 1, "camp 0", false}};
  for (const auto& c : cases) {
    Calls().clear();
    ResetSoundCalls();
    Flag(592) = c.flag592;
    scene_->menuType = 0;
    scene_->screenMode = 0;
    // The first run stops the thread for the frame.
    int32_t firstRunCont = -1;
    EXPECT_EQ(RunFrames(kCampMenu, {c.page}, 5, [&](int32_t f) {
                if (f == 1) firstRunCont = run_.cont;
              }),
              2);
    EXPECT_EQ(firstRunCont, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{c.call}) << c.page;
    EXPECT_EQ(scene_->menuType, 15);
    EXPECT_EQ(scene_->menuHandle, &screens_.handles[0]);
    EXPECT_EQ(scene_->screenMode, 2);
    EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D), c.sound ? std::vector<int32_t>{1006} : std::vector<int32_t>{})
        << c.page;
  }
}

TEST_F(MenuCommandTest, InterceptKickOffMenuAndGalleryOpenTheirScreens) {
  EXPECT_EQ(RunFrames(kInterceptKickOffMenu, {3, 9}, 5), 2);
  EXPECT_EQ(scene_->menuType, 16);
  EXPECT_EQ(scene_->menuHandle, &screens_.handles[1]);
  Calls().clear();
  EXPECT_TRUE(Run(kGalleryMenuOpen, {4}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"release 16", "rsf 2 4"}));
  EXPECT_EQ(scene_->menuType, 14);
  EXPECT_EQ(scene_->screenMode, 2);
  // A gallery that cannot play (no such scene) leaves no menu state that would hold the field.
  Calls().clear();
  screens_.rsfOpens = false;
  EXPECT_TRUE(Run(kGalleryMenuOpen, {4}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"rsf 2 4"}));
  EXPECT_EQ(scene_->menuType, 0);
  EXPECT_EQ(scene_->screenMode, 0);
}

// A time-attack menu that does not start leaves no menu in the slot.
TEST_F(MenuCommandTest, TimeAtkMenuOpenEmptiesTheSlotWhenTheMenuDoesNotStart) {
  for (bool starts : {true, false}) {
    Calls().clear();
    screens_.timeAttackStarts = starts;
    scene_->menuType = 0;
    scene_->menuHandle = nullptr;
    EXPECT_TRUE(Run(kTimeAtkMenuOpen, {1, 2, 3, 4}));
    const std::vector<std::string> started{"timeattack 1 2 3 4"}, failed{"timeattack 1 2 3 4", "release 13"};
    EXPECT_EQ(Calls(), starts ? started : failed);
    EXPECT_EQ(scene_->menuType, starts ? 13 : 0);
    EXPECT_EQ(scene_->menuHandle, starts ? &screens_.handles[3] : nullptr);
    EXPECT_EQ(scene_->screenMode, starts ? 1 : 0);
  }
}

// On an open map menu the view is reset and the cursor moves (world view) or the place is
// entered again (area view); without one a map menu opens.
TEST_F(MenuCommandTest, WarpMenuMovesAnOpenMapMenuOrOpensOne) {
  SoundTraceEngine sound;
  int32_t map = 0;
  const struct {
    bool open;
    int32_t view;
    std::vector<Arg> args;
    std::vector<std::string> calls;
    std::vector<int32_t> sounds;
  } cases[] = {
      {true, 1, {1, -1, 0}, {"map reset view", "map select 7"}, {1026}},
      {true, 1, {0, 12, 0}, {"map reset view", "map select 12"}, {1026}},
      {true, 0, {0, -1, 0}, {"map reset view", "map enter place"}, {1025}},
      {true, 0, {0, 12, 0}, {"map reset view"}, {}},
      {false, 1, {1, -1, 8}, {"mapmenu 1 7 8"}, {}},
  };
  for (const auto& c : cases) {
    Calls().clear();
    ResetSoundCalls();
    Flag(626) = 1;
    screens_.mapMode = c.view;
    scene_->menuType = c.open ? 1 : 0;
    scene_->menuHandle = c.open ? &map : nullptr;
    EXPECT_TRUE(Run(kWarpMenu, c.args));
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D), c.sounds);
  }
}

// ---- Shops ----------------------------------------------------------------------------------

class ShopCommandTest : public MenuCommandTest {
 protected:
  // A shop table of the given ids, in order.
  void Shops(const std::vector<int32_t>& ids) { screens_.shopIds = ids; }
  void SceneMenu(int32_t type) {
    scene_->menuType = type;
    scene_->menuHandle = &sceneMenu_;
  }
  int32_t sceneMenu_ = 0;
};

// An id outside 50-199 only closes the scene's menu; an id the table lacks logs and ends.
TEST_F(ShopCommandTest, ShopOpenOutsideTheRangeOrMissingEndsAtOnce) {
  Shops({60, 61});
  SceneMenu(15);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_TRUE(Run(kShopOpen, {20, 0})); }), "");
  EXPECT_EQ(Calls(), std::vector<std::string>{"release 15"});
  EXPECT_EQ(scene_->menuType, 0);
  EXPECT_EQ(scene_->menuHandle, nullptr);
  Calls().clear();
  EXPECT_EQ(CaptureStdout([&] { EXPECT_TRUE(Run(kShopOpen, {99, 0})); }), Err("ShopID(99) is not found"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(Waiting());
}

// A shop waits until its screen closes (state 3 or 0); a screen that did not open ends at once.
TEST_F(ShopCommandTest, ShopOpenWaitsForTheShopScreen) {
  Shops({60, 61});
  bool waitingBetween = false;
  EXPECT_EQ(RunFrames(kShopOpen, {61, 5}, 20,
                      [&](int32_t f) {
                        waitingBetween = Waiting();
                        if (f == 4) screens_.shop.state = 3;
                      }),
            5);
  EXPECT_TRUE(waitingBetween);
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Calls(), std::vector<std::string>{"shop 61 5"});
  screens_.shopOpens = false;
  screens_.shopOpen = false;
  EXPECT_TRUE(Run(kShopOpen, {60, 0}));
  EXPECT_FALSE(Waiting());
}

// The special ids open their screen into the scene's slot on the first run and end on the
// second, which leaves that screen open.
TEST_F(ShopCommandTest, ShopOpenSpecialScreensEndOnTheSecondRun) {
  const struct {
    int32_t id;
    const char* call;
    int32_t type;
    int32_t handle;
  } cases[] = {{51, "camp 6 {-1 0 2 -1 1}", 15, 0}, {52, "rematch 9 -1", 16, 1}, {53, "defence", 17, 2}};
  for (const auto& c : cases) {
    SceneMenu(4);
    Calls().clear();
    EXPECT_EQ(RunFrames(kShopOpen, {c.id, 9}, 5), 2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"release 4", c.call}));
    EXPECT_EQ(scene_->menuType, c.type);
    EXPECT_EQ(scene_->menuHandle, &screens_.handles[c.handle]);
    EXPECT_EQ(scene_->screenMode, 2);
  }
}

// Sixteen entries fit; the seventeenth logs and changes nothing. Texts keep 94 bytes.
TEST_F(ShopCommandTest, ShopEnterMenuKeepsSixteenEntries) {
  EXPECT_TRUE(Run(kShopEnterMenuReset, {}));
  const std::string longText(120, 'x');
  for (int32_t i = 0; i < 16; ++i) EXPECT_TRUE(Run(kShopEnterMenuAdd, {100 + i, i == 0 ? longText.c_str() : "Row"}));
  const std::string log = CaptureStdout([&] { EXPECT_TRUE(Run(kShopEnterMenuAdd, {999, "Extra"})); });
  EXPECT_EQ(log, Err("ShopEnterMenu max item num is 16"));
  const ShopEnterRequest& request = GetShopEnterRequest();
  EXPECT_EQ(request.count, 16);
  EXPECT_EQ(std::string(request.items[0].text), std::string(94, 'x'));
  EXPECT_EQ(request.items[15].value, 115);

  EXPECT_TRUE(Run(kShopEnterMenuOpen, {7, 450, -1.0, -5.0, 300.0, 200.0, 1}));
  EXPECT_EQ(Calls(), std::vector<std::string>{"shopenter 7 450 96 128 300 200 1"});
  EXPECT_EQ(screens_.lastRequest.count, 16);
  EXPECT_TRUE(Run(kShopEnterMenuReset, {}));
  EXPECT_EQ(GetShopEnterRequest().count, 0);
}

// The selection wait holds while no screen is open and until a choice is counted, then takes
// the count back to 0; the close sets the keep-caption flag and closes the screen.
TEST_F(ShopCommandTest, WaitShopEnterMenuSelectAndClose) {
  EXPECT_EQ(RunFrames(kWaitShopEnterMenuSelect, {}, 30,
                      [&](int32_t f) {
                        if (f == 3) {
                          screens_.shopEnterOpen = true;
                          screens_.shopEnter.state = 1;
                        }
                        if (f == 6) screens_.shopEnter.selectedCount = 1;
                      }),
            7);
  EXPECT_EQ(screens_.shopEnter.selectedCount, 0);
  EXPECT_FALSE(Waiting());
  Calls().clear();
  EXPECT_TRUE(Run(kShopEnterMenuClose, {1}));
  EXPECT_EQ(Calls(), std::vector<std::string>{"close 28 keep 1"});
  // Nothing to close once it is closing.
  EXPECT_TRUE(Run(kShopEnterMenuClose, {0}));
  EXPECT_EQ(Calls().size(), 1u);
}

// Argument 0 is content with a closing screen (state 3); 1 waits for it to be closed. A
// condition that holds from the first run still takes a second frame.
TEST_F(ShopCommandTest, WaitShopEnterMenuCloseAndWaitShopClose) {
  const struct {
    uint16_t opcode;
    int32_t argument;
    bool open;
    int32_t state;
    int32_t frame;
  } cases[] = {
      {kWaitShopEnterMenuClose, 0, true, 3, 2}, {kWaitShopEnterMenuClose, 1, true, 3, 0},
      {kWaitShopEnterMenuClose, 1, true, 0, 2}, {kWaitShopEnterMenuClose, 0, true, 1, 0},
      {kWaitShopEnterMenuClose, 1, false, 1, 2}, {kWaitShopClose, 0, false, 1, 2},
      {kWaitShopClose, 0, true, 3, 0},          {kWaitShopClose, 0, true, 0, 2},
  };
  for (const auto& c : cases) {
    screens_.shopEnterOpen = screens_.shopOpen = c.open;
    screens_.shopEnter.state = screens_.shop.state = c.state;
    EXPECT_EQ(RunFrames(c.opcode, {c.argument}, 20), c.frame) << std::hex << c.opcode << " " << c.argument << " "
                                                              << c.state;
    EXPECT_EQ(Waiting(), c.frame == 0);
    context_->sceneState = 0;
  }
  // Closing later: the run after the screen reaches state 0 sees it, the one after that ends.
  screens_.shopOpen = true;
  screens_.shop.state = 1;
  EXPECT_EQ(RunFrames(kWaitShopClose, {}, 20, [&](int32_t f) {
              if (f == 4) screens_.shop.state = 0;
            }),
            6);
}

}  // namespace
