// Boss B004: a huge boss whose health lives in nineteen breakable lids along
// its body and a horn on its head. The event script picks one of two fights
// before the first AI step (CHRWORK[49]): mode A refills from 1 HP, attacks
// with five motions and a lid volley and opens the horn once every lid is
// broken; mode B drives heading and height from its motions' "Null_posrot" node
// and advances through seventeen stages as the lids fall, switching the arena's
// seven air walls off one by one and adding horn strikes, a seven-spot horn
// barrage, hazards and armoured lids.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "monster/family_m.h"
#include "monster/fire_bullet.h"

class CNode;

inline constexpr int32_t kB004TypeId = 0x100006;
inline constexpr int32_t kB004Lids = 19;
inline constexpr int32_t kB004Parts = 20;  // the lids, then the horn
inline constexpr int32_t kB004Walls = 7;
inline constexpr int32_t kB004Hazards = 20;
inline constexpr int32_t kB004Spots = 7;
inline constexpr int32_t kB004ActionsA = 7;
inline constexpr int32_t kB004ActionsB = 9;
inline constexpr int32_t kB004FinalStage = 17;

// CHRWORK words the boss shares with its scripts.
inline constexpr int32_t kB004WorkMode = 49;      // in: non-zero mode A
inline constexpr int32_t kB004WorkModeOut = 46;   // out: 0/1, opposite at construction and set-up
inline constexpr int32_t kB004WorkHornOpen = 51;  // out: 1 once the mode A horn opened
inline constexpr int32_t kB004WorkTurnRate = 30;  // in (float): turning rate in motion 2

// What the boss reaches outside through the game's services; tests put recorders in the boss's
// members of these types.
using B004FireFn = EffectHandle (*)(const FireBulletParam& param);
using B004EffectStateFn = int32_t (*)(EffectHandle handle);  // non-zero while the effect runs
using B004StopEffectFn = void (*)(EffectHandle handle, bool immediate);
using B004MarkerFn = void (*)(int32_t key, const float* position, int32_t kind);

class CMonsB004 : public CBossSAI_M {
 public:
  CMonsB004();
  ~CMonsB004() override = default;

  void GetAimPoint(Vec4* out) override;
  // The base's camera-proximity fade is switched off.
  void PreStep() override {}
  int32_t Die() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // ---- Per-step AI (boss_b004.cpp) ----
  void HandleMotionProcess();
  void SyncToPosRot();
  void UpdateCamera();
  void LookUpNodes();
  // The side test of mode A action 4 (and of the motion 12 turn) with
  // half-width w.
  bool SideTest(float halfWidth);

  // ---- Lids, stages, volleys and strikes (b004_parts.cpp) ----
  void UpdateParts();
  void UpdateVolley();
  void UpdateHornStrikes();
  void FireLidBullet(int32_t lid);
  bool IsTargetOnStrikeSide();
  void ShuffleVolleyOrder();
  void RefillBarrageOrder();
  // The lid part i (0..18) or the horn (19); null beyond the part list.
  CCharMgr* Part(int32_t i) const;
  // A node the boss needs; a missing one is logged once per boss.
  CNode* NeedNode(const char* name);
  CNode* NeedNode(CNode* node, const char* what);
  // Plays a clip on a node of a marked motion list (a node without one is
  // logged once).
  void PlayClip(CNode* node, const char* clip);
  bool ClipIs(CNode* node, const char* clip);
  void Marker(int32_t key, const Vec4& at, int32_t kind);
  bool EffectAlive(EffectHandle h);
  void StopEffect(EffectHandle* h, bool immediate);
  void SwitchWallOff(CCharMgr* wall);

  B004FireFn m_fire;
  B004EffectStateFn m_effectState;
  B004StopEffectFn m_stopEffect;
  B004MarkerFn m_marker;

  uint8_t m_modeA = 0;                // ModeA
  uint8_t m_refilling = 0;            // Refilling
  CNode* m_futaNode[kB004Lids] = {};  // FutaNode
  CNode* m_caNode[kB004Lids] = {};    // CANode
  CNode* m_posRotNode = nullptr;      // PosRotNode
  CNode* m_hornBone = nullptr;        // HornBone
  CNode* m_tailBone = nullptr;        // TailBone
  CNode* m_hornNull = nullptr;        // HornNull
  CCharMgr* m_airWall[kB004Walls] = {};
  EffectHandle m_airWallEffect[kB004Walls] = {};
  MActionTable m_actions;  // ActionDesire, ActionCooldown and this choice's gains
  int32_t m_waitTable[kB004ActionsB] = {};
  int32_t m_cooldownTable[kB004ActionsB] = {};
  int32_t m_lastAction = 0;
  int32_t m_lidsAlive = kB004Lids;  // LidsAlive
  int32_t m_lidHitSeen[kB004Lids] = {};
  uint8_t m_lidBroken[kB004Lids] = {};
  int32_t m_lastLid = -1;      // mode B: the lid kept at HP 1
  int32_t m_stage = 1;         // Stage (mode B)
  float m_bodyYaw = 0.0f;      // BodyYaw
  float m_prevHeading = 0.0f;  // PrevHeading
  float m_prevPosRotZ = 0.0f;  // PrevPosRotZ
  float m_heightDelta = 0.0f;
  uint8_t m_prevValid = 0;     // PrevValid
  int32_t m_turnState = 0;     // TurnState
  int32_t m_turnSide = 0;      // TurnSide
  float m_turnStart = 0.0f;    // TurnStart
  float m_turnGoal = 0.0f;     // TurnGoal
  uint8_t m_volleyActive = 0;  // VolleyActive
  uint8_t m_volleyReady = 0;   // VolleyReady
  uint8_t m_volleySignal = 0;  // VolleySignal
  int32_t m_volleyOrder[kB004Lids] = {};
  int32_t m_volleyIndex = 0;
  int32_t m_volleyPhase = 0;
  float m_volleyTimer = 0.0f;  // frames
  uint8_t m_volleyFired = 0;
  EffectHandle m_lidBullet[kB004Lids] = {};
  EffectHandle m_spareHandle = 0;
  EffectHandle m_spineEffect[kB004Lids] = {};  // slot 0 is the horn glow in mode A
  uint8_t m_strikeActive = 0;                  // StrikeActive
  uint8_t m_barrageActive = 0;                 // BarrageActive
  int32_t m_barrageOrder[kB004Spots] = {};
  int32_t m_barrageStep = -1;    // BarrageStep
  float m_strikeTimer = 0.0f;    // StrikeTimer: half-seconds (strike), frames (barrage)
  int32_t m_strikeStep = 0;      // StrikeStep
  uint8_t m_strikeAimFixed = 0;  // StrikeAimFixed
  uint8_t m_spotMissing = 0;     // the barrage spot's node is missing: no aim, no impact
  Matrix44 m_beamEnd{};          // the horn beam's end
  Matrix44 m_strikeTop{};
  Matrix44 m_strikeGround{};
  Matrix44 m_strikeSpare{};
  uint8_t m_aimAtNullAll = 0;     // AimAtNullAll
  uint8_t m_halfHpForced = 0;     // HalfHPForced
  uint8_t m_quarterHpForced = 0;  // QuarterHPForced
  uint8_t m_voiceDone = 0;        // VoiceDone
  uint8_t m_leaderNear = 0;       // LeaderNear
  float m_hornOpenTimer = 0.0f;   // HornOpenTimer: half-seconds
  int32_t m_hornOpened = 0;       // HornOpened
  float m_hazardTimer = 0.0f;
  float m_hazardInterval = 0.0f;
  uint8_t m_hazardDue = 0;
  uint8_t m_hazardVariant = 0;
  EffectHandle m_hazardEffect[kB004Hazards] = {};
  int32_t m_hazardIndex = 0;
  float m_wallEffectTimer = 0.0f;
  uint8_t m_wallEffectDue = 0;
  int32_t m_cameraMode = 6;     // CameraMode
  MapRefRecord m_cameraPreset;  // CameraPreset
  uint8_t m_missingLogged = 0;  // a missing node or motion list was logged
};

// Registers CMonsB004 with a class registry.
void InstallBossB004(MonsterClassRegistrar registrar);
