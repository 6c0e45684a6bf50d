// Boss B104: one boss of three bodies of this class, placed as "B104_1", "B104_2" and "B104_3".
// "B104_1" is the main body: it links the other two (their owner link becomes it), keeps the
// boss registration and the boss gauge, carries one HP for all three (its maximum minus a third
// of the three bodies' damage) and tells each body which way to circle the target. Every body
// chooses its own actions from a seven-action table that prefers attacks while the body stands
// in the camera's view. When the main body dies the next body takes the main role over.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

inline constexpr int32_t kB104Actions = 7;
inline constexpr int32_t kMonsB104TypeId = 0x10000B;

class CMonsB104 : public CBossSAI_M {
 public:
  CMonsB104();
  ~CMonsB104() override = default;

  int32_t Die() override;
  void PostStep() override;
  void OnObjectRemoved(CArrangeBase* object) override;
  int32_t AddHP(float amount, int32_t flag) override;
  // Hits change HP without AddHP: the main body's HP goes back to the shared HP at once.
  void OnHPAdded(float amount, int32_t revive, CCharMgr* source) override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // The main body's links: "B104_2" then "B104_3" after it in the placed-object list.
  void LinkSubBodies();
  // The camera's view wedge on the ground around this body's position.
  void UpdateInView();
  // Which way this body and its sub-bodies circle the target (main body only).
  void AssignSides();
  // The shared HP, the gauge hand-over and the registration (main body only).
  void UpdateSharedHp();
  // The main body's maximum less a third of the bodies' capped damage (0 once its own damage
  // reaches the maximum).
  float SharedHp();

  CMonsB104* m_subBodies[2] = {};          // SubBodies: "B104_2", "B104_3" on the main body
  MActionTable m_actions;                  // ActionDesire, ActionCooldown and this choice's gains
  int32_t m_waitTable[kB104Actions] = {};
  int32_t m_cooldownTable[kB104Actions] = {};
  int32_t m_currentAction = 0;             // CurrentAction
  int32_t m_pendingMoveCommand = 0;        // PendingMoveCommand
  int32_t m_sideFlags = 0;                 // SideFlags: 1 circle with +1, 2 circle with -1
  uint8_t m_isMainBody = 0;                // IsMainBody
  CNode* m_featureNodes[3] = {};           // FeatureNodes: jaw, left eye, right eye
  LookAtJoint m_headChain;                 // HeadChain: the head alone
  float m_lastLookYaw = 0.0f;              // LastLookYaw
  uint8_t m_inView = 0;                    // InView
};

// Registers CMonsB104 with a class registry.
void InstallBossB104(MonsterClassRegistrar registrar);
