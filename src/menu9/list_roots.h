// The lists in their tab windows: the item and equipment list roots (a tab window holding the
// list, one tab per list tab or page) and the three skill views (the shortcut assignments, every
// skill of a member, one skill alone) that the camp screens open.
#pragma once
#include <cstdint>

#include "menu9/equip_skill_lists.h"
#include "menu9/item_list.h"
#include "menu9/menu9_bases.h"

class CMenu9TabWindowObj1;

class CMenu9ItemListRootNull : public CMenu9NullBase {
 public:
  CMenu9ItemListRootNull();
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void Build(int32_t rows);
  void Refresh(const Menu9ItemFilter& filter, bool rebuildTabs);

  CMenu9TabWindowObj1* tabWindow = nullptr;
  CMenu9ItemListObj* list = nullptr;
  uint8_t built = 0;
};

class CMenu9EquipListRootNull : public CMenu9NullBase {
 public:
  CMenu9EquipListRootNull();
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  void Build(int32_t rows);
  void Refresh(int32_t mode, bool rebuildTabs);

  CMenu9TabWindowObj1* tabWindow = nullptr;
  CMenu9EquipListObj* list = nullptr;
  uint8_t built = 0;
};

// The tab window and the skill list in it; false (both null) when either cannot be made.
bool Menu9CreateSkillWindow(CMenu9TabWindowObj1** window, CMenu9SkillListObj** list);
bool Menu9OpenSkillAssignList(Menu9SkillSet* set, CMenu9TabWindowObj1** window, CMenu9SkillListObj** list,
                              int32_t member, int32_t shortcutRow);
bool Menu9OpenSkillListAll(Menu9SkillSet* set, CMenu9TabWindowObj1** window, CMenu9SkillListObj** list,
                           int32_t member, int32_t slot);
bool Menu9OpenSkillSingle(Menu9SkillSet* set, CMenu9SkillListObj** list, int32_t member, int32_t slot,
                          int32_t shortcut);
void Menu9SelectSkillMember(Menu9SkillSet* set, CMenu9TabWindowObj1* window, CMenu9SkillListObj* list,
                            int32_t index);
