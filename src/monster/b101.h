// Boss B101: a family Y boss that dissolves into 150 shards (the hidden state) and re-forms.
// Its motion scripts switch the state through the signal word; while hidden it fades out, the
// shards attack one by one and a different set of actions applies.
#pragma once
#include <cstdint>

#include "monster/b101_shards.h"
#include "monster/boss_y.h"
#include "monster/boss_y_think.h"
#include "monster/field_monsters.h"

namespace BOSS_B101 {

inline constexpr int32_t kB101Actions = 20;

// A camera request of the boss's motion scripts: time in frames (above 0: new), base pitch in
// degrees and the two look heights.
class CMonsB101 : public CBossSAI_Y {
 public:
  CMonsB101();
  ~CMonsB101() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void PreStep() override;
  void PostStep() override;
  float GetFadeAlpha() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // The work of a frame after the monster update: the state step and the four shard steps.
  void FrameStep();
  // Signals, fading and the shard release of one frame.
  void StateStep();
  // The mean end point of 36 map rays around the boss.
  void FindArenaCentre();
  // While this is the registered boss: the camera's base pitch and look heights ease toward the
  // saved values, or toward a script's request while it lasts.

  CNode* m_faceRoot = nullptr;
  CNode* m_brainL = nullptr;
  CNode* m_brainR = nullptr;
  LookAtJoint m_joints[2];  // "Bone_head", then "Bone_faceroot" toward the root
  Vec4 m_arenaCentre{};
  int32_t* m_lookMode;    // act word 2: 0 follow the target, 1 hold, 2 off
  int32_t* m_hiddenWord;  // act word 4: mirrors the hidden flag for the scripts
  float m_lookYaw = 0.0f;
  BossActState m_act{};
  int32_t m_actionsSinceChange = 0;
  uint8_t m_lowHpQueued = 0;
  uint8_t m_dispersed = 0;     // the hidden state: dissolved into its shards
  float m_formOpacity = 1.0f;  // 1 fully formed
  BossCameraSteer m_camera{};
  B101ShardState m_shards{};
};

}  // namespace BOSS_B101

// Registers the class with the factory's class registry.
void InstallB101(MonsterClassRegistrar registrar);
