// The hook shot: a line thrown from the left hand to a hook-shot target, the hand flying out
// along a curve, then the character pulled along a curve to a point just below the target and
// set down. The leader aims from the input step; followers hook toward their trail on their own.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CPlayer;

// The hook-shot targets as the hook shot asks for them. The field-object area answers them;
// each may be null (the answer in the comment).
struct HookShotServices {
  // The target's point; false (none) for id 0 or an unknown id.
  bool (*targetPos)(int32_t id, Vec4* out) = nullptr;
  // The best target in view between the two distances whose flags match the mask, skipping
  // targets within 4 of the exclusion point when one is given; 0 (none).
  int32_t (*findTarget)(float minDistance, float maxDistance, uint32_t mask, const Vec4* exclusion) = nullptr;
  // The nearest active target to the probe point within the range; 0 (none).
  int32_t (*findTargetNear)(CCharMgr* c, const Vec4* probe, float range) = nullptr;
  bool (*targetActive)(int32_t id) = nullptr;     // false
  uint32_t (*targetFlags)(int32_t id) = nullptr;  // 0
  // Adds or refreshes the named sight marker over a target (nothing shown).
  void (*addTargetSight)(const char* key, const Vec4* position, float size, int32_t kind, int32_t mode) = nullptr;
};

// A target flag: carried by a character; costs more and pulls through the velocity.
constexpr uint32_t kHookTargetSpecial = 0x400u;

// One frame of the shot for a party character; 1 while it handled the shot this frame.
int32_t HookShotStep(CPlayer* p);
// Throws the line at HookShotTargetId; false when refused.
bool HookShotFire(CPlayer* p);
// Moves the hand point one frame along its curve.
void HookShotHandStep(CPlayer* p);
// A follower's decision to hook toward a point of its trail.
void HookShotFollow(CPlayer* p);
// True while the line is thrown, out or pulling (state above 1).
bool IsHookShotFlying(const CPlayer* p);
// Fills the input step's hook-shot slot and the scene's flying query (PlayerInstall calls it).
void HookShotInstall();
