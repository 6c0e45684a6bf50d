// Recorders of the frame passes' small commands: the begin and end markers the executor skips,
// the rasterizer variant, and a further simultaneous render target.
#pragma once
#include <cstdint>

struct RenderContext;
struct UserRenderTarget;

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
