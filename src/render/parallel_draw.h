// The executor: replays submitted rows of draw commands on the immediate context, on the
// thread that submitted them or on the draw thread. At most one runs at a time (draw lock).
#pragma once
#include <cstdint>

struct RenderContext;

// Executes every submitted row, then returns.
void ParallelDraw(RenderContext* kernel);
// Binds the pending targets with their viewport and scissor (nothing when none are pending).
void BindPendingTargets(RenderContext* kernel);
