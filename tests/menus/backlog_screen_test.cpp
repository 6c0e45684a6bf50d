// The backlog screen over a ten-entry message log: the cursor and page moves with their wrap
// jumps, a single-entry tab, the voice key, the tab keys, the close with its releases, the
// scene hooks that open, step and close it, and one frame's draw list.
#include "menus/backlog_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/ui_area.h"
#include "game/backlog.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "menus/menus_area.h"
#include "render/texture/tex_mgr.h"
#include "support/deferred_releases.h"
#include "support/golden_file.h"
#include "support/recording_canvas2d.h"

namespace backlog_screen_test {
namespace {

// What the screen reads and plays, set by the test frame by frame.
struct Script {
  std::set<int32_t> padRepeated, padHeld, pressed;
  std::vector<int32_t> sounds;
  std::vector<std::pair<int32_t, uint32_t>> voices;
};
Script* g_script = nullptr;

class BacklogScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    BacklogScreenServices& s = GetMenusArea().backlogServices;
    saved_ = s;
    s.padRepeated = [](int32_t pad) { return g_script->padRepeated.count(pad) > 0; };
    s.padHeld = [](int32_t pad) { return g_script->padHeld.count(pad) > 0; };
    s.pressed = [](int32_t action) { return g_script->pressed.count(action) > 0; };
    s.sound = [](int32_t n) { g_script->sounds.push_back(n); };
    s.voice = [](int32_t voice, uint32_t group) { g_script->voices.push_back({voice, group}); };
    log_ = std::make_unique<MessageLog>();
    BacklogClear(log_.get());
    // Ten messages of 100 units each; the fourth carries a voice code.
    for (int32_t i = 0; i < 10; ++i) {
      const std::string text = i == 3 ? "line 3 #123Vspoken" : "line " + std::to_string(i);
      AddBacklogMessage(log_.get(), i % 2 ? "Ana" : "", text.c_str(), 0);
    }
    for (int32_t i = 0; i < 10; ++i) log_->layouts[i].height = 100.0f;
  }
  void TearDown() override {
    BlurredPictureRelease(&GetMenusArea().backlog.background);
    GetMenusArea().backlogServices = saved_;
    g_script = nullptr;
  }
  // One frame with these inputs; the update's result.
  int32_t Frame(std::set<int32_t> repeated = {}, std::set<int32_t> held = {}, std::set<int32_t> pressed = {}) {
    script_.padRepeated = std::move(repeated);
    script_.padHeld = std::move(held);
    script_.pressed = std::move(pressed);
    return BacklogScreenUpdate(log_.get());
  }
  void Settle() {
    for (int32_t i = 0; i < 120; ++i) Frame();
  }
  int32_t Cursor() const { return log_->cursorSeq[log_->tab]; }

  Script script_;
  BacklogScreenServices saved_;
  std::unique_ptr<MessageLog> log_;
};

TEST_F(BacklogScreen, OpensOnTheNewestEntryAndScrollsItIntoView) {
  OpenBacklogScreen(log_.get(), nullptr);
  EXPECT_EQ(log_->open, 1);
  EXPECT_EQ(log_->cursorSeq[0], 9);
  EXPECT_EQ(log_->seqCount[0], 10);
  EXPECT_EQ(log_->cursorEntry[0], 9);
  EXPECT_EQ(log_->cursorSeq[1], -1);
  EXPECT_EQ(log_->cursorEntry[2], -1);
  Settle();
  EXPECT_EQ(log_->jumping[0], 0);
  const MessageLogLayout& newest = log_->layouts[9];
  EXPECT_LE(newest.screenY + newest.frameH, 880.0f + 30.0f);
  EXPECT_LT(log_->scroll[0], 0.0f);
  EXPECT_EQ(log_->minScroll[0], log_->scroll[0]);
  EXPECT_FLOAT_EQ(log_->layouts[0].y, 65.0f);
  EXPECT_FLOAT_EQ(log_->layouts[1].y, 205.0f);
}

// Moves by one with their sounds, the wrap jump from the newest entry to the oldest, and a held
// key that stops at the newest instead.
TEST_F(BacklogScreen, CursorMovesAndTheWrapJump) {
  OpenBacklogScreen(log_.get(), nullptr);
  Settle();
  struct Step {
    int32_t pad;
    bool heldBefore;  // the key was already down in the frame before
    int32_t cursor;
  };
  const Step steps[] = {
      {10, false, 8}, {10, true, 7}, {11, false, 8}, {11, true, 9},
      {11, true, 9},   // held on the newest: stays
      {11, false, 0},  // a new press on the newest: the oldest
      {10, false, 9},  // and back before the oldest: the newest
  };
  int32_t before = 9;
  for (const Step& s : steps) {
    if (s.heldBefore) Frame({}, {s.pad});
    script_.sounds.clear();
    Frame({s.pad}, {s.pad});
    EXPECT_EQ(Cursor(), s.cursor) << s.pad << " from " << before;
    EXPECT_EQ(log_->cursorEntry[0], s.cursor);
    EXPECT_EQ(script_.sounds, before == s.cursor ? std::vector<int32_t>{} : std::vector<int32_t>{1004});
    before = s.cursor;
    Settle();
  }
}

TEST_F(BacklogScreen, PageMovesStepThroughTheColumn) {
  OpenBacklogScreen(log_.get(), nullptr);
  Settle();
  Frame({8});  // a page towards older entries
  const int32_t afterOlder = Cursor();
  EXPECT_LT(afterOlder, 9);
  EXPECT_GT(afterOlder, 0);
  EXPECT_EQ(log_->lastDir, 10);
  Settle();
  Frame({8});
  Settle();
  EXPECT_LT(Cursor(), afterOlder);
  for (int32_t i = 0; i < 10 && Cursor() > 0; ++i) {
    Frame({8});
    Settle();
  }
  EXPECT_EQ(Cursor(), 0);
  // A page towards newer entries from the oldest moves down the column, and at the newest the
  // column jumps back to the top.
  Frame({9});
  EXPECT_GT(Cursor(), 0);
  for (int32_t i = 0; i < 12 && Cursor() < 9; ++i) {
    Frame({9});
    Settle();
  }
  EXPECT_EQ(Cursor(), 9);
  Frame({9});
  EXPECT_EQ(Cursor(), 0);
  Settle();
  EXPECT_EQ(log_->scroll[0], 0.0f);
}

// A tab of one entry takes no move, no page and no voice; the voice key plays an entry's voice
// code in tab 0's group and does nothing on an entry without one.
TEST_F(BacklogScreen, SingleEntryTabAndTheVoiceKey) {
  // One system notice for tab 1, with a voice id it may not play.
  MessageLogEntry& notice = log_->entries[kBacklogEntries];
  std::strcpy(notice.text, "notice");
  notice.kind = 3;
  notice.voice = 5;
  notice.textLength = 6;
  log_->pendingCount = 1;
  BacklogPushEntry(log_.get());
  ASSERT_EQ(log_->count, 11);
  log_->entries[10].shown = 1;
  OpenBacklogScreen(log_.get(), nullptr);
  Settle();
  Frame({}, {}, {9});
  ASSERT_EQ(log_->tab, 1);
  script_.sounds.clear();
  for (int32_t pad : {8, 9, 10, 11}) Frame({pad});
  Frame({}, {}, {161});
  EXPECT_EQ(Cursor(), 0);
  EXPECT_TRUE(script_.sounds.empty());
  EXPECT_TRUE(script_.voices.empty());
  // Back to the messages: the entry with "#123V" plays 123, its neighbour nothing.
  Frame({}, {}, {8});
  ASSERT_EQ(log_->tab, 0);
  for (int32_t i = 0; i < 6; ++i) Frame({10}), Settle();
  ASSERT_EQ(Cursor(), 3);
  Frame({}, {}, {161});
  EXPECT_EQ(script_.voices, (std::vector<std::pair<int32_t, uint32_t>>{{123, 0x101u}}));
  EXPECT_EQ(log_->layouts[3].shownLength, static_cast<int32_t>(std::strlen(log_->entries[3].text)));
  Frame({10});
  Frame({}, {}, {161});
  EXPECT_EQ(script_.voices.size(), 1u);
  // Its guide is drawn at half alpha.
  RecordingCanvas2D canvas;
  BacklogScreenDraw(log_.get());
  bool found = false;
  for (const auto& op : canvas.Of('t'))
    if (op.text == ":播放語音") {
      found = true;
      EXPECT_FLOAT_EQ(op.alpha, 0.5f);
    }
  EXPECT_TRUE(found);
}

TEST_F(BacklogScreen, TabKeysCycleBothWays) {
  OpenBacklogScreen(log_.get(), nullptr);
  struct Step {
    int32_t action, tab;
  };
  for (const Step& s : {Step{9, 1}, Step{9, 2}, Step{9, 0}, Step{8, 2}, Step{8, 1}, Step{8, 0}}) {
    script_.sounds.clear();
    Frame({}, {}, {s.action});
    EXPECT_EQ(log_->tab, s.tab);
    EXPECT_EQ(script_.sounds, std::vector<int32_t>{1881});
  }
}

// Action 101 asks to close; the close gives back both pictures, the blurred background and the
// capture through the deferred release.
TEST_F(BacklogScreen, CloseReleasesItsPictures) {
  auto context = std::make_unique<GameContext>();
  auto textures = std::make_unique<CTexMgr_Y>();
  context->textures = textures.get();
  OpenBacklogScreen(log_.get(), context.get());
  log_->menuTex = 5;
  log_->winTex = 6;
  GetMenusArea().backlog.captureSlot = 7;
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(Frame({}, {}, {101}), 1);
  DeferredReleases releases;
  script_.sounds.clear();
  CloseBacklogScreen(log_.get());
  std::vector<int32_t> slots = releases.TextureSlots();
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(log_->menuTex, -1);
  EXPECT_EQ(log_->winTex, -1);
  EXPECT_EQ(GetMenusArea().backlog.captureSlot, -1);
  EXPECT_EQ(GetMenusArea().backlog.background.levels, -1);
  EXPECT_EQ(log_->open, 0);
  EXPECT_EQ(script_.sounds, std::vector<int32_t>{1000});
  releases.Clear();
}

// A save's text may hold anything: the voice scan stays inside the entry and logs a byte that
// starts no character.
TEST_F(BacklogScreen, VoiceScanStaysInsideAHostileEntry) {
  MessageLogEntry& e = log_->entries[0];
  std::memset(e.text, '#', sizeof e.text);  // no terminator
  e.kind = 0;
  BacklogScanVoiceCode(log_.get(), 0);
  EXPECT_LE(log_->layouts[0].shownLength, kBacklogTextBytes);
  e.kind = 2;
  e.textLength = 1 << 30;
  std::memset(e.text, 0xE3, sizeof e.text);
  BacklogScanVoiceCode(log_.get(), 0);
  EXPECT_LE(log_->layouts[0].shownLength, kBacklogTextBytes);
  std::strcpy(e.text, "\x80#-12V");
  e.kind = 1;
  e.voice = -1;
  BacklogScanVoiceCode(log_.get(), 0);
  EXPECT_EQ(e.voice, -1);  // negative: no voice
}

// The scene reaches the screen through its hooks: the open request makes the log the scene's
// menu, the type-2 step runs it, and its release closes it.
TEST_F(BacklogScreen, SceneHooksOpenStepAndClose) {
  const SceneTickHooks tick = GetSceneTickHooks();
  const SceneHooks scene = GetSceneHooks();
  const auto open = GetFieldControlHooks().openActPictureMenu;
  const BacklogScreenServices services = GetMenusArea().backlogServices;
  GetSceneTickHooks().menuSteps[1] = nullptr;
  InstallBacklogScreen();
  InstallBacklogScreen();  // a second install changes nothing
  GetMenusArea().backlogServices = services;
  auto game = std::make_unique<GameScene>();
  BacklogClear(&game->messageLog);
  AddBacklogMessage(&game->messageLog, "", "hello", 0);
  ASSERT_NE(GetFieldControlHooks().openActPictureMenu, nullptr);
  GetFieldControlHooks().openActPictureMenu(game.get());
  EXPECT_EQ(game->menuHandle, &game->messageLog);
  EXPECT_EQ(game->messageLog.open, 1);
  // The backlog owns type 2 only.
  EXPECT_EQ(GetSceneTickHooks().menuSteps[1], nullptr);
  ASSERT_NE(GetFrontEndArea().backlogPass, nullptr);
  script_.pressed = {101};
  EXPECT_TRUE(GetSceneTickHooks().menuSteps[2](game.get(), 2, 0, 1.0f));
  GetSceneHooks().releaseMenus[2](game.get(), 2, game->menuHandle);
  EXPECT_EQ(game->messageLog.open, 0);
  GetSceneTickHooks() = tick;
  GetSceneHooks() = scene;
  GetFrontEndArea().backlogPass = nullptr;
  GetFieldControlHooks().openActPictureMenu = open;
}

// One frame of the screen as the 2D canvas records it.
TEST_F(BacklogScreen, OneFrameDrawList) {
  OpenBacklogScreen(log_.get(), nullptr);
  log_->menuTex = 20;
  log_->winTex = 21;
  log_->blackTex = 22;
  Settle();
  RecordingCanvas2D canvas;
  canvas.Size(20, 2048, 2048);
  canvas.Size(21, 512, 1024);
  canvas.Size(22, 32, 32);
  BacklogScreenDraw(log_.get());
  EXPECT_TRUE(MatchesGolden(std::string(VELMARCH_BACKLOG_GOLDEN) + "/frame.txt", canvas.Text()));
  log_->menuTex = log_->winTex = log_->blackTex = -1;
}

}  // namespace
}  // namespace backlog_screen_test
