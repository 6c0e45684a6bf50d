// Riders and mounts of family C: a rider takes the parked mount of its own rank in the scene's
// list, carries it at a node of its model, keeps it on its position and facing and makes it
// play the rider's motions under a suffixed name. When the rider dies or the mount's HP runs
// out, the mount is thrown off and fights alone. The mount's attach count is atomic: a rider
// raises it in its own job while the mount's job reads it.
#pragma once
#include <atomic>
#include <cstdint>

#include "monster/family_c.h"
#include "monster/field_monsters.h"

class CMonsM3300;

// The pairing operations the riders share.
class CMonsRidersCommon {
 public:
  // The mount of the rider's rank among the riders, when that mount is parked and alive.
  static CMonsM3300* FindMount(CCharMgr* rider);
  // The found mount, attached at the rider's node when no one carries it yet; null when none.
  static CMonsM3300* AttachMount(CCharMgr* rider, const char* nodeName);
  // The rider's current motion name with the suffix, set on the mount; true when it was set.
  static bool SyncMountMotion(CCharMgr* rider, CCharMgr* mount, const char* suffix);
};

class CMonsM3300 : public CMonsSAI, public CMonsCommon_C {
 public:
  CMonsM3300();
  ~CMonsM3300() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  int32_t Die() override;
  void PostStep() override;
  int32_t SpecialCondition1() override { return 0; }
  int32_t SpecialAction(int32_t number) override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;
  int32_t AITick() override { return 1; }

  // Throws the mount off; the attach count it had.
  int32_t Dismount();
  void SaveMoveFactor();
  // The carried mount takes its carrier's position and facing (the first part of Update).
  void FollowCarrier();
  void HeadAim();

  float savedMoveFactor = 0.0f;
  uint8_t factorSaved = 0;
  std::atomic<int32_t> attachCount{0};
  JointAimController headAim{};
};

// The riders' shared body; the class parameters are the carrying node, the motion suffix, the
// mount's ride mode and the side-step probe length.
class CMonsRider : public CMonsSAI, public CMonsCommon_C {
 public:
  CMonsRider(const char* node, const char* suffix, int32_t rideMode, float stepProbe);
  ~CMonsRider() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  // Steps are not attacks: the move goes on while one plays.
  bool StopMoveUnlessLocomotion() override;
  int32_t Die() override;
  int32_t SetSlotMotion(AnimSlot* slots, int32_t count, int32_t motion, int32_t index, int32_t reset) override;
  int32_t SpecialCondition1() override { return 0; }
  int32_t SpecialAction(int32_t number) override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;
  int32_t AITick() override { return 1; }

  // The part of Update before the monster step (attach, set up, drop a mount without HP) and the
  // part after it (the mount follows a motion change).
  void PairingStep();
  void FollowMotion();

  CMonsM3300* mount = nullptr;
  int32_t attachState = 0;  // 0 not looked for, 1 looked for, 2 set up
  int32_t stepForwardMotion = -1, stepBackMotion = -1, stepLeftMotion = -1, stepRightMotion = -1;
  uint8_t motionChanged = 0;

 protected:
  virtual void RiderHeadAim() {}

 private:
  const char* node_;
  const char* suffix_;
  int32_t rideMode_;
  float stepProbe_;
};

class CMonsM3301 : public CMonsRider {
 public:
  CMonsM3301();
};

class CMonsM3501 : public CMonsRider {
 public:
  CMonsM3501();
  void PostStep() override;
  void SetupAfterLoad() override;
  JointAimController headAim{};

 protected:
  void RiderHeadAim() override;
};

// Registers the riders and the mount with a class registry.
void InstallRiders(MonsterClassRegistrar registrar);
