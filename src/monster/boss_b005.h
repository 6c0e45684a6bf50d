// Boss B005: one two-headed creature of three characters of one placement group. The main body
// alone thinks and starts every motion on all three; the front and back heads carry the hit
// shapes and their own HP, whose losses make the main body's HP. The creature fights facing either
// way (the back head leads while the target is behind), brings up to nine arena objects
// "obj_b005_%02d" into play, spawns a ring effect at the arena point and moves the battle camera
// between a near and a far framing.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

inline constexpr int32_t kB005Actions = 17;
inline constexpr int32_t kMonsB005TypeId = 0x100060;   // main body
inline constexpr int32_t kMonsB005ATypeId = 0x100071;  // front head
inline constexpr int32_t kMonsB005BTypeId = 0x100061;  // back head
inline constexpr int32_t kB005ArenaSlots = 9;

// The standard motion ids of one body, looked up when its AI is set up.
struct B005Motions {
  int32_t run = -1, runB = -1, walk = -1, walkB = -1, wait = -1;
  int32_t swoonS = -1, swoon = -1, swoonE = -1, damageF = -1, knockdownF = -1, dead = -1;
  int32_t subSwoonE = -1, subSwoonEB = -1, atk10 = -1;  // "SUB_SWOON_E", "SUB_SWOON_E_B", "ANI_ATK10"
  void Load(CCharMgr* c);
  // One of the head's reaction motions (damage, knock-down, swoon, death).
  bool Reacting(int32_t motion) const;
  // Standing, walking or running (either way).
  bool Locomotion(int32_t motion) const;
};

class CMonsB005A;
class CMonsB005B;

class CMonsB005 : public CBossSAI_M {
 public:
  CMonsB005();
  ~CMonsB005() override = default;

  int32_t Behave() override;
  void PreStep() override;
  void ChooseMoveMotion() override;
  int32_t Die() override;
  void PostStep() override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // The reversed walk after the behaviour step: all three bodies run backward, the back head
  // leads from the body's position.
  void FollowReversed();
  // The heads of this body's placement group; both found: true.
  bool FindHeads();
  // The steps of one AI step, in order.
  void ShareHp();
  void SyncMotions();
  void UpdateHeadFlags();
  void UpdateFacing();
  void UpdateLookModes();
  void UpdateArena();
  void UpdateCamera();
  // Fills the eligibility and the gains of this think (the heads as they are now).
  void FillActions(bool wallAhead, bool wallBehind);
  // A sphere of half the body radius swept `distance` ahead (negative: behind) hits nothing.
  bool SweepClear(float distance);

  CMonsB005A* m_frontHead = nullptr;       // FrontHead
  CMonsB005B* m_backHead = nullptr;        // BackHead
  uint8_t m_headsFound = 0;                // set-up found both heads: the body may fight
  CCharMgr* m_arenaObjects[kB005ArenaSlots] = {};  // ArenaObjects
  MActionTable m_actions;                  // ActionDesire, ActionCooldown and this think's gains
  int32_t m_waitTable[kB005Actions] = {};
  int32_t m_cooldownTable[kB005Actions] = {};
  int32_t m_currentAction = 0;             // CurrentAction
  int32_t m_previousAction = 0;            // PreviousAction
  int32_t m_actionMoveCommand = 0;         // ActionMoveCommand
  uint8_t m_frontReacting = 0, m_backReacting = 0;  // FrontReacting, BackReacting
  uint8_t m_followFront = 0, m_followBack = 0;      // FollowFront, FollowBack
  uint8_t m_frontDamageStarted = 0, m_backDamageStarted = 0;
  uint8_t m_frontDownStarted = 0, m_backDownStarted = 0;
  uint8_t m_reversed = 0;                  // Reversed: the back head leads
  int32_t m_facingHold = 0;                // FacingHold: 1 keep normal, 2 keep reversed
  float m_savedFacing = 0.0f, m_turnFacing = 0.0f;  // SavedFacing, TurnFacing
  uint8_t m_turningWalk = 0;               // TurningWalk
  float m_facingTime = 0.0f;               // FacingTime, half-seconds
  int32_t m_headFlags = 0;                 // HeadFlags: 1 [48], 2 [49], 4 [46], 8 [47]
  int32_t m_frontHalfLost = 0, m_backHalfLost = 0;
  float m_frontLoss = 0.0f, m_backLoss = 0.0f;  // the heads' last losses (kept when a head is gone)
  uint64_t m_ringEffect = 0;               // RingEffect
  uint8_t m_ringVoiceDone = 0;             // RingVoiceDone
  LookAtJoint m_frontChain[8];             // FrontChain
  LookAtJoint m_backChain[4];              // BackChain
  CNode* m_featureNodes[3] = {};           // FeatureNodes: jaw, left and right upper eyelid
  CNode* m_backFeatureNodes[2] = {};       // BackFeatureNodes
  float m_frontLookYaw = 0.0f, m_backLookYaw = 0.0f;
  int32_t m_atk10Uses = 0;                 // Atk10Uses
  int32_t m_cameraNear = 2;                // CameraNear: 1 near, 0 far, 2 none issued yet
  MapRefRecord m_cameraPreset;             // CameraPreset
  B005Motions m_ids, m_frontIds, m_backIds;
};

// What the two heads share; the back head differs by `m_back`.
class CMonsB005Head : public CBossSAI_M {
 public:
  explicit CMonsB005Head(bool back);
  ~CMonsB005Head() override = default;

  int32_t Die() override;
  void PostStep() override;
  void SetupAfterLoad() override;
  void Think() override {}
  int32_t AITick() override;

  CMonster* Parent() const;
  void UpdateLookMode();

  bool m_back;
  CMonsB005Head* m_otherHead = nullptr;  // OtherHead
  uint8_t m_deathStarted = 0;            // DeathStarted
  LookAtJoint m_headChain[8];            // HeadChain: 8 joints in front, 4 at the back
  CNode* m_featureNodes[3] = {};         // front head: jaw and the two upper eyelids
  float m_lastLookYaw = 0.0f;            // LastLookYaw
  B005Motions m_ids;
};

class CMonsB005A : public CMonsB005Head {
 public:
  CMonsB005A() : CMonsB005Head(false) {}
};

class CMonsB005B : public CMonsB005Head {
 public:
  CMonsB005B() : CMonsB005Head(true) {}
};

// Registers CMonsB005, CMonsB005A and CMonsB005B with a class registry.
void InstallBossB005(MonsterClassRegistrar registrar);
