// The talking boss: it cannot be worn down until it has spoken its six battle lines, each one
// started by its action table after a hit that landed while no voice chatter ran.
#pragma once
#include <cstdint>

#include "monster/family_z.h"

namespace BOSS_B012 {

class CMonsB012 : public CMonsSAI, public CMonsCommon_Z {
 public:
  CMonsB012() = default;
  ~CMonsB012() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  int32_t SpecialCondition1() override;
  int32_t SpecialAction(int32_t number) override;
  void SetupAfterLoad() override;
  int32_t AITick() override { return 1; }

  // The act-kind-170 action: schedules the next line.
  int32_t SpecialAction1();

  static constexpr int32_t kLines = 6;
  static constexpr int32_t kFirstLine = 190;
  static constexpr int32_t kNoLine = 6;

  float m_lastHP = 0.0f;
  uint8_t m_chatterIdle = 0;
  uint8_t m_hitPending = 0;
  uint8_t m_voicePlayed = 0;
  int32_t m_voiceStage = kNoLine;
  uint8_t m_voiceDone[kLines] = {};
  float m_voiceDelay = 0.0f;
};

}  // namespace BOSS_B012

// The factory's type id of the boss.
inline constexpr int32_t kMonsB012TypeId = 0x10006E;
