// The scene's words the party characters' action and behaviour steps keep: the extra skill,
// the charge-ready count, the lock-on candidate, the talent regain timer, the menu request,
// the two cool-downs, the flash guard and the party show.
#pragma once
#include <cstdint>

struct PlayerSceneState {
  uint8_t extraSkill;          // an extra skill runs
  int32_t extraSkillPhase;
  int32_t chargeReadyCount;
  uint8_t chargeReady;
  int32_t lockOnCandidate;     // -1 none
  float talentRegainTimer;
  uint8_t menuRequest;         // 2 by the keyboard key, 1 by the pad
  int32_t pauseValue;
  float coolDown[2];
  float flashGuardTime;
  float partyShowTimer;
  float dashTime;
  // Player input and actions: the hold after attacks and steps, the treasure-box pick-up
  // (object, motion id, two flags), the party-mode voice timer, the minimap-mode lock and the
  // one-tick lock-on request.
  float combatHoldTime;
  void* pickUpObject;
  int32_t pickUpMotion;
  int32_t pickUpFlags[2];
  float partyModeVoiceTimer;
  uint8_t minimapLock;
  uint8_t lockOnRequest;       // pick a lock-on target on the next input step
};
