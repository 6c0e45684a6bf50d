// M3001: a family M field monster with a separate weapon mesh that its motion scripts put away
// (CHRWORK[47]) and a flinch they allow (CHRWORK[48]); its summoning attack raises fallen M3000s
// of its own placement group, as many at once as the difficulty allows, and it parks the ones
// it raised once they lie dead again.
#pragma once
#include <cstdint>

#include "monster/family_m_field.h"

class CNode;

inline constexpr int32_t kM3001RevivedSlots = 12;

class CMonsM3001 : public CMonsMLookAt {
 public:
  CMonsM3001();
  ~CMonsM3001() override = default;

  // The AI state reset: outside the death motions the weapon is shown and both work words cleared.
  void ClearConditions() override;
  int32_t Die() override;
  // Enough fallen comrades to revive.
  int32_t SpecialCondition1() override;
  // 1: the summoning attack; nonzero while it goes on.
  int32_t SpecialAction(int32_t number) override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;
  int32_t AITick() override;

  // A fallen M3000 of this monster's group that may be revived.
  bool IsReviveCandidate(CCharMgr* c);

  CNode* m_weaponNode = nullptr;                         // WeaponNode
  CCharMgr* m_revivedSlots[kM3001RevivedSlots] = {};     // RevivedSlots
};

// The revive count N by difficulty (game flag 504: bit 4 gives 1, else bit 2 gives 4, else bit 1
// gives 3, else 2; 2 without a scene).
int32_t M3001ReviveCount();
// The spawn angle of revival i of n around a monster facing yaw (n = 1 takes a random angle).
float M3001ReviveAngle(int32_t n, int32_t i, float yaw);

// Registers CMonsM3001 with a class registry.
void InstallM3001(MonsterClassRegistrar registrar);
