// The equipment status list on the headless harness with a small party and item world: the row
// flags an item gives in the two compare modes, the snap to an equippable row, the two-slot tag
// switched by action 158, and the layout of the status icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "game/game_area.h"
#include "game/member_chr_hooks.h"
#include "game/object_refs.h"
#include "menu9/equip_status_list.h"
#include "menu9/menu9_focus.h"
#include "table/item_table.h"
#include "sound/sound.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/sound_trace.h"

namespace equip_status_list_test {
namespace {

// Members 0, 6 and 3 (character ids 1, 7, 4); item 10 a weapon of member 0 only, 11 a ring of
// members 0, 1 and 3 (worn by member 0 in accessory slot 0), 12 a band of the ring's group, 14
// armour nobody wears, 20 a type-125 item that needs a living target.
struct StatusWorld {
  Menu9Harness h;
  Menu9ItemWorld w{h};
  Menu9ProbeNode* owner = nullptr;
  StatusWorld() {
    w.Item(10, 1);
    w.Item(11, 57, "ring", 0, 3);
    w.Item(12, 59, "band", 0, 3);
    w.Item(14, 34);
    w.Item(20, 125);
    GameScene* scene = h.scene();
    scene->roster.formation[0] = 1;
    scene->roster.formation[1] = 7;
    scene->roster.formation[2] = 4;
    scene->save.members[0].equipment[3] = 11;
    owner = new Menu9ProbeNode("owner");
    Menu9AppendChild(h.system()->layers[1], owner);
    owner->OpenTree(true, true, true, 0);
  }
  CMenu9ShopEquipStatusListObj* Open(int32_t item, int32_t mode = 0) {
    auto* list = new CMenu9ShopEquipStatusListObj();
    list->item = item;
    list->compareMode = mode;
    list->listener = owner;
    Menu9AppendChild(owner, list);
    list->slideDuration = 0.0f;
    list->OpenTree(true, true, true, 0);
    return list;
  }
};

std::string Flags(const CMenu9ShopEquipStatusListObj& list) {
  std::string out;
  for (int32_t i = 0; i < list.rowCount; ++i) {
    const ShopEquipStatusRow& r = list.rows[i];
    out += std::string(i ? " " : "") + (r.equippable ? "E" : "-") + (r.lit ? "L" : "-") + (r.itemHeld ? "H" : "-") +
           (r.equippedElsewhere ? "W" : "-");
  }
  return out;
}

TEST(Menu9EquipStatus, RowFlagsOverStatesAndModes) {
  StatusWorld x;
  CMenu9ShopEquipStatusListObj* list = x.Open(-1);
  ASSERT_EQ(list->rowCount, 3);
  EXPECT_EQ(list->rows[0].member, 0);
  EXPECT_EQ(list->rows[1].member, 6);
  EXPECT_EQ(list->rows[2].member, 3);
  const struct {
    int32_t item, mode, slot;
    const char* flags;
  } cases[] = {
      {10, 0, 0, "EL-- ---- ----"},  // member 0 may (0); another could (2): dimmed in mode 0
      {11, 0, 1, "-LHW ---- EL--"},  // worn by member 0 in the other slot (3): held and worn elsewhere
      {12, 0, 1, "-L-W ---- ----"},  // the ring's group in the other slot (4)
      {14, 0, 0, "-L-- -L-- -L--"},  // nobody (1)
      {-1, 0, 0, "-L-- -L-- -L--"},
      {14, 1, 0, "-L-- -L-- -L--"},  // mode 1: an item that needs no living target stays lit
      {20, 1, 0, "---- ---- ----"},  // a living target needed, nobody alive to take it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    list->slotIndex = c.slot;
    list->SetItem(c.item, c.mode, true);
    EXPECT_EQ(Flags(*list), c.flags);
  }
  // The same item and mode again without force leave what a test wrote.
  list->rows[0].equippable = 1;
  list->SetItem(20, 1, false);
  EXPECT_EQ(list->rows[0].equippable, 1);
  list->SetItem(20, 1, true);
  EXPECT_EQ(list->rows[0].equippable, 0);
}

TEST(Menu9EquipStatus, SnapGoesToTheLowerOfTwoEqualRows) {
  StatusWorld x;
  CMenu9ShopEquipStatusListObj* list = x.Open(-1);
  const struct {
    std::vector<int> equippable;
    int32_t cursor, expected;
    bool reported;
  } cases[] = {
      {{1, 0, 1}, 1, 2, true},   // rows 0 and 2 equally near: the lower one
      {{1, 0, 0}, 2, 0, true},
      {{0, 1, 0}, 1, 1, false},  // already on one
      {{0, 0, 0}, 1, 1, false},  // none
  };
  for (const auto& c : cases) {
    for (int32_t i = 0; i < 3; ++i) list->rows[i].equippable = static_cast<uint8_t>(c.equippable[static_cast<size_t>(i)]);
    list->cursor = c.cursor;
    x.owner->messages.clear();
    list->SnapCursorToEquippable();
    EXPECT_EQ(list->cursor, c.expected);
    ASSERT_EQ(x.owner->messages.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(x.owner->messages[0].code, kMenu9MsgCursorMoved);
      EXPECT_EQ(x.owner->messages[0].payload.values[0], c.expected);
      EXPECT_EQ(x.owner->messages[0].payload.values[1], c.cursor);
    }
  }
}

// A ring shows the tag with slot 1; action 158 switches to slot 2 and back with 1004 and message
// 6; a weapon closes the tag.
TEST(Menu9EquipStatus, TwoSlotItemsShowTheTagAndSwitchSlots) {
  StatusWorld x;
  SoundTraceEngine engine;
  CMenu9ShopEquipStatusListObj* list = x.Open(11);
  Menu9PushInputFocus(list, false);
  list->focusOwner = list;
  ASSERT_NE(list->tips, nullptr);
  EXPECT_STREQ(list->tips->name, "ShopEquipListTips");
  EXPECT_EQ(list->tips->slotNumber, 1);
  EXPECT_EQ(list->slotCount, 2);
  x.h.Frame();
  for (int32_t expected : {1, 0}) {
    x.owner->messages.clear();
    x.h.Frame(MenuAct(kMenu9SlotSwitchAction));
    EXPECT_EQ(list->slotIndex, expected);
    EXPECT_EQ(list->tips->slotNumber, expected + 1);
    ASSERT_EQ(x.owner->messages.size(), 1u);
    EXPECT_EQ(x.owner->messages[0].code, kMenu9MsgSlotChanged);
    EXPECT_EQ(x.owner->messages[0].payload.values[0], expected);
    const std::vector<int32_t> played = SoundTraceEngine::Numbers(kSoundCallPlaySE3D);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), 1004);
    x.h.Frame();
  }
  CMenu9ShopEquipStatusTipsObj* tag = list->tips;
  list->SetItem(10, 0, false);
  EXPECT_EQ(list->tips, nullptr);
  EXPECT_EQ(list->slotCount, 0);
  EXPECT_EQ(tag->state, kMenu9Closing);
  // Without a two-slot item the action does nothing.
  x.owner->messages.clear();
  x.h.Frame(MenuAct(kMenu9SlotSwitchAction));
  EXPECT_TRUE(x.owner->messages.empty());
}

// Nine effects: lines of four, four and one, 24 apart, at y + 57, 82 and 107, the block's right
// edge at x; three make one line whose last icon ends at x.
TEST(Menu9EquipStatus, StatusIconsWrapInLinesOfFour) {
  Menu9Harness h;
  float time[kMenu9StatusKinds] = {}, value[kMenu9StatusKinds] = {};
  for (int32_t k : {0, 1, 2, 3, 4, 5, 12, 13, 14}) time[k] = 10.0f;
  Menu9DrawStatusIcons(time, value, 500.0f, 100.0f, 0xFFFFFFFFu, 1.0f);
  std::vector<std::string> icons;
  for (const auto& c : h.canvas().calls)
    if (c.kind == 'i') icons.push_back(std::to_string(c.a) + "@" + std::to_string(static_cast<int>(c.x)) + "," +
                                       std::to_string(static_cast<int>(c.y)));
  EXPECT_EQ(icons, (std::vector<std::string>{"0@404,157", "1@428,157", "2@452,157", "3@476,157", "4@404,182",
                                             "-1@428,182", "13@452,182", "14@476,182", "-1@404,207"}));
  h.canvas().Clear();
  float few[kMenu9StatusKinds] = {};
  few[0] = few[2] = 1.0f;
  value[0] = 0.0f;
  float values[kMenu9StatusKinds] = {};
  values[4] = 0.5f;  // a value alone also shows
  Menu9DrawStatusIcons(few, values, 500.0f, 100.0f, 0xFFFFFFFFu, 1.0f);
  icons.clear();
  for (const auto& c : h.canvas().calls)
    if (c.kind == 'i') icons.push_back(std::to_string(c.a) + "@" + std::to_string(static_cast<int>(c.x)));
  EXPECT_EQ(icons, (std::vector<std::string>{"0@428", "2@452", "4@476"}));
}

}  // namespace
}  // namespace equip_status_list_test

namespace equip_status_list_test {
namespace {

// Three members compared with a ring: the rows, their tags and gauges, the cursor row's pulse
// and the slot hint tag.
// The balloons of one row in their order, where each stands and when each opens; nothing for an
// unchanged value, and nothing again while the item stays the same.
std::vector<CMenu9BaseNode*> Balloons(CMenu9ShopEquipStatusListObj* list, int32_t row) {
  std::vector<CMenu9BaseNode*> out;
  const std::string name = "BalloonSt" + std::to_string(row);
  for (CMenu9BaseNode* n = list->firstChild; n; n = n->next)
    if (n->state != kMenu9Idle && n->closeMode != kMenu9CloseDelete && name == n->name) out.push_back(n);
  return out;
}

TEST(Menu9EquipStatus, BalloonsShowOnlyChangesInOrderWithTheirDelays) {
  StatusWorld x;
  // Item 10 adds 5 to value 19 and 2 to value 20; item 15 only 3 to value 20.
  ItemDetailA sword{}, shield{};
  sword.values[12] = 5;
  sword.values[13] = 2;
  shield.values[13] = 3;
  x.w.Entry(10).detail = &sword;
  x.w.Item(15, 1, "dagger").detail = &shield;
  CMenu9ShopEquipStatusListObj* list = x.Open(-1);
  Menu9Rect box{};
  list->RowRect(&box, 0);
  list->SetItem(10, 0, true);
  EXPECT_EQ(list->rows[0].maxHpChange, 0);
  EXPECT_EQ(list->rows[0].value19Change, 5);
  EXPECT_EQ(list->rows[0].value20Change, 2);
  std::vector<CMenu9BaseNode*> shown = Balloons(list, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FLOAT_EQ(shown[0]->x, box.left + 168.0f);  // value 19 first: no HP change
  EXPECT_FLOAT_EQ(shown[0]->slideDelay, 1.0f);
  EXPECT_FLOAT_EQ(shown[1]->x, box.left + 308.0f);
  EXPECT_FLOAT_EQ(shown[1]->slideDelay, 1.5f);
  for (int32_t r = 1; r < list->rowCount; ++r) EXPECT_TRUE(Balloons(list, r).empty()) << r;
  list->SetItem(10, 0, false);
  EXPECT_EQ(Balloons(list, 0).size(), 2u);
  list->SetItem(15, 0, true);
  shown = Balloons(list, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FLOAT_EQ(shown[0]->x, box.left + 308.0f);
  EXPECT_FLOAT_EQ(shown[0]->slideDelay, 1.0f);
}

// Member 0 standing in the field as a live character whose maximum HP follows its HP-up word:
// item 16 (a blade) raises the word by 5 (50 HP), 3 to value 19 and 1 to value 20. All three
// balloons come, HP first, at 1.0, 1.5 and 2.0; the preview leaves the character as it was.
TEST(Menu9EquipStatus, TheHpBalloonComesFirstForALiveCharacter) {
  StatusWorld x;
  ItemDetailA blade{};
  blade.values[12] = 3;
  blade.values[13] = 1;
  x.w.Item(16, 1, "blade").detail = &blade;
  CCharMgr chr;
  chr.m_kind = 1;
  LevelStatus status{};
  status.level = 1;
  status.maxHp = status.hp = 100.0f;
  StoreBaseStatus(&chr, status);
  x.h.game()->objects->partySlots[0].character = &chr;
  const MemberChrHooks savedMembers = GetGameArea().memberChrHooks;
  const CharStatusHooks savedStatus = GetCharaArea().statusHooks;
  GameContext* savedGame = GetCharaArea().game;
  GetGameArea().memberChrHooks.memberChr = [](GameContext* c, int32_t m) -> SceneObject* {
    return c && m >= 0 && m < kPartySlotCount ? c->objects->partySlots[m].character : nullptr;
  };
  GetCharaArea().statusHooks.memberWord = [](GameScene* scene, int32_t m, int32_t word) {
    return word == kWordHpUp && scene->save.members[m].equipment[0] == 16 ? 5 : 0;
  };
  GetCharaArea().game = x.h.game();

  CMenu9ShopEquipStatusListObj* list = x.Open(-1);
  Menu9Rect box{};
  list->RowRect(&box, 0);
  list->SetItem(16, 0, true);
  EXPECT_EQ(list->rows[0].maxHpChange, 50);
  EXPECT_EQ(list->rows[0].value19Change, 3);
  EXPECT_EQ(list->rows[0].value20Change, 1);
  const std::vector<CMenu9BaseNode*> shown = Balloons(list, 0);
  ASSERT_EQ(shown.size(), 3u);
  const struct {
    float x, y, delay;
  } want[] = {{309.0f, 67.0f, 1.0f}, {168.0f, 116.0f, 1.5f}, {308.0f, 116.0f, 2.0f}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(shown[i]->x, box.left + want[i].x) << i;
    EXPECT_FLOAT_EQ(shown[i]->y, box.top + want[i].y) << i;
    EXPECT_FLOAT_EQ(shown[i]->slideDelay, want[i].delay) << i;
  }
  EXPECT_LE(x.h.scene()->save.members[0].equipment[0], 0) << "the preview takes the blade off again";
  EXPECT_FLOAT_EQ(GetStatusValue(&chr, 1), 100.0f);
  EXPECT_FLOAT_EQ(GetStatusValue(&chr, 2), 100.0f);

  list->KillTree(true, 0);
  Menu9SweepLayers(x.h.system(), -1, true);
  GetCharaArea().game = savedGame;
  GetCharaArea().statusHooks = savedStatus;
  GetGameArea().memberChrHooks = savedMembers;
  x.h.game()->objects->partySlots[0].character = nullptr;
}

// The strip on the first row follows the focus: up over two frames, down again without it.
TEST(Menu9EquipStatus, FocusStripFadesWithTheFocus) {
  StatusWorld x;
  CMenu9ShopEquipStatusListObj* list = x.Open(-1);
  list->focusOwner = list;
  x.h.Frames(2);
  EXPECT_FLOAT_EQ(list->focusStrip.current, 0.0f);
  Menu9PushInputFocus(list, false);
  x.h.Frame();
  EXPECT_NEAR(list->focusStrip.current, 0.5f, 1e-4f);
  x.h.Frame();
  EXPECT_NEAR(list->focusStrip.current, 1.0f, 1e-4f);
  Menu9PopInputFocus(list);
  x.h.Frame();
  EXPECT_NEAR(list->focusStrip.current, 0.5f, 1e-4f);
  x.h.Frames(2);
  EXPECT_NEAR(list->focusStrip.current, 0.0f, 1e-4f);
}

// A member below 1 HP shows a reddened face; one with HP an ordinary one. (The faces are handed
// to the rows: this world has no face records to load them by.)
TEST(Menu9EquipStatus, FaceIsReddenedBelowOneHp) {
  StatusWorld x;
  x.h.textures().Declare(230, "face_a.itp", 256, 256);
  x.h.textures().Declare(231, "face_b.itp", 256, 256);
  for (int32_t m : {0, 6}) x.h.scene()->save.levelStatus[m].maxHp = 200.0f;
  x.h.scene()->save.levelStatus[0].hp = 120.0f;
  x.h.scene()->save.levelStatus[6].hp = 0.5f;
  CMenu9ShopEquipStatusListObj* list = x.Open(-1);
  ASSERT_EQ(list->rows[1].member, 6);
  list->rows[0].faceTexture = 230;
  list->rows[1].faceTexture = 231;
  x.h.Frames(3);
  const RecordingMenu9Canvas::Quad* faces[2] = {};
  for (const RecordingMenu9Canvas::Quad& q : x.h.canvas().quads)
    if (q.slot == 230 || q.slot == 231) faces[q.slot - 230] = &q;
  ASSERT_NE(faces[0], nullptr);
  ASSERT_NE(faces[1], nullptr);
  const Menu9Vertex& well = faces[0]->vertices[0];
  const Menu9Vertex& down = faces[1]->vertices[0];
  EXPECT_EQ(well.r, well.g);
  EXPECT_EQ(well.r, well.b);
  EXPECT_NEAR(down.r, well.r * 0.625f, 1.0f);
  EXPECT_NEAR(down.g, well.g * 0.25f, 1.0f);
  EXPECT_NEAR(down.b, well.b * 0.25f, 1.0f);
}

TEST(Menu9EquipStatus, ThreeMembersWithATwoSlotItemDrawList) {
  StatusWorld x;
  CMenu9ShopEquipStatusListObj* list = x.Open(11);
  list->JumpPos(1400.0f, 40.0f);
  Menu9PushInputFocus(list, false);
  list->focusOwner = list;
  x.h.Frames(4);
  EXPECT_TRUE(Menu9Harness::Golden("shop_equip_status_ring", Menu9DrawCalls(x.h.canvas())));
}

}  // namespace
}  // namespace equip_status_list_test
