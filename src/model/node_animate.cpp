// The per-frame animation walk: time sources, motion lists, colours, and the node pose from key
// tracks, matrix animations and lead-ins.
#include <cmath>
#include <cstring>

#include "model/node.h"
#include "model/node_lead_internal.h"
#include "render/kernel/render_context.h"

namespace {

bool IkDrivenBone(const CNode* n) {
  const bool animated = ((n->m_flags & kNodeKeyAnimated) && n->m_animat) || n->m_matanim;
  return n->m_isbone && animated && !(n->m_state & kStateSwingHeld) && (n->m_flags & kNodeIkDriven);
}

void Clamp01(Vec4* c) {
  float* f = &c->x;
  for (int32_t k = 0; k < 4; ++k) {
    if (f[k] < 0.0f) f[k] = 0.0f;
    if (f[k] > 1.0f) f[k] = 1.0f;
  }
}

// A history index from a float frame count, kept inside the 16 entries.
int32_t HistoryIndex(float u) {
  const float c = std::ceil(u);
  if (!(c > 0.0f)) return 0;
  return c >= static_cast<float>(kNodeHistory - 1) ? kNodeHistory - 1 : static_cast<int32_t>(c);
}

}  // namespace

void NodeColorLeadIn(const CKeyTrack& track, const Vec4& start, float target, float frames, float u, Vec4* out) {
  Vec4 end{0.0f, 0.0f, 0.0f, 0.0f};
  if (track.count > 0) track.SampleChannel(track.WrapTime(target), &end, false, false, nullptr);
  const float last = std::ceil(frames - 1.0f);
  const int32_t lastFrame = last > 1e6f ? 1000000 : (last < 0.0f ? 0 : static_cast<int32_t>(last));
  LeadTrack lead;
  LeadTrackInit(&lead);
  LeadTrackInsert(&lead, 0, &start);
  LeadTrackInsert(&lead, lastFrame, &end);
  LeadTrackEval(&lead, u, out, false);
}

int32_t NodeLeadFrames(float frames) {
  const float c = std::ceil(frames);
  if (!(c > -1e6f)) return 0;
  return c > 1e6f ? 1000000 : static_cast<int32_t>(c);
}

void CNode::Animate(float t, int32_t blendUpdate) {
  if (RenderContext* kernel = GetRenderContext()) kernel->settings.animTime.store(t, std::memory_order_relaxed);
  if (m_haslists && m_nodelist) {
    for (int32_t i = 0; i < m_nodelistcount; ++i)
      if (m_nodelist[i]) m_nodelist[i]->AnimateStep(t, false, blendUpdate != 0);
    return;
  }
  AnimateStep(t, true, blendUpdate != 0);
}

void CNode::AnimateStep(float t, bool recurse, bool blendUpdate) {
  if (m_state & kStateFrozen) return;
  float time;
  bool evaluate = true;
  if (blendUpdate && m_timesrc2) {
    time = *m_timesrc2;
  } else if (blendUpdate && m_timesrc) {
    time = t;
    evaluate = false;
  } else if (m_timesrc) {
    time = *m_timesrc;
  } else if (m_parent) {
    time = m_parent->m_frame;
  } else {
    time = t;
  }
  float frame = time;

  if (evaluate && m_plugtag[6] != 0) {
    const RenderContext* kernel = GetRenderContext();
    const bool hooked = kernel && kernel->settings.motionListHook;
    for (int32_t slot = 6; slot <= 7 && !hooked; ++slot) {
      if (m_plugtag[slot] != kMotionListTag || !MotionListValid(m_plugdata[slot])) continue;
      time = MotionListLocalTime(m_plugdata[slot], time, nullptr);
      int32_t listFlags;
      std::memcpy(&listFlags, static_cast<const uint8_t*>(m_plugdata[slot]) + 8, 4);
      if (listFlags & 2) frame = time;
    }
  }

  if (evaluate && blendUpdate && !(m_blendrate > 0.0f && time != m_frame)) evaluate = false;

  if (evaluate) {
    m_frame = frame;
    const bool leadIn = time < 0.0f && (m_flags & kNodeKeyAnimated);
    const float u = -time - 1.0f;
    if (!m_animat || !m_animat->m_hascolor) {
      m_color = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    } else if (leadIn) {
      NodeColorLeadIn(m_animat->tracks[kTrackColor], m_leadcolor, m_leadtarget, m_leadframes, u, &m_color);
    } else {
      m_animat->tracks[kTrackColor].SampleChannel(time, &m_color, false, false, nullptr);
    }
    if (m_animat && m_animat->m_hascolor && !m_iscamera) Clamp01(&m_color);

    if (!m_animat || !m_animat->m_hascoloradd) {
      m_coloradd = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    } else if (leadIn) {
      NodeColorLeadIn(m_animat->tracks[kTrackColorAdd], m_leadcoloradd, m_leadtarget, m_leadframes, u, &m_coloradd);
    } else {
      m_animat->tracks[kTrackColorAdd].SampleChannel(time, &m_coloradd, false, false, nullptr);
    }

    if (m_parent && m_parent->m_animat) {
      if (m_parent->m_animat->m_inheritcolor) Vec4MulAssign(&m_color, &m_parent->m_color);
      if (m_parent->m_animat->m_inheritcoloradd) Vec4AddAssign(&m_coloradd, &m_parent->m_coloradd);
    }

    const bool poseHeld = (m_overridematrix && (m_state & kStateOverride)) ||
                          (m_state & (kStateListMark | kStateStatic)) == (kStateListMark | kStateStatic) ||
                          IkDrivenBone(this);
    if (!poseHeld) {
      bool sourced = false;
      const bool keyed = (m_flags & kNodeKeyAnimated) && m_animat;
      if (time >= 0.0f) {
        if (keyed) {
          NodePose pose;
          CNodeAnim::SamplePose(m_animat, time, &pose, m_trackhints.ptr);
          m_pos = pose.pos;
          m_rot = pose.rot;
          m_scale = pose.scale;
          sourced = true;
        } else if (m_matanim && m_matanimcount > 0) {
          const int32_t last = m_matanimcount - 1;
          const int32_t index = time >= static_cast<float>(m_matanimcount) ? last : static_cast<int32_t>(time);
          MatrixDecompose(&m_matanim[index], &m_scale, &m_rot, &m_pos);
          sourced = true;
        }
      } else if (keyed) {
        // The start pose stays as AnimateAt left it, so a time gives the same pose however
        // often it is evaluated.
        NodePose pose{m_leadpos, m_leadrot, m_leadscale};
        CNodeAnim::BlendToPose(m_animat, m_leadtarget, u, NodeLeadFrames(m_leadframes), nullptr, &pose,
                               m_trackhints.ptr);
        m_pos = pose.pos;
        m_rot = pose.rot;
        m_scale = pose.scale;
        sourced = true;
      } else if (m_matrixhist) {
        MatrixDecompose(&m_matrixhist[HistoryIndex(u)], &m_scale, &m_rot, &m_pos);
        sourced = true;
      }
      if (!sourced) {
        if (m_state & kStateIdentity) {
          m_pos = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
          m_rot = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
          m_scale = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
        } else {
          m_pos = m_basepos;
          m_rot = m_baserot;
          m_scale = m_basescale;
        }
      }
    }
  }

  if (!recurse) return;
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i]) m_children[i]->AnimateStep(time, true, blendUpdate);
}
