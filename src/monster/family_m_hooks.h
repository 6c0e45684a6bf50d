// Family M field monsters that differ from the plain monster by one or two hooks: the twins
// M3106 and M4600 that die silently (no experience) when an M3106 hits them or when their own
// motion marks it; M3202, which sleeps until engaged and whose alarm wakes the M3202s around
// it; M3203, whose shell hides under condition 6 and whose arm collision follows its first
// attack; and M4603, whose AI condition asks for ground all round it.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CNode;

// M3106 (and its second id) and its twin M4600.
class CMonsM3106 : public CMonsSAI_M {
 public:
  int32_t Die() override;
  void OnDamaged(const AttackParams* params, int32_t damageMotion, int32_t knockdownMotion, int32_t reactionFlags,
                 Vec4* knock, int32_t reactionType, int32_t launchMode, int32_t staggerLevel, int32_t keepMotion,
                 CCharMgr* attacker) override;
  int32_t AITick() override;

  float m_savedExpReward = 0.0f;  // SavedExpReward
  uint8_t m_silentDeath = 0;      // SilentDeath
};

class CMonsM4600 : public CMonsM3106 {};

class CMonsM3202 : public CMonsSAI_M {
 public:
  CMonsM3202();
  int32_t SpecialAction(int32_t number) override;
  int32_t AITick() override;

  uint8_t m_roused = 0;  // Roused
};

class CMonsM3203 : public CMonsSAI_M {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void SetupAfterLoad() override;
  int32_t AITick() override;

  CNode* m_shellNode = nullptr;
  CNode* m_arm2Node = nullptr;
  CNode* m_leftArmHitNode = nullptr;
  CNode* m_rightArmHitNode = nullptr;
  int32_t m_attack1Motion = -1;
  uint8_t m_leftArmOn = 1;
  uint8_t m_rightArmOn = 1;
};

class CMonsM4603 : public CMonsSAI_M {
 public:
  int32_t SpecialCondition1() override;
};

// The process number the motion script last marked on the running main slot.
int32_t MMotionProcess(const CCharMgr* c);
// Hides (flag 0x20 on the node and its meshes) or shows a model node; null: nothing.
void MSetNodeShown(CNode* node, bool shown);
// Defeated and faded out: HP below 1, dying, and its fade at or below 0.
bool MDefeatedAndFaded(CCharMgr* c);
// None of the three attached script references is set (each empty or starting with '-').
bool MNoAttachedScripts(const CCharMgr* c);

// Registers the five classes with a class registry.
void InstallFamilyMHookMonsters(MonsterClassRegistrar registrar);
// Registers these and the other family M field monsters built on the look-at and chain code
// (M3001, M4601, M4602, M4705, M4804, M4916).
void InstallFamilyMFieldSpecies(MonsterClassRegistrar registrar);
