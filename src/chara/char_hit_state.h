// A character's own hit record: the reaction meters, freeze times, guard timers, hit statistics,
// shake and drop state that hit resolution reads and writes. Fields another character's hit
// writes are atomics (or are written through hit_shared.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct AttackEffectView;

// The per-character shake record: vector A, weight, vector B, a float and a word written 1.0
// and 0, value, value2, rate, and the full-strength flag (0: both vectors are scaled by 0.75).
struct HitShake {
  float a[3];
  float weight;
  float b[3];
  float one;
  int32_t zero;
  float value, value2, rate;
  int32_t fullStrength;
};

struct HitStats {
  std::atomic<int32_t> count{0};
  std::atomic<int32_t> perHit{0};
  std::atomic<float> largest{0.0f};
  std::atomic<float> total{0.0f};
  std::atomic<float> last{0.0f};
};

struct CharHitState {
  // Reaction meters; a threshold of 99999 or more: that meter never advances.
  std::atomic<float> staggerMeter{0.0f};
  std::atomic<float> knockdownMeter{0.0f};
  float staggerThreshold = 99999.0f;
  float knockdownThreshold = 99999.0f;
  int16_t downTimer = 0;
  int16_t downDefencePercent = 100;
  std::atomic<float> freezeTime{0.0f};
  std::atomic<float> freezeTime2{0.0f};
  std::atomic<int32_t> killerNo{-1};
  std::atomic<float> recentlyHit{0.0f};
  // Family M field monsters: frames since the last counted hit (0 when a hit lands; the
  // character's update adds its step after the behaviour).
  std::atomic<float> timeSinceHit{9999.0f};
  uint8_t numberSizeHint = 0;
  int32_t familyCode = 0;
  void (*onHitCallback)(CCharMgr* attacker, CCharMgr* target, const AttackEffectView* effect) = nullptr;
  std::atomic<uint64_t> finisherEffect{0};
  int32_t dropLock = 0;
  float damageLock = 0.0f;      // 9999 or more: hits deal no damage
  std::atomic<float> lootTime{0.0f};
  HitStats stats;
  HitShake shake{};
  Vec4 recoilDirection{};
  uint8_t recoilSuppress = 0;
  std::atomic<uint8_t> hitLanded{0};
  uint8_t boostState = 0;
  std::atomic<int16_t> skillCharge{0};
  int16_t guardWear = 0;
  std::atomic<int32_t> spBank{0};
  int32_t deathEffect = -1, deathEffectWeak = -1;
  float deathEffectScale = 1.0f;
  // The leader's guard timers (counted down by the player code) and its three guard motions.
  std::atomic<float> justGuardWindow{0.0f};
  std::atomic<float> guardShield{0.0f};
  std::atomic<float> guardCooldown{0.0f};
  std::atomic<float> guardFinishTime{0.0f};
  std::atomic<float> counterWindow{0.0f};
  std::atomic<float> guardStance{0.0f};
  int32_t guardMotions[3] = {-1, -1, -1};
  uint8_t aiTactic = 0;
  int16_t rank = 0;
  int32_t aiMode = 0;
  int32_t playerState = 0;      // the player state word the talent-6 critical reads
  float damageTakenMul = 1.0f;
  float weight = 1.0f;          // 500 or more: hits do not move it
  float moveHeading = 0.0f;     // a member's move heading, set by its behaviour step
  float stepHeading = 0.0f;
  uint8_t hopBlock = 0;
  uint32_t conditionImmunity = 0;
  std::atomic<uint32_t> hitFlagsSeen{0};
  std::atomic<uint64_t> caughtBy{0};
  std::atomic<int32_t> lastHitKind{4};  // 0-3 by the party hit; 4 none yet
  std::atomic<float> flinchGauge{0.0f};
  std::atomic<int32_t> flinchSource{-1};
  CNode* effectNode = nullptr;  // where the killing-blow effect attaches; none: the character
  // What the character's attack effects carry of it: reaction strengths A and B (each replaces
  // the table's when 0 or more), values C and D; and the counter of the same-kind block.
  float reactionA = -1.0f, reactionB = -1.0f, reactionC = 0.0f, reactionD = 1.0f;
  int32_t blockCounter = 0;
};
