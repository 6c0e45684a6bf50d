// The party's member records as the rest of the game asks about them: the pairing of a
// member's two forms, the defeat test, the joined-member count, the controlled character, bag
// counts and a character's member number. The records themselves are the scene's
// (save_members.h); the party state the scene record adds for these operations is PartyUpkeep.
#pragma once
#include <cstdint>

#include "game/member_records.h"
#include "game/save_members.h"

class SceneObject;
struct GameContext;
struct GameScene;
struct PartyHooks;

// The other form of a paired member (0-5 <-> 10-15), -1 for members without one.
int32_t PairedMember(int32_t m);

// A character's current HP: its own hp plus the bonus hp, at most 9999 for a party character.
float CurrentChrHp(SceneObject* chr);
bool IsChrDown(SceneObject* chr);

bool IsPartyDefeated(GameScene* scene);
int32_t CountJoinedMembers(GameScene* scene);
// The controlled character; without one, the first order position with a character becomes it.
SceneObject* GetLeaderChr(GameScene* scene);
// The member number of a character in the current scene's order, else its type id - 1 for a
// party character, else -1.
int32_t FindMemberPosition(SceneObject* chr);

// Whether a character's effects and sounds may start now. While the followers are hidden (game
// flags 615, 585 or 629) outside a boss battle, only the controlled character and characters
// that are not party characters pass; a null character passes.
bool IsActivePlayerChr(SceneObject* chr);

// Queues achievement n unless it is unlocked or achievements are held.
void QueuePartyAchievement(GameContext* context, int32_t n);

// GetPartyStatusValue as far as this area knows it: from the member's character when it has
// one, else from the stored records (kinds 0-2, 7, 8, 13, 14, 30, 33).
float GetPartyStatusValue(GameScene* scene, int32_t member, int32_t kind);

