// The key-item bar: its list in display order, the cursor's wrap over at least ten slots, use and
// examine queueing the item's event texts, use on a free-cursor target, the name pop-up and the
// scene's making and freeing of the bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "field/item_palette.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "support/pressed_actions.h"
#include "support/capture.h"
#include "support/sound_trace.h"
#include "table/free_cursor.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kLeft = 8, kRight = 9, kUse = 10, kLook = 11;

class ItemPaletteTest : public testing::Test {
 protected:
  ItemPaletteTest() {
    GameContext* c = context.get();
    ObjectChannelInit(c->objects.get());
    scene->context = c;
    c->scene = scene.get();
    entries.resize(kItemCount);
    details.resize(kItemCount);
    for (int32_t i = 0; i < kItemCount; ++i) entries[i].id = i;
    c->items->entries = entries.data();
    // Display order: 700, 650, 900 (key items), 300 (another type), 701 (key item, none held).
    int32_t r = 0;
    for (int32_t id : {700, 650, 900, 300, 701}) c->items->refs[r++] = ItemRef{&entries[id], id};
    for (int32_t id : {700, 650, 900, 701}) KeyItem(id);
    entries[300].type = 1;
    for (int32_t id : {700, 650, 900, 300}) scene->save.bag.count[id] = 1;
    c->gameFlags[kItemPaletteFlag] = 1;
  }
  ~ItemPaletteTest() override {
    MemFree(scene->itemPalette);
    ObjectChannelDestroy(context->objects.get());
  }
  void KeyItem(int32_t id) {
    ItemEntry& e = entries[id];
    e.type = kItemPaletteType;
    e.detailKind = 8;
    names.push_back("ev" + std::to_string(id));
    details[id].eventName = names.back().c_str();
    e.detail = &details[id];
    e.name = names.back().c_str();
  }
  void Step(const std::set<int32_t>& actions = {}) {
    keys.Press(actions);
    UpdateItemPalette(&palette, 1.0f);
    keys.Press({});
  }
  std::vector<std::string> Posted() const {
    const ObjectEventRing& ring = context->objects->ring;
    std::vector<std::string> out;
    for (int32_t i = 0, r = ring.read; i < ring.count; ++i, r = (r + 1) % kObjectEventRingSize)
      out.emplace_back(ring.texts[r]);
    return out;
  }
  std::vector<int32_t> Items() const { return {palette.items, palette.items + kItemPaletteSlots}; }

  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  std::vector<ItemEntry> entries;
  std::vector<ItemDetailC> details;
  std::deque<std::string> names;  // the entries point at these texts: a deque never moves them
  PressedActions keys;
  SoundTraceEngine sound;
  ItemPalette palette{};
};

std::vector<int32_t> Padded(std::vector<int32_t> ids) {
  ids.resize(kItemPaletteSlots, -1);
  return ids;
}

TEST_F(ItemPaletteTest, ListFollowsDisplayOrderAndTheBag) {
  InitItemPalette(&palette, scene.get());
  EXPECT_EQ(Items(), Padded({700, 650, 900}));
  // The last one of an id used up: it leaves on the next refresh and the rest move forward; a
  // newly held key item joins at the end.
  scene->save.bag.count[650] = 0;
  scene->save.bag.count[701] = 2;
  RefreshItemPaletteList(&palette);
  EXPECT_EQ(Items(), Padded({700, 900, 701}));
  // An id past the table's last is dropped.
  palette.items[3] = 1200;
  RefreshItemPaletteList(&palette);
  EXPECT_EQ(Items(), Padded({700, 900, 701}));
}

TEST_F(ItemPaletteTest, CursorWrapsOverTenSlotsAndEmptySlotBuzzes) {
  InitItemPalette(&palette, scene.get());
  struct Case {
    int32_t from;
    bool right;
    int32_t to;
  };
  for (const Case& c : {Case{0, false, 9}, Case{9, true, 0}, Case{2, true, 3}, Case{5, false, 4}}) {
    palette.cursor = c.from;
    MoveItemPaletteCursor(&palette, c.right);
    EXPECT_EQ(palette.cursor, c.to) << c.from << " " << c.right;
  }
  ResetSoundCalls();
  palette.cursor = 5;
  UseItemPaletteEntry(&palette, false);
  UseItemPaletteEntry(&palette, true);
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE), (std::vector<int32_t>{1005, 1005}));
  EXPECT_TRUE(Posted().empty());
}

TEST_F(ItemPaletteTest, UseAndExamineQueueTheEventTexts) {
  InitItemPalette(&palette, scene.get());
  ResetSoundCalls();
  Step({kRight});  // to 650
  EXPECT_EQ(palette.cursor, 1);
  Step({kUse});
  Step({kLook});
  Step({kLeft});
  EXPECT_EQ(palette.cursor, 0);
  EXPECT_EQ(Posted(), (std::vector<std::string>{"item:ev650", "item:ev650_look"}));
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE), (std::vector<int32_t>{1001, 999, 1013, 1001}));
}

TEST_F(ItemPaletteTest, UseOnAFreeCursorTarget) {
  InitItemPalette(&palette, scene.get());
  FreeCursorPair pairs[] = {{650, "talk:give650"}};
  FreeCursorBox listing{{"door", "Door", "door:look", ""}, pairs, 1};
  FreeCursorBox withDefault{{"door", "Door", "door:look", "door:anyitem"}, nullptr, 0};
  FreeCursorBox bare{{"door", "Door", "door:look", ""}, nullptr, 0};
  int32_t object = 0;
  struct Case {
    const FreeCursorBox* entry;
    bool look;
    int32_t flagNumber;
    std::vector<std::string> posted;
    int32_t flag;       // the answer flag afterwards
    bool stillActive;
    bool refusedLine;
  };
  const Case cases[] = {
      {&listing, false, 40, {"talk:give650"}, 3, false, false},
      {&withDefault, false, 40, {"door:anyitem"}, 3, false, false},
      // No script for the item: it is used as usual and the cursor keeps running.
      {&bare, false, 40, {"item:ev650"}, 0, true, false},
      // Examining is never a use on the target.
      {&listing, true, 40, {"item:ev650_look"}, 0, true, false},
      // A flag number outside the array is refused with the flag writer's line, never written.
      {&listing, false, -5, {"talk:give650"}, 0, false, true},
      {&listing, false, 20000, {"talk:give650"}, 0, false, true},
  };
  for (const Case& c : cases) {
    ObjectChannelDestroy(context->objects.get());
    ObjectChannelInit(context->objects.get());
    context->gameFlags[40] = 0;
    FreeCursorState& cursor = scene->freeCursor;
    cursor = FreeCursorState{};
    cursor.active = 1;
    cursor.selectedEntry = c.entry;
    cursor.selectedObject = &object;
    cursor.flagNumber = c.flagNumber;
    palette.cursor = 1;  // 650
    const std::string out = CaptureStdout([&] { UseItemPaletteEntry(&palette, c.look); });
    const size_t index = &c - cases;
    EXPECT_EQ(Posted(), c.posted) << index;
    EXPECT_EQ(context->gameFlags[40], c.flag) << index;
    EXPECT_EQ(cursor.active != 0, c.stillActive) << index;
    if (!c.stillActive) {
      EXPECT_EQ(cursor.selectedEntry, nullptr) << index;
      EXPECT_EQ(cursor.selectedObject, nullptr) << index;
    }
    EXPECT_EQ(out.find("SetFlag flag_no okashii") != std::string::npos, c.refusedLine) << index << out;
  }
}

TEST_F(ItemPaletteTest, NamePopupShowsFor120TicksAfterTheCursorStops) {
  InitItemPalette(&palette, scene.get());
  // The first frame takes the item at the cursor and restarts the timer.
  Step();
  EXPECT_EQ(palette.infoItem, 700);
  EXPECT_FLOAT_EQ(palette.infoTimer, 120.0f);
  for (int32_t i = 0; i < 4; ++i) Step();
  EXPECT_FLOAT_EQ(palette.infoAlpha, 1.0f);
  for (int32_t i = 0; i < 115; ++i) Step();
  EXPECT_FLOAT_EQ(palette.infoAlpha, 1.0f);
  Step();  // the 120 ticks from taking the item ran out: fading
  EXPECT_FLOAT_EQ(palette.infoAlpha, 0.75f);
  // Moving on fades the old name out before the new one is taken.
  Step({kRight});
  Step();
  EXPECT_EQ(palette.infoItem, 700);
  Step();
  EXPECT_EQ(palette.infoItem, 650);
  EXPECT_FLOAT_EQ(palette.infoTimer, 120.0f);
}

TEST_F(ItemPaletteTest, ScrollFollowsTheCursorAndEases) {
  for (int32_t id = 0; id < 14; ++id) {
    KeyItem(20 + id);
    context->items->refs[5 + id] = ItemRef{&entries[20 + id], 20 + id};
    scene->save.bag.count[20 + id] = 1;
  }
  InitItemPalette(&palette, scene.get());
  palette.cursor = 12;
  Step();
  EXPECT_EQ(palette.first, 3);
  // Half the distance a frame, at least 0.5, snapping on arrival.
  EXPECT_FLOAT_EQ(palette.smoothedFirst, 1.5f);
  Step();
  EXPECT_FLOAT_EQ(palette.smoothedFirst, 2.25f);
  for (int32_t i = 0; i < 3; ++i) Step();
  EXPECT_FLOAT_EQ(palette.smoothedFirst, 3.0f);
  palette.cursor = 1;
  Step();
  EXPECT_EQ(palette.first, 1);
}

TEST_F(ItemPaletteTest, SceneMakesTheBarAndFreesItOnceFadedOut) {
  ItemPaletteSceneStep(scene.get(), 1.0f);
  ASSERT_NE(scene->itemPalette, nullptr);
  for (int32_t i = 0; i < 12; ++i) ItemPaletteSceneStep(scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(scene->itemPalette->alpha, 1.0f);
  context->gameFlags[kItemPaletteFlag] = 0;
  int32_t frames = 0;
  while (scene->itemPalette && frames < 100) {
    ItemPaletteSceneStep(scene.get(), 1.0f);
    ++frames;
  }
  EXPECT_EQ(scene->itemPalette, nullptr);
  EXPECT_EQ(frames, 10);
  // Hidden while an event holds the field, unless the free cursor runs.
  context->gameFlags[kItemPaletteFlag] = 1;
  ItemPaletteSceneStep(scene.get(), 1.0f);
  ASSERT_NE(scene->itemPalette, nullptr);
  scene->eventLock[0] = 1;
  ItemPaletteSceneStep(scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(scene->itemPalette->alpha, 0.0f);
  scene->freeCursor.active = 1;
  ItemPaletteSceneStep(scene.get(), 1.0f);
  EXPECT_FLOAT_EQ(scene->itemPalette->alpha, 0.1f);
}

}  // namespace

namespace {

TEST_F(ItemPaletteTest, LayoutOfSlotsCursorHintsAndName) {
  InitItemPalette(&palette, scene.get());
  palette.alpha = 1.0f;
  palette.cursor = 1;
  palette.smoothedCursor = 1.0f;
  palette.infoItem = 650;
  palette.infoAlpha = 0.5f;
  ItemPaletteSprite out[kItemPaletteMaxSprites];
  const float bx = 960.0f, by = 1026.0f;
  // A 20-unit-per-character measure: "ev650" is 100 wide.
  const int32_t n = LayoutItemPalette(&palette, bx, by, [](const char* t, float) { return 20.0f * std::strlen(t); }, out);
  // Ten slots (slot -1 does not exist, slot 10 is past the fade), three icons, the cursor, two
  // hints, three panel pieces and the name.
  ASSERT_EQ(n, 10 + 3 + 1 + 2 + 3 + 1);
  std::vector<const ItemPaletteSprite*> slots, icons;
  for (int32_t i = 0; i < n; ++i) {
    if (out[i].piece == ItemPalettePiece::kSheet && out[i].u0 == 0.0f && out[i].v0 == 0.0f) slots.push_back(&out[i]);
    if (out[i].piece == ItemPalettePiece::kItemIcon) icons.push_back(&out[i]);
  }
  ASSERT_EQ(slots.size(), 10u);
  EXPECT_FLOAT_EQ(slots[0]->x0, -5.0f * 84.0f + bx + 2.0f);
  EXPECT_FLOAT_EQ(slots[0]->y0, by - 96.0f);
  EXPECT_EQ(slots[0]->argb, 0xFFCFCFCFu);   // held item, not the cursor
  EXPECT_EQ(slots[1]->argb, 0xFFFFFFFFu);   // the cursor's slot
  EXPECT_EQ(slots[3]->argb, 0xFF8E8E8Eu);   // empty: 0xcf x 175 / 255
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_FLOAT_EQ(icons[1]->x0, slots[1]->x0 + 8.0f);
  const ItemPaletteSprite& cursor = *std::find_if(out, out + n, [](const ItemPaletteSprite& s) { return s.u0 == 80.0f; });
  EXPECT_FLOAT_EQ(cursor.x0, slots[1]->x0);
  const ItemPaletteSprite& name = out[n - 1];
  ASSERT_EQ(name.piece, ItemPalettePiece::kName);
  EXPECT_FLOAT_EQ(name.x0, bx - 50.0f);
  EXPECT_FLOAT_EQ(name.alpha, 0.5f);
  EXPECT_EQ(name.argb, 0xFFE2CF96u);
  // A name wider than 256 units is drawn smaller to fit.
  const int32_t m = LayoutItemPalette(&palette, bx, by, [](const char*, float) { return 512.0f; }, out);
  EXPECT_FLOAT_EQ(out[m - 1].size, 24.0f);
  EXPECT_FLOAT_EQ(out[m - 1].x0, bx - 128.0f);
  // Half a slot scrolled: the slot before the first fades in, the eleventh fades out.
  palette.smoothedFirst = 0.5f;
  palette.first = 1;
  palette.infoAlpha = 0.0f;
  const int32_t k = LayoutItemPalette(&palette, bx, by, nullptr, out);
  std::vector<float> alphas;
  for (int32_t i = 0; i < k; ++i)
    if (out[i].piece == ItemPalettePiece::kSheet && out[i].u0 == 0.0f) alphas.push_back(out[i].alpha);
  ASSERT_EQ(alphas.size(), 11u);
  EXPECT_FLOAT_EQ(alphas.front(), 0.5f);
  EXPECT_FLOAT_EQ(alphas.back(), 0.5f);
}

}  // namespace
