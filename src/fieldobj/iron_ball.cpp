#include "fieldobj/iron_ball.h"

#include <cmath>
#include <cstring>

#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "fieldobj/gimmick_common.h"
#include "model/node.h"

namespace ironball {
namespace {

constexpr float kSampleStep = 0.17453295f;  // 10 degrees
constexpr float kStopSpeed = 0.01f;

float Length3(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec4 Unit3(const Vec4& v) {
  const float l = Length3(v);
  return l > 0.0f ? Vec4{v.x / l, v.y / l, v.z / l, 0.0f} : Vec4{};
}

// The ball's work value 30, float or integer: how much speed it keeps against friction.
float WorkValue30(CCharMgr* c) {
  ScriptValue v{};
  c->GetChrWork(&v, 30);
  return v.isFloat ? v.f : static_cast<float>(v.i);
}

}  // namespace
}  // namespace ironball

namespace ib = ironball;

void CIronBall::StartValues() {
  MatrixIdentity(&m_rollMatrix);
  m_rollQuat = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  m_ballVelocity = Vec4{};
  m_bounce = 0;
}

int32_t CIronBall::Reset() {
  const int32_t result = CBasicObj::Reset();
  StartValues();
  return result;
}

const char* CIronBall::ShownMotion() { return MainMotionName(this); }

bool CIronBall::SampleGround(const Vec4& top, const Vec4& bottom, Vec4* hit) {
  MapHitRecord record{};
  if (!MapSegmentTest(CurrentScene(), this, 3u, &top, &bottom, &record, 0, 0)) return false;
  *hit = record.point;
  return true;
}

Vec4 CIronBall::SlopeNormal(const Vec4& p) {
  const float r = Radius();
  Vec4 sum{};
  for (int32_t i = 0; i < kIronBallSamples; ++i) {
    const float a = static_cast<float>(i) * ib::kSampleStep;
    const float s = std::sin(a), c = std::cos(a);
    const Vec4 top{p.x - 0.75f * r * s, p.y + 0.75f * r * c, p.z + r, 0.0f};
    const Vec4 bottom{top.x, top.y, p.z - 2.0f * r, 0.0f};
    Vec4 g = bottom;
    if (!SampleGround(top, bottom, &g)) g = bottom;
    const Vec4 d = ib::Unit3(Vec4{g.x - p.x, g.y - p.y, g.z - p.z, 0.0f});
    const float ox = -s, oy = c;
    const Vec4 n = ib::Unit3(Vec4{-ox * d.z, -oy * d.z, ox * d.x + oy * d.y, 0.0f});
    sum.x += n.x, sum.y += n.y, sum.z += n.z;
  }
  return ib::Unit3(sum);
}

void CIronBall::SlopePush(const Vec4& p, float vz) {
  const Vec4 n = SlopeNormal(p);
  if (ib::Length3(n) == 0.0f || !(n.z > 0.0f)) return;
  float s = std::acos(std::fmin(n.z, 1.0f)) * kIronBallSlopeGain;
  if (m_bounce) {
    s *= vz * kIronBallBounceGain + 1.0f;
    m_bounce = 0;
  }
  const float k = std::sqrt(std::fmax(m_frameFactor, 0.0f)) * std::fmax(s, 0.0f);
  m_ballVelocity.x += n.x * k;
  m_ballVelocity.y += n.y * k;
}

Vec4 CIronBall::CapSpeed() {
  Vec4& v = m_ballVelocity;
  const float speed = ib::Length3(v);
  if (speed > kIronBallMaxSpeed) {
    const float f = kIronBallMaxSpeed / speed;
    v.x *= f, v.y *= f, v.z *= f, v.w *= f;
  }
  const float f = m_frameFactor * 0.2f;
  return Vec4{v.x * f, v.y * f, v.z * f, v.w * f};
}

void CIronBall::Friction(const Vec4& delta) {
  const float fs = m_frameFactor;
  float g = 1.0f;
  if (fs >= 0.0001f) {
    const float len = ib::Length3(delta);
    const float rise = len > 0.0f ? delta.z / len : 0.0f;
    g = std::fmin(std::fmax(1.0f - 0.1f * rise / fs, 0.0f), 2.0f);
  }
  const float f = ib::WorkValue30(this);
  const float m = ((1.0f - f) * std::sqrt(g) * 0.995f - 1.0f) * std::fmin(fs * fs, 4.0f) + 1.0f;
  m_ballVelocity.x *= m, m_ballVelocity.y *= m, m_ballVelocity.z *= m, m_ballVelocity.w *= m;
}

void CIronBall::StopOrRoll(const Vec4& delta) {
  Vec4& v = m_ballVelocity;
  if (std::fabs(v.x) <= ib::kStopSpeed && std::fabs(v.y) <= ib::kStopSpeed && std::fabs(v.z) <= ib::kStopSpeed) {
    v = Vec4{};
    return;
  }
  const float h = std::sqrt(delta.x * delta.x + delta.y * delta.y);
  if (!(h > 0.0f)) return;
  const Vec4 axis{-delta.y / h, delta.x / h, 0.0f, 0.0f};
  Vec4 q{}, rolled{};
  QuatFromAxisAngle(&q, &axis, -h / Radius());
  QuatMultiply(&rolled, &q, &m_rollQuat);
  QuatNormalize(&rolled);
  m_rollQuat = rolled;
  QuatToMatrix(&m_rollMatrix, &m_rollQuat);
}

void CIronBall::Land(bool wasOnGround, float vz) {
  if (!wasOnGround && m_onGround && vz < 0.0f) {
    m_vSpeed = vz * kIronBallBounce;
    m_bounce = 1;
  }
}

int32_t CIronBall::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (!std::strcmp(ShownMotion(), "ANI_STOP1")) return CBasicObj::Update(a, jobArg, forced);
  const Vec4 p0 = m_pos;
  const float vz = m_vSpeed;
  const bool wasOnGround = m_onGround != 0;
  if (wasOnGround) SlopePush(p0, vz);
  const Vec4 step = CapSpeed();
  m_moveInput.x += step.x, m_moveInput.y += step.y, m_moveInput.z += step.z, m_moveInput.w += step.w;
  const int32_t result = CBasicObj::Update(a, jobArg, forced);
  const Vec4 delta{m_pos.x - p0.x, m_pos.y - p0.y, m_pos.z - p0.z, m_pos.w - p0.w};
  // What collision took away or added.
  m_ballVelocity.x += delta.x - step.x;
  m_ballVelocity.y += delta.y - step.y;
  m_ballVelocity.w += delta.w - step.w;
  if (m_onGround) Friction(delta);
  StopOrRoll(delta);
  Land(wasOnGround, vz);
  return result;
}

int32_t CIronBall::Behave() {
  if (std::strcmp(ShownMotion(), "ANI_STOP1")) {
    const Vec4& v = m_ballVelocity;
    const bool fast = m_center && (v.x * v.x + v.y * v.y + v.z * v.z > 0.2f || std::fabs(m_vSpeed) > 0.05f);
    const char* want = fast ? "ANI_ATTACK" : "ANI_MOVE";
    if (std::strcmp(ShownMotion(), want)) SetMainMotionByName(want, -1, 1);
  }
  return CCharMgr::Behave();
}

void CIronBall::BuildWorldMatrix(Matrix44* out, const Vec4* pos, float yaw) {
  CCharMgr::BuildWorldMatrix(out, pos, yaw);
  m_modelMatrix = *out;
  // A model without a "center" node rolls without showing it; the ball still moves and bounces.
  if (!m_center && m_model) {
    int32_t counter = 0;
    if (CNode* node = m_model->FindNode("center", &counter)) {
      m_center = node;
      node->m_overridematrix = &m_rollMatrix;
      node->m_state |= kStateOverrideInner;
    }
  }
}

void CIronBall::OnObjectRemoved(CArrangeBase* object) {
  if (object == this && m_center) {
    m_center->m_state &= ~kStateOverrideInner;
    m_center->m_overridematrix = nullptr;
    m_center = nullptr;
  }
  CCharMgr::OnObjectRemoved(object);
}
