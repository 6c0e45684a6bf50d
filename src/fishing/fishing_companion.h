// While the leader fishes: where the other party members stand (behind the fisher, out of the
// way, or faded out when there is no room) and the offset the camera adds to what it follows.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CPlayer;
class SceneObject;
struct FishingSystem;

struct FishingCompanionView {
  Vec4 position;
  float radius;
  int32_t partyPlace;  // 0 to 3 in the party order, 0 when not found
  bool throughWalls;   // it moves without wall tests
};

// What the companion spot asks of the characters and the scene; the defaults reach the running
// scene, a test puts fakes in their place.
struct FishingCompanionServices {
  // The leader's position, read under the leader's lock (the character jobs run in parallel).
  bool (*leaderPosition)(SceneObject* leader, Vec4* out) = nullptr;
  bool (*companion)(FishingSystem* system, SceneObject* companion, FishingCompanionView* out) = nullptr;
  // Whether a point lies in an entry box of the current map, widened by margin.
  bool (*inEntryBox)(FishingSystem* system, const Vec4& point, float margin) = nullptr;
  void (*resetFollowLeash)(FishingSystem* system) = nullptr;
  // The companion's fade-out byte, and its new value.
  uint8_t (*fadeOut)(SceneObject* companion) = nullptr;
  void (*setFadeOut)(SceneObject* companion, uint8_t value) = nullptr;
};

FishingCompanionServices& GetFishingCompanionServices();
void ResetFishingCompanionServices();

// The spot the companion walks to; where it stands (and faded out while the list has room)
// when no direction behind the leader leaves room.
void FishingCompanionSpot(FishingSystem* system, Vec4* out, SceneObject* leader, SceneObject* companion);
// The offset the camera adds to the followed character's position and look point.
void FishingCameraOffset(FishingSystem* system, Vec4* out, const Vec4& target, const Vec4& cameraPoint,
                         SceneObject* leader);
// Whether the companion is in the faded-out list (safe from the character jobs).
bool FishingPartyHidden(FishingSystem* system, const SceneObject* companion);
// A follower's step while fishing mode runs: false when fishing is off, for the leader and for
// a faded-out member (it follows as usual); else out is its spot.
bool FishingFollowerSpot(CPlayer* member, Vec4* out);
