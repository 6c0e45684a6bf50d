// The party character class: the leader the user steers and the members the party AI steers.
// The fields the movement steps of the chara area read sit in CPlayerBody; the rest are here,
// in their record order. Steps that other parts of the player code own are declared here and
// reached through the step table of the area (player_steps.h) until they get bodies.
#pragma once
#include <cstdint>

#include "chara/player_stub.h"
#include "libmisc/maths.h"

struct MeshDrawList;
struct PartyMemberRecord;
struct MemberSkillSlot;

// What the party AI does (AiAction). The companion operations write these values.
enum PlayerAiAction : uint8_t {
  kAiFollow = 0,
  kAiFight = 1,
  kAiCloseFollow = 2,  // follow close behind; the decision steps are skipped
  kAiIssue = 3,        // go for an item
  kAiOperate = 4,
  kAiSkill = 5,        // a skill has been chosen; the decision steps are skipped
};

// The companion step's modes and the AiAction each one is written as: one value, so the
// decision steps and the movement step read the same byte. Both sides code against this
// table.
struct CompanionModeAction {
  uint8_t companionMode;
  uint8_t aiAction;
};
inline constexpr CompanionModeAction kCompanionModeActions[] = {
    {0, kAiFollow},       // free
    {1, kAiFight},        // engage
    {2, kAiCloseFollow},  // follow close
    {3, kAiIssue},
    {4, kAiOperate},
    {5, kAiSkill},
};
// The AiAction of a companion mode; modes outside the table follow.
uint8_t AiActionOfCompanionMode(int32_t mode);

// A character's formation slot: two vectors and the object that owns the slot, which points back
// at the block it owns; a leader switch moves blocks between characters with their owners.
struct FormationSlotOwner;
struct FormationSlot {
  Vec4 vectors[2];
  FormationSlotOwner* owner;
};
struct FormationSlotOwner {
  FormationSlot* slot;
};

constexpr int32_t kMarkedNameBytes = 64;
constexpr int32_t kPlayerMotionCount = 49;

class CPlayer : public CPlayerBody {
 public:
  CPlayer();
  ~CPlayer() override;
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;

  // ---- CCharMgr operations overridden ----
  int32_t Reset() override;
  int32_t IsPlayerClass() override { return 1; }
  int32_t ClassFrameStep() override { return ActionStep(); }
  int32_t Behave() override { return Behave(0); }
  void PreStep() override;
  int32_t AdvanceSlotMotion(float frameTime, float frameTime2, int32_t which) override;
  void ClearMovement(int32_t full) override;
  bool TestFlagsA() override { return IsBusy(); }
  float GetFadeAlpha() override { return GetModelAlpha(); }
  int32_t DodgeStep(int32_t kind, int32_t mode, const Vec4* move, int32_t steps, int32_t a, int32_t b,
                    void* out) override;
  const Matrix44* GetNodeMatrix(const char* name) override { return GetNamedPoint(name); }
  void OnObjectRemoved(CArrangeBase* object) override;
  float GetInvincibleTime() override;
  // The attack-attribute bits of the member's weapon type (24, 25, 26: 1, 2, 4; 67: all).
  int32_t AttackAttr() const override;
  // Its input, command and follow state start afresh.
  void ResetPartyState(int32_t position) override;

  // ---- The step entry points ----
  int32_t ActionStep();
  int32_t Behave(int32_t arg);
  void MoveUpdate();  // the sink offset after the base movement steps
  const Matrix44* GetNamedPoint(const char* name);
  bool IsBusy();
  int32_t GetAttributeMask();
  float GetModelAlpha();
  // The character a follower follows: FollowTarget, or the leader when it is null.
  CCharMgr* GetFollowTarget();

  // ---- Companion steps (companion_*.cpp) ----
  // The point the member heads for: its formation point behind the leader, or the character
  // it follows.
  Vec4 FollowPoint();
  // Keeps the member's trail toward the follow point.
  void FollowRouteStep();
  // The catch-up warp: fade out, warp next to the leader, fade in; immediate warps at once.
  void CatchUpWarp(uint8_t immediate);
  // The whole per-tick movement step of a member; restricted: its party slot's state is 3.
  void CompanionStep(bool restricted);

  // ---- Boost, burst and skill shortcuts (boost_skill.cpp) ----
  // 1 when a skill was used (or the pending special interaction ran).
  int32_t BoostAndSkillInput();
  void BoostGaugeStep();
  void StaminaRegenStep();
  int32_t BoostMotionState = 0;  // 3 while "ANI_BOOST_START" or "ANI_BOOST_END" plays

  // ---- Own operations, in table order ----
  virtual void UpdateSkillMode(int32_t arg);
  virtual void ChooseAttackTarget(int32_t arg);
  virtual void ClassAiHookA() {}
  // The one way a character becomes the controlled one: the scene's leader, its presence timer
  // and speed reset, its input and command state fresh, one step, and the camera follows it.
  virtual void TakeControl(int32_t arg);
  // Once per scene update while the scene's boost mode is on.
  virtual void BoostTick() {}
  virtual void SeekItem();
  virtual void ClassAiHookB() {}
  virtual void PartyMoveStep(bool flee);
  // The engagement with the target: 1 when it handled the tick, 0 without an engagement.
  virtual int32_t PartyAttackStep();
  // True when the member holds its position instead of following.
  virtual int32_t ClassQuery() { return 0; }
  // Hit resolution tells a member of a hit: 1 it took one as an AI member, 3 another character
  // healed or revived it. The playable classes answer; the plain member does nothing.
  virtual void NotifyHit(int32_t code) { (void)code; }
  virtual void ChaseTarget();
  virtual void OperateObject();
  virtual void ApproachForSkill();
  virtual void ResetNormalAttack(bool play);
  virtual void ClassHook13() {}
  virtual void ClassHook14() {}
  virtual void ClassHook15() {}
  virtual void ClassHook16() {}
  virtual void ClassHook17() {}
  virtual void ClassHook18() {}
  virtual int32_t ResetActionState();
  virtual int32_t StartSkillMotion(int32_t skill) { (void)skill; return 0; }
  virtual void ClassHook21(int32_t arg) { (void)arg; }
  virtual void ClearChargeReady();
  virtual void ClassHook23() {}
  virtual int32_t ResetLowerBodyLink();
  virtual void MeasureHookShotHand();
  virtual void TrySkillOnKill(int32_t power, bool force, int32_t victimId);
  virtual void ClassSpecialAction() {}

  // ---- Player input and actions (player_input.cpp) ----
  // The leader's input of one tick turned into at most one new action.
  void ProcessActionInput(int32_t motion);
  // Counts the free ticks toward a charged attack.
  void ChargeReadyStep(int32_t motion);
  void StartFlashGuard();
  // The quick-cure button: the item that fits the leader's statuses.
  void QuickCureInput();

  // ---- Fields ----
  // Camera sway.
  float SwayX = 0, SwayY = 0, SwayZ = 0, SwayW = 0;
  float SwayAmplitude = 0;
  // Hook shot.
  Matrix44 HookShotTargetMatrix{};
  Matrix44 HookShotMoveMatrix{};
  Vec4 HookFlightStart{}, HookHandPoint{}, HookFlightEnd{};
  Vec4 HookHandOffset{0.0f, -1.0f, 1.5f, 0.0f};
  CNode* HookHandNode = nullptr;
  int32_t HookShotTargetId = 0;
  float HookAimTime = 0;
  float HookFlightLength = 0, HookFlightDone = 0;
  float HookReelTime = 0, HookReelLength = 0;
  int32_t HookShotState = 0;
  // Wall run.
  Vec4 WallOrientation{}, WallContactPoint{}, WallNormal{};
  float WallGripTime = 0, WallRunTime = 0, WallEndTime = 0, WallCooldown = 0;
  int32_t WallRunState = 0;
  // Glide and insight.
  int32_t GlideState = 0;
  float InsightTime = 0;
  uint32_t InsightLooping = 0;
  int32_t InsightState = 0;
  // Charge strike and shadow dive.
  float ChargeTime = 0;
  Matrix44 DiveMatrix{};
  uint64_t DiveEffectOwnerId = 0;
  uint8_t DiveEffectShown = 0;
  int32_t DiveState = 0;
  // Standing platform.
  Matrix44 PlatformMatrix = IdentityMatrix;
  Vec4 PlatformLocalPoint{};
  CNode* PlatformNode = nullptr;
  CArrangeBase* PlatformObject = nullptr;
  int32_t PlatformFlag = 0;
  // Lower-body link.
  Matrix44 LowerBodyMatrix = IdentityMatrix;
  Vec4 LowerBodyOffset{};
  CNode* LowerBodyNode = nullptr;
  // Hidden-node names kept across a model reload: MarkedNodeCount records of 64 bytes.
  char* MarkedNodeNames = nullptr;
  int32_t MarkedNodeCount = 0;
  // Movement bookkeeping.
  Vec4 SmoothedPosition{};
  float WaterLevel = -10000.0f;
  float RestTime = 0;
  int32_t KillCounter = 0;
  float AiTurnYaw = 0;
  float WanderYaw = 0;
  uint8_t MatrixStepBytes[4]{};
  float ClimbYaw = 0;
  float AiTimer = -1.0f;
  float StuckTime = 0;
  float AiStuckTime = 0;
  float AiWeight = 0;
  // Party AI state.
  uint8_t AiAction = kAiFollow;
  uint8_t AiHold = 0;
  uint8_t AiEnabled = 1;
  uint8_t AiTurnFrames = 0;
  uint8_t AiSpare = 0;
  uint8_t Climbing = 0;
  uint8_t ClimbingMove = 0;
  uint8_t FollowerWaiting = 0;
  Vec4 PushVelocity{}, ExtraVelocity{};
  uint8_t MoveMotionBytes[4]{};
  Vec4 DodgeBodyPosition{};
  uint8_t SupportBytes[16]{};
  // Skills.
  int32_t CurrentSkillId = -1;
  int32_t SkillMode = 0;
  float GuardFlashTime = 0;
  int32_t PendingSkillId = 0;
  CCharMgr* PendingSkillTarget = nullptr;
  int32_t SkillWaitFrames = 0;
  int32_t AiFrames = 0;
  float AiNearRange2 = 1.0f, AiAttackRange2 = 3.0f;
  float MoveDamping = 0.9f;
  PartyMemberRecord* PartyRecord = nullptr;
  CCharMgr* FollowTarget = nullptr;
  int32_t PartySlot = -1;
  FormationSlot Formation{};
  float DodgeBodyHeight = 0, DodgeBodyRadius = 0;
  uint8_t AreaVolumeBytes[12]{};
  float WarpTimer = 0;
  float WarpFade = 1.0f;
  CCharMgr* AiLockTarget = nullptr;
  int32_t AiLockTime = 0;
  int32_t AiSkillDelay = 0;
  // The companion step.
  float EngageTimer = 0;
  uint8_t EngageKeep = 0;
  float AttackDelay = 0;
  float ActionRetry = 0;
  int32_t CompanionRequest = 0;  // a waiting attack request (a motion value); 0 none
  float WeaveTimer = 0, WeaveAngle = 0;
  uint8_t SideFlag = 0;
  float ReplanTimer = 0;
  float StrafeTime = 0;
  uint8_t StrafeFlag = 0;
  uint8_t Arrived = 0;
  uint8_t JustPlaced = 0;         // set by a warp until the member moves again
  int32_t EngageCount = 0;
  float PeakSpeed = 0;
  float PendingSkillWait = 0, PendingSkillElapsed = 0;
  int32_t TrailIndex = -1, TrailLookAhead = 0;
  uint8_t ModelSetupBytes[28]{};
  CNode* GuardFireNodes[4]{};
  int32_t ExtraTextureSlot = -1;
  int16_t SkillHitValue = 0, SkillBreakValue = 0;
  int32_t SkillSpRefund = 0;
  int32_t StepChainCount = 0;
  float StepRecoverTime = 0;
  uint8_t AttackEffectBytes[8]{};
  float AttackPowerScale = 1.0f;
  uint8_t Submerged = 0;
  float SinkOffset = 0, SinkVelocity = 0;
  // Motion ids of the player-only motions, in the order of kPlayerMotionNames; -1 none. They
  // are the second group of the character's motion index, which the motion-set loader fills
  // for player classes.
  int32_t* MotionIds() { return reinterpret_cast<int32_t*>(&m_motionIndex) + kMotionSlotGroup1; }
  const int32_t* MotionIds() const {
    return reinterpret_cast<const int32_t*>(&m_motionIndex) + kMotionSlotGroup1;
  }
  // Flags and small state.
  uint8_t AttackRequest = 0, StepRequest = 0;
  float FlashGuardTime = 0;
  float FlashTimer = 0;
  float GuardFinishTime = 0;
  float FlashSlowTime = 0;
  uint8_t GuardFireCount = 0;
  float GuardFireTime = 0;
  float StaminaIdleTime = 0, TensionIdleTime = 0;
  uint8_t AttributeOverride = 0;
  uint8_t WeaponByte = 0, Sliding = 0;
  int8_t ClimbBlockSign = 0;
  uint8_t SupportByte = 0;
  uint8_t TalentOverride = 0;
  uint8_t DashFromGround = 0;
  uint8_t Disguised = 0;
  uint8_t SpareByte = 0;
  MeshDrawList* AddonDrawLists[3]{};
  Vec4 SpareVectors[3]{};
  uint8_t SpareBytes[32]{};
  float TintColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float WaterSurfaceHeight = -100000.0f;
  // The stick read by the action step this tick (the move motion and dash steps take it).
  float StickMove[2] = {0.0f, 0.0f};
  // ---- Death and revival (player_life.cpp) ----
  // Lies down, keeps a dead follower beside the leader, and gets up after a revival.
  int32_t Die() override;
  float DownTimer = 0;  // frames; 10 after getting up, runs down while "ANI_DEAD2" plays
  // Area volumes and water.
  uint32_t VolumeKindsHit = 0;  // the volume kinds that acted this tick, bit per kind
  uint8_t WadeLandedFlag = 0;
  int32_t TrapCooldown = 0;     // a damage trap does nothing while it is not 0
  // ---- Stick, dash, move motions and climbing (player_move.cpp, player_climb.cpp) ----
  // The stick (-127 to 127, y up) and the world move vector (length at most 1) it asks for.
  void ReadMoveStick(float* x, float* y, Vec4* move);
  // The held dash button: true while dashing.
  bool DashStep(float x, float y);
  // Eases the body lean toward the dash turn; answers the lean from before this tick.
  float DashLean(float turn, float maxTurn);
  // The leader's choice from the stick; the base operation of the same name stays in view.
  using CCharMgr::ChooseMoveMotion;
  void ChooseMoveMotion(float x, float y);
  void ClimbStep(float x, float y);
  // True when it started a motion: a jump off the wall, a step down or a climb over the top.
  bool ClimbJumpCheck(float x, float y);
  // While the strength is above 0 the stick is replaced by the held direction.
  float StickHoldStrength = 0;
  float StickHeld[2] = {0.0f, 0.0f};
  // The leader strafes: its walk and run motions follow the move direction against the facing.
  uint8_t Strafing = 0;
  float StrafeFacing = 0;
  // Player input and actions: jumps since the last landing (the double jump is the second).
  int32_t JumpCount = 0;
  // ---- Wall run and water dash (wall_run.cpp) ----
  // The movement step's wall-grab question after each move (moveFlags: its collision bits).
  bool OnMoveResult(int32_t moveFlags) override { return CanStartWallRun(moveFlags); }
  bool CanStartWallRun(int32_t moveFlags);
  // ---- Leader support steps (leader_support.cpp) ----
  void WallRunSwayStep();
  void ChooseAutoTarget();
  void StruggleStep();
  void GuardFireStep();
  void AssistJumpMarkerStep();
  void PlatformRideStep();
  // The movement step, with the talents' movement first and the leader's distance counter after.
  void HorizontalStep(int32_t allowBump, int32_t arg) override;
  // Keeps the last ground position while grounded.
  void OnUpdateHook() override;
  int32_t SetChrWork(const ScriptValue* value, int32_t code) override;
  uint8_t MarkerShown = 0;  // the assist-jump marker
  Vec4 MarkerPosition{};
  Matrix44 MarkerMatrix{};
  uint8_t LastGroundFlag = 0;
  Vec4 LastGroundPosition{};
};

// The player motion names, in the order of CPlayer::MotionIds().
extern const char* const kPlayerMotionNames[kPlayerMotionCount];
enum PlayerMotion : int32_t {
  kMotTalent6Loop = 46,
  kMotTalent6End2 = 48,
};

// The player record of a character, or null.
inline CPlayer* AsCPlayer(CCharMgr* c) { return dynamic_cast<CPlayer*>(c); }

// Eases the character's camera height point toward its height; the camera and the party code
// call it too. Works on any character.
void UpdateFollowHeight(CCharMgr* character, int32_t snap);

// A fresh owner id for effects, with the top 17 bits set.
uint64_t NextEffectOwnerId();

// Hidden-node names across a model reload: collect, reload, then update.
void CollectMarkedNodes(CPlayer* player);
void UpdateMarkedNodes(CPlayer* player);

// Skill use (skill_use.cpp). UseSkill: 1 when the skill started; the slot is not read.
// ChooseAllySkill: 1 when a skill and a target were chosen for a follower (flags 0x2 forces
// the attempt).
int32_t UseSkill(CPlayer* p, int32_t skill, const MemberSkillSlot* slot);
int32_t ChooseAllySkill(CPlayer* p, int32_t flags, int32_t spBudget);
// Fills the step slots of boost, burst and skill use.
void BoostSkillInstall();
// Leader support steps: where a jump from start toward target (jump height `height`) would land;
// false when no landing is found.
bool FindAssistJumpLanding(CPlayer* leader, const Vec4* start, const Vec4* target, Vec4* landing, float height);
void LeaderSupportInstall();
