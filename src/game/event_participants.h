// What event scripts set on the scene about who takes part in events and battles: the map entry
// the scene moves to and its entry points' switches, the member the player is to control, a
// scripted attack on the party. The scene reads
// them later; the record is zero when the scene starts.
#pragma once
#include <cstdint>

constexpr int32_t kSceneEntryPoints = 64;
constexpr int32_t kEventPartyMembers = 20;

// A scripted attack on the party: how many, of which kind with its two parameters, at which
// interval, and the attack's two running values.
struct EventAttackRecord {
  int32_t count;
  int32_t kind;
  int32_t first;
  int32_t second;
  float interval;  // seconds
  float running[2];
};

struct EventParticipants {
  int32_t requestedEntry;
  float entryDelay;
  int32_t entryCount;                        // entry points of the current map
  uint8_t entryEnabled[kSceneEntryPoints];
  int32_t fixedControlIndex;                  // the member (0-19) that stays controlled; -1 none
  int32_t notControlled[kEventPartyMembers];  // 1: the member's character is not the leader
  EventAttackRecord attack;
};
