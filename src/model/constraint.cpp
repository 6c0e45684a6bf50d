// Node constraints: creation, target resolution, list ordering and evaluation.
#include "model/constraint.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace {

int32_t DataBytes(int32_t type) {
  switch (type) {
    case kConstrainAim:
    case kConstrainParent:
      return 32;
    case kConstrainColor:
    case kConstrainColorAdd:
      return 4;
    default:
      return 16;
  }
}

CNode* FindTarget(CNode* root, const char* name) {
  int32_t counter = 0;
  if (name[0] == '@') return root->FindNodePrefix(name + 1, &counter);
  return root->FindNode(name, &counter);
}

template <typename F>
void ForSubtree(CNode* n, F&& f) {
  f(n);
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) ForSubtree(n->m_children[i], f);
}

// The offset rotation of Euler data: angles negated, in the node's rotation order.
Vec4 OffsetRotation(const CNode* n, const Vec4& angles) {
  const int32_t type = n->m_animat ? n->m_animat->tracks[kTrackRot].rottype : 2;
  const Vec4 negated{-angles.x, -angles.y, -angles.z, 0.0f};
  Vec4 q;
  EulerToQuat(&q, &negated, type);
  return q;
}

// The quaternion whose matrix turns row vectors by angle about axis (right-handed).
Vec4 TurnQuat(const Vec4& axis, float angle) {
  Vec4 q;
  QuatFromAxisAngle(&q, &axis, -angle);
  return q;
}

float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float ClampedAcos(float d) { return std::acos(d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d)); }

Vec4 Rotated(const Vec4& v, const Vec4& q) {
  Matrix44 m;
  QuatToMatrix(&m, &q);
  Vec4 out;
  const Vec4 p{v.x, v.y, v.z, 0.0f};
  Vec3TransformPoint(&out, &p, &m);
  return out;
}

// The rotation that turns the aim axis a onto d: about r first, then about a x r.
Vec4 AimRotation(const Vec4& a, const Vec4& d) {
  Vec4 r{0.0f, 0.0f, 1.0f, 0.0f};
  if (std::fabs(a.z) >= 0.999f) r = Vec4{a.z > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f, 0.0f};
  // Both directions projected on the plane normal to r; the turn between them about r.
  Vec4 pa{a.x - Dot(a, r) * r.x, a.y - Dot(a, r) * r.y, a.z - Dot(a, r) * r.z, 0.0f};
  Vec4 pd{d.x - Dot(d, r) * r.x, d.y - Dot(d, r) * r.y, d.z - Dot(d, r) * r.z, 0.0f};
  Vec3Normalize(&pa);
  Vec3Normalize(&pd);
  Vec4 q1{0.0f, 0.0f, 0.0f, 1.0f};
  if (Vec3Length(&pa) > 0.0f && Vec3Length(&pd) > 0.0f) {
    Vec4 c;
    Vec3Cross(&c, &pa, &pd);
    float angle = ClampedAcos(Dot(pa, pd));
    if (Dot(c, r) < 0.0f) angle = -angle;
    q1 = TurnQuat(r, angle);
  }
  const Vec4 a1 = Rotated(a, q1);
  Vec4 axis;
  Vec3Cross(&axis, &a1, &r);
  Vec3Normalize(&axis);
  Vec4 q2{0.0f, 0.0f, 0.0f, 1.0f};
  if (Vec3Length(&axis) > 0.0f) {
    Vec4 c;
    Vec3Cross(&c, &a1, &d);
    float angle = ClampedAcos(Dot(a1, d));
    if (Dot(c, axis) < 0.0f) angle = -angle;
    q2 = TurnQuat(axis, angle);
  }
  Vec4 q;
  QuatMultiply(&q, &q2, &q1);
  return q;
}

float ColorMode(int32_t mode, float c, float t, float w) {
  float r;
  switch (mode) {
    case 1: r = c + w * t; break;
    case 2: r = c - w * t; break;
    case 3: r = c * ((t - 1.0f) * w + 1.0f); break;
    case 4: r = ((1.0f - c) * (1.0f - t) - c) * w + c; break;
    default: r = c + (t - c) * w; break;
  }
  return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void ReportNan(const Vec4& v) {
  const float* f = &v.x;
  for (int32_t k = 0; k < 3; ++k)
    if (std::isnan(f[k])) ErrorLog("nan");
}

}  // namespace

void SetConstrainData(CNodeConstrain* constrain, int32_t type, const void* data) {
  if (!constrain) return;
  if (type != constrain->m_eType) ErrorLog("SetConstrainData(): m_eType is not type.\n");
  if (type < kConstrainPosition || type > kConstrainColorAdd) {
    ErrorLog("SetConstrainData(): type error.\n");
    return;
  }
  const int32_t bytes = DataBytes(type);
  std::memset(constrain->m_data, 0, sizeof(constrain->m_data));
  if (data) std::memcpy(constrain->m_data, data, static_cast<size_t>(bytes));
}

int32_t CNode::SetConstrain(const char* target, int32_t type) {
  if (!m_constrain) {
    m_constrain = static_cast<CNodeConstrain*>(MemAlloc(sizeof(CNodeConstrain)));
    if (!m_constrain) return 0;
  }
  std::memset(static_cast<void*>(m_constrain), 0, sizeof(*m_constrain));
  m_constrain->m_weight = 1.0f;
  if (target) std::snprintf(m_constrain->m_target, kConstrainNameBytes, "%s", target);
  m_constrain->m_eType = type;
  return 1;
}

int32_t CNode::DeleteConstrain() {
  if (!m_constrain) return 0;
  MemFree(m_constrain);
  m_constrain = nullptr;
  return 1;
}

void CNode::ResolveAttach(CNode* searchRoot) {
  if (!searchRoot) searchRoot = this;
  ForSubtree(this, [searchRoot](CNode* n) {
    if (!n->m_constrain) return;
    CNode* target = FindTarget(searchRoot, n->m_constrain->m_target);
    if (target)
      n->m_constrain->m_node = target;
    else
      n->DeleteConstrain();
  });
}

CNode* CNode::FindConstrainer(const CNode* node) {
  if (!node) return nullptr;
  if (m_constrain && (m_constrain->m_node == node || std::strcmp(m_constrain->m_target, node->m_name) == 0))
    return this;
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i])
      if (CNode* found = m_children[i]->FindConstrainer(node)) return found;
  return nullptr;
}

void CNode::OrderConstraints() {
  if (!m_nodelist) return;
  CNode** list = m_nodelist;
  const int32_t n = m_nodelistcount;
  // Constraints that point at each other would send their runs to the end by turns for ever:
  // once every entry from j on has been moved past without progress, the node at j is dropped.
  int32_t movesHere = 0;
  for (int32_t j = 0; j < n;) {
    CNode* node = list[j];
    if (!node || !node->m_constrain) {
      ++j;
      movesHere = 0;
      continue;
    }
    if (movesHere > n - j) {
      node->DeleteConstrain();
      ++j;
      movesHere = 0;
      continue;
    }
    const CNode* target = node->m_constrain->m_node;
    bool before = false;
    for (int32_t i = 0; i < j && target; ++i)
      if (list[i] == target) before = true;
    if (before) {
      ++j;
      movesHere = 0;
      continue;
    }
    int32_t k = j;
    while (k + 1 < n && list[k + 1] && list[k + 1]->IsUnder(node)) ++k;
    if (k == n - 1) {
      node->DeleteConstrain();
      ++j;
      movesHere = 0;
      continue;
    }
    const int32_t run = k - j + 1;
    CNode* moved[64];
    CNode** buffer = run <= 64 ? moved : static_cast<CNode**>(MemAlloc(sizeof(CNode*) * static_cast<size_t>(run)));
    if (!buffer) {
      node->DeleteConstrain();
      ++j;
      continue;
    }
    std::memcpy(static_cast<void*>(buffer), list + j, sizeof(CNode*) * static_cast<size_t>(run));
    std::memmove(static_cast<void*>(list + j), list + k + 1, sizeof(CNode*) * static_cast<size_t>(n - k - 1));
    std::memcpy(static_cast<void*>(list + n - run), buffer, sizeof(CNode*) * static_cast<size_t>(run));
    if (buffer != moved) MemFree(buffer);
    ++movesHere;
  }
}

void CNode::ApplyConstrain() {
  CNodeConstrain* c = m_constrain;
  if (!c || !c->m_node) return;
  const int32_t type = c->m_eType;
  if (type < kConstrainPosition || type > kConstrainColorAdd) return;
  const CNode* target = c->m_node;
  const float w = c->m_weight;
  if (type == kConstrainColor || type == kConstrainColorAdd) {
    int32_t mode;
    std::memcpy(&mode, c->m_data, 4);
    Vec4& own = type == kConstrainColor ? m_color : m_coloradd;
    const Vec4& other = type == kConstrainColor ? target->m_color : target->m_coloradd;
    own.x = ColorMode(mode, own.x, other.x, w);
    own.y = ColorMode(mode, own.y, other.y, w);
    own.z = ColorMode(mode, own.z, other.z, w);
    own.w = ColorMode(mode, own.w, other.w, w);
    return;
  }
  Vec4 s, q, p, st, qt, pt;
  MatrixDecompose(&m_worldmatrix, &s, &q, &p);
  MatrixDecompose(&target->m_worldmatrix, &st, &qt, &pt);
  const Vec4& d0 = *c->Data0();
  const Vec4& d1 = *c->Data1();
  switch (type) {
    case kConstrainPosition:
      p.x += (pt.x + d0.x - p.x) * w;
      p.y += (pt.y + d0.y - p.y) * w;
      p.z += (pt.z + d0.z - p.z) * w;
      ReportNan(p);
      break;
    case kConstrainAim: {
      Vec4 d{pt.x - p.x, pt.y - p.y, pt.z - p.z, 0.0f};
      Vec3Normalize(&d);
      Vec4 a{d1.x, d1.y, d1.z, 0.0f};
      Vec3Normalize(&a);
      const Vec4 aim = AimRotation(a, d);
      const Vec4 offset = OffsetRotation(this, d0);
      Vec4 full;
      QuatMultiply(&full, &offset, &aim);
      Vec4 out;
      QuatSlerp(&out, &q, &full, w);
      q = out;
      break;
    }
    case kConstrainOrient: {
      const Vec4 offset = OffsetRotation(this, d0);
      Vec4 o;
      QuatMultiply(&o, &offset, &qt);
      q.x += (o.x - q.x) * w;
      q.y += (o.y - q.y) * w;
      q.z += (o.z - q.z) * w;
      q.w += (o.w - q.w) * w;
      QuatNormalize(&q);
      break;
    }
    case kConstrainScale:
      s.x += (st.x * d0.x - s.x) * w;
      s.y += (st.y * d0.y - s.y) * w;
      s.z += (st.z * d0.z - s.z) * w;
      s.w += (st.w * d0.w - s.w) * w;
      ReportNan(s);
      break;
    case kConstrainParent: {
      const Vec4 local{d0.x * st.x, d0.y * st.y, d0.z * st.z, 0.0f};
      const Vec4 moved = Rotated(local, qt);
      p.x += (pt.x + moved.x - p.x) * w;
      p.y += (pt.y + moved.y - p.y) * w;
      p.z += (pt.z + moved.z - p.z) * w;
      ReportNan(p);
      const Vec4 offset = OffsetRotation(this, d1);
      Vec4 aim;
      QuatMultiply(&aim, &offset, &qt);
      Vec4 out;
      QuatSlerp(&out, &q, &aim, w);
      q = out;
      break;
    }
    default:
      break;
  }
  QuatToMatrix(&m_worldmatrix, &q);
  const float f[3] = {s.x, s.y, s.z};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t k = 0; k < 3; ++k) m_worldmatrix.m[4 * r + k] *= f[r];
  m_worldmatrix.m[12] = p.x;
  m_worldmatrix.m[13] = p.y;
  m_worldmatrix.m[14] = p.z;
}
