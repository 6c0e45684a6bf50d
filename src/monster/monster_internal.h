// Helpers the monster core's files share.
#pragma once
#include <cstdint>

#include "game/side_modes.h"

class CCharMgr;

namespace monster_shared {

// The truncated clock values of two ticks differ and are a period or more apart or lie on
// different sides of a multiple of it.
bool ClockCrossed(float prev, float cur, int32_t period);
// HP plus its bonus is at least 1.
bool Alive(CCharMgr* c);
bool IsGoneChr(CCharMgr* c);
// A draw of the standard generator modulo 1000.
int32_t Permille();
CCharMgr* Leader();
CCharMgr* LeaderOrFirstMember();
// The character of party-member record 0-19, null for none.
CCharMgr* MemberRecordChr(int32_t record);
// The current scene's wave-defence battle.
DefenceView Battle();
int32_t WaveState();
bool InterceptRunning();
bool BossBattle(int32_t mask);
bool IsRegisteredBoss(const CCharMgr* c);
bool NoBossRegistered();
// Requests a main motion by name; false when the character has no such motion.
bool RequestMotion(CCharMgr* c, const char* name);
// The main motion playing now is the named one of the character's set.
bool PlayingNamed(CCharMgr* c, const char* name);

}  // namespace monster_shared
