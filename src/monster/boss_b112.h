// Boss B112: a single-body boss with eleven attack motions and a dive. It burrows, travels
// hidden and out of the targets at ten times its speed to the mean of the wall points a ring
// of rays finds, and surfaces there; a wall contact or a sphere touching the map starts a
// dive. Below half HP it is forced once into its seventh attack. Its camera framing follows
// the distance to the target, and a two-joint chain turns its spine and head.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

namespace BOSS_B112 {

inline constexpr int32_t kB112Actions = 17;
inline constexpr int32_t kB112ActionDive = 1;        // dive without motion (forced or queued)
inline constexpr int32_t kB112ActionApproach = 5;
inline constexpr int32_t kB112ActionAtk7 = 12;
inline constexpr int32_t kB112ActionDiveStart = 15;
inline constexpr int32_t kB112ActionSurface = 16;
// Action 9's reference point lies this far ahead of the body along its facing, in the ground
// plane; a target within kB112Atk4Reach of it (3D) allows the attack.
inline constexpr float kB112Atk4RefAhead = 7.0f;
inline constexpr float kB112Atk4Reach = 24.5f;
inline constexpr int32_t kB112HalfHpWork = 47;  // CHRWORK[47]: set once the forced attack has run

class CMonsB112 : public CBossSAI_M {
 public:
  CMonsB112();
  ~CMonsB112() override = default;

  int32_t Die() override;
  void PostStep() override;
  void SetupAfterLoad() override;  // SetupAI
  void Think() override;           // ChooseAction
  int32_t AITick() override;       // UpdateAI

  // The pieces of the per-step update.
  void DiveStep();
  void CameraStep();
  // The start of a dive: Burrowed set, its set-up to be done at the next step.
  void BeginDive();
  // The camera framing for the current target distance (distance, fov, pitch, height add).
  void Framing(float out[4]) const;
  // A sweep of the body radius from the body to a point dist away at yaw + angleOffset (0:
  // along the facing) is clear of the map.
  bool ProbeFree(float dist, float angleOffset);
  // A sphere at the body's position raised by lift touches the map (the contact kept).
  bool SphereTouches(float radius, float lift);

  int32_t m_actionDesire[kB112Actions] = {};     // ActionDesire
  float m_actionCooldown[kB112Actions] = {};     // ActionCooldown
  int32_t m_currentAction = 0;                   // CurrentAction
  int32_t m_previousAction = 0;                  // PreviousAction
  int32_t m_actionMoveCommand = 0;               // ActionMoveCommand
  LookAtJoint m_headChain[2];                    // HeadChain: "Bone_spine", "Bone_head"
  float m_lastLookYaw = 0.0f;                    // LastLookYaw
  int32_t m_hpStage = 0;                         // HPStage
  float m_wallTimer = 0.0f;                      // WallTimer, half-seconds
  uint8_t m_burrowed = 0;                        // Burrowed
  Vec4 m_contactPoint{};                         // ContactPoint
  Vec4 m_contactNormal{};                        // ContactNormal
  uint8_t m_burrowInit = 0;                      // BurrowInit
  float m_savedSpeed = 0.0f;                     // SavedSpeed
  uint8_t m_atk7Used = 0;                        // Atk7Used
  uint8_t m_camPending = 0;                      // CamPending
  float m_camTimer = 0.0f;                       // CamTimer, half-seconds
  MapRefRecord m_cameraPreset{};                 // CameraPreset
  // The per-choice wait and cooldown tables (they follow the level).
  int32_t m_waitTable[kB112Actions] = {};
  int32_t m_cooldownTable[kB112Actions] = {};
  int32_t m_gain[kB112Actions] = {};
  uint8_t m_enabled[kB112Actions] = {};
  int32_t m_sums[kB112Actions] = {};
};

}  // namespace BOSS_B112

using BOSS_B112::CMonsB112;

inline constexpr int32_t kMonsB112TypeId = 0x10006B;
// Registers "CMonsB112" with the factory.
void InstallBossB112(MonsterClassRegistrar registrar);
