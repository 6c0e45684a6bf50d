// A party member's character: built (or reused) from its party-table entry, bound to the
// member's records, its motion set and level, and set active in the formation.
#pragma once
#include <cstdint>

class CCharMgr;
struct GameScene;
struct PartyMemberRecord;
struct PartySlotRef;

// The steps that belong to the player classes; an empty hook does nothing.
struct SpawnPartyHooks {
  // The member's index, its record and whether it is one of the paired forms (10-15).
  void (*bindMember)(CCharMgr* chr, int32_t index, PartyMemberRecord* record, bool paired) = nullptr;
  // Hidden-node names kept across the motion-set binding.
  void (*collectMarkedNodes)(CCharMgr* chr) = nullptr;
  void (*updateMarkedNodes)(CCharMgr* chr) = nullptr;
  // The body parts of a player character.
  void (*setupBodyParts)(CCharMgr* chr) = nullptr;
};

// entry: one of the scene context's party-table entries. Null for an empty class name, an
// entry outside the table, or a class that builds no character.
CCharMgr* SpawnPartyMember(GameScene* scene, PartySlotRef* entry);
