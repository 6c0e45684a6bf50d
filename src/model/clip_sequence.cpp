// Clip-sequence edits of motion lists and the lead-in start of a tree.
#include "model/clip_sequence.h"

#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "model/node.h"
#include "model/node_lead_internal.h"

namespace {

constexpr int32_t kSeqLength = 12;
constexpr int32_t kSequence = 16;
constexpr int32_t kStartOffset = 524;
constexpr int32_t kClipCount = 528;
constexpr int32_t kClipNames = 532;

int32_t ClampedCount(const uint8_t* list, int32_t offset, int32_t max) {
  const int32_t n = ReadLeS32(list + offset);
  return n < 0 ? 0 : (n > max ? max : n);
}

int32_t FindClip(const uint8_t* list, const char* name) {
  const size_t length = std::strlen(name);
  const int32_t clips = ClampedCount(list, kClipCount, kMotionListMaxClips);
  for (int32_t c = 0; c < clips; ++c) {
    const auto* clip = reinterpret_cast<const char*>(list + kClipNames + kMotionListClipName * c);
    if (strnlen(clip, kMotionListClipName) == length && std::memcmp(clip, name, length) == 0) return c;
  }
  return -1;
}

// Whole frames from a float by floor(x + 0.5), saturated.
int32_t RoundFrame(float x) {
  const float r = std::floor(x + 0.5f);
  if (!(r > -1e9f)) return -1000000000;
  return r > 1e9f ? 1000000000 : static_cast<int32_t>(r);
}

bool HasNan(const Vec4& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w); }

}  // namespace

int32_t MotionListSetClip(CNode* node, const char* clipName, int32_t startOffset, int32_t position) {
  if (!node || !clipName) return 0;
  for (int32_t slot = 6; slot <= 7; ++slot) {
    if (node->m_plugtag[slot] != kMotionListTag || !MotionListValid(node->m_plugdata[slot])) continue;
    auto* list = static_cast<uint8_t*>(node->m_plugdata[slot]);
    if (position == 0) WriteLeS32(list + kSeqLength, 0);
    const int32_t clip = FindClip(list, clipName);
    if (clip < 0) continue;
    if (position == 0) WriteLeS32(list + kStartOffset, startOffset);
    const int32_t n = ClampedCount(list, kSeqLength, kMotionListMaxSeq);
    if (position < -1 || n < position || n >= kMotionListMaxSeq) continue;
    if (position == -1) {
      WriteLeS32(list + kSequence + 4 * n, clip);
    } else {
      std::memmove(list + kSequence + 4 * (position + 1), list + kSequence + 4 * position,
                   4 * static_cast<size_t>(n - position));
      WriteLeS32(list + kSequence + 4 * position, clip);
    }
    WriteLeS32(list + kSeqLength, n + 1);
  }
  return 0;
}

bool MotionListHasList(const CNode* node) {
  if (!node) return false;
  for (int32_t slot = 6; slot <= 7; ++slot)
    if (node->m_plugtag[slot] == kMotionListTag && MotionListValid(node->m_plugdata[slot])) return true;
  return false;
}

bool MotionListsHoldClipAt(const CNode* node, const char* clipName, int32_t position) {
  if (!node || !clipName || position < 0) return false;
  bool any = false;
  for (int32_t slot = 6; slot <= 7; ++slot) {
    if (node->m_plugtag[slot] != kMotionListTag || !MotionListValid(node->m_plugdata[slot])) continue;
    any = true;
    const auto* list = static_cast<const uint8_t*>(node->m_plugdata[slot]);
    if (ClampedCount(list, kSeqLength, kMotionListMaxSeq) < position + 1) return false;
    const int32_t clip = ReadLeS32(list + kSequence + 4 * position);
    if (clip < 0 || clip >= ClampedCount(list, kClipCount, kMotionListMaxClips)) return false;
    const auto* name = reinterpret_cast<const char*>(list + kClipNames + kMotionListClipName * clip);
    const size_t length = std::strlen(clipName);
    if (strnlen(name, kMotionListClipName) != length || std::memcmp(name, clipName, length) != 0) return false;
  }
  return any;
}

int32_t MotionListClipAt(const CNode* node, float time, const char** clip) {
  if (clip) *clip = nullptr;
  if (!node) return -1;
  for (int32_t slot = 6; slot <= 7; ++slot) {
    if (node->m_plugtag[slot] != kMotionListTag || !MotionListValid(node->m_plugdata[slot])) continue;
    const auto* list = static_cast<const uint8_t*>(node->m_plugdata[slot]);
    int32_t position = -1;
    MotionListLocalTime(list, time, &position);
    if (position < 0 || position >= ClampedCount(list, kSeqLength, kMotionListMaxSeq)) continue;
    const int32_t entry = ReadLeS32(list + kSequence + 4 * position);
    if (entry < 0 || entry >= ClampedCount(list, kClipCount, kMotionListMaxClips)) continue;
    if (clip) *clip = reinterpret_cast<const char*>(list + kClipNames + kMotionListClipName * entry);
    return position;
  }
  return -1;
}

int32_t CNode::AnimateAt(float start, float target, float frames, CNode* const* excluded, int32_t excludedCount) {
  for (int32_t k = 0; excluded && k < excludedCount; ++k)
    if (excluded[k] == this) return 0;

  if (m_matanim && m_matanimcount > 1) {
    const int32_t a = RoundFrame(start);
    const int32_t b = RoundFrame(target);
    int32_t n = RoundFrame(frames);
    // Callers pass lengths and start frames unchecked; the history has 16 entries.
    if (n > kNodeHistory) n = kNodeHistory;
    if (!m_matrixhist) {
      m_matrixhist = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * kNodeHistory));
      if (m_matrixhist)
        for (int32_t k = 0; k < kNodeHistory; ++k) MatrixIdentity(&m_matrixhist[k]);
    }
    const Matrix44* from = nullptr;
    if (a < 0) {
      if (b >= 0 && b < m_matanimcount && m_matrixhist) {
        int32_t entry = -a - 1;
        if (entry > kNodeHistory - 1) entry = kNodeHistory - 1;
        from = &m_matrixhist[entry];
      }
    } else if (a < m_matanimcount && b >= 0 && b < m_matanimcount) {
      from = &m_matanim[a];
    }
    if (from && n > 0) {
      const Matrix44 first = *from;
      const Matrix44& last = m_matanim[b];
      Vec4 q0, q1;
      QuatFromMatrix(&q0, &first);
      QuatFromMatrix(&q1, &last);
      if (HasNan(q1)) ErrorLog("nan");
      LeadTrack path;
      LeadTrackInit(&path);
      LeadTrackInsert(&path, 0, &q0);
      LeadTrackInsert(&path, n - 1, &q1);
      for (int32_t k = 0; k < n; ++k) {
        Vec4 q;
        LeadTrackEval(&path, k, &q.x, &q.y, &q.z, &q.w, true);
        QuatToMatrix(&m_matrixhist[k], &q);
        m_matrixhist[k].m[12] = last.m[12];
        m_matrixhist[k].m[13] = last.m[13];
        m_matrixhist[k].m[14] = last.m[14];
      }
    }
  }

  if ((m_flags & kNodeKeyAnimated) && m_animat) {
    if (start >= 0.0f) {
      NodePose pose;
      CNodeAnim::SamplePose(m_animat, start, &pose, m_trackhints.ptr);
      m_leadpos = pose.pos;
      m_leadrot = pose.rot;
      m_leadscale = pose.scale;
      if (m_animat->m_hascolor) m_animat->tracks[kTrackColor].SampleChannel(start, &m_leadcolor, false, false, nullptr);
      if (m_animat->m_hascoloradd)
        m_animat->tracks[kTrackColorAdd].SampleChannel(start, &m_leadcoloradd, false, false, nullptr);
    } else {
      // A running lead-in: the new one starts where the running one stands at this time, by the
      // running one's own target and length, as the animation walk shows it.
      const float u = -start - 1.0f;
      NodePose pose{m_leadpos, m_leadrot, m_leadscale};
      CNodeAnim::BlendToPose(m_animat, m_leadtarget, u, NodeLeadFrames(m_leadframes), nullptr, &pose,
                             m_trackhints.ptr);
      m_leadpos = pose.pos;
      m_leadrot = pose.rot;
      m_leadscale = pose.scale;
      if (m_animat->m_hascolor) {
        const Vec4 from = m_leadcolor;
        NodeColorLeadIn(m_animat->tracks[kTrackColor], from, m_leadtarget, m_leadframes, u, &m_leadcolor);
      }
      if (m_animat->m_hascoloradd) {
        const Vec4 from = m_leadcoloradd;
        NodeColorLeadIn(m_animat->tracks[kTrackColorAdd], from, m_leadtarget, m_leadframes, u, &m_leadcoloradd);
      }
    }
    m_leadframes = frames;
    m_leadtarget = target;
  }

  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i]) m_children[i]->AnimateAt(start, target, frames, excluded, excludedCount);
  return 1;
}
