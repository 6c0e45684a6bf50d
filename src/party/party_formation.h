// The party list's own rules, on the scene's records alone: the size limit, the active form of a
// position, the packing of the list, the formation list kept in step with the list and the join
// flags, the refill of the list from the formation, and the party type balance.
#pragma once
#include <cstdint>

struct GameScene;

// The number of list entries a join may use: 4 while game flag 716 is set, else game flag 597,
// which save data and scripts write; it is taken within 1..4 so that no scan leaves the list.
int32_t PartySizeLimit(GameScene* scene);
// Game flag 597 within 1..4 (the flag alone, without 716).
int32_t PartySizeFlag(GameScene* scene);

// A position 0-5 or 10-15 turned into the member of the form that is active now (members 6-9,
// 16-19 and negative numbers stay as they are).
int32_t ActiveFormOf(GameScene* scene, int32_t position);

// Moves the full entries of list positions 0-2 toward the front, keeping their order; the guest
// entry 3 is left alone.
void PackPartyOrder(GameScene* scene);

// Puts member id b where id a stands in the formation (a 0 or less: the first free entry), or
// exchanges the two when b stands elsewhere.
void SwapFormationEntry(GameScene* scene, int32_t a, int32_t b);
// The formation after a party change: positions 0-2 first, then the join flags of members 0-9,
// the gaps closed in order; then the member records are synchronised with their characters.
void FixPartyFormation(GameScene* scene);

// Fills the empty list entries from the formation with joined members not in the list yet, up to
// game flag 597, in the form the leader wears; then the member states of the list.
void FillPartyOrder(GameScene* scene);

// The party type balance word: 0 with fewer than three members in the list (states 1 and 2,
// with a character), 2 when two of them share an attack attribute, else 1.
void UpdatePartyTypeBalance(GameScene* scene);
