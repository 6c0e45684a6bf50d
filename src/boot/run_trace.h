// The per-frame trace of a run (--trace FILE): one line for each frame that has a party leader
// in a field, "FRAME X Y Z MOTION" (the leader's position and the name of its main motion, "-"
// for none), so that a scripted run can be checked from outside.
#pragma once
#include <cstdint>
#include <cstdio>

struct RootRecord;

// The leader's line of this frame, when there is a leader; false when nothing was written.
bool WriteRunTraceLine(std::FILE* out, int32_t frame, RootRecord* root);
