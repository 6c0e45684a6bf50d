#include "render/kernel/render_state.h"

#include <cstring>

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state_internal.h"
#include "render/kernel/shader_list.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"

namespace {

int32_t Record(RenderContext* kernel, int32_t id, int32_t a, int32_t b, int64_t extra, ParallelDrawContext* context) {
  RenderStatePayload payload{id, a, b, extra, kernel->settings.submittedFrames.load(std::memory_order_acquire)};
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdRenderState, sizeof payload, &payload,
                         context);
}

// Ids whose value the state block keeps.
bool IsValueState(int32_t id) {
  switch (id) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 11: case 13:
    case 15: case 16: case 17: case 18: case 19: case 20:
      return true;
    default:
      return false;
  }
}

void ClearRowFlags(RenderContext* kernel, int32_t row) {
  kernel->draw.rowStateFlags &= row == 0 ? ~(kRow0Set | kRow0Started) : ~(kRow1Set | kRow1Started);
  kernel->draw.stateBlock[kRow0PhaseWord + row] = 0;
}

// A new row starts without the previous row's depth states: they are recorded again.
void CarryDepthStates(RenderContext* kernel) {
  int32_t* block = kernel->draw.stateBlock;
  const int32_t compare = block[16], write = block[10], buffer = block[14], test = block[18];
  block[16] = block[10] = block[14] = block[18] = -1;
  SetState(kernel, kStateDepthCompare, compare, 0);
  SetState(kernel, kStateDepthWrite, write, 0);
  SetState(kernel, kStateDepthBuffer, buffer, 0);
  SetState(kernel, kStateDepthTest, test, 0);
}

// Hull, domain and geometry programs do not carry over into the next run.
void UnbindTessellationStages(RenderContext* kernel) {
  for (int32_t stage = kStageHull; stage <= kStageGeometry; ++stage) {
    if (kernel->shaders.recordedPrograms[stage] < 0 || kernel->shaders.stageCache[stage] == -1) continue;
    kernel->shaders.recordedPrograms[stage] = -1;
    kernel->shaders.stageCache[stage] = -1;
    const ShaderStagePayload payload{-1, stage};
    PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdShaderStage, sizeof payload, &payload,
                    nullptr);
  }
}

int32_t RowOperation(RenderContext* kernel, int32_t id, int64_t extra, ParallelDrawContext* context) {
  switch (id) {
    case SS_DMA_SET:
    case SS_DMA_SET_ROW1: {
      if (context) ErrorLog("SetState(SS_DMA_SET---) : not support ParallelDrawContext.\n");
      const int32_t row = id == SS_DMA_SET ? 0 : 1;
      int32_t& phase = kernel->draw.stateBlock[kRow0PhaseWord + row];
      if (phase == 0) {
        SelectRecordingRow(&kernel->draw.commands, row);
        Record(kernel, id, kernel->frame.currentTarget, kernel->frame.previousTarget, extra, nullptr);
        kernel->draw.rowStateFlags |= row == 0 ? kRow0Set : kRow1Set;
        phase = 1;
        CarryDepthStates(kernel);
      }
      return 1;
    }
    case SS_DMA_START:
    case SS_DMA_START_ROW1: {
      if (context) ErrorLog("SetState(SS_DMA_START---) : not support ParallelDrawContext.\n");
      const int32_t row = id == SS_DMA_START ? 0 : 1;
      int32_t& phase = kernel->draw.stateBlock[kRow0PhaseWord + row];
      if (phase == 1) {
        UnbindTessellationStages(kernel);
        Record(kernel, id, 0, 0, extra, nullptr);
        SubmitRow(&kernel->draw.commands, row);
        kernel->draw.rowStateFlags |= row == 0 ? kRow0Started : kRow1Started;
        phase = 2;
      }
      return 1;
    }
    case SS_DMA_WAIT:
    case SS_DMA_WAIT_ROW1: {
      if (context) ErrorLog("SetState(SS_DMA_WAIT---) : not support ParallelDrawContext.\n");
      const int32_t row = id == SS_DMA_WAIT ? 0 : 1;
      if (kernel->draw.stateBlock[kRow0PhaseWord + row] == 2) {
        DrawThreadWaitIdle();
        ClearRowFlags(kernel, row);
      }
      return 1;
    }
    case SS_ROW1_RESET_ALT:
    case SS_ROW0_RESET_ALT:
    case SS_ROW1_RESET:
    case SS_ROW0_RESET:
      if (context) ErrorLog("SetState(SS_DMA_WAIT---) : not support ParallelDrawContext.\n");
      ClearRowFlags(kernel, (id == SS_ROW0_RESET_ALT || id == SS_ROW0_RESET) ? 0 : 1);
      return 1;
    case SS_UNLOCK:
      if (context) ErrorLog("SetState(SS_UNLOCK) : not support ParallelDrawContext.\n");
      Record(kernel, id, kernel->frame.currentTarget, kernel->frame.previousTarget, extra, nullptr);
      SubmitRow(&kernel->draw.commands, kernel->draw.recordingRow);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void ResetStateBlock(int32_t* block) {
  for (int32_t i = 0; i < kStateBlockWords; ++i) block[i] = -1;
  block[0] = 4;                  // blend mode: opaque
  block[2] = 1;                  // addressing U: wrap
  block[4] = 0;                  // alpha test off
  block[16] = 0;                 // depth compare code
  block[kRow0PhaseWord] = 0;
  block[kRow1PhaseWord] = 0;
  block[26] = block[27] = 4;     // stencil compare, front and back
  block[kStencilChangedWord] = 1;
  for (int32_t i = 30; i <= 35; ++i) block[i] = 16;
  block[36] = block[37] = 0;     // stencil reference
  block[38] = 0;                 // blend override
  block[40] = 0;                 // texture detail base
}

int32_t SetState(RenderContext* kernel, int32_t id, int32_t a, int32_t b, ParallelDrawContext* context,
                 int64_t extra) {
  if (RowOperation(kernel, id, extra, context)) return 1;
  switch (id) {
    case kStateClear:
    case kStateClearDepth:
    case kStateClearColor:
    case kStateQueryBegin:
    case kStateQueryEnd:
      Record(kernel, id, a, b, extra, context);
      return 1;
    default:
      break;
  }
  if (!IsValueState(id)) return 1;

  int32_t* block = context ? context->stateBlock : kernel->draw.stateBlock;
  int32_t* pair = block + id * 2;
  const int32_t previousA = pair[0];
  const int32_t previousB = pair[1];
  pair[0] = a;
  pair[1] = (id == kStateAddressing && b == 0) ? -1 : b;
  const bool changedA = a != previousA;
  const bool changed = changedA || pair[1] != previousB;
  switch (id) {
    case kStateBlend:
      if (changedA) Record(kernel, id, a, b, extra, context);
      return previousA;
    case kStateAlphaTest:
      return previousB;
    case kStateDepthWrite:
      if (changedA && block[14] != 0) Record(kernel, id, a, b, extra, context);
      return 1;
    case kStateCull:
      if (changedA) Record(kernel, id, a, b, extra, context);
      return 1;
    case kStateDepthBuffer:
      if (a) {
        Record(kernel, kStateDepthWrite, block[10], block[11], extra, context);
        Record(kernel, kStateDepthCompare, block[16], block[17], extra, context);
      } else {
        Record(kernel, kStateDepthWrite, 0, 0, extra, context);
        Record(kernel, kStateDepthCompare, 4, 0, extra, context);
      }
      return 1;
    case kStateDepthCompare:
      if (changedA && block[18] != 0 && block[14] != 0) Record(kernel, id, a, b, extra, context);
      return 1;
    case kStateDepthTest:
      if (a) Record(kernel, kStateDepthCompare, block[16], block[17], extra, context);
      else Record(kernel, kStateDepthCompare, 4, 0, extra, context);
      return 1;
    case kStateStencilCompare: {
      const bool opsChanged = block[kStencilChangedWord] != 0;
      block[kStencilChangedWord] = 0;
      if (changed || opsChanged) Record(kernel, id, a, b, extra, context);
      return previousA;
    }
    case kStateStencilFail:
    case kStateStencilDepthFail:
    case kStateStencilPass:
      if (changed) {
        block[kStencilChangedWord] = 1;
        Record(kernel, id, a, b, extra, context);
      }
      return previousA;
    case kStateStencilRef:
      if (changed) Record(kernel, id, a, b, extra, context);
      return previousA;
    case kStateBlendOverride:
      if (changedA) Record(kernel, id, a, b, extra, context);
      return previousA;
    default:
      return 1;  // 1, 3, 11, 20: kept for their readers
  }
}

int32_t GetStateValue(RenderContext* kernel, int32_t id, int32_t* a, int32_t* b, ParallelDrawContext* context) {
  const int32_t* block = context ? context->stateBlock : kernel->draw.stateBlock;
  switch (id) {
    case 0: case 1: case 3: case 5: case 6: case 7: case 9: case 11: case 20:
      *a = block[id * 2];
      *b = block[id * 2 + 1];
      return *a;
    case 2:
      *a = block[4];
      *b = block[5];
      return *a ? *b : 0;
    default:
      return -1;
  }
}

int64_t SetRenderTarget(RenderContext* kernel, int32_t mode, const UserRenderTarget* target, int32_t,
                        int32_t scaling) {
  kernel->picture.renderTargetMode = mode;
  const float ratioX =
      kernel->picture.pictureWidth > 0 ? 1920.0f / static_cast<float>(kernel->picture.pictureWidth) : 0.0f;
  const float ratioY =
      kernel->picture.pictureHeight > 0 ? 1080.0f / static_cast<float>(kernel->picture.pictureHeight) : 0.0f;
  if (mode == RTM_USERTARGET && target && target->texture >= 0) {
    kernel->picture.targetWidth = target->width;
    kernel->picture.targetHeight = target->height;
    const bool virtualScreen = scaling == 1 || (scaling == 0 && target->kept);
    kernel->picture.virtualRatioX = virtualScreen ? ratioX : 1.0f;
    kernel->picture.virtualRatioY = virtualScreen ? ratioY : 1.0f;
  } else {
    kernel->picture.targetWidth = kernel->picture.pictureWidth;
    kernel->picture.targetHeight = kernel->picture.pictureHeight;
    kernel->picture.renderTargetMode = mode = 0;
    kernel->picture.virtualRatioX = ratioX;
    kernel->picture.virtualRatioY = ratioY;
  }
  kernel->picture.viewport[0] = kernel->picture.viewport[1] = 0;
  kernel->picture.viewport[2] = kernel->picture.targetWidth;
  kernel->picture.viewport[3] = kernel->picture.targetHeight;
  const RenderTargetPayload payload{mode, target, kernel->frame.currentTarget};
  const int32_t pushed = PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdRenderTarget,
                                         sizeof payload, &payload, nullptr);
  if (!target) return pushed;
  if (target->texture < 0) return target->texture;
  CTexBase* texture = kernel->textureManager ? ReadyTexSlot(kernel->textureManager, target->texture) : nullptr;
  if (!texture) return pushed;
  // The target is in use from this frame on.
  return texture->lastUseStamp.exchange(kernel->settings.submittedFrames.load(std::memory_order_acquire),
                                        std::memory_order_acq_rel);
}

int32_t SetViewport(RenderContext* kernel, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto round = [](int32_t v) { return static_cast<int32_t>(static_cast<float>(v) + 0.5f); };
  const int32_t v[4] = {round(x0), round(y0), round(x1), round(y1)};
  for (int32_t i = 0; i < 4; ++i) kernel->picture.viewport[i] = v[i];
  kernel->picture.viewportWidth = v[2] - v[0];
  kernel->picture.viewportHeight = v[3] - v[1];
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, 12, sizeof(v), v, nullptr);
}

int32_t SetStageProgram(RenderContext* kernel, int32_t stage, int32_t program, ParallelDrawContext* context) {
  if (stage < kStageHull || stage > kStagePixel) return 0;
  int32_t* cache = context ? context->stageCache : kernel->shaders.stageCache;
  if (cache[stage] == program) return 1;
  cache[stage] = program;
  kernel->shaders.recordedPrograms[stage] = program;
  const ShaderStagePayload payload{program, stage};
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdShaderStage, sizeof payload, &payload,
                         context);
}

void SetShader(RenderContext* kernel, const ShaderProgramObject* program) {
  for (int32_t& cache : kernel->shaders.stageCache) cache = -1;
  kernel->shaders.recorderProgram = (program && program->vertex >= 0) ? program : nullptr;
  const ShaderProgramObject* object = kernel->shaders.recorderProgram;
  PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdShaderProgram, sizeof object, &object,
                  nullptr);
  ConstantLayout* layout = object ? object->layout : nullptr;
  PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdConstantLayout, sizeof layout, &layout,
                  nullptr);
}

int32_t SetShaderConstants(RenderContext* kernel, int32_t stage, int32_t reg, const void* data, int32_t bytes) {
  if (bytes <= 0 || !data) return 0;
  void* copy = mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], static_cast<uint64_t>(bytes), 4);
  if (!copy) return 0;
  std::memcpy(copy, data, static_cast<size_t>(bytes));
  const ShaderConstantsPayload payload{copy, reg, bytes / 4, stage};
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdShaderConstants, sizeof payload,
                         &payload, nullptr);
}

int32_t SetInstanceBuffer(RenderContext* kernel, const InstanceBufferObject* object, int32_t count, int32_t,
                          ParallelDrawContext* context) {
  InstanceBufferPayload payload{nullptr, 0, 0, {0, 0}};
  if (object) payload = {object->buffer, object->stride, count, {1, 1}};
  else if (count > 0) payload = {nullptr, 0, count, {1, 1}};
  RecorderInstance& kept = context ? context->instance : kernel->draw.recorderInstance;
  kept.object = object;
  kept.count = count;
  const uint8_t inUse = (object || count > 0) ? 1 : 0;
  kept.inUse[0] = kept.inUse[1] = inUse;
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdInstanceBuffer, sizeof payload,
                         &payload, context);
}

void UploadBuffer(RenderContext* kernel, hal::gpu::Buffer* buffer, const void* data, uint32_t bytes) {
  if (!buffer || bytes == 0 || !kernel->gpu.context) return;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::MappedSubresource mapped;
  if (kernel->gpu.context->Map(buffer, 0, hal::gpu::MapMode::kWriteDiscard, 0, &mapped) != hal::gpu::kOk) return;
  // Never past the buffer's end.
  const uint32_t size = buffer->desc().byteWidth;
  std::memcpy(mapped.data, data, bytes < size ? bytes : size);
  kernel->gpu.context->Unmap(buffer, 0);
}

ConstantLayout* GetConstantLayout(RenderContext* kernel, int32_t program) {
  if (program < 0 || program >= kShaderPrograms) return nullptr;
  ConstantLayout* layout = &kernel->shaders.layouts[program];
  if (layout->programId == program) return layout;
  layout->programId = program;
  const ShaderProgramRecord& record = kernel->shaders.programs[program];
  const int32_t shaders[5] = {record.vertex, record.hull, record.domain, record.geometry, record.pixel};
  for (int32_t stage = 0; stage < 5; ++stage) {
    // Only -1 means no shader here; any other index has a layout entry, empty when out of the list.
    if (shaders[stage] == -1) {
      layout->counts[stage] = -1;
      layout->buffers[stage] = nullptr;
      continue;
    }
    FillStageConstantLayout(kernel, stage, shaders[stage], layout);
  }
  return layout;
}
