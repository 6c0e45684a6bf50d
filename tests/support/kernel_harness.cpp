#include "support/kernel_harness.h"

#include <cstring>
#include <new>

#include "hal/clock.h"
#include "hal/gpu.h"
#include "hal/window.h"
#include "libmisc/heap.h"
#include "platform/frame_timer.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"

KernelHarness::Options KernelHarness::WithTexMgr(CTexMgr* manager) {
  Options o;
  o.textureManager = manager;
  o.services = TexMgrServices();
  return o;
}

KernelHarness::KernelHarness() : KernelHarness(Options()) {}

KernelHarness::KernelHarness(const Options& options) : options_(options) {
  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  Settings& settings = GetSettings();
  settings.screenMode = options.screenMode;
  SettingsWorkArea(settings, options.width, options.height);
  settings.vsync = options.vsync ? 1 : 0;
  settings.samplingRate = 1.0f;
  settings.frameLimit = 60;
  FrameTimerInit(GetFrameTimer(), &clock);
  GetFrameTimer()->drawOnThread = options.threaded ? 1 : 0;
  hal::gpu::ResetDefaultDeviceOptions();
  hal::gpu::DefaultDeviceOptions().tearing = options.tearing;

  void* block = MemAlloc(sizeof(RenderContext));
  kernel_ = static_cast<RenderContext*>(block);
  ConstructRenderContext(kernel_);
  kernel_->services = options.services;
  if (options.textureManager) {
    textures_ = options.textureManager;
  } else if (!options.withoutTextureManager) {
    ownTextures_ = std::make_unique<CTexMgr_Y>();
    textures_ = ownTextures_.get();
  }
}

KernelHarness::~KernelHarness() {
  Stop();
  DestroyRenderContext(kernel_);
  MemFree(kernel_);
  GameWindowDestroy();
  hal::headless::Reset();
  hal::gpu::ResetDefaultDeviceOptions();
  GetFrameTimer()->drawOnThread = 0;
  FrameTimerInit(GetFrameTimer(), &hal::SystemClock());
  ReleaseSettings();
}

int32_t KernelHarness::Start() {
  started_ = true;
  return CreateDeviceAndWindow(kernel_, textures_, 0);
}

void KernelHarness::Stop() {
  if (!started_) return;
  started_ = false;
  KernelShutdown(kernel_);
}

int32_t KernelHarness::Frame(uint32_t argb) {
  const int32_t go = MessagePump(kernel_);
  if (!go) return 0;
  SetState(kernel_, SS_DMA_SET, 0, 0);
  SetState(kernel_, kStateClear, static_cast<int32_t>(argb), 0);
  SetState(kernel_, SS_DMA_START, 0, 0);
  SetState(kernel_, 34, 0, 0);
  EndFrame(kernel_);
  return go;
}

hal::gpu::Device* KernelHarness::device() const { return kernel_->gpu.device; }
hal::gpu::Context* KernelHarness::context() const { return kernel_->gpu.context; }

uint32_t KernelHarness::Pixel(const hal::gpu::Texture2D* texture, uint32_t x, uint32_t y) {
  const hal::gpu::Subresource& level = texture->Level(0);
  uint32_t value = 0;
  std::memcpy(&value, level.bytes + static_cast<size_t>(y) * level.rowPitch + x * 4, 4);
  return value;
}
