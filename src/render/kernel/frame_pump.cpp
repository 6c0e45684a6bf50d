// The main thread's pacing against the draw side: the message pump that waits for a free frame
// slot, and the flush that runs the executor until nothing is queued.
#include <atomic>

#include "hal/gpu.h"
#include "hal/thread.h"
#include "hal/window.h"
#include "platform/system_service.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/frame.h"
#include "render/kernel/gpu_resource_internal.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"

namespace {

bool FramePumpExecutorHasWork(const RenderContext* kernel) {
  return kernel->draw.rowQueueWrite.load(std::memory_order_acquire) !=
         kernel->draw.rowQueueRead.load(std::memory_order_acquire);
}

}  // namespace

int32_t MessagePump(RenderContext* kernel) {
  if (kernel->frame.stopRequest) return 0;
  for (MallocrArena& arena : kernel->frame.frameData) {
    if (!arena.start) continue;
    ArenaRetire(&arena, kernel->frame.endFrameCount - 3);
    ArenaMark(&arena, kernel->frame.endFrameCount);
  }
  bool firstEmpty = true;
  for (;;) {
    hal::Message message;
    while (hal::PeekMessage(&message)) {
      if (message.message == hal::kMsgQuit) kernel->frame.stopRequest = 1;
      else hal::DispatchMessage(message);
    }
    if (kernel->frame.stopRequest) return 0;
    if (!kernel->gpu.device || !kernel->draw.commands.lockReady) break;
    if (DrawCommandBufferSlotsDiffer(&kernel->draw.commands)) break;
    // Only a queued presentation frees the slot; with nothing queued there is nothing to wait for.
    if (!FramePumpExecutorHasWork(kernel)) break;
    if (!DrawThreadRunning()) ParallelDraw(kernel);
    else if (!firstEmpty) hal::YieldThread();
    firstEmpty = false;
  }
  ReleaseDueResources(&kernel->gpu.releaseCue);
  if (GetSystemServiceCore()) SystemServiceFrame();
  kernel->frame.frameOpen = 1;
  kernel->draw.refusalsLogged.fetch_and(kernel->draw.refusalsSeen.exchange(0));
  return 1;
}

int32_t PaceLoadingFrame(RenderContext* kernel) {
  if (kernel->frame.stopRequest) return 0;
  for (MallocrArena& arena : kernel->frame.frameData) {
    if (!arena.start) continue;
    ArenaRetire(&arena, kernel->frame.endFrameCount - 3);
    ArenaMark(&arena, kernel->frame.endFrameCount);
  }
  bool firstEmpty = true;
  while (kernel->gpu.device && kernel->draw.commands.lockReady && !DrawCommandBufferSlotsDiffer(&kernel->draw.commands) &&
         FramePumpExecutorHasWork(kernel) && !kernel->frame.stopRequest) {
    if (!DrawThreadRunning()) ParallelDraw(kernel);
    else if (!firstEmpty) hal::YieldThread();
    firstEmpty = false;
  }
  kernel->frame.frameOpen = 1;
  return kernel->frame.stopRequest ? 0 : 1;
}

void DrainDrawQueue(RenderContext* kernel) {
  if (!kernel) return;
  FlushDrawCommands(kernel);
  kernel->frame.frameSerial.fetch_add(2);
  kernel->frame.lastSubmittedSeen = kernel->settings.submittedFrames.load();
}

void FlushDrawCommands(RenderContext* kernel) {
  while (kernel->gpu.context && FramePumpExecutorHasWork(kernel)) ParallelDraw(kernel);
  SysLockEnter(&kernel->draw.drawLock);
  if (kernel->gpu.context) {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.context->Flush();
  }
  kernel->settings.submittedFrames.fetch_add(2, std::memory_order_acq_rel);
  SysLockLeave(&kernel->draw.drawLock);
}
