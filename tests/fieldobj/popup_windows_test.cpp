#include "fieldobj/popup_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/capture.h"
#include "support/hud_world.h"

namespace {

struct PopupWindows : testing::Test {
  HudWorld hud;
  void Frames(int32_t n, const char* prompt = nullptr, const char* second = nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      if (prompt) AddPopupText(3, prompt);
      if (second) AddPopupText(3, second);
      UpdatePopupWindows(hud.scene.get(), 1.0f);
    }
  }
  static const PopupWindow* Find(const char* text) {
    for (int32_t i = 0; i < PopupWindowCount(); ++i)
      if (std::string(PopupWindowAt(i)->text) == text) return PopupWindowAt(i);
    return nullptr;
  }
};

// The same window twice in one moment is one window; two frames later it is a second one, which
// waits until the first has ended.
TEST_F(PopupWindows, RepeatWithinTwoFramesIsOneWindow) {
  EXPECT_EQ(AddPopupWindow(1, 2, 5, 1), 1);
  EXPECT_EQ(AddPopupWindow(1, 2, 5, 1), 0);
  EXPECT_EQ(AddPopupWindow(1, 2, 6, 1), 1);  // another skill slot
  RemovePopupWindow(PopupWindowAt(1));
  Frames(1);
  EXPECT_EQ(AddPopupWindow(1, 2, 5, 1), 0);
  Frames(1);
  EXPECT_EQ(AddPopupWindow(1, 2, 5, 1), 1);
  Frames(50);
  EXPECT_FLOAT_EQ(PopupWindowAt(0)->age, 52.0f);
  EXPECT_FLOAT_EQ(PopupWindowAt(1)->age, 0.0f);
  Frames(38);  // the first ends at age 90; the second starts in that frame
  ASSERT_EQ(PopupWindowCount(), 1);
  EXPECT_FLOAT_EQ(PopupWindowAt(0)->age, 1.0f);
}

// A prompt requested every frame fades in over seven frames and never ends; ten frames after
// the last request it is gone.
TEST_F(PopupWindows, PromptStaysWhileRequested) {
  Frames(1, "Open");
  Frames(6, "Open");
  const PopupWindow* p = Find("Open");
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->slide, 7.0f);
  Frames(300, "Open");
  ASSERT_NE(Find("Open"), nullptr);
  EXPECT_GT(Find("Open")->alpha, 0.0f);
  // The last request held it at age 7 and that frame aged it to 8: 17 ends it.
  Frames(8);
  EXPECT_NE(Find("Open"), nullptr);
  Frames(1);
  EXPECT_EQ(Find("Open"), nullptr);
}

// Two prompts requested together take turns of 60 frames.
TEST_F(PopupWindows, PromptsTakeTurns) {
  std::string shown;
  for (int32_t frame = 0; frame < 300; ++frame) {
    Frames(1, "Talk", "Search");
    const PopupWindow* a = Find("Talk");
    const PopupWindow* b = Find("Search");
    ASSERT_TRUE(a && b);
    const char now = a->slide == 7.0f ? 'T' : b->slide == 7.0f ? 'S' : '-';
    if (shown.empty() || shown.back() != now) shown += now;
  }
  EXPECT_EQ(shown.substr(0, 6), "-T-S-T") << shown;
}

// While the scene is busy (an event) the side windows keep their age and show afterwards.
TEST_F(PopupWindows, SideWindowsWaitWhileTheSceneIsBusy) {
  AddPopupWindow(0, 1, -1, 0);
  Frames(3);
  hud.scene->byteFlags = 0x08;
  Frames(20);
  EXPECT_FLOAT_EQ(PopupWindowAt(0)->age, 5.0f);  // it aged until V fell to 0
  Frames(20);
  EXPECT_FLOAT_EQ(PopupWindowAt(0)->age, 5.0f);
  hud.scene->byteFlags = 0;
  Frames(2);
  EXPECT_FLOAT_EQ(PopupWindowAt(0)->age, 7.0f);
}

// The 129th popup is refused with 0 and no pool message.
TEST_F(PopupWindows, HundredTwentyNinthIsRefusedQuietly) {
  for (int32_t i = 0; i < kPopupCapacity; ++i) ASSERT_EQ(AddPopupWindow(0, i, -1, 0), 1);
  const std::string out = CaptureStdout([] {
    EXPECT_EQ(AddPopupWindow(0, 200, -1, 0), 0);
    EXPECT_EQ(AddPopupText(3, "x"), 0);
    EXPECT_EQ(AddCoopRequirementPopup(4), 0);
  });
  EXPECT_EQ(out, "");
}

// Fishing texts: an identical one not yet aged is the same; one that has aged is a new one.
TEST_F(PopupWindows, TimedTextRepeats) {
  EXPECT_EQ(AddPopupText(2, "Bite!"), 1);
  EXPECT_EQ(AddPopupText(2, "Bite!"), 0);
  Frames(1);
  EXPECT_EQ(AddPopupText(2, "Bite!"), 1);
}

// The side window's format is checked against what its sub-type passes: a level, a name, a
// name and a level; a format that takes anything else is shown as it stands, with a log.
TEST(SidePopupText, FormatMustTakeTheSubTypesValues) {
  struct Case {
    const char* format;
    int32_t subType;
    const char* shown;
    bool formatted;
  } cases[] = {
      {"Level %d!", 0, "Level 12!", true},       {"%-3d up", 0, "12  up", true},
      {"%s learned", 1, "Fire learned", true},   {"%s rose to %d", 2, "Fire rose to 12", true},
      {"100%% %s", 3, "100% Fire", true},        {"Level %s", 0, "Level %s", false},
      {"%s %s", 2, "%s %s", false},              {"%d", 1, "%d", false},
      {"%s%n", 1, "%s%n", false},                {"%*d", 0, "%*d", false},
      {"%ld", 0, "%ld", false},                  {"no value", 0, "no value", false},
      {"%s then %d and %d", 2, "%s then %d and %d", false},
  };
  for (const Case& c : cases) {
    char out[64];
    bool formatted = true;
    const std::string log = CaptureStdout([&] { formatted = FormatSidePopupText(out, sizeof out, c.format, c.subType, "Fire", 12); });
    EXPECT_STREQ(out, c.shown) << c.format;
    EXPECT_EQ(formatted, c.formatted) << c.format;
    EXPECT_EQ(log.empty(), c.formatted) << c.format;
  }
}

// A level-up window slides in from the right and draws its panel, title and message.
TEST_F(PopupWindows, LevelUpWindowDraws) {
  hud.rows.Set(144, {-500.0f, 200.0f, 1.0f, 0.0f});
  hud.scene->save.levelStatus[1].level = 12;
  AddPopupWindow(0, 1, -1, 0);
  Frames(7);
  hud.canvas.ops.clear();
  DrawPopupWindows(hud.scene.get());
  const auto panels = hud.canvas.Of('c');
  ASSERT_EQ(panels.size(), 1u);
  const float shift = (1.0f - std::sqrt(0.7f)) * 224.0f;
  EXPECT_NEAR(panels[0].rect[0], 1824.0f - 500.0f + 48.0f + shift, 1e-3f);
  EXPECT_NEAR(panels[0].alpha, 0.8f * std::sqrt(0.7f), 1e-5f);
  EXPECT_EQ(panels[0].colour, 0x32373Bu);
}

// A talk prompt draws its box and text over the field, but not over a menu screen opened over
// the field (the popups are drawn after the menus); it shows again once the menu has closed.
TEST_F(PopupWindows, PromptIsNotDrawnOverAMenuScreen) {
  hud.scene->status.hudOpacity = 1.0f;
  Frames(8, "Talk to Demo Villager");
  hud.canvas.ops.clear();
  DrawPopupWindows(hud.scene.get());
  EXPECT_EQ(hud.canvas.Of('f').size(), 1u);
  EXPECT_EQ(hud.canvas.Of('x').size(), 1u);
  int32_t menu = 0;
  hud.scene->menuHandle = &menu;
  Frames(3, "Talk to Demo Villager");
  hud.canvas.ops.clear();
  DrawPopupWindows(hud.scene.get());
  EXPECT_TRUE(hud.canvas.ops.empty());
  hud.scene->menuHandle = nullptr;
  Frames(1, "Talk to Demo Villager");
  hud.canvas.ops.clear();
  DrawPopupWindows(hud.scene.get());
  EXPECT_EQ(hud.canvas.Of('x').size(), 1u);
}

}  // namespace
