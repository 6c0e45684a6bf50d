// Rest matrices, world matrices with bone-length correction, override matrices, camera-facing
// nodes and the swing tip step of the matrix pass.
#include <cmath>

#include "model/constraint.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "model/node_matrix_internal.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"

namespace {

float NodeMatrixTranslationLength(const Matrix44& m) { return std::sqrt(m.m[12] * m.m[12] + m.m[13] * m.m[13] + m.m[14] * m.m[14]); }

// Frame 0 of the node's animation, else of its matrix animation, else m_matrix.
void FrameZeroMatrix(CNode* n, Matrix44* out) {
  if ((n->m_flags & kNodeKeyAnimated) && n->m_animat) {
    NodePose pose;
    CNodeAnim::SamplePose(n->m_animat, 0.0f, &pose, nullptr);
    CNodeAnim::PoseMatrix(n->m_animat, out, &pose);
  } else if (n->m_matanim && n->m_matanimcount > 0) {
    *out = n->m_matanim[0];
  } else {
    *out = n->m_matrix;
  }
}

void SetupNode(CNode* n) {
  Matrix44 frame0;
  FrameZeroMatrix(n, &frame0);
  const Matrix44& rest = (n->m_isbone && (n->m_state & kStateOwnMatrix)) ? n->m_matrix : frame0;
  n->m_restmatrix = rest;
  MatrixDecompose(&n->m_restmatrix, &n->m_restscale, &n->m_restrot, &n->m_restpos);
  if (!n->m_isbone || !n->m_skin) return;
  CSkinBind* skin = n->m_skin;
  skin->m_restlen = NodeMatrixTranslationLength(n->m_restmatrix);
  skin->m_curlen = NodeMatrixTranslationLength(frame0);
  if (std::fabs(skin->m_curlen - skin->m_restlen) < 0.001f)
    n->m_unitscale |= 1;
  else
    n->m_unitscale &= static_cast<uint8_t>(~1u);
  if (skin->m_rootbone == n) skin->m_rootbone = nullptr;
  CNode* r = skin->m_rootbone;
  if (!r) return;
  Matrix44 identity, rootWorld, boneWorld, invRoot, m, invM;
  MatrixIdentity(&identity);
  r->GetWorldMatrix(&identity, 0.0f, &rootWorld, 1, 0);
  n->GetWorldMatrix(&identity, 0.0f, &boneWorld, 1, 0);
  MatrixInverseAffine(&invRoot, &rootWorld);
  MatrixMultiply(&boneWorld, &m, &invRoot);
  MatrixInverseAffine(&invM, &m);
  MatrixOrthonormalize(&skin->m_attachmatrix, &invM);
  skin->m_attachvalid = 1;
}

void SetupWalk(CNode* n) {
  SetupNode(n);
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) SetupWalk(n->m_children[i]);
}

void Set3x3(Matrix44* w, const Matrix44& m) {
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) w->m[4 * r + c] = m.m[4 * r + c];
}

void ScaleRows(Matrix44* w, const Vec4& l) {
  const float f[3] = {l.x, l.y, l.z};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) w->m[4 * r + c] *= f[r];
}

void BoneLocal(CNode* n, const Matrix44* p, Matrix44* pc, Matrix44* local) {
  float kept[3];
  *pc = *p;
  const bool compensated = CompensateParentScale(n->m_parent, pc, kept);
  CSkinBind* skin = n->m_skin;
  Vec4 axis{1.0f, 1.0f, 1.0f, 0.0f};
  if (NodeAnimated(n)) {
    const float h = (n->m_state & kStateOwnMatrix) ? std::sqrt(n->m_matrix.m[12] * n->m_matrix.m[12] +
                                                                n->m_matrix.m[13] * n->m_matrix.m[13] +
                                                                n->m_matrix.m[14] * n->m_matrix.m[14])
                                                   : (skin ? skin->m_curlen : 0.0f);
    const float k = BoneLengthRatio(skin ? skin->m_restlen : 0.0f, h);
    const bool held = ((n->m_flags & kNodeIkDriven) && !(n->m_state & kStateSwingHeld)) || !n->m_animat;
    if (held) {
      *local = n->m_matrix;
    } else {
      const NodePose pose{n->m_pos, n->m_rot, n->m_scale};
      CNodeAnim::PoseMatrix(n->m_animat, local, &pose);
      local->m[12] += n->m_offset.x;
      local->m[13] += n->m_offset.y;
      local->m[14] += n->m_offset.z;
    }
    axis = AxisLengths(*local);
    const float f = (k > 0.0f && k != 1.0f) ? k : 1.0f;
    for (int32_t c = 0; c < 3; ++c) local->m[12 + c] *= f * kept[c];
  } else if ((n->m_state & kStateIdentity) && n->m_offset.y == 0.0f) {
    MatrixIdentity(local);
  } else {
    LocalWithOffset(n, local);
    axis = AxisLengths(*local);
    if (compensated)
      for (int32_t c = 0; c < 3; ++c) local->m[12 + c] *= kept[0];
  }
  if (skin) skin->m_axislen = axis;
  if (n->m_state & kStateJoint) ApplyJointMatrix(local, n->m_jointmatrix);
}

}  // namespace

CNode* ConstraintCatchUp(CNode* node, CNode* target) {
  CNode* c = target;
  while (c->m_parent && !(c->m_parent->m_state & kStateFinal)) c = c->m_parent;
  if (!c->m_parent || node->IsUnder(c)) return nullptr;
  return c;
}

int32_t CNode::SetupMatrix(int32_t /*unused*/) {
  SetupWalk(this);
  return 1;
}

int32_t CNode::CalcMatrix(const Matrix44* base, const Matrix44* view) {
  Matrix44 identity;
  MatrixIdentity(&identity);
  if (!base) base = &identity;
  if (!(m_haslists && m_nodelist)) {
    CalcMatrixNode(base, view, base, this, true);
    return 0;
  }
  for (int32_t i = 0; i < m_nodelistcount; ++i) {
    CNode* n = m_nodelist[i];
    if (!n || (n->m_state & (kStateFrozen | kStateFinal))) continue;
    const Matrix44* p = base;
    const CNode* owner = n->m_skin ? n->m_skin->m_meshowner : nullptr;
    if (owner && (owner->m_state & kStateFinal)) {
      p = owner->m_parent ? &owner->m_parent->m_worldmatrix : base;
    } else if (n->m_parent) {
      if (!(n->m_parent->m_state & kStateFinal)) continue;
      p = &n->m_parent->m_worldmatrix;
    }
    n->CalcMatrixNode(p, view, base, this, false);
  }
  if (!(m_state & kStateFrozen))
    for (int32_t i = 0; i < m_nodelistcount; ++i)
      if (m_nodelist[i]) m_nodelist[i]->SwingStep(0);
  return 0;
}

void CNode::CalcMatrixNode(const Matrix44* parentMatrix, const Matrix44* view, const Matrix44* base, CNode* root,
                           bool recurse) {
  const bool lists = root && root->m_haslists && root->m_nodelist;
  if (recurse && !lists && m_constrain && m_constrain->m_node && !(m_constrain->m_node->m_state & kStateFinal) &&
      !(m_state & kStateResolvingTarget)) {
    if (CNode* c = ConstraintCatchUp(this, m_constrain->m_node)) {
      m_state |= kStateResolvingTarget;
      c->CalcMatrixNode(&c->m_parent->m_worldmatrix, view, base, root, true);
      m_state &= ~kStateResolvingTarget;
    }
  }
  if (m_state & kStateFrozen) {
    SetState(kStateFinal);
    return;
  }
  if (m_state & kStateFinal) {
    if (recurse)
      for (int32_t i = 0; i < m_childcount; ++i)
        if (m_children[i]) m_children[i]->CalcMatrixNode(&m_worldmatrix, view, base, root, true);
    return;
  }
  int32_t handled = 0;
  if (m_swing && !(m_state & kStateSwingHeld)) handled = SolveIK(parentMatrix, m_frame);

  Matrix44 local;
  if (m_isbone) {
    Matrix44 pc;
    BoneLocal(this, parentMatrix, &pc, &local);
    MatrixMultiply(&local, &m_worldmatrix, &pc);
  } else {
    if (NodeAnimated(this)) {
      const NodePose pose{m_pos, m_rot, m_scale};
      CNodeAnim::PoseMatrix(m_animat, &local, &pose);
    } else if ((m_state & kStateIdentity) && m_offset.y == 0.0f) {
      MatrixIdentity(&local);
    } else {
      LocalWithOffset(this, &local);
    }
    MatrixMultiply(&local, &m_worldmatrix, parentMatrix);
  }
  if (m_overridematrix) ApplyOverride(&m_worldmatrix, m_overridematrix, m_state);
  m_state |= kStateFinal;
  ApplyConstrain();
  if (!m_isbone) {
    if (m_skin && m_skin->HasBones()) {
      const SkinRequest request{base, view, false, true, root, nullptr, 0.0f};
      UpdateSkin(&request);
    }
    ApplyOrientation(parentMatrix, view);
  }
  if (!recurse) return;
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i]) m_children[i]->CalcMatrixNode(&m_worldmatrix, view, base, root, true);
  SwingStep(handled);
}

int32_t CNode::AnimateAndCalc(const Matrix44* base, const Matrix44* view, float t, int32_t keepMarks) {
  if (!keepMarks) ResetColor();
  Animate(t, 0);
  CalcMatrix(base, view);
  return 1;
}

void CNode::ApplyOverride(Matrix44* world, const Matrix44* override, uint32_t state) {
  if (state & kStateOverride) {
    *world = *override;
    return;
  }
  if (state & kStateOverrideInner) {
    Vec4 s, q, t;
    MatrixDecompose(world, &s, &q, &t);
    Matrix44 st;
    MatrixIdentity(&st);
    st.m[0] = s.x;
    st.m[5] = s.y;
    st.m[10] = s.z;
    st.m[12] = t.x;
    st.m[13] = t.y;
    st.m[14] = t.z;
    Matrix44 inv;
    MatrixInverseAffine(&inv, &st);
    MatrixMultiply(world, world, &inv);
    MatrixMultiply(world, world, override);
    MatrixMultiply(world, world, &st);
    return;
  }
  MatrixMultiply(override, world, world);
}

void OrientToCamera(CNode* n, const Matrix44* parentMatrix, const Matrix44* view, bool turnToCamera) {
  if (!(n->m_flags & kNodeFaceCamera) || !view) return;
  Matrix44& w = n->m_worldmatrix;
  const Matrix44& v = *view;
  if (n->m_flags & kNodeFaceUpright) {
    const Vec4 lengths = AxisLengths(w);
    Matrix44 s;
    MatrixIdentity(&s);
    const Vec4 vl = AxisLengths(v);
    s.m[0] = vl.x;
    s.m[5] = vl.y;
    s.m[10] = vl.z;
    Matrix44 r, m;
    RotZ(&r, -SafeAtan2(v.m[2], v.m[6]));
    MatrixMultiply(&s, &m, &r);
    MatrixMultiply(&m, &m, parentMatrix);
    Matrix3x3Transpose(&w, &m);
    if (n->m_flags & kNodeFaceKeepScale) ScaleRows(&w, lengths);
    return;
  }
  Vec4 lengths{1.0f, 1.0f, 1.0f, 0.0f};
  if (n->m_flags & kNodeFaceKeepScale) lengths = AxisLengths(w);
  const float roll = (n->m_flags & kNodeFaceRoll) ? MatrixXAxisAngle(&w) : 0.0f;
  Matrix44 vt;
  Matrix3x3Transpose(&vt, &v);
  Set3x3(&w, vt);
  ScaleRows(&w, lengths);
  if (n->m_flags & kNodeFaceRoll) {
    Matrix44 rz;
    RotZ(&rz, -roll);
    const float tx = w.m[12], ty = w.m[13], tz = w.m[14];
    MatrixMultiply(&rz, &w, &w);
    w.m[12] = tx;
    w.m[13] = ty;
    w.m[14] = tz;
  }
  if (!turnToCamera) return;
  const Vec4 t{w.m[12], w.m[13], w.m[14], 0.0f};
  Vec4 p;
  Vec3TransformPoint(&p, &t, &v);
  const float yaw = SafeAtan2(p.x, p.z);
  const float pitch = SafeAtan2(p.y, std::cos(yaw) * p.z - std::sin(yaw) * p.x);
  Matrix44 rx, ry, inv, turn;
  RotX(&rx, pitch);
  RotY(&ry, yaw);
  MatrixInverse(&inv, &v);
  MatrixMultiply(&v, &turn, &rx);
  MatrixMultiply(&turn, &turn, &ry);
  MatrixMultiply(&turn, &turn, &inv);
  MatrixMultiply(&w, &w, &turn);
  w.m[12] = t.x;
  w.m[13] = t.y;
  w.m[14] = t.z;
}

void CNode::ApplyOrientation(const Matrix44* parentMatrix, const Matrix44* view) {
  OrientToCamera(this, parentMatrix, view, true);
}

void CNode::SwingStep(int32_t handled) {
  if (handled || !m_swing || (m_state & kStateSwingHeld) || !(m_flags & kNodeSwingChain)) return;
  SwingTipIntegrate(this, 0.01f);
}
