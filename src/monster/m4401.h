// Field monster M4401: commands a pool of up to 16 hidden brood characters of placement group
// 100, lobs a volley of egg bullets during its attack and brings a hidden brood member into play
// where each egg lands on the map; recycles the oldest active member when the brood is nearly
// full and jumps over brood members in its running path.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "monster/family_m_field.h"
#include "monster/fire_bullet.h"

inline constexpr int32_t kM4401BroodMax = 16;
inline constexpr int32_t kM4401EggSlots = 4;
inline constexpr int32_t kM4401BroodGroup = 100;
// Brood work variables.
inline constexpr int32_t kM4401WorkActive = 46;    // int: 1 appeared and fighting
inline constexpr int32_t kM4401WorkReserved = 47;  // int: chosen to die or just spawned
inline constexpr int32_t kM4401WorkBorn = 30;      // float: scene clock at appearance
inline constexpr int32_t kM4401WorkHeld = 32;      // float: frames reserved while inactive

// The state of an egg's effect: 0 gone, 1 ended (its last position in *position), 2 flying.
using M4401EffectStateFn = int32_t (*)(EffectHandle handle, Vec4* position);
// Fires one egg; the effect handle, 0 when no bullet was made.
using M4401FireFn = EffectHandle (*)(const FireBulletParam& param);

// The volley size and the angle step between shots (radians) for the current difficulty.
struct M4401Volley {
  int32_t shots;
  float step;
};
M4401Volley M4401VolleyForDifficulty();

// A character of the object list that belongs to the brood (kind bit 8, group 100, not a
// sub-part, placement text not a "m4400_wall" piece).
bool IsM4401Brood(CArrangeBase* a);

class CMonsM4401 : public CMonsMLookAt {
 public:
  CMonsM4401();
  // True when more than 4 brood members exist (hidden or not).
  int32_t SpecialCondition1() override;
  // Brood step, jump step, look mode; 1.
  int32_t AITick() override;

  void BroodStep();
  void JumpStep();
  void FireShot(int32_t k, float step);
  void Hatch(int32_t slot);
  // The oldest active listed member (the first listed one without any); null on an empty list.
  CCharMgr* OldestActive();

  CCharMgr* m_broodList[kM4401BroodMax] = {};  // rebuilt every step
  int32_t m_broodCount = 0;                   // active plus reserved members of this step
  float m_volleyTimer = 0.0f;                 // frames
  int32_t m_shotCount = 0;
  EffectHandle m_eggHandles[kM4401EggSlots] = {};
  Vec4 m_eggLanding[kM4401EggSlots] = {};
  M4401EffectStateFn m_effectState;
  M4401FireFn m_fire;
};

// Registers CMonsM4401 with a class registry.
void InstallM4401(MonsterClassRegistrar registrar);
