// Hook-shot targets: points of the field the hook shot latches onto, kept in one list with ids.
// Whoever places a hook point adds it (a fixed point, or a position its owner keeps moving);
// the hook shot asks the queries below through its service record. Every operation holds the
// list's recursive lock for its whole length: placement and release run on job threads while
// the player's logic asks.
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
// The marker pass's balance row: the marker effect number and its period in frames.
constexpr int32_t kHookMarkerRow = 316;

struct CHookShotTarget {
  Vec4 own{-100000.0f, 0.0f, 0.0f, 0.0f};  // the fixed position
  const Vec4* source = nullptr;           // a position kept by someone else; null: own
  void* owner = nullptr;                  // the object the point belongs to, or null
  char name[32] = {};
  int32_t id = 0;
  uint32_t flags = 0;
  uint8_t enabled = 0;
  float markerTime = 0.0f;  // game clock of the last marker effect

  Vec4 Position() const;
  // A carried point (0x400) whose owner is in play, alive and part of the running boss fight.
  bool IsOwnerTargetable() const;
  // Line of sight from the camera eye, with side rays around it offset along up.
  bool IsReachable(const Vec4& up) const;
};

struct HookTargetList {
  CHookShotTarget items[kHookTargetCapacity];
  int32_t count = 0;
  int32_t nextId = 1;
  std::recursive_mutex lock;
};

// A new target; its id, or 0 when the list is full (logged).
int32_t AddHookShotTarget(const char* name, void* owner, float x, float y, float z, int32_t enabled, uint32_t flags);
// A target read live from a position its owner keeps (flags 0x401, enabled).
int32_t AddHookShotTargetAt(const char* name, void* owner, const Vec4* position);
void RemoveHookShotTargetsOf(void* owner);
// Every target; the scene's teardown.
void ClearHookShotTargets();
// Switches every target of that name, or with "@prefix" every name beginning with prefix.
void EnableHookShotTargets(const char* name, uint8_t enabled);
// A copy of the target of that id; false for none.
bool FindHookShotTargetById(int32_t id, CHookShotTarget* out);
// Exists, is enabled, and a carried point's owner still takes part.
bool IsHookShotTargetActive(int32_t id);
uint32_t GetHookShotTargetFlags(int32_t id);
bool GetHookShotTargetPos(int32_t id, Vec4* out);
// The best target in the camera's view: the smallest sideways ratio, then the smallest
// vertical one, between the distances from the eye, matching the mask in both halves, at
// least 4 from the exclusion point when one is given, and in sight. 0 for none.
int32_t FindHookShotTarget(float minDistance, float maxDistance, uint32_t mask, const Vec4* exclusion);
// The hook point nearest the end of an aiming segment, within sqrt(8) of it and ahead; 0 none.
int32_t FindHookShotTargetOnLine(const Vec4* start, const Vec4* end);
// The nearest hook point to the probe within the range that the view search would accept
// (enabled, placed by the map or an instance, owner rules); c's own points are left out.
int32_t FindHookShotTargetNear(CCharMgr* c, const Vec4* probe, float range);
// The per-frame marker effect over the hook points in view.
void UpdateHookShotMarkers(float minDistance, float maxDistance);
// Points the hook shot's queries and the character set-up at this list.
void HookTargetsInstall();
