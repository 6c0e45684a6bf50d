// Family M field monsters that aim joint chains from their AI tick: M4601 turns its mouth toward
// the target at one moment of its motion and guards itself against walking off ledges or into
// walls; M4602 aims its right arm, then its left, during the two phases of its second attack.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CNode;

// The character probe the ledge guard asks (the map's by default; tests answer from a table).
using MCharProbeFn = int32_t (*)(CCharMgr* character, const Vec4* position, const Vec4* move, float stepHeight,
                                 uint8_t extraMask, uint8_t skipDropCheck);

class CMonsM4601 : public CMonsSAI_M {
 public:
  CMonsM4601();
  void SetupAfterLoad() override;
  int32_t AITick() override;

  // Stops a walking monster short of a wall, a drop or ground of attribute 0x2000000 (it then
  // turns toward its target for 60 frames); true when it stopped.
  bool LedgeGuard();

  LookAtJoint m_mouthChain[3];     // MouthChain
  uint8_t m_ledgeStop = 0;         // LedgeStop
  uint8_t m_moveBlocked = 0;       // the guard holds the monster where it stands
  float m_lastLookYaw = 0.0f;      // LastLookYaw (kept by SetupAfterLoad)
  MCharProbeFn m_probe;            // MapCharProbe
};

class CMonsM4602 : public CMonsSAI_M {
 public:
  CMonsM4602();
  void SetupAfterLoad() override;
  int32_t AITick() override;

  LookAtJoint m_rightArmChain[2];  // RightArmChain
  LookAtJoint m_leftArmChain[2];   // LeftArmChain
  float m_lastLookYawRight = 0.0f;
  float m_lastLookYawLeft = 0.0f;
};

extern const MJointSetup kM4601MouthJoints[3];
extern const MJointSetup kM4602RightArmJoints[2];
extern const MJointSetup kM4602LeftArmJoints[2];

// Registers CMonsM4601 and CMonsM4602 with a class registry.
void InstallM4601M4602(MonsterClassRegistrar registrar);
