// Boss B010: a family M boss that dashes away from nearby walls, back-jumps to a surface behind
// it, leaps when there is room above, and in its null attack turns sixteen attack nulls toward
// the target until it has been hit more than three times. Its head and upper spine track the
// target and it has a hurt voice.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/family_m.h"
#include "monster/look_at_joint.h"

class CNode;

class CMonsB010 : public CBossSAI_M {
 public:
  static constexpr int32_t kTypeId = 0x10006C;
  static constexpr int32_t kActions = 17;
  static constexpr int32_t kNulls = 16;
  // Actions with a meaning of their own.
  enum Action : int32_t {
    kActWallDash = 1,
    kActApproach = 2,
    kActCloseIn = 3,
    kActRunIn = 4,
    kActBackJump = 12,
    kActNullAttack = 13,
    kActLeap = 16,
  };

  CMonsB010();
  ~CMonsB010() override = default;

  int32_t Behave() override { return CBossSAI_M::Behave(); }
  int32_t Die() override { return CBossSAI_M::Die(); }
  // The head and upper spine look-at; the base post step when it does not handle the step.
  void PostStep() override;
  void SetupAfterLoad() override;
  // The action choice (only once the AI has started).
  void Think() override;
  // The per-step AI; always 1.
  int32_t AITick() override;

  // Eligibility of the probed actions.
  bool HasHeadroom();
  bool HasLandingSpot();
  // Sphere test above the boss for a wall contact into WallPoint / WallNormal.
  bool FindWallContact();
  void UpdateWallDash();
  void HandleMotionProcess();
  void PlayHurtVoice();
  // Fills the choice's gains and eligibility for the current situation (no pick).
  void FillChoice();

  LookAtJoint m_headChain[2];                // HeadChain: upper spine, head
  float m_lastLookYaw = 0.0f;               // LastLookYaw
  MActionTable m_table{};
  int32_t m_waits[kActions] = {};           // this choice's waits and cooldowns by level
  int32_t m_cooldowns[kActions] = {};
  int32_t m_lastAction = 0;
  int32_t m_prevAction = 0;
  int32_t m_moveScratch = 0;                // MoveScratch
  int32_t m_phase = 0;                      // B010Phase
  float m_dashTimer = 0.0f;                 // DashTimer, half-seconds
  uint8_t m_wallDash = 0;                   // WallDash
  uint8_t m_dashStarted = 0;                // DashStarted
  Vec4 m_wallPoint{}, m_wallNormal{};       // WallPoint, WallNormal
  Vec4 m_backJumpTarget{}, m_jumpStep{};    // JumpTarget, JumpStep
  uint8_t m_jumping = 0;                    // Jumping
  int32_t m_jumpFrame = 0;                  // JumpFrame
  Matrix44 m_nullRecords[kNulls];           // AtkNullRecords
  float m_nullTurnRate[kNulls] = {};        // AtkNullTurnRate
  CNode* m_nullNodes[kNulls] = {};          // looked up every step
  int32_t m_atk6Hits = 0;                   // Atk6Hits
  int32_t m_atk6HitsSeen = 0;               // Atk6HitsSeen
  float m_savedSpeedBase = 1.0f;            // SavedSpeedBase
  float m_pace = 1.0f;                      // the pace factor of the back-jump and the null attack
  uint8_t m_forceCheckDone = 0;             // ForceCheckDone
  float m_hurtVoiceTimer = 5.0f;            // HurtVoiceTimer
  int32_t m_hurtVoiceHitsSeen = 0;          // HurtVoiceHitsSeen
  int32_t m_hurtVoiceLast = 2;              // HurtVoiceLast
  // The leader's state byte or timer is positive (the null attack counts hits then). Null: not.
  bool (*m_leaderEngaged)(CCharMgr* leader) = nullptr;

 private:
  void ResetNulls();
  void TurnNullsTowardTarget();
};

// The sixteen attack-null names, left 1-8 then right 1-8.
const char* B010NullName(int32_t index);

// Registers the boss's class with the object factory.
void InstallBossB010(MonsterClassRegistrar registrar);
