// Family Z: the shared mixin of its members (work values, the clock pair, one-shot battle
// voices, per-bone angle controllers, the action-timer countdown), the action slots of its
// bosses and the boss base CBossSAI_Z. The boss behaviour and death steps are free functions
// as well, so that the boss bases of other families can run them on their own classes.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/field_monsters.h"
#include "monster/monster.h"

class CCharMgr;
class CNode;

// One rotation axis of a bone controller. All zero after Init: the axis stays put until a
// class sets its limits and speed and drives its target.
struct BoneAxis {
  float angle;
  float minAngle, maxAngle;
  float speed;         // angle change per frame
  float targetSpeed;
  float acceleration;  // speed change per update; 0: none pending
  float targetAngle;
};

// A rotation the model applies to one node on top of its animation. The matrix must stay the
// first member: the node keeps a pointer to the controller as its override matrix.
struct BoneAngleController {
  Matrix44 matrix;   // identity after Init
  CMonster* owner;
  CNode* node;       // null when the bone was not found
  float step;        // running-time difference of the last update; 1.0 after Init
  float lastClock;
  int32_t enabled;   // the node applies the matrix over its animation (node flag 0x4000)
  BoneAxis axes[3];  // about the node's y, x and z axes

  // Binds to the monster's model node of that name ('@' prefix: the first node whose name
  // starts with the rest). False when a name was given but no node found; the controller is
  // still usable, Update computes the matrix without a node.
  bool Init(CMonster* monster, const char* name);
  // Once per frame, before the model's matrices are built.
  void Update();
};

// Steps one axis by a controller step (exposed for the bosses that drive axes by hand).
void StepBoneAxis(BoneAxis* axis, float step);

// A named action of a boss: the motion id in its object set (-1 when the set lacks it) and
// the act kind ChooseMonsterAttack starts.
struct ZActionSlot {
  CMonster* owner;
  int32_t motionId;
  int32_t actKind;
};
// Fills a slot from a motion name of the boss's set.
void MakeZActionSlot(ZActionSlot* slot, CMonster* owner, const char* motionName, int32_t actKind);
// The motion id the boss plays now: the second animation slot while it is in use, else the first.
int32_t ZCurrentMotionId(const CCharMgr* c);

// The character's running time: the clock the family's time pairs and bone controllers read.
float ZRunningTime(const CCharMgr* c);

// A work value of the mixin: each class uses it as a float or an integer.
union ZWorkValue {
  float f;
  int32_t i;
};

// The mixin every family Z class carries after its CMonsSAI or CBossSAI part. Not polymorphic.
class CMonsCommon_Z {
 public:
  CMonsCommon_Z() { ClearZWork(); }

  // Clears the work values, the time pair, the work area and the spare bytes.
  void ClearZWork();

  // The time pair: set-up after load, and the per-frame step (elapsed time never negative).
  void StartZClock(const CCharMgr* self);
  void StepZClock(const CCharMgr* self);

  // Plays battle voice line id once per game: nothing when its row's played flag (1-19999)
  // is set, nothing while the scene's wave-defence byte is set. A missing table or row does
  // not block the line.
  static void PlayActVoiceOnce(int32_t id);

  // Lowers every positive timer but the current action's by the character's step time; a
  // timer may go below 0 (family Z does not clamp).
  static void TickActionTimers(const CCharMgr* self, int32_t current, float* timers, int32_t count);

  ZWorkValue m_zWork[5];
  float m_zLastClock;
  float m_zFrameElapsed;
  uint8_t m_zWorkArea[48];
  uint8_t m_zSpare[8];
};

// ---- The boss steps every boss base shares ----
// The behaviour step: the wave-defence hold, the AI start and think, battle phase 5/6 with
// the scripted attack step and the screen marker, then CCharMgr::Behave. 1 when the step is
// finished for this frame. Out of battle phase 6 a boss with its own AI goes to phase 5, or takes
// the class's own step when one is given.
int32_t ZBossBehave(CMonster* boss, int32_t isAreaBoss, void (*outOfBattle)(CMonster*) = nullptr);
// The death step: releases the boss registration once the screen fade has come to rest, ends
// the framing camera without a boss, runs the character's death step. Its result only during
// a wave-defence battle, else 0.
int32_t ZBossDie(CMonster* boss);
// The release every boss base's death step starts with: once the boss has lain 20 frames and the
// battle-end screen fade has come to rest, the registration is cleared; without a registered
// boss the framing camera ends.
void ReleaseBossAtFadeRest(CMonster* boss);
// Difficulty from the game's difficulty flags: flag 4 gives -1, flag 2 gives 2, flag 1 gives 1,
// none (or no scene) 0.
int32_t ZDifficulty();
// Makes the boss the game context's registered boss.
void ZRegisterBoss(CMonster* boss);

// The boss base of family Z.
class CBossSAI_Z : public CMonster, public CMonsCommon_Z {
 public:
  CBossSAI_Z();
  ~CBossSAI_Z() override = default;

  int32_t Behave() override;
  int32_t Die() override;
  void SetupAfterLoad() override;

  // The death step with its result.
  int32_t DieStepZ();
  // Starts a turn toward the current target at the given speed; nothing with the target on
  // the boss's position.
  void TurnToTarget(float turnSpeed);

  uint8_t m_isAreaBoss = 0;   // set by placement data: registers as the boss at set-up
  int32_t m_stepCounter = 0;  // sub-step of the current think state
  int32_t m_stepValue = 0;    // a value the state keeps between steps
  float m_turnEndTime = 0.0f;
  float m_turnTimeLimit = 0.0f;
  float m_turnFactor = 1.0f;  // copied into the turn-rate multiplier while a turn runs
  ZActionSlot m_waitSlot{};
  int32_t m_difficulty = 0;
};

// The family's classes the factory builds by name.
using ZMonsterClassRegistrar = bool (*)(const char* name, CArrangeBase* (*create)());
void InstallFamilyZBosses(ZMonsterClassRegistrar registrar);
