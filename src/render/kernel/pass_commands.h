// Recorders of the frame passes' small commands: the begin and end markers the executor skips,
// the rasterizer variant, and a further simultaneous render target.
#pragma once
#include <cstdint>

struct RenderContext;
struct UserRenderTarget;

// Command 20's record: the renderer's ambient-occlusion step reads the views and matrices (rows).
struct AmbientOcclusionRequest {
  const void* depthView;   // shader view of the scene's depth
  const void* normalView;  // shader view of the normals target
  const void* outputView;  // render view of the scene colour
  float projection[16];
  float view[16];
  float intensity;
  float depthLimit;  // the depth threshold is on below 1000
};
static_assert(sizeof(AmbientOcclusionRequest) == 160);

constexpr int32_t kPassNameBytes = 128;

// Begin marker (command 17): the name in a 128-byte zero-padded field (127 characters kept),
// then int32 -1. End marker (command 18): four bytes.
int32_t PushPassBegin(RenderContext* kernel, const char* name);
int32_t PushPassEnd(RenderContext* kernel);
// Command 11: only the second value is read; non-zero selects the depth-biased rasterizer.
int32_t PushRasterVariant(RenderContext* kernel, int32_t a, int32_t b);
// Command 7, only in user-target mode and with a target; the refusals are logged. True when
// recorded.
bool PushAddRenderTarget(RenderContext* kernel, const UserRenderTarget* target);
// Command 20 with its 160-byte record.
int32_t PushAmbientOcclusion(RenderContext* kernel, const AmbientOcclusionRequest& request);
