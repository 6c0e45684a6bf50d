// Boss B020: an arena boss that fights through its arena. Waves of wisps fly from six emitter
// nodes to the arena's markers and revive dormant reserve monsters where they end; the souls of
// fallen summons fly back for a timed buff; twice (below 2/3 and 1/3 HP) it hides at the arena
// centre behind three guardians until they fall; it grabs party characters and throws them,
// leaving each at 1 HP; it switches the arena's hook-shot targets off for a while; and it
// publishes its milestones in CHRWORK[60].
#pragma once
#include <cstdint>

#include "monster/arena_boss.h"
#include "monster/family_m.h"

class CArrangeBase;
struct AttackEffectView;

namespace BOSS_B020 {

inline constexpr int32_t kB020TypeId = 0x100077;
inline constexpr int32_t kB020Actions = 20;
inline constexpr int32_t kB020Summons = 16;
inline constexpr int32_t kB020Wisps = 8;
inline constexpr int32_t kB020Guardians = 3;
inline constexpr int32_t kB020Grabs = 4;
inline constexpr int32_t kB020ProgressWork = 60;  // CHRWORK[60]
inline constexpr int32_t kB020GrabAttack = 25100;  // the grab's attack number

// Actions with a meaning of their own.
inline constexpr int32_t kB020ActWave = 13;
inline constexpr int32_t kB020ActPhaseMove = 15;
inline constexpr int32_t kB020ActReturn = 16;
inline constexpr int32_t kB020ActToCentre = 17;
inline constexpr int32_t kB020ActGrab = 18;
inline constexpr int32_t kB020ActThrow = 19;

// Milestones (CHRWORK[60]).
enum B020Progress : int32_t {
  kB020Started = 0x01,
  kB020FirstHidden = 0x02,
  kB020FirstGuardsDown = 0x04,
  kB020FirstBack = 0x08,
  kB020SecondHidden = 0x10,
  kB020SecondGuardsDown = 0x20,
  kB020SecondBack = 0x40,
  kB020SoulBuff = 0x80,
};

struct GrabEntry {
  CCharMgr* held = nullptr;
  float holdTime = 0.0f;  // frames
  uint8_t release = 0;
};

class CMonsB020 : public CBossSAI_M {
 public:
  CMonsB020();
  ~CMonsB020() override = default;

  // Lets held characters go when the boss starts swooning, then the monster update.
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  // First death step: held characters let go, live summons killed.
  int32_t Die() override;
  void PostStep() override;
  // Forgets a removed summon or guardian.
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;  // SetupAI
  void Think() override;           // ChooseAction
  int32_t AITick() override;       // UpdateAI

  void PublishProgress();
  void HandleMotionProcess();
  void SwitchHookTargets(bool enabled);
  // ---- Grabs ----
  static void GrabHitCallback(CCharMgr* attacker, CCharMgr* hit, const AttackEffectView* effect);
  void RecordGrab(CCharMgr* hit);
  void UpdateGrabs();
  int32_t FindGrabEntry(bool all) const;
  void ReleaseGrabs(bool thrown, bool all);
  // ---- Summons (wisp waves, soul absorb, guardians) ----
  void StartWave();
  void UpdateSummons();
  void UpdateGuardians();
  void UpdateWispWave();
  void UpdateSoulAbsorb();
  void SummonAtWisp(int32_t i);
  void LaunchWisp(int32_t i);

  // The three probes behind and to the sides (rotation angle a) are free.
  bool ProbeFree(float a);
  // The facing test below `degrees` and the squared ground range, with a target.
  bool Facing(float degrees, float range2) const;
  float DistanceToCentre() const;
  int32_t LiveWisps();

  ArenaEffects m_fx = ArenaEffectsDefault();
  MActionTable m_actions;  // ActionDesire, ActionCooldown and this choice's gains and flags
  int32_t m_waitTable[kB020Actions] = {};
  int32_t m_cooldownTable[kB020Actions] = {};
  int32_t m_currentAction = 0;       // CurrentAction
  int32_t m_previousAction = 0;      // PreviousAction
  int32_t m_pendingMoveCommand = 0;  // PendingMoveCommand
  LookAtJoint m_lookChain[2];        // neck, head
  float m_lastLookYaw = 0.0f;        // LastLookYaw
  int32_t m_phase = 0;               // Phase
  float m_battleClock = 0.0f;        // BattleClock, half-seconds
  int32_t m_progressBits = 0;        // ProgressBits
  uint8_t m_inHiding = 0;            // Hidden
  uint8_t m_phaseMoveDone = 0;       // PhaseMoveDone
  uint8_t m_returnDone = 0;          // ReturnDone
  CCharMgr* m_guardians[kB020Guardians] = {};
  int32_t m_guardianCount = 0;
  int32_t m_guardianState = 0;  // 0 place, 1 revive, 2 watch
  float m_guardianTimer[kB020Guardians] = {};
  Vec4 m_guardianPos[kB020Guardians] = {};
  CCharMgr* m_wispSummons[kB020Summons] = {};
  int32_t m_summonCount = 0;
  float m_wispLandTimer[kB020Wisps] = {};
  int32_t m_summonLimit = 12;  // by difficulty: 8, 12 or 16
  int32_t m_wispsPerWave = 6;
  int32_t m_wispTargetIndex[kB020Wisps] = {-1, -1, -1, -1, -1, -1, -1, -1};
  CArrangeBase* m_wispTarget[kB020Wisps] = {};
  float m_lastWaveTime = 0.0f;
  float m_soulBuffTime = 0.0f;
  EffectHandle m_soulBullet[kB020Summons] = {};
  EffectHandle m_soulAbsorbEffect[kB020Summons] = {};
  EffectHandle m_soulAuraEffect = 0;
  int32_t m_waveState = 0;  // 0 none, 1 launching, 2 flying
  uint8_t m_wispLaunched[kB020Wisps] = {};
  float m_waveClock = 0.0f;  // frames
  EffectHandle m_wispBullet[kB020Wisps] = {};
  Vec4 m_wispPos[kB020Wisps] = {};
  uint8_t m_hookOff = 0;
  float m_hookOffTime = 0.0f;
  Vec4 m_centrePoint{};
  float m_awayTime = 0.0f;
  GrabEntry m_grabs[kB020Grabs] = {};
  int32_t m_lastMainMotion = -1;
  int32_t m_releaseCount = 0;
};

// The reserve monsters that stand for a summon or guardian name: CharKind bit 4, group 100.
inline constexpr int32_t kB020ReserveGroup = 100;

}  // namespace BOSS_B020

// Registers CMonsB020 with a class registry.
void InstallBossB020(MonsterClassRegistrar registrar);
