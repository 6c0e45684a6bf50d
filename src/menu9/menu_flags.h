// What the menus ask of the game's flags and items: bit views of the game flags, the keyed flag
// table, condition texts of the expression language, the quest board's visibility rule, the
// equipment compatibility of the members, the equip operations the menus perform and the
// selectability of items. Every item query answers an item outside 0..1115 the same way, and a
// member outside 0..19 where it would index the members.
#pragma once
#include <cstdint>

#include "game/progress_commands.h"  // Menu9SetFlagBit

struct GameContext;
struct GameScene;
struct ItemEntry;
struct MixRecipe;
struct QuestBoardEntry;

// The menus' game context and its scene (null while the menus run without a game).
GameContext* Menu9Game();
GameScene* Menu9Scene();
// The entry of an item 0..1115 that has a record (sub-kind not 0), else null.
const ItemEntry* Menu9ItemRecord(int32_t item);
// The item's icon number (column 7), price (column 4) and group (column 5).
int32_t Menu9ItemIcon(const ItemEntry& entry);
int32_t Menu9ItemPrice(const ItemEntry& entry);
int32_t Menu9ItemGroup(const ItemEntry& entry);
// The bag count of an item 0..1115 (0 for any other, and never below 0).
int32_t Menu9BagCount(int32_t item);

// Bit b of the bit range starting at flag first (32 bits a flag, first to last).
inline void Menu9SetFlagBit(int32_t first, int32_t last, int32_t bit, bool value) {
  if (GameContext* c = Menu9Game()) Menu9SetFlagBit(c, first, last, bit, value);
}

// The value of the flag the keyed flag table gives for the key; -1 when the key is absent or its
// flag number is negative.
int32_t Menu9GetKeyedFlag(int32_t key);
int32_t Menu9GetKeyedFlagOf(GameContext* context, int32_t key);
// A condition text (at most 1024 characters): empty or null holds (1); a float result is rounded
// half away from zero.
int32_t Menu9EvalCondition(const char* text, int32_t length);

// A quest as the board's visibility rule reads it.
struct QuestBoardEntry {
  int32_t stateFlag;
  int32_t showIf;   // 0 none
  int32_t hideIf;   // 0 none
  int32_t require;  // 0 none
  int32_t kind;     // 2: never on the board
  uint32_t categories;
};
bool Menu9RowFlagsVisible(const QuestBoardEntry& entry);
// The field shortcuts straight to camp pages 6 and 4.
bool Menu9CanOpenCampPage6();
bool Menu9CanOpenCampPage4();

// Whether a member slot's six kinds (or the kinds every slot takes) accept an item type.
bool Menu9MemberAcceptsType(int32_t member, int32_t type);
// The recipe's pairs against the bag, times over; the extra item counts one more.
bool Menu9HasMaterials(const MixRecipe* recipe, int32_t times, int32_t extraItem);
bool Menu9AnyMemberCanEquip(int32_t item);
// 0 may equip, 1 nobody can, 2 another member could (or the slot is out of range), 3 already in
// the other slot, 4 an item of the same group is in the other slot.
int32_t Menu9EquipState(int32_t member, int32_t item, int32_t slot);
bool Menu9EquipItem(int32_t member, int32_t item, int32_t slot, bool noBagTransfer, int32_t category);
bool Menu9UnequipItem(int32_t member, int32_t item, int32_t slot, int32_t category);
bool Menu9SwapEquip(int32_t member, int32_t itemOut, int32_t itemIn);
bool Menu9EquippedItemBagFull(int32_t member, int32_t category, int32_t slot);
int32_t Menu9BonusSlotOf(int32_t item);
bool Menu9ItemSelectable(int32_t item, int32_t member);
bool Menu9ItemTargetsMember(int32_t item);
bool Menu9IsObtainedCodedItem(int32_t item);
// The item's category is one of the equipment categories of the compatibility table.
bool Menu9IsEquipItem(int32_t item);
// The speaker id under which a member's scene voices play (-1 for no member).
int32_t Menu9MemberSpeaker(int32_t member);
// The item in a member's slot of a category (weapon, armour, shield, accessory 0-1, costume entry
// 1, costume bank 0-1 entry 1); 0 or less for none.
int32_t Menu9EquippedItem(int32_t member, int32_t category, int32_t slot);
