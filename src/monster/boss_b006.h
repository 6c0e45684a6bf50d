// Boss B006: a close-range brawler. Thirteen actions (three movement commands and ten attack
// motions), two HP phases that unlock more attacks, quick reactions when the target runs far
// away or comes very close, a neck and head that track the target with a jaw correction, motion
// script hooks that leap onto the target or reposition the boss past it, knock-downs and a hurt
// voice.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CNode;

inline constexpr int32_t kB006Actions = 13;
inline constexpr int32_t kB006TypeId = 0x100068;

class CMonsB006 : public CBossSAI_M {
 public:
  CMonsB006();
  ~CMonsB006() override = default;

  int32_t Die() override { return CBossSAI_M::Die(); }
  // The head look-at; the plain post step when the chain did not handle the step.
  void PostStep() override;
  void SetupAfterLoad() override;
  // The action choice.
  void Think() override;
  // The per-step AI: phases, motion-script hooks, hurt voice and the far and near reactions.
  int32_t AITick() override;

  // The motion-script process hooks of this step.
  void HandleMotionProcess();
  void PlayHurtVoice();
  // Nothing of the map lies within 6 units ahead of the boss (false right after action 12).
  bool IsPathClear();

  LookAtJoint m_headChain[2];          // HeadChain: neck, head
  CNode* m_toothNodes[2] = {};         // ToothNodes: upper top, upper
  float m_lastLookYaw = 0.0f;          // LastLookYaw
  MActionTable m_actions;              // desires, cooldowns and this choice's gains and flags
  int32_t m_waitTable[kB006Actions] = {};
  int32_t m_cooldownTable[kB006Actions] = {};
  int32_t m_lastAction = 0;
  int32_t m_prevAction = 0;
  int32_t m_moveScratch = 0;           // MoveScratch
  int32_t m_phase = 0;                 // B006Phase: 0, 1 below 2/3 HP, 2 below 1/3
  float m_hurtVoiceTimer = 2.0f;       // half-seconds since the last hurt voice
  int32_t m_hurtVoiceHitsSeen = 0;
  int32_t m_hurtVoiceLast = 2;
  uint8_t m_readyToReact = 0;
  uint8_t m_readyAfter = 0;            // the byte after ReadyToReact, cleared with it
  uint8_t m_farReactDone = 0;
  uint8_t m_nearReactDone = 0;
};

// Registers CMonsB006 with a class registry.
void InstallBossB006(MonsterClassRegistrar registrar);
