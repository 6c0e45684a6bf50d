#include "render/render_state.h"

#include "libmisc/errorlog.h"
#include "render/draw_command.h"
#include "render/draw_thread.h"
#include "render/render_context.h"

namespace {

void Record(RenderContext* kernel, int32_t id, int32_t a, int32_t b, int64_t extra, ParallelDrawContext* context) {
  RenderStatePayload payload{id, a, b, extra, kernel->settings.submittedFrames.load(std::memory_order_acquire)};
  PushDrawCommand(&kernel->commands, kernel->recordingRow, kCmdRenderState, sizeof payload, &payload, context);
}

// Ids whose value the state block keeps, with the pair's first word.
bool IsValueState(int32_t id) {
  switch (id) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 11: case 13:
    case 15: case 16: case 17: case 18: case 19: case 20:
      return true;
    default:
      return false;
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
  block[28] = 1;                 // stencil operations changed
  for (int32_t i = 30; i <= 35; ++i) block[i] = 16;
  block[36] = block[37] = 0;     // stencil reference
  block[38] = 0;                 // blend override
  block[40] = 0;                 // texture detail base
}

int32_t SetState(RenderContext* kernel, int32_t id, int32_t a, int32_t b, ParallelDrawContext* context,
                 int64_t extra) {
  int32_t* block = context ? context->stateBlock : kernel->stateBlock;
  switch (id) {
    case SS_DMA_SET:
    case SS_DMA_SET_ROW1: {
      if (context) ErrorLog("SetState(SS_DMA_SET---) : not support ParallelDrawContext.\n");
      const int32_t row = id == SS_DMA_SET ? 0 : 1;
      int32_t& phase = kernel->stateBlock[kRow0PhaseWord + row];
      if (phase == 0) {
        SelectRecordingRow(&kernel->commands, row);
        Record(kernel, id, kernel->currentTarget, kernel->previousTarget, extra, nullptr);
        kernel->rowStateFlags |= row == 0 ? kRow0Set : kRow1Set;
        phase = 1;
      }
      return 1;
    }
    case SS_DMA_START:
    case SS_DMA_START_ROW1: {
      if (context) ErrorLog("SetState(SS_DMA_START---) : not support ParallelDrawContext.\n");
      const int32_t row = id == SS_DMA_START ? 0 : 1;
      int32_t& phase = kernel->stateBlock[kRow0PhaseWord + row];
      if (phase == 1) {
        Record(kernel, id, a, b, extra, nullptr);
        SubmitRow(&kernel->commands, row);
        kernel->rowStateFlags |= row == 0 ? kRow0Started : kRow1Started;
        phase = 2;
      }
      return 1;
    }
    case SS_DMA_WAIT:
    case SS_DMA_WAIT_ROW1: {
      if (context) ErrorLog("SetState(SS_DMA_WAIT---) : not support ParallelDrawContext.\n");
      const int32_t row = id == SS_DMA_WAIT ? 0 : 1;
      int32_t& phase = kernel->stateBlock[kRow0PhaseWord + row];
      if (phase == 2) {
        DrawThreadWaitIdle();
        kernel->rowStateFlags &= row == 0 ? ~(kRow0Set | kRow0Started) : ~(kRow1Set | kRow1Started);
        phase = 0;
      }
      return 1;
    }
    case 31:
    case 32:
    case 33:
    case 34: {
      if (context) ErrorLog("SetState(SS_DMA_WAIT---) : not support ParallelDrawContext.\n");
      const int32_t row = (id == 32 || id == 34) ? 0 : 1;
      kernel->rowStateFlags &= row == 0 ? ~(kRow0Set | kRow0Started) : ~(kRow1Set | kRow1Started);
      kernel->stateBlock[kRow0PhaseWord + row] = 0;
      return 1;
    }
    case SS_UNLOCK:
      if (context) ErrorLog("SetState(SS_UNLOCK) : not support ParallelDrawContext.\n");
      Record(kernel, id, kernel->currentTarget, kernel->previousTarget, extra, nullptr);
      SubmitRow(&kernel->commands, kernel->recordingRow);
      return 1;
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
  // Value states are kept for their readers; their GPU side comes with the state tables.
  const int32_t previousA = block[id * 2];
  const int32_t previousB = block[id * 2 + 1];
  block[id * 2] = a;
  block[id * 2 + 1] = (id == kStateAddressing && b == 0) ? -1 : b;
  if (id == kStateAlphaTest) return previousB;
  if (id == 0 || id == 13 || (id >= 15 && id <= 19)) return previousA;
  return 1;
}
