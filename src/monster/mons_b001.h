// Boss B001: a family Y boss of an enclosed arena. It measures the free space around it with
// four long map rays each think step, prefers attacks that fit, queues an escape from the
// nearest wall at low HP, turns eight laser emitters toward its target every frame and steers
// the gameplay camera's base pitch and look heights while it is the registered boss.
#pragma once
#include <cstdint>

#include "monster/boss_y_think.h"

class CArrangeBase;
class CNode;

namespace BOSS_B001 {

inline constexpr int32_t kB001Lasers = 8;
inline constexpr int32_t kB001Actions = 19;

// The four wall distances of a think step: horizontal squared distances to the first map hit
// ahead, behind, at target angle +pi/2 and -pi/2 (1e8 without a hit).
struct B001Space {
  float ahead, behind, sidePlus, sideMinus;
};

// A camera request of the boss's motion scripts: time in frames (above 0: new), base pitch in
// degrees and the two look heights.
class CMonsB001 : public CBossSAI_Y {
 public:
  CMonsB001();
  ~CMonsB001() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void GetAimPoint(Vec4* out) override { CCharMgr::GetAimPoint(out); }
  void PreStep() override;
  int32_t Die() override { return CBossSAI_Y::Die(); }
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // The four ray distances from the boss's position raised by 5.
  B001Space B001MeasureSpace();
  // Turns each found laser node's override matrix a step toward the target.
  void B001AimLasers();
  // The camera steering of the update step.

  CNode* m_laserNodes[kB001Lasers] = {};
  Matrix44 m_laserMatrices[kB001Lasers] = {};
  int32_t* m_actWord2 = nullptr;
  BossActState m_act{};
  uint8_t m_rageQueued = 0;
  BossCameraSteer m_camera{};
};

}  // namespace BOSS_B001

using BOSS_B001::CMonsB001;

CArrangeBase* CreateMonsB001();
