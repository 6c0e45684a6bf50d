// M4910: a family M field monster that summons up to four companions through the asynchronous
// character loader, lets each appear out of black through its colour envelope, vanishes and
// reappears by its motion scripts, and dismisses its companions on cue or when it dies.
#pragma once
#include <atomic>
#include <cstdint>

#include "monster/family_m.h"

inline constexpr int32_t kM4910Summons = 4;

class CMonsM4910 : public CMonsSAI_M {
 public:
  // A companion still loading is detached, so the loader never writes into a freed monster.
  ~CMonsM4910() override;

  // The core's death result, or 0 while a companion is still loading; dismisses the companions.
  int32_t Die() override;
  // The target within 50 units and a free companion slot.
  int32_t SpecialCondition1() override;
  // 1: starts a summon (1 when one was queued).
  int32_t SpecialAction(int32_t number) override;
  void OnObjectRemoved(CArrangeBase* object) override;
  // Vanish and reappear, the companions' fates and the summon sequence; 1.
  int32_t AITick() override;

  // Queues the companion load for the first free slot.
  bool StartSummon();
  // Kills every live companion that is not still loading and clears its slot.
  void DismissCompanions();
  bool LoadPending(int32_t slot);
  // Forgets slot i; a companion being summoned returns the sequence to idle.
  void ForgetSlot(int32_t i);

  std::atomic<CCharMgr*> m_summons[kM4910Summons] = {};  // Summons (the loader writes them)
  int32_t m_summonSlot = -1;     // SummonSlot
  int32_t m_summonState = 0;     // SummonState: 0 idle, 1 loading, 2 waiting, 3 appearing, -1 done
  int32_t m_summonVariant = 0;   // SummonVariant: 1 the stronger companion kind
  float m_vanishTimer = 0.0f;    // VanishTimer (half-seconds)
};

// Registers CMonsM4910 with a class registry.
void InstallM4910(MonsterClassRegistrar registrar);
