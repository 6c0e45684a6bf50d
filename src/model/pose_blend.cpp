// Capturing a tree's pose, blending the animated pose with the capture, copying a pose between
// like-named trees, and the per-frame colour reset.
#include <cmath>
#include <cstring>

#include "model/node.h"

namespace {

template <typename F>
void PoseBlendForSubtree(CNode* node, F&& f) {
  f(node);
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) PoseBlendForSubtree(node->m_children[i], f);
}

// Parents first: the flat list of a root when it has one, else the subtree.
template <typename F>
void ForListOrSubtree(CNode* node, F&& f) {
  if (node->m_haslists && node->m_nodelist) {
    for (int32_t i = 0; i < node->m_nodelistcount; ++i)
      if (node->m_nodelist[i]) f(node->m_nodelist[i]);
    return;
  }
  PoseBlendForSubtree(node, f);
}

Vec4 Lerp4(const Vec4& from, const Vec4& to, float d) {
  return {from.x + (to.x - from.x) * d, from.y + (to.y - from.y) * d, from.z + (to.z - from.z) * d,
          from.w + (to.w - from.w) * d};
}

Vec4 Conjugate(const Vec4& q) { return {-q.x, -q.y, -q.z, q.w}; }

// saverot * (rot * conjugate(restrot)): the animation's turn away from rest, applied to the
// capture.
Vec4 RelativeRotation(const CNode* n) {
  const Vec4 restInverse = Conjugate(n->m_restrot);
  Vec4 delta, out;
  QuatMultiply(&delta, &n->m_rot, &restInverse);
  QuatMultiply(&out, &n->m_saverot, &delta);
  return out;
}

bool HeldOut(const CNode* n) {
  if (n->m_state & kStateFrozen) return true;
  if (n->m_overridematrix && (n->m_state & kStateOverride)) return true;
  if ((n->m_state & (kStateListMark | kStateStatic)) == (kStateListMark | kStateStatic)) return true;
  const bool animated = ((n->m_flags & kNodeKeyAnimated) && n->m_animat) || n->m_matanim;
  return n->m_isbone && animated && !(n->m_state & kStateSwingHeld) && (n->m_flags & kNodeIkDriven);
}

void BlendNode(CNode* n, float factor) {
  if (HeldOut(n) || !(n->m_blendrate > 0.0f)) return;
  const float d = n->m_blendrate * factor;
  const bool relative = n->m_blendmode == 1;
  const float* rest = &n->m_restscale.x;
  const float* saved = &n->m_savescale.x;
  float* scale = &n->m_scale.x;
  if (d >= 1.0f) {
    if (!relative) return;
    n->m_pos = Vec4{n->m_pos.x - n->m_restpos.x + n->m_savepos.x, n->m_pos.y - n->m_restpos.y + n->m_savepos.y,
                    n->m_pos.z - n->m_restpos.z + n->m_savepos.z, n->m_pos.w - n->m_restpos.w + n->m_savepos.w};
    n->m_rot = RelativeRotation(n);
    for (int32_t k = 0; k < 3; ++k) scale[k] = std::fabs(rest[k]) > 0.001f ? scale[k] / rest[k] * saved[k] : saved[k];
    n->m_state &= ~kStateFinal;
  } else if (d > 0.0f) {
    n->m_color = Lerp4(n->m_savecolor, n->m_color, d);
    n->m_coloradd = Lerp4(n->m_savecoloradd, n->m_coloradd, d);
    if (!relative) {
      n->m_pos = Lerp4(n->m_savepos, n->m_pos, d);
      n->m_scale = Lerp4(n->m_savescale, n->m_scale, d);
      Vec4 rot;
      QuatSlerp(&rot, &n->m_saverot, &n->m_rot, d);
      n->m_rot = rot;
    } else {
      n->m_pos = Vec4{(n->m_pos.x - n->m_restpos.x) * d + n->m_savepos.x, (n->m_pos.y - n->m_restpos.y) * d + n->m_savepos.y,
                      (n->m_pos.z - n->m_restpos.z) * d + n->m_savepos.z, (n->m_pos.w - n->m_restpos.w) * d + n->m_savepos.w};
      const Vec4 turned = RelativeRotation(n);
      Vec4 rot;
      QuatSlerp(&rot, &n->m_saverot, &turned, d);
      n->m_rot = rot;
      for (int32_t k = 0; k < 3; ++k)
        scale[k] = std::fabs(rest[k]) > 0.001f ? ((scale[k] / rest[k] - 1.0f) * d + 1.0f) * saved[k] : saved[k];
    }
    n->m_state &= ~kStateFinal;
  } else {
    n->m_pos = n->m_savepos;
    n->m_rot = n->m_saverot;
    n->m_scale = n->m_savescale;
  }
}

// The text two trees match node names by: after the last ':', after "Bone_", or the whole name.
const char* PoseKey(const char* name) {
  if (const char* colon = std::strrchr(name, ':')) return colon + 1;
  if (std::strncmp(name, "Bone_", 5) == 0) return name + 5;
  return name;
}

}  // namespace

void CNode::SavePose() {
  ForListOrSubtree(this, [](CNode* n) {
    if (!(n->m_blendrate > 0.0f)) return;
    n->m_savecolor = n->m_color;
    n->m_savecoloradd = n->m_coloradd;
    n->m_savepos = n->m_pos;
    n->m_saverot = n->m_rot;
    n->m_savescale = n->m_scale;
    n->m_saveframe = n->m_frame;
  });
}

void CNode::SetBlendRate(float rate) {
  PoseBlendForSubtree(this, [rate](CNode* n) { n->m_blendrate = rate; });
}

void CNode::SetBlendMode(int32_t mode) {
  PoseBlendForSubtree(this, [mode](CNode* n) { n->m_blendmode = mode; });
}

void CNode::BlendPose(float factor, bool recurse, bool useList) {
  if (useList && m_haslists && m_nodelist) {
    for (int32_t i = 0; i < m_nodelistcount; ++i)
      if (m_nodelist[i]) m_nodelist[i]->BlendPose(factor, false, false);
    return;
  }
  BlendNode(this, factor);
  if (!recurse) return;
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i]) m_children[i]->BlendPose(factor, true, false);
}

void CNode::CopyPoseByName(const CNode* source) {
  if (!source) return;
  for (int32_t i = 0; i < m_childcount; ++i) {
    CNode* c = m_children[i];
    if (!c) continue;
    const char* key = PoseKey(c->m_name);
    for (int32_t j = 0; j < source->m_childcount; ++j) {
      const CNode* s = source->m_children[j];
      if (s && std::strcmp(key, PoseKey(s->m_name)) == 0) c->CopyPoseByName(s);
    }
  }
  m_color = source->m_color;
  m_coloradd = source->m_coloradd;
  m_pos = source->m_pos;
  m_rot = source->m_rot;
  m_scale = source->m_scale;
  m_frame = source->m_frame;
}

int32_t CNode::ResetColor() {
  PoseBlendForSubtree(this, [](CNode* n) {
    n->m_state &= ~kStateFinal;
    n->m_color = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    n->m_coloradd = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  });
  return 1;
}
