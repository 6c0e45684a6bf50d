#include <gtest/gtest.h>

#include <vector>

#include "platform/gesture.h"
#include "input_fixture.h"

namespace {

struct Seen {
  int32_t id, kind, key, source;
};
std::vector<Seen> g_events;

void RecordEvent(const ListMenuEvent* e) {
  g_events.push_back({e->id, e->kind, e->item ? e->item->key : -1, e->source});
}

struct DrawnRow {
  int32_t x, y, key;
  float edge;
  int32_t cursor;
};
std::vector<DrawnRow> g_rows;

void RecordRow(const ListMenuHeader*, const ListMenuRow* row, int32_t cursor, float) {
  g_rows.push_back({row->x, row->y, row->item ? row->item->key : -1, row->edge, cursor});
}

constexpr uint32_t kEast = 0x0008, kNorth = 0x0004;

class ListMenuTest : public InputLayerTest {
 protected:
  void SetUp() override {
    InputLayerTest::SetUp();
    GestureRecogniserInit(rec_);  // binds its list system
    g_events.clear();
    g_rows.clear();
  }
  void TearDown() override {
    ListMenuRelease(-1);
    InputLayerTest::TearDown();
  }

  // A taken list of `count` items (keys 100, 101, ...) showing `rows` rows of 32 units.
  ListMenu* Take(int32_t slot, int32_t count, int32_t rows, int32_t x = 100) {
    ListMenuReset(slot, true);
    ListMenu* l = ListMenuAt(slot);
    l->id = slot;
    l->x = x;
    l->y = 100;
    l->w = 400;
    l->h = rows * 32;
    l->acceptInput = 1;
    l->eventCallback = RecordEvent;
    l->decideBits = kEast;
    l->armBits = kNorth;
    std::vector<ListMenuItem> items(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) items[static_cast<size_t>(i)].key = 100 + i;
    ListMenuSetItems(slot, items.data(), count, 32, 32);
    return l;
  }

  // One tick with these pad buttons (XInput bits) held, `ms` after the last.
  void Tick(uint16_t buttons = 0, double ms = 16.0) {
    GetPadInput()->current.buttons = buttons;
    clock_.AdvanceMs(ms);
    ListMenuUpdate(-1);
  }

  void MoveMouse(int32_t x, int32_t y, bool left = false) {
    MouseInput* m = GetMouseInput();
    m->incoming.x = x;
    m->incoming.y = y;
    m->incoming.button[1] = left ? 1 : 0;
    MouseInputFrame();
  }

  int32_t Count(int32_t kind) const {
    int32_t n = 0;
    for (const Seen& e : g_events) n += e.kind == kind;
    return n;
  }

  GestureRecogniser rec_{};
};

TEST_F(ListMenuTest, AHeldDirectionRepeatsAfter200MsThenFifteenTimesASecond) {
  ListMenu* l = Take(0, 10, 4);
  ListMenuOpen(0, true);
  std::vector<int32_t> moves;
  for (int32_t tick = 0; tick < 45; ++tick) {
    const int32_t before = l->cursor;
    Tick(hal::kPadDown, 10.0);
    if (l->cursor != before) moves.push_back(tick);
  }
  EXPECT_EQ(moves, (std::vector<int32_t>{0, 21, 28, 35, 42}));
  EXPECT_EQ(l->cursor, 5);
  EXPECT_EQ(l->lastAction, kListByInput);
  // Released, the next press moves at once again.
  Tick(0, 10.0);
  Tick(hal::kPadDown, 10.0);
  EXPECT_EQ(l->cursor, 6);
}

TEST_F(ListMenuTest, TheEndsWrapUnlessTheListStopsThere) {
  struct Case {
    const char* name;
    uint8_t stop;
    uint16_t button;
    int32_t start;
    int32_t ticks;  // of 10 ms, the button held
    int32_t end;
  } cases[] = {
      {"down past the last row", 0, hal::kPadDown, 2, 1, 0},
      {"up past the first row", 0, hal::kPadUp, 0, 1, 2},
      {"held down, stopping", 1, hal::kPadDown, 0, 40, 2},
      {"fresh press at the end, stopping", 1, hal::kPadDown, 2, 1, 2},
      {"fresh press at the start, stopping", 1, hal::kPadUp, 0, 1, 0},
      {"page down at the last row", 0, hal::kPadRight, 2, 1, 0},
      {"page up at the first row, stopping", 1, hal::kPadLeft, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListMenu* l = Take(0, 3, 4);
    l->stopAtEnds = c.stop;
    ListMenuSetCursor(0, c.start, 1);
    ListMenuOpen(0, true);
    Tick();
    for (int32_t i = 0; i < c.ticks; ++i) Tick(c.button, 10.0);
    EXPECT_EQ(l->cursor, c.end);
    Tick();
  }
}

TEST_F(ListMenuTest, AnUnarmedListArmsOnTheFirstPressAndDecidesOnTheSecond) {
  ListMenu* l = Take(0, 5, 4);
  ListMenuSetCursor(0, 3, 1);
  g_events.clear();
  ListMenuOpen(0, false);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].kind, kListDisarmed);
  Tick(hal::kPadB);  // held when the list opened: not a press
  EXPECT_EQ(l->armed, 0);
  Tick();
  Tick(hal::kPadB);
  EXPECT_EQ(l->armed, 1);
  EXPECT_EQ(Count(kListArmed), 1);
  EXPECT_EQ(Count(kListDecided), 0);
  Tick();
  Tick(hal::kPadB);
  ASSERT_EQ(Count(kListDecided), 1);
  EXPECT_EQ(g_events.back().kind, kListDecided);
  EXPECT_EQ(g_events.back().key, 103);
  // The decide key does the same; the arm button only arms.
  Tick();
  HoldKey(13, 1);
  Tick();
  HoldKey(13, 2);
  EXPECT_EQ(Count(kListDecided), 2);
  l->armed = 0;
  Tick(hal::kPadY);
  EXPECT_EQ(l->armed, 1);
  EXPECT_EQ(Count(kListDecided), 2);
}

void ReleaseOnDecide(const ListMenuEvent* e) {
  RecordEvent(e);
  if (e->kind == kListDecided) ListMenuRelease(e->id);
}

TEST_F(ListMenuTest, AnOwnerMayReleaseItsListWhenItDecides) {
  ListMenu* l = Take(2, 5, 4);
  l->eventCallback = ReleaseOnDecide;
  ListMenuOpen(2, true);
  Tick();
  Tick(hal::kPadB);
  EXPECT_EQ(Count(kListDecided), 1);
  EXPECT_EQ(l->id, -1);
  EXPECT_EQ(l->items, nullptr);
  EXPECT_EQ(GetListMenuSystem().shown[0], nullptr);
  Tick(hal::kPadB);
  EXPECT_EQ(Count(kListDecided), 1);
}

TEST_F(ListMenuTest, TheWheelScrollsTheViewAndTheCursorFollowsOnlyAtTheMargins) {
  ListMenu* l = Take(0, 10, 4);
  ListMenuOpen(0, true);
  ListMenuSetCursor(0, 2, 1);
  Tick();
  ASSERT_EQ(l->topMargin, 1);
  ASSERT_EQ(l->bottomMargin, 2);
  struct Step {
    int32_t wheel;
    float scroll;
    int32_t cursor;
  } steps[] = {
      {-120, 1.0f, 2},  // towards the user: one row down, the cursor stays
      {-120, 2.0f, 3},  // the cursor would leave the rows inside the margins: it follows
      {120, 1.0f, 3},
      {120, 0.0f, 2},   // row 3 is past the bottom margin at the top of the list
      {120, 0.0f, 2},   // at the top already
  };
  for (const Step& s : steps) {
    GetMouseInput()->current.wheel = s.wheel;
    Tick();
    GetMouseInput()->current.wheel = 0;
    EXPECT_EQ(l->scroll, s.scroll);
    EXPECT_EQ(l->cursor, s.cursor);
  }
  EXPECT_GE(Count(kListScrolled), 4);
}

TEST_F(ListMenuTest, OnlyTheFrontListMovesAndHidingItBringsTheNextForward) {
  ListMenu* back = Take(0, 5, 4);
  ListMenu* front = Take(1, 5, 4);
  ListMenuOpen(0, true);
  ListMenuOpen(1, true);
  EXPECT_EQ(front->order, 0);
  EXPECT_EQ(back->order, 1);
  EXPECT_EQ(GetListMenuSystem().shown[0], front);
  Tick();
  Tick(hal::kPadDown);
  EXPECT_EQ(front->cursor, 1);
  EXPECT_EQ(back->cursor, 0);
  GetMouseInput()->current.wheel = -120;  // the wheel is input too
  Tick();
  GetMouseInput()->current.wheel = 0;
  EXPECT_EQ(back->scroll, 0.0f);
  EXPECT_EQ(front->scroll, 1.0f);
  EXPECT_EQ(front->cursor, 2);  // pulled along into the margins

  EXPECT_TRUE(ListMenuHide(1));
  EXPECT_FALSE(ListMenuHide(1));
  EXPECT_EQ(back->order, 0);
  EXPECT_EQ(front->order, -1);
  Tick();
  Tick(hal::kPadDown);
  EXPECT_EQ(back->cursor, 1);
  EXPECT_EQ(front->cursor, 2);

  // Shown again behind, then moved to the front.
  ListMenuSetOrder(1, 1);
  ListMenuOpen(1, true);
  EXPECT_EQ(front->order, 1);
  EXPECT_EQ(ListMenuSetOrder(1, 0), 1);
  EXPECT_EQ(front->order, 0);
  EXPECT_EQ(back->order, 1);
  EXPECT_FALSE(ListMenuShowAt(1, 0));
  // Bad slots and free slots are refused.
  EXPECT_FALSE(ListMenuOpen(4, true));
  EXPECT_FALSE(ListMenuOpen(2, true));
  EXPECT_EQ(ListMenuSetCursor(-1, 0, 1), -1);
  EXPECT_EQ(ListMenuRowAt(7, 0, 0), -1);
}

TEST_F(ListMenuTest, SetCursorByKeyTakesTheNearestRow) {
  ListMenu* l = Take(0, 5, 4);
  const int32_t keys[] = {5, 7, 5, 9, 7};
  for (int32_t i = 0; i < 5; ++i) l->items[i].key = keys[i];
  struct Case {
    int32_t start, value, how, expected;
  } cases[] = {
      {2, 7, 0, 1},   // forward at 4, backward at 1 is nearer
      {1, 9, 0, 3},   // only forward
      {3, 5, 0, 2},   // only backward
      {0, 5, 0, 0},   // the cursor's own row
      {2, 42, 0, 2},  // no row: the cursor stays
      {2, -3, 1, 0},
      {2, 99, 1, 4},
      {2, 3, 1, 3},
  };
  for (const Case& c : cases) {
    l->cursor = c.start;
    EXPECT_EQ(ListMenuSetCursor(0, c.value, c.how), c.expected) << c.start << " " << c.value;
  }
  EXPECT_EQ(ListMenuSetCursor(0, 1, 2), -1);
  l->armed = 0;
  g_events.clear();
  l->cursor = 0;
  ListMenuSetCursor(0, 2, 1);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].kind, kListArmed);
  EXPECT_EQ(g_events[1].kind, kListCursorMoved);
  EXPECT_EQ(g_events[1].source, kListByAnimation);
  EXPECT_EQ(ListMenuCursorItem(0), 2);
}

TEST_F(ListMenuTest, ACursorPlacedBeforeTheListOpensHolds) {
  ListMenu* l = Take(0, 30, 4);
  EXPECT_EQ(ListMenuSetCursor(0, 20, 1), 20);
  ListMenuOpen(0, true);
  EXPECT_EQ(l->scroll, 18.0f);  // row 20 shown with the bottom margin kept
  Tick();
  EXPECT_EQ(l->cursor, 20);
  EXPECT_EQ(l->scroll, 18.0f);
}

TEST_F(ListMenuTest, PagesJumpToTheMarginsFirstThenByAPage) {
  ListMenu* l = Take(0, 10, 4);
  ListMenuOpen(0, true);
  Tick();
  struct Step {
    uint16_t button;
    int32_t cursor;
  } steps[] = {
      {hal::kPadRight, 2},  // to the last row inside the margins
      {hal::kPadRight, 5},  // then a page (whole rows - 1)
      {hal::kPadLeft, 4},   // back to the first row inside the margins
      {hal::kPadLeft, 1},
      {hal::kPadLeft, 0},
      {hal::kPadLeft, 9},   // wraps from the first row
  };
  for (const Step& s : steps) {
    Tick(s.button);
    EXPECT_EQ(l->cursor, s.cursor);
    for (int i = 0; i < 8; ++i) Tick();  // the scroll animation settles
  }
  EXPECT_EQ(l->scroll, 6.0f);
}

TEST_F(ListMenuTest, ALoopingListNeverReachesItsEnds) {
  ListMenu* l = Take(0, 5, 4);
  l->looping = 1;
  ListMenuOpen(0, true);
  EXPECT_GT(l->virtualCount, 1000);
  g_events.clear();
  Tick();
  EXPECT_EQ(ListMenuCursorItem(0), 0);
  EXPECT_GT(l->cursor, 0);  // moved a whole number of cycles away from the start
  EXPECT_EQ(Count(kListCursorMoved), 0);
  Tick(hal::kPadUp);
  EXPECT_EQ(ListMenuCursorItem(0), 4);
  EXPECT_EQ(Count(kListCursorMoved), 1);
}

TEST_F(ListMenuTest, AnEmptyListIsDisarmedAndReportsNothingElse) {
  ListMenu* l = Take(0, 0, 4);
  l->rowCallback = RecordRow;
  ListMenuOpen(0, true);
  Tick();
  Tick(hal::kPadB);
  Tick(hal::kPadDown);
  EXPECT_EQ(l->armed, 0);
  EXPECT_EQ(ListMenuCursorItem(0), 0);
  EXPECT_EQ(ListMenuRowAt(0, 150, 120), -1);
  for (const Seen& e : g_events) EXPECT_TRUE(e.kind == kListArmed || e.kind == kListDisarmed) << e.kind;
  ListMenuDraw(0);
  EXPECT_TRUE(g_rows.empty());
}

TEST_F(ListMenuTest, RowsAreDrawnWhereTheScrollPutsThem) {
  ListMenu* l = Take(0, 10, 4);
  l->rowCallback = RecordRow;
  ListMenuSetCursor(0, 1, 1);
  ListMenuOpen(0, true);
  ListMenuDraw(-1);
  ASSERT_EQ(g_rows.size(), 4u);
  const int32_t ys[] = {100, 132, 164, 196};
  const float edges[] = {0.0f, 1.0f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_rows[i].y, ys[i]);
    EXPECT_EQ(g_rows[i].x, 100);
    EXPECT_EQ(g_rows[i].key, 100 + i);
    EXPECT_EQ(g_rows[i].edge, edges[i]);
    EXPECT_EQ(g_rows[i].cursor, i == 1);
  }
  EXPECT_EQ(ListMenuRowAt(0, 150, 170), 2);
  EXPECT_EQ(ListMenuRowAt(0, 150, 99), -1);
  l->hitSize = 16;  // only the middle half of a row
  EXPECT_EQ(ListMenuRowAt(0, 150, 165), -1);
  EXPECT_EQ(ListMenuRowAt(0, 150, 180), 2);
}

TEST_F(ListMenuTest, OnlyTheFrontListsRowsAnswerTheMouse) {
  SettingsWorkArea(GetSettings(), 1920, 1080);  // window pixels are layout units
  GetClickRegionRegistry().enabled = 1;
  GetMouseInput()->pointerMode = 1;
  ListMenu* back = Take(0, 5, 4, 600);
  ListMenu* front = Take(1, 5, 4, 100);
  back->rowCallback = RecordRow;
  front->rowCallback = RecordRow;
  ListMenuOpen(0, true);
  ListMenuOpen(1, true);
  Tick();

  MoveMouse(650, 170);  // over row 2 of the back list
  ListMenuDraw(-1);
  EXPECT_EQ(back->cursor, 0);
  EXPECT_EQ(front->cursor, 0);
  MoveMouse(150, 170);  // over row 2 of the front list
  ListMenuDraw(-1);
  EXPECT_EQ(front->cursor, 2);
  EXPECT_EQ(back->cursor, 0);
  EXPECT_TRUE(ClickRegionAnyActive());

  // A click chooses the row on the next tick; the left button is not the decide key meanwhile.
  g_events.clear();
  MoveMouse(150, 170, true);
  ListMenuDraw(-1);
  EXPECT_EQ(GetListMenuSystem().clickPending, 1);
  Tick();
  ASSERT_EQ(Count(kListDecided), 1);
  EXPECT_EQ(g_events.back().id, 1);
  EXPECT_EQ(g_events.back().key, 102);
  EXPECT_EQ(GetListMenuSystem().clickPending, 0);
  Tick();
  EXPECT_EQ(Count(kListDecided), 1);

  // Hiding drops the regions and the pointer.
  ListMenuHide(1);
  EXPECT_FALSE(ClickRegionAnyActive());
  EXPECT_EQ(GetMouseInput()->pointerMode, 0);
}

TEST_F(ListMenuTest, NewItemsOnAShownListKeepItsPlaceAndClearLater) {
  ListMenu* back = Take(0, 5, 4);
  ListMenu* front = Take(1, 5, 4);
  ListMenuOpen(0, true);
  ListMenuOpen(1, true);
  const ListMenuItem more[] = {{7, 0, nullptr}, {8, 0, nullptr}};
  ListMenuSetItems(0, more, 2, 0, 10);
  EXPECT_EQ(back->order, 1);
  EXPECT_EQ(front->order, 0);
  EXPECT_EQ(back->count, 2);
  EXPECT_EQ(back->virtualCount, 2);
  EXPECT_EQ(back->pitch, 1);
  EXPECT_EQ(back->lastAction, kListByAnimation);
  // A pending clear takes effect at the next update.
  back->clearPending = 1;
  Tick();
  EXPECT_EQ(back->count, 0);
  EXPECT_EQ(back->items, nullptr);
  ListMenuRelease(0);
  EXPECT_EQ(back->id, -1);
  EXPECT_EQ(front->order, 0);
  EXPECT_EQ(GetListMenuSystem().shown[1], nullptr);
}

}  // namespace
