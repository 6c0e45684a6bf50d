// The shared brain of NPCs and monsters and what goes with it: the facing modes, the
// locomotion motion choice, the settling of zero-length motions, and the leader's interaction
// target, event areas, exits and camera boxes.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;
struct CharEventMarker;

// The character's phase for a period: its object id mod period (the same every run).
int32_t BrainPhase(const CCharMgr* c, int32_t period);
// PeriodCrossed over the brain clock with the character's own phase.
bool BrainTick(const CCharMgr* c, int32_t period);
// Wraps into [-pi, pi).
float WrapYaw(float a);
// The yaw of a direction: SafeAtan2(dx, dy) + pi, wrapped.
float YawOfDir(float dx, float dy);

// A marker of kind 1..4 whose required flags are all set and forbidden flags all clear.
bool EventMarkerActive(const CharEventMarker* marker);

void ChooseMoveMotion(CCharMgr* c);
void LookModeReset(CCharMgr* c);
void SetLookMode(CCharMgr* c, int32_t mode);

constexpr int32_t kSettlePassLimit = 16;
// Plays the flagged zero-length motions of slots 0 and 1 through; at most 16 passes.
void SettleMotionSlots(CCharMgr* c, float time);

// The scene's wave-defence battle is fighting and its stage entry is not kind 9.
bool WaveBattleFighting(GameScene* scene);

int32_t FindInteractTarget(CCharMgr* leader);
int32_t CheckEventAreas(CCharMgr* c, bool key, bool force, int32_t* out, int32_t max);
int32_t GateEventAreaMove(CCharMgr* c, const float* newPos);
