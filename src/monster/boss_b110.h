// Boss B110: a melee boss of family M. It probes behind and beside itself for a clear
// direction to hand its attack motions, limits streaks of its three basic attacks with a
// pause (stand, step back or approach by distance), walks back to the middle of the
// surrounding walls when it touches one after a while, pulls the camera in as the target
// comes closer, looks with a two-joint head chain and aims its left arm with a three-joint
// chain while its motion script asks for it.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CNode;

namespace BOSS_B110 {

inline constexpr int32_t kB110Actions = 14;
inline constexpr int32_t kB110ActionStand = 0;
inline constexpr int32_t kB110ActionCentre = 1;
inline constexpr int32_t kB110ActionStepBack = 2;
inline constexpr int32_t kB110ActionApproach = 5;
inline constexpr int32_t kB110DirectionWork = 46;  // CHRWORK[46]: clear direction 1..3
inline constexpr int32_t kB110StepWork = 47;       // CHRWORK[47]: 1 when a step starts
inline constexpr int32_t kB110ArmModeWork = 60;    // CHRWORK[60]: the arm's look mode

class CMonsB110 : public CBossSAI_M {
 public:
  CMonsB110();
  ~CMonsB110() override = default;

  int32_t Die() override;
  void PostStep() override;
  void SetupAfterLoad() override;  // SetupAI
  void Think() override;           // ChooseAction
  int32_t AITick() override;       // UpdateAI

  // Bearing of the target from the facing, wrapped into (-pi, pi], and its squared ground
  // distance.
  float TargetBearing(float* dist2);
  // The target lies within deg degrees of the facing and closer than range.
  bool Within(float deg, float range);
  // A probe sweep of half the body radius toward rotation angle a over len units is clear.
  bool ProbeClear(float a, float len);
  // Picks a random clear direction (1 behind, 2 left, 3 right); false when none is.
  bool PickClearDirection(int32_t* dir);
  // The walk to the middle of the walls round the boss.
  void UpdateCentreMove();
  // The camera framing for the current target distance (distance, fov, pitch, height add).
  void Framing(float out[4]) const;
  // The left arm's aim, after the head, every post step.
  void ArmStep();

  int32_t m_actionDesire[kB110Actions] = {};  // ActionDesire
  float m_actionCooldown[kB110Actions] = {};  // ActionCooldown
  int32_t m_currentAction = 0;                // CurrentAction
  int32_t m_previousAction = 0;               // PreviousAction
  int32_t m_pendingMoveCommand = 0;           // PendingMoveCommand
  LookAtJoint m_headChain[2];                 // "Bone_spine", "Bone_head"
  float m_lastLookYaw = 0.0f;                 // LastLookYaw
  LookAtJoint m_armChain[3];                  // "Bone_Larm", "Bone_Lforearm", "Bone_Lforearm_twist"
  CNode* m_forearmNode = nullptr;             // ForearmNode
  CNode* m_twistNode = nullptr;               // TwistNode
  float m_armLastYaw = 0.0f;                  // ArmLastYaw
  int32_t m_phase = 0;                        // Phase: 0, 1 below half HP, 2 below a quarter
  int32_t m_attackStreak = 0;                 // AttackStreak
  float m_centreTimer = 0.0f;                 // CentreTimer, half-seconds
  uint8_t m_centreMoveActive = 0;             // CentreMoveActive
  Vec4 m_wallContactPoint{};                  // WallContactPoint
  Vec4 m_wallContactNormal{};                 // WallContactNormal
  uint8_t m_centreComputed = 0;               // CentreComputed
  MapRefRecord m_cameraPreset{};              // CameraPreset
  // The per-choice tables (they follow the level).
  int32_t m_waitTable[kB110Actions] = {};
  int32_t m_cooldownTable[kB110Actions] = {};
  int32_t m_gain[kB110Actions] = {};
  uint8_t m_enabled[kB110Actions] = {};
  int32_t m_sums[kB110Actions] = {};
};

}  // namespace BOSS_B110

using BOSS_B110::CMonsB110;

inline constexpr int32_t kMonsB110TypeId = 0x10000C;
// Registers "CMonsB110" with the factory.
void InstallBossB110(MonsterClassRegistrar registrar);
