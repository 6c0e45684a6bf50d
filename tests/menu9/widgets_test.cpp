// Windows, tab windows, scroll bars and the drum roll.
#include <gtest/gtest.h>

#include <vector>

#include "menu9/arrows_bars.h"
#include "menu9/drum_roll.h"
#include "menu9/menu9_focus.h"
#include "menu9/windows.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "support/menu9_harness.h"

namespace widgets_test {
namespace {

template <typename Node>
Node* Shown(Menu9Harness& h, Node* node) {
  Menu9AppendChild(h.system()->layers[1], node);
  node->slideDuration = 0.0f;
  node->OpenTree(true, true, true, 0);
  return node;
}

}  // namespace

// A two-line text at size 38 with margins of 20: 2 x 38 + 40 = 116 high, at least 80 wide.
TEST(Menu9Window, FitToTextSizesTheWindow) {
  Menu9Harness h;
  CMenu9WindowObj2 w(2);
  for (float& m : w.margins) m = 20.0f;
  w.SetText("ab\ncd");
  EXPECT_FLOAT_EQ(w.textHeight, 76.0f);
  w.FitToText(0.0f);
  EXPECT_FLOAT_EQ(w.height, 116.0f);
  EXPECT_FLOAT_EQ(w.width, 80.0f);
  w.SetText(nullptr);
  EXPECT_FLOAT_EQ(w.textHeight, 0.0f);
  w.FitToText(0.0f);  // nothing to fit: the size stays
  EXPECT_FLOAT_EQ(w.height, 116.0f);
  w.SetText("x");
  w.FitToText(2000.0f);  // a minimum past the screen: the range is 1080 to 2000
  EXPECT_FLOAT_EQ(w.height, 1080.0f);
}

// SetTab(2) of four: tab 2 widens from 104 to 132 over three units on the ease-out curve, and
// the tabs after it move right by the same 28; a ninth tab is refused.
TEST(Menu9TabWindow, SelectingATabWidensItAndShiftsTheRest) {
  Menu9Harness h;
  CMenu9TabWindowObj1 tabs;
  for (int32_t code : {1, 2, 3, 4}) EXPECT_GE(tabs.AddTab(code), 0);
  tabs.LayoutTabs(0.0f);
  const float x3 = tabs.tabs[3].x, x1 = tabs.tabs[1].x;
  tabs.SetTab(2);
  for (int32_t unit = 1; unit <= 3; ++unit) {
    tabs.LayoutTabs(1.0f);
    const float eased = Menu9Ease(static_cast<float>(unit) / 3.0f, 3, false);
    EXPECT_NEAR(tabs.tabs[2].width, 104.0f + 28.0f * eased, 1e-3f) << unit;
    EXPECT_NEAR(tabs.tabs[3].x - x3, 28.0f * eased, 1e-3f) << unit;
    EXPECT_FLOAT_EQ(tabs.tabs[1].x, x1) << unit;
  }
  EXPECT_FLOAT_EQ(tabs.tabs[2].width, 132.0f);
  EXPECT_FLOAT_EQ(tabs.tabs[2].height, 60.0f);
  for (int32_t code : {5, 6, 7, 8}) EXPECT_GE(tabs.AddTab(code), 0);
  EXPECT_EQ(tabs.AddTab(9), -1);
  EXPECT_EQ(tabs.tabCount, 8);
}

// The shoulder glyphs: key or pad glyphs of bindings 9 and 8 by the glyph family;
// none with a single tab.
TEST(Menu9TabWindow, ShoulderGlyphsFollowTheGlyphFamily) {
  Menu9Harness h;
  auto* tabs = Shown(h, new CMenu9TabWindowObj1());
  tabs->JumpSize(800.0f, 400.0f);
  tabs->glyphMode = 2;
  tabs->AddTab(1);
  auto glyphs = [&](char kind) {
    std::vector<int32_t> codes;
    for (const auto& c : h.canvas().calls)
      if (c.kind == kind) codes.push_back(c.a);
    return codes;
  };
  MenuInputFrame keys;
  keys.glyphFamily = 4;
  h.Frame(keys);
  EXPECT_TRUE(glyphs('k').empty());
  EXPECT_TRUE(glyphs('p').empty());
  tabs->AddTab(2);
  h.Frame(keys);
  EXPECT_EQ(glyphs('k'), (std::vector<int32_t>{ActionBindingsKey1(9), ActionBindingsKey1(8)}));
  MenuInputFrame pad;
  pad.glyphFamily = 1;
  h.Frame(pad);
  // The pad slots the two actions are bound to (the left and right shoulders by default), not
  // the action numbers read as slots (the d-pad's right and left).
  EXPECT_EQ(glyphs('p'), (std::vector<int32_t>{ActionBindingsPadSlot(9), ActionBindingsPadSlot(8)}));
  EXPECT_EQ(glyphs('p'), (std::vector<int32_t>{4, 5}));
  tabs->glyphMode = 0;
  h.Frame(pad);
  EXPECT_TRUE(glyphs('p').empty());
}

// The scroll bar keeps its range in order and within the rows; with every row shown it is not
// drawn.
TEST(Menu9ScrollBar, RangeAndVisibility) {
  Menu9Harness h;
  auto* bar = Shown(h, new CMenu9ScrollBarObj2());
  bar->JumpSize(32.0f, 400.0f);
  bar->SetRange(10.0f, 7.0f, 4.0f);
  EXPECT_FLOAT_EQ(bar->first, 4.0f);
  EXPECT_FLOAT_EQ(bar->last, 7.0f);
  bar->SetRange(20.0f, -3.0f, 40.0f);
  EXPECT_FLOAT_EQ(bar->first, 0.0f);
  EXPECT_FLOAT_EQ(bar->last, 20.0f);
  h.Frame();
  EXPECT_TRUE(h.canvas().quads.empty());  // all rows shown
  bar->SetRange(20.0f, 3.0f, 8.0f);
  h.Frame();
  ASSERT_EQ(h.canvas().quads.size(), 1u);
  // Track and thumb in one call: the thumb's top at 3/20 of the track.
  const auto& v = h.canvas().quads[0].vertices;
  ASSERT_EQ(v.size(), 36u);
  EXPECT_NEAR(v[18].y, bar->absY + 3.0f / 20.0f * 400.0f, 1e-3f);
}

struct DrumFixture {
  DrumFixture() {
    roll = new CMenu9DrumRollObj();
    roll->Setup();
    roll->SetRange(250, 1);  // either order
    roll->listener = &owner;
    roll->focusOwner = roll;
    Menu9AppendChild(h.system()->layers[1], roll);
    roll->slideDuration = 0.0f;
    roll->OpenTree(true, true, true, 0);
    Menu9PushInputFocus(roll, true);
    h.Frame();
    owner.messages.clear();
  }
  void Press(int32_t direction) {
    MenuInputFrame f;
    f.repeated = {direction};
    h.Frame(f);
  }
  Menu9ProbeNode owner{"owner"};
  Menu9Harness h;
  CMenu9DrumRollObj* roll = nullptr;
};

// Range 1-250: three places; left on the top place jumps to 250, right on the ones place to 1,
// up on the tens from 245 stops at 250; the wheel steps the selected place.
TEST(Menu9DrumRoll, EditsTheValueOnePlaceAtATime) {
  DrumFixture f;
  EXPECT_EQ(f.roll->topDigit, 2);
  EXPECT_EQ(f.roll->value, 1);
  f.Press(8);  // left: to the tens
  f.Press(8);  // to the hundreds
  EXPECT_EQ(f.roll->digit, 2);
  f.Press(8);  // past the top place: the maximum
  EXPECT_EQ(f.roll->value, 250);
  f.Press(9);
  f.Press(9);
  EXPECT_EQ(f.roll->digit, 0);
  f.Press(9);  // past the ones: the minimum
  EXPECT_EQ(f.roll->value, 1);
  f.roll->value = 245;
  f.roll->digit = 1;
  f.owner.messages.clear();
  f.Press(10);
  EXPECT_EQ(f.roll->value, 250);
  ASSERT_EQ(f.owner.messages.size(), 1u);
  EXPECT_EQ(f.owner.messages[0].code, kMenu9MsgValueChanged);
  EXPECT_EQ(f.owner.messages[0].payload.values[0], 250);
  EXPECT_EQ(f.owner.messages[0].payload.values[1], 245);
  f.Press(11);
  EXPECT_EQ(f.roll->value, 240);
  MenuInputFrame wheel;
  wheel.wheel = 1;
  f.h.Frame(wheel);
  EXPECT_EQ(f.roll->value, 250);
  wheel.wheel = -1;
  f.h.Frame(wheel);
  EXPECT_EQ(f.roll->value, 240);
  MenuInputFrame decide;
  decide.triggered = {12};
  f.h.Frame(decide);
  ASSERT_FALSE(f.owner.messages.empty());
  EXPECT_EQ(f.owner.messages.back().code, kMenu9MsgDecide);
  EXPECT_EQ(f.owner.messages.back().payload.values[0], 240);
}

// In mouse mode the roll makes four click regions (ids 0-3) in group 20 and a click on the decide
// region decides in the same frame.
TEST(Menu9DrumRoll, MouseRegionsDecideInTheSameFrame) {
  GetClickRegionRegistry().enabled = 1;
  {
    DrumFixture f;
    const auto& groups = GetClickRegionRegistry().groups;
    ASSERT_TRUE(groups.count(kMenu9DrumClickGroup));
    const ClickRegionGroup& g = groups.at(kMenu9DrumClickGroup);
    ASSERT_EQ(g.regions.size(), 4u);
    int32_t id = 0;
    for (const auto& [key, item] : g.regions) {
      EXPECT_EQ(key.id, id++);
      EXPECT_EQ(key.kind, 1);
    }
    EXPECT_TRUE(g.active);
    const MouseMenuItem decide = g.regions.at(MouseMenuItemID{2, 1});
    const ClickRegionRegistry& r = GetClickRegionRegistry();
    MenuInputFrame click;
    click.pointerMode = 1;
    click.mouseX = (decide.x + 4) * r.width / 1920;
    click.mouseY = (decide.y + 4) * r.height / 1080;
    f.h.Frame(click);
    f.owner.messages.clear();
    click.mouseButtons = {ActionBindingsKey1(100)};
    f.h.Frame(click);
    ASSERT_FALSE(f.owner.messages.empty());
    EXPECT_EQ(f.owner.messages.back().code, kMenu9MsgDecide);
    EXPECT_EQ(f.owner.messages.back().payload.values[0], 1);
  }
  ResetClickRegionRegistry();
}

// The top highlight follows the linked node's focus: lit over two units, dark again over two.
TEST(Menu9Window, TheHighlightFollowsTheLinkedFocus) {
  Menu9Harness h;
  auto* holder = Shown(h, new Menu9ProbeNode("holder"));
  auto* window = Shown(h, new CMenu9WindowObj1(2));
  window->focusOwner = holder;
  Menu9PushInputFocus(holder, false);
  h.Frame();
  EXPECT_NEAR(window->highlight.current, 0.5f, 1e-4f);
  h.Frame();
  EXPECT_FLOAT_EQ(window->highlight.current, 1.0f);
  Menu9PopInputFocus(holder);
  h.Frames(2);
  EXPECT_FLOAT_EQ(window->highlight.current, 0.0f);
}

// A list's arrow fades out over 2 units when the list loses the focus and back in over 8.
TEST(Menu9Arrow, FadesWithItsListsFocus) {
  Menu9Harness h;
  auto* list = Shown(h, new Menu9ProbeNode("list"));
  auto* other = Shown(h, new Menu9ProbeNode("other"));
  auto* arrow = new CMenu9SystemArrowObj1();
  Menu9AppendChild(list, arrow);
  arrow->slideDuration = 0.0f;
  arrow->OpenTree(true, true, true, 0);
  Menu9PushInputFocus(list, false);
  h.Frames(8);
  EXPECT_FLOAT_EQ(arrow->fade.current, 1.0f);
  Menu9PushInputFocus(other, false);
  h.Frame();
  EXPECT_NEAR(arrow->fade.current, 0.5f, 1e-4f);
  h.Frame();
  EXPECT_FLOAT_EQ(arrow->fade.current, 0.0f);
  Menu9PopInputFocus(other);
  h.Frames(7);
  EXPECT_LT(arrow->fade.current, 1.0f);
  h.Frame();
  EXPECT_FLOAT_EQ(arrow->fade.current, 1.0f);
}

}  // namespace widgets_test
