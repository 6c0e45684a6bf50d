// What the behaviour step, the sight check and the interaction target need of areas that come
// later (player, camera, monsters, menus, field tables). Each area installs its entry when it
// starts; with nothing installed every call answers its empty value: nothing climbs, no prompt.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct EntryTable;
struct EventBoxTable;

// The leader's exit in progress (-1 none) with its timer, the current camera box (-1 none) and
// the blend value the event areas clear.
struct InteractState {
  int32_t exitInProgress = -1;
  float exitTimer = 0.0f;
  int32_t currentBox = -1;
  float areaBlend = 0.0f;
};

struct CharAiHooks {
  // Player steps.
  bool (*isClimbing)(CCharMgr* c) = nullptr;
  void (*floatBobStep)(CCharMgr* c) = nullptr;
  void (*waterSurfaceStep)(CCharMgr* c) = nullptr;
  void (*chantStep)(CCharMgr* c) = nullptr;
  bool (*leaderLightOn)(CCharMgr* leader) = nullptr;
  // Monsters: the action command of the monster's action table.
  void (*runActCommand)(CCharMgr* c, int32_t action, const float* params) = nullptr;
  // The balloon icon pair over the leader and its target, and the camera's view-projection.
  void (*iconAttachPair)(CCharMgr* leader, CCharMgr* target, int32_t kind, int32_t arg, bool shown) = nullptr;
  const Matrix44* (*viewProjection)() = nullptr;
  // Interaction services.
  void (*addPopupText)(int32_t kind, const char* text) = nullptr;
  bool (*isHookObject)(CCharMgr* c) = nullptr;
  bool (*hookObjectUsable)(CCharMgr* c) = nullptr;
  void (*objectTypeNotice)(int32_t aux) = nullptr;
  // The camera move: (duration, ease, end distance, end fov in degrees, end pitch in degrees,
  // height add).
  void (*cameraStartMove)(float duration, int32_t ease, float distance, float fov, float pitch, float height) = nullptr;
  // The map exits (with each exit's destination, -1 none) and the camera boxes (with each
  // box's kind, name text and active flag).
  const EntryTable* (*exitTable)() = nullptr;
  int32_t (*exitDestination)(int32_t exit) = nullptr;
  EventBoxTable* (*cameraBoxes)() = nullptr;
  int32_t (*cameraBoxKind)(int32_t box) = nullptr;
  const char* (*cameraBoxName)(int32_t box) = nullptr;
  uint8_t* (*cameraBoxActive)(int32_t box) = nullptr;
  // The escorted character (null none) and the clearing of the escort state.
  CCharMgr* (*escortChr)() = nullptr;
  void (*clearEscort)() = nullptr;
  // The current map's default camera (distance L, fov F, pitch D, height H) and area camera;
  // false without a map.
  bool (*defaultCamera)(float out[4]) = nullptr;
  bool (*areaCamera)(float out[4]) = nullptr;
};
