// The guard of sneaking sections: stands at its post watching a cone, fills its alert gauge
// while it sees the party leader, chases the leader along a short waypoint trail, calls one
// other guard into the chase, catches the leader at close range (the leader's detection meter
// rises; a full meter runs the guard's event) and walks back to its post once it lost the
// leader. A disguised leader is noticed only while it uses a talent; the shadow dive hides it.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"
#include "monster/field_monsters.h"

class CSoldier : public CCharMgr {
 public:
  static constexpr int32_t kTypeId = 0x10088;
  // Modes: below 0 inactive, 0 at the post, 1 alerted, 2 chasing, 3 returning.
  enum Mode : int32_t { kAtPost = 0, kAlerted = 1, kChasing = 2, kReturning = 3 };

  ~CSoldier() override = default;

  // The HUD shows the alert gauge over the guard.
  int32_t IsSoldier() override { return 1; }
  // The guard's step, then the character's own behaviour step.
  int32_t Behave() override;

  // The guard's step alone (the part of Behave before the character's step).
  void GuardStep();

  uint8_t SoldierSeen = 0;      // the leader was seen this step
  uint8_t SoldierChasing = 0;   // a chase has begun
  uint8_t ReturnStored = 0;     // ReturnPoint holds the post
  int32_t SoldierMode = 0;
  float WatchRange = 100.0f;
  float ViewHalfAngle = 1.0471979f;
  float SpeedFactor = 0.0f;     // multiplies the base speed
  Vec4 ReturnPoint{-10000.0f, -10000.0f, -10000.0f, 0.0f};
  float ReturnYaw = -10000.0f;
  Vec4 ReturnFacing{-10000.0f, -10000.0f, -10000.0f, 0.0f};
  float ActWait = 0.0f;         // time before the guard acts again (after a catch)
};

// Registers the guard's class with the object factory.
void InstallSoldier(MonsterClassRegistrar registrar);
