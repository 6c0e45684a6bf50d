#include "render/kernel/frame.h"

#include <algorithm>
#include <vector>

#include "hal/clock.h"
#include "hal/gpu.h"
#include "hal/thread.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/frame_timer.h"
#include "platform/settings.h"
#include "platform/system_service.h"
#include "platform/window.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

bool ExecutorHasWork(const RenderContext* kernel) {
  return kernel->rowQueueWrite.load(std::memory_order_acquire) != kernel->rowQueueRead.load(std::memory_order_acquire);
}

template <typename T>
void Drop(T*& object) {
  hal::gpu::SafeRelease(object);
}

}  // namespace

void EndFrame(RenderContext* kernel) {
  if (kernel->stopRequest) return;
  kernel->settings.submittedFrames.fetch_add(1, std::memory_order_acq_rel);
  CrossFadeStep(kernel);

  SetState(kernel, SS_UNLOCK, kernel->currentTarget, kernel->previousTarget);
  DrawCommandBufferNextFrame(&kernel->commands);
  kernel->previousTarget = kernel->currentTarget;
  kernel->currentTarget = (kernel->currentTarget + 1) % 2;

  kernel->frameDeadline = static_cast<int32_t>(hal::TickCountMs() + 16);
  kernel->endFrameCount++;
  FrameTimer* timer = GetFrameTimer();
  double average;
  {
    // The presentation updates the timer under this lock.
    SysLockGuard guard(&kernel->deviceContextLock);
    average = timer->average;
  }
  if (average > 0.0) kernel->frameRate[0] = kernel->frameRate[1] = 1.0 / average;

  const double now = FrameTimerNowMs(timer);
  const double elapsed = now - kernel->lastFrameTime;
  kernel->frameInterval = std::min(std::max(elapsed, 1.0), 100.0) * 0.06;
  kernel->lastFrameTime = now;
  kernel->frameStep = static_cast<float>(kernel->frameInterval * 0.5);
  kernel->recorderInstance = RecorderInstance();
  kernel->frameOpen = 0;
}

int32_t MessagePump(RenderContext* kernel) {
  if (kernel->stopRequest) return 0;
  for (MallocrArena& arena : kernel->frameData) {
    if (!arena.start) continue;
    ArenaRetire(&arena, kernel->endFrameCount - 3);
    ArenaMark(&arena, kernel->endFrameCount);
  }
  bool firstEmpty = true;
  for (;;) {
    hal::Message message;
    while (hal::PeekMessage(&message)) {
      if (message.message == hal::kMsgQuit) kernel->stopRequest = 1;
      else hal::DispatchMessage(message);
    }
    if (kernel->stopRequest) return 0;
    if (!kernel->device || !kernel->commands.lockReady) break;
    if (DrawCommandBufferSlotsDiffer(&kernel->commands)) break;
    // Only a queued presentation frees the slot; with nothing queued there is nothing to wait for.
    if (!ExecutorHasWork(kernel)) break;
    if (!DrawThreadRunning()) ParallelDraw(kernel);
    else if (!firstEmpty) hal::YieldThread();
    firstEmpty = false;
  }
  ReleaseDueResources(&kernel->releaseCue);
  if (GetSystemServiceCore()) SystemServiceFrame();
  kernel->frameOpen = 1;
  return 1;
}

void FlushDrawCommands(RenderContext* kernel) {
  while (kernel->context && ExecutorHasWork(kernel)) ParallelDraw(kernel);
  SysLockEnter(&kernel->drawLock);
  if (kernel->context) {
    SysLockGuard guard(&kernel->deviceContextLock);
    kernel->context->Flush();
  }
  kernel->settings.submittedFrames.fetch_add(2, std::memory_order_acq_rel);
  SysLockLeave(&kernel->drawLock);
}

void ApplyScreenScale(RenderContext* kernel) {
  const Settings& settings = GetSettings();
  const float rate = settings.samplingRate > 0.0f ? settings.samplingRate : 1.0f;
  kernel->renderWidth = static_cast<int32_t>(static_cast<float>(settings.areaWidth) * rate);
  kernel->renderHeight = static_cast<int32_t>(static_cast<float>(settings.areaHeight) * rate);
  kernel->displayWidth = settings.areaWidth;
  kernel->displayHeight = settings.areaHeight;
}

void KernelApplyDisplayMode() {
  const Settings& settings = GetSettings();
  hal::DisplayModeInfo mode;
  hal::DisplayModeInfo best{};
  bool found = false;
  for (int32_t i = 0; hal::EnumDisplayMode(i, &mode); ++i) {
    if (mode.bitsPerPixel != 32 || mode.width != settings.width || mode.height != settings.height) continue;
    if (settings.refreshHz != 0 && mode.refresh == settings.refreshHz) {
      hal::ChangeDisplayMode(&mode);
      return;
    }
    if (!found || mode.refresh > best.refresh) {
      best = mode;
      found = true;
    }
  }
  if (found) hal::ChangeDisplayMode(&best);
}

void ApplyWindowMode() {
  const Settings& settings = GetSettings();
  if (settings.screenMode == 0) ApplyDisplayMode();
  else hal::ChangeDisplayMode(nullptr);
  hal::WindowHandle window = GetGameWindow()->hwnd;
  if (!window) return;
  const uint32_t style = settings.screenMode == 2
                             ? (hal::kStyleCaption | hal::kStyleSysMenu | hal::kStyleMinimizeBox)
                             : hal::kStylePopup;
  hal::Rect rect{0, 0, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height)};
  hal::AdjustWindowRect(&rect, style);
  hal::SetWindowStyle(window, style);
  hal::SetWindowPos(window, 0, 0, rect.right - rect.left, rect.bottom - rect.top);
  hal::ShowWindow(window, hal::ShowCommand::kShow);
}

RefreshRate* QueryRefreshRate(RefreshRate* out, int32_t width, int32_t height) {
  *out = {60, 1};
  hal::gpu::Factory* factory = nullptr;
  hal::gpu::Adapter* adapter = nullptr;
  hal::gpu::Output* output = nullptr;
  std::vector<hal::gpu::DisplayModeDesc> modes;
  uint32_t count = 0;
  int32_t result = hal::gpu::CreateFactory(&factory);
  int32_t line = __LINE__;
  if (result == hal::gpu::kOk) {
    result = factory->EnumAdapter(0, &adapter);
    line = __LINE__;
  }
  if (result == hal::gpu::kOk) {
    result = adapter->EnumOutput(0, &output);
    line = __LINE__;
  }
  if (result == hal::gpu::kOk) {
    result = output->GetDisplayModes(hal::gpu::Format::kR8G8B8A8Unorm, 1, &count, nullptr);
    line = __LINE__;
  }
  if (result == hal::gpu::kOk) {
    modes.resize(count);
    result = output->GetDisplayModes(hal::gpu::Format::kR8G8B8A8Unorm, 1, &count, modes.data());
    line = __LINE__;
  }
  hal::gpu::SafeRelease(output);
  hal::gpu::SafeRelease(adapter);
  hal::gpu::SafeRelease(factory);
  if (result != hal::gpu::kOk) {
    ErrorLog("DX_EXPECT_SUCCESS failed at line %d -- HRESULT %d.\n", line, result);
    return out;
  }
  const uint32_t wantHz = GetSettings().refreshHz;
  const hal::gpu::DisplayModeDesc* best = nullptr;
  float bestRate = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const hal::gpu::DisplayModeDesc& mode = modes[i];
    if (static_cast<int32_t>(mode.width) != width || static_cast<int32_t>(mode.height) != height) continue;
    const float rate = mode.refreshDenominator
                           ? static_cast<float>(mode.refreshNumerator) / static_cast<float>(mode.refreshDenominator)
                           : 0.0f;
    if (wantHz != 0 && static_cast<uint32_t>(rate) == wantHz) {
      best = &mode;
      break;
    }
    if (!best || rate > bestRate) {
      best = &mode;
      bestRate = rate;
    }
  }
  *out = best ? RefreshRate{best->refreshNumerator, best->refreshDenominator} : RefreshRate{0, 0};
  return out;
}

int32_t KernelShutdown(RenderContext* kernel) {
  StopLoadingFrames(kernel);
  FlushDrawCommands(kernel);
  if (kernel->drawThreadStarted) {
    StopDrawThread();
    kernel->drawThreadStarted = 0;
  }
  SystemServiceDestroy();
  ReleaseAllResources(&kernel->releaseCue);

  const KernelServices* services = kernel->services;
  CTexMgr* textures = kernel->textureManager;
  if (kernel->crossFadeTexture >= 0 && services && services->releaseTexture && textures)
    services->releaseTexture(textures, kernel->crossFadeTexture, 0);
  kernel->crossFadeTexture = -1;
  MemFree(kernel->crossFadeBuffer);
  kernel->crossFadeBuffer = nullptr;
  kernel->crossFadeRemaining = 0.0f;
  if (kernel->loadingTexture >= 0 && services && services->releaseTexture && textures)
    services->releaseTexture(textures, kernel->loadingTexture, 0);
  kernel->loadingTexture = -1;
  MemFree(kernel->loadingBuffer);
  kernel->loadingBuffer = nullptr;
  if (services && services->releaseTexture && textures) {
    if (kernel->whiteTexture >= 0) services->releaseTexture(textures, kernel->whiteTexture, 1);
    if (kernel->blackTexture >= 0) services->releaseTexture(textures, kernel->blackTexture, 1);
  }
  kernel->whiteTexture = kernel->blackTexture = -1;
  for (auto& group : kernel->queries)
    for (hal::gpu::Query*& query : group) Drop(query);
  if (services && services->releaseShaderList) services->releaseShaderList(kernel);
  MemFree(kernel->shaderList);
  kernel->shaderList = nullptr;

  CVramBufferDestroy(&kernel->vram);
  kernel->sequentialIndexBuffer = nullptr;
  for (hal::gpu::Buffer*& buffer : kernel->streamingBuffers) Drop(buffer);
  if (kernel->context) {
    SysLockGuard guard(&kernel->deviceContextLock);
    kernel->context->ClearState();
  }
  Drop(kernel->depthView);
  Drop(kernel->depthTexture);
  for (int32_t i = 0; i < 2; ++i) {
    Drop(kernel->offscreenViews[i]);
    Drop(kernel->offscreenTextures[i]);
  }
  Drop(kernel->screen.backBufferView);
  Drop(kernel->screen.swapChain);
  if (services && services->releaseGroup && textures) services->releaseGroup(textures, -2);
  ReleaseStateTables(kernel);
  for (ConstantLayout& layout : kernel->layouts) {
    for (hal::gpu::Buffer**& buffers : layout.buffers) {
      MemFree(buffers);  // the buffers themselves belong to the buffer table
      buffers = nullptr;
    }
    layout = ConstantLayout();
  }
  ConstantBufferPoolDestroy(&kernel->constantPool);
  ReleaseAllResources(&kernel->releaseCue);
  if (services && services->textureManagerShutdown && textures) services->textureManagerShutdown(textures);
  ReleaseAllResources(&kernel->releaseCue);
  MemFree(kernel->vertexStaging);
  kernel->vertexStaging = nullptr;
  Drop(kernel->context);
  Drop(kernel->device);
  SetApplyDisplayModeHook(nullptr);
  kernel->settings.ready = 0;
  return 0;
}
