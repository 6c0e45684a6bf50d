// What the arena bosses (B020, B103) share beyond the family M base: the effect seam through
// which they fire bullets and follow the effects they started (each boss holds one, so a test
// can script an effect's life), and the small steps on the arena's characters they both take.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"
#include "monster/fire_bullet.h"

class CCharMgr;

// The effect services of an arena boss; ArenaEffectsDefault gives the game's own.
struct ArenaEffects {
  // Fires one bullet; its effect handle, 0 when none was made.
  EffectHandle (*fire)(const FireBulletParam& param) = nullptr;
  // 0 gone, 1 running (its position in *position when given), 2 requested but not yet built.
  int32_t (*state)(EffectHandle handle, Vec4* position) = nullptr;
  void (*stop)(EffectHandle handle, bool immediate) = nullptr;
};
ArenaEffects ArenaEffectsDefault();

// Alive: any state but 0 (a zero handle is never alive).
bool ArenaEffectAlive(const ArenaEffects& fx, EffectHandle handle);
// The position an effect reports in state 1; the origin in every other state.
Vec4 ArenaEffectPosition(const ArenaEffects& fx, EffectHandle handle);

// A FireBulletParam with no homing, no ramps, no drops and the other "none" values.
FireBulletParam ArenaBulletParam(CCharMgr* owner, int32_t effectId, const Vec4& from, const Vec4& direction);

// Dying already: HP below 1, its death timer running and its death not yet past its end.
bool ArenaInDeathSequence(CCharMgr* c);
// A monster (kind exactly 4) in play that is not dying.
bool ArenaLiveMonster(CCharMgr* c);
// Out of play (MParkOutOfPlay) with its previous position there too and its vanish flag set.
void ArenaSendAway(CCharMgr* c);
// Ground height below a point: a ray from `lift` above it down 50 units (the character
// excluded); the hit height, or the lifted height without a hit.
float ArenaGroundBelow(CCharMgr* excluded, const Vec4& at, float lift, bool* hit = nullptr, Vec4* normal = nullptr);
// An attack effect of the monster's own set at a world point.
uint64_t ArenaEffectAt(CCharMgr* monster, int32_t effectId, const Vec4& at, uint32_t hitFlags, float power);
// An attack effect of the monster's own set on a node of its model ("" the root).
uint64_t ArenaNodeEffect(CCharMgr* monster, int32_t effectId, const char* node, uint32_t hitFlags,
                         uint32_t attackAttribute);
// The character's level (SetCharLevel in the current scene).
void ArenaSetLevel(CCharMgr* c, int32_t level);
