// The scene's side of hit resolution: the leader's battle timers, the first monster the leader
// hit, the perfect-guard timer, the player action request, the finisher and dodge windows and
// the totals the leader's hits and damage feed. Hits are resolved on the character workers, so
// what they write is atomic.
#pragma once
#include <atomic>
#include <cstdint>

class SceneObject;

struct HitSceneState {
  std::atomic<float> leaderAttackTimer;   // 300 when the leader hits
  std::atomic<float> leaderHitTimer;      // raised to 225 when the leader is hit
  std::atomic<float> perfectGuardTimer;   // 60 after a perfect guard
  std::atomic<SceneObject*> firstHitMonster;
  std::atomic<int32_t> playerActionRequest;
  std::atomic<int32_t> playerActionCounter;
  std::atomic<int32_t> finisherReady;     // 1: the next finisher pays out
  std::atomic<float> leaderDamageTaken;
  std::atomic<int32_t> leaderHitCount;
  float dodgeBonusTime;
  int32_t partyTypeMix;                   // 2: the party's damage x 1.1
  uint8_t firstHitByte;                   // set: the leader's first hit names the first-hit monster
  uint8_t autoEvadeByte;                  // set: members always evade party-order attackers
  uint8_t noFinisherEffect;
  // The two accessory effect words of the party (2 and 8 raise the flinch gauge).
  int32_t accessoryWords[2];
  // Effect hits on the map: per instance handle the time left before it may hit the map again.
  // Effect workers write entries while others read them, so each word is atomic.
  struct EffectMapHit {
    std::atomic<uint64_t> handle;
    std::atomic<float> remaining;
  } effectMapHits[128];
  // The guard counter: the counter timer, the cell it sets to 60 (null none) and the total.
  std::atomic<float> counterTimer;
  float* counterCell;
  std::atomic<int32_t> guardCounterTotal;
  // The hit-block switch: while set, effect attacks hit no character.
  std::atomic<uint8_t> hitBlock;
};

// The area change's clear of the map-hit table (the update counts it down: EffectHitTimersStep).
inline void EffectMapHitsClear(HitSceneState* s) {
  for (HitSceneState::EffectMapHit& e : s->effectMapHits) {
    e.handle.store(0, std::memory_order_relaxed);
    e.remaining.store(0.0f, std::memory_order_relaxed);
  }
}
