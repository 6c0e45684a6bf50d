// The game's side of effect spawning: which data set serves an effect id for an object, plain
// effects at a position or on a character, and attack effects whose 160-byte attack block
// carries the owner's attack to the hit resolution. Installed into the effect API at boot.
#pragma once
#include <cstdint>

#include "effect/effect_game.h"

class CCharMgr;

// What a party owner adds to its attack effects (the player classes answer it).
struct PartyAttackState {
  float sizeA = 1.0f, sizeB = 1.0f;  // the two size values; the larger serves
  int32_t stage = 0;                 // above 1: the size is tripled
  uint32_t stateWord = 0;            // 0x80000 adds attack flag 0x4000
  uint8_t designatedMotion = 0;      // the current motion is one of the owner's three
  uint32_t secondState = 0;          // bits 1, 2, 4 add 0x2000000, 0x1000000, 0x4000000
  float ownerFactor = 1.0f;          // multiplies copied value 3
  uint8_t switchByte = 0;            // adds 0x80000
};

struct EffectSpawnHooks {
  // The party owner's values; null leaves them at their defaults.
  void (*partyAttackState)(CCharMgr* owner, PartyAttackState* out) = nullptr;
  // The leader's state query (0x2000 adds that attack flag); null: 0.
  uint32_t (*leaderState)(CCharMgr* leader) = nullptr;
};

EffectDataHandle GameResolveEffectSet(const char* name, int32_t effectId, void* object);
EffectHandle GameSpawnEffectAt(int32_t unused, EffectDataHandle dataHandle, int32_t effectId, const Vec4* position,
                               const Vec4* angles, const Vec4* scale, const Matrix44* matrixA, void* target1,
                               const Matrix44* matrixB, void* target2, void* ownerCharacter, const float* timeSource,
                               void* ownerObject, float uniformScale, float timeScale);
EffectHandle GameSpawnAttackEffect(const AttackEffectDesc* desc, const float* timeSource, float scale, float timeScale,
                                   const uint8_t* templateBlock, uint64_t userValue);

// Fills the attack block and the world matrix of an attack effect without playing it (the
// spawn's steps 1 to 9); false without a description.
bool BuildAttackEffect(const AttackEffectDesc* desc, const uint8_t* templateBlock, float scale, uint8_t* block,
                       Matrix44* world, const Matrix44** matrixA);

// Puts the three calls into the effect API.
void EffectSpawnInstall();
