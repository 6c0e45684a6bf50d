// Boss B003: a family Z boss with five breakable crystals on its body, a second battle at half
// health, a roar that pushes the party away, leaps and a ground-bullet attack. Its think step
// runs numbered states and a weighted action choice; the camera override, the turn state and
// the weighted draw are shared with the other family Z bosses that think the same way.
#pragma once
#include <cstdint>

#include "monster/family_z.h"

class CArrangeBase;
class CNode;

// ---- Shared by the family Z bosses with numbered think states ----

// The gameplay camera values a boss eases toward: base pitch and the look heights at the pitch
// maximum and minimum.
struct ZCameraValues {
  float pitch, lookMax, lookMin;
};
// A timed override of the camera values (time in frames; 0 or less: none).
struct ZCameraOverride {
  float time;
  ZCameraValues values;
};
// The camera a boss steers while it is the registered boss: the running override and the
// values taken from the gameplay camera at set-up.
struct ZBossCamera {
  ZCameraOverride override;
  ZCameraValues defaults;
};
// Set-up: defaults from the gameplay camera (zero without one), override cleared.
void ZBossCameraSetup(ZBossCamera* cam);
// Starts (or restarts) an override with its time and three values.
void ZBossCameraStartOverride(ZBossCamera* cam, float time, float pitch, float lookMax, float lookMin);
// The camera rule holds: the boss is the registered boss, its AI runs, no stop bit 0x400005 is
// set and the defaults' pitch is above 0.
bool ZBossCameraActive(CMonster* boss, const ZBossCamera* cam);
// One frame: while the boss is the registered boss, its AI runs and no stop bit 0x400005 is
// set, eases the gameplay camera toward the override (look heights + 2.5 and + 2.2) while it
// lasts, else toward the defaults. Nothing when the defaults' pitch is not above 0.
void ZBossCameraStep(CMonster* boss, ZBossCamera* cam);

// The draw of the weighted choices: rand() % sum while the sum fits rand's range (32767), so
// small sums give the same sequences as before; above it RandomInt() % sum, so every action
// can be drawn. -1 for a sum of 0 or less (no candidate; nothing is drawn).
int32_t ZDrawBelow(int32_t sum);
inline constexpr int32_t kZDesireCap = 99999;
// One weighted choice: adds weights[i] to desire[i] (capped at 99999) for every action, then
// draws among the candidates (eligible, cooldown 0 or less, desire at least 1). The chosen
// action's desire is shifted right by 2. The chosen index, or -1 without a candidate.
int32_t ZWeightedChoice(int32_t* desire, const int32_t* weights, const uint8_t* eligible, const float* cooldown,
                        int32_t count);
// A wait or cooldown value shifted right by d + 1 bits (none for d = -1 or below).
int32_t ZShiftByDifficulty(int32_t value, int32_t difficulty);

// The turn state's step of a think: the character's turn multiplier = boss->m_turnFactor, a turn
// toward the target at (rand() & 7) + speedBase. endTime is the clock value that ends the turn;
// true once the character clock has reached it (the caller then goes to its return state).
bool ZTurnStateStep(CBossSAI_Z* boss, int32_t speedBase, float endTime);

// The four probes of a decide step: squared horizontal distances to the map hits of rays from
// the boss's position raised by 5 (mask 0xB, the boss excluded), 1e8 without a hit.
struct ZProbes {
  float ahead, behind, sideQ, sideR;
};
ZProbes ZProbeAround(CMonster* boss);
// The squared horizontal distance of one such ray along the local vector (u, v) rotated by minus
// the yaw ((0, -999) ahead); 1e8 without a hit.
float ZProbeRay(CMonster* boss, float u, float v, uint32_t mask);
// 0 target in front (absolute angle below 40 degrees), 3 behind (above 145), else 2.
int32_t ZTargetSide(const CMonster* boss);
// p = integer part of 100 / maximum HP x HP; 0 when the maximum is below 1.
int32_t ZHealthPercent(const CCharMgr* c);

// Queues one attack the way these bosses do: AddComboStep with the act kind, duration 0,
// the idle-mode override and facing-mode override 0, then the rest after combo = wait.
void ZQueueAttack(CMonster* boss, int32_t actKind, int32_t wait, int32_t idleModeOverride);

// ---- Boss B003 ----

namespace BOSS_B003 {

inline constexpr int32_t kB003Actions = 12;
inline constexpr int32_t kB003Crystals = 5;
inline constexpr int32_t kB003Table = 16;  // ATK1-13, UNI1, SECOND_BATTLE, REVIVAL_CRISTAL_ALL

// Table indices of the named actions.
enum B003Slot : int32_t {
  kSlotAtk1 = 0,   // ... kSlotAtk1 + 12 = "ANI_ATK13"
  kSlotUni1 = 13,
  kSlotSecondBattle = 14,
  kSlotRevival = 15,
};

// Think states.
enum B003State : int32_t {
  kStateSideR = 14,
  kStateSideL = 15,
  kStateRoarOpening = 16,
  kStateIdle = 18,
  kStateOpeningTurn = 19,
  kStateDecide = 20,
  kStateTurn = 21,
  kStateApproachDone = 22,
  kStateSecondBattle = 23,
  kStateRevival = 24,
};

class CMonsB003 : public CBossSAI_Z {
 public:
  CMonsB003();
  ~CMonsB003() override = default;

  int32_t StepMatrix(int32_t arg) override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override { return CBossSAI_Z::Die(); }
  void PostStep() override;
  // The hit resolution's question for a hit on object: a crystal answers its own reaction flags.
  int32_t GetOwnerFlags2(int32_t arg, CCharMgr* object, uint32_t* out, int32_t* out2) override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // ---- Think pieces ----
  void RunState();
  void CommonEnd();
  // waitOverride when it is 0 or more, else rand() % mod + base.
  int32_t WaitOr(int32_t mod, int32_t base) const;
  // Queues table entry slot (idle-mode override 3) with the rest after combo = wait.
  void QueueSlot(int32_t slot, int32_t wait);
  void Roar();
  void Decide();
  void SecondBattleStep();
  // Starts a turn (state 21) that returns to returnTo.
  void StartTurn(float timeLimit, float rate, int32_t returnTo);

  // ---- Per-frame pieces ----
  void HeadLook();
  void CameraStep();
  void CrystalStep();
  // Phase 0 steps 2 and 3 on crystal k; true when it broke.
  bool CrystalHit(int32_t k);
  void BreakCrystal(int32_t k);
  void RestoreCrystal(int32_t k);
  void LeapAtk5();
  void LeapAtk10();
  void GroundBullets();
  void RoarPush(float strength, float fullRadius, float zeroRadius);

  // ---- Helpers ----
  void SetupBones();
  // The camera's focus pulse on object (nothing without one or without a camera).
  static void FocusPulse(CArrangeBase* object, float duration, int32_t lock, float distanceLimit, float fadeIn,
                         float fadeOut, float endHeight, float multiplier = 0.8f, float height = -1.0f);
  static void SetLockOnTarget(CCharMgr* c);
  // Sets the scene's lock-on-lost byte when c is the lock-on target.
  static void LoseLockOn(CCharMgr* c);
  static void PlayVoice(int32_t id);
  int32_t GetWorkInt(int32_t code);
  float GetWorkFloat(int32_t code);
  void SetWorkInt(int32_t code, int32_t value);
  void SetWorkFloat(int32_t code, float value);

  // Work values shared with the motion data.
  static constexpr int32_t kWorkCameraTime = 30;       // 31-33 the three camera values
  static constexpr int32_t kWorkRoomBehind = 34;
  static constexpr int32_t kWorkSecondBattleBegun = 46;
  static constexpr int32_t kWorkCrystalBroken = 47;    // 47-51
  static constexpr int32_t kWorkLookMode = 54;
  static constexpr int32_t kWorkSecondBattle = 55;
  static constexpr int32_t kWorkSecondBattleReady = 56;
  // The reaction flags every standing crystal carries.
  static constexpr uint32_t kCrystalFlags = 0x40000380u;

  ZBossCamera m_camera{};  // cameraOverride, cameraDefault
  ZActionSlot m_waitSlotCopy{};
  ZActionSlot m_table[kB003Table]{};
  int32_t m_healthPhase = 0;
  int32_t m_targetSide = 0;
  int32_t m_state = kStateOpeningTurn;
  int32_t m_returnState = kStateDecide;
  int32_t m_lastAction = 18;
  int32_t m_nextState = kStateDecide;
  int32_t m_waitOverride = -1;
  int32_t m_desire[kB003Actions] = {};
  float m_cooldown[kB003Actions] = {};
  int32_t m_crystalPhase = 0;
  int32_t m_crystalsLeft = 5;
  uint8_t m_crystalBroken[kB003Crystals] = {};
  uint8_t m_crystalsActive = 0;
  uint8_t m_revivalRequested = 0;
  float m_crystalHP[kB003Crystals] = {};
  CCharMgr* m_crystals[kB003Crystals] = {};
  uint8_t m_voice59Played = 0;
  uint8_t m_voice60Played = 0;
  int32_t m_crystalHits = 0;
  int32_t m_closeAttackCount = 0;
  Vec4 m_homePosition{};
  BoneAngleController m_head{};
  BoneAngleController m_neck03{};
  BoneAngleController m_neck02{};

  // The mixin's work values as cooldown timers.
  float& LeapCooldown() { return m_zWork[0].f; }
  float& ChargeCooldown() { return m_zWork[1].f; }
  float& BulletCooldown() { return m_zWork[2].f; }
  float& CrystalTimer() { return m_zWork[3].f; }
};

}  // namespace BOSS_B003

using BOSS_B003::CMonsB003;

inline constexpr int32_t kMonsB003TypeId = 0x100005;
CArrangeBase* CreateMonsB003();
// Registers "CMonsB003" with the factory.
void InstallBossB003(ZMonsterClassRegistrar registrar);
