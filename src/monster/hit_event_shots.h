// The follow-up shots a hit effect may release (its code-14 events): three shots from the hit,
// six while the boost mode is on, each aimed at a character near the monster that was struck,
// or sent in a random direction when none is in reach. A shot is a bullet when the bullet
// definition list names the attack's bullet, else a plain effect. The list is process-wide,
// filled by whoever loads the definitions and read under its own recursive lock.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "monster/fire_bullet.h"

class CCharMgr;
struct AttackEffectView;
struct AttackParams;
struct EffectHitVolume;

struct BulletDefinition {
  int32_t id;
  FireBulletParam param;  // its speed is the definition's; a shot flies at half of it
};

// Adds a definition, or replaces the one of the same id.
void AddBulletDefinition(const BulletDefinition& definition);
void ClearBulletDefinitions();
// A copy of the definition of that id; false when there is none.
bool FindBulletDefinition(int32_t id, BulletDefinition* out);

// The shots of one code-14 event of a hit on the monster: a and b are the event's effect ids
// (every shot but the last takes a, the last b). Their origin is the hit point when the hit
// volume reports contact points, else the attack's owner; the handle of the last shot.
EffectHandle FireHitEventShots(CCharMgr* monster, int32_t a, int32_t b, const Vec4* hitPoint,
                               const AttackParams* params, const AttackEffectView* effect,
                               const EffectHitVolume* volume);
// The hit resolution's slot of the shots.
void HitEventShotsInstall();
