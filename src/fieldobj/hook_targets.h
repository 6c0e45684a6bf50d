// Hook-shot targets: points of the field the hook shot latches onto, kept in one list with ids.
// Whoever places a hook point adds it (a fixed point, or a position its owner keeps moving);
// the hook shot asks the queries below through its service record.
#pragma once
#include <cstdint>
#include <mutex>

#include "libmisc/maths.h"

class CCharMgr;

constexpr int32_t kHookTargetCapacity = 2048;
constexpr int32_t kHookTargetMaxId = 0x1FFFFFFF;
// Flag bits: the kind of point (low half) and who placed it (high half).
constexpr uint32_t kHookTargetPoint = 0x001u;
constexpr uint32_t kHookTargetByMap = 0x100u;
constexpr uint32_t kHookTargetByInstance = 0x200u;
constexpr uint32_t kHookTargetByCharacter = 0x400u;

struct HookTarget {
  Vec4 own;             // the fixed position
  const Vec4* source;   // a position kept by someone else; null: own
  void* owner;          // the object the point belongs to, or null
  char name[32];
  int32_t id;
  uint32_t flags;
  uint8_t enabled;
};

struct HookTargetList {
  HookTarget items[kHookTargetCapacity];
  int32_t count = 0;
  int32_t nextId = 1;
  // Placement and release may run on job threads while the hook shot asks.
  std::recursive_mutex lock;
};

// A new target; its id, or 0 when the list is full (logged).
int32_t AddHookShotTarget(const char* name, void* owner, float x, float y, float z, int32_t enabled, uint32_t flags);
// A target read live from a position its owner keeps (flags 0x401, enabled).
int32_t AddHookShotTargetAt(const char* name, void* owner, const Vec4* position);
void RemoveHookShotTargetsOf(void* owner);
// Switches every target of that name, or with "@prefix" every name beginning with prefix.
void EnableHookShotTargets(const char* name, uint8_t enabled);
// Exists, is enabled, and a carried point's owner still takes part.
bool IsHookShotTargetActive(int32_t id);
uint32_t GetHookShotTargetFlags(int32_t id);
bool GetHookShotTargetPos(int32_t id, Vec4* out);
// The best target in the camera's view: the smallest sideways ratio, then the smallest
// vertical one, between the distances from the eye, matching the mask in both halves, and at
// least 4 from the exclusion point when one is given. 0 for none.
int32_t FindHookShotTarget(float minDistance, float maxDistance, uint32_t mask, const Vec4* exclusion);
// The nearest active hook point to the probe within the range; 0 for none.
int32_t FindHookShotTargetNear(CCharMgr* c, const Vec4* probe, float range);
// Points the hook shot's queries at this list.
void HookTargetsInstall();
