// Emotion markers: small effects over characters (question mark, note, sweat, ...), each a slot
// of a fixed pool that follows its owner, faces the camera and replays an effect of the common
// effect set at the kind's interval; it fades in when added and out when released.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"

constexpr int32_t kCharIconSlots = 1056;

struct CharIcon {
  Matrix44 matrix;
  int32_t effectNumber;  // below 0: none
  int32_t interval;
  EffectHandle mainEffect;  // 0 = none
  EffectHandle overlayEffect;
  float baseRate;
  float step;
  float rate;
  float mainTimer;
  float overlayTimer;
  const void* owner;     // null: a fixed point
  int32_t kind;
  int32_t state;         // 0 free, 1 fading in, 2 shown, 3 fading out, 4 waiting for the effect
  int32_t plays;
  int32_t playLimit;     // below 1: unlimited
  float fade;
  float offset[3];
  float effectScale;
  uint8_t facingMode;
  uint8_t distanceMode;
  uint8_t overlay;
};

struct CharIconPool {
  SysLock lock;
  CharIcon* pairSlots[2];
  const void* pairOwners[2];
  CharIcon slots[kCharIconSlots];
};

// What the markers need of the effect system and of the characters (which come later): the
// characters' area fills them; with none installed nothing plays and an owner's anchor is its
// offset alone. Handles are the effect system's; 0 is none. A played effect follows the placement.
struct CharIconHooks {
  EffectHandle (*playEffect)(int32_t number, const Matrix44* placement, float step, float scale) = nullptr;
  void (*stopEffect)(EffectHandle handle, bool now) = nullptr;
  int32_t (*effectState)(EffectHandle handle) = nullptr;  // 0: the instance is gone
  bool (*ownerAnchor)(const void* owner, float* xyz) = nullptr;
};

// The slot, or null (kind refused or the pool full). Negative play limits become 0.
CharIcon* CharIconAdd(CharIconPool* pool, const void* owner, int32_t kind, float offsetX, float offsetZ,
                      float effectScale, float speed, int32_t playLimit, bool overlay, bool silent, bool restart,
                      bool facingMode, bool distanceMode);
// eye and viewDirection are three floats; view is the camera's view matrix.
void CharIconUpdate(CharIconPool* pool, float step, const float* eye, const float* viewDirection,
                    const Matrix44* view, float verticalFov);
void CharIconFadeOutByOwner(CharIconPool* pool, const void* owner);
// Null: nothing; the all-ones pointer: every marker.
void CharIconReleaseByOwner(CharIconPool* pool, const void* owner);
void CharIconClearAll(CharIconPool* pool);
void CharIconAttachPair(CharIconPool* pool, const void* ownerA, const void* ownerB, int32_t kind, bool overlay);

// The character icons' reach into later areas.
CharIconHooks& GetCharIconHooks();
