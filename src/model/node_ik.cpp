// IK controllers: swinging tips, two-bone limbs, aim chains and look-at, with their set-up
// and reset operations.
#include "model/node_ik.h"

#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_matrix_internal.h"

namespace {

constexpr float kQuarterTurn = 0.7853982f;
constexpr float kFixedMaxStep = 0.1121997f;
constexpr float kLookSpeedStep = 0.15f;
constexpr float kLookSpeedMax = 3.0f;
constexpr float kLookTurnRate = 0.12566371f;
constexpr float kLookSideRate = 0.03f;
constexpr int32_t kMaxPushRestarts = 4;

float Wrap(float a) {
  if (a > kPi) a -= kTwoPi;
  if (a < -kPi) a += kTwoPi;
  return a;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

Vec4 Position(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 0.0f}; }
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

// A world direction in the frame of m (its 3x3 inverse).
Vec4 InFrame(const Vec4& d, const Matrix44& m) {
  Matrix44 inv;
  MatrixInverseAffine(&inv, &m);
  return Vec4{d.x * inv.m[0] + d.y * inv.m[4] + d.z * inv.m[8], d.x * inv.m[1] + d.y * inv.m[5] + d.z * inv.m[9],
              d.x * inv.m[2] + d.y * inv.m[6] + d.z * inv.m[10], 0.0f};
}

// The first child's local matrix, joint-oriented when its state asks for it.
Matrix44 ChildLocal(const CNode* child) {
  Matrix44 c = child->m_matrix;
  if (child->m_state & kStateJoint) ApplyJointMatrix(&c, child->m_jointmatrix);
  return c;
}

Vec4 ChildPositionUnder(const CNode* child, const Matrix44& w) {
  const Matrix44 c = ChildLocal(child);
  Matrix44 world;
  MatrixMultiply(&c, &world, &w);
  return Position(world);
}

CNode* FirstChild(const CNode* n) { return n->m_childcount > 0 ? n->m_children[0] : nullptr; }

// Turns the node so that its first child points at target: about y within the y limits, then
// about z within the x limits, m_matrix = Rz x Ry x rest.
void AimAt(CNode* n, const Matrix44* parentWorld, const Vec4& target) {
  CNodeIK* ik = n->m_swing;
  CNode* child = FirstChild(n);
  if (!child) return;
  Matrix44 w;
  MatrixMultiply(&ik->rest, &w, parentWorld);
  Vec4 bone = InFrame(Sub(ChildPositionUnder(child, w), Position(w)), w);
  Vec4 aim = InFrame(Sub(target, Position(w)), w);
  const float a1 = Clamp(Wrap(SafeAtan2(aim.z, aim.x) - SafeAtan2(bone.z, bone.x)), ik->minAngle.y, ik->maxAngle.y);
  Matrix44 ry;
  RotY(&ry, a1);
  MatrixMultiply(&ry, &n->m_matrix, &ik->rest);
  MatrixMultiply(&n->m_matrix, &w, parentWorld);
  bone = InFrame(Sub(ChildPositionUnder(child, w), Position(w)), w);
  aim = InFrame(Sub(target, Position(w)), w);
  const float a2 = Clamp(Wrap(SafeAtan2(bone.y, bone.x) - SafeAtan2(aim.y, aim.x)), ik->minAngle.x, ik->maxAngle.x);
  Matrix44 rz;
  RotZ(&rz, a2);
  MatrixMultiply(&rz, &n->m_matrix, &n->m_matrix);
}

void RestoreFromRest(CNode* n) {
  if (n->m_swing && n->m_swing->state != 0) n->m_matrix = n->m_swing->rest;
}

void StepAimEnd(CNode* n) {
  CNodeIK* ik = n->m_swing;
  if (ik->state != 0) return;
  n->CaptureIKRest();
  ik->state = 1;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) n->m_matrix.m[4 * r + c] = r == c ? 1.0f : 0.0f;
}

void StepAim(CNode* n, const Matrix44* parentWorld) {
  CNodeIK* ik = n->m_swing;
  CNode* child = FirstChild(n);
  if (!child) return;
  if (ik->state == 0) {
    n->CaptureIKRest();
    ik->state = 1;
    if ((child->m_flags & kNodeAimEnd) && child->m_swing && child->m_swing->state != 0) {
      child->m_matrix = child->m_swing->rest;
      child->m_swing->state = 0;
    }
    child->m_flags |= kNodeAimEnd;
    child->CreateIK();
    return;
  }
  if (!n->m_parent || !n->m_parent->m_swing) return;
  AimAt(n, parentWorld, n->m_parent->m_swing->vecA);
}

// The elbow point of a two-bone limb reaching for t from h; the target itself when it is out
// of reach or no elbow fits.
Vec4 ElbowPoint(const CNode* n, const Vec4& h, const Vec4& t, float r1, float r2) {
  const Vec4 d = Sub(t, h);
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) >= r1 + r2) return t;
  const float q = d.x * d.x + d.y * d.y;
  const float z = r2 * r2 - r1 * r1;
  const float disc = (2.0f * r1 * r1 + 2.0f * r2 * r2) * q - q * q - z * z;
  if (q < 1e-15f || disc < -1e-15f) return t;
  const float along = 0.5f - z * 0.5f / q;
  const float mx = h.x + along * d.x, my = h.y + along * d.y;
  const float s = disc < 1e-15f ? 0.0f : 0.5f / q * std::sqrt(disc);
  Vec4 c[2] = {{mx - s * d.y, my + s * d.x, 0.0f, 0.0f}, {mx + s * d.y, my - s * d.x, 0.0f, 0.0f}};
  float radicand[2];
  for (int32_t i = 0; i < 2; ++i) {
    const float hx = c[i].x - h.x, hy = c[i].y - h.y;
    radicand[i] = r1 * r1 - (hx * hx + hy * hy);
    if (std::fabs(radicand[i]) < 0.01f) radicand[i] = 0.0f;
    c[i].z = h.z + (radicand[i] >= 0.0f ? std::sqrt(radicand[i]) : 0.0f);
  }
  // Neither candidate reaches as high as the first bone allows: no elbow fits.
  if (radicand[0] < 0.0f && radicand[1] < 0.0f) return t;
  bool second = radicand[0] < 0.0f;
  if (!second && radicand[1] >= 0.0f) {
    const CNode* child = FirstChild(n);
    const Vec4 now = Position(child->m_worldmatrix);
    const Vec4 e0 = Sub(c[0], now), e1 = Sub(c[1], now);
    second = e0.x * e0.x + e0.y * e0.y + e0.z * e0.z > e1.x * e1.x + e1.y * e1.y + e1.z * e1.z;
  }
  return c[second ? 1 : 0];
}

float TranslationLength(const Matrix44& m) { return std::sqrt(m.m[12] * m.m[12] + m.m[13] * m.m[13] + m.m[14] * m.m[14]); }

void StepTwoBone(CNode* n, const Matrix44* parentWorld) {
  CNodeIK* ik = n->m_swing;
  CNode* child = FirstChild(n);
  if (!child || !FirstChild(child)) return;
  if (ik->state == 0) {
    child->CreateIK();
    if ((child->m_flags & kNodeAim) && child->m_swing && child->m_swing->state != 0) {
      child->m_matrix = child->m_swing->rest;
      child->m_swing->state = 0;
    }
    child->m_flags |= kNodeAim;
    n->CaptureIKRest();
    ik->state = 1;
    ik->vecC.x = TranslationLength(child->m_matrix);
    ik->vecC.y = TranslationLength(FirstChild(child)->m_matrix);
    ik->vecA = Vec4{100.0f, 100.0f, 100.0f, ik->vecA.w};
    return;
  }
  Matrix44 w;
  MatrixMultiply(&ik->rest, &w, parentWorld);
  const Vec4 elbow = ElbowPoint(n, Position(w), ik->vecA, ik->vecC.x, ik->vecC.y);
  AimAt(n, parentWorld, elbow);
}

void SetUpFollower(CNode* n, const Matrix44* parentWorld) {
  CNodeIK* ik = n->m_swing;
  Matrix44 w;
  MatrixMultiply(&n->m_restmatrix, &w, parentWorld);
  ik->vecB = Position(w);
  n->CaptureIKRest();
  ik->state = 1;
  ik->vecA = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  ik->vecC = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
}

int32_t StepSwing(CNode* n, const Matrix44* parentWorld) {
  CNodeIK* ik = n->m_swing;
  CNode* child = FirstChild(n);
  if (!child) return 0;
  if (ik->state == 0) {
    SetUpFollower(n, parentWorld);
    return 0;
  }
  const bool fixed = (n->m_flags & kNodeSwingFixed) != 0;
  const float step = fixed ? kFixedMaxStep : ik->maxStep;
  Matrix44 frame;
  MatrixMultiply(&ik->rest, &frame, parentWorld);
  ik->vecC.x *= 0.5f;
  ik->vecC.y *= 0.5f;
  ik->vecC.z *= 0.5f;
  ik->vecC.w *= 0.5f;
  int32_t result = 0;
  int32_t pushes = 0;
  bool again = true;
  while (again) {
    again = false;
    Matrix44 local = n->m_matrix;
    if (n->m_state & kStateJoint) ApplyJointMatrix(&local, n->m_jointmatrix);
    Matrix44 w;
    MatrixMultiply(&local, &w, parentWorld);
    const Vec4 bone = InFrame(Sub(ChildPositionUnder(child, w), Position(w)), frame);
    const Vec4 aim = InFrame(Sub(ik->vecB, Position(w)), frame);
    float a1 = Wrap(SafeAtan2(aim.z, aim.x) - SafeAtan2(bone.z, bone.x));
    a1 = Clamp(Clamp(a1, -step, step) + ik->vecC.y, ik->minAngle.y, ik->maxAngle.y);
    // Both directions turned about y into the x-y plane.
    const float bx = std::sqrt(bone.x * bone.x + bone.z * bone.z);
    const float ax = std::sqrt(aim.x * aim.x + aim.z * aim.z);
    float a2 = Wrap(SafeAtan2(bone.y, bx) - SafeAtan2(aim.y, ax));
    if (ik->bendSign == 1) a2 = -a2;
    a2 = Clamp(Clamp(a2, -step, step) + ik->vecC.z, ik->minAngle.z, ik->maxAngle.z);
    Matrix44 ry, rz;
    RotY(&ry, a1);
    RotZ(&rz, a2);
    MatrixMultiply(&ry, &n->m_matrix, &ik->rest);
    MatrixMultiply(&rz, &n->m_matrix, &n->m_matrix);
    if (a1 > -10000.0f && a1 < 10000.0f) ik->vecC.y = a1;
    if (a2 > -10000.0f && a2 < 10000.0f) ik->vecC.z = a2;

    const int32_t partners = ik->partnerCount < kIkPartners ? ik->partnerCount : kIkPartners;
    if (partners <= 0) break;
    Matrix44 moved;
    MatrixMultiply(&n->m_matrix, &moved, parentWorld);
    const Matrix44 childLocal = ChildLocal(child);
    Matrix44 tipWorld;
    MatrixMultiply(&childLocal, &tipWorld, &moved);
    Vec4 tip = Position(tipWorld);
    tip.w = 1.0f;
    for (int32_t p = 0; p < partners && !again; ++p) {
      const CNode* partner = ik->partners[p];
      if (!partner || !partner->m_swing || partner->m_swing->state == 0) continue;
      const CNodeIK* other = partner->m_swing;
      Vec4 away = Sub(tip, other->vecA);
      const float distance = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
      if (!(distance < partner->m_bsphere.w * 0.5f)) continue;
      Vec3Normalize(&away);
      ik->vecB.x = tip.x + 2.0f * away.x + 0.5f * other->vecC.x;
      ik->vecB.y = tip.y + 2.0f * away.y + 0.5f * other->vecC.y;
      ik->vecB.z = tip.z + 2.0f * away.z + 0.5f * other->vecC.z;
      ik->vecB.w = 3.0f * tip.w - 2.0f * other->vecA.w + 0.5f * other->vecC.w;
      result = 1;
      if (++pushes <= kMaxPushRestarts) again = true;
    }
  }
  return result;
}

void StepLookAt(CNode* n, const Matrix44* parentWorld, float time) {
  CNodeIK* ik = n->m_swing;
  if (ik->state == 0) SetUpFollower(n, parentWorld);
  n->m_matrix = ik->rest;
  Matrix44 animated;
  if (NodeSourceMatrix(n, time, true, &animated, true)) n->m_matrix = animated;
  float targetA = 0.0f, targetB = 0.0f;
  if (ik->state == 1) {
    Matrix44 w;
    MatrixMultiply(&n->m_matrix, &w, parentWorld);
    const Vec4 point = n->m_aimpoint ? *n->m_aimpoint : Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    const Vec4 local = InFrame(Sub(point, Position(w)), w);
    targetA = Wrap(-SafeAtan2(local.z, local.y));
    targetB = Wrap(SafeAtan2(local.x, local.y));
  } else if (ik->state != 2) {
    return;
  }
  if (targetA < ik->vecC.y) {
    ik->vecC.z = 0.0f;
    if (ik->vecA.y < kLookSpeedMax) ik->vecA.y += kLookSpeedStep;
    const float next = ik->vecC.y - ik->vecA.y * kLookTurnRate;
    ik->vecC.y = next > targetA ? next : targetA;
  } else if (targetA > ik->vecC.y) {
    ik->vecA.y = 0.0f;
    if (ik->vecC.z < kLookSpeedMax) ik->vecC.z += kLookSpeedStep;
    const float next = ik->vecC.y + ik->vecC.z * kLookTurnRate;
    ik->vecC.y = next < targetA ? next : targetA;
  } else {
    ik->vecA.y = 0.0f;
    ik->vecC.z = 0.0f;
  }
  ik->vecC.x += Clamp(targetB - ik->vecC.x, -kLookSideRate, kLookSideRate);
  // The turn acts on the orientation only; the node stays where its parent holds it.
  Matrix44 rx, rz;
  RotX(&rx, Clamp(ik->vecC.y, ik->minAngle.x, ik->maxAngle.x));
  RotZ(&rz, Clamp(ik->vecC.x, ik->minAngle.y, ik->maxAngle.y));
  const Vec4 keep = Position(n->m_matrix);
  MatrixMultiply(&n->m_matrix, &n->m_matrix, &rx);
  MatrixMultiply(&n->m_matrix, &n->m_matrix, &rz);
  n->m_matrix.m[12] = keep.x;
  n->m_matrix.m[13] = keep.y;
  n->m_matrix.m[14] = keep.z;
}

template <typename F>
void IkForSubtree(CNode* n, F&& f) {
  f(n);
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) IkForSubtree(n->m_children[i], f);
}

}  // namespace

CNodeIK* NewNodeIK() {
  auto* ik = static_cast<CNodeIK*>(MemAlloc(sizeof(CNodeIK)));
  if (!ik) return nullptr;
  std::memset(static_cast<void*>(ik), 0, sizeof(*ik));
  MatrixIdentity(&ik->rest);
  ik->minAngle = Vec4{-kQuarterTurn, -kQuarterTurn, -kQuarterTurn, 0.0f};
  ik->maxAngle = Vec4{kQuarterTurn, kQuarterTurn, kQuarterTurn, 0.0f};
  ik->stiffness = 0.65f;
  ik->velocityGain = 0.65f;
  ik->damping = 0.9f;
  ik->maxStep = 0.2617994f;
  ik->gravity = 0.075f;
  return ik;
}

int32_t CNode::CreateIK() {
  if (!m_swing) m_swing = NewNodeIK();
  return 1;
}

void CNode::CaptureIKRest() {
  if (!m_swing) return;
  m_swing->rest = m_restmatrix;
  const CNode* child = FirstChild(this);
  if (!child) return;
  Matrix44 b = m_restmatrix;
  if (m_state & kStateJoint) ApplyJointMatrix(&b, m_jointmatrix);
  Matrix44 c = child->m_restmatrix;
  if (child->m_state & kStateJoint) ApplyJointMatrix(&c, child->m_jointmatrix);
  Matrix44 cb;
  MatrixMultiply(&c, &cb, &b);
  Vec4 bone = Sub(Position(cb), Position(m_restmatrix));
  Vec4 axis{b.m[0], b.m[1], b.m[2], 0.0f};
  Vec3Normalize(&bone);
  Vec3Normalize(&axis);
  m_swing->bendSign = Vec3Dot(&bone, &axis) < 0.0f ? 1 : 0;
}

int32_t CNode::SolveIK(const Matrix44* parentWorld, float time) {
  if ((m_flags & kNodeLookAt) && !m_swing) CreateIK();
  if (!m_swing || !parentWorld) return 0;
  int32_t result = 0;
  if (m_flags & kNodeAimEnd) StepAimEnd(this);
  if (m_flags & kNodeAim) StepAim(this, parentWorld);
  if (m_flags & kNodeTwoBone) StepTwoBone(this, parentWorld);
  if (m_flags & kNodeSwingChain) result = StepSwing(this, parentWorld);
  if (m_flags & kNodeLookAt) StepLookAt(this, parentWorld, time);
  return result;
}

int32_t CNode::ResetIK() {
  IkForSubtree(this, [](CNode* n) {
    CNodeIK* ik = n->m_swing;
    if (!ik) return;
    const uint32_t controllers = kNodeSwingChain | kNodeTwoBone | kNodeLookAt;
    if (n->m_flags & controllers) RestoreFromRest(n);
    if (n->m_flags & (controllers | kNodeIkReset)) ik->state = 0;
    const uint32_t chain = (n->m_flags & kNodeAim) ? kNodeAim : ((n->m_flags & kNodeAimEnd) ? kNodeAimEnd : 0);
    if (chain) {
      n->m_flags &= ~chain;
      RestoreFromRest(n);
      ik->state = 0;
      n->DeleteIK();
    }
  });
  return 1;
}

int32_t CNode::ResetIKMotion() {
  IkForSubtree(this, [](CNode* n) {
    CNodeIK* ik = n->m_swing;
    if (!ik) return;
    ik->vecA = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    const CNode* child = FirstChild(n);
    ik->vecB = Position(child ? child->m_worldmatrix : n->m_worldmatrix);
    ik->vecC = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  });
  return 1;
}

int32_t CNode::EndTwoBoneIK() {
  if (!m_swing || !(m_flags & kNodeTwoBone)) return 1;
  RestoreFromRest(this);
  m_flags &= ~kNodeTwoBone;
  ResetIK();
  return 1;
}

int32_t CNode::DeleteIK() {
  if (!m_swing) return 1;
  if (m_flags & kNodeSwingChain) {
    RestoreFromRest(this);
    m_flags &= ~kNodeSwingChain;
  }
  EndTwoBoneIK();
  if (m_flags & kNodeIkReset) {
    m_flags &= ~kNodeIkReset;
    ResetIK();
  }
  if (m_flags & kNodeLookAt) {
    RestoreFromRest(this);
    m_flags &= ~kNodeLookAt;
  }
  MemFree(m_swing);
  m_swing = nullptr;
  return 1;
}
