// The camp menu's items, skills, equipment and bonus item pages through the menu harness: item
// scripts on the root's runner, the member list, packs, seen marks; the skill shortcuts and their
// "new" marks; equipping, refusals, the bonus swap; and the 3D view's camera, light and borrowed
// character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camp/camp_area.h"
#include "camp/camp_equip_3dchar.h"
#include "camp/camp_pages.h"
#include "camp/camp_root.h"
#include "camp/camp_skills_page.h"
#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_run_sets.h"
#include "hal/crt_rand.h"
#include "menu9/equip_status_list.h"
#include "menu9/info_bar.h"
#include "menu9/item_list.h"
#include "menu9/list_roots.h"
#include "menu9/menu_data.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/model3d.h"
#include "menu9/shop_tables.h"
#include "menu9/windows.h"
#include "model/node.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "sound/sound.h"
#include "support/balance_rows.h"
#include "support/fake_pack_registry.h"
#include "support/fake_script_machine.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/sound_trace.h"
#include "table/object_set.h"

namespace camp_pages_test {
namespace {

constexpr int32_t kPotion = 60;   // member-targeted (type 130), label "heal"
constexpr int32_t kTent = 61;     // the whole party (type 131), label "rest"
constexpr int32_t kFlare = 62;    // a file of its own: "field:flare"
constexpr int32_t kBroken = 63;   // its label is missing
constexpr int32_t kLocked = 64;   // never offered: a disabled row
constexpr int32_t kPackA = 65, kPackB = 66;

// A party of three (members 0-2, all attack members, standing), the item world, the camp pages
// in the table and a fake script machine holding the "item" and "field" files.
struct PagesFixture {
  PagesFixture() {
    ResetCampArea();
    CampRegisterScreen();
    CampInstallItemsPage();
    CampInstallSkillsPage();
    CampInstallEquipPages();
    GameScene* s = h.scene();
    for (int32_t k = 0; k < kPartyFormationSlots; ++k) s->roster.formation[k] = k < 3 ? k + 1 : 0;
    for (int32_t k = 0; k < kPartyOrderSlots; ++k) s->save.partyOrder.member[k] = k < 3 ? k : -1;
    for (int32_t m = 0; m < 3; ++m) {
      s->save.memberState[m] = m == 0 ? 2 : 1;
      s->save.levelStatus[m].hp = 100.0f;
      s->save.levelStatus[m].maxHp = 100.0f;
      s->save.levelStatus[m].level = 1;
      h.Flag(kJoinFlagBase + m) = 1;
    }
    h.Flag(597) = 3;
    w.Category(9, {130, 131}, "Usable");
    Usable(kPotion, 130, "heal");
    Usable(kTent, 131, "rest");
    Usable(kFlare, 131, "field:flare");
    Usable(kBroken, 131, "gone");
    Usable(kLocked, 131, "rest");
    h.system()->itemAvail[kLocked] = 0;
    machine.Add("item", "heal", {{FakeStatement::kYield}, {FakeStatement::kYield}, {FakeStatement::kReturn}});
    machine.Add("item", "rest", {{FakeStatement::kReturn}});
    machine.Add("field", "flare", {{FakeStatement::kReturn}});
    machine.Install();
  }
  ~PagesFixture() {
    machine.Uninstall();
    ResetCampArea();
  }
  void Usable(int32_t item, int32_t type, const char* script) {
    w.ScriptItem(item, type, script);
    w.Bag(item) = 3;
    h.system()->itemAvail[item] = 1;
  }

  CMenu9CampMainNull* Open(int32_t page) {
    handle = Menu9OpenCampMenu(h.system(), page, nullptr);
    entry = Menu9ScreenByHandle(h.system(), handle);
    if (!entry || !entry->node) return nullptr;
    h.Frames(10);
    return static_cast<CMenu9CampMainNull*>(entry->node);
  }
  size_t Count(int32_t number) const {
    size_t n = 0;
    for (int32_t s : SoundTraceEngine::Numbers(kSoundCallPlaySE3D)) n += s == number ? 1 : 0;
    return n;
  }
  // The item list's cursor on an item's row (in whichever tab it is).
  void PointAt(CMenu9CampMainNull* root, int32_t item) {
    CMenu9ItemListObj* list = root->itemList;
    for (int32_t t = 0; t < list->tabCount; ++t)
      for (int32_t r = 0; r < list->tabs[t].count; ++r)
        if (list->tabs[t].rows[r].item == item) {
          list->SelectTab(t, false, false);
          list->cursor = r;
          return;
        }
    ADD_FAILURE() << "no row for item " << item;
  }
  void Send(CMenu9CampMainNull* root, CMenu9BaseNode* sender, int32_t code, int32_t a = 0, int32_t b = 0) {
    root->OnMessage(sender, code, Menu9Payload{{a, b}});
  }
  bool Seen(int32_t item) const { return (h.scene()->save.obtainedA.bits[item / 4] >> (2 * (item % 4) + 1)) & 1u; }

  Menu9Harness h;
  Menu9ItemWorld w{h};
  SoundTraceEngine sound;
  ScopedBalanceRows balance;
  FakeScriptMachine machine;
  Menu9ScreenHandle handle = 0;
  Menu9ScreenEntry* entry = nullptr;
};

CMenu9BaseNode* FocusTop() {
  const Menu9FocusStack& stack = GetMenu9Area().focus;
  return stack.top >= 0 ? stack.entries[stack.top].node : nullptr;
}

// ---- Items page ----------------------------------------------------------------------------

TEST(CampItemsPage, CallTextsOfScriptNames) {
  struct Case {
    const char* name;
    const char* call;
  };
  for (const Case& c : {Case{"heal", "item:heal"}, Case{"field:flare", "field:flare"},
                        Case{"a_name_longer_than_sixty_three_characters_is_cut_at_that_length_x", nullptr}}) {
    char out[kScriptCallText];
    CampItemCallText(c.name, out);
    if (c.call) {
      EXPECT_STREQ(out, c.call) << c.name;
    } else {
      EXPECT_EQ(std::strlen(out), static_cast<size_t>(kScriptCallText - 1)) << c.name;
    }
  }
}

// One table of uses from the list: which call runs, whether the member list takes over, and
// what sounds; a refusal changes nothing.
TEST(CampItemsPage, UsingItemsFromTheList) {
  struct Case {
    int32_t item;
    const char* load;    // the file the use loads, null when it loads none
    bool choosesMember;  // the member list takes the focus first
    int32_t sound;       // 0: none beyond the cursor's
  };
  // The broken item's file loads, but its label is missing: the start fails.
  for (const Case& c : {Case{kTent, "load item", false, 0}, Case{kFlare, "load field", false, 0},
                        Case{kPotion, nullptr, true, 999}, Case{kBroken, "load item", false, 1005},
                        Case{kLocked, nullptr, false, 1005}}) {
    PagesFixture f;
    CMenu9CampMainNull* root = f.Open(1);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->itemList, nullptr);
    f.PointAt(root, c.item);
    const int32_t bagBefore = f.w.Bag(c.item);
    f.Send(root, root->itemList, kMenu9MsgDecide, root->itemList->cursor);
    EXPECT_EQ(f.machine.Count(c.load ? c.load : "load"), c.load ? 1 : 0) << c.item;
    EXPECT_EQ(FocusTop() == root->itemMembers, c.choosesMember) << c.item;
    if (c.sound) {
      EXPECT_EQ(f.Count(c.sound), 1u) << c.item;
    }
    EXPECT_EQ(f.w.Bag(c.item), bagBefore);
    EXPECT_TRUE(f.Seen(c.item)) << "a decided row's item is looked at";
    EXPECT_EQ(root->scriptRunning, 0) << "every call here has ended or never started";
    EXPECT_EQ(f.machine.liveFunctions, 0);
  }
}

// The last potion on a member: the script runs for three frames under a focus dummy, the list
// is refilled when it ends, and the member list gives the focus back to the item list.
TEST(CampItemsPage, TheLastPotionOnAMember) {
  PagesFixture f;
  f.w.Bag(kPotion) = 1;
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  f.PointAt(root, kPotion);
  f.Send(root, root->itemList, kMenu9MsgDecide, root->itemList->cursor);
  ASSERT_EQ(FocusTop(), root->itemMembers);
  auto* members = static_cast<CMenu9ShopEquipStatusListObj*>(root->itemMembers);
  ASSERT_GE(members->rowCount, 2);
  f.h.scene()->save.levelStatus[members->rows[1].member].hp = 40.0f;  // wounded: the potion is wanted
  f.Send(root, members, kMenu9MsgDecide, 1);
  EXPECT_EQ(f.machine.Count("load item"), 1);
  EXPECT_EQ(root->scriptRunning, 1);
  ASSERT_NE(root->scriptDummy, nullptr);
  EXPECT_EQ(FocusTop(), root->scriptDummy) << "no list takes input while the script runs";
  f.w.Bag(kPotion) = 0;  // what the script's own commands do to the bag
  f.h.Frames(4);
  EXPECT_EQ(root->scriptRunning, 0);
  EXPECT_EQ(root->scriptDummy, nullptr);
  EXPECT_EQ(FocusTop(), root->itemList) << "the member list closed when the potion ran out";
  for (int32_t t = 0; t < root->itemList->tabCount; ++t)
    for (int32_t r = 0; r < root->itemList->tabs[t].count; ++r)
      EXPECT_NE(root->itemList->tabs[t].rows[r].item, kPotion);
  EXPECT_EQ(f.Count(1005), 0u);
}

// A member at full life refuses the potion with 1005, and it stays in the bag: no script runs.
TEST(CampItemsPage, AMemberAtFullLifeRefusesThePotion) {
  PagesFixture f;
  f.w.Bag(kPotion) = 1;
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  f.PointAt(root, kPotion);
  f.Send(root, root->itemList, kMenu9MsgDecide, root->itemList->cursor);
  auto* members = static_cast<CMenu9ShopEquipStatusListObj*>(root->itemMembers);
  ASSERT_NE(members, nullptr);
  ASSERT_GE(members->rowCount, 1);
  f.Send(root, members, kMenu9MsgDecide, 0);
  EXPECT_EQ(f.Count(1005), 1u);
  EXPECT_EQ(f.machine.Count("load"), 0);
  EXPECT_EQ(root->scriptRunning, 0);
  EXPECT_EQ(f.w.Bag(kPotion), 1);
}

// A member who cannot take the item refuses with 1005; cancel gives the focus back with 1007.
TEST(CampItemsPage, MemberListRefusalAndCancel) {
  PagesFixture f;
  f.h.scene()->save.levelStatus[2].hp = 0.0f;
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  f.PointAt(root, kPotion);
  f.Send(root, root->itemList, kMenu9MsgDecide, root->itemList->cursor);
  auto* members = static_cast<CMenu9ShopEquipStatusListObj*>(root->itemMembers);
  ASSERT_NE(members, nullptr);
  int32_t down = -1;
  for (int32_t r = 0; r < members->rowCount; ++r)
    if (members->rows[r].member == 2) down = r;
  ASSERT_GE(down, 0);
  f.Send(root, members, kMenu9MsgDecide, down);
  EXPECT_EQ(f.Count(1005), 1u);
  EXPECT_EQ(f.machine.Count("load"), 0);
  f.Send(root, members, kMenu9MsgCancel);
  EXPECT_EQ(FocusTop(), root->itemList);
  EXPECT_EQ(f.Count(1007), 1u);
}

// Leaving row 3 for row 4 marks row 3's item; a tab of one tab does nothing; cancel on a menu
// opened on this page closes it with 1000.
TEST(CampItemsPage, SeenMarksAndCancelOnItsOwnMenu) {
  PagesFixture f;
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  CMenu9ItemListObj* list = root->itemList;
  ASSERT_NE(list, nullptr);
  f.PointAt(root, kTent);
  const Menu9ItemRow* from = list->Row(list->cursor);
  const Menu9ItemRow* to = list->Row(list->cursor + 1);
  ASSERT_TRUE(from && to);
  f.Send(root, list, kMenu9MsgCursorMoved, list->cursor + 1, list->cursor);
  EXPECT_TRUE(f.Seen(from->item));
  EXPECT_FALSE(f.Seen(to->item));
  f.Send(root, list, kMenu9MsgCancel);
  EXPECT_EQ(f.Count(1000), 1u);
  EXPECT_EQ(f.Count(1007), 0u);
  for (int32_t i = 0; i < 40 && f.entry->node; ++i) f.h.Frame();
  EXPECT_EQ(f.entry->node, nullptr);
}

// A pack item without a pack registry (or above 999) cannot be mounted: refused like a failed
// mount, nothing starts.
TEST(CampItemsPage, APackThatCannotMountIsRefused) {
  PagesFixture f;
  f.Usable(kPackA, 131, "rest");
  f.w.Entry(kPackA).code = "AB123";
  f.w.Entry(kPackA).flags |= 4u;
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  f.PointAt(root, kPackA);
  f.Send(root, root->itemList, kMenu9MsgDecide, root->itemList->cursor);
  EXPECT_EQ(f.Count(1005), 1u);
  EXPECT_EQ(f.machine.Count("load"), 0);
  EXPECT_EQ(root->packItem, -1);
}

// Two pack items one after the other: the first one's pack goes before the second is mounted,
// and the second's goes when its script has ended.
TEST(CampItemsPage, TwoPackItemsInARow) {
  PagesFixture f;
  f.Usable(kPackA, 131, "heal");
  f.Usable(kPackB, 131, "rest");
  f.w.Entry(kPackA).code = "AB123";
  f.w.Entry(kPackB).code = "CD456";
  f.w.Entry(kPackA).flags |= 4u;
  f.w.Entry(kPackB).flags |= 4u;
  FakePackRegistry packs(f.h.game()->dlc.get(), f.h.game()->items->entries, {"AB123", "CD456"});
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->RunItemScript(kPackA, -1));
  EXPECT_EQ(root->scriptRunning, 1) << "the heal takes three frames";
  EXPECT_EQ(packs.Mounted(), std::vector<std::string>{"DI09ZEVOR00AB123"});
  ASSERT_TRUE(root->RunItemScript(kPackB, -1));
  EXPECT_EQ(packs.log, (std::vector<std::string>{"mount 1001", "release 1001", "mount 1002", "release 1002"}));
  EXPECT_TRUE(packs.Mounted().empty());
  EXPECT_EQ(root->packItem, -1);
  EXPECT_EQ(root->scriptRunning, 0);
}

// The pointer's regions: group 6 holds the tab and row regions; a click on a row decides it as
// the key does.
TEST(CampItemsPage, PointerRowsReachTheKeyHandlers) {
  PagesFixture f;
  CMenu9CampMainNull* root = f.Open(1);
  ASSERT_NE(root, nullptr);
  GetClickRegionRegistry().enabled = 1;
  f.Send(root, root->itemList, kMenu9MsgPointer);
  ClickRegionGroup& group = GetClickRegionRegistry().groups[6];
  EXPECT_TRUE(group.active);
  int32_t tentRow = -1;
  for (int32_t r = 0; r < root->itemList->rowCount; ++r)
    if (const Menu9ItemRow* row = root->itemList->Row(r); row && row->item == kTent) tentRow = r;
  ASSERT_GE(tentRow, 0);
  auto click = group.regions.find(MouseMenuItemID{100 + tentRow, 1});
  ASSERT_NE(click, group.regions.end());
  EXPECT_TRUE(click->second.enabled);
  click->second.callback(click->first, click->second);
  EXPECT_EQ(f.machine.Count("load item"), 1);
  GetClickRegionRegistry().enabled = 0;
}

// ---- Skills page ---------------------------------------------------------------------------

// Member 0 knows skills in slots 0 and 1 (slot 1 new); its shortcut 0 holds slot 1.
struct SkillsFixture : PagesFixture {
  SkillsFixture() {
    for (int32_t m : {0, 10}) {
      MemberSkillSlot* slots = h.scene()->save.members[m].skillSlots;
      for (int32_t k = 0; k < kMemberSkillSlots; ++k) slots[k] = MemberSkillSlot{-1, 0, 0, 0.0f, -1};
      slots[0] = MemberSkillSlot{1, 1, 0, 1.0f, 0};
      slots[1] = MemberSkillSlot{2, 0, 0, 1.0f, 0};
    }
  }
};

TEST(CampSkillsPage, NewMarksFollowWhatWasLookedAt) {
  SkillsFixture f;
  CMenu9CampMainNull* root = f.Open(2);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->skillAssignList, nullptr);
  ASSERT_NE(root->skillAssignTabs, nullptr);
  ASSERT_NE(root->skillBust, nullptr);
  EXPECT_EQ(root->skillBust->classId, 55);
  EXPECT_EQ(root->skillAssignTabs->tabs[0].newMark, 1);
  // The choice list over member 0's skills: hovering slot 1 marks it at once, member 3 and 13
  // style pairs (0 and 10) together, and the tab's mark goes with the last new skill.
  f.Send(root, root->skillAssignList, kMenu9MsgDecide, 0);
  ASSERT_NE(root->skillAllList, nullptr);
  int32_t rowOfSlot1 = -1;
  for (int32_t r = 0; r < root->skillAllList->rowCount; ++r)
    if (const Menu9SkillEntry* e = root->skillAllList->EntryForRow(r); e && e->slot == 1) rowOfSlot1 = r;
  ASSERT_GE(rowOfSlot1, 0);
  root->HoverSkillChoiceRow(rowOfSlot1);
  EXPECT_EQ(f.h.scene()->save.members[0].skillSlots[1].flag2, 1);
  EXPECT_EQ(f.h.scene()->save.members[10].skillSlots[1].flag2, 1);
  f.Send(root, root->skillAllList, kMenu9MsgCancel);
  ASSERT_NE(root->skillAssignTabs, nullptr);
  EXPECT_EQ(root->skillAssignTabs->tabs[0].newMark, 0) << "slot 1 was member 0's last new skill";
}

TEST(CampSkillsPage, TheNoneEntryClearsTheShortcutOfBothForms) {
  SkillsFixture f;
  CMenu9CampMainNull* root = f.Open(2);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->skillAssignList, nullptr);
  root->skillAssignList->cursor = 2;
  f.Send(root, root->skillAssignList, kMenu9MsgDecide, 2);
  ASSERT_NE(root->skillAllList, nullptr);
  EXPECT_EQ(root->skillAssignList, nullptr);
  int32_t none = -1;
  for (int32_t r = 0; r < root->skillAllList->rowCount; ++r)
    if (const Menu9SkillEntry* e = root->skillAllList->EntryForRow(r); e && e->slot == -1) none = r;
  ASSERT_GE(none, 0) << "the all-skills view has a none entry";
  root->skillAllList->cursor = none;
  f.Send(root, root->skillAllList, kMenu9MsgDecide, none);
  EXPECT_EQ(f.Count(1040), 1u);
  ASSERT_NE(root->skillAssignList, nullptr);
  EXPECT_EQ(root->skillAssignList->cursor, 2) << "back on the same shortcut row";
  EXPECT_EQ(root->skillAllList, nullptr);
  EXPECT_EQ(FocusTop(), root->skillAssignList);
}

// ---- Equipment pages -----------------------------------------------------------------------

constexpr int32_t kSword = 10, kAxe = 11, kRing = 30, kCharmX = 50, kCharmY = 51;

struct EquipFixture : PagesFixture {
  EquipFixture() {
    w.Category(4, {1}, "Weapons");
    w.Category(12, {57}, "Accessories");
    w.Category(10, {135}, "Bonus");
    w.Item(kSword, 1, "sword");
    w.Item(kAxe, 1, "axe");
    w.Item(kRing, 57, "ring");
    w.Item(kCharmX, 135, "charm x");
    w.Item(kCharmY, 135, "charm y");
    for (int32_t i : {kSword, kAxe, kRing, kCharmX, kCharmY}) w.Bag(i) = 1;
    h.Flag(549) = 6;
  }
};

TEST(CampEquipPage, EnteringStartsOnTheWeaponRowWithADefaultView) {
  EquipFixture f;
  CMenu9CampMainNull* root = f.Open(3);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->equipSlotList, nullptr);
  const Menu9EquipSlot* slot = root->equipSlotList->Slot(root->equipSlotList->cursor);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->kind, kSlotWeapon);
  EXPECT_EQ(root->equipSlotList->currentPage, 0);
  ASSERT_NE(root->equip3D, nullptr);
  EXPECT_EQ(root->equip3D->classId, 57);
  // Joined members (join flags 513 on) are shown as themselves; only a second-form word (735 on)
  // shows the other form.
  EXPECT_EQ(std::string(root->equip3D->name), "CampEquip3DChr0");
  ASSERT_NE(root->equipStatus, nullptr);
  EXPECT_EQ(FocusTop(), root->equipSlotList);
  f.h.Flag(735) = 1;
  root->SwitchPage(0, true, nullptr);
  root->SwitchPage(3, true, nullptr);
  ASSERT_NE(root->equip3D, nullptr);
  EXPECT_EQ(std::string(root->equip3D->name), "CampEquip3DChr10");
}

// The weapon list has no remove row; every other slot's does; decide on the sword equips it
// (1040) and the slot list comes back on the same slot; a locked costume row refuses.
TEST(CampEquipPage, EquipRemoveRowAndLockedCostume) {
  EquipFixture f;
  CMenu9CampMainNull* root = f.Open(3);
  ASSERT_NE(root, nullptr);
  f.Send(root, root->equipSlotList, kMenu9MsgDecide, root->equipSlotList->cursor);
  ASSERT_NE(root->equipItemList, nullptr);
  EXPECT_EQ(FocusTop(), root->equipItemList);
  bool remove = false;
  for (int32_t r = 0; r < root->equipItemList->rowCount; ++r)
    if (const Menu9ItemRow* row = root->equipItemList->Row(r)) remove = remove || row->item == 11001;
  EXPECT_FALSE(remove) << "the weapon slot cannot be emptied";
  int32_t swordRow = -1;
  for (int32_t r = 0; r < root->equipItemList->rowCount; ++r)
    if (const Menu9ItemRow* row = root->equipItemList->Row(r); row && row->item == kSword) swordRow = r;
  ASSERT_GE(swordRow, 0);
  root->equipItemList->cursor = swordRow;
  f.Send(root, root->equipItemList, kMenu9MsgDecide, swordRow);
  EXPECT_EQ(f.Count(1040), 1u);
  EXPECT_EQ(f.w.Bag(kSword), 0) << "the sword left the bag";
  ASSERT_NE(root->equipSlotList, nullptr);
  const Menu9EquipSlot* slot = root->equipSlotList->Slot(root->equipSlotList->cursor);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->kind, kSlotWeapon);
  EXPECT_EQ(slot->item, kSword);

  // The accessory's list has the remove row first.
  for (int32_t r = 0; r < root->equipSlotList->rowCount; ++r)
    if (root->equipSlotList->Slot(r)->kind == kSlotAccessory1) root->equipSlotList->cursor = r;
  f.Send(root, root->equipSlotList, kMenu9MsgDecide, root->equipSlotList->cursor);
  ASSERT_NE(root->equipItemList, nullptr);
  ASSERT_NE(root->equipItemList->Row(0), nullptr);
  EXPECT_EQ(root->equipItemList->Row(0)->item, 11001);
  f.Send(root, root->equipItemList, kMenu9MsgCancel);
  EXPECT_EQ(f.Count(1007), 1u);

  // Flag 755 locks member 0's costume: refused by key and by pointer.
  f.h.Flag(755) = 1;
  root->SwitchPage(0, true, nullptr);
  root->SwitchPage(3, true, nullptr);
  ASSERT_NE(root->equipSlotList, nullptr);
  int32_t costume = -1;
  for (int32_t r = 0; r < root->equipSlotList->rowCount; ++r)
    if (root->equipSlotList->Slot(r)->kind == kSlotCostume) costume = r;
  ASSERT_GE(costume, 0);
  root->equipSlotList->cursor = costume;
  const size_t refused = f.Count(1005);
  f.Send(root, root->equipSlotList, kMenu9MsgDecide, costume);
  EXPECT_EQ(f.Count(1005), refused + 1);
  EXPECT_EQ(root->equipItemList, nullptr);
  GetClickRegionRegistry().enabled = 1;
  f.Send(root, root->equipSlotList, kMenu9MsgPointer);
  auto& regions = GetClickRegionRegistry().groups[13].regions;
  auto click = regions.find(MouseMenuItemID{100 + costume, 1});
  if (click != regions.end()) click->second.callback(click->first, click->second);
  EXPECT_EQ(root->equipItemList, nullptr);
  GetClickRegionRegistry().enabled = 0;
}

// X in slot 2 and Y in slot 5; X put into slot 5 gives X in 5 and Y in 2. A non-bonus item is
// refused without a message.
TEST(CampBonusPage, PuttingAnItemFromAnotherSlotSwapsThem) {
  EquipFixture f;
  int32_t* bonus = f.h.scene()->party.bonusItems;
  bonus[1] = kCharmX;
  bonus[4] = kCharmY;
  CMenu9CampMainNull* root = f.Open(4);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->equipSlotList, nullptr);
  for (int32_t r = 0; r < root->equipSlotList->rowCount; ++r)
    if (root->equipSlotList->Slot(r)->kind == kSlotBonus1 + 4) root->equipSlotList->cursor = r;
  f.Send(root, root->equipSlotList, kMenu9MsgDecide, root->equipSlotList->cursor);
  ASSERT_NE(root->equipItemList, nullptr);
  // The filter shows only bonus items in no slot: place X's row by hand as a player could not.
  Menu9ItemRow* row = const_cast<Menu9ItemRow*>(root->equipItemList->Row(root->equipItemList->rowCount - 1));
  ASSERT_NE(row, nullptr);
  row->item = kCharmX;
  root->equipItemList->cursor = root->equipItemList->rowCount - 1;
  f.Send(root, root->equipItemList, kMenu9MsgDecide, root->equipItemList->cursor);
  EXPECT_EQ(bonus[4], kCharmX);
  EXPECT_EQ(bonus[1], kCharmY);
  EXPECT_EQ(f.Count(1040), 1u);
}

// ---- The 3D view -----------------------------------------------------------------------------

TEST(Menu9ModelView, EyeTargetAndBothProjections) {
  Menu9ModelView v;
  Menu9TweenSet(&v.targetX, 1.0f, 1, false, 0.0f);
  Menu9TweenSet(&v.targetZ, 2.0f, 1, false, 0.0f);
  Menu9TweenSet(&v.fieldOfView, 0.5235988f, 1, false, 0.0f);
  Menu9TweenSet(&v.distance, 4.0f, 1, false, 0.0f);
  Menu9TweenSet(&v.yaw, 0.5f, 1, false, 0.0f);
  Menu9TweenSet(&v.pitch, 0.25f, 1, false, 0.0f);
  Menu9UpdateModelView(&v, 1.0f);
  EXPECT_NEAR(v.eye.x, 1.0f + 4.0f * std::sin(0.5f) * std::cos(0.25f), 1e-5f);
  EXPECT_NEAR(v.eye.y, -4.0f * std::cos(0.5f) * std::cos(0.25f), 1e-5f);
  EXPECT_NEAR(v.eye.z, 2.0f + 4.0f * std::sin(0.25f), 1e-5f);
  const float f = 1.0f / std::tan(0.5235988f / 2.0f);
  EXPECT_NEAR(v.projection.m[0], f, 1e-4f);
  EXPECT_NEAR(v.projection.m[5], f * 16.0f / 9.0f, 1e-4f);
  EXPECT_NEAR(v.projection.m[10], 64.0f / 63.75f, 1e-5f);
  EXPECT_NEAR(v.projection.m[14], -0.25f * 64.0f / 63.75f, 1e-5f);
  EXPECT_EQ(v.projection.m[11], 1.0f);
  EXPECT_EQ(v.projection.m[15], 0.0f);
  v.orthographic = 1;
  Menu9UpdateModelView(&v, 1.0f);
  EXPECT_NEAR(v.projection.m[0], 0.5f, 1e-6f);
  EXPECT_NEAR(v.projection.m[5], 3.5555556f / 4.0f, 1e-6f);
  EXPECT_NEAR(v.projection.m[10], 1.0f / 63.75f, 1e-6f);
  EXPECT_EQ(v.projection.m[15], 1.0f);
}

TEST(Menu9ModelView, FrameRangesAndTheFollowingTarget) {
  Menu9TweenChannel c;
  Menu9SetFrameRangeChannel(&c, 10.0f, 20.0f, true);
  Menu9TweenStep(&c, 3.0f);
  EXPECT_NEAR(c.current, 13.0f, 1e-4f) << "one frame per unit";
  Menu9SetFrameRangeChannel(&c, 7.0f, 7.0f, false);
  EXPECT_LT(c.speed, 0.0f);
  Menu9TweenStep(&c, 5.0f);
  EXPECT_EQ(c.current, 7.0f);

  Menu9Harness h;
  auto* node = new CMenu9Model3DBaseObj();
  Menu9AppendChild(h.system()->layers[2], node);
  node->OnUpdate(0.0f);
  const float centred = node->camera.target.x;
  node->absX += 480.0f;
  node->OnUpdate(0.0f);
  const float a = std::tan(0.5235988f / 2.0f) * 8.0f;
  EXPECT_NEAR(node->camera.target.x - centred, -a / 2.0f, 1e-4f) << "480 pixels move the target by half of a";
}

// Every scene value the model draw changes comes back exactly, with or without a model: the
// light, the map light block's colour, the character light slot's mode, the draw word and the
// 3D pass's parameters; the pass's draw counters start and end at 0.
TEST(Menu9ModelView, TheSceneLightComesBackExactly) {
  Menu9Harness h;
  std::unique_ptr<FieldScene> field(new FieldScene());
  h.scene()->field = field.get();
  field->light.draw2 = Vec4{0.1f, 0.2f, 0.3f, 0.4f};
  field->light.viewDirection = Vec4{-0.5f, 0.6f, -0.7f, 0.8f};
  field->light.shadowColor = Vec4{0.11f, 0.22f, 0.33f, 0.44f};
  field->light.mapColor = Vec4{0.9f, 0.8f, 0.7f, 0.6f};
  const float block[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  std::memcpy(h.scene()->mapLight.lightColour, block, sizeof block);
  Frame3DPassValues& pass = GetFieldArea().pass3D;
  const Frame3DPassValues savedPass = pass;
  pass.charLightMode = 2;
  pass.drawWord = 0x1005;
  for (int32_t i = 0; i < 3; ++i) pass.counters[i] = 7 + i;
  for (int32_t i = 0; i < 8; ++i) pass.params[i] = 0.5f + static_cast<float>(i);
  const Frame3DPassValues passBefore = pass;
  const SceneLight before = field->light;
  auto* node = new CMenu9Model3DBaseObj();
  Menu9AppendChild(h.system()->layers[2], node);
  Menu9ModelLightState saved;
  node->BeginModelDraw(&saved);
  EXPECT_EQ(field->light.mapColor.x, 1.0f);
  EXPECT_EQ(field->light.shadowColor.x, 0.0f);
  EXPECT_EQ(field->frame.lightMode, 0);
  EXPECT_EQ(h.scene()->mapLight.lightColour[1], 1.0f);
  EXPECT_EQ(pass.charLightMode, 3);
  EXPECT_EQ(pass.drawWord, 0);
  EXPECT_EQ(pass.counters[0] + pass.counters[1] + pass.counters[2], 0);
  EXPECT_EQ(std::vector<float>(pass.params, pass.params + 8), (std::vector<float>{0.2f, 1, 0, 0, 0, 0, 0, 0}));
  node->DrawModel(node->finalColour, -1, false);
  pass.counters[1] = 4;  // the model's own draws count
  node->EndModelDraw(&saved);
  EXPECT_EQ(std::memcmp(&field->light.draw2, &before.draw2, sizeof(Vec4)), 0);
  EXPECT_EQ(std::memcmp(&field->light.viewDirection, &before.viewDirection, sizeof(Vec4)), 0);
  EXPECT_EQ(std::memcmp(&field->light.shadowColor, &before.shadowColor, sizeof(Vec4)), 0);
  EXPECT_EQ(std::memcmp(&field->light.mapColor, &before.mapColor, sizeof(Vec4)), 0);
  EXPECT_EQ(std::memcmp(h.scene()->mapLight.lightColour, block, sizeof block), 0);
  EXPECT_EQ(field->frame.lightMode, 1);
  EXPECT_EQ(pass.charLightMode, passBefore.charLightMode);
  EXPECT_EQ(pass.drawWord, passBefore.drawWord);
  EXPECT_EQ(std::memcmp(pass.params, passBefore.params, sizeof pass.params), 0);
  EXPECT_EQ(pass.counters[0] + pass.counters[1] + pass.counters[2], 0);
  pass = savedPass;
  h.scene()->field = nullptr;
}

// A character with ten layers, a clock, a world matrix and a motion set with the view's four
// motions, in member 0's party slot.
struct BorrowFixture {
  BorrowFixture() {
    motions[0] = Motion("MOT_EQWAIT", 100, 160);
    motions[1] = Motion("E_WAIT", 10, 40);
    motions[2] = Motion("M_WAIT", 50, 70);
    motions[3] = Motion("E_PATI", 200, 206);
    ObjectSetRow& row = h.game()->objectSets->rows[5];
    row.motionSets = motions;
    row.motionSetCount = 4;
    chr = std::make_unique<CCharMgr>();
    chr->m_objSetIndex = 5;
    for (int32_t k = 0; k < 10; ++k) chr->m_anim[k].outputFrame = 3.0f + static_cast<float>(k);
    chr->m_anim[6].blendLeft = 2.0f;
    chr->m_anim[6].blendFrame = 42.5f;
    chr->m_globalTime = 1234.5f;
    chr->m_world = IdentityMatrix;
    chr->m_world.m[12] = 7.0f;
    chr->m_world.m[13] = -3.0f;
    h.game()->objects->partySlots[0].character = chr.get();
  }
  ~BorrowFixture() {
    h.game()->objects->partySlots[0].character = nullptr;
    ObjectSetRow& row = h.game()->objectSets->rows[5];
    row.motionSets = nullptr;
    row.motionSetCount = 0;
  }
  static SMotionSet Motion(const char* name, int32_t start, int32_t end) {
    SMotionSet m{};
    std::snprintf(m.name, sizeof m.name, "%s", name);
    for (const char* p = name; *p; ++p) m.nameSum = static_cast<uint8_t>(m.nameSum + static_cast<uint8_t>(*p));
    m.start = start;
    m.end = end;
    return m;
  }
  CMenu9CampEquip3DCharObj* View() {
    auto* view = new CMenu9CampEquip3DCharObj();
    Menu9AppendChild(h.system()->layers[2], view);
    view->SetMember(0);
    return view;
  }

  Menu9Harness h;
  SMotionSet motions[4];
  std::unique_ptr<CCharMgr> chr;
};

TEST(CampEquip3DChar, BorrowingPlaysTheWaitMotionsAndClosingGivesEverythingBack) {
  BorrowFixture f;
  CMenu9CampEquip3DCharObj* view = f.View();
  ASSERT_EQ(view->character, f.chr.get());
  EXPECT_EQ(f.chr->m_world.m[12], 0.0f) << "the world matrix is the identity while shown";
  EXPECT_EQ(view->animation.from, 100.0f);
  EXPECT_EQ(view->animation.to, 160.0f);
  EXPECT_EQ(view->eyeTrack.from, 10.0f);
  EXPECT_EQ(view->mouthTrack.from, 50.0f);
  f.h.Frames(3);
  EXPECT_NE(f.chr->m_globalTime, 1234.5f);
  view->KillTree(true, 0);
  Menu9SweepLayers(f.h.system(), -1, true);
  for (int32_t k = 0; k < 10; ++k)
    EXPECT_EQ(f.chr->m_anim[k].outputFrame, k == 6 ? 42.5f : 3.0f + static_cast<float>(k)) << k;
  EXPECT_EQ(f.chr->m_globalTime, 1234.5f);
  EXPECT_EQ(f.chr->m_world.m[12], 7.0f);
  EXPECT_EQ(f.chr->m_world.m[13], -3.0f);
}

// The field poses the party's models in its own pass and marks their nodes done for the frame:
// the view still poses the borrowed model at the identity turned by its rotation, and giving it
// back poses it at its own world matrix again.
TEST(CampEquip3DChar, TheFieldsPoseDoesNotStickToTheBorrowedModel) {
  BorrowFixture f;
  CNode root;
  f.chr->m_model = &root;
  const auto fieldPose = [&] {
    root.m_worldmatrix = IdentityMatrix;
    root.m_worldmatrix.m[12] = 7.0f;
    root.m_worldmatrix.m[13] = -3.0f;
    root.m_state |= kStateFinal;
  };
  fieldPose();
  CMenu9CampEquip3DCharObj* view = f.View();
  EXPECT_EQ(root.m_worldmatrix.m[12], 0.0f);
  EXPECT_EQ(root.m_worldmatrix.m[13], 0.0f);
  f.h.Frames(2);
  fieldPose();
  f.h.Frame();
  const float c = std::cos(view->rotation.current), s = std::sin(view->rotation.current);
  EXPECT_EQ(root.m_worldmatrix.m[12], 0.0f);
  EXPECT_EQ(root.m_worldmatrix.m[13], 0.0f);
  EXPECT_NEAR(root.m_worldmatrix.m[0], c, 1e-6f);
  EXPECT_NEAR(root.m_worldmatrix.m[1], s, 1e-6f);
  view->KillTree(true, 0);
  Menu9SweepLayers(f.h.system(), -1, true);
  EXPECT_EQ(root.m_worldmatrix.m[12], 7.0f);
  EXPECT_EQ(root.m_worldmatrix.m[13], -3.0f);
  EXPECT_EQ(root.m_worldmatrix.m[0], 1.0f);
  f.chr->m_model = nullptr;
}

// The view goes with the menus, by the shutdown or by an area change's reset, and gives the
// character back exactly as it took it.
TEST(CampEquip3DChar, TearingTheMenusDownGivesTheCharacterBack) {
  for (const bool shutdown : {true, false}) {
    SCOPED_TRACE(shutdown);
    BorrowFixture f;
    f.View();
    f.h.Frames(3);
    EXPECT_EQ(f.chr->m_world.m[12], 0.0f);
    if (shutdown) Menu9Shutdown(f.h.system());
    else Menu9ResetForAreaChange(f.h.system(), false);
    for (int32_t k = 0; k < 10; ++k)
      EXPECT_EQ(f.chr->m_anim[k].outputFrame, k == 6 ? 42.5f : 3.0f + static_cast<float>(k)) << k;
    EXPECT_EQ(f.chr->m_globalTime, 1234.5f);
    EXPECT_EQ(f.chr->m_world.m[12], 7.0f);
    EXPECT_EQ(f.chr->m_world.m[13], -3.0f);
  }
}

// The eyes blink on the run's generator: the first wait is 135 x 0.2 plus a draw below 135; the
// interval shrinks with the wait, grows by 120 (at most 270) after each blink, and the next wait
// is a fifth of it plus a draw below it.
TEST(CampEquip3DChar, BlinksFollowTheSeededGenerator) {
  BorrowFixture f;
  uint32_t state = 77;
  const auto draw = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  };
  hal::CrtSrand(77);
  CMenu9CampEquip3DCharObj* view = f.View();
  const float first = 135.0f * 0.2f + static_cast<float>(draw() % 135);
  EXPECT_FLOAT_EQ(view->blinkCountdown, first);
  int32_t frames = 0;
  while (!view->blinking && frames < 400) {
    f.h.Frame();
    ++frames;
  }
  ASSERT_EQ(view->blinking, 1);
  EXPECT_EQ(frames, static_cast<int32_t>(std::ceil(first)) + 1) << "the countdown runs out, the next update blinks";
  EXPECT_EQ(view->eyeTrack.from, 200.0f) << "E_PATI";
  const float interval = std::max(135.0f - std::ceil(first), 0.0f) + 120.0f;
  while (view->blinking && frames < 800) {
    f.h.Frame();
    ++frames;
  }
  ASSERT_EQ(view->blinking, 0);
  EXPECT_EQ(view->eyeTrack.from, 10.0f) << "E_WAIT again";
  EXPECT_FLOAT_EQ(view->blinkInterval, std::min(interval, 270.0f));
  EXPECT_FLOAT_EQ(view->blinkCountdown, view->blinkInterval * 0.2f +
                                            static_cast<float>(draw() % static_cast<int32_t>(view->blinkInterval)));
}

// The wheel zooms the view, except while the equipment item list's pointer group (14) is active
// with the pointer in use: then it scrolls that list.
TEST(CampEquip3DChar, TheWheelZoomsUnlessTheItemListTakesIt) {
  BorrowFixture f;
  CMenu9CampEquip3DCharObj* view = f.View();
  f.h.Frames(2);
  MouseInput* mouse = GetMouseInput();
  ASSERT_NE(mouse, nullptr);
  ClickRegionRegistry& regions = GetClickRegionRegistry();
  const struct {
    bool pointer, group14;
    float change;
  } cases[] = {{false, true, -16.0f * 6.5359476e-5f}, {true, false, -16.0f * 6.5359476e-5f}, {true, true, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pointer << " " << c.group14);
    Menu9TweenSet(&view->zoom, 0.5f, 3, false, 0.0f);
    regions.enabled = c.pointer ? 1 : 0;
    regions.groups[14].active = c.group14 ? 1 : 0;
    mouse->current.wheel = 1;
    view->HandleViewInput(1.0f);
    mouse->current.wheel = 0;
    EXPECT_NEAR(view->zoom.to, 0.5f + c.change, 1e-6f);
  }
  regions.enabled = 0;
  regions.groups.erase(14);
}

TEST(CampEquip3DChar, ACharacterThatIsGoneIsNeverWritten) {
  BorrowFixture f;
  CMenu9CampEquip3DCharObj* view = f.View();
  f.h.game()->objects->partySlots[0].character = nullptr;  // the scene let it go
  f.chr->m_globalTime = 5.0f;
  view->RestoreCharacter();
  EXPECT_EQ(f.chr->m_globalTime, 5.0f);
  EXPECT_EQ(view->character, nullptr);
}

TEST(CampEquip3DChar, ResetKeyTakesFiveTicksWithoutInputAndRotationWraps) {
  BorrowFixture f;
  CMenu9CampEquip3DCharObj* view = f.View();
  f.h.Frames(2);
  Menu9TweenSet(&view->rotation, 2.0f, 3, false, 0.0f);
  Menu9TweenSet(&view->zoom, 1.0f, 3, false, 0.0f);
  f.h.Frame(MenuAct(kCampViewResetAction));
  for (int32_t i = 0; i < 5; ++i) f.h.Frame();
  EXPECT_NEAR(view->rotation.current, -0.13089974f, 1e-6f);
  EXPECT_NEAR(view->heightTrack.current, 0.05f, 1e-6f);
  EXPECT_NEAR(view->zoom.current, 0.46785715f, 1e-6f);
  // A turn past pi wraps to the other side.
  Menu9TweenSet(&view->rotation, 3.1f, 3, false, 0.0f);
  PadInput* pad = GetPadInput();
  const PadBlock kept = pad->current;
  pad->current.rx = -127;
  view->HandleViewInput(1.0f);
  pad->current = kept;
  EXPECT_NEAR(view->rotation.current, 3.1f + 127.0f * 0.00082456507f - 6.283186f, 1e-4f);
}

// ---- Pictures ------------------------------------------------------------------------------------

// One frame of each page as the canvas records it.
TEST(CampPagesPictures, DrawListOfEachPage) {
  struct Case {
    int32_t page;
    const char* golden;
  };
  for (const Case& c : {Case{1, "camp_items_page"}, Case{2, "camp_skills_page"}, Case{3, "camp_equip_page"},
                        Case{4, "camp_bonus_page"}}) {
    EquipFixture f;
    for (int32_t m : {0, 10}) f.h.scene()->save.members[m].skillSlots[0] = MemberSkillSlot{1, 1, 0, 1.0f, 0};
    ASSERT_NE(f.Open(c.page), nullptr) << c.page;
    f.h.Frames(20);
    EXPECT_TRUE(Menu9Harness::Golden(c.golden, Menu9DrawCalls(f.h.canvas()))) << c.page;
  }
}

}  // namespace
}  // namespace camp_pages_test
