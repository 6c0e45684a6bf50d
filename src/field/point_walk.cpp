#include "field/point_walk.h"

#include <algorithm>
#include <cmath>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/motion_play.h"

namespace {

void SaveFacingOnce(CCharMgr* w, const Vec4& d) {
  if (w->m_useAltYaw) return;
  w->m_yawTarget = w->m_yaw;
  w->m_useAltYaw = 1;
  w->m_yaw = w->m_yawGoal = FacingOf(d.x, d.y);
}

void PlayWalkMotion(CCharMgr* w, float speed) {
  w->RequestMainMotionByName(IsRunSpeed(w, speed) ? "ANI_RUN" : "ANI_WALK", -1, 1);
}

}  // namespace

Vec4 WalkUnit(Vec4 v) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (n == 0.0f) return Vec4{};
  return Vec4{v.x / n, v.y / n, v.z / n, 0.0f};
}

float HeightEase(float p, int32_t easing) {
  if (easing == 2) return (1.0f - std::cos(kPi * p)) * 0.5f;
  if (easing == 4) return std::sin(p * kPi * 0.5f);
  return p;
}

float FacingOf(float x, float y) { return SafeAtan2(x, y) + kPi; }

bool IsHeightFree(const CCharMgr* w) {
  return (w->m_flags & (kCharFlagFloating | kCharFlagHeld)) != 0 || (w->m_flags2 & kCharFlag2Hovering) != 0;
}

bool WalkWithinRadius(const CCharMgr* w, const Vec4& target, float radius) {
  const float dx = w->m_pos.x - target.x, dy = w->m_pos.y - target.y;
  return dx * dx + dy * dy < radius * radius;
}

bool WalkOvershot(const CCharMgr* w, const Vec4& target) {
  const Vec4 a = WalkUnit(Vec4{target.x - w->m_prevPos.x, target.y - w->m_prevPos.y, target.z - w->m_prevPos.z, 0.0f});
  const Vec4 b = WalkUnit(Vec4{target.x - w->m_pos.x, target.y - w->m_pos.y, target.z - w->m_pos.z, 0.0f});
  return a.x * b.x + a.y * b.y + a.z * b.z <= 0.0f;
}

void WalkOn(CCharMgr* w, const Vec4& target, float speed, bool motion, bool instantFacing, float* timer) {
  const Vec4 d = WalkUnit(Vec4{target.x - w->m_pos.x, target.y - w->m_pos.y, target.z - w->m_pos.z, 0.0f});
  w->SetMoveVec(d.x, d.y, d.z);
  if (!instantFacing) {
    float blend = std::min(*timer / 150.0f, 1.0f);
    if (w->m_talkMark) {
      *timer = 0.1f;
      blend = 0.1f / 150.0f;
    }
    FaceToward(w, d.x, d.y, blend);
    TurnToMoveDir(w);
    w->m_speedMul = 1.5f * speed;
  } else {
    TurnToMoveDir(w);
    w->m_speedMul = 1.5f * speed;
    SaveFacingOnce(w, d);
  }
  if (motion) PlayWalkMotion(w, speed);
}

void WalkAlong(CCharMgr* w, const Vec4& dir, float speed, bool motion, bool instantFacing) {
  w->SetMoveVec(dir.x, dir.y, dir.z);
  TurnToMoveDir(w);
  w->m_speedMul = 1.5f * speed;
  if (instantFacing) SaveFacingOnce(w, dir);
  if (motion) PlayWalkMotion(w, speed);
}

void WalkEnd(CCharMgr* w, bool motion, bool instantFacing) {
  w->m_speedMul = w->m_speedMulDefault;
  if (motion) w->RequestMainMotionByName("ANI_WAIT", -1, 1);
  w->m_home = w->m_pos;
  if (!instantFacing) return;
  if (w->m_useAltYaw) {
    w->m_yaw = w->m_yawGoal = w->m_yawTarget;
    w->m_useAltYaw = 0;
  }
  w->m_moveInput = Vec4{};
  w->m_prevMoveInput = Vec4{};
  w->m_work.dashVelocity = Vec4{};
}
