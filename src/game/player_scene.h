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
  // The last tick an event held the player (its stop bits set); the leader's presses wait
  // until the tick after it, so the press that closes an event's menu stays the menu's.
  uint8_t eventHeld;
  int32_t eventHoldTick;
  int32_t pauseValue;
  float coolDown[2];
  float flashGuardTime;
  float partyShowTimer;
  float dashTime;
  // Boost, burst and skill shortcuts: the boost request of this tick, the boost motion
  // transition, the pause of the gauge, the shortcut panel counter and the per-slot HUD
  // timers, the combat hold, the last-skill record and the AI's skill list.
  uint8_t boostRequest;
  int32_t boostTransition;     // 2 while a boost start, end or burst motion plays
  uint8_t boostPause;          // set: the gauge neither drains nor decays
  int32_t shortcutPanel;
  float shortcutHud[4][2];
  float combatHoldTime;
  struct LastSkill {
    int32_t userType, skillId, display;
    float timer;
  } lastSkill;
  int32_t aiSkillCount;
  int32_t aiSkills[64][2];     // skill id, cost base
  // How dead followers are handled: bits 0 and 1 place them beside the leader or put a held
  // one away; with all four bits it also leaves the scene.
  uint8_t reviveMode;
  // Area volumes and torch lights.
  int32_t torchLightId[2];     // the map lights "--NL_LIGHT0" and "--NL_LIGHT1"; -1 none
  // The leader and the light list reset the torch lights were made for.
  const void* torchLeader;
  uint32_t torchLightsReset;
  int32_t playerLightIndex;    // the record index of the map's "--PL_LIGHT"; -1 none
  float curseShade;            // 0 or more; the frame drawing darkens by it
  float waterTimer;            // time the leader has spent under water
  float charLightScaleTarget;  // what the character light scale eases toward
  // Stick, dash and move motions: the dash's motion-speed and move-speed factors (1 when not
  // dashing) and the aim-assist target the stick turns toward (null: none).
  float dashMotionSpeed, dashMoveSpeed;
  SceneObject* aimAssistTarget;
  // Player input and actions: the hold after attacks and steps, the treasure-box pick-up
  // (object, motion id, two flags), the party-mode voice timer, the minimap-mode lock and the
  // one-tick lock-on request.
  void* pickUpObject;
  int32_t pickUpMotion;
  int32_t pickUpFlags[2];
  float partyModeVoiceTimer;
  uint8_t minimapLock;
  uint8_t lockOnRequest;       // pick a lock-on target on the next input step
  // Charge strike: armed (1) by the strike's release, written by atomic exchange; the hit
  // resolution that consumes it runs in the character jobs.
  int32_t chargeStrikeWord;
  // Leader support steps: the camera sway vector and its base, and the struggle record (the
  // stick of the last tick and the mash strength).
  float cameraSway[4];
  float swayBase[4];
  float struggleStick[2];
  float mashStrength;
};
