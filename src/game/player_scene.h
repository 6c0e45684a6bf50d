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
  // Area volumes and torch lights.
  int32_t torchLightId[2];     // the map lights "--NL_LIGHT0" and "--NL_LIGHT1"; -1 none
  int32_t playerLightIndex;    // the record index of the map's "--PL_LIGHT"; -1 none
  float curseShade;            // 0 or more; the frame drawing darkens by it
  float waterTimer;            // time the leader has spent under water
  float charLightScaleTarget;  // what the character light scale eases toward
};
