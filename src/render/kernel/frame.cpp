#include "render/kernel/frame.h"

#include <algorithm>

#include "hal/clock.h"
#include "platform/frame_timer.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

void EndFrame(RenderContext* kernel) { EndFrameWith(kernel, 0); }

void EndFrameWith(RenderContext* kernel, int64_t presentExtra) {
  if (kernel->frame.stopRequest) return;
  kernel->settings.submittedFrames.fetch_add(1, std::memory_order_acq_rel);
  CrossFadeStep(kernel);

  SetState(kernel, SS_UNLOCK, kernel->frame.currentTarget, kernel->frame.previousTarget, nullptr, presentExtra);
  DrawCommandBufferNextFrame(&kernel->draw.commands);
  kernel->frame.previousTarget = kernel->frame.currentTarget;
  kernel->frame.currentTarget = (kernel->frame.currentTarget + 1) % 2;

  kernel->frame.frameDeadline = static_cast<int32_t>(hal::TickCountMs() + 16);
  kernel->frame.endFrameCount++;
  FrameTimer* timer = GetFrameTimer();
  double average;
  {
    // The presentation updates the timer under this lock.
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    average = timer->average;
  }
  const double now = FrameTimerNowMs(timer);
  if (timer->fixedStep) {
    // Game time does not follow the clock: the same frames give the same state on any machine.
    kernel->frame.frameRate[0] = kernel->frame.frameRate[1] = 60.0;
    kernel->frame.frameInterval = 1.0;
  } else {
    if (average > 0.0) kernel->frame.frameRate[0] = kernel->frame.frameRate[1] = 1.0 / average;
    const double elapsed = now - kernel->frame.lastFrameTime;
    kernel->frame.frameInterval = std::min(std::max(elapsed, 1.0), 100.0) * 0.06;
  }
  kernel->frame.lastFrameTime = now;
  kernel->frame.frameStep = static_cast<float>(kernel->frame.frameInterval * 0.5);
  kernel->draw.recorderInstance = RecorderInstance();
  kernel->frame.frameOpen = 0;
}

void StartCrossFade(RenderContext* kernel, int32_t frames) {
  kernel->frame.crossFadeFrames = frames;
  kernel->frame.crossFadeRemaining = static_cast<float>(frames);
  if (!kernel->frame.crossFadeBuffer) kernel->frame.crossFadeBuffer = AllocScreenBuffer(-1, -1);
  if (kernel->frame.crossFadeTexture == -1)
    kernel->frame.crossFadeTexture = CreateScreenTex(kernel, kernel->frame.crossFadeBuffer, "_xfade", -1, -1);
  kernel->frame.crossFadeCapturePending = 1;
}

// EndFrame's overlay: the captured picture drawn over the frame, fading with the frame step.
void CrossFadeStep(RenderContext* kernel) {
  if (!(kernel->frame.crossFadeRemaining > 0.0f) || kernel->frame.crossFadeFrames == 0) return;
  SetState(kernel, SS_DMA_SET, 0, 0);
  if (kernel->frame.crossFadeCapturePending) {
    CaptureScreenToTex(kernel, kernel->frame.crossFadeBuffer);
    UploadScreenBuffer(kernel, kernel->frame.crossFadeTexture, kernel->frame.crossFadeBuffer,
                       kernel->picture.displayWidth, kernel->picture.displayHeight, 1);
    kernel->frame.crossFadeCapturePending = 0;
  }
  int32_t depthA = 0, depthB = 0, alphaA = 0, alphaB = 0;
  GetStateValue(kernel, kStateDepthBuffer, &depthA, &depthB);
  GetStateValue(kernel, kStateAlphaTest, &alphaA, &alphaB);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SetState(kernel, kStateAlphaTest, 0, 0);
  const FrameHooks* hooks = GetFrameHooks();
  if (kernel->frame.crossFadeTexture != -1 && hooks && hooks->drawSprite)
    hooks->drawSprite(kernel, kernel->frame.crossFadeTexture, 0.0f, 0.0f, static_cast<float>(kVirtualWidth),
                      static_cast<float>(kVirtualHeight), 0xFFFFFFu,
                      kernel->frame.crossFadeRemaining / static_cast<float>(kernel->frame.crossFadeFrames));
  SetState(kernel, kStateAlphaTest, alphaA, alphaB);
  SetState(kernel, kStateDepthBuffer, depthA, depthB);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, 34, 0, 0);
  kernel->frame.crossFadeRemaining -= kernel->frame.frameStep;
  if (kernel->frame.crossFadeRemaining < 0.0f) kernel->frame.crossFadeRemaining = 0.0f;
}
