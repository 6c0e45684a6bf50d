// Sampling a node's animation into a pose, the pose's matrix, transitions into a sampled pose,
// and the folding of tracks that cannot change into constants.
#include <cmath>

#include "model/node_anim.h"

namespace {

int32_t* Hint(int32_t* const* hints, int32_t channel) { return hints ? hints[channel] : nullptr; }

bool PoseNearOne(float v) { return v > 0.9999f && v < 1.0001f; }

}  // namespace

void CNodeAnim::SamplePose(const CNodeAnim* anim, float t, NodePose* out, int32_t* const* hints) {
  const bool asRotation = anim->m_rotbyte == 0;
  if (anim->m_overtrack[0])
    anim->m_overtrack[0]->SampleChannel(t, &out->pos, false, false, Hint(hints, 0));
  else if (anim->m_constflags & 0x1)
    out->pos = anim->m_constpos;
  else if (anim->tracks[kTrackPos].count <= 0)
    out->pos = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  else
    anim->tracks[kTrackPos].SampleChannel(t, &out->pos, false, false, Hint(hints, 0));

  if (anim->m_overtrack[1])
    anim->m_overtrack[1]->SampleChannel(t, &out->rot, asRotation, true, Hint(hints, 1));
  else if (anim->m_constflags & 0x2)
    out->rot = anim->m_constrot;
  else if (anim->tracks[kTrackRot].count <= 0)
    out->rot = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  else
    anim->tracks[kTrackRot].SampleChannel(t, &out->rot, asRotation, true, Hint(hints, 1));

  if (anim->m_constflags & 0x8)
    out->scale = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  else if (anim->m_overtrack[2])
    anim->m_overtrack[2]->SampleChannel(t, &out->scale, false, false, Hint(hints, 2));
  else if (anim->m_constflags & 0x4)
    out->scale = anim->m_constscale;
  else if (anim->tracks[kTrackScale].count <= 0)
    out->scale = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  else
    anim->tracks[kTrackScale].SampleChannel(t, &out->scale, false, false, Hint(hints, 2));
}

void CNodeAnim::PoseMatrix(const CNodeAnim* anim, Matrix44* out, const NodePose* pose) {
  QuatToMatrix(out, &pose->rot);
  const Vec4& s = pose->scale;
  const bool unit = (anim && (anim->m_constflags & 0x8)) || (PoseNearOne(s.x) && PoseNearOne(s.y) && PoseNearOne(s.z));
  if (!unit) {
    // S x R with S diagonal scales R's rows.
    const float f[3] = {s.x, s.y, s.z};
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 4; ++c) out->m[4 * r + c] *= f[r];
  }
  out->m[12] = pose->pos.x;
  out->m[13] = pose->pos.y;
  out->m[14] = pose->pos.z;
}

int32_t CNodeAnim::BlendToPose(const CNodeAnim* anim, float tSample, float tEval, int32_t frames, void* /*spare*/,
                               NodePose* pose, int32_t* const* hints) {
  NodePose target;
  SamplePose(anim, tSample, &target, hints);
  const int32_t end = frames - 1;
  const Vec4* from[3] = {&pose->pos, &pose->rot, &pose->scale};
  const Vec4* to[3] = {&target.pos, &target.rot, &target.scale};
  LeadTrack lead[3];
  for (int32_t c = 0; c < 3; ++c) {
    LeadTrackInit(&lead[c]);
    LeadTrackInsert(&lead[c], 0, from[c]);
    LeadTrackInsert(&lead[c], end, to[c]);
  }
  LeadTrackEval(&lead[0], tEval, &pose->pos, false);
  LeadTrackEval(&lead[1], tEval, &pose->rot, true);
  LeadTrackEval(&lead[2], tEval, &pose->scale, false);
  return 1;
}

int32_t CNodeAnim::FoldConstantTracks(CNodeAnim* anim) {
  Vec4* constants[3] = {&anim->m_constpos, &anim->m_constrot, &anim->m_constscale};
  for (int32_t c = 0; c < 3; ++c) {
    CKeyTrack& track = anim->tracks[c];
    if (track.count != 1 && track.count != 2) continue;
    const bool rotation = c == kTrackRot && anim->m_rotbyte == 0;
    Vec4 first;
    track.SampleChannel(static_cast<float>(track.keys[0].frame), &first, rotation, false, nullptr);
    if (track.count == 2) {
      Vec4 second;
      track.SampleChannel(static_cast<float>(track.keys[1].frame), &second, rotation, false, nullptr);
      if (!Vec4NearlyEqual(&first, &second)) continue;
    }
    *constants[c] = first;
    anim->m_constflags |= static_cast<uint8_t>(1u << c);
    if (c == kTrackScale && PoseNearOne(first.x) && PoseNearOne(first.y) && PoseNearOne(first.z)) anim->m_constflags |= 0x8;
    track.Free();
  }
  return 0;
}

void CNodeAnim::FreeTracks(CNodeAnim* anim) {
  for (CKeyTrack& track : anim->tracks) track.Free();
}
