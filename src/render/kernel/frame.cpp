#include "render/kernel/frame.h"

#include <algorithm>

#include "hal/clock.h"
#include "platform/frame_timer.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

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

void StartCrossFade(RenderContext* kernel, int32_t frames) {
  kernel->crossFadeFrames = frames;
  kernel->crossFadeRemaining = static_cast<float>(frames);
  if (!kernel->crossFadeBuffer) kernel->crossFadeBuffer = AllocScreenBuffer(-1, -1);
  if (kernel->crossFadeTexture == -1)
    kernel->crossFadeTexture = CreateScreenTex(kernel, kernel->crossFadeBuffer, "_xfade", -1, -1);
  kernel->crossFadeCapturePending = 1;
}

// EndFrame's overlay: the captured picture drawn over the frame, fading with the frame step.
void CrossFadeStep(RenderContext* kernel) {
  if (!(kernel->crossFadeRemaining > 0.0f) || kernel->crossFadeFrames == 0) return;
  SetState(kernel, SS_DMA_SET, 0, 0);
  if (kernel->crossFadeCapturePending) {
    CaptureScreenToTex(kernel, kernel->crossFadeBuffer);
    UploadScreenBuffer(kernel, kernel->crossFadeTexture, kernel->crossFadeBuffer, kernel->displayWidth,
                       kernel->displayHeight, 1);
    kernel->crossFadeCapturePending = 0;
  }
  int32_t depthA = 0, depthB = 0, alphaA = 0, alphaB = 0;
  GetStateValue(kernel, kStateDepthBuffer, &depthA, &depthB);
  GetStateValue(kernel, kStateAlphaTest, &alphaA, &alphaB);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SetState(kernel, kStateAlphaTest, 0, 0);
  const FrameHooks* hooks = GetFrameHooks();
  if (kernel->crossFadeTexture != -1 && hooks && hooks->drawSprite)
    hooks->drawSprite(kernel, kernel->crossFadeTexture, 0.0f, 0.0f, static_cast<float>(kVirtualWidth),
                      static_cast<float>(kVirtualHeight), 0xFFFFFFu,
                      kernel->crossFadeRemaining / static_cast<float>(kernel->crossFadeFrames));
  SetState(kernel, kStateAlphaTest, alphaA, alphaB);
  SetState(kernel, kStateDepthBuffer, depthA, depthB);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, 34, 0, 0);
  kernel->crossFadeRemaining -= kernel->frameStep;
  if (kernel->crossFadeRemaining < 0.0f) kernel->crossFadeRemaining = 0.0f;
}
