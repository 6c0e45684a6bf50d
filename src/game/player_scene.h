// The scene's words the party characters' action and behaviour steps keep: the extra skill,
// the charge-ready count, the lock-on candidate, the talent regain timer, the menu request,
// the two cool-downs, the flash guard and the party show.
#pragma once
#include <cstdint>

class SceneObject;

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
  // Stick, dash and move motions: the dash's motion-speed and move-speed factors (1 when not
  // dashing) and the aim-assist target the stick turns toward (null: none).
  float dashMotionSpeed, dashMoveSpeed;
  SceneObject* aimAssistTarget;
};
