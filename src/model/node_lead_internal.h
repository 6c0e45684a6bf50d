#pragma once
// Lead-in helpers shared by the animation walk and the lead-in start.
#include <cstdint>

#include "model/node_anim.h"

// The colour lead-in: from the start colour at frame 0 to the track's value at the target frame,
// reached at frame ceil(frames - 1); evaluated u frames in.
void NodeColorLeadIn(const CKeyTrack& track, const Vec4& start, float target, float frames, float u, Vec4* out);
// ceil(frames) as a whole frame count, saturated.
int32_t NodeLeadFrames(float frames);
