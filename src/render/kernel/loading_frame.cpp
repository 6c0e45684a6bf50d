#include "render/kernel/loading_frame.h"

#include <atomic>

#include "hal/thread.h"
#include "libmisc/syslock.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"

namespace {

constexpr size_t kLoadingStackBytes = 102400;
constexpr int32_t kLoadingSteps = 15;

uint32_t LoadCallThread(void* data) {
  auto* kernel = static_cast<RenderContext*>(data);
  hal::SetCurrentThreadName("LoadCallThread");
  while (kernel->loadingCallback.load(std::memory_order_acquire) != 0) {
    SysLockEnter(&kernel->loadingLock);
    const uintptr_t callback = kernel->loadingCallback.load(std::memory_order_acquire);
    if (callback == kLoadingFlushRequest) {
      FlushDrawCommands(kernel);
      kernel->loadingCallback.store(0, std::memory_order_release);
    } else if (callback != 0) {
      reinterpret_cast<LoadingCallback>(callback)(nullptr, 0, 1);
    }
    SysLockLeave(&kernel->loadingLock);
    hal::SleepMs(5);
  }
  return 0;
}

void WaitLoadingThread(RenderContext* kernel) {
  if (kernel->loadingThread == hal::kNoThread) return;
  while (hal::ThreadIsAlive(kernel->loadingThread)) hal::SleepMs(1);
  kernel->loadingThread = hal::kNoThread;
}

}  // namespace

void StopLoadingFrames(RenderContext* kernel) {
  if (kernel->loadingLock.state.load(std::memory_order_acquire) != 0) {
    SysLockGuard guard(&kernel->loadingLock);
    kernel->loadingCallback.store(0, std::memory_order_release);
  } else {
    kernel->loadingCallback.store(0, std::memory_order_release);
  }
  WaitLoadingThread(kernel);
  if (!kernel->loadingActive) return;
  // What the loading frames put aside comes back.
  kernel->loadingActive = 0;
  kernel->settings.refreshDivisor = kernel->savedRefreshDivisor;
  kernel->crossFadeRemaining = kernel->savedCrossFadeRemaining;
  kernel->crossFadeFrames = kernel->savedCrossFadeFrames;
  kernel->rowStateFlags &= ~static_cast<uint32_t>(kLoadingFrame);
}

int32_t BeginLoadingFrames(RenderContext* kernel, int32_t mode, LoadingCallback callback) {
  // One "LoadCallThread" at a time: an earlier loading screen's thread ends first.
  StopLoadingFrames(kernel);
  kernel->savedCrossFadeRemaining = kernel->crossFadeRemaining;
  kernel->savedCrossFadeFrames = kernel->crossFadeFrames;
  kernel->crossFadeRemaining = 0.0f;
  kernel->crossFadeFrames = 0;
  kernel->loadingCounter = 0;

  bool capture = true;
  if (mode >= 1 && mode <= 3) {
    kernel->loadingMode = static_cast<uint8_t>(mode);
  } else if (kernel->loadingMode == 1 || kernel->loadingMode == 2) {
    kernel->loadingCounter = kLoadingSteps;
  } else {
    capture = false;
  }
  if (capture) {
    if (kernel->loadingTexture >= 0) ReleaseCaptureTex(kernel, kernel->loadingTexture);
    kernel->loadingTexture = -1;
    FreeAfterDraw(kernel, kernel->loadingBuffer);
    kernel->loadingBuffer = AllocScreenBuffer(-1, -1);
    kernel->loadingTexture = CreateScreenTex(kernel, kernel->loadingBuffer, "_lcstex", -1, -1);
    if (kernel->loadingBuffer) {
      CaptureScreenToTex(kernel, kernel->loadingBuffer);
      if (kernel->loadingTexture >= 0)
        UploadScreenBuffer(kernel, kernel->loadingTexture, kernel->loadingBuffer, -1, -1, 1);
    }
  }

  kernel->savedRefreshDivisor = static_cast<uint8_t>(kernel->settings.refreshDivisor);
  kernel->loadingActive = 1;
  if (kernel->loadingLock.state.load(std::memory_order_acquire) == 0) SysLockInit(&kernel->loadingLock);
  kernel->loadingCallback.store(reinterpret_cast<uintptr_t>(callback), std::memory_order_release);
  if (callback) {
    hal::ThreadOptions options;
    options.stack_size = kLoadingStackBytes;
    kernel->loadingThread = hal::StartThread(LoadCallThread, kernel, options);
  }
  return 1;
}

int32_t DrawLoadingFrame(RenderContext* kernel, uint32_t, int32_t flag) {
  if (flag == 0 || kernel->stopRequest) return 0;
  kernel->rowStateFlags |= kLoadingFrame;
  kernel->settings.refreshDivisor = 2;
  if (kernel->loadingCounter < kLoadingSteps) kernel->loadingCounter++;
  if (!MessagePump(kernel)) {
    kernel->rowStateFlags &= ~static_cast<uint32_t>(kLoadingFrame);
    return 0;
  }
  SetState(kernel, SS_DMA_SET, 0, 0);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SetState(kernel, kStateBlend, 4, 0);
  const FrameHooks* hooks = GetFrameHooks();
  const float w = static_cast<float>(kVirtualWidth);
  const float h = static_cast<float>(kVirtualHeight);
  const int32_t slot = kernel->loadingTexture;
  if (hooks && hooks->drawSprite && slot >= 0) {
    switch (kernel->loadingMode) {
      case 1: {
        const uint32_t level = static_cast<uint32_t>((kLoadingSteps - kernel->loadingCounter) * 255 / kLoadingSteps);
        hooks->drawSprite(kernel, slot, 0.0f, 0.0f, w, h, (level << 16) | (level << 8) | level, 1.0f);
        break;
      }
      case 2:
      case 3:
        hooks->drawSprite(kernel, slot, 0.0f, 0.0f, w, h, 0xFFFFFFu, 1.0f);
        break;
      default:
        break;
    }
  }
  if (kernel->loadingMode == 2 && hooks && hooks->fillRect) {
    const int32_t counter = kernel->loadingCounter < kLoadingSteps ? kernel->loadingCounter : kLoadingSteps;
    const float alpha = static_cast<float>(counter) * 0.06666667f;
    const uint32_t a = static_cast<uint32_t>(alpha * 255.0f + 0.5f);
    hooks->fillRect(kernel, 0.0f, 0.0f, w, h, (a << 24) | 0xFFFFFFu);
  }
  SetState(kernel, kStateDepthBuffer, 1, 0);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, 34, 0, 0);
  return 1;
}
