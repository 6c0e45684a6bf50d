// The base of the family Y bosses: difficulty level, boss registration, the behaviour and death
// steps, the weighted action picker, the action timers, the head look-at and the camera test.
#pragma once
#include <cstdint>

#include "monster/look_at_joint.h"
#include "monster/monster.h"

// Between the monster and the boss family bases; no operations of its own.
class CBossSAI : public CMonster {};

class CBossSAI_Y : public CBossSAI {
 public:
  CBossSAI_Y();
  ~CBossSAI_Y() override = default;

  int32_t Behave() override;
  int32_t Die() override;
  void SetupAfterLoad() override;
  // The look-at of a chain whose head joint is given (its links lead to the root). turnMemory
  // (may be null) keeps the side when the target is about straight behind.
  virtual bool UpdateHeadLookAt(LookAtJoint* joint, const Vec4* target, float turnOffset, float tiltOffset,
                                bool enable, bool hold, float* turnMemory, bool noTurn, float axisEase);

  // The death step with its result (Die runs it and drops the result).
  int32_t DieStepBossY();
  // Computes the four difficulty fields from the game's difficulty flags.
  void ComputeDifficulty();

  uint8_t m_registeredBoss = 0;  // set by a boss class that is the battle's main boss
  int32_t m_difficultyLevel = 0;  // -1, 0, 1 or 2
  int32_t m_levelNonNeg = 0;     // 0 for -1 and 0, else the level
  int32_t m_levelClamped = 0;    // 0..2
  int32_t m_levelSigned = 0;     // -1..2
  int32_t m_forcedAction = -1;   // returned by the next pick; -1 none
  int32_t m_actionQueue[16] = {};
  int32_t m_queueCount = 0;
};

inline constexpr int32_t kBossDesireCap = 9999;
inline constexpr int32_t kBossEmptyDraw = 99999999;

// Raises the desire counters, draws among the enabled, ready actions by desire, gives the forced
// action and then the queue precedence, quarters the chosen counter and sets the wait time and
// the chosen action's cooldown by difficulty. Returns the chosen index (also in *result).
int32_t PickWeightedAction(CBossSAI_Y* boss, int32_t defaultAction, int32_t* result, int32_t* sums,
                           int32_t* desire, const int32_t* increments, const uint8_t* enabled, float* cooldownTimers,
                           const int32_t* waits, const int32_t* cooldowns, int32_t count, bool scaleWait);
// Lowers every positive cooldown timer but the current action's by the frame step (no clamp).
void TickActionTimers(CBossSAI_Y* boss, int32_t currentAction, float* cooldownTimers, int32_t count);
// How a family drives the look-at chain: the node the target is measured from (null: the chain's
// root), the eases of the angles and of the joints while tracking, and a facing turned half round.
struct HeadLookAtDrive {
  CNode* measureFrom = nullptr;
  float angleEase = 0.1f, applyEase = 0.05f;
  bool flipFacing = false;
};
// The head look-at of any monster (the work of CBossSAI_Y::UpdateHeadLookAt, for the bosses of
// the other families): the joint is the one the chain is collected from.
bool DriveHeadLookAt(CMonster* monster, LookAtJoint* joint, const Vec4* target, float turnOffset, float tiltOffset,
                     bool enable, bool hold, float* turnMemory, bool noTurn, float axisEase,
                     const HeadLookAtDrive& drive = {});
// The camera point lies inside the boss's hit spheres (shapes with flag bits 0x1 and 0x100):
// its own shapes and/or those of its sub-parts.
bool IsCameraInHitSphere(CBossSAI_Y* boss, bool ownShapes, bool partShapes);

