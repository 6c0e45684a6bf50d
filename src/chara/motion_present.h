// What the effect, sound and presentation motion commands reach in later areas (the effect
// system, the sound front end, the camera, the time-scale table, the continuous pools), and the
// little state they keep between commands. Every hook may be null: the answer beside it.
#pragma once
#include <atomic>
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/syslock.h"
#include "sound/sound.h"

class CCharMgr;
class CNode;
struct GameScene;

// A sound request as the front end's PlaySE3D takes it.
using MotionSoundRequest = SePlayRequest;

// The camera's field-of-view pulse, in CameraZoomFOV's argument order after the camera.
struct MotionZoomRequest {
  CCharMgr* owner;
  int32_t frames;
  float amount;
  float value3;
  float zero[2];
  float tail[3];
};

// The continuous sound pool's entry, in AddSEContinue's argument order after the character.
struct MotionSeContinue {
  int32_t id;
  float x, y, z;
  float f;
  int32_t ints[6];
  int32_t slotSelector;
  float extraA, extraB;  // -1, -1 unless given
};

struct MotionPresentHooks {
  // The party check: the member's record forbids effects (false).
  bool (*noEffects)(CCharMgr* c) = nullptr;
  // A player's effect suppression (false); the model is not set up yet (false: it is).
  bool (*effectsSuppressed)(CCharMgr* c) = nullptr;
  // The controlled character (null: none).
  CCharMgr* (*controlled)() = nullptr;
  // Camera, time scale and screen.
  void (*cameraZoomFOV)(GameScene* scene, const MotionZoomRequest* request) = nullptr;
  // Continuous pools (nothing runs without them).
  void (*addEffectContinue)(CCharMgr* c, EffectDataHandle set, int32_t id, int32_t duration, int32_t interval,
                            int32_t timeSource, int32_t nodeMode, float spacing, float scaleA, float scaleB) = nullptr;
  void (*addSEContinue)(CCharMgr* c, const MotionSeContinue* entry) = nullptr;
  // The game's sound-hold byte and vibration-off state (false).
  bool (*soundHeld)() = nullptr;
  bool (*vibrationOff)() = nullptr;
  // The behaviour-mode byte of a monster (-1: none known).
  int32_t (*behaviourMode)(CCharMgr* c) = nullptr;
};

// The footstep record the scene update counts down and an area change clears.
struct MotionFootstepRecord {
  uint8_t cooldown = 0;
  uint8_t variant = 0;
  int32_t lastTypeId = -1;
};

struct MotionPresentState {
  MotionFootstepRecord foot{};
  // Footstep commands run in the parallel character jobs: the record and the scene's variant
  // byte are read and written under this lock.
  SysLock footLock{};
  // The game's hit-id counter; ids carry the top 17 bits.
  std::atomic<uint64_t> hitIdCounter{0};
};
