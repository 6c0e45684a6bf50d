#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <string>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "menu9/item_avail.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/shop_tables.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "table/calc_text.h"
#include "table/script_text.h"

namespace {

TEST(Menu9Flags, BitAndNibbleViews) {
  Menu9Harness h;
  Menu9SetFlagBit(100, 101, 40, true);
  EXPECT_EQ(h.Flag(101), 1 << 8);
  EXPECT_EQ(h.Flag(100), 0);
  Menu9SetFlagBit(100, 101, 64, true);  // past the two flags' 64 bits
  Menu9SetFlagBit(100, 101, -1, true);
  EXPECT_EQ(h.Flag(100), 0);
  EXPECT_EQ(h.Flag(101), 1 << 8);
  EXPECT_EQ(h.Flag(102), 0);
  Menu9SetFlagBit(100, 101, 40, false);
  EXPECT_EQ(h.Flag(101), 0);

  const int32_t list[2] = {12, 13};
  const Menu9NibbleFlags nibbles{list, 16};
  nibbles.Set(9, 0x1A);  // only the low four bits count
  EXPECT_EQ(h.Flag(13), 0xA << 4);
  EXPECT_EQ(h.Flag(12), 0);
  EXPECT_EQ(nibbles.Get(9), 0xA);
  h.Flag(13) |= 0xF;
  EXPECT_EQ(nibbles.Get(8), 0xF);
  nibbles.Set(9, 3);
  EXPECT_EQ(h.Flag(13), 0x3F);
  for (int32_t k : {-1, 16}) {
    nibbles.Set(k, 5);
    EXPECT_EQ(nibbles.Get(k), 0) << k;
  }
  EXPECT_EQ(Menu9NibbleFlags{}.Get(0), 0);
  // A flag number past the game flags reads 0 and is not written, with the flags' log lines.
  const int32_t far[1] = {20000};
  const Menu9NibbleFlags beyond{far, 8};
  const std::string log = CaptureStdout([&] {
    beyond.Set(0, 1);
    EXPECT_EQ(beyond.Get(0), 0);
  });
  EXPECT_NE(log.find("GetFlag flag_no over"), std::string::npos) << log;
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos) << log;
}

// The game's expression compiler over the operator file the scripts use.
struct Expressions {
  explicit Expressions(GameContext* game) : game_(game) {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    manager->Init();
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile((std::string(VELMARCH_SOURCE_DIR) + "/tests/data/table/opepunc.txt").c_str(), "OPEPUNC");
    game->motionCalc = &calc;
  }
  ~Expressions() {
    game_->motionCalc = nullptr;
    manager->Shutdown();
  }
  GameContext* game_;
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
};

TEST(Menu9Flags, KeyedFlagsAndConditions) {
  Menu9Harness h;
  Expressions expressions(h.game());
  ASSERT_GE(expressions.calc.mode, 0);
  EXPECT_EQ(Menu9GetKeyedFlag(7), -1);  // no table
  const KeyedFlagRecord records[3] = {{7, 300}, {8, -1}, {7, 301}};
  h.game()->keyedFlags = records;
  h.game()->keyedFlagCount = 3;
  h.Flag(300) = 42;
  h.Flag(301) = 9;
  EXPECT_EQ(Menu9GetKeyedFlag(7), 42);  // the first record of the key
  EXPECT_EQ(Menu9GetKeyedFlag(8), -1);
  EXPECT_EQ(Menu9GetKeyedFlag(9), -1);

  EXPECT_EQ(Menu9EvalCondition("", 0), 1);
  EXPECT_EQ(Menu9EvalCondition(nullptr, 5), 1);
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"-2.5", -3}, {"2.5", 3}, {"1.4", 1}, {"7", 7}, {"0", 0}, {"3 > 4", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Menu9EvalCondition(c.text, static_cast<int32_t>(std::strlen(c.text))), c.value) << c.text;
  // The length cuts the text.
  EXPECT_EQ(Menu9EvalCondition("12", 1), 1);
  h.game()->keyedFlags = nullptr;
  h.game()->keyedFlagCount = 0;
}

TEST(Menu9Flags, QuestBoardVisibility) {
  Menu9Harness h;
  h.game()->questBoard = 0x4;
  QuestBoardEntry e{4300, 0, 501, 0, 0, 0x4};
  h.Flag(501) = 1;  // hide-if set
  h.Flag(4300) = 2;
  EXPECT_TRUE(Menu9RowFlagsVisible(e));
  h.Flag(4300) = 0;
  EXPECT_FALSE(Menu9RowFlagsVisible(e));
  h.Flag(501) = 0;
  EXPECT_TRUE(Menu9RowFlagsVisible(e));
  h.Flag(4300) = 3;  // past the board even with every other condition holding
  EXPECT_FALSE(Menu9RowFlagsVisible(e));
  h.Flag(4300) = 1;
  e.kind = 2;
  EXPECT_FALSE(Menu9RowFlagsVisible(e));
  e.kind = 0;
  e.categories = 0x8;  // not on this board
  EXPECT_FALSE(Menu9RowFlagsVisible(e));
  e.categories = 0x4;
  h.Flag(4300) = 0;
  e.showIf = 502;
  EXPECT_FALSE(Menu9RowFlagsVisible(e));
  h.Flag(502) = 5;
  EXPECT_TRUE(Menu9RowFlagsVisible(e));
  e.require = 503;
  EXPECT_FALSE(Menu9RowFlagsVisible(e));
}

TEST(Menu9Flags, CampShortcuts) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  EXPECT_FALSE(Menu9CanOpenCampPage6());
  w.Bag(580) = 1;
  EXPECT_TRUE(Menu9CanOpenCampPage6());
  h.Flag(592) = 1;
  EXPECT_FALSE(Menu9CanOpenCampPage6());
  h.Flag(592) = 0;
  w.Bag(580) = 0;
  h.Flag(519) = 1;
  EXPECT_TRUE(Menu9CanOpenCampPage6());
  EXPECT_TRUE(Menu9CanOpenCampPage4());
  h.Flag(549) = -1;
  EXPECT_FALSE(Menu9CanOpenCampPage4());
  h.Flag(549) = 0;
  h.Flag(726) = 1;
  EXPECT_FALSE(Menu9CanOpenCampPage4());
}

TEST(Menu9Items, MaterialsCountTheExtraItemOnce) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  MixRecipe r{};
  r.pairs[0] = {5, 3};
  r.pairCount = 1;
  w.Bag(5) = 5;
  EXPECT_FALSE(Menu9HasMaterials(&r, 2, -1));
  EXPECT_TRUE(Menu9HasMaterials(&r, 2, 5));
  EXPECT_TRUE(Menu9HasMaterials(&r, 1, -1));
  w.Bag(5) = -4;  // a negative count holds nothing
  EXPECT_FALSE(Menu9HasMaterials(&r, 1, -1));
  EXPECT_FALSE(Menu9HasMaterials(nullptr, 1, -1));
  r.pairCount = 0;
  EXPECT_TRUE(Menu9HasMaterials(&r, 9, -1));
  // An ingredient outside the item table is never in the bag.
  r.pairs[0] = {-3, 1};
  r.pairCount = 1;
  EXPECT_FALSE(Menu9HasMaterials(&r, 1, -1));
}

TEST(Menu9Items, EquipStateOverMembersTypesAndSlots) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(10, 1);             // member 0's weapon
  w.Item(11, 57, "ring", 0, 3);  // accessory kind of members 0, 1, 3
  w.Item(12, 59, "band", 0, 3);  // same group as the ring
  w.Item(13, 120);           // a type above 100 nobody wears
  w.Item(14, 34);            // armour nobody wears (33 is kind F + 33 of the kind-less slots)
  w.Item(15, 93);            // costume bank type (kind F 60 + 33 of member 1)
  w.Item(16, 0);             // type 0
  h.scene()->save.members[0].equipment[3] = 11;
  const struct {
    int32_t member, item, slot, state;
  } cases[] = {
      {6, 10, 0, 2},     // member 6 cannot, member 0 can
      {0, 10, 0, 0},
      {20, 10, 0, 0},    // no member given: somebody can
      {20, 14, 0, 1},
      {0, 14, 0, 1},     // type below 101 that nobody wears
      {6, 13, 0, 1},     // type 101 or more
      {0, 11, 1, 3},     // already in accessory slot 0
      {0, 11, 0, 0},     // the other slot is the slot itself
      {0, 12, 1, 4},     // same group in the other slot
      {0, 11, 2, 2},     // slot out of range
      {1, 15, 0, 0},
      {0, 16, 0, 1},
      {0, 9, 0, 1},      // no record
      {0, 1116, 0, 1},
      {0, -2, 0, 1},     // below 0, answered without a look-up
      {0, -5, 0, 1},
      {-1, 10, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Menu9EquipState(c.member, c.item, c.slot), c.state) << c.member << " " << c.item << " " << c.slot;
  EXPECT_TRUE(Menu9AnyMemberCanEquip(10));
  EXPECT_FALSE(Menu9AnyMemberCanEquip(14));
  EXPECT_FALSE(Menu9AnyMemberCanEquip(-2));
  EXPECT_TRUE(Menu9IsEquipItem(15));
  EXPECT_FALSE(Menu9IsEquipItem(13));
  EXPECT_FALSE(Menu9IsEquipItem(-1));
}

TEST(Menu9Items, EquipUnequipAndSwapKeepTheBag) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  w.Item(10, 1);
  w.Item(11, 1);
  w.Item(20, 57);
  PartyMemberRecord& m0 = h.scene()->save.members[0];
  w.Bag(10) = 1;
  EXPECT_TRUE(Menu9EquipItem(0, 10, 0, false, 0));
  EXPECT_EQ(m0.equipment[0], 10);
  EXPECT_EQ(w.Bag(10), 0);
  EXPECT_FALSE(Menu9EquipItem(6, 10, 0, false, 0));   // member 6 wears no weapon
  EXPECT_FALSE(Menu9EquipItem(-1, 10, 0, false, 0));
  EXPECT_FALSE(Menu9EquipItem(20, 10, 0, false, 0));
  // The swap replaces the worn weapon without the bag.
  EXPECT_TRUE(Menu9SwapEquip(0, 10, 11));
  EXPECT_EQ(m0.equipment[0], 11);
  EXPECT_EQ(w.Bag(10), 0);
  EXPECT_EQ(w.Bag(11), 0);
  const std::string log = CaptureStdout([&] { EXPECT_FALSE(Menu9SwapEquip(0, 11, 20)); });
  EXPECT_NE(log.find("ItemClass is different: Item(11)=0x00000001, Item(20)=0x00000004"), std::string::npos) << log;
  // Taking it off returns it to the bag, unless the bag is full.
  EXPECT_TRUE(Menu9UnequipItem(0, 11, 0, 0));
  EXPECT_EQ(m0.equipment[0], -1);
  EXPECT_EQ(w.Bag(11), 1);
  m0.equipment[0] = 11;
  w.Bag(11) = static_cast<int16_t>(ItemStackLimitOfType(1));
  EXPECT_TRUE(Menu9EquippedItemBagFull(0, 1, 0));
  EXPECT_FALSE(Menu9UnequipItem(0, 11, 0, 0));
  EXPECT_FALSE(Menu9EquippedItemBagFull(0, 4, 2));  // two-slot category, slot out of range
  EXPECT_FALSE(Menu9EquippedItemBagFull(-1, 1, 0));

  h.scene()->party.bonusItems[3] = 20;
  EXPECT_EQ(Menu9BonusSlotOf(20), 3);
  EXPECT_EQ(Menu9BonusSlotOf(21), -1);
  EXPECT_EQ(Menu9BonusSlotOf(-1), -1);
  EXPECT_EQ(Menu9BonusSlotOf(1000), -1);
}

TEST(Menu9Items, SelectabilityAndTheAvailabilityTable) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  std::set<std::string> scripts = {"item:potion", "shop:elixir"};
  static std::set<std::string>* known = nullptr;
  known = &scripts;
  GetMenu9Area().resolveScriptLabel = [](const char* call) { return known->count(call) ? 1 : 0; };
  w.CodedItem(30, 254);
  w.ScriptItem(31, 130, "potion");        // "item:potion" exists
  w.ScriptItem(32, 130, "shop:elixir");   // its own call, exists
  w.ScriptItem(33, 130, "missing");       // no such script
  w.ScriptItem(34, 0, "potion");          // type 0
  w.Item(35, 124);
  w.Item(36, 1);
  w.CodedItem(37, 0);
  Menu9BuildItemAvailTable(h.system());
  const uint8_t* avail = h.system()->itemAvail;
  EXPECT_EQ(avail[30], 1);
  EXPECT_EQ(avail[31], 1);
  EXPECT_EQ(avail[32], 1);
  EXPECT_EQ(avail[33], 0);
  EXPECT_EQ(avail[34], 0);
  EXPECT_EQ(avail[35], 0);
  EXPECT_EQ(avail[37], 0);

  EXPECT_TRUE(Menu9ItemSelectable(35, -1));  // type 124 with none in the bag
  EXPECT_FALSE(Menu9ItemSelectable(31, -1)); // none in the bag
  w.Bag(31) = 2;
  EXPECT_TRUE(Menu9ItemSelectable(31, -1));
  EXPECT_FALSE(Menu9ItemSelectable(36, -1)); // a weapon is not used from the menu
  w.Bag(33) = 1;
  EXPECT_FALSE(Menu9ItemSelectable(33, -1)); // its script is missing
  // A member-targeting item needs a member standing (status value 2 of 1 or more).
  EXPECT_TRUE(Menu9ItemTargetsMember(31));
  EXPECT_FALSE(Menu9ItemSelectable(31, 0));
  h.scene()->save.levelStatus[0].hp = 5.0f;
  h.scene()->save.levelStatus[0].maxHp = 10.0f;
  h.scene()->save.levelStatus[0].level = 1;
  EXPECT_TRUE(Menu9ItemSelectable(31, 0));
  w.Entry(31).eventFlag = 1;  // targets anybody, down or not
  h.scene()->save.levelStatus[0].hp = 0.0f;
  EXPECT_TRUE(Menu9ItemSelectable(31, 0));
  // A coded item is not usable while flag 598 is set.
  w.Bag(30) = 1;
  EXPECT_TRUE(Menu9ItemSelectable(30, -1));
  h.Flag(598) = 1;
  EXPECT_FALSE(Menu9ItemSelectable(30, -1));
  // Rows that name no item (-2 headings and goods, -5) are refused before any look-up.
  for (int32_t item : {-2, -5, 1116, 5000}) {
    EXPECT_FALSE(Menu9ItemSelectable(item, -1)) << item;
    EXPECT_FALSE(Menu9ItemTargetsMember(item)) << item;
    EXPECT_FALSE(Menu9IsObtainedCodedItem(item)) << item;
  }
  EXPECT_FALSE(Menu9ItemSelectable(31, -3));
  // The obtained coded item.
  EXPECT_FALSE(Menu9IsObtainedCodedItem(30));
  w.Obtain(30);
  EXPECT_TRUE(Menu9IsObtainedCodedItem(30));
  GetMenu9Area().resolveScriptLabel = nullptr;
}

TEST(Menu9Data, MemberNumberingAndTabCodes) {
  Menu9Harness h;
  const struct {
    int32_t value, slot, charId, base, alt, tab;
  } cases[] = {
      {-1, -1, 0, -1, -1, 0}, {0, -1, 1, 0, 10, 301}, {1, 0, 2, 1, 11, 302}, {5, 4, 6, 5, 15, 306},
      {6, 5, 7, 6, -1, 307},  {9, 8, 10, 9, -1, 0},   {10, 9, 11, 0, 10, 308}, {15, 14, 16, 5, 15, 313},
      {16, 15, 0, 16, -1, 0}, {17, -1, 0, 17, -1, 0}, {20, -1, 0, 20, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Menu9CharIdToSlot(c.value), c.slot) << c.value;
    EXPECT_EQ(Menu9SlotToCharId(c.value), c.charId) << c.value;
    EXPECT_EQ(Menu9BaseMemberType(c.value), c.base) << c.value;
    EXPECT_EQ(Menu9AltMemberType(c.value), c.alt) << c.value;
    EXPECT_EQ(Menu9MemberTabCode(c.value), c.tab) << c.value;
  }
  // The test reads the second-form words 735-740, one per paired member; the join flags
  // 513 on and the words of unpaired types never count.
  h.Flag(513 + 3) = 1;
  h.Flag(735 + 2) = 1;
  h.Flag(735 + 5) = -1;
  h.Flag(735 + 6) = 1;
  for (const auto& c : {std::pair{2, true}, std::pair{12, true}, std::pair{5, true}, std::pair{15, true},
                        std::pair{3, false}, std::pair{13, false}, std::pair{0, false}, std::pair{6, false},
                        std::pair{16, false}, std::pair{-1, false}})
    EXPECT_EQ(Menu9IsMemberJoined(c.first), c.second) << c.first;
  int32_t kinds[6] = {};
  EXPECT_EQ(Menu9DefaultKindList(kinds), 6);
  EXPECT_EQ(kinds[0], 10);
  EXPECT_EQ(kinds[5], 88);
  EXPECT_EQ(Menu9DefaultKindList(nullptr), 6);
}

TEST(Menu9Data, PartyListInGameFlags) {
  Menu9Harness h;
  h.Flag(9540) = 12;
  for (int32_t n = 0; n < 10; ++n) h.Flag(9541 + n) = 100 + n;
  for (int32_t n = 0; n < 8; ++n) EXPECT_EQ(Menu9PartyMember(n), 100 + n) << n;
  EXPECT_EQ(Menu9PartyMember(8), -1);
  EXPECT_EQ(Menu9PartyMember(-1), -1);
  EXPECT_FALSE(Menu9PartyHasMember20());
  h.Flag(9541 + 8) = 20;  // past the eight listed
  EXPECT_FALSE(Menu9PartyHasMember20());
  h.Flag(9541 + 7) = 20;
  EXPECT_TRUE(Menu9PartyHasMember20());
  h.Flag(9540) = -3;
  EXPECT_EQ(Menu9PartyMember(0), -1);
}

TEST(Menu9Data, HpAndExperienceRatios) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  LevelStatus& s = h.scene()->save.levelStatus[1];
  s.level = 3;
  s.maxHp = 100.0f;
  s.hp = 0.0f;
  EXPECT_EQ(Menu9HpRatio(1), 0.0f);  // knocked out
  s.hp = 50.0f;
  EXPECT_FLOAT_EQ(Menu9HpRatio(1), 0.5f);
  h.scene()->save.levelStatusExtra[1].hp = 200.0f;  // above the maximum
  EXPECT_EQ(Menu9HpRatio(1), 1.0f);
  EXPECT_EQ(Menu9HpRatio(-1), 0.0f);
  EXPECT_EQ(Menu9HpRatio(20), 0.0f);

  // A flat curve: the next threshold equals the current one.
  EXPECT_EQ(Menu9ExpRatio(1), 0.0f);
  h.scene()->expCurves[1].values[6] = 10.0f;
  h.scene()->expCurves[1].values[7] = 5.0f;
  const float lo = static_cast<float>(LevelExpTotal(2, 10.0f, 5.0f));
  const float hi = static_cast<float>(LevelExpTotal(3, 10.0f, 5.0f));
  ASSERT_GT(hi, lo);
  s.exp = (lo + hi) / 2.0f;
  EXPECT_NEAR(Menu9ExpRatio(1), 0.5f, 1e-3f);
  s.exp = hi + 100.0f;
  EXPECT_EQ(Menu9ExpRatio(1), 1.0f);
  s.exp = 0.0f;
  EXPECT_EQ(Menu9ExpRatio(1), 0.0f);
  EXPECT_EQ(Menu9ExpRatio(-1), 0.0f);
  EXPECT_EQ(Menu9ExpRatio(20), 0.0f);
}

TEST(Menu9Data, ItemClassesAndNewSkills) {
  Menu9Harness h;
  Menu9ItemWorld w(h);
  EXPECT_EQ(Menu9ItemCategoryClass(254), 11);
  EXPECT_EQ(Menu9ItemCategoryClass(40), 8);  // no category table
  const struct {
    int32_t type, cls;
  } classes[] = {{0, 6}, {3, 6}, {4, 1}, {9, 1}, {17, 1}, {10, 8}, {18, 8}, {11, 3}, {12, 4}, {13, 4},
                 {14, 5}, {16, 5}, {6, 10}, {19, 10}};
  int32_t kind = 200;
  for (const auto& c : classes) w.Category(c.type, {kind++});
  kind = 200;
  for (const auto& c : classes) EXPECT_EQ(Menu9ItemCategoryClass(kind++), c.cls) << c.type;
  EXPECT_EQ(Menu9ItemCategoryClass(254), 11);
  ASSERT_NE(Menu9FindItemCategory(203), nullptr);
  EXPECT_EQ(Menu9FindItemCategory(203)->first, 9);
  EXPECT_EQ(Menu9FindItemCategory(7), nullptr);

  EXPECT_FALSE(Menu9AnyNewSkill());
  h.scene()->roster.formation[2] = 13;  // character id 13: member 12, the second form of 2
  MemberSkillSlot& slot = h.scene()->save.members[2].skillSlots[4];
  slot.skillId = 40;
  slot.rank = 1.0f;
  slot.flag2 = 4;
  EXPECT_FALSE(Menu9AnyNewSkill());
  slot.flag2 = 2;  // bit 1 alone still counts as new
  EXPECT_TRUE(Menu9AnyNewSkill());
  slot.rank = 0.0f;
  EXPECT_FALSE(Menu9AnyNewSkill());
}

TEST(Menu9Data, CampMemoryStartsAndResetsByPage) {
  int32_t m[kCampMemoryWords];
  Menu9InitCampMemory(m);
  EXPECT_EQ(m[kCampMainRow], 0);
  EXPECT_EQ(m[kCampItems1], -1);
  EXPECT_EQ(m[kCampSkills1 + 2], -2);
  EXPECT_EQ(m[kCampEquipSlotKind], 1);
  float zoom;
  std::memcpy(&zoom, &m[kCampEquipZoom], sizeof zoom);
  EXPECT_FLOAT_EQ(zoom, 0.46785715f);
  for (int32_t& word : m) word = 77;
  int32_t start[kCampMemoryWords];
  Menu9InitCampMemory(start);
  // Page 1 resets its words only while a tab is remembered.
  m[kCampItemsTab] = 0;
  Menu9ResetCampMemoryPage(m, 1);
  EXPECT_EQ(m[kCampItems1], 77);
  m[kCampItemsTab] = 3;
  Menu9ResetCampMemoryPage(m, 1);
  EXPECT_EQ(m[kCampItems1], -1);
  EXPECT_EQ(m[kCampItemsTab], 0);
  Menu9ResetCampMemoryPage(m, 2);
  for (int32_t i = kCampSkills1; i < kCampSkills1 + 3; ++i) EXPECT_EQ(m[i], start[i]) << i;
  Menu9ResetCampMemoryPage(m, 3);
  for (int32_t i = kCampEquipMember; i <= kCampEquipZoom; ++i) EXPECT_EQ(m[i], start[i]) << i;
  EXPECT_EQ(m[kCampEquipExtraKind], 77);
  Menu9ResetCampMemoryPage(m, 8);
  EXPECT_EQ(m[kCampSystemRow], 0);
  Menu9ResetCampMemoryPage(m, 5);
  EXPECT_EQ(m[kCampMainRow], 77);
  EXPECT_EQ(m[kCampNotesTab], 77);

  Menu9CampOpenRequest r{5, 5, 5, 5, 5};
  Menu9InitCampRequest(&r);
  EXPECT_EQ(r.mainRow, -1);
  EXPECT_EQ(r.formationCursor, 0);
  EXPECT_EQ(r.notesTab, -1);
  EXPECT_EQ(r.notesEntry, 5);
  EXPECT_EQ(r.notesOnly, 0);
}

TEST(Menu9Data, MarkSubtreeTakesSiblingsOnlyBelowTheStart) {
  Menu9Harness h;
  Menu9ProbeNode a("a"), b("b"), c("c"), d("d");
  Menu9AppendChild(&a, &c);
  Menu9AppendChild(&a, &d);
  a.next = &b;  // a's sibling
  Menu9MarkSubtree(&a, 0x10, 0);
  EXPECT_EQ(a.signalBits, 0x10u);
  EXPECT_EQ(c.signalBits, 0x10u);
  EXPECT_EQ(d.signalBits, 0x10u);
  EXPECT_EQ(b.signalBits, 0u);
  a.next = nullptr;
}

}  // namespace
