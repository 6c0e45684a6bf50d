#include "menu9/list_roots.h"

#include <gtest/gtest.h>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "menu9/windows.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "table/skill_equip.h"

namespace {

// Two members with skills: member 0 with skills in slots 1 and 4, member 3 with one in slot 2.
struct SkillWorld {
  Menu9Harness h;
  Menu9ItemWorld w{h};
  Menu9SkillSet set{};
  SkillWorld() {
    SkillTable* skills = h.game()->skills.get();
    for (int32_t i = 0; i < kSkillCount; ++i) {
      skills->entries[i] = SkillEntry{};
      skills->entries[i].id = i;
      skills->entries[i].id2 = skills->entries[i].id3 = -1;
    }
    GameScene* scene = h.scene();
    scene->roster.formation[0] = 1;
    scene->roster.formation[1] = 4;
    for (int32_t m : {0, 3}) {
      for (MemberSkillSlot& s : scene->save.members[m].skillSlots) s = MemberSkillSlot{-1, 0, 0, 0.0f, -1};
      for (int16_t& s : scene->save.members[m].shortcuts) s = -1;
    }
    scene->save.members[0].skillSlots[1] = MemberSkillSlot{30, 0, 0, 1.0f, 0};
    scene->save.members[0].skillSlots[4] = MemberSkillSlot{31, 0, 0, 1.0f, 0};
    scene->save.members[3].skillSlots[2] = MemberSkillSlot{32, 0, 0, 1.0f, 0};
    Menu9BuildSkillData(&set);
  }
  ~SkillWorld() {
    SkillTable* skills = h.game()->skills.get();
    for (int32_t i = 0; i < kSkillCount; ++i) skills->entries[i] = SkillEntry{};
  }
  template <typename T>
  void Keep(T* node) {
    if (node) Menu9AppendChild(h.system()->layers[2], node);
  }
};

TEST(Menu9SkillViews, EachViewPlacesItsCursor) {
  SkillWorld x;
  ASSERT_EQ(x.set.count, 2);
  CMenu9TabWindowObj1* window = nullptr;
  CMenu9SkillListObj* list = nullptr;
  ASSERT_TRUE(Menu9OpenSkillAssignList(&x.set, &window, &list, 3, 7));
  x.Keep(window);
  EXPECT_STREQ(window->name, "SkillWndObjAssign");
  EXPECT_STREQ(list->name, "SkillListObjAssign");
  EXPECT_EQ(list->skills, &x.set.records[1]);
  EXPECT_EQ(list->cursor, 3);  // the shortcut row clamped to 0..3
  EXPECT_EQ(list->rowCount, 4);
  EXPECT_EQ(window->tabCount, 2);
  EXPECT_EQ(window->activeTab, 1);
  // A member not in the party: the first record, cursor 0.
  ASSERT_TRUE(Menu9OpenSkillAssignList(&x.set, &window, &list, 9, 2));
  x.Keep(window);
  EXPECT_EQ(list->skills, &x.set.records[0]);
  EXPECT_EQ(list->cursor, 0);
  ASSERT_TRUE(Menu9OpenSkillAssignList(&x.set, &window, &list, -1, 2));
  x.Keep(window);
  EXPECT_EQ(list->cursor, 2);

  ASSERT_TRUE(Menu9OpenSkillListAll(&x.set, &window, &list, 0, 4));
  x.Keep(window);
  EXPECT_STREQ(list->name, "SkillListObjOnes");
  EXPECT_EQ(list->margins[1], 40.0f);
  EXPECT_EQ(list->cursor, 2);  // none, slot 1, slot 4
  EXPECT_EQ(list->rowCount, 3);
  EXPECT_EQ(window->tabCount, 0);
  ASSERT_TRUE(Menu9OpenSkillListAll(&x.set, &window, &list, 0, 9));
  x.Keep(window);
  EXPECT_EQ(list->cursor, 0);

  ASSERT_TRUE(Menu9OpenSkillSingle(&x.set, &list, 3, 2, 1));
  x.Keep(list);
  EXPECT_STREQ(list->name, "SkillListObjSingle");
  EXPECT_EQ(list->skills, &x.set.records[1]);
  EXPECT_EQ(list->entryIndex, 1);
  EXPECT_EQ(list->shortcut, 1);
  EXPECT_EQ(list->cursor, 0);
  EXPECT_EQ(list->rowCount, 1);
  ASSERT_TRUE(Menu9OpenSkillSingle(&x.set, &list, 8, 2, -1));
  x.Keep(list);
  EXPECT_EQ(list->skills, nullptr);
  EXPECT_EQ(list->entryIndex, 0);

  ASSERT_TRUE(Menu9OpenSkillAssignList(&x.set, &window, &list, 0, 0));
  x.Keep(window);
  Menu9SelectSkillMember(&x.set, window, list, 1);
  EXPECT_EQ(list->skills, &x.set.records[1]);
  Menu9SelectSkillMember(&x.set, nullptr, list, 5);
  EXPECT_EQ(list->skills, nullptr);
  EXPECT_EQ(list->memberTab, 5);
}

TEST(Menu9ListRoots, RootsBuildTheirTabWindowsAndTabs) {
  SkillWorld x;
  x.w.Category(9, {130}, "Usable");
  x.w.Item(60, 130, "potion");
  x.w.Bag(60) = 1;
  auto* items = new CMenu9ItemListRootNull();
  Menu9AppendChild(x.h.system()->layers[2], items);
  ASSERT_TRUE(items->Open());
  ASSERT_TRUE(items->built);
  ASSERT_NE(items->list, nullptr);
  EXPECT_EQ(items->tabWindow->firstChild, items->list);
  EXPECT_FLOAT_EQ(items->finalHeight, 11.0f * 72.0f + 312.0f);
  items->Refresh(Menu9ItemFilter{}, true);
  EXPECT_EQ(items->tabWindow->tabCount, 6);
  EXPECT_EQ(items->list->rowCount, 2);
  EXPECT_TRUE(items->Close(0, kMenu9CloseDelete));
  EXPECT_EQ(items->list, nullptr);

  auto* equip = new CMenu9EquipListRootNull();
  Menu9AppendChild(x.h.system()->layers[2], equip);
  ASSERT_TRUE(equip->Open());
  equip->Refresh(0, true);
  EXPECT_EQ(equip->list->pageCount, 2);
  EXPECT_EQ(equip->tabWindow->tabCount, 2);
  EXPECT_FALSE(equip->Open());
}

}  // namespace
