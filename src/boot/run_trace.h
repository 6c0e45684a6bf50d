// The per-frame lines of a run's trace (--trace FILE). Each loop frame writes, in this order:
// the event lines of what happened in it ("E FRAME ...", libmisc/run_trace.h), the state line
// "S FRAME DIGEST" (a 64-bit digest of the game's state, 16 hex digits) and, while a party
// leader stands in a field, the leader's line "FRAME X Y Z MOTION" (its position and the name of
// its main motion, "-" for none). Two runs of the same input give the same state lines.
#pragma once
#include <cstdint>
#include <cstdio>

struct RootRecord;

// Starts the event lines into the trace (null: no trace) for a run about to boot; events before
// the first loop frame carry frame -1.
void BeginRunTrace(std::FILE* out);
// The frame the next events belong to.
void RunTraceFrame(int32_t frame);
// Stops the event lines (the shutdown's releases are not the run's).
void EndRunTrace();

// The state line and the leader's line of this frame.
void WriteRunTraceFrame(std::FILE* out, int32_t frame, RootRecord* root);
// The leader's line of this frame, when there is a leader; false when nothing was written.
bool WriteRunTraceLine(std::FILE* out, int32_t frame, RootRecord* root);
// The digest the state line gives.
uint64_t RunStateDigest(RootRecord* root);
