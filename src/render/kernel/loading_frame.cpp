#include "render/kernel/loading_frame.h"

#include <atomic>

#include "hal/thread.h"
#include "libmisc/syslock.h"
#include "render/kernel/frame.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"

namespace {

constexpr size_t kLoadingStackBytes = 102400;
constexpr int32_t kLoadingSteps = 15;
constexpr uint64_t kLoadingPauseNs = 5000000;

uint32_t LoadCallThread(void* data) {
  auto* kernel = static_cast<RenderContext*>(data);
  hal::SetCurrentThreadName("LoadCallThread");
  while (kernel->loading.loadingCallback.load(std::memory_order_acquire) != 0) {
    const uint32_t stopSeen = kernel->loading.loadingStopWord.load(std::memory_order_acquire);
    SysLockEnter(&kernel->loading.loadingLock);
    const uintptr_t callback = kernel->loading.loadingCallback.load(std::memory_order_acquire);
    if (callback == kLoadingFlushRequest) {
      FlushDrawCommands(kernel);
      kernel->loading.loadingCallback.store(0, std::memory_order_release);
    } else if (callback != 0) {
      reinterpret_cast<LoadingCallback>(callback)(nullptr, 0, 1);
    }
    SysLockLeave(&kernel->loading.loadingLock);
    // The pause between calls, cut short by a stop so that the end is not kept waiting.
    if (kernel->loading.loadingCallback.load(std::memory_order_acquire) != 0)
      hal::WordWaitFor(&kernel->loading.loadingStopWord, stopSeen, kLoadingPauseNs);
  }
  return 0;
}

void WaitLoadingThread(RenderContext* kernel) {
  if (kernel->loading.loadingThread == hal::kNoThread) return;
  hal::WaitThreadEnd(kernel->loading.loadingThread);
  kernel->loading.loadingThread = hal::kNoThread;
}

}  // namespace

void StopLoadingFrames(RenderContext* kernel) {
  if (kernel->loading.loadingLock.state.load(std::memory_order_acquire) != 0) {
    SysLockGuard guard(&kernel->loading.loadingLock);
    kernel->loading.loadingCallback.store(0, std::memory_order_release);
  } else {
    kernel->loading.loadingCallback.store(0, std::memory_order_release);
  }
  kernel->loading.loadingStopWord.fetch_add(1, std::memory_order_acq_rel);
  hal::WordWakeAll(&kernel->loading.loadingStopWord);
  WaitLoadingThread(kernel);
  if (!kernel->loading.loadingActive) return;
  // What the loading frames put aside comes back.
  kernel->loading.loadingActive = 0;
  kernel->settings.refreshDivisor = kernel->loading.savedRefreshDivisor;
  kernel->frame.crossFadeRemaining = kernel->loading.savedCrossFadeRemaining;
  kernel->frame.crossFadeFrames = kernel->loading.savedCrossFadeFrames;
  kernel->draw.rowStateFlags &= ~static_cast<uint32_t>(kLoadingFrame);
}

int32_t BeginLoadingFrames(RenderContext* kernel, int32_t mode, LoadingCallback callback) {
  // One "LoadCallThread" at a time: an earlier loading screen's thread ends first.
  StopLoadingFrames(kernel);
  kernel->loading.savedCrossFadeRemaining = kernel->frame.crossFadeRemaining;
  kernel->loading.savedCrossFadeFrames = kernel->frame.crossFadeFrames;
  kernel->frame.crossFadeRemaining = 0.0f;
  kernel->frame.crossFadeFrames = 0;
  kernel->loading.loadingCounter = 0;

  bool capture = true;
  if (mode >= 1 && mode <= 3) {
    kernel->loading.loadingMode = static_cast<uint8_t>(mode);
  } else if (kernel->loading.loadingMode == 1 || kernel->loading.loadingMode == 2) {
    kernel->loading.loadingCounter = kLoadingSteps;
  } else {
    capture = false;
  }
  if (capture) {
    if (kernel->loading.loadingTexture >= 0) ReleaseCaptureTex(kernel, kernel->loading.loadingTexture);
    kernel->loading.loadingTexture = -1;
    FreeAfterDraw(kernel, kernel->loading.loadingBuffer);
    kernel->loading.loadingBuffer = AllocScreenBuffer(-1, -1);
    kernel->loading.loadingTexture = CreateScreenTex(kernel, kernel->loading.loadingBuffer, "_lcstex", -1, -1);
    if (kernel->loading.loadingBuffer) {
      CaptureScreenToTex(kernel, kernel->loading.loadingBuffer);
      if (kernel->loading.loadingTexture >= 0)
        UploadScreenBuffer(kernel, kernel->loading.loadingTexture, kernel->loading.loadingBuffer, -1, -1, 1);
    }
  }

  kernel->loading.savedRefreshDivisor = static_cast<uint8_t>(kernel->settings.refreshDivisor);
  kernel->loading.loadingActive = 1;
  if (kernel->loading.loadingLock.state.load(std::memory_order_acquire) == 0) SysLockInit(&kernel->loading.loadingLock);
  kernel->loading.loadingCallback.store(reinterpret_cast<uintptr_t>(callback), std::memory_order_release);
  if (callback) {
    hal::ThreadOptions options;
    options.stack_size = kLoadingStackBytes;
    kernel->loading.loadingThread = hal::StartThread(LoadCallThread, kernel, options);
  }
  return 1;
}

int32_t DrawLoadingFrame(RenderContext* kernel, uint32_t, int32_t flag) {
  if (flag == 0 || kernel->frame.stopRequest) return 0;
  kernel->draw.rowStateFlags |= kLoadingFrame;
  kernel->settings.refreshDivisor = 2;
  if (kernel->loading.loadingCounter < kLoadingSteps) kernel->loading.loadingCounter++;
  if (!PaceLoadingFrame(kernel)) {
    kernel->draw.rowStateFlags &= ~static_cast<uint32_t>(kLoadingFrame);
    return 0;
  }
  SetState(kernel, SS_DMA_SET, 0, 0);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SetState(kernel, kStateBlend, 4, 0);
  const FrameHooks* hooks = GetFrameHooks();
  const float w = static_cast<float>(kVirtualWidth);
  const float h = static_cast<float>(kVirtualHeight);
  const int32_t slot = kernel->loading.loadingTexture;
  if (hooks && hooks->drawSprite && slot >= 0) {
    switch (kernel->loading.loadingMode) {
      case 1: {
        const uint32_t level =
            static_cast<uint32_t>((kLoadingSteps - kernel->loading.loadingCounter) * 255 / kLoadingSteps);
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
  if (kernel->loading.loadingMode == 2 && hooks && hooks->fillRect) {
    const int32_t counter =
        kernel->loading.loadingCounter < kLoadingSteps ? kernel->loading.loadingCounter : kLoadingSteps;
    const float alpha = static_cast<float>(counter) * 0.06666667f;
    const uint32_t a = static_cast<uint32_t>(alpha * 255.0f + 0.5f);
    hooks->fillRect(kernel, 0.0f, 0.0f, w, h, (a << 24) | 0xFFFFFFu);
  }
  return 1;
}

void EndLoadingFrame(RenderContext* kernel) {
  SetState(kernel, kStateDepthBuffer, 1, 0);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, 34, 0, 0);
  EndFrameWith(kernel, kPresentLoadingFrame);
  kernel->draw.rowStateFlags &= ~static_cast<uint32_t>(kLoadingFrame);
}

bool LoadingThreadRunning(const RenderContext* kernel) {
  return kernel->loading.loadingThread != hal::kNoThread && hal::ThreadIsAlive(kernel->loading.loadingThread);
}
