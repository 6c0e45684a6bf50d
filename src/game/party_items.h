// The party's inventory: counting, obtaining, using and removing items of the item table, the
// unique entries that give themselves back, stack limits, the item-get text and the item log,
// and the bonus items of the camp menu.
#pragma once
#include <cstdint>

#include "game/party_members.h"

class SceneObject;
struct GameScene;
struct ItemEntry;

constexpr int32_t kObtainedIds = 1004;      // ItemObtainedBits covers ids 0-1003
constexpr int32_t kUniqueFirst = 1000;

// The entry of an index 0-1115, null for any other index or while no table is loaded.
ItemEntry* PartyItemEntry(GameScene* scene, int32_t index);

// The highest bag count of a type code, and of an item (9999 for a negative index, 1 above 1115).
int32_t ItemStackLimitOfType(int32_t type);
int32_t ItemStackLimit(GameScene* scene, int32_t index);

// Copies owned: the bag at the entry's id, unique entries standing for it, and what joined
// members wear. 0 for an index outside 0-1115 or a wiped entry.
int32_t GetItemCount(GameScene* scene, int32_t index);
// index + 1 when a copy was added (also at the stack limit); 0 otherwise.
int32_t ItemObtain(GameScene* scene, int32_t index, bool silent);
// True when the item's script was queued for the user (null: the controlled character).
bool ItemObtainEvent(GameScene* scene, int32_t index, SceneObject* user);
// The bag count after taking up to count copies (0 for an index out of range).
int32_t RemoveItem(GameScene* scene, int32_t index, int32_t count);
bool ClearUniqueItemState(GameScene* scene, int32_t index);
// The obtained bit of an id 0-1003 (low bit of its pair).
bool ItemIdObtained(GameScene* scene, int32_t id);

void FormatItemGetMessage(GameScene* scene, int32_t index, const char* prefix, const char* suffix);
void AddItemLogLine(ItemLog* log, bool hidden, const char* text, uint32_t colour);
void ClearItemLog(ItemLog* log);
// Once per scene update: lines leave one by one once shown long enough.
void UpdateItemLog(GameScene* scene);

// Sum of the bonus items' amounts for a bonus key.
int32_t GetEquipBonus(GameScene* scene, int32_t key);
