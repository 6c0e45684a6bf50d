// Two row lists the camp equipment and skills screens build on: the equipment list (per party
// member a page of weapon, armour and accessory slots followed by the costume slots, or the page
// of the party's bonus item slots, or one slot alone) and the skill list over a prepared skill
// data set (the four shortcut assignments, every skill of a member, or one skill alone).
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/row_list.h"

constexpr int32_t kMenu9ClassEquipList = 15;
constexpr int32_t kMenu9ClassEquipListRoot = 16;
constexpr int32_t kMenu9ClassSkillList = 17;
constexpr int32_t kEquipPages = 6;
constexpr int32_t kEquipPageSlots = 10;
constexpr int32_t kSkillEntries = 21;
constexpr int32_t kSkillRecords = 6;

// Slot kinds: 1 weapon, 2 armour, 3 and 4 the accessories, 5 the costume, 6 and 7 the costume
// banks, 8-13 the bonus item slots, 14-16 the equipment, costume and bonus headings.
enum Menu9EquipSlotKind : int32_t {
  kSlotWeapon = 1, kSlotArmour = 2, kSlotAccessory1 = 3, kSlotAccessory2 = 4, kSlotCostume = 5,
  kSlotCostumeBank1 = 6, kSlotCostumeBank2 = 7, kSlotBonus1 = 8, kSlotBonus6 = 13,
  kSlotHeadingEquip = 14, kSlotHeadingCostume = 15, kSlotHeadingBonus = 16,
};

struct Menu9EquipSlot {
  int32_t kind;
  int32_t item;     // -1 empty
  int32_t section;  // 0 equipment, 1 costume: the row group
  uint8_t enabled;
};

struct Menu9EquipPage {
  Menu9EquipSlot slots[kEquipPageSlots];
  int32_t count;
  int32_t member;  // -1 none
  int32_t label;
};

void Menu9ResetEquipPage(Menu9EquipPage* page);
void Menu9BuildMemberEquipPage(Menu9EquipPage* page, int32_t member);
void Menu9BuildSingleSlotPage(Menu9EquipPage* page, int32_t member, int32_t kind);
int32_t Menu9SlotKindCategory(int32_t kind);
int32_t Menu9SlotKindIndex(int32_t kind);
// The tab label of a member: its tab code, of its second form while it has joined.
int32_t Menu9MemberLabel(int32_t member);

class CMenu9EquipListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9EquipListObj();
  ~CMenu9EquipListObj() override;
  bool IsRowDisabled(int32_t row) override;
  int32_t RowGroup(int32_t row) override;
  void DrawRow(const Menu9RowParams& row) override;

  // Mode 0 member pages, 1 the bonus item page, 2 one slot of a member.
  void Fill(int32_t mode, int32_t member, int32_t kind);
  void SelectPage(int32_t page, bool resetCursor);
  const Menu9EquipSlot* Slot(int32_t row) const;

  int32_t listMode = 0;
  Menu9EquipPage pages[kEquipPages] = {};
  int32_t pageCount = 0;
  int32_t currentPage = 0;
  Menu9WindowStyle slotStyle{};
  int32_t slotTexture = -1;
  int32_t pictureTexture = -1;
};

struct Menu9SkillEntry {
  int32_t member;
  int32_t skillId;  // -1 the "none" entry, -2 reset
  int32_t slot;     // -1 the "none" entry, -2 reset
  int32_t icon;
  int32_t level;    // -1 none
  int32_t power;
  int32_t toNext;   // negative: no further level
  const char* name;
  const char* description;
  const char* attributes[3];
};

struct Menu9SkillData {
  int32_t member;
  int32_t label;
  Menu9SkillEntry entries[kSkillEntries];
  int32_t count;
  int32_t shortcuts[4];  // entry indices, -1 none
  const char* footer;
};

// The records of the party's members and their count.
struct Menu9SkillSet {
  Menu9SkillData records[kSkillRecords];
  int32_t count;
};

void Menu9ResetMemberSkills(Menu9SkillData* record);
void Menu9FillSkillEntry(Menu9SkillEntry* entry, int32_t member, int32_t slot);
void Menu9BuildMemberSkills(Menu9SkillData* record, int32_t member);
void Menu9BuildSkillData(Menu9SkillSet* set);

class CMenu9SkillListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9SkillListObj();
  ~CMenu9SkillListObj() override;
  void OnDraw(float factor) override;
  void DrawRow(const Menu9RowParams& row) override;

  void Relayout();
  const Menu9SkillEntry* EntryForRow(int32_t row) const;

  const Menu9SkillData* skills = nullptr;
  int32_t mode = 0;  // 0 shortcut assignments, 1 all skills, 2 one skill
  int32_t memberTab = 0;
  int32_t entryIndex = 0;
  int32_t shortcut = -1;
  Menu9WindowStyle rowStyle{};
  int32_t rowTexture = -1;
  int32_t plateTexture = -1;
};
