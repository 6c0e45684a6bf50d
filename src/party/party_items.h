// The party's inventory: counting, obtaining, using and removing items of the item table, the
// unique entries that give themselves back, stack limits, the item-get text and the item log,
// and the bonus items of the camp menu.
#pragma once
#include <cstdint>

#include "party/party_members.h"

class SceneObject;
struct GameScene;
struct ItemEntry;

// index + 1 when a copy was added (also at the stack limit); 0 otherwise.
int32_t ItemObtain(GameScene* scene, int32_t index, bool silent);
// True when the item's script was queued for the user (null: the controlled character).
bool ItemObtainEvent(GameScene* scene, int32_t index, SceneObject* user);
// The bag count after taking up to count copies (0 for an index out of range).
int32_t RemoveItem(GameScene* scene, int32_t index, int32_t count);
bool ClearUniqueItemState(GameScene* scene, int32_t index);

void FormatItemGetMessage(GameScene* scene, int32_t index, const char* prefix, const char* suffix);
void AddItemLogLine(ItemLog* log, bool hidden, const char* text, uint32_t colour);
void ClearItemLog(ItemLog* log);
// Once per scene update: lines leave one by one once shown long enough.
void UpdateItemLog(GameScene* scene);

// Sum of the bonus items' amounts for a bonus key.
int32_t GetEquipBonus(GameScene* scene, int32_t key);
