#include "render/parallel_draw.h"

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "platform/frame_timer.h"
#include "platform/settings.h"
#include "render/draw_command.h"
#include "render/gpu_resource.h"
#include "render/render_context.h"
#include "render/render_state.h"

namespace {

bool QueueEmpty(const RenderContext* kernel) {
  return kernel->rowQueueWrite.load(std::memory_order_acquire) == kernel->rowQueueRead.load(std::memory_order_acquire);
}

// Commands that only select targets or change states folded into the binding leave the
// targets pending.
bool NeedsTargets(const DrawCommand& command) {
  if (command.kind == kCmdRenderTarget || command.kind == kCmdAddRenderTarget || command.kind == kCmdReadBack)
    return false;
  if (command.kind == kCmdRenderState && command.payload) {
    const int32_t id = static_cast<const RenderStatePayload*>(command.payload)->id;
    if (id == 0 || id == 5 || id == 8 || id == SS_DMA_SET || id == SS_DMA_SET_ROW1) return false;
  }
  return true;
}

void SelectPending(RenderContext* kernel, hal::gpu::RenderTargetView* view, hal::gpu::DepthStencilView* depth,
                   uint8_t alphaWrite, int32_t width, int32_t height) {
  PendingTargets& p = kernel->pending;
  p.flag = 1;
  p.count = 1;
  p.views[0] = view;
  for (int32_t i = 1; i < 8; ++i) p.views[i] = nullptr;
  p.depth = depth;
  p.alphaWrite[0] = alphaWrite;
  const float halfWidth = static_cast<float>(width) * 0.5f;
  const float halfHeight = static_cast<float>(height) * 0.5f;
  p.viewport[0] = halfWidth;
  p.viewport[1] = halfWidth;
  p.viewport[2] = halfHeight;
  p.viewport[3] = -halfHeight;
  p.viewport[4] = 0.5f;
  p.viewport[5] = 0.5f;
  p.scissor[0] = 0;
  p.scissor[1] = 0;
  p.scissor[2] = width - 1;
  p.scissor[3] = height - 1;
  for (PendingTargets::Deferred& d : p.deferred) d = {0, 0, 0};
}

void SelectOffscreen(RenderContext* kernel, int32_t index) {
  // Only two off-screen targets exist.
  if (index < 0 || index > 1) return;
  SelectPending(kernel, kernel->offscreenViews[index], kernel->depthView, 0, kernel->pictureWidth,
                kernel->pictureHeight);
}

void ColorOf(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

void ClearTargets(RenderContext* kernel, const RenderStatePayload& state) {
  SysLockGuard guard(&kernel->deviceContextLock);
  hal::gpu::Context* context = kernel->context;
  if (state.id == kStateClear || state.id == kStateClearColor) {
    float color[4];
    ColorOf(static_cast<uint32_t>(state.a), color);
    hal::gpu::RenderTargetView* views[8] = {};
    context->GetRenderTargets(8, views, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
      if (views[i] && (state.b == 0 || (state.b & (1 << i)))) context->ClearRenderTargetView(views[i], color);
      hal::gpu::SafeRelease(views[i]);
    }
  }
  if (state.id == kStateClear || state.id == kStateClearDepth) {
    hal::gpu::DepthStencilView* depth = nullptr;
    context->GetRenderTargets(0, nullptr, &depth);
    const float value = state.id == kStateClear ? 1.0f : static_cast<float>(state.a) / 65535.0f;
    if (depth) context->ClearDepthStencilView(depth, hal::gpu::kClearDepth | hal::gpu::kClearStencil, value, 0);
    hal::gpu::SafeRelease(depth);
  }
}

// State 38: the off-screen target `a` goes to the window at the picture's offsets.
void Present(RenderContext* kernel, const RenderStatePayload& state) {
  const Settings& settings = GetSettings();
  {
    SysLockGuard guard(&kernel->deviceContextLock);
    PresentTarget* target = kernel->presentation;
    hal::gpu::Context* context = kernel->context;
    hal::gpu::Texture2D* backBuffer = nullptr;
    if (target && target->swapChain) target->swapChain->GetBuffer(0, &backBuffer);
    hal::gpu::Texture2D* picture = (state.a == 0 || state.a == 1) ? kernel->offscreenTextures[state.a] : nullptr;
    if (backBuffer && picture) {
      if (settings.areaOffsetX != 0 || settings.areaOffsetY != 0) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context->ClearRenderTargetView(target->backBufferView, black);
      }
      const hal::gpu::Box box{0, 0, 0, static_cast<uint32_t>(kernel->pictureWidth),
                              static_cast<uint32_t>(kernel->pictureHeight), 1};
      context->CopySubresourceRegion(backBuffer, 0, static_cast<uint32_t>(settings.areaOffsetX),
                                     static_cast<uint32_t>(settings.areaOffsetY), 0, picture, 0, &box);
    }
    hal::gpu::SafeRelease(backBuffer);
    if (target && target->swapChain) {
      const bool vsync = settings.vsync != 0;
      const uint32_t flags = (kernel->tearingSupported && !vsync) ? uint32_t{hal::gpu::kPresentAllowTearing} : 0u;
      target->swapChain->Present(vsync ? 1 : 0, flags);
    }
    FrameTimerLimit(GetFrameTimer(), static_cast<double>(settings.frameLimit));
    kernel->presentedFrames.store(state.submittedFrame, std::memory_order_release);
  }
  // The pool and the frame slots have locks of their own; they are taken outside the device
  // lock, as their other users do.
  ConstantBufferPoolNextFrame(&kernel->constantPool);
  DrawCommandBufferReleaseSlot(&kernel->commands);
  kernel->executorFrameFlag = 0;
}

void ExecuteRenderState(RenderContext* kernel, const RenderStatePayload& state) {
  switch (state.id) {
    case kStateClear:
    case kStateClearDepth:
    case kStateClearColor:
      ClearTargets(kernel, state);
      break;
    case SS_DMA_SET:
    case SS_DMA_SET_ROW1:
      SelectOffscreen(kernel, state.a);
      break;
    case SS_DMA_START:
    case SS_DMA_START_ROW1:
      kernel->pending.flag = 0;
      break;
    case SS_UNLOCK:
      Present(kernel, state);
      break;
    default:
      // Depth, cull, blend, stencil and queries come with the state tables.
      break;
  }
}

void Execute(RenderContext* kernel, const DrawCommand& command) {
  switch (command.kind) {
    case kCmdRenderState:
      if (command.size >= static_cast<int32_t>(sizeof(RenderStatePayload)))
        ExecuteRenderState(kernel, *static_cast<const RenderStatePayload*>(command.payload));
      break;
    case kCmdRenderTarget: {
      if (command.size < static_cast<int32_t>(sizeof(RenderTargetPayload))) break;
      const auto* target = static_cast<const RenderTargetPayload*>(command.payload);
      kernel->pending.flag = 0;
      if (target->mode == 0) SelectOffscreen(kernel, target->offscreenIndex);
      break;
    }
    case kCmdViewport: {
      if (command.size < static_cast<int32_t>(sizeof(ViewportPayload))) break;
      const auto* v = static_cast<const ViewportPayload*>(command.payload);
      const hal::gpu::Rect scissor{v->left, v->top, v->right, v->bottom};
      const hal::gpu::Viewport viewport{static_cast<float>(v->left), static_cast<float>(v->top),
                                        static_cast<float>(v->right - v->left),
                                        static_cast<float>(v->bottom - v->top), 0.0f, 1.0f};
      SysLockGuard guard(&kernel->deviceContextLock);
      kernel->context->SetScissorRects(1, &scissor);
      kernel->context->SetViewports(1, &viewport);
      break;
    }
    case kCmdParallelDraw: {
      if (command.size < static_cast<int32_t>(sizeof(ParallelDrawPayload))) break;
      if (kernel->nestedCursor) ErrorLog("DTCmdParallelDraw : ParallelDraw in ParallelDraw.\n");
      const ParallelDrawContext* list = static_cast<const ParallelDrawPayload*>(command.payload)->context;
      kernel->nestedCursor = list ? list->head : nullptr;
      break;
    }
    default:
      // The remaining kinds come with their executors.
      break;
  }
}

}  // namespace

void BindPendingTargets(RenderContext* kernel) {
  PendingTargets& p = kernel->pending;
  if (!p.flag) return;
  {
    SysLockGuard guard(&kernel->deviceContextLock);
    hal::gpu::Context* context = kernel->context;
    // A target may have been sampled before.
    hal::gpu::ShaderResourceView* none[hal::gpu::kResourceSlots] = {};
    context->SetShaderResources(hal::gpu::Stage::kPixel, 0, hal::gpu::kResourceSlots, none);
    context->SetRenderTargets(static_cast<uint32_t>(p.count), p.views, p.depth);
    const hal::gpu::Viewport viewport{p.viewport[0] - p.viewport[1], p.viewport[2] + p.viewport[3],
                                      2.0f * p.viewport[0], 2.0f * p.viewport[2], 0.0f, 1.0f};
    const hal::gpu::Rect scissor{p.scissor[0], p.scissor[1], p.scissor[2], p.scissor[3]};
    context->SetViewports(1, &viewport);
    context->SetScissorRects(1, &scissor);
  }
  p.flag = 0;
}

void ParallelDraw(RenderContext* kernel) {
  if (!kernel || !kernel->context) return;
  SysLockEnter(&kernel->drawLock);
  DrawCommandBuffer* buffer = &kernel->commands;
  while (!QueueEmpty(kernel) || kernel->nestedCursor) {
    if (!kernel->executorFrameFlag) {
      // Between frames a waiting executor gets its turn.
      SysLockLeave(&kernel->drawLock);
      SysLockEnter(&kernel->drawLock);
      kernel->executorFrameFlag = 1;
    }
    const bool hasRow = !QueueEmpty(kernel);
    const int32_t row = hasRow ? kernel->rowQueue[kernel->rowQueueRead.load(std::memory_order_acquire)] : -1;
    for (;;) {
      DrawCommand command;
      if (DrawCommandNode* node = kernel->nestedCursor) {
        command = {node->size, node->kind, node->payload};
        kernel->nestedCursor = node->next;
      } else {
        if (row < 0 || !buffer->commands[row]) break;
        const int32_t read = buffer->readPos[row].load(std::memory_order_relaxed);
        if (read == buffer->writePos[row].load(std::memory_order_acquire)) break;
        // Copied before the position moves on: the recorder may reuse the entry after that.
        command = buffer->commands[row][read];
        buffer->readPos[row].store(read + 1 == kRowCommands ? 0 : read + 1, std::memory_order_release);
      }
      // The end of a run binds nothing: selected targets stay pending for the next row.
      if (command.kind == kCmdEndOfRun) break;
      if (kernel->pending.flag && NeedsTargets(command)) BindPendingTargets(kernel);
      Execute(kernel, command);
    }
    if (!kernel->nestedCursor && hasRow)
      kernel->rowQueueRead.store((kernel->rowQueueRead.load(std::memory_order_relaxed) + 1) % 16,
                                 std::memory_order_release);
  }
  SysLockLeave(&kernel->drawLock);
}
