// Damage numbers: the figure that rises from a hit or healed character, each printed character
// a "SYSTEM" particle effect spawned one after another along a camera-facing billboard. They
// live in the "CDameDeShow" pool (512).
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"

class CCharMgr;

constexpr int32_t kDamageNumberKinds = 13;
constexpr int32_t kDamageNumberDigits = 11;
// Balance rows: the layout of a kind (effect scale, x step, y step, delay) and its digit effects.
constexpr int32_t kDamageLayoutRow = 374;
constexpr int32_t kDamageDigitRow = 387;
// The camera's reference distance.
constexpr int32_t kCameraReferenceRow = 129;

struct DamageNumber {
  Matrix44 transform;          // rows 0-2 the camera's view rotation transposed, row 3 the point
  Vec4 anchorPosition;         // the anchor's last known position (zero without one)
  const Vec4* anchor;
  CCharMgr* owner;
  EffectHandle digits[kDamageNumberDigits];
  float offset[3];             // from the anchor, or the world point without one
  float elapsed;               // -0.001 at creation
  float viewDepth;
  int32_t count;
  float scale;
  int32_t kind;
  char text[12];
  uint8_t finished;
};

// True when added; false without a running scene, for a kind outside 0..12 or a full pool.
bool AddDamageNumber(int32_t kind, int32_t value, float x, float y, float z, float scale, const Vec4* anchor,
                     CCharMgr* owner);
void UpdateDamageNumbers(float frameStep);
// The size factor of a number at a view depth, times the scale: 1 up to twice the reference
// distance, growing with the depth beyond it.
float DamageDistanceFactor(float viewDepth, float referenceDistance, float scale);
// Stops the number's digit effects at once and detaches it from the effects.
void ReleaseDamageNumberEffects(DamageNumber* number);
void RemoveDamageNumber(DamageNumber* number);
// Every number released and removed, last first (scene start, teardown, area change).
void ReleaseDamageNumbers();
// The character-removal hook: numbers it owns or follows stay at the last anchor position.
void DetachDamageNumbers(CCharMgr* character);
int32_t DamageNumberCount();
DamageNumber* DamageNumberAt(int32_t index);
