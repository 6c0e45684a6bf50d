// Queries and utilities on node trees: the world matrix at a time, the nearest point of an
// animation path, sub-hit-shape marks, texture protection, shared skins, animation records,
// the memory size of a tree, and the post-load animation update.
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "model/collision.h"
#include "model/constraint.h"
#include "model/material.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "model/node_matrix_internal.h"
#include "model/skin_bind.h"
#include "model/vpack.h"
#include "render/kernel/render_context.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"

namespace {

template <typename F>
void NodeQueryForSubtree(CNode* n, F&& f) {
  f(n);
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) NodeQueryForSubtree(n->m_children[i], f);
}

// Keep level 2 unless it is 1 (protect); 2 back to 0 (unprotect).
void SetKeepLevels(CNode* node, bool protect) {
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) SetKeepLevels(node->m_children[i], protect);
  const VPackSet* set = node->m_vpackset;
  if (!set || !node->m_vpack || !node->m_material || !set->m_drawpacks) return;
  CTexMgr* mgr = CurrentTexMgr();
  if (!mgr) return;
  for (int32_t p = 0; p < set->m_drawpackcount; ++p) {
    const VPackDrawPack& pack = set->m_drawpacks[p];
    if (pack.material < 0 || pack.material >= node->m_materialcount) continue;
    const ModelMaterial& material = node->m_material[pack.material];
    const int32_t entries = material.texturecount > material.samplercount ? material.texturecount : material.samplercount;
    for (int32_t j = 0; j < entries && j < material.texturecount; ++j) {
      if (!material.textures || !material.textures[j][0] || j >= pack.texcount || !pack.textures) continue;
      const int32_t slot = pack.textures[j].slot;
      if (slot < 0 || slot >= TexSlotCount) continue;
      SysLockGuard guard(&mgr->lock);
      uint8_t& keep = mgr->keep[slot];
      if (protect) {
        if (keep != 1) keep = 2;
      } else if (keep > 1) {
        keep = 0;
      }
    }
  }
}

bool Shareable(const CSkinBind* skin) {
  return skin && !skin->m_source && skin->HasBones() && skin->m_bones && skin->m_bones[0];
}

void AdvanceNode(CNode* n) {
  if (n->m_state & kStateFrozen) return;
  const float t = n->m_timesrc ? *n->m_timesrc : n->m_frame;
  if ((n->m_flags & kNodeKeyAnimated) && n->m_animat && t >= 0.0f) {
    NodePose pose;
    CNodeAnim::SamplePose(n->m_animat, t, &pose, n->m_trackhints.ptr);
    n->m_pos = pose.pos;
    n->m_rot = pose.rot;
    n->m_scale = pose.scale;
  } else if (n->m_matanim && n->m_matanimcount > 0 && t >= 0.0f) {
    const int32_t last = n->m_matanimcount - 1;
    const int32_t index = t >= static_cast<float>(n->m_matanimcount) ? last : static_cast<int32_t>(t);
    MatrixDecompose(&n->m_matanim[index], &n->m_scale, &n->m_rot, &n->m_pos);
  }
  if (n->m_animat && n->m_animat->m_hascolor && t >= 0.0f)
    n->m_animat->tracks[kTrackColor].SampleChannel(t, &n->m_color, false, false, nullptr);
  if (n->m_animat && n->m_animat->m_hascoloradd && t >= 0.0f)
    n->m_animat->tracks[kTrackColorAdd].SampleChannel(t, &n->m_coloradd, false, false, nullptr);
}

void AdvanceWalk(CNode* n) {
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) AdvanceWalk(n->m_children[i]);
  AdvanceNode(n);
}

}  // namespace

int32_t CNode::GetWorldMatrix(const Matrix44* base, float t, Matrix44* out, int32_t copyBase, int32_t skipMotionLists) {
  if (copyBase && base) *out = *base;
  if (m_parent) m_parent->GetWorldMatrix(out, t, out, 0, skipMotionLists);
  if (m_overridematrix && (m_state & kStateOverride)) {
    *out = *m_overridematrix;
    return 1;
  }
  if (m_timesrc) t = *m_timesrc;
  const RenderContext* kernel = GetRenderContext();
  if (!skipMotionLists && !(kernel && kernel->settings.motionListHook)) {
    for (int32_t slot = 6; slot <= 7; ++slot)
      if (m_plugtag[slot] == kMotionListTag && MotionListValid(m_plugdata[slot]))
        t = MotionListLocalTime(m_plugdata[slot], t, nullptr);
  }
  Matrix44 local;
  if (!NodeSourceMatrix(this, t, false, &local)) {
    if (m_state & kStateIdentity)
      MatrixIdentity(&local);
    else
      local = m_matrix;
  }
  if (m_state & kStateJoint) ApplyJointMatrix(&local, m_jointmatrix);
  MatrixMultiply(&local, out, out);
  if (m_overridematrix) ApplyOverride(out, m_overridematrix, m_state);
  return 1;
}

int32_t CNode::SetMarkNodeId(uint8_t id) {
  NodeQueryForSubtree(this, [id](CNode* n) {
    if (n->m_flags & kNodeSubHitMask) n->m_markid = id;
  });
  return 0;
}

int32_t CNode::ResetMarkNodeMask() {
  NodeQueryForSubtree(this, [](CNode* n) {
    if (n->m_flags & kNodeSubHitMask) n->m_markmask = 15;
  });
  return 0;
}

float CNode::NearestPathPoint(const Vec4* point, Vec4* out) {
  const CKeyTrack* track = m_animat ? &m_animat->tracks[kTrackPos] : nullptr;
  if (!track || track->count <= 0 || !track->keys) {
    if (out) *out = Vec4{m_matrix.m[12], m_matrix.m[13], m_matrix.m[14], 0.0f};
    return 0.0f;
  }
  float result;
  if (track->count == 1) {
    result = static_cast<float>(track->keys[0].frame);
  } else {
    float best = 9999999.0f;
    int32_t pair = 0;
    for (int32_t i = 0; i + 1 < track->count; ++i) {
      const float d = DistSqPointSegment(point, &track->keys[i].value, &track->keys[i + 1].value);
      if (d < best) {
        best = d;
        pair = i;
      }
    }
    const CKeyFrame& r = track->keys[pair];
    const CKeyFrame& s = track->keys[pair + 1];
    const Vec4 rs{s.value.x - r.value.x, s.value.y - r.value.y, s.value.z - r.value.z, 0.0f};
    const Vec4 rp{point->x - r.value.x, point->y - r.value.y, point->z - r.value.z, 0.0f};
    const float len = Vec3Length(&rs);
    result = static_cast<float>(r.frame);
    if (len > 0.001f) {
      const float u = Vec3Dot(&rp, &rs) / (len * len);
      if (u > 0.0f)
        result = u >= 1.0f ? static_cast<float>(s.frame)
                           : static_cast<float>(r.frame) + static_cast<float>(s.frame - r.frame) * u;
    }
  }
  if (out) track->SampleChannel(result, out, false, false, m_trackhints.ptr[kTrackPos]);
  return result;
}

int32_t CNode::ProtectTextures() {
  SetKeepLevels(this, true);
  return 1;
}

int32_t CNode::UnprotectTextures() {
  SetKeepLevels(this, false);
  return 1;
}

void CNode::LinkSharedSkins() {
  if (!m_haslists || !m_nodelist) return;
  const RenderContext* kernel = GetRenderContext();
  if (kernel && !kernel->settings.skinSwitch) return;
  for (int32_t i = 0; i < m_nodelistcount; ++i) {
    CNode* n = m_nodelist[i];
    if (!n || !Shareable(n->m_skin)) continue;
    for (int32_t j = 0; j < i; ++j) {
      CNode* other = m_nodelist[j];
      if (!other || !Shareable(other->m_skin)) continue;
      if (other->m_skin->m_bones[0] != n->m_skin->m_bones[0] || other->m_skin->m_bonecount != n->m_skin->m_bonecount)
        continue;
      n->m_skin->m_source = other;
      break;
    }
  }
}

int32_t CNode::CreateAnim() {
  if (m_animat) return 1;
  void* block = MemAlloc(sizeof(CNodeAnim));
  if (!block) return 1;
  m_animat = new (block) CNodeAnim();
  m_animat->m_cacheindex = -1;
  return 1;
}

int32_t CNode::GetMemorySize() const {
  // Counted wide: plug lengths come from files.
  int64_t size = static_cast<int64_t>(sizeof(CNode));
  if (m_collparts) {
    size += 48 * m_vpackcount;
    for (int32_t p = 0; m_vpackindex && p < m_vpackcount; ++p) size += 76 * (m_vpackindex[p].count / 3);
  }
  size += VPITreeMemorySize(m_colltree);
  size += 72 * m_childcap;
  if (m_swing) size += 280;
  size += 136 * m_materialcount;
  if (m_matrixhist) size += 1024;
  for (int32_t s = 0; s < kNodePlugSlots; ++s) {
    if (!m_plugdata[s]) continue;
    int32_t bytes;
    std::memcpy(&bytes, m_plugdata[s], 4);
    size += bytes > 0 ? bytes : 0;
  }
  if (m_skin) size += (m_skin->m_source || !m_skin->HasBones()) ? 120 : 248 + 208 * m_skin->m_slotcount;
  size += 4 * (m_collnodecount + m_meshnodecount + m_nodelistcount);
  if (m_cdl) size += 6144;
  if (m_constrain) size += 112;
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i]) size += m_children[i]->GetMemorySize();
  return size > INT32_MAX ? INT32_MAX : (size < 0 ? 0 : static_cast<int32_t>(size));
}

void UpdateNodeTree(CNode* root) {
  if (root) AdvanceWalk(root);
}
