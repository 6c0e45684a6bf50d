// User render targets: an off-screen colour texture with its render-target view and, on
// request, a depth target; the frame's targets, the shadow map and the menu views are made of
// them.
#pragma once
#include <atomic>
#include <cstdint>

namespace hal::gpu {
class Texture2D;
class RenderTargetView;
class DepthStencilView;
}  // namespace hal::gpu

struct RenderContext;
struct DepthTarget;

struct RenderTargetDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = 0;               // 0, 1 and 2 are accepted alike
  uint8_t alpha = 0;              // set: 8-bit RGBA (kind 7); clear: RGB (kind 6)
  DepthTarget* sharedDepth = nullptr;
  int32_t makeDepth = 0;
  uint8_t kept = 0;
  const char* name = nullptr;
};

struct UserRenderTarget {
  int32_t texture = -1;
  int32_t width = 0;
  int32_t height = 0;
  DepthTarget* depth = nullptr;
  int32_t ownsDepth = 0;
  uint8_t alpha = 0;
  uint8_t kept = 0;
  hal::gpu::RenderTargetView* view = nullptr;
};

struct DepthTarget {
  int16_t width = 0;
  int16_t height = 0;
  hal::gpu::Texture2D* texture = nullptr;
  RenderContext* kernel = nullptr;
  int32_t slot = -1;
  hal::gpu::DepthStencilView* view = nullptr;
};

// The process-wide counters of the generated names "urtg%03d" (0..9999) and "urz%03d" (0..999).
struct UserTargetCounters {
  std::atomic<int32_t> target{0};
  std::atomic<int32_t> depth{0};
};
UserTargetCounters& GetUserTargetCounters();

UserRenderTarget* CreateUserRenderTarget(RenderContext* kernel, const RenderTargetDesc* desc);
void ReleaseUserRenderTarget(RenderContext* kernel, UserRenderTarget* target);
// 1 on success, kEFail when the depth-stencil view cannot be made (0 when the texture fails).
int32_t CreateDepthTarget(DepthTarget* depth, int32_t unused, int32_t width, int32_t height);
void ReleaseDepthTarget(DepthTarget* depth);

