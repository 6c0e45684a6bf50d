// The event commands that walk characters while they react to others: a walk along a map key
// path, shifted sideways by a random amount, that steers around, slows behind or waits for
// characters in the way (two such walkers negotiate which of them gives way), and a flight
// from another character that wanders and turns away from walls until it is far enough away.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

class CCharMgr;

constexpr int32_t kScriptOpMoveToKeyCharaAvoid = kScriptOpAvoidWalk;
constexpr int32_t kScriptOpRunawayFromChr = 0x81AA;

// The scratch of a running MoveToKeyCharaAvoid. Another walker reads kind, slowed and avoided
// while this one's character steps on another job worker: those three go through relaxed
// atomics. avoided sits in the slot the thread system clears when the object is removed.
struct AvoidWalkScratch {
  uint8_t stop;
  uint8_t started;
  uint8_t pad0[2];
  float reference[3];  // the key behind the first shifted route point
  float phase;         // 0 none, 1 avoiding, 2 turning back, 3 back to the path side, 4 straightening, 5 onto the path
  float offset;        // this walk's sideways distance
  int32_t kind;        // 0 pass through negative angles, 1 positive, 2 wait, 3 slow down behind
  int32_t keyIndex;    // -1: choose again
  int32_t slowed;      // 1 once this walker has halved its speed for another
  int32_t counter;     // 60 while avoiding past phase 1, then down by 1 per frame
  float step;          // swing angle in degrees, or the speed taken off
  uint8_t pad1[kScratchAvoidedChr - 44];
  CCharMgr* avoided;
  CCharMgr* mover;
};
static_assert(sizeof(AvoidWalkScratch) <= sizeof(ScriptRunState::scratch));

AvoidWalkScratch* AvoidScratchOf(ScriptRunState* run);
// The statement of that character running MoveToKeyCharaAvoid: its own script's, else the
// first of its script threads at that command; null when none.
ScriptRunState* AvoidWalkOf(CCharMgr* chr);

// Puts the handlers into the command table.
void InstallAvoidCommands(ScriptHandler* table);
