// Four talents of the party characters: the glide (a slowed fall while the jump key is held),
// insight (a mode the leader toggles; scripts do the visible work), the charge strike (a held
// attack released after 30 frames) and the shadow dive (the leader sinks into the ground and
// hits around itself). The leader's input step, the scene tick, the party code and the script
// commands call these steps.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CPlayer;
struct AttackEffectDesc;

// ---- Glide and insight (glide_insight.cpp) ----
// One glide tick: true while the character glides this frame. allowStart lets the leader
// start one (nothing else was handled this tick).
bool GlideStep(CPlayer* p, int32_t allowStart);
// The automatic glide start of a character the party AI moves.
void GlideFollow(CPlayer* p);
// The character's goal (its target, else the first trail point farther than 4 on some axis)
// lies at least about 11.5 degrees below it; true without such a point.
bool GoalIsBelow(CPlayer* p);
// One insight tick: true on the frame the leader switches insight off by its button (or on by
// it), so the caller can take the press. active: the input step's call (the button is read).
bool InsightStep(CPlayer* p, int32_t active);
// The script command's switch.
void SetInsight(CPlayer* p, int32_t on);
// Fills the glide and insight slots, the scene tick's insight step and the script switch.
void GlideInsightInstall();

// ---- Charge strike and shadow dive (charge_dive.cpp) ----
// held: the attack button is held this tick; blocked: the input step handled an action. True
// on the tick the strike is released.
bool ChargeStrikeStep(CPlayer* p, int32_t held, int32_t blocked);
// True while the dive handled the character this tick (the caller then takes no other action).
bool DiveStep(CPlayer* p);
// Ends the dive (pushing the character out of the ground and stopping its effect); with
// restoreWait the wait motion comes back when a dive motion plays.
void RestoreNormalMotion(CPlayer* p, int32_t restoreWait);
// The character is under ground.
bool IsInDiveMotion(CPlayer* p, int32_t ignoreEnd2);
// Whether a clock moving from previous to current (whole values) crossed a multiple of
// interval (at least 1): never when it did not move, always for an interval of 1.
bool TalentIntervalPassed(int32_t previous, int32_t current, int32_t interval);

// What these talents hand to other areas. The install points them at the effect system and the
// script machine; tests record through them.
struct TalentServices {
  // Runs an event-script function for the character to its end.
  void (*callScript)(CPlayer* p, const char* function) = nullptr;
  // A "SYSTEM" effect placed at a matrix, owned by the character.
  void (*spawnSystemEffect)(CPlayer* p, int32_t effectId, const Matrix44* at) = nullptr;
  // The dive's attack effect with the dive's owner id.
  void (*spawnAttack)(CPlayer* p, const AttackEffectDesc* desc, uint64_t ownerId) = nullptr;
  // Stops every instance of a "SYSTEM" effect id.
  void (*stopSystemEffect)(CPlayer* p, int32_t effectId) = nullptr;
};

// Fills the input step's talent slots, the scene tick's insight step, the insight script
// command and the services above.
void GlideChargeInstall();
