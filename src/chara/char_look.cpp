#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "table/object_set.h"

namespace {


float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float Smooth(float out, float goal, float k) {
  const float v = (1.0f - k) * out + k * goal;
  return std::fabs(v) < 0.0005f ? 0.0f : v;
}

bool IsLeader(const CCharMgr* chr) {
  const GameContext* game = GetCharaArea().game;
  return game && game->objects->leader == chr;
}

}  // namespace

void CCharMgr::PostStep() {
  const CharModelHooks& h = GetCharaArea().modelHooks;
  CNode* head = m_lookNode;
  if (!head || h.lookOff) return;

  Vec4 point{};
  bool hasPoint = false;
  if (m_lookTarget) {
    point = *m_lookTarget;
    hasPoint = true;
  }
  if (h.lookFree) {
    if (IsLeader(this) && h.lookTarget) {
      h.lookTarget->GetBodyPoint(&point);
      hasPoint = true;
    } else if ((m_kind & 1) && m_target && (m_target->m_kind & 0xe)) {
      m_target->GetBodyPoint(&point);
      hasPoint = true;
    }
  }

  const float step = 0.1f * m_frameFactor;
  if (m_lookAmount < m_lookAmountGoal)
    m_lookAmount = std::fmin(m_lookAmount + step, m_lookAmountGoal);
  else if (m_lookAmount > m_lookAmountGoal)
    m_lookAmount = std::fmax(m_lookAmount - step, m_lookAmountGoal);

  if (m_lookRestart && !(GetCharaArea().moveHooks.contextState & 0x01u)) {
    m_eyeOffsetX = m_eyeOffsetY = 0.0f;
    m_lookWeight = 0.5f;
    m_lookBlend = 1.0f;
    m_lookBlendRate = 1.0f;
    m_lookRestart = 0;
  }

  const float facing = m_useAltYaw ? m_yawTarget : m_yaw;
  float d = 0.0f, c = 0.0f;
  bool looking = false;
  if (hasPoint) {
    const Matrix44& hw = head->m_worldmatrix;
    Vec4 dir{point.x - hw.m[12], point.y - hw.m[13], point.z - hw.m[14], 0.0f};
    Vec3Normalize(&dir);
    const float w = WrapTurn(SafeAtan2(dir.z, std::sqrt(dir.x * dir.x + dir.y * dir.y)));
    float b = WrapTurn(SafeAtan2(dir.x, dir.y) + kPi - facing);
    const float g = m_lookWeight * m_lookAmount;
    const float a = g > 0.5f && g <= 1.0f ? (1.0f - g) * 2.0f : 1.0f;
    if (a != m_lookBlend) m_lookBlend += (a - m_lookBlend) * m_lookBlendRate;
    const float blend = m_lookBlend;
    // Behind the head: keep turning the way the head already turns.
    if (m_lookYawOut * b < 0.0f) {
      const float lo = 0.2f * blend * m_lookYawMin - 2.5132744f;
      const float hi = 0.8f * kPi + 0.2f * blend * m_lookYawMax;
      if (b < lo || b > hi) b += m_lookYawOut >= b ? kTwoPi : -kTwoPi;
    }
    if (m_eyeNode) {
      ComputeEyeOffset(w, b, blend);
      UpdateEyeJitter();
    }
    d = Clamp(w, blend * m_lookPitchMin, blend * m_lookPitchMax);
    c = Clamp(b, blend * m_lookYawMin, blend * m_lookYawMax);
    looking = true;
  } else if (m_eyeNode) {
    ComputeEyeOffset(0.0f, 0.0f, 1.0f);
    UpdateEyeJitter();
  }

  const float s = h.frameStep;
  if (m_lookSmooth > 0.0f) {
    m_lookPitchOut = Smooth(m_lookPitchOut, d, std::fmin(m_lookSmooth * m_lookRatePitch * s, 1.0f));
    m_lookRollOut = Smooth(m_lookRollOut, m_lookRollIn, std::fmin(m_lookSmooth * m_lookRateRoll * s, 1.0f));
    m_lookYawOut = Smooth(m_lookYawOut, c, std::fmin(m_lookSmooth * m_lookRateYaw * s, 1.0f));
  } else {
    m_lookPitchOut = d;
    m_lookRollOut = m_lookRollIn;
    m_lookYawOut = c;
  }

  float pitch = m_lookPitchOut, yaw = m_lookYawOut;
  const float roll = m_lookRollOut;
  if (m_nodLength > 0 && m_nodTime < static_cast<float>(m_nodLength)) {
    bool offset = true;
    m_nodTime += s;
    if (m_nodTime >= static_cast<float>(m_nodLength)) {
      m_nodTime = 0.0f;
      if (m_nodCount < 2) {
        m_nodLength = m_nodCount = 0;
        offset = false;
      } else {
        m_nodCount -= 1;
      }
    }
    if (offset) {
      const float q = m_nodTime / static_cast<float>(m_nodLength);
      const float dd = 2.0f * q - 1.0f;
      if (m_nodShake)
        yaw += (dd < 0.0f ? -1.0f : dd > 0.0f ? 1.0f : 0.0f) * (0.5f - std::fabs(std::fabs(dd) - 0.5f)) * 0.69813f;
      else
        pitch -= (0.5f - std::fabs(0.5f - q)) * 0.34907f * 2.0f;
      looking = true;
    }
  }

  if (StatusValueToLevel(2, m_conditions.condTime[2]) > 2) return;

  if (looking || m_headQuat.x != 0.0f || m_headQuat.y != 0.0f || m_headQuat.z != 0.0f) {
    const float l = m_lookAmount;
    const Vec4 axis1{-std::cos(facing), std::sin(facing), 0.0f, 0.0f};
    const Vec4 axis2{std::sin(facing), std::cos(facing), 0.0f, 0.0f};
    const Vec4 axis3{0.0f, 0.0f, 1.0f, 0.0f};
    Vec4 q1, q2, q3, q21;
    QuatFromAxisAngle(&q1, &axis1, -l * pitch);
    QuatFromAxisAngle(&q2, &axis2, l * roll);
    QuatFromAxisAngle(&q3, &axis3, l * yaw);
    QuatMultiply(&q21, &q2, &q1);
    QuatMultiply(&m_headQuat, &q21, &q3);
    QuatToMatrix(&m_headMatrix, &m_headQuat);
    head->m_state |= kStateOverrideInner;
    head->m_overridematrix = &m_headMatrix;
    if (std::fabs(m_headQuat.x) + std::fabs(m_headQuat.y) + std::fabs(m_headQuat.z) >= 0.001f) return;
    m_headQuat.x = m_headQuat.y = m_headQuat.z = 0.0f;
  }
  m_headQuat.w = 1.0f;
  head->m_state &= ~kStateOverrideInner;
  head->m_overridematrix = nullptr;
}

float CCharMgr::ComputeEyeOffset(float w, float b, float blend) {
  float x = 0.0f, y = 0.0f;
  if (b > blend * m_lookYawMax && std::fabs(m_eyeLimitL) >= 0.001f)
    x = (b - blend * m_lookYawMax) / (kPi * std::fabs(m_eyeLimitL));
  else if (b < blend * m_lookYawMin && std::fabs(m_eyeLimitR) >= 0.001f)
    x = (std::fabs(blend * m_lookYawMin) - std::fabs(b)) / (kPi * std::fabs(m_eyeLimitR));
  if (w > blend * m_lookPitchMax && std::fabs(m_eyeLimitU) >= 0.001f)
    y = (w - blend * m_lookPitchMax) / (kPi * std::fabs(m_eyeLimitU));
  else if (w < blend * m_lookPitchMin && std::fabs(m_eyeLimitT) >= 0.001f)
    y = (std::fabs(blend * m_lookPitchMin) - std::fabs(w)) / (kPi * std::fabs(m_eyeLimitT));
  float r = m_lookWeight * m_lookAmount;
  r = r >= 0.5f ? 1.0f : 2.0f * r;
  m_eyeOffsetX = Clamp(x, -r, r);
  m_eyeOffsetY = Clamp(y, -r, r);
  return r;
}

void CCharMgr::UpdateEyeJitter() {
  const int32_t p = m_eyeJitterPeriod;
  if (p != 0) {
    const int32_t period = p > 1 ? p : 1;
    const int32_t phase = m_serial >= 0 ? m_serial % period : 0;
    if (PeriodCrossed(static_cast<int32_t>(std::floor(m_prevFrameCounter)), static_cast<int32_t>(std::floor(m_frameCounter)),
                      period, phase)) {
      m_eyeJitterX = hal::CrtRand() % 100 - 50;
      m_eyeJitterY = hal::CrtRand() % 100 - 50;
    }
  }
  m_eyeOffsetX = Clamp(m_eyeOffsetX + static_cast<float>(m_eyeJitterX) * m_eyeJitterScaleX * 0.02f, -1.0f, 1.0f);
  m_eyeOffsetY = Clamp(m_eyeOffsetY + static_cast<float>(m_eyeJitterY) * m_eyeJitterScaleY * 0.02f, -1.0f, 1.0f);
}

void LoadEyeLookLimits(CCharMgr* chr) {
  CNode* eye = chr->m_eyeNode;
  if (!eye || !eye->m_animat) {
    chr->m_eyeLimitR = chr->m_eyeLimitL = chr->m_eyeLimitT = chr->m_eyeLimitU = 0.0f;
    return;
  }
  const ObjectSetRow* row = CharObjectSetRow(chr);
  if (!row || !row->motionSets) return;
  struct {
    const char* name;
    float* out;
    bool useY;
  } const limits[] = {{"E_LOOKR_L", &chr->m_eyeLimitR, false},
                      {"E_LOOKL_L", &chr->m_eyeLimitL, false},
                      {"E_LOOKT_L", &chr->m_eyeLimitT, true},
                      {"E_LOOKU_L", &chr->m_eyeLimitU, true}};
  for (const auto& l : limits) {
    for (int32_t i = 0; i < row->motionSetCount; ++i) {
      const SMotionSet& m = row->motionSets[i];
      if (std::strcmp(m.name, l.name) != 0) continue;
      Vec4 value{};
      const CKeyTrack& track = eye->m_animat->tracks[kTrackPos];
      if (track.count > 0)
        track.SampleChannel((static_cast<float>(m.start) + static_cast<float>(m.end)) * 0.5f, &value, false, false,
                            nullptr);
      *l.out = l.useY ? value.y : value.x;
      break;
    }
  }
}
