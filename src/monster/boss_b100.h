// Boss B100, the boss of family C: its set-up, the arm collision that follows the arm attacks,
// the camera distance modes that follow the target's distance and the wide attacks, the fade of
// the model while the camera is inside its body, the cached body and aim points and the head
// aim. Its decisions are in b100_planner.cpp.
#pragma once
#include <cstdint>

#include "monster/b100_planner.h"
#include "monster/boss_c.h"
#include "monster/family_c.h"
#include "monster/field_monsters.h"

class CNode;

class CMonsB100 : public CBossSAI_C {
 public:
  static constexpr int32_t kTypeId = 0x100007;
  // actionEntries: 0 wait, 1-7 attacks 1-7, then the steps back, right, left.
  enum Entry : int32_t { kEntryWait = 0, kEntryStepBack = 8, kEntryStepRight = 9, kEntryStepLeft = 10 };
  static constexpr int32_t kEntryCount = 11;
  // atariNodes: the body volumes and the four limbs.
  enum Atari : int32_t { kAtari1, kAtari2, kAtari3, kAtariRarm, kAtariLarm, kAtariRleg, kAtariLleg, kAtariCount };
  // Camera modes: 0 close, 1 far, 2 and 3 the wide attacks, 4 back to the camera's own values;
  // 5 after the set-up: none started yet.
  static constexpr int32_t kCameraNone = 5;

  CMonsB100();
  ~CMonsB100() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void GetBodyPoint(Vec4* out) override;
  void GetAimPoint(Vec4* out) override;
  // Steps are not attacks: a step motion keeps its movement.
  bool StopMoveUnlessLocomotion() override;
  // The model fades while the camera's eye is inside the body.
  void PreStep() override;
  // From battle phase 5 on the head aim replaces the base look-at.
  void PostStep() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override { return 1; }

  // The planner's pick: fills the queue or starts an approach; always 1.
  int32_t Plan();
  // Starts a camera mode (nothing when it is the current one).
  void SetCameraMode(int32_t mode);
  // Recomputes the cached body and aim points.
  void ComputePoints();

  BossMotionEntry actionEntries[kEntryCount]{};
  int32_t cameraMode = kCameraNone;
  CameraParamSnapshot cameraSnapshot{};
  CNode* atariNodes[kAtariCount] = {};
  Vec4 bodyPoint{}, aimPoint{};
  JointAimController headAim{};
  B100Planner planner{};

 private:
  void StartAction(int32_t state);
  void RunQueue();
  void SwitchArms();
  void StepCameraMode();
  void AimHead();
};

// Registers the boss's class with the object factory.
void InstallMonsB100(MonsterClassRegistrar registrar);
