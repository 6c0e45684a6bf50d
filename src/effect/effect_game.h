// What the game lends the effect API and what the two sides share for hits: the game's
// data-set look-up and spawns (they need the characters and the scene, which sit above this
// area) and the layout of the 160-byte attack block an attack effect carries.
#pragma once
#include <cstdint>
#include <cstring>

#include "effect/effect_api.h"
#include "effect/effect_hit_volume.h"

struct CPyrelManager;

// The game's side of ResolveEffectSet, SpawnEffectAt and SpawnAttackEffect (same arguments);
// installed at boot. Unset: the API answers 0.
struct EffectGameHooks {
  EffectDataHandle (*resolveSet)(const char* name, int32_t effectId, void* object) = nullptr;
  EffectHandle (*spawnAt)(int32_t unused, EffectDataHandle dataHandle, int32_t effectId, const Vec4* position,
                          const Vec4* angles, const Vec4* scale, const Matrix44* matrixA, void* target1,
                          const Matrix44* matrixB, void* target2, void* ownerCharacter, const float* timeSource,
                          void* ownerObject, float uniformScale, float timeScale) = nullptr;
  EffectHandle (*spawnAttack)(const AttackEffectDesc* desc, const float* timeSource, float scale, float timeScale,
                              const uint8_t* templateBlock, uint64_t userValue) = nullptr;
};

// True when the handle names a live data set that has an element of that id.
bool EffectDataHolds(const CPyrelManager* manager, EffectDataHandle handle, int32_t effectId);

// Byte offsets of the attack block; the effect system copies the block whole into the
// instance, so the hit code reads it back at the same offsets.
namespace attack_block {
constexpr int32_t kValue1 = 0;        // f32
constexpr int32_t kVector1 = 4;       // 4 x f32
constexpr int32_t kVector2 = 20;      // 4 x f32
constexpr int32_t kFlags = 36;        // u32 attack flags as adjusted
constexpr int32_t kBlockSwitch = 40;  // u32
constexpr int32_t kHitFlags = 44;     // u32 the copy the hit code combines with the element's
constexpr int32_t kTemplate48 = 48;   // u32
constexpr int32_t kReaction = 52;     // u32 reaction bits as adjusted
constexpr int32_t kValue2 = 56;       // f32
constexpr int32_t kValue3 = 60;       // f32
constexpr int32_t kStrengthA = 64;    // f32
constexpr int32_t kStrengthB = 68;    // f32
constexpr int32_t kValueC = 72;       // f32
constexpr int32_t kValueD = 76;       // f32, 1.0 by default
constexpr int32_t kSubId1 = 80;       // i32
constexpr int32_t kSubId2 = 84;       // i16
constexpr int32_t kValue4 = 88;       // u32
constexpr int32_t kValue5 = 92;       // f32
constexpr int32_t kSize = 96;         // f32, 1.0 by default
constexpr int32_t kValue6 = 104;      // u32
constexpr int32_t kOwner = 112;       // pointer: the owner character
constexpr int32_t kTemplatePtr = 120; // pointer
constexpr int32_t kTarget1 = 128;     // pointer
constexpr int32_t kTarget2 = 136;     // pointer
constexpr int32_t kTemplate144 = 144; // 8 bytes
constexpr int32_t kSide = 152;        // byte
constexpr int32_t kReactionKind = 153;
constexpr int32_t kCode1 = 154;
constexpr int32_t kCode2 = 155;
constexpr int32_t kReactionExtra = 156;  // u16
constexpr int32_t kUnguardable = 159;    // byte

template <typename T>
inline T Get(const uint8_t* block, int32_t offset) {
  T v;
  std::memcpy(&v, block + offset, sizeof v);
  return v;
}
template <typename T>
inline void Put(uint8_t* block, int32_t offset, T v) {
  std::memcpy(block + offset, &v, sizeof v);
}
// The default block: zero but for the two floats at 76 and 96, which are 1.0.
inline void Default(uint8_t* block) {
  std::memset(block, 0, kEffectParamBytes);
  Put(block, kValueD, 1.0f);
  Put(block, kSize, 1.0f);
}
}  // namespace attack_block
