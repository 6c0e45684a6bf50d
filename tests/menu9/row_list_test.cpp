// The row list base: navigation with wrap on fresh presses only, disabled rows, paging, groups,
// the scroll that keeps a row of context, the wheel, the button messages and the cursor sound.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "menu9/arrows_bars.h"
#include "menu9/menu9_focus.h"
#include "menu9/row_list.h"
#include "platform/input.h"
#include "sound/sound.h"
#include "support/menu9_harness.h"
#include "support/sound_trace.h"

namespace {

class TestList : public CMenu9RowListBaseObj {
 public:
  bool IsRowDisabled(int32_t row) override { return disabled.count(row) != 0; }
  int32_t RowGroup(int32_t row) override { return groupSize > 0 ? row / groupSize : row; }
  std::set<int32_t> disabled;
  int32_t groupSize = 0;
};

struct ListFixture {
  explicit ListFixture(int32_t rows, int32_t visible = 5) {  // NOLINT
    list = new TestList();
    list->rowCount = rows;
    list->rowWidth = 300.0f;
    list->rowHeight = 40.0f;
    list->JumpSize(300.0f, 40.0f * static_cast<float>(visible));
    list->listener = &listener;
    list->slideDuration = 0.0f;
    Menu9AppendChild(h.system()->layers[1], list);
  }
  void Start(int32_t cursor = 0) {
    list->cursor = cursor;
    list->OpenTree(true, false, true, 0);
    Menu9PushInputFocus(list, false);
    h.Frame();  // the focus is read from the frame after the push
    listener.messages.clear();
  }
  Menu9ProbeNode listener{"listener"};  // outlives the harness's tree
  Menu9Harness h;
  TestList* list = nullptr;
};

// 'n' next, 'p' previous, 'f' page forward, 'b' page back: a fresh press; upper case the same
// action auto-repeating while held since the last frame; '3' holds page back, '2' page forward,
// '1' next without a repeat this frame.
MenuInputFrame Press(char key) {
  static const std::string keys = "bfpn";
  MenuInputFrame f;
  if (key >= '1' && key <= '3') {
    f.held = {key == '1' ? 11 : key == '2' ? 9 : 8};
    return f;
  }
  const size_t at = keys.find(static_cast<char>(std::tolower(key)));
  const int32_t slot = 8 + static_cast<int32_t>(at);
  f.repeated = {slot};
  f.held = {slot};
  return f;
}

}  // namespace

// Each case starts with the cursor on a row and plays presses; a held press never wraps.
TEST(RowList, NavigationTable) {
  struct Case {
    const char* name;
    int32_t rows, visible, start;
    std::set<int32_t> disabled;
    const char* presses;  // a '.' is a frame without input (the held state is forgotten)
    int32_t cursor;
  } cases[] = {
      {"down wraps on a fresh press", 6, 5, 5, {}, "n", 0},
      {"held down stops on the last row", 6, 5, 4, {}, "nN", 5},
      {"held down on the last row stays", 6, 5, 5, {}, "1N", 5},
      {"up wraps on a fresh press", 6, 5, 0, {}, "p", 5},
      {"held up stops on row 0", 6, 5, 1, {}, "pP", 0},
      {"down skips disabled rows", 8, 5, 1, {2, 3}, "n", 4},
      {"up skips disabled rows", 8, 5, 4, {2, 3}, "p", 1},
      {"wrap lands on the first enabled row", 6, 5, 5, {0, 1}, "n", 2},
      {"page forward moves visible - 1", 30, 10, 0, {}, "f", 9},
      {"page forward stops at the last row", 12, 10, 5, {}, "f", 11},
      {"page forward on the last row wraps", 12, 10, 11, {}, "f", 0},
      {"held page forward on the last row stays", 12, 10, 11, {}, "2F", 11},
      {"page back moves visible - 1", 30, 10, 20, {}, "b", 11},
      {"page back on row 0 wraps", 12, 10, 0, {}, "b", 11},
      {"held page back on row 0 stays", 12, 10, 0, {}, "3B", 0},
      {"page forward over disabled rows", 30, 10, 0, {8, 9}, "f", 7},
      {"all rows disabled stays bounded", 4, 5, 1, {0, 1, 2, 3}, "n", 0},
  };
  for (const Case& c : cases) {
    ListFixture fx(c.rows, c.visible);
    fx.list->disabled = c.disabled;
    fx.Start(c.start);
    for (const char* p = c.presses; *p; ++p) fx.h.Frame(*p == '.' ? MenuInputFrame{} : Press(*p));
    EXPECT_EQ(fx.list->cursor, c.cursor) << c.name;
  }
}

// Twenty rows with five visible: the view keeps one row of context around the cursor.
TEST(RowList, ScrollKeepsOneRowOfContext) {
  ListFixture fx(20, 5);
  fx.Start();
  for (int32_t i = 0; i < 4; ++i) fx.h.Frame(Press(i == 0 ? 'n' : 'N'));
  EXPECT_EQ(fx.list->cursor, 4);
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 1.0f);
  fx.h.Frames(4);  // the glide of three units has ended
  EXPECT_FLOAT_EQ(fx.list->scroll.current, 1.0f);
  fx.h.Frame(Press('p'));
  fx.h.Frame(Press('P'));
  fx.h.Frame(Press('P'));
  fx.h.Frame(Press('P'));
  EXPECT_EQ(fx.list->cursor, 0);
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 0.0f);
  fx.h.Frame();
  fx.h.Frame(Press('p'));  // a fresh press wraps to the last row
  EXPECT_EQ(fx.list->cursor, 19);
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 15.0f);
  // The row that scrolled half into the top margin shows half faded.
  ListFixture half(20, 5);
  half.list->margins[1] = 40.0f;
  half.list->scroll.current = 0.5f;
  half.list->absY = 100.0f;
  Menu9RowParams p{};
  half.list->GetRowParamsPlain(&p, 0);
  EXPECT_FLOAT_EQ(p.visibility, 0.5f);
}

// Holding binding 152 with group jumps on: down goes to the next group's first row, up to the
// first row of the current group, or of the previous one from there.
TEST(RowList, GroupJumpsWhileTheBindingIsHeld) {
  ListFixture fx(10, 5);
  fx.list->groupJump = 0;
  fx.list->groupSize = 3;  // groups 0-2, 3-5, 6-8, 9
  fx.Start(1);
  auto grouped = [](char key) {
    MenuInputFrame f = Press(key);
    f.actions = {kMenu9GroupJumpBinding};
    return f;
  };
  fx.h.Frame(grouped('n'));
  EXPECT_EQ(fx.list->cursor, 3);
  fx.h.Frame();
  fx.h.Frame(Press('n'));
  EXPECT_EQ(fx.list->cursor, 4);
  fx.h.Frame();
  fx.h.Frame(grouped('p'));
  EXPECT_EQ(fx.list->cursor, 3);
  fx.h.Frame();
  fx.h.Frame(grouped('p'));
  EXPECT_EQ(fx.list->cursor, 0);
  fx.list->groupJump = -1;  // off: the binding is only a key
  fx.h.Frame();
  fx.h.Frame(grouped('n'));
  EXPECT_EQ(fx.list->cursor, 1);
}

// The wheel scrolls the view one row; the cursor follows when it would leave the view.
TEST(RowList, TheWheelScrollsAndTheCursorFollows) {
  ListFixture fx(20, 5);
  fx.Start(2);
  MenuInputFrame down;
  down.wheel = -1;
  down.pointerMode = 1;
  fx.h.Frame(down);
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 1.0f);
  EXPECT_EQ(fx.list->cursor, 2);
  fx.listener.messages.clear();
  fx.h.Frame(down);  // row 2 would be the top row: the cursor steps down
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 2.0f);
  EXPECT_EQ(fx.list->cursor, 3);
  ASSERT_FALSE(fx.listener.messages.empty());
  EXPECT_EQ(fx.listener.messages[0].code, kMenu9MsgCursorMoved);
  EXPECT_EQ(fx.listener.messages[0].payload.values[0], 3);
  EXPECT_EQ(fx.listener.messages[0].payload.values[1], 2);
  MenuInputFrame up = down;
  up.wheel = 1;
  fx.h.Frame(up);
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 1.0f);
  EXPECT_EQ(fx.list->cursor, 3);
  down.pointerMode = 0;  // a held pointer is over nothing: the wheel does nothing
  fx.h.Frame(down);
  EXPECT_FLOAT_EQ(fx.list->scroll.to, 1.0f);
}

// Every button event reaches the listener with the cursor as its payload.
TEST(RowList, ButtonsSendTheirMessagesWithTheCursor) {
  struct Case {
    MenuInputFrame input;
    bool paging;
    int32_t code;
  };
  auto actions = [](int32_t a) {
    MenuInputFrame f;
    f.actions = {a};
    return f;
  };
  auto trigger = [](int32_t slot) {
    MenuInputFrame f;
    f.triggered = {slot};
    return f;
  };
  const Case cases[] = {
      {actions(100), true, 4}, {actions(101), true, 5},  {trigger(2), true, 6},     {trigger(1), true, 7},
      {actions(11), true, 8},  {actions(10), true, 9},   {actions(9), false, 10},   {actions(8), false, 11},
  };
  for (const Case& c : cases) {
    ListFixture fx(6, 5);
    fx.list->pagingEnabled = c.paging ? 1 : 0;
    fx.list->nextAction = fx.list->previousAction = 30;  // free the directions for 8 and 9
    fx.Start(2);
    fx.h.Frame(c.input);
    ASSERT_FALSE(fx.listener.messages.empty()) << c.code;
    EXPECT_EQ(fx.listener.messages.back().code, c.code);
    EXPECT_EQ(fx.listener.messages.back().payload.values[0], 2) << c.code;
  }
  // Directions that are not the list's own: 12 up, 13 down, 14 left, 15 right.
  const struct {
    int32_t slot, code;
  } directions[] = {{10, 12}, {11, 13}, {8, 14}, {9, 15}};
  for (const auto& d : directions) {
    ListFixture fx(6, 5);
    fx.list->nextAction = fx.list->previousAction = fx.list->pageForwardAction = fx.list->pageBackAction = 30;
    fx.Start(2);
    MenuInputFrame f;
    f.repeated = {d.slot};
    fx.h.Frame(f);
    ASSERT_FALSE(fx.listener.messages.empty()) << d.code;
    EXPECT_EQ(fx.listener.messages.back().code, d.code);
  }
}

// One row: a fresh down "moves" to the same row; pointer activity sends 17; an input-capturing
// listener gets decide with an empty payload every frame and the cursor stays.
TEST(RowList, OneRowPointerAndInputCapture) {
  {
    ListFixture fx(1, 5);
    fx.Start();
    fx.h.Frame(Press('n'));
    ASSERT_EQ(fx.listener.messages.size(), 1u);
    EXPECT_EQ(fx.listener.messages[0].code, kMenu9MsgCursorMoved);
    EXPECT_EQ(fx.listener.messages[0].payload.values[0], 0);
    EXPECT_EQ(fx.listener.messages[0].payload.values[1], 0);
    MenuInputFrame moved;
    moved.mouseX = 50;
    moved.mouseY = 60;
    fx.h.Frame(moved);
    ASSERT_EQ(fx.listener.messages.size(), 2u);
    EXPECT_EQ(fx.listener.messages[1].code, kMenu9MsgPointer);
  }
  ListFixture fx(6, 5);
  fx.Start(2);
  fx.listener.inputCapture = 1;
  fx.h.Frame(Press('n'));
  fx.h.Frame(Press('n'));
  ASSERT_EQ(fx.listener.messages.size(), 2u);
  for (const auto& m : fx.listener.messages) {
    EXPECT_EQ(m.code, kMenu9MsgDecide);
    EXPECT_EQ(m.payload.values[0], 0);
  }
  EXPECT_EQ(fx.list->cursor, 2);
}

// The cursor sound: a move between two different rows, or a digit change.
TEST(RowList, CursorSoundOnlyForARealMove) {
  const struct {
    int32_t code, a, b;
    bool plays;
  } cases[] = {{1, 1, 0, true}, {1, 0, 0, false}, {1, -1, 0, false}, {1, 2, -1, false},
               {2, 1, 0, true}, {2, -1, 0, true}, {2, 3, 3, false},  {4, 1, 0, false}};
  Menu9Harness h;
  SoundTraceEngine engine;
  for (const auto& c : cases) {
    const size_t before = Menu9Harness::Sounds(kSoundCallPlaySE3D).size();
    Menu9PlayCursorSe(c.code, Menu9Payload{{c.a, c.b}});
    const auto after = Menu9Harness::Sounds(kSoundCallPlaySE3D);
    ASSERT_EQ(after.size() - before, c.plays ? 1u : 0u) << c.code << " " << c.a << " " << c.b;
    if (c.plays) {
      EXPECT_EQ(after.back().args[0], 1001);
    }
  }
}

// The arrow child follows the cursor row and the scroll bar shows the visible part.
TEST(RowList, ArrowAndScrollBarChildrenFollowTheList) {
  ListFixture fx(20, 5);
  fx.list->arrowKind = kMenu9ClassArrow2;
  fx.list->scrollBarKind = kMenu9ClassScrollBar2;
  fx.list->margins[0] = 64.0f;
  fx.Start();
  ASSERT_NE(fx.list->arrow, nullptr);
  ASSERT_NE(fx.list->scrollBar, nullptr);
  EXPECT_EQ(fx.list->arrow->classId, kMenu9ClassArrow2);
  fx.h.Frame(Press('p'));  // to row 19
  fx.h.Frames(6);
  EXPECT_FLOAT_EQ(fx.list->scrollBar->first, 15.0f);
  EXPECT_FLOAT_EQ(fx.list->scrollBar->last, 20.0f);
  float x = 0.0f, y = 0.0f;
  fx.list->CursorArrowPos(&x, &y);
  EXPECT_FLOAT_EQ(x, 48.0f);
  EXPECT_FLOAT_EQ(y, (19.0f - 15.0f + 0.5f) * 40.0f);
  EXPECT_FLOAT_EQ(fx.list->arrow->y, y - 0.5f * 63.0f);
}

// A point over a visible row moves the cursor there and reports it.
TEST(RowList, PointingAtARowMovesTheCursor) {
  ListFixture fx(6, 5);
  fx.list->disabled = {3};
  fx.Start();
  const float rowTop = fx.list->absY;
  EXPECT_TRUE(Menu9PointListRow(fx.list, fx.list->absX + 10.0f, rowTop + 2.5f * 40.0f));
  EXPECT_EQ(fx.list->cursor, 2);
  ASSERT_EQ(fx.listener.messages.size(), 1u);
  EXPECT_EQ(fx.listener.messages[0].payload.values[0], 2);
  EXPECT_FALSE(Menu9PointListRow(fx.list, fx.list->absX + 10.0f, rowTop + 3.5f * 40.0f));  // disabled
  EXPECT_FALSE(Menu9PointListRow(fx.list, fx.list->absX - 10.0f, rowTop + 10.0f));
  EXPECT_EQ(fx.list->cursor, 2);
}

// Closing a screen-root list leaves its cursor in the ring entry.
TEST(RowList, CloseLeavesTheCursorAsTheResult) {
  ListFixture fx(6, 5);
  Menu9ScreenEntry entry{};
  entry.resultCode = 7;
  fx.list->ringEntry = &entry;
  fx.Start(3);
  EXPECT_TRUE(fx.list->Close(0, kMenu9CloseNone));
  EXPECT_EQ(entry.resultCode, 0);
  EXPECT_EQ(entry.resultValue, 3);
  fx.list->ringEntry = nullptr;
}
