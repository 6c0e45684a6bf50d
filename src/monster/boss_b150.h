// Boss B150: a fast melee boss. It hops in four directions (forward always, back and to the
// sides below 3/4 HP; each needs a free terrain probe and none repeats the previous action),
// repeats its close attack once or twice as its HP falls, and turns on a target behind it at
// low HP. Characters whose id text begins with "b150_a" give up the engagement when the target is
// far or out of sight. During a running wave-defence interception it stands and waits.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

inline constexpr int32_t kB150Actions = 10;
inline constexpr int32_t kMonsB150TypeId = 0x100074;
inline constexpr int32_t kMonsB150AltTypeId = 0x1000E4;

class CMonsB150 : public CBossSAI_M {
 public:
  CMonsB150();
  ~CMonsB150() override = default;

  // The boss step with the wave-defence hold and the "b150_a" engagement rule.
  int32_t Behave() override;
  // The "b150_a" variant switches its hit shapes off on the first death step.
  int32_t Die() override;
  // The head look-at; the plain post step when the chain did not handle the step.
  void PostStep() override;
  void SetupAfterLoad() override;
  // The action choice.
  void Think() override;
  // The per-step AI: cooldowns, HP stage, look mode and the close-attack repeat.
  int32_t AITick() override;

  // The character's id text begins with "b150_a".
  bool IsDisengagingVariant();
  // A sphere swept 18 (or `dist`) units from the boss toward (dx, dy) per unit hits nothing.
  bool HopProbeFree(float dx, float dy, float dist);
  // |bearing| to the target in degrees (from the offset the behaviour step measured).
  float TargetBearingDegrees() const;
  bool RearAttackReady();

  MActionTable m_actions;  // ActionDesire, ActionCooldown and this choice's gains and flags
  int32_t m_waitTable[kB150Actions] = {};
  int32_t m_cooldownTable[kB150Actions] = {};
  int32_t m_currentAction = 0;       // CurrentAction
  int32_t m_previousAction = 0;      // PreviousAction
  int32_t m_pendingMoveCommand = 0;  // PendingMoveCommand
  int32_t m_hpStage = 0;             // HPStage: 0, 1 below 3/4 HP, 2 below 1/2
  LookAtJoint m_lookChain[2];        // neck, head
  float m_lastLookYaw = 0.0f;        // LastLookYaw
  int32_t m_repeatCount = 0;         // RepeatCount: repeats of the close attack in this stage
};

// Registers CMonsB150 with a class registry.
void InstallBossB150(MonsterClassRegistrar registrar);
