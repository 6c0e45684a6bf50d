// The combined pass: one walk that evaluates each node's animation at a time and its world
// matrix, with constraints, IK controllers and the bone matrices of skinned meshes.
#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "model/constraint.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "model/node_lead_internal.h"
#include "model/node_matrix_internal.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"

namespace {

// What the motion-list hook may keep between the calls of one node.
struct MotionHookWork {
  int32_t slot;
  float timeIn;
};

void CheckColor(const Vec4& c) {
  const float* f = &c.x;
  for (int32_t k = 0; k < 4; ++k)
    if (std::isnan(f[k])) ErrorLog("nan");
}

void EvalColors(CNode* n, float time) {
  const CNodeAnim* anim = n->m_animat;
  if (!anim) {
    n->m_color = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    n->m_coloradd = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    CheckColor(n->m_color);
    CheckColor(n->m_coloradd);
  } else {
    const bool leadIn = time < 0.0f && (n->m_flags & kNodeKeyAnimated);
    const float u = -time - 1.0f;
    if (anim->m_hascolor) {
      if (leadIn)
        NodeColorLeadIn(anim->tracks[kTrackColor], n->m_leadcolor, n->m_leadtarget, n->m_leadframes, u, &n->m_color);
      else
        anim->tracks[kTrackColor].SampleChannel(time, &n->m_color, false, false, nullptr);
    }
    if (anim->m_hascoloradd) {
      if (leadIn)
        NodeColorLeadIn(anim->tracks[kTrackColorAdd], n->m_leadcoloradd, n->m_leadtarget, n->m_leadframes, u,
                        &n->m_coloradd);
      else
        anim->tracks[kTrackColorAdd].SampleChannel(time, &n->m_coloradd, false, false, nullptr);
    }
  }
  const CNode* parent = n->m_parent;
  const CNodeAnim* pa = parent ? parent->m_animat : nullptr;
  if (pa && pa->m_hascolor && pa->tracks[kTrackColor].count > 0) Vec4MulAssign(&n->m_color, &parent->m_color);
  if (pa && pa->m_hascoloradd && pa->tracks[kTrackColorAdd].count > 0)
    Vec4MulAssign(&n->m_coloradd, &parent->m_coloradd);
}

}  // namespace

int32_t CNode::AnimateMatrix(const Matrix44* parentWorld, const Matrix44* view, void* userData, float time,
                             int32_t withBones, int32_t descend, const Matrix44* skinBase, float skinTime) {
  // Nodes already computed this frame are met far more often than nodes to compute (every
  // bone of a skin walks its subtree again): their walk stays short and out of the body.
  if (!skinBase) {
    skinBase = parentWorld;
    skinTime = time;
  }
  CNode* node = this;
  while (!node->m_constrain && (node->m_state & (kStateFinal | kStateFrozen)) == kStateFinal &&
         (!node->m_isbone || withBones)) {
    if (node->m_childcount == 1 && node->m_children[0]) {
      parentWorld = &node->m_worldmatrix;
      time = node->m_frame;
      descend = 0;
      node = node->m_children[0];
      continue;
    }
    for (int32_t i = 0; i < node->m_childcount; ++i)
      if (node->m_children[i])
        node->m_children[i]->AnimateMatrix(&node->m_worldmatrix, view, userData, node->m_frame, withBones, 0,
                                           skinBase, skinTime);
    return 0;
  }
  node->AnimateMatrixEval(parentWorld, view, userData, time, withBones, descend, skinBase, skinTime);
  return 0;
}

void CNode::AnimateMatrixEval(const Matrix44* parentWorld, const Matrix44* view, void* userData, float time,
                              int32_t withBones, int32_t descend, const Matrix44* skinBase, float skinTime) {
  Matrix44 identity;
  if (!parentWorld) {
    MatrixIdentity(&identity);
    parentWorld = &identity;
  }
  if (!skinBase) {
    skinBase = parentWorld;
    skinTime = time;
  }
  if (m_constrain && m_constrain->m_node && !(m_constrain->m_node->m_state & kStateFinal) &&
      !(m_state & kStateResolvingTarget)) {
    if (CNode* c = ConstraintCatchUp(this, m_constrain->m_node)) {
      m_state |= kStateResolvingTarget;
      c->AnimateMatrix(&c->m_parent->m_worldmatrix, view, userData, c->m_parent->m_frame, withBones, descend, skinBase,
                       skinTime);
      m_state &= ~kStateResolvingTarget;
    }
  }
  if (m_timesrc) time = *m_timesrc;
  if (m_isbone && !withBones) return;
  if (m_state & kStateFrozen) {
    SetState(kStateFinal);
    return;
  }
  if (m_state & kStateFinal) {
    for (int32_t i = 0; i < m_childcount; ++i)
      if (m_children[i])
        m_children[i]->AnimateMatrix(&m_worldmatrix, view, userData, m_frame, withBones, 0, skinBase, skinTime);
    return;
  }

  float childTime = time;
  if (m_plugtag[6] != 0) {
    const RenderContext* kernel = GetRenderContext();
    const MotionListHookFn hook = kernel ? kernel->settings.motionListHook : nullptr;
    for (int32_t slot = 6; slot <= 7; ++slot) {
      if (m_plugtag[slot] == 0) continue;
      if (hook) {
        MotionHookWork work{slot, time};
        hook(this, m_plugtag[slot], m_plugdata[slot], parentWorld, view, userData, &work, &time);
        childTime = time;
      } else if (m_plugtag[slot] == kMotionListTag && MotionListValid(m_plugdata[slot])) {
        time = MotionListLocalTime(m_plugdata[slot], time, nullptr);
        int32_t listFlags;
        std::memcpy(&listFlags, static_cast<const uint8_t*>(m_plugdata[slot]) + 8, 4);
        if (listFlags & 2) childTime = time;
      }
    }
  }
  EvalColors(this, time);
  m_frame = childTime;

  if (m_isbone) {
    Matrix44 pc = *parentWorld;
    float kept[3];
    const bool compensated = CompensateParentScale(m_parent, &pc, kept);
    int32_t handled = 0;
    if (m_swing && !(m_state & (kStateFinal | kStateSwingHeld))) handled = SolveIK(&pc, time);
    CSkinBind* skin = m_skin;
    const bool animated = NodeAnimated(this);
    const bool ikDriven = animated && !(m_state & kStateSwingHeld) && (m_flags & kNodeIkDriven);
    Matrix44 local;
    bool asParent = false;
    if (ikDriven) {
      local = m_matrix;
    } else if (animated && NodeSourceMatrix(this, time, true, &local, true)) {
      local.m[12] += m_offset.x;
      local.m[13] += m_offset.y;
      local.m[14] += m_offset.z;
    } else if ((m_state & kStateIdentity) && m_offset.y == 0.0f) {
      asParent = true;
    } else {
      LocalWithOffset(this, &local);
    }
    if (asParent) {
      if (skin) skin->m_axislen = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
      m_worldmatrix = pc;
    } else {
      if (animated) {
        const float current = (m_state & kStateOwnMatrix)
                                  ? std::sqrt(local.m[12] * local.m[12] + local.m[13] * local.m[13] +
                                              local.m[14] * local.m[14])
                                  : (skin ? skin->m_curlen : 0.0f);
        const float r = BoneLengthRatio(skin ? skin->m_restlen : 0.0f, current);
        if (skin) skin->m_axislen = AxisLengths(local);
        const float f = (r > 0.0f && r != 1.0f) ? r : 1.0f;
        for (int32_t c = 0; c < 3; ++c) local.m[12 + c] *= f * kept[c];
      } else {
        if (skin) skin->m_axislen = AxisLengths(local);
        if (compensated)
          for (int32_t c = 0; c < 3; ++c) local.m[12 + c] *= kept[0];
      }
      if (m_state & kStateJoint) ApplyJointMatrix(&local, m_jointmatrix);
      MatrixMultiply(&local, &m_worldmatrix, &pc);
    }
    m_state |= kStateFinal;
    ApplyConstrain();
    if (!(skin && skin->m_attachvalid) && descend == 0) return;
    if (m_overridematrix) ApplyOverride(&m_worldmatrix, m_overridematrix, m_state);
    for (int32_t i = 0; i < m_childcount; ++i)
      if (m_children[i])
        m_children[i]->AnimateMatrix(&m_worldmatrix, view, userData, childTime, withBones, 0, skinBase, skinTime);
    if (!handled && m_swing && (m_flags & kNodeSwingChain) && !(m_state & kStateSwingHeld))
      SwingTipIntegrate(this, 2.0f);
    return;
  }

  int32_t handled = 0;
  if (m_swing && !(m_state & (kStateFinal | kStateSwingHeld))) handled = SolveIK(parentWorld, time);
  Matrix44 local;
  if (NodeSourceMatrix(this, time, true, &local, true)) {
    MatrixMultiply(&local, &m_worldmatrix, parentWorld);
  } else if ((m_state & kStateIdentity) && m_offset.y == 0.0f) {
    m_worldmatrix = *parentWorld;
  } else {
    LocalWithOffset(this, &local);
    MatrixMultiply(&local, &m_worldmatrix, parentWorld);
  }
  ApplyConstrain();
  if (m_overridematrix) ApplyOverride(&m_worldmatrix, m_overridematrix, m_state);
  m_state |= kStateFinal;
  if (m_skin && !m_skin->m_source && m_skin->HasBones()) {
    const RenderContext* kernel = GetRenderContext();
    if (!kernel || kernel->settings.skinSwitch) {
      const SkinRequest request{skinBase, view, false, false, GetRoot(), userData, skinTime};
      UpdateSkin(&request);
    }
  }
  OrientToCamera(this, parentWorld, view, false);
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i])
      m_children[i]->AnimateMatrix(&m_worldmatrix, view, userData, childTime, 0, descend, skinBase, skinTime);
  if (!handled && m_swing && (m_flags & kNodeSwingChain) && !(m_state & kStateSwingHeld))
    SwingTipIntegrate(this, 2.0f);
  return;
}
