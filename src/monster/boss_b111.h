// Boss B111: a family Z boss that side-steps away from walls and close attackers, answers hits
// with a counter attack once its counter gauge has run out, heals itself from the damage its
// target takes during its drain attack, and steers the camera like B105.
#pragma once
#include <cstdint>

#include "monster/boss_b105.h"

class CArrangeBase;
struct BossMarkerHooks;

// The monster area's number-marker hooks (monster_area.h).
BossMarkerHooks& GetBossMarkerHooks();

namespace BOSS_B111 {

inline constexpr int32_t kB111Actions = 10;
inline constexpr int32_t kB111Table = 12;  // ATK1-9, STEP_R, STEP_L, STEP_B
inline constexpr float kCounterGaugeFull = 1500.0f;
inline constexpr float kCounterHoldTime = 500.0f;
inline constexpr float kCounterDrain = 150.0f;

enum B111State : int32_t {
  kB111Counter = 8,
  kB111Approach = 9,
  kB111Idle = 11,
  kB111OpeningTurn = 12,
  kB111Decide = 13,
  kB111Turn = 14,
  kB111ApproachDone = 15,
  kB111StepRight = 16,
  kB111StepLeft = 17,
  kB111StepBack = 18,
};

class CMonsB111 : public CBossSAI_Z {
 public:
  CMonsB111() { m_counterHold = 0; }
  ~CMonsB111() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  void RunState(int32_t depth);
  void Decide(int32_t depth);
  void QueueSlot(int32_t slot, int32_t formulaWait, int32_t idleModeOverride);
  void StartTurn(float timeLimit, float rate, int32_t returnTo);
  // Heals from the target's new damage while the drain attack plays.
  void DrainStep();

  ZBossCamera m_camera{};            // cameraOverride, cameraDefault
  ZCameraRequest m_cameraRequest{};  // written by the motion scripts
  ZActionSlot m_waitSlotCopy{};
  ZActionSlot m_table[kB111Table]{};
  int32_t m_state = kB111Decide;
  int32_t m_returnState = kB111Decide;
  int32_t m_lastAction = 11;
  int32_t m_nextState = kB111Decide;
  int32_t m_waitOverride = -1;
  uint8_t m_counterHold = 0;        // set by the counter attack until the hold time runs out
  float m_targetDamageMark = 0.0f;  // the target's accumulated damage when the drain was queued
  float m_damageMark = 0.0f;        // the boss's accumulated damage at the last counted hit
  int32_t m_desire[kB111Actions] = {};
  float m_cooldown[kB111Actions] = {};
  int32_t m_targetSide = 0;

  // The mixin's first two work values.
  float& CounterGauge() { return m_zWork[0].f; }
  float& CounterHoldTime() { return m_zWork[1].f; }
};

}  // namespace BOSS_B111

using BOSS_B111::CMonsB111;

inline constexpr int32_t kMonsB111TypeId = 0x10006A;
// Registers "CMonsB111" with the factory.
void InstallBossB111(ZMonsterClassRegistrar registrar);
