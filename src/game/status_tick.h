// The scene's side of the per-update time step: how long this update lasts (the frame, tick and
// world steps), the hit-stop and flash-move slow-downs, the HUD fades and the scene's short
// timers. The character area runs the step itself (chara/status_tick.h), since it also gives
// every character its own step; what only needs the scene lives here.
#pragma once
#include <cstdint>

struct GameScene;

constexpr int32_t kSlotFlashTimers = 4;
constexpr float kTickCounterWrap = 10000000.0f;

struct StatusTickState {
  // Multipliers the scene start sets to 1: the tick step's game speed, the hit-stop scale
  // (0.005..1) and the flash-move scale (0.2..1).
  float gameSpeed;
  float hitStopScale;
  int32_t hitStopFrames;     // updates of hit-stop still to run
  float hitPulse;            // 1 while a hit-stop runs, then falls by 0.075 per update
  float flashMoveScale;
  float flashMoveTime;       // of the running flash move; 0 none
  float flashMoveTitle, flashGuardTitle;
  int32_t freezeHold;        // nonzero: some action holds the freeze, the flash move does not run down
  uint8_t freezeOthers;      // set: other characters and monsters stand still, swoons do not recover
  uint8_t timeStop;          // a party character's time-stop word was set this update
  float enemyStep;
  float tickCounter, prevTickCounter;
  float hudOpacity;          // every HUD piece multiplies its alpha by it
  float hudOverlayOpacity;
  int32_t eventBandKind, pendingEventBandKind;
  float eventBandOpacity;
  float floorFade;           // 0..5
  int32_t shownFloor;
  float blendValue, blendTarget;
  float slotFlash[kSlotFlashTimers];
  float spFlash, exFlash;
  uint8_t byteCountdown;
  float stanceHold;          // above 0: the player characters hold their stance
};

// Whether the running tick counter crossed phase modulo interval in this update: false without
// a change of its whole part, true for an interval of 1 or a step of at least one interval.
bool TimeIntervalPassed(const GameScene* scene, int32_t interval, int32_t phase);
// sin of the fractional part of time / period, as a full turn.
float WaveSin(float time, float period);
// Counts the effect-hit table's re-hit timers down by the tick step, not below 0.
void EffectHitTimersStep(GameScene* scene);
