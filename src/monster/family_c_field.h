// Family C field monsters: table-driven monsters that add a head or neck following the target,
// class conditions and side-dependent actions for their action tables, collision switching on
// their arms, hidden meshes while stunned, and (M1002) minions brought back by a summon
// controller.
#pragma once
#include <cstdint>

#include "monster/family_c.h"
#include "monster/field_monsters.h"
#include "monster/summon_control.h"

class CNode;

class CMonsM1002 : public CMonsSAI, public CMonsCommon_C {
 public:
  static constexpr int32_t kSummonSlots = 25;
  CMonsM1002();
  ~CMonsM1002() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  void PostStep() override;
  int32_t SpecialCondition1() override;
  int32_t SpecialCondition2() override;
  int32_t SpecialCondition3() override;
  int32_t SpecialCondition4() override;
  int32_t SpecialAction(int32_t number) override;
  void SetupAfterLoad() override;
  int32_t AITick() override;

  // The stage limit of special condition 1 by the difficulty flags.
  static int32_t StageLimit();
  // Turns the appear requests of work variable 47 into slot requests.
  void RequestMinions();

  uint8_t setUpDone = 0;
  uint8_t onceFlag = 0;
  uint8_t exGaugeFull = 0;
  int32_t hpStageCount = 0;
  float holdStart = 0.0f;
  JointAimController headAim{};
  CBossC_Summon summons;
};

class CMonsM4100 : public CMonsSAI, public CMonsCommon_C {
 public:
  ~CMonsM4100() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  void SetupAfterLoad() override;
  int32_t AITick() override;

  CNode* shellMesh = nullptr;
  CNode* armMesh = nullptr;
  CNode* leftArmNode = nullptr;
  CNode* rightArmNode = nullptr;
  int32_t attack1Motion = -1;
  uint8_t leftArmOn = 1;
  uint8_t rightArmOn = 1;
};

class CMonsM4702 : public CMonsSAI, public CMonsCommon_C {
 public:
  ~CMonsM4702() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  int32_t SpecialCondition1() override;
  int32_t SpecialAction(int32_t number) override;
  void SetupAfterLoad() override {}
  int32_t AITick() override;
};

class CMonsM4921 : public CMonsSAI, public CMonsCommon_C {
 public:
  ~CMonsM4921() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  // Steps are not attacks: the move goes on while one plays.
  bool StopMoveUnlessLocomotion() override;
  void PostStep() override;
  int32_t SpecialCondition1() override { return 0; }
  int32_t SpecialAction(int32_t number) override;
  void SetupAfterLoad() override;
  int32_t AITick() override { return 1; }
  void NeckAim();

  JointAimController headAim{};
  int32_t stepBackMotion = -1, stepLeftMotion = -1, stepRightMotion = -1;
};

// Registers the four classes with a class registry.
void InstallFamilyCFieldMonsters(MonsterClassRegistrar registrar);
