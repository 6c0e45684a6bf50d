// The executor: replays submitted rows of draw commands on the immediate context, on the
// thread that submitted them or on the draw thread. At most one runs at a time (draw lock).
#pragma once
#include <cstdint>

struct RenderContext;

// Executes every submitted row, then returns.
void ParallelDraw(RenderContext* kernel);
// Binds the pending targets with their viewport, scissor and depth state, then applies the
// requests deferred meanwhile (nothing when no targets are pending).
void BindPendingTargets(RenderContext* kernel);
// Reads the results of the oldest query group, waiting at most 100 ms for late ones.
void CollectQueryResults(RenderContext* kernel);
