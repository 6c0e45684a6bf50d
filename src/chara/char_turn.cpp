#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "model/node.h"
#include "table/object_set.h"

namespace {


const char* CurrentMotionName(CCharMgr* chr) {
  const ObjectSetRow* row = CharObjectSetRow(chr);
  const int32_t id = chr->m_anim[0].currentMotion;
  if (!row || !row->animations || id < 0 || id >= row->animationCount) return "";
  return row->animations[id].name;
}

}  // namespace

float WrapTurn(float a) {
  if (!std::isfinite(a)) return 0.0f;
  // Far-out angles would never come down by single turns in float steps.
  if (std::fabs(a) > 64.0f) a = std::fmod(a, kTwoPi);
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

void TurnToMoveDir(CCharMgr* chr) {
  const float x = chr->m_moveInput.x, y = chr->m_moveInput.y;
  if (std::fabs(x) + std::fabs(y) < 0.00001f) return;
  float a;
  if (std::fabs(y) >= 0.0001f) {
    a = std::atan(x / y);
    if (y < 0.0f) a += x >= 0.0f ? kPi : -kPi;
  } else {
    a = std::atan2(x, y);
  }
  float d = WrapTurn(a + kPi - chr->m_yaw);
  const float limit = chr->m_turnSpeed * chr->m_turnRate * chr->m_frameFactor;
  if (std::fabs(d) > limit) d = d < 0.0f ? -limit : limit;
  const float theta = chr->m_yaw + d;
  const float r = std::sqrt(x * x + y * y);
  chr->m_moveInput = Vec4{-r * std::sin(theta), -r * std::cos(theta), 0.0f, 0.0f};
}

FaceTurn FaceToward(CCharMgr* chr, float dx, float dy, float t) {
  const float f = WrapTurn(SafeAtan2(dx, dy) + kPi - chr->m_yaw);
  const float e = chr->m_yaw + f * t;
  chr->m_yawGoal = chr->m_yaw = e;
  return FaceTurn{e, f};
}

bool CCharMgr::StopMoveUnlessLocomotion() {
  const char* name = CurrentMotionName(this);
  if (std::strncmp(name, "ANI_ATK", 7) == 0) return false;
  static constexpr const char* kLocomotion[] = {
      "ANI_RUN",  "ANI_RUN_R",  "ANI_RUN_L",  "ANI_RUN_B",      "ANI_WALK", "ANI_WALK_R",   "ANI_WALK_L",
      "ANI_WALK_B", "ANI_JUMP_START", "ANI_JUMP", "ANI_WAIT", "ANI_ROTATE_R", "ANI_ROTATE_L"};
  for (const char* m : kLocomotion)
    if (std::strcmp(name, m) == 0) return false;
  if (ClassQueryB() != 0) return false;
  m_yawGoal = m_yaw;
  m_moveInput = Vec4{};
  return true;
}

void CCharMgr::UpdateModelLight() {
  const CharModelHooks& h = GetCharaArea().modelHooks;
  Vec4 p = m_pos;
  if (m_headNode) p = Vec4{m_headNode->m_worldmatrix.m[12], m_headNode->m_worldmatrix.m[13],
                           m_headNode->m_worldmatrix.m[14], 1.0f};
  Vec4 c = h.sceneLightColour;
  if (h.sumCharaLights) h.sumCharaLights(&p, &c);
  const Vec4* pair = h.sceneLightPairs[(m_objFlags & kCharObjFlagFirstLight) ? 0 : 1];
  if (m_lightDirA.x == 0.0f && m_lightDirA.y == 0.0f && m_lightDirA.z == 0.0f) {
    m_lightColor = c;
  } else {
    m_lightColor.x += (c.x - m_lightColor.x) * 0.2f;
    m_lightColor.y += (c.y - m_lightColor.y) * 0.2f;
    m_lightColor.z += (c.z - m_lightColor.z) * 0.2f;
    m_lightColor.w += (c.w - m_lightColor.w) * 0.2f;
  }
  m_lightDirA = pair[0];
  m_lightDirB = pair[1];
  Vec3Normalize(&m_lightDirA);
  Vec3Normalize(&m_lightDirB);
}
