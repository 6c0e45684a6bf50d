// Boss B103: an arena boss that builds up its arena. Eggs from two oviducts raise walls (wall
// characters placed in the arena beforehand) where they come to rest; on a motion signal the
// standing walls break open and hatch reserve monsters that jump out; its mouth cone and a
// further signal break walls. Whenever the way ahead is blocked it steps back; otherwise it
// weighs laying walls against hatching by how many walls stand and how many hatchlings live.
#pragma once
#include <cstdint>

#include "monster/arena_boss.h"
#include "monster/family_m.h"

class CArrangeBase;
class CNode;

namespace BOSS_B103 {

inline constexpr int32_t kB103TypeId = 0x10000A;
inline constexpr int32_t kB103Actions = 14;
inline constexpr int32_t kB103Walls = 16;
inline constexpr int32_t kB103HatchGroup = 1030;
inline constexpr int32_t kB103WallActiveWork = 51;  // a wall's CHRWORK[51]: 1 once it stands
inline constexpr uint32_t kB103WallInactive = 0x4;   // a wall's state flag until it stands

class CMonsB103 : public CBossSAI_M {
 public:
  CMonsB103();
  ~CMonsB103() override = default;

  // Breaks the walls while dying and kills the live hatchlings on the first death step.
  int32_t Die() override;
  void PostStep() override;
  void OnObjectRemoved(CArrangeBase* object) override;
  void SetupAfterLoad() override;  // SetupAI
  void Think() override;           // ChooseAction
  int32_t AITick() override;       // UpdateAI

  void RefreshWallList();
  void LaunchEggs();
  void TrackEggs();
  void UpdateWalls();
  void MouthCone();
  void RaiseWall(const Vec4& at, int32_t slot);
  // Slot 0..15, or -1 for every wall.
  void KillWall(int32_t slot);
  void HatchFromWalls();
  void RefreshReserve();

  // A sphere of half the collision radius swept from the boss to a local offset ((0, -1) is
  // forward) between two heights hits nothing of the attribute mask.
  bool ProbeFree(float x, float y, float startHeight, float endHeight, uint32_t mask);
  bool ForwardProbeFree();
  bool RisingProbeFree(float x, float y);
  bool TargetInFrontStrip();
  // The wall of a slot stands for hatching: present, active and not breaking.
  bool WallReady(int32_t slot);
  void FindOviducts();

  ArenaEffects m_fx = ArenaEffectsDefault();
  CCharMgr* m_walls[kB103Walls] = {};       // Walls
  CCharMgr* m_hatchlings[kB103Walls] = {};  // Hatchlings: slot i hatches from wall i
  CNode* m_oviductNodes[2] = {};            // OviductNodes: left, right
  LookAtJoint m_lookJoint;                  // LookJoint ("Bone_head")
  float m_lastLookYaw = 0.0f;               // LastLookYaw
  MActionTable m_actions;                   // ActionDesire, ActionCooldown and this choice's
  int32_t m_waitTable[kB103Actions] = {};
  int32_t m_cooldownTable[kB103Actions] = {};
  int32_t m_currentAction = 0;       // CurrentAction
  int32_t m_pendingMoveCommand = 0;  // PendingMoveCommand
  int32_t m_wallListCount = 0;       // WallListCount
  int32_t m_wallsStanding = 0;       // WallsStanding
  int32_t m_hatchlingsAlive = 0;     // HatchlingsAlive
  EffectHandle m_eggEffect[kB103Walls] = {};
  Vec4 m_eggPos[kB103Walls] = {};
  float m_eggStillTime[kB103Walls] = {};
  uint8_t m_eggTracked[kB103Walls] = {};
  int32_t m_phase = 0;
  uint8_t m_hatchVoiceDone = 0;
  // A model without the head or mouth node is logged once each.
  uint8_t m_noHeadLogged = 0;
  uint8_t m_noMouthLogged = 0;
};

}  // namespace BOSS_B103

// Registers CMonsB103 with a class registry.
void InstallBossB103(MonsterClassRegistrar registrar);
