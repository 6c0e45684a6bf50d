// The device part of the kernel: the device and its immediate context under their lock, the
// swap chain, the off-screen picture targets and the depth target, the buffers that carry
// vertices and indices, the state objects the executor binds, and the GPU resource tables.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"
#include "render/kernel/gpu_resource.h"

namespace hal {
struct Window;
}
namespace hal::gpu {
enum class Backend : int32_t;
class Device;
class Context;
class SwapChain;
class Texture2D;
class RenderTargetView;
class DepthStencilView;
class Buffer;
class SamplerState;
class BlendState;
class RasterizerState;
struct Texture2DDesc;
}  // namespace hal::gpu

struct RenderContext;

constexpr int32_t kStreamingBuffers = 10;
constexpr uint32_t kStreamingBufferBytes = 0xC00000;
constexpr int32_t kSequentialIndices = 65535;

// The pair Present goes through.
struct PresentTarget {
  hal::gpu::SwapChain* swapChain = nullptr;
  hal::gpu::RenderTargetView* backBufferView = nullptr;
};

struct KernelDevice {
  // The device the start-up asks for, while backendChosen is set (else the default options'
  // choice stands), and that choice before the kernel changed it, given back at shutdown.
  hal::gpu::Backend requestedBackend{};
  uint8_t backendChosen = 0;
  hal::gpu::Backend backendBefore{};
  hal::gpu::Device* device = nullptr;
  hal::gpu::Context* context = nullptr;  // only under deviceContextLock
  SysLock deviceContextLock{};           // every use of the immediate context and of device creation
  PresentTarget screen;                  // swap chain, then the view of its buffer 0
  PresentTarget* presentation = nullptr;
  uint8_t tearingSupported = 0;
  bool deviceLost = false;  // said once; the game is ending
  hal::gpu::Texture2D* offscreenTextures[2] = {};
  hal::gpu::RenderTargetView* offscreenViews[2] = {};
  hal::gpu::Texture2D* depthTexture = nullptr;
  hal::gpu::DepthStencilView* depthView = nullptr;
  hal::gpu::Buffer* sequentialIndexBuffer = nullptr;
  hal::gpu::Buffer* streamingBuffers[kStreamingBuffers] = {};
  int32_t currentStreamingBuffer = 0;
  uint8_t* vertexStaging = nullptr;      // the current submission's vertices
  int32_t stagingBytes = 0;
  hal::gpu::SamplerState* samplers[2][4][4] = {};
  hal::gpu::BlendState* blendStates[16][2] = {};
  hal::gpu::RasterizerState* rasterizerStates[2][3] = {};
  // What the executor bound last.
  uint8_t depthBiasSet = 0;
  int32_t cullIndex = 0;
  int32_t appliedDepthFunc = 0;
  int32_t appliedDepthWrite = 1;
  int32_t alphaWriteVariant = 0;
  CVramBuffer vram;
  ConstantBufferPool constantPool;
  IUnknownReleaseCue releaseCue;
};

// 0, or kEFail. The swap chain and the view of its buffer 0 go into the target.
int32_t CreateSwapChainForWindow(RenderContext* kernel, hal::Window* window, PresentTarget* target,
                                 uint32_t sampleCount, uint32_t sampleQuality, hal::gpu::Texture2DDesc* descOut);
bool CreateTargetView(RenderContext* kernel, hal::gpu::RenderTargetView** view, hal::gpu::Texture2D* texture);
// The two off-screen colour targets and the depth-stencil target, all of the picture size.
bool CreatePictureTargets(RenderContext* kernel, const hal::gpu::Texture2DDesc& backDesc);
