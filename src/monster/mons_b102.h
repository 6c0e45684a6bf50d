// Boss B102: the simplest family Y boss. Eight actions, a head that follows the target with an
// eye offset, the camera steering while it is the registered boss, a forced fifth attack and a
// faster step once its HP runs low.
#pragma once
#include <cstdint>

#include "monster/boss_y_think.h"
#include "monster/field_monsters.h"

namespace BOSS_B102 {

inline constexpr int32_t kB102Actions = 8;
inline constexpr float kB102LowHpRatio = 0.51f;

// The camera values the boss steers, and a timed request of new goals.

class CMonsB102 : public CBossSAI_Y {
 public:
  CMonsB102();
  ~CMonsB102() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void GetAimPoint(Vec4* out) override { CCharMgr::GetAimPoint(out); }
  void PreStep() override;
  int32_t Die() override { return CBossSAI_Y::Die(); }
  void PostStep() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // The camera point lies inside one of the sub-parts' own shapes (flags 0x101), parts that take
  // almost no damage skipped; the boss's own shapes are not tested.
  bool CameraInPartShapes();
  // Moves the gameplay camera's base pitch and look heights toward the saved or requested goals.

  CNode* m_head = nullptr;
  CNode* m_headCover = nullptr;
  CNode* m_eye = nullptr;
  LookAtJoint m_joint{};
  int32_t* m_lookMode = nullptr;  // act word 2: 0 follow the target, 1 hold, 2 off
  float m_lookYaw = 0.0f;         // the head look-at's turn memory
  BossActState m_act{};
  uint8_t m_forcedOnce = 0;       // the first low-HP think forced the fifth attack
  BossCameraSteer m_camera{};
};

}  // namespace BOSS_B102

// Registers CMonsB102 with a class registry (the object factory's).
void InstallMonsB102(MonsterClassRegistrar registrar);
