// Family M field monster M4500: any of them may reserve two idle M4500s nearby as partners;
// the partners walk to seats on the leader's sides, climb on and ride it through its carried
// attack, attack from their seats and climb down. The roles are decided at run time. The
// formation state lives in CHRWORK words 46-50 so the AI data can read it.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CMonsM4500 : public CMonsSAI_M {
 public:
  CMonsM4500();
  ~CMonsM4500() override = default;

  // The "root" node while this monster is the lock-on target during a formation attack.
  void GetAimPoint(Vec4* out) override;
  // Condition 27: reserve two partners (rolled back when the formation cannot be made).
  int32_t SpecialCondition1() override;
  // Condition 28: a clear horizontal line toward the target at this monster's height.
  int32_t SpecialCondition2() override;
  // Movement mode 1 starts the reserved formation and holds while leading.
  int32_t SpecialAction(int32_t number) override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;
  // 0 while a partner (its own behaviour is suspended); 1 otherwise.
  int32_t AITick() override;

  bool ReservePartners();
  bool ClearLineToTarget();
  int32_t StartFormation();
  void LeaderStep();
  void PartnerStep();
  // Back to free: the formation words, indices, timer, host link and flags.
  void ReleaseFromFormation();
  // The leader forgets its formation; the timer starts again from 0.
  void EndLeading();

  int32_t m_partnerIndex[2] = {-1, -1};            // PartnerIndex
  int32_t m_formationRole = -1;                    // FormationRole: 0 leading
  float m_rideCounter = 0.0f;                      // RideCounter
  float m_formationTimer = 30.0f;                  // FormationTimer, half-seconds
  CMonsM4500* m_formationLeader = nullptr;         // FormationLeader (on a partner)
  CMonsM4500* m_formationPartners[2] = {};         // FormationPartners (on a leader)
};

// The formation words.
inline constexpr int32_t kM4500SeatWork = 46;    // 10 leading; the seat on a partner
inline constexpr int32_t kM4500StartWork = 47;   // -2 reserved, 0 started
inline constexpr int32_t kM4500PhaseWork = 48;
inline constexpr int32_t kM4500BrokenWork = 50;
inline constexpr int32_t kM4500Leading = 10;

// Seat 0 or 1 beside a monster at pos facing yaw; any other seat gives pos.
Vec4 M4500SeatPoint(const Vec4& pos, float yaw, int32_t seat);

// Registers CMonsM4500 with a class registry.
void InstallM4500(MonsterClassRegistrar registrar);
