// Family Z field monsters: table-driven monsters with the family's work block, each adding the
// one rule its data cannot express (a breakable rock, ground probes, a guard tied to one map, an
// aimed three-way ground shot, an attack broken off by heavy damage, corpses that do not fade),
// and the two route followers that walk a key track drawn into the map model.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/family_z.h"
#include "monster/field_monsters.h"

class CNode;

// The shared behaviour step of the family's field monsters: the first call sets the AI up, later
// calls think and then run the action table.
class CMonsZField : public CMonsSAI, public CMonsCommon_Z {
 public:
  CMonsZField();
  int32_t Behave() override;
};

class CMonsM4202 : public CMonsZField {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void SetupAfterLoad() override;
  int32_t AITick() override;
  void RockState();
  CNode* m_rockNode = nullptr;
  CNode* m_smallRockNode = nullptr;
  uint8_t m_rockOff = 0;
};

class CMonsM4203 : public CMonsZField {
 public:
  int32_t SpecialCondition1() override;
  int32_t SpecialCondition2() override;
};

class CMonsM4650 : public CMonsZField {
 public:
  static constexpr int32_t kWallParts = 6;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void SetupAfterLoad() override;
  int32_t AITick() override;
  int32_t SpecialCondition1() override;
  int32_t SpecialCondition2() override;
  int32_t m_guardMode = 0;  // 0 none, 1 "guard_1", 2 "guard_2"
  CArrangeBase* m_wallParts[kWallParts] = {};
  BoneAngleController m_neck{};
  Vec4 m_homePosition{};
  int32_t m_atk2Motion = -1, m_atk3EdMotion = -1;
  uint8_t m_eventArmed = 0, m_onGuardMap = 0, m_engaged = 0, m_actFlagsCleared = 0;
};

class CMonsM4806 : public CMonsZField {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void SetupAfterLoad() override;
  int32_t AITick() override;
  BoneAngleController m_neck{};
  CNode* m_headBone = nullptr;
  CNode* m_leftBone = nullptr;
  CNode* m_rightBone = nullptr;
  Matrix44 m_shotTargets[3]{};
};

class CMonsM4918 : public CMonsZField {
 public:
  void SetupAfterLoad() override;
  int32_t AITick() override;
  float m_damageMark = 0.0f;
};

class CMonsM6000 : public CMonsZField {
 public:
  int32_t Die() override;
};

class CMonsM6010 : public CMonsZField {
 public:
  int32_t Die() override;
};

// Route followers.
class CMonsZRoute : public CMonsZField {
 public:
  void SetupAfterLoad() override;
  int32_t Die() override;
  // The chosen route key, -1 for none, -2 while a search is still in progress.
  int32_t FindRoutePoint();
  bool WalksScriptedMoves() override { return true; }
  int32_t m_moveState = 0;
  uint8_t m_leaderMarked = 0;
  int32_t m_routeNumber = 0;
  Vec4 m_routeKeyPoint{};
  int32_t m_scanDown = -1, m_scanUp = -1;
  int32_t m_routeSteps = 0;
  Matrix44 m_markMatrix{};
  uint8_t m_deathVoicePlayed = 0;
};

class CMonsM4651 : public CMonsZRoute {
 public:
  int32_t SpecialCondition1() override;
  int32_t SpecialCondition4() override;
  int32_t SpecialAction(int32_t number) override;
};

class CMonsM4652 : public CMonsZRoute {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t SpecialCondition1() override;
  int32_t SpecialCondition2() override;
  int32_t SpecialCondition3() override;
  int32_t SpecialAction(int32_t number) override;
  void LeaderMark();
};

// The height test of the jump-distance condition: true when the height difference passes.
bool JumpHeightPasses(float dz);

// Registers the family's field monsters and route followers with a class registry.
void InstallFamilyZFieldMonsters(MonsterClassRegistrar registrar);
