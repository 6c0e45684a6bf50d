// Numbered render states: SetState keeps the current values in a state block, records a state
// command where the GPU side must follow, and drives the recording rows (open, submit, wait).
#pragma once
#include <cstdint>

struct RenderContext;
struct ParallelDrawContext;

// Row operations.
constexpr int32_t SS_DMA_SET = 25;        // row 0; 26 for row 1
constexpr int32_t SS_DMA_SET_ROW1 = 26;
constexpr int32_t SS_DMA_START = 30;      // row 0; 27 for row 1
constexpr int32_t SS_DMA_START_ROW1 = 27;
constexpr int32_t SS_DMA_WAIT = 28;       // row 0; 29 for row 1
constexpr int32_t SS_DMA_WAIT_ROW1 = 29;
constexpr int32_t SS_UNLOCK = 38;         // present the frame

constexpr int32_t kStateBlend = 0;
constexpr int32_t kStateAddressing = 1;
constexpr int32_t kStateAlphaTest = 2;
constexpr int32_t kStateFilter = 3;
constexpr int32_t kStateDepthWrite = 5;
constexpr int32_t kStateCull = 6;
constexpr int32_t kStateDepthBuffer = 7;
constexpr int32_t kStateDepthCompare = 8;
constexpr int32_t kStateDepthTest = 9;
constexpr int32_t kStateClear = 22;       // colour ARGB, target mask; depth 1.0, stencil 0
constexpr int32_t kStateClearDepth = 23;  // depth x 65535
constexpr int32_t kStateClearColor = 36;
constexpr int32_t kStateQueryBegin = 39;
constexpr int32_t kStateQueryEnd = 40;

constexpr int32_t RTM_USERTARGET = 4;

// Bits of the kernel's row-state word.
enum RowStateBits : uint32_t {
  kRow0Set = 0x1,
  kRow1Set = 0x2,
  kLoadingFrame = 0x4,
  kRow0Started = 0x8,
  kRow1Started = 0x10,
};

// State-block words of the row phases (0 idle, 1 set, 2 started).
constexpr int32_t kRow0PhaseWord = 20;
constexpr int32_t kRow1PhaseWord = 21;

void ResetStateBlock(int32_t* block);
int32_t SetState(RenderContext* kernel, int32_t id, int32_t a, int32_t b, ParallelDrawContext* context = nullptr,
                 int64_t extra = 0);
