// Boss B011: a composite boss whose HP lives in fourteen sub-parts. The fight is a fixed
// sequence of stages that follow the parts (goddess lights, candles and the root weak point on
// the lower level; then the bean weak point and the chain; then the needles and the body on the
// upper level). Its arena has floor pillars, hook-shot hook objects and needle shots, and it
// revives two kinds of dormant minions, M7011 in a group and M7010 one at a time.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CNode;

inline constexpr int32_t kB011TypeId = 0x10006D;
inline constexpr int32_t kM7010TypeId = 0x100078;
inline constexpr int32_t kM7011TypeId = 0x100079;
inline constexpr int32_t kB011Actions = 13;
inline constexpr int32_t kB011M7011Slots = 5;
inline constexpr int32_t kB011M7010Slots = 3;
inline constexpr int32_t kB011Needles = 6;
inline constexpr int32_t kB011LowerHooks = 5;
inline constexpr int32_t kB011UpperHooks = 6;
inline constexpr int32_t kB011Floors = 5;

// StageFlags bits.
enum B011Stage : uint32_t {
  kB011RootDown = 0x1,         // part 6
  kB011LightsDown = 0x2,       // parts 10-13: part 8 opened
  kB011BeanDown = 0x4,         // part 8: part 7 opened
  kB011Upper = 0x8,            // part 7: the upper level
  kB011WallsOff = 0x10,        // both lower floor walls play "off"
  kB011ArmsOpen = 0x20,        // slot 8 does not play "ANI_UDEGUMI"
  kB011Needles1Done = 0x40,    // all six needles were down once (part 9 opened)
  kB011BodyHalf = 0x80,        // part 9 fell below half: second needle phase
  kB011Needles2Done = 0x100,   // second needle phase done
  kB011BodyDown = 0x200,       // part 9 down
  kB011Part10Down = 0x400,
  kB011Part11Down = 0x800,
  kB011Part12Down = 0x1000,
  kB011Part13Down = 0x2000,
  kB011WeakNeedle0 = 0x4000,   // ..0x80000: the current weak needle 0-5
  kB011UpperQueued = 0x100000, // the upper-level event was queued
};

class CMonsB011 : public CBossSAI_M {
 public:
  CMonsB011();
  ~CMonsB011() override = default;

  void GetAimPoint(Vec4* out) override;
  int32_t Die() override;
  // The head look-at; the plain post step when the chain did not handle the step.
  void PostStep() override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;
  // The action choice.
  void Think() override;
  // The per-step AI: parts, stage flags, camera, reactions, arena and minions.
  int32_t AITick() override;

  // ---- Steps of the per-step AI ----
  void TrackParts();
  void UpdateStageFlags();
  void UpdateCamera();
  void ReactToParts();
  // The arena (b011_arena.cpp).
  void UpdateHooks();
  void UpdateFloors();
  void UpdateNeedleShots();
  bool IsLeaderAtUpperHook();
  // The minions (b011_minions.cpp).
  void UpdateM7011();
  void UpdateM7010();

  // ---- Small queries ----
  CCharMgr* Part(int32_t index) const;
  // A needle phase runs: (flags & 0x60) == 0x20 or (flags & 0x180) == 0x80.
  bool NeedlePhase() const;
  bool ArmsOpen() const { return (m_stageFlags & kB011ArmsOpen) != 0; }
  // The upper hook objects are active: (flags & 0x50) == 0x10 or (flags & 0x180) == 0x80.
  bool UpperHooksActive() const;

  LookAtJoint m_headChain[2];            // HeadChain: neck, head
  float m_lastLookYaw = 0.0f;            // LastLookYaw
  MActionTable m_actions;                // ActionDesire, ActionCooldown and this choice's gains and flags
  int32_t m_waitTable[kB011Actions] = {};
  int32_t m_cooldownTable[kB011Actions] = {};
  int32_t m_currentAction = 0;           // CurrentAction
  int32_t m_previousAction = 0;          // PreviousAction
  uint32_t m_stageFlags = 0;             // StageFlags, published to CHRWORK[60]
  CCharMgr* m_summonedM7011[kB011M7011Slots] = {};
  CCharMgr* m_summonedM7010[kB011M7010Slots] = {};
  // The arena.
  CCharMgr* m_lowerHooks[kB011LowerHooks] = {};
  float m_lowerHookTimer = 0.0f;         // half-seconds
  uint8_t m_lowerHookRising = 0;
  CCharMgr* m_upperHooks[kB011UpperHooks] = {};
  float m_upperHookTimer[kB011UpperHooks] = {};
  uint8_t m_upperHookNear[kB011UpperHooks] = {};
  float m_needleCharge[kB011UpperHooks] = {};
  float m_needleChargeLimit[kB011UpperHooks] = {};
  uint8_t m_upperHookRising[kB011UpperHooks] = {};
  uint8_t m_needleShotDue[kB011UpperHooks] = {};
  uint64_t m_needleShotEffect[kB011UpperHooks] = {};
  uint8_t m_hooksReady = 0;              // HooksReady
  // Part events of parts 10, 11, 12, 13, 8, 6, 7 (in this order).
  uint8_t m_partDownEvent[7] = {};
  uint8_t m_needleDown[kB011Needles] = {};
  uint8_t m_needlesAllDown = 0;
  uint8_t m_needleStateChanged = 0;
  int32_t m_weakNeedle = -1;             // WeakNeedle: 0-5, -1 none chosen
  int32_t m_wrongNeedleHits = 0;
  int32_t m_needleHitsSeen[kB011Needles] = {};
  uint8_t m_hintVoiceDone = 0;
  uint8_t m_bodyHalfEvent = 0;
  float m_floorTimer = 0.0f;             // half-seconds
  int32_t m_floorPattern = -1;
  uint8_t m_atk13Forced = 0;
  int32_t m_cameraMode = 9;              // 9: none issued yet
  MapRefRecord m_cameraPreset;
};

// The two minion kinds: plain family M field monsters whose aim point is pulled halfway toward
// an anchor the boss gives them when it revives them.
class CMonsAnchoredM : public CMonsSAI_M {
 public:
  void GetAimPoint(Vec4* out) override;
  Vec4 m_aimAnchor{};          // AimAnchor
  uint8_t m_useAimAnchor = 0;  // UseAimAnchor
};
class CMonsM7010 : public CMonsAnchoredM {};
class CMonsM7011 : public CMonsAnchoredM {};

// Registers CMonsB011, CMonsM7010 and CMonsM7011 with a class registry.
void InstallBossB011(MonsterClassRegistrar registrar);
