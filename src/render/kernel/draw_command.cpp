#include "render/kernel/draw_command.h"

#include <algorithm>
#include <cstring>

#include "hal/gpu.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/frame_timer.h"
#include "platform/input.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"

namespace {

constexpr int32_t kNodeHeaderBytes = static_cast<int32_t>(sizeof(DrawCommandNode));

bool ExecutorHasWork(const RenderContext* kernel) {
  return kernel->draw.rowQueueWrite.load(std::memory_order_acquire) !=
         kernel->draw.rowQueueRead.load(std::memory_order_acquire);
}

int32_t Unread(const DrawCommandBuffer* buffer, int32_t row) {
  const int32_t write = buffer->writePos[row].load(std::memory_order_relaxed);
  const int32_t read = buffer->readPos[row].load(std::memory_order_acquire);
  return (write - read + kRowCommands) % kRowCommands;
}

void StartBlock(DrawCommandBuffer* buffer, int32_t row) {
  auto* block = static_cast<uint8_t*>(mallocr(&buffer->payload[row], kPayloadBlockBytes, 16));
  buffer->blockCursor[row] = block;
  buffer->blockEnd[row] = block ? block + kPayloadBlockBytes : nullptr;
}

// Appends a node to a context's list; 0 when no node block can be had.
int32_t PushToContext(DrawCommandBuffer* buffer, int32_t row, int32_t kind, int32_t size, const void* payload,
                      ParallelDrawContext* context) {
  // Node headers hold pointers: every node starts 8-byte aligned.
  const int64_t need = kNodeHeaderBytes + ((static_cast<int64_t>(size) + 7) & ~int64_t{7});
  if (need > static_cast<int64_t>(kContextBlockBytes)) {
    ErrorLog("PushDrawCommand : size oosugi %d (kind %d).\n", size, kind);
    return 0;
  }
  if (!context->blockCursor || need >= context->blockEnd - context->blockCursor) {
    auto* block = static_cast<uint8_t*>(mallocr(&buffer->payload[row], kContextBlockBytes, 16));
    if (!block) return 0;
    context->blockCursor = block;
    context->blockEnd = block + kContextBlockBytes;
  }
  auto* node = reinterpret_cast<DrawCommandNode*>(context->blockCursor);
  uint8_t* copy = context->blockCursor + kNodeHeaderBytes;
  if (size > 0) std::memcpy(copy, payload, static_cast<size_t>(size));
  context->blockCursor += need;
  node->size = size;
  node->kind = kind;
  node->payload = size > 0 ? copy : nullptr;
  node->next = nullptr;
  if (context->tail) context->tail->next = node;
  else context->head = node;
  context->tail = node;
  return 1;
}

}  // namespace

int32_t PushDrawCommand(DrawCommandBuffer* buffer, int32_t row, int32_t kind, int32_t size, const void* payload,
                        ParallelDrawContext* context) {
  if (row < 0 || row > 1 || size < 0 || (size > 0 && !payload) || !buffer->commands[row]) {
    ErrorLog("PushDrawCommand : hen (row %d, kind %d, size %d).\n", row, kind, size);
    return 0;
  }
  if (context) return PushToContext(buffer, row, kind, size, payload, context);

  // One command is kept for the end-of-run mark and one so a full ring never looks empty.
  if (Unread(buffer, row) >= kRowCommands - 2 && buffer->owner && ExecutorHasWork(buffer->owner))
    ParallelDraw(buffer->owner);
  if (Unread(buffer, row) >= kRowCommands - 2) {
    ErrorLog("PushDrawCommand : command oosugi (row %d, kind %d).\n", row, kind);
    return 0;
  }

  const void* copy = nullptr;
  if (size > 0) {
    const int64_t padded = (static_cast<int64_t>(size) + 3) & ~int64_t{3};
    if (padded >= static_cast<int64_t>(kPayloadBlockBytes)) {
      ErrorLog("PushDrawCommand : size oosugi %d (kind %d).\n", size, kind);
      return 0;
    }
    if (!buffer->blockCursor[row] || padded >= buffer->blockEnd[row] - buffer->blockCursor[row]) {
      StartBlock(buffer, row);
      if (!buffer->blockCursor[row]) {
        ErrorLog("PushDrawCommand : block tarin (row %d, kind %d).\n", row, kind);
        return 0;
      }
    }
    uint8_t* at = buffer->blockCursor[row];
    buffer->blockCursor[row] += padded;
    std::memcpy(at, payload, static_cast<size_t>(size));
    copy = at;
  }
  const int32_t write = buffer->writePos[row].load(std::memory_order_relaxed);
  buffer->commands[row][write] = {size, kind, copy};
  buffer->writePos[row].store(write + 1 == kRowCommands ? 0 : write + 1, std::memory_order_release);
  return 1;
}

void InitDrawCommandBuffer(DrawCommandBuffer* buffer, RenderContext* kernel) {
  buffer->owner = kernel;
  if (buffer->lock.state.load(std::memory_order_acquire) == 0) SysLockInit(&buffer->lock);
  CondLockInit(&buffer->slotFree);
  for (int32_t row = 0; row < 2; ++row) {
    buffer->commands[row] =
        static_cast<DrawCommand*>(MemAlloc(static_cast<size_t>(kRowCommands) * sizeof(DrawCommand)));
    if (!buffer->commands[row]) ErrorLog("InitDrawCommandBuffer : tarin mem (row %d).\n", row);
    MallocrInit(&buffer->payload[row], kRowPayloadBytes[row], nullptr, 2);
    MallocrSetDiscardBatch(&buffer->payload[row], std::min(kGiveBackBatch, kRowPayloadBytes[row] / 4));
    StartBlock(buffer, row);
    buffer->writePos[row].store(0, std::memory_order_relaxed);
    buffer->readPos[row].store(0, std::memory_order_relaxed);
    buffer->givenBack[row] = 0;
  }
  for (auto& slot : buffer->slotCounts) slot[0] = slot[1] = -1;
  buffer->writeSlot = 0;
  buffer->releaseSlot = 0;
  buffer->lockReady = 1;
  DrawCommandBufferNextFrame(buffer);
  buffer->stencilCompare[0] = buffer->stencilCompare[1] = 4;
  for (auto& ops : buffer->stencilOps) ops[0] = ops[1] = 17;
  buffer->stencilRef[0] = buffer->stencilRef[1] = 0;
  buffer->blendOverride = 0;
}

void DestroyDrawCommandBuffer(DrawCommandBuffer* buffer) {
  if (!buffer->lockReady) return;
  for (int32_t row = 0; row < 2; ++row) {
    MemFree(buffer->commands[row]);
    buffer->commands[row] = nullptr;
    MallocrDestroy(&buffer->payload[row]);
    buffer->blockCursor[row] = buffer->blockEnd[row] = nullptr;
  }
  SysLockDelete(&buffer->lock);
  CondLockDelete(&buffer->slotFree);
  buffer->lockReady = 0;
}

void DrawCommandBufferNextFrame(DrawCommandBuffer* buffer) {
  SysLockGuard guard(&buffer->lock);
  const int32_t slot = buffer->writeSlot;
  for (int32_t row = 0; row < 2; ++row) {
    buffer->slotCounts[slot][row] = buffer->writePos[row].load(std::memory_order_relaxed);
    ArenaMark(&buffer->payload[row], slot);
  }
  for (int32_t row = 0; row < 2; ++row) StartBlock(buffer, row);
  buffer->writeSlot = slot ^ 1;
}

bool DrawCommandBufferSlotsDiffer(DrawCommandBuffer* buffer) {
  SysLockGuard guard(&buffer->lock);
  return buffer->writeSlot != buffer->releaseSlot;
}

int32_t SelectRecordingRow(DrawCommandBuffer* buffer, int32_t row) {
  if (row < 0 || row > 1) return 0;
  for (;;) {
    {
      SysLockGuard guard(&buffer->lock);
      if (buffer->writeSlot != buffer->releaseSlot || buffer->slotCounts[0][row] == -1) break;
    }
    RenderContext* kernel = buffer->owner;
    // Only a queued presentation frees a slot: run it here when no draw thread will.
    if (!kernel || !ExecutorHasWork(kernel)) break;
    if (DrawThreadRunning()) EventWaitMicros(&buffer->slotFree, 100000);
    else ParallelDraw(kernel);
  }
  if (buffer->owner) buffer->owner->draw.recordingRow = row;
  return 1;
}

int32_t SubmitRow(DrawCommandBuffer* buffer, int32_t row) {
  RenderContext* kernel = buffer->owner;
  if (row < 0 || row > 1 || !kernel || !buffer->commands[row]) return 0;

  // The draw side keeps the system cursor as the input code last asked.
  const uint8_t visible = GetMouseInput()->cursorVisible.load(std::memory_order_acquire) ? 1 : 0;
  if (!kernel->draw.cursorKnown) {
    kernel->draw.cursorShown = hal::IsCursorShown() ? 1 : 0;
    kernel->draw.cursorKnown = 1;
  }
  if (visible != kernel->draw.cursorShown) {
    hal::ShowCursor(visible != 0);
    kernel->draw.cursorShown = visible;
  }

  const int32_t write = buffer->writePos[row].load(std::memory_order_relaxed);
  buffer->commands[row][write] = {0, kCmdEndOfRun, nullptr};
  buffer->writePos[row].store(write + 1 == kRowCommands ? 0 : write + 1, std::memory_order_release);

  // Sixteen runs may wait; a seventeenth would make the queue look empty.
  int32_t queueWrite = kernel->draw.rowQueueWrite.load(std::memory_order_relaxed);
  if ((queueWrite + 1) % 16 == kernel->draw.rowQueueRead.load(std::memory_order_acquire)) ParallelDraw(kernel);
  kernel->draw.rowQueue[queueWrite] = row;
  {
    SysLockGuard guard(&kernel->draw.rowQueueLock);
    kernel->draw.rowQueueWrite.store((queueWrite + 1) % 16, std::memory_order_release);
  }

  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    hal::gpu::Buffer* stream = kernel->gpu.streamingBuffers[kernel->gpu.currentStreamingBuffer];
    hal::gpu::MappedSubresource mapped;
    if (stream && kernel->gpu.context &&
        kernel->gpu.context->Map(stream, 0, hal::gpu::MapMode::kWriteNoOverwrite, 0, &mapped) == hal::gpu::kOk) {
      uint32_t bytes = kernel->gpu.stagingBytes > 0 ? static_cast<uint32_t>(kernel->gpu.stagingBytes) : 0;
      if (bytes > kStreamingBufferBytes) bytes = kStreamingBufferBytes;
      if (bytes && kernel->gpu.vertexStaging) std::memcpy(mapped.data, kernel->gpu.vertexStaging, bytes);
      kernel->gpu.context->Unmap(stream, 0);
    }
    kernel->gpu.currentStreamingBuffer = (kernel->gpu.currentStreamingBuffer + 1) % kStreamingBuffers;
    kernel->gpu.stagingBytes = 0;
  }

  // A threaded frame with no draw thread to take it runs here, so nothing waits for ever.
  if (GetFrameTimer()->drawOnThread && DrawThreadRunning()) DrawThreadNotify();
  else ParallelDraw(kernel);
  return 1;
}
