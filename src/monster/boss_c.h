// The boss base of family C: the difficulty, the wait motion entry, the leader's and target's
// positions copied once per frame under their locks, the planner cursor, a turn in place toward
// the target and the choice of a free direction to step. Behaviour and death are the shared boss
// steps of family Z.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/family_c.h"
#include "monster/monster.h"

// One motion the boss can be told to play: its id in the boss's set (-1 when missing) and the
// act kind naming it.
struct BossMotionEntry {
  CMonster* owner = nullptr;
  int32_t motionId = -1;
  int32_t actionCode = 0;
};
void MakeBossMotionEntry(BossMotionEntry* entry, CMonster* owner, const char* motionName, int32_t actionCode);

class CBossSAI_C : public CMonster, public CMonsCommon_C {
 public:
  CBossSAI_C();
  ~CBossSAI_C() override = default;

  // ZBossBehave with the area-boss flag, and ZBossDie.
  int32_t Behave() override;
  int32_t Die() override;
  // Once the AI has started: difficulty, elapsed time, motion change, the leader's and the
  // target's positions; then CMonster::Update.
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  // Called by Update when the current motion id changed since the previous frame.
  virtual void OnMotionChanged(int32_t newMotion, int32_t oldMotion) { (void)newMotion, (void)oldMotion; }

  // The family's part of the update (Update runs it once the AI has started): difficulty,
  // elapsed time, motion change, and the leader's and target's positions, each copied under
  // that character's lock alone.
  void StepBossState();
  // The set-up part of the base: registration, wait entry, scale, reaction mask, counters.
  void ResetBossState();
  // Work variable 47 as an integer.
  int32_t GetHeadAimMode();
  // Starts a turn in place toward the target over the frame count; nothing at distance 0.
  void TurnToTarget(float frames);
  // 1 back, 2 left, 3 right: the freest probe in the order the target's bearing gives.
  int32_t ChooseStepDirection(float backLength);

  uint8_t m_isAreaBoss = 0;
  BossMotionEntry m_waitEntry{};
  int32_t m_difficulty = 0;      // -1 easiest .. 2 hardest
  float m_lastTotalTime = 0.0f;
  float m_elapsed = 0.0f;        // growth of the total time in this update, never negative
  int32_t m_planCursor = 0;      // next entry of the action queue
  int32_t m_stateEntered = 0;    // 0 just entered, 1 entry checks ran
  int32_t m_lastMotion = -1;
  Vec4 m_leaderPos{};
  Vec4 m_targetPos{};            // the leader's when the target is the leader
};

// The family's difficulty from the game's flags (-1, 0, 1, 2; 0 without a scene).
int32_t BossCDifficulty();
