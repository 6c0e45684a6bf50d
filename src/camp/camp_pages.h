// Pages 1-4 of the camp menu (items, skills, equipment, bonus items) and what they share.
#pragma once
#include <cstdint>
#include <functional>

#include "game/script_run_sets.h"

class CMenu9BaseNode;
class CMenu9CampMainNull;
class CMenu9RowListBaseObj;
class CMenu9TabWindowObj1;
struct MouseMenuItem;

// Puts the pages into the root's page table.
void CampInstallItemsPage();
void CampInstallSkillsPage();
void CampInstallEquipPages();

// The node that owns input: the focus top while it opens or is open, the node below a closing
// top, none while the top is idle or the stack is empty.
CMenu9BaseNode* CampInputOwner();
// Clears an item's "new" mark (items 0-999 only).
void CampMarkItemSeen(int32_t item);
// An item's script call: a name holding ':' in its first 64 characters names file and label
// itself; any other is a label of the "item" file.
void CampItemCallText(const char* name, char out[kScriptCallText]);

// A row's click region over its drawn rectangle (enabled); false for a row not visible.
bool CampRowRegion(CMenu9RowListBaseObj* list, int32_t row, MouseMenuItem* out);
// A tab's 112 x 64 click region, centred on the tab (enabled).
void CampTabRegion(const CMenu9TabWindowObj1* window, int32_t tab, MouseMenuItem* out);
// A hover and a click region (ids idBase + row) for each visible row of the list; enabled says
// which take the pointer (null: all).
void CampAddRowRegions(int32_t group, CMenu9RowListBaseObj* list, int32_t idBase,
                       const std::function<bool(int32_t)>& enabled, const std::function<void(int32_t)>& hover,
                       const std::function<void(int32_t)>& click);
// The list's cursor to the row, reported as a move from the old one (a pointer's move).
void CampMoveCursor(CMenu9RowListBaseObj* list, int32_t row);
// Makes the group the only active one and, while the pointer is in use, hit-tests every group.
void CampActivateRegions(int32_t group);
// A new item information bar under the root, watched by the pointer given (slide from below).
CMenu9BaseNode* CampNewInfoBar(CMenu9CampMainNull* root, CMenu9BaseNode** watcher, int32_t anchorX, bool open);
