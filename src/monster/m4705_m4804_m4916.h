// Family M field monsters whose own behaviour is the head (and body) look-at: M4705 (a long
// neck aimed from its middle joint), M4804 (a mouth-line pitch correction; it keeps tracking
// during its first and third attacks) and M4916 (a head that only turns, an upper body that turns
// during "ANI_UNI1", and a flinch when a fourth attack costs it more than a tenth of its health).
#pragma once
#include <cstdint>

#include "monster/family_m_field.h"

class CNode;

// The look-at classes of this group: joints, limits and feature nodes.
extern const MLookAtClass kM4705LookAt;
extern const MLookAtClass kM4804LookAt;
extern const MLookAtClass kM4916HeadLookAt;
extern const MJointSetup kM4916BodyJoints[2];

// One look-at step over a chain driven by a CHRWORK look mode, for the classes whose correction
// is the pitch of a mouth line D: P = -E while tracking, pi - A + E in mode 3, D the mode-3
// fall-back (E = atan2(D.z, -|D.xy|) - pi; 0 and D zero without the line). referenceNode is the
// mode-3 origin (null: the body point 3 units up). True when the chain handled the step.
bool MouthLineLookStep(CMonster* m, LookAtJoint* root, CNode* referenceNode, int32_t modeCode, float* lastYaw,
                       bool haveLine, const Vec4& line);

class CMonsM4705 : public CMonsMLookAt {
 public:
  CMonsM4705();
  int32_t AITick() override;
};

class CMonsM4804 : public CMonsMLookAt {
 public:
  CMonsM4804();
  int32_t AITick() override;
  void PostStep() override;
  // The mouth line "Bone_mouth" - joint 0's node; false without "Bone_head", "Bone_mouth" or
  // joint 0's node.
  bool MouthLine(Vec4* line);
};

class CMonsM4916 : public CMonsMLookAt {
 public:
  CMonsM4916();
  void SetupAfterLoad() override;
  int32_t AITick() override;
  void PostStep() override;
  // "Bone_mouth_root" - "Bone_Cmouth_up"; false without either.
  bool MouthLine(Vec4* line);
  // The flinch during "ANI_ATK4" (more than a tenth of the maximum HP since it began).
  void FlinchRule();

  float m_damageMark = 0.0f;             // accumulated damage at the last step outside "ANI_ATK4"
  LookAtJoint m_bodyChain[2];            // BodyChain
  int32_t m_bodyLookModeCode = 60;       // BodyLookModePtr: CHRWORK[60]
  float m_bodyLastLookYaw = 0.0f;        // BodyLastLookYaw
};

// Registers CMonsM4705, CMonsM4804 and CMonsM4916 with a class registry.
void InstallM4705M4804M4916(MonsterClassRegistrar registrar);
