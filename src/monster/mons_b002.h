// Boss B002: a family Y boss with six breakable weak points (its sub-parts 4 to 9). One point at
// a time is exposed; breaking it stuns the boss for a share of its stun limit and, after a short
// pause, another is exposed; with none left in play the boss is stunned fully and the points
// recover weaker. Two phases, lunges through queued combo steps, a minion throw, a limit on the
// damage taken while stunned, and an aim point that follows the locked-on weak point.
#pragma once
#include <cstdint>

#include "monster/boss_y_think.h"
#include "monster/field_monsters.h"

class SceneObject;

namespace BOSS_B002 {

inline constexpr int32_t kB002Actions = 22;
inline constexpr int32_t kB002WeakPoints = 6;
inline constexpr int32_t kB002FirstWeakPart = 4;  // weak point i is sub-part 4 + i
inline constexpr float kB002LowHpRatio = 0.6f;

class CMonsB002 : public CBossSAI_Y {
 public:
  CMonsB002();
  ~CMonsB002() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void GetAimPoint(Vec4* out) override;
  void PreStep() override { BossPreStepFade(this, true, false); }
  int32_t Die() override { return CBossSAI_Y::Die(); }
  void PostStep() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;
  bool UpdateHeadLookAt(LookAtJoint* joint, const Vec4* target, float turnOffset, float tiltOffset, bool enable,
                        bool hold, float* turnMemory, bool noTurn, float axisEase) override;

  // Weak points: breaks, stun shares, the pause and the recovery, once per AI tick.
  void WeakPoints();
  // Exposes a new point among those in play that were not exposed lately; nothing without one.
  void ChooseWeakPoint();
  // The exposed point is soft and reacts strongly; the others are armoured.
  void ApplyWeakPointDefence();
  // On the throw signal, revives a spent minion at the boss and throws it out.
  void ThrowMinion();
  void UpdateAimPoint();
  // The stun damage limit and the phase change, before the monster update.
  void StunDamageLimit();
  // The weak point's sub-part, null when the model lacks it.
  CCharMgr* WeakPart(int32_t i);
  int32_t ExposedPoint() const { return *m_exposed; }

  CNode* m_head = nullptr;
  CNode* m_sphere = nullptr;
  LookAtJoint m_neck{};
  LookAtJoint m_headJoint{};
  float m_lookYaw = 0.0f;
  Vec4 m_aim{};
  SceneObject* m_tracked = nullptr;
  // Act words: 10 look mode, 11 hit signal, 1 phase, 3-8 point i in play, 9 exposed point.
  int32_t* m_lookMode = nullptr;
  int32_t* m_hitSignal = nullptr;
  int32_t* m_phase = nullptr;
  int32_t* m_inPlay[kB002WeakPoints] = {};
  int32_t* m_exposed = nullptr;
  int32_t m_prevPoint = -1;
  int32_t m_prevPrevPoint = -1;
  float m_recordedHp[kB002WeakPoints] = {};
  float m_exposeTimer = 0.0f;
  uint8_t m_recovery = 0;  // the last point broke: the points recover when the swoon ends
  float m_hpSnapshot = 0.0f, m_hpFloor = 0.0f, m_drainRate = 0.0f;
  BossActState m_act{};
  uint8_t m_lowHp = 0;
  int32_t m_atk2Motion = -1;
  uint8_t m_missingLogged = 0;  // a model without its weak-point parts was reported
};

}  // namespace BOSS_B002

// Registers CMonsB002 with a class registry (the object factory's).
void InstallMonsB002(MonsterClassRegistrar registrar);
