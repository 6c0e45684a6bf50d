// The executor: replays submitted rows of draw commands on the immediate context, on the
// thread that submitted them or on the draw thread. At most one runs at a time (draw lock).
// Its side of the render states binds from the sampler, blend and rasterizer tables.
#pragma once
#include <cstdint>

struct RenderContext;
struct DrawCommandBuffer;

// Executes every submitted row, then returns.
void ParallelDraw(RenderContext* kernel);
// Binds the pending targets with their viewport, scissor and depth state, then applies the
// requests deferred meanwhile (nothing when no targets are pending).
void BindPendingTargets(RenderContext* kernel);
// Reads the results of the oldest query group, waiting at most 100 ms for late ones.
void CollectQueryResults(RenderContext* kernel);
// The presentation's part: frees the oldest frame slot and wakes a waiting recorder.
void DrawCommandBufferReleaseSlot(DrawCommandBuffer* buffer);

void CreateSamplerStates(RenderContext* kernel);
void CreateBlendStates(RenderContext* kernel);
void CreateRasterizerStates(RenderContext* kernel);
void ReleaseStateTables(RenderContext* kernel);

// Executor side of the states (the draw lock is held; each takes the device-context lock).
// While targets are pending, depth, cull and blend only note a deferred request.
void ExecuteValueState(RenderContext* kernel, int32_t id, int32_t a, int32_t b);
void ApplyDepthCompare(RenderContext* kernel, int32_t code);
void ApplyDepthWrite(RenderContext* kernel, int32_t on);
void ApplyCull(RenderContext* kernel, int32_t index);
void ApplyBlend(RenderContext* kernel, int32_t mode, int32_t b);
void ApplyDepthBiasSet(RenderContext* kernel, int32_t value);
// Rebuilds the bound depth-stencil state with the last applied depth function and write flag.
void RebuildDepthState(RenderContext* kernel);
