// From a character or a party member to its skills: the table index of a character type, the
// slot of a skill in a member's list, the id a slot resolves to at its rank, the skill behind a
// shortcut, a skill's cost and rank value for a member, and the skill table look-up by id.
#pragma once
#include <cstdint>

#include "game/save_members.h"

class SceneObject;
struct GameScene;
struct SkillEntry;

constexpr int32_t kCommonSkill = 373;   // the slot number that stands for skill 373 itself

// 0-15 for types 1-16, else -1.
int32_t PartyTypeIndex(int32_t type);
// Binary search by id over the 374 entries; null for an id above 373 or one not in the table.
SkillEntry* SkillTableFind(GameScene* scene, int32_t id);
// The slot (0-19) holding the skill or its rank-2 form; -1 for none. Forms 10-15 search 0-5.
int32_t FindMemberSkillSlot(GameScene* scene, int32_t member, int32_t skill);
MemberSkillSlot* FindMemberSkillSlotEntry(GameScene* scene, int32_t member, int32_t skill);
// The skill id the slot resolves to at its rank; -1 without a table entry.
int32_t SkillSlotValue(GameScene* scene, const MemberSkillSlot* slot);
// The skill slot number behind shortcut k of the character's member; -1 for none.
int32_t ShortcutSkillSlot(SceneObject* chr, int32_t k);
// The cost in whole skill points of a member's slot (or of skill 373), 0 when none.
int32_t MemberSkillCost(GameScene* scene, int32_t member, int32_t slot);
// The rank value of a member's slot, -1 when none.
int32_t MemberSkillLevelValue(GameScene* scene, int32_t member, int32_t slot);
// Game option 1 for a party character or no character; 0 for any other.
int32_t GetPartyOrderMode(GameScene* scene, SceneObject* chr);
