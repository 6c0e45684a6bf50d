// The camera of fishing mode: the eight eased channels of the fishing system's camera tween,
// handed each tick to the game camera as a framing override, and the presets that aim them
// for each phase of a bout.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct FishingCameraTween;
struct FishingSystem;
struct FramingParams;

// The defaults of fishing mode's start: targets, rate, mode word, flags, preset 0 and side 1;
// every channel at rest on its target.
void FishingCameraReset(FishingSystem* system);

void CameraTweenStep(FishingCameraTween* tween, float t);
// False in states 1 and 5 (nothing done). The blend timer counts down by frameDelta.
bool CameraTweenApply(FishingSystem* system);
// The override record of the tween's current values (what CameraTweenApply hands over).
void CameraTweenRecord(const FishingCameraTween* tween, int32_t blendFrames, FramingParams* out);

// Nothing happens when preset and arg equal the current ones.
void FishingCameraPreset(FishingSystem* system, int32_t preset, int32_t arg);
// Every tick of the mode: the look-at follows the fishing character, then step and apply.
void FishingCameraFollow(FishingSystem* system);
// Fishing mode's start and end: the game camera's framing is taken and moved closer, and
// moved back at the end. The release frees a framing the end did not take back.
void FishingCameraFramingEnter(FishingSystem* system);
void FishingCameraFramingLeave(FishingSystem* system);
void FishingCameraRelease(FishingSystem* system);
// The side (1 or 2) the aiming camera takes: towards the side the map leaves open around the
// aim point.
int32_t FishingCameraSide(FishingSystem* system, const Vec4& aimPoint, int32_t areaKind);
