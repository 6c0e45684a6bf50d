// Helpers shared by the matrix passes, the IK controllers and the tree queries.
#include <cmath>

#include "model/node.h"
#include "model/node_ik.h"
#include "model/node_lead_internal.h"
#include "model/node_matrix_internal.h"
#include "model/skin_bind.h"

namespace {

int32_t HistorySlot(float u) {
  const float c = std::ceil(u);
  if (!(c > 0.0f)) return 0;
  return c >= static_cast<float>(kNodeHistory - 1) ? kNodeHistory - 1 : static_cast<int32_t>(c);
}

bool NearOne(float v) { return v > 0.9999f && v < 1.0001f; }

}  // namespace

bool NodeAnimated(const CNode* n) { return ((n->m_flags & kNodeKeyAnimated) && n->m_animat) || n->m_matanim; }

Vec4 AxisLengths(const Matrix44& m) {
  Vec4 out{0.0f, 0.0f, 0.0f, 0.0f};
  float* f = &out.x;
  for (int32_t r = 0; r < 3; ++r) {
    const float* row = m.m + 4 * r;
    f[r] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
  }
  return out;
}

bool NearUnitScale(const Vec4& s) { return NearOne(s.x) && NearOne(s.y) && NearOne(s.z); }

void ApplyJointMatrix(Matrix44* m, const Matrix44& joint) {
  const float tx = m->m[12], ty = m->m[13], tz = m->m[14];
  m->m[12] = m->m[13] = m->m[14] = 0.0f;
  MatrixMultiply(m, m, &joint);
  m->m[12] = tx;
  m->m[13] = ty;
  m->m[14] = tz;
}

bool CompensateParentScale(const CNode* parent, Matrix44* p, float kept[3]) {
  kept[0] = kept[1] = kept[2] = 1.0f;
  if (!parent || !parent->m_isbone || !parent->m_skin) return false;
  const Vec4& s = parent->m_skin->m_axislen;
  if (NearUnitScale(s)) return false;
  const float f[3] = {s.x, s.y, s.z};
  for (int32_t r = 0; r < 3; ++r) {
    kept[r] = f[r];
    const float inv = f[r] != 0.0f ? 1.0f / f[r] : 0.0f;
    for (int32_t c = 0; c < 4; ++c) p->m[4 * r + c] *= inv;
  }
  return true;
}

float BoneLengthRatio(float target, float current) {
  if (std::fabs(target - current) < 0.001f) return 1.0f;
  if (current < 0.001f) return target >= 0.001f ? 0.0f : 1.0f;
  return target / current;
}

bool NodeSourceMatrix(CNode* n, float t, bool leadGate, Matrix44* out, bool useHints) {
  int32_t* const* hints = useHints ? n->m_trackhints.ptr : nullptr;
  const bool keyed = (n->m_flags & kNodeKeyAnimated) && n->m_animat;
  if (t >= 0.0f) {
    if (keyed) {
      NodePose pose;
      CNodeAnim::SamplePose(n->m_animat, t, &pose, hints);
      CNodeAnim::PoseMatrix(n->m_animat, out, &pose);
      return true;
    }
    if (n->m_matanim && n->m_matanimcount > 0) {
      const int32_t last = n->m_matanimcount - 1;
      const int32_t index = t >= static_cast<float>(n->m_matanimcount) ? last : static_cast<int32_t>(t);
      *out = n->m_matanim[index];
      return true;
    }
    return false;
  }
  const float u = -t - 1.0f;
  if (keyed && (!leadGate || n->m_leadframes > 0.0f)) {
    NodePose pose{n->m_leadpos, n->m_leadrot, n->m_leadscale};
    CNodeAnim::BlendToPose(n->m_animat, n->m_leadtarget, u, NodeLeadFrames(n->m_leadframes), nullptr, &pose, hints);
    CNodeAnim::PoseMatrix(n->m_animat, out, &pose);
    return true;
  }
  if (n->m_matrixhist) {
    *out = n->m_matrixhist[HistorySlot(u)];
    return true;
  }
  return false;
}

void SwingTipIntegrate(CNode* n, float threshold) {
  CNodeIK* ik = n->m_swing;
  if (!ik || n->m_childcount <= 0 || !n->m_children[0]) return;
  const Matrix44& cw = n->m_children[0]->m_worldmatrix;
  const Vec4 t{cw.m[12], cw.m[13], cw.m[14], 0.0f};
  const bool fixed = (n->m_flags & kNodeSwingFixed) != 0;
  if (t.x != ik->vecB.x || t.y != ik->vecB.y || t.z != ik->vecB.z) {
    const float follow = fixed ? 0.75f : ik->stiffness;
    const float gain = fixed ? 0.9f : ik->velocityGain;
    ik->vecB.x += follow * (t.x - ik->vecB.x);
    ik->vecB.y += follow * (t.y - ik->vecB.y);
    ik->vecB.z += follow * (t.z - ik->vecB.z);
    ik->vecB.w += follow * (t.w - ik->vecB.w);
    ik->vecA.x += gain * (t.x - ik->vecB.x);
    ik->vecA.y += gain * (t.y - ik->vecB.y);
    ik->vecA.z += gain * (t.z - ik->vecB.z);
    ik->vecA.w += gain * (t.w - ik->vecB.w);
  }
  const Vec4& v = ik->vecA;
  if (v.x * v.x + v.y * v.y + v.z * v.z > threshold) Vec4AddAssign(&ik->vecB, &ik->vecA);
  const float damping = fixed ? 0.95f : ik->damping;
  Vec4ScaleAssign(&ik->vecA, &damping);
  if (!(n->m_flags & kNodeSwingNoGravity)) ik->vecB.z -= fixed ? ik->gravity * 0.333f : ik->gravity;
}

void LocalWithOffset(const CNode* n, Matrix44* out) {
  *out = n->m_matrix;
  out->m[12] += n->m_offset.x;
  out->m[13] += n->m_offset.y;
  out->m[14] += n->m_offset.z;
}

void RotZ(Matrix44* m, float a) {
  MatrixIdentity(m);
  const float c = std::cos(a), s = std::sin(a);
  m->m[0] = c;
  m->m[1] = -s;
  m->m[4] = s;
  m->m[5] = c;
}
void RotX(Matrix44* m, float a) {
  MatrixIdentity(m);
  const float c = std::cos(a), s = std::sin(a);
  m->m[5] = c;
  m->m[6] = -s;
  m->m[9] = s;
  m->m[10] = c;
}
void RotY(Matrix44* m, float a) {
  MatrixIdentity(m);
  const float c = std::cos(a), s = std::sin(a);
  m->m[0] = c;
  m->m[2] = s;
  m->m[8] = -s;
  m->m[10] = c;
}

