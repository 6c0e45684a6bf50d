// The two-life boss: a blow that would kill it leaves it at 1 HP, it falls down and regains its
// full HP over the time its motion script sets, until the lives are used up. It also speaks one
// battle line per life when its action table asks.
#pragma once
#include <atomic>
#include <cstdint>

#include "monster/family_c.h"

class CMonsB030 : public CMonsSAI, public CMonsCommon_C {
 public:
  CMonsB030();
  ~CMonsB030() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  int32_t SpecialCondition1() override;
  int32_t SpecialAction(int32_t number) override;
  void OnHPAdded(float amount, int32_t revive, CCharMgr* source) override;
  void SetupAfterLoad() override;
  int32_t AITick() override { return 1; }

  // Act kind 170: schedules the voice line of the first life not yet spoken for; returns 0.
  int32_t SpecialAction1();

  static constexpr int32_t kNoVoice = 3;

  std::atomic<uint8_t> m_revivePending{0};  // set by blows from other characters' jobs
  int32_t m_extraLives = 2;
  uint8_t m_regenActive = 0;
  float m_regenLeft = 0.0f;
  int32_t m_voiceStage = kNoVoice;
  uint8_t m_voiceDone[3] = {};
  float m_voiceDelay = 0.0f;
};

inline constexpr int32_t kMonsB030TypeId = 0x10007A;
