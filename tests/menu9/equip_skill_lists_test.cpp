#include "menu9/equip_skill_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/libmisc_area.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/text_cat.h"
#include "table/skill_equip.h"

namespace {

struct EquipWorld {
  Menu9Harness h;
  Menu9ItemWorld w{h};
  EquipWorld() {
    SkillTable* skills = h.game()->skills.get();
    for (int32_t i = 0; i < kSkillCount; ++i) {
      SkillEntry& e = skills->entries[i];
      e = SkillEntry{};
      e.id = i;
      e.id2 = e.id3 = -1;
      e.icon = 100 + i;
      e.levelUp[0] = 10, e.levelUp[1] = 20, e.levelUp[2] = 40;
    }
  }
  ~EquipWorld() {
    SkillTable* skills = h.game()->skills.get();
    for (int32_t i = 0; i < kSkillCount; ++i) skills->entries[i] = SkillEntry{};
  }
  template <typename List>
  List* Make() {
    auto* list = new List();
    list->JumpSize(600.0f, 900.0f);
    Menu9AppendChild(h.system()->layers[1], list);  // the harness's tree frees it
    list->TweenStep(0.0f);
    list->Layout();
    return list;
  }
};

std::string Kinds(const Menu9EquipPage& p) {
  std::string out;
  for (int32_t i = 0; i < p.count; ++i) out += i ? Cat(" ", p.slots[i].kind) : Cat(p.slots[i].kind);
  return out;
}

TEST(Menu9EquipList, MemberPagesBonusPageAndSingleSlot) {
  EquipWorld x;
  GameScene* scene = x.h.scene();
  scene->roster.formation[0] = 3;   // member 2
  scene->roster.formation[1] = 12;  // member 11, the second form of member 1
  scene->save.members[2].equipment[0] = 10;
  scene->save.members[2].equipment[4] = 31;
  scene->save.costumes.slot[2][1] = 40;
  scene->save.costumeBanks.slot[2][1][1] = 0;  // 0 reads as empty
  x.h.game()->costumeLocks[1] = 1;
  CMenu9EquipListObj* list = x.Make<CMenu9EquipListObj>();
  list->Fill(0, -1, 0);
  ASSERT_EQ(list->pageCount, 2);
  const Menu9EquipPage& p = list->pages[0];
  EXPECT_EQ(Kinds(p), "14 1 2 3 4 15 5 6 7");
  EXPECT_EQ(p.member, 2);
  EXPECT_EQ(p.label, 303);
  EXPECT_EQ(p.slots[1].item, 10);
  EXPECT_EQ(p.slots[2].item, -1);
  EXPECT_EQ(p.slots[4].item, 31);
  EXPECT_EQ(p.slots[6].item, 40);
  EXPECT_EQ(p.slots[8].item, -1);
  EXPECT_EQ(p.slots[6].enabled, 1);
  EXPECT_EQ(p.slots[6].section, 1);
  // Member 1's costume is locked; the roster's second form folds onto member 1.
  EXPECT_EQ(list->pages[1].member, 1);
  EXPECT_EQ(list->pages[1].slots[6].enabled, 0);
  // Headings are never selectable; the cursor starts on the weapon; sections are the groups.
  EXPECT_EQ(list->cursor, 1);
  EXPECT_TRUE(list->IsRowDisabled(0));
  EXPECT_TRUE(list->IsRowDisabled(5));
  EXPECT_EQ(list->RowGroup(2), 0);
  EXPECT_EQ(list->RowGroup(7), 1);
  EXPECT_EQ(list->RowGroup(40), 0);
  EXPECT_EQ(list->rowCount, 9);
  EXPECT_EQ(list->rowHeight, 80.0f);
  // Drawn: the two heading plates, the worn items' names; the locked costume slot at 0.375.
  x.w.Item(10, 1, "sword");
  x.w.Item(40, 78, "dress");
  scene->save.costumes.slot[1][1] = 40;
  list->Fill(0, -1, 0);
  list->UpdateColour();
  x.h.canvas().Clear();
  list->OnDraw(1.0f);
  int32_t headings = 0;
  uint32_t dress = 0;
  bool sword = false;
  for (const auto& t : x.h.canvas().texts) {
    headings += t.text == "T695" || t.text == "T696";
    sword |= t.text == "sword";
    if (t.text == "dress") dress = t.argb;
  }
  EXPECT_EQ(headings, 2);
  EXPECT_TRUE(sword);
  EXPECT_EQ(dress & 0xFFFFFFu, 0xFFFFFFu);  // member 2's page: not locked
  list->SelectPage(1, true);
  x.h.canvas().Clear();
  list->OnDraw(1.0f);
  for (const auto& t : x.h.canvas().texts)
    if (t.text == "dress") dress = t.argb;
  EXPECT_EQ(dress & 0xFFFFFFu, 0x5F5F5Fu);  // member 1's locked costume

  // The bonus page: one usable slot gives a heading and slot 8.
  scene->party.bonusItems[0] = 50;
  x.h.Flag(549) = 1;
  list->Fill(1, -1, 0);
  EXPECT_EQ(Kinds(list->pages[0]), "16 8");
  EXPECT_EQ(list->pages[0].slots[1].item, 50);
  x.h.Flag(549) = 9;  // clamped to the six slots
  list->Fill(1, -1, 0);
  EXPECT_EQ(Kinds(list->pages[0]), "16 8 9 10 11 12 13");
  x.h.Flag(549) = -2;
  list->Fill(1, -1, 0);
  EXPECT_EQ(list->pages[0].count, 2);

  // One slot: the member's accessory, a bonus slot, an unknown kind.
  list->Fill(2, 2, 4);
  EXPECT_EQ(Kinds(list->pages[0]), "4");
  EXPECT_EQ(list->pages[0].slots[0].item, 31);
  list->Fill(2, 2, 8);
  EXPECT_EQ(list->pages[0].slots[0].item, 50);
  list->Fill(2, 25, 1);
  EXPECT_EQ(list->pages[0].slots[0].item, -1);
  list->Fill(2, 2, 30);
  EXPECT_EQ(list->pages[0].count, 1);
  EXPECT_EQ(list->pages[0].slots[0].item, -1);
  list->Fill(7, 0, 0);
  EXPECT_EQ(list->pageCount, 0);
  EXPECT_EQ(list->rowCount, 0);

  const struct {
    int32_t kind, category, index;
  } kinds[] = {{1, 1, 0}, {2, 2, 0}, {3, 4, 0}, {4, 4, 1}, {5, 0x2000, 0}, {6, 0x4000, 0}, {7, 0x4000, 1},
               {8, 0x10, 0}, {13, 0x10, 5}, {14, 0, 0}, {16, 0, 0}};
  for (const auto& k : kinds) {
    EXPECT_EQ(Menu9SlotKindCategory(k.kind), k.category) << k.kind;
    EXPECT_EQ(Menu9SlotKindIndex(k.kind), k.index) << k.kind;
  }
}

TEST(Menu9SkillList, SkillDataEntriesShortcutsAndPointsToNext) {
  EquipWorld x;
  GameScene* scene = x.h.scene();
  scene->roster.formation[0] = 1;
  PartyMemberRecord& m = scene->save.members[0];
  for (MemberSkillSlot& s : m.skillSlots) s = MemberSkillSlot{-1, 0, 0, 0.0f, -1};
  for (int16_t& s : m.shortcuts) s = -1;
  m.skillSlots[2] = MemberSkillSlot{40, 0, 0, 1.0f, 5};   // level 1, 5 points: 15 to the second threshold
  m.skillSlots[5] = MemberSkillSlot{41, 0, 0, 3.0f, 70};  // level 3: no further level
  m.skillSlots[7] = MemberSkillSlot{42, 0, 0, 0.0f, 3};   // not learned (level 0)
  m.skillSlots[9] = MemberSkillSlot{43, 0, 0, 2.0f, -1};  // empty slot
  m.shortcuts[0] = 5;
  m.shortcuts[2] = 2;
  m.shortcuts[3] = 7;  // a slot without an entry
  Menu9SkillSet set;
  Menu9BuildSkillData(&set);
  ASSERT_EQ(set.count, 1);
  const Menu9SkillData& r = set.records[0];
  EXPECT_EQ(r.member, 0);
  EXPECT_EQ(r.label, 301);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.entries[0].skillId, -1);
  EXPECT_EQ(r.entries[0].slot, -1);
  EXPECT_STREQ(r.entries[0].name, "T689");
  EXPECT_EQ(r.entries[1].slot, 2);
  EXPECT_EQ(r.entries[1].skillId, 40);
  EXPECT_EQ(r.entries[1].icon, 140);
  EXPECT_EQ(r.entries[1].level, 1);
  EXPECT_EQ(r.entries[1].toNext, 15);
  EXPECT_EQ(r.entries[2].slot, 5);
  EXPECT_EQ(r.entries[2].toNext, -1);
  EXPECT_EQ(r.shortcuts[0], 2);
  EXPECT_EQ(r.shortcuts[1], -1);
  EXPECT_EQ(r.shortcuts[2], 1);
  EXPECT_EQ(r.shortcuts[3], -1);
  // The special skill and slots past the member's.
  Menu9SkillEntry e;
  Menu9FillSkillEntry(&e, 0, 373);
  EXPECT_EQ(e.skillId, 373);
  EXPECT_EQ(e.level, -1);
  EXPECT_EQ(e.toNext, 0);
  Menu9FillSkillEntry(&e, 0, 25);
  EXPECT_EQ(e.skillId, -1);
  Menu9FillSkillEntry(&e, 22, 2);
  EXPECT_EQ(e.level, -1);
  Menu9SkillData none;
  Menu9BuildMemberSkills(&none, 20);
  EXPECT_EQ(none.member, -1);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.entries[3].skillId, -2);

  // The views' rows: four shortcuts, every entry, one skill.
  CMenu9SkillListObj* list = x.Make<CMenu9SkillListObj>();
  list->skills = &r;
  list->mode = 0;
  list->Relayout();
  EXPECT_EQ(list->rowCount, 4);
  EXPECT_EQ(list->rowHeight, 144.0f);
  EXPECT_EQ(list->EntryForRow(0), &r.entries[2]);
  EXPECT_EQ(list->EntryForRow(1), nullptr);
  list->mode = 1;
  list->Relayout();
  EXPECT_EQ(list->rowCount, 3);
  EXPECT_EQ(list->EntryForRow(2), &r.entries[2]);
  EXPECT_EQ(list->EntryForRow(3), nullptr);
  list->mode = 2;
  list->Relayout();
  EXPECT_EQ(list->rowCount, 1);
  list->skills = nullptr;
  list->mode = 1;
  list->Relayout();
  EXPECT_EQ(list->rowCount, 0);
}

TEST(Menu9SkillList, UnassignedShortcutsDrawTheirFramesOnly) {
  EquipWorld x;
  GameScene* scene = x.h.scene();
  PartyMemberRecord& m = scene->save.members[0];
  for (MemberSkillSlot& s : m.skillSlots) s = MemberSkillSlot{-1, 0, 0, 0.0f, -1};
  for (int16_t& s : m.shortcuts) s = -1;
  m.skillSlots[3] = MemberSkillSlot{50, 0, 0, 2.0f, 1};
  m.shortcuts[1] = 3;
  x.h.game()->skills->entries[50].name = "slash";
  Menu9SkillData r;
  Menu9BuildMemberSkills(&r, 0);
  CMenu9SkillListObj* list = x.Make<CMenu9SkillListObj>();
  list->skills = &r;
  list->mode = 0;
  list->Relayout();
  list->cursor = 1;
  list->UpdateColour();
  x.h.canvas().Clear();
  list->OnDraw(1.0f);
  int32_t names = 0, plates = 0, levels = 0;
  for (const auto& t : x.h.canvas().texts) {
    names += t.text == "slash";
    plates += t.text == "T688";
    levels += t.text == "T6912";  // the level label and level 2
  }
  EXPECT_EQ(names, 1);
  EXPECT_EQ(plates, 1);
  EXPECT_EQ(levels, 1);
  // The all-skills view of a member without skills shows the none entry only.
  for (MemberSkillSlot& s : m.skillSlots) s = MemberSkillSlot{-1, 0, 0, 0.0f, -1};
  Menu9BuildMemberSkills(&r, 0);
  list->mode = 1;
  list->Relayout();
  EXPECT_EQ(list->rowCount, 1);
  x.h.canvas().Clear();
  list->OnDraw(1.0f);
  bool none = false;
  for (const auto& t : x.h.canvas().texts) none |= t.text == "T689";
  EXPECT_TRUE(none);
  x.h.game()->skills->entries[50].name = nullptr;
}

TEST(Menu9SkillList, TheFooterFormatIsADataText) {
  EquipWorld x;
  CMenu9SkillListObj* list = x.Make<CMenu9SkillListObj>();
  Menu9SkillData r;
  Menu9ResetMemberSkills(&r);
  r.footer = "%n%s burst";  // a skill name is data too: never a format
  list->skills = &r;
  list->Relayout();
  for (float& c : list->finalColour) c = 1.0f;
  // The literal format of the harness ("T690") takes no value: shown as it stands.
  std::string log = CaptureStdout([&] {
    x.h.canvas().Clear();
    list->OnDraw(1.0f);
  });
  bool shown = false;
  for (const auto& t : x.h.canvas().texts) shown |= t.text == "T690";
  EXPECT_TRUE(shown);
  // A format that takes one text gets the footer in place, untouched.
  GetLibmiscArea().literalTexts[690] = "Next: %s";
  x.h.canvas().Clear();
  list->OnDraw(1.0f);
  shown = false;
  for (const auto& t : x.h.canvas().texts) shown |= t.text == "Next: %n%s burst";
  EXPECT_TRUE(shown);
  GetLibmiscArea().literalTexts[690] = "%s %d";  // asks for more than is given
  x.h.canvas().Clear();
  log = CaptureStdout([&] { list->OnDraw(1.0f); });
  shown = false;
  for (const auto& t : x.h.canvas().texts) shown |= t.text == "%s %d";
  EXPECT_TRUE(shown);
  EXPECT_FALSE(log.empty());
}

}  // namespace
