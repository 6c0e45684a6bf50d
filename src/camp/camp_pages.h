// Pages 1-4 of the camp menu (items, skills, equipment, bonus items) and what they share.
#pragma once
#include <cstdint>

#include "game/script_run_sets.h"

class CMenu9BaseNode;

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
