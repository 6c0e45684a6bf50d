// What the fishing screens and the fishing camera ask of the game around them: input, the
// fishing character, items, announcements, sounds and the game camera. The defaults reach the
// running scene of the fishing system's game context; a test puts fakes in their place.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct FishingSystem;
struct FramingParams;

struct FishingPresentServices {
  // Confirm or cancel newly pressed this tick.
  bool (*confirmPressed)(FishingSystem* system) = nullptr;
  // The scene's time value (blinks and bobbing).
  float (*sceneTime)(FishingSystem* system) = nullptr;
  // The first two values of the game's control record 0, 1 or 2 (false: none).
  bool (*controlRecord)(FishingSystem* system, int32_t index, int32_t values[2]) = nullptr;
  // The scene's stock of the bait item.
  int32_t (*baitCount)(FishingSystem* system) = nullptr;
  // Whether a game scene exists (items are given only then).
  bool (*hasScene)(FishingSystem* system) = nullptr;
  // One item into the bag.
  void (*obtainItem)(FishingSystem* system, int32_t item) = nullptr;
  bool (*gameFlag)(FishingSystem* system, uint32_t flag) = nullptr;
  // Icon number and name of an item id below 1116.
  int32_t (*itemIcon)(FishingSystem* system, int32_t item) = nullptr;
  const char* (*itemName)(FishingSystem* system, int32_t item) = nullptr;
  // The display name of the context's character record `kind` (0-19).
  const char* (*charaName)(FishingSystem* system, int32_t kind) = nullptr;
  // A nameless page in the talk window (which also logs it in the backlog), then the window
  // opened; and whether its page is still typing.
  void (*announce)(FishingSystem* system, const char* text) = nullptr;
  bool (*announceBusy)(FishingSystem* system) = nullptr;
  void (*playSe)(int32_t number) = nullptr;
  void (*loadSe)(int32_t number) = nullptr;
  // The fishing character's facing (radians) and position, and the height of its attachment
  // record (false without one).
  bool (*leaderPose)(FishingSystem* system, float* facing, Vec4* position, float* attachZ) = nullptr;
  // The game camera's override: mode 1 to 3 with its parameters, or mode 0 to end it.
  void (*cameraOverride)(FishingSystem* system, int32_t mode, const FramingParams* params) = nullptr;
  void (*crossFade)(FishingSystem* system, int32_t ticks) = nullptr;
  // The game camera's own timed move (pitch and field of view in degrees).
  void (*cameraMove)(FishingSystem* system, float duration, int32_t ease, float distance, float fov, float pitch,
                     float heightAdd) = nullptr;
  // The scene camera's eye; a map ray from a point along a direction (its full length) with a
  // mask, true with the hit point on a hit; the camera's ray mask; the water surface height
  // below a point (false when none is found).
  bool (*cameraEye)(FishingSystem* system, Vec4* eye) = nullptr;
  bool (*mapRay)(FishingSystem* system, const Vec4& from, const Vec4& along, int32_t mask, Vec4* hit) = nullptr;
  int32_t (*cameraRayMask)(FishingSystem* system) = nullptr;
  bool (*surfaceHeight)(FishingSystem* system, const Vec4& point, float* height) = nullptr;
};

// The services in use; a null member answers nothing, 0 or false.
FishingPresentServices& GetFishingPresentServices();
// The defaults again.
void ResetFishingPresentServices();

// The button icon of the active control record's value `which` (0 or 1): the third record when
// the second's value is -1, else the second when the first's is -1, else the first.
int32_t FishingActionIcon(FishingSystem* system, int32_t which);
