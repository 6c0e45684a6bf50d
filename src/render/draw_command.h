// The draw-command buffer: two recording rows of commands whose payloads live in per-row ring
// arenas, the frame-slot protocol that keeps the recorder at most two frames ahead of the
// executor, and the caller-owned command lists of a ParallelDrawContext.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/libcpu/mallocr.h"
#include "libmisc/syslock.h"

struct RenderContext;

enum DrawCommandKind : int32_t {
  kCmdDraw = 0,
  kCmdBindTexture = 1,
  kCmdRenderState = 2,
  kCmdConstantLayout = 3,
  kCmdShaderConstants = 4,
  kCmdShaderStage = 5,
  kCmdRenderTarget = 6,
  kCmdAddRenderTarget = 7,
  kCmdReadBack = 8,
  kCmdUpdateCaptureTexture = 9,
  kCmdShaderProgram = 10,
  kCmdDepthBiasSet = 11,
  kCmdViewport = 12,
  kCmdViewportHalves = 13,
  kCmdCopyTexture = 14,
  kCmdInstanceBuffer = 15,
  kCmdEndOfRun = 16,
  kCmdFieldData = 17,
  kCmdFieldMarker = 18,
  kCmdParallelDraw = 19,  // DTCmdParallelDraw
  kCmdAmbientOcclusion = 20,
};

constexpr int32_t kRowCommands = 640000;
constexpr uint64_t kRowPayloadBytes[2] = {0x3200000, 0xC80000};
constexpr uint64_t kPayloadBlockBytes = 0x8000;
constexpr uint64_t kContextBlockBytes = 0x2000;
constexpr int32_t kStateBlockWords = 84;

struct DrawCommand {
  int32_t size;         // payload bytes
  int32_t kind;         // DrawCommandKind
  const void* payload;  // inside the row's payload storage; null for size 0
};

// A command of a ParallelDrawContext list.
struct DrawCommandNode {
  int32_t size;
  int32_t kind;
  const void* payload;
  DrawCommandNode* next;
};

// Payload of kind 2.
struct RenderStatePayload {
  int32_t id;
  int32_t a;
  int32_t b;
  int64_t extra;           // the caller's first extra argument
  uint32_t submittedFrame;  // the kernel's submitted-frame counter at recording
};
static_assert(sizeof(RenderStatePayload) == 32);

// Payload of kind 6.
struct RenderTargetPayload {
  int32_t mode;            // 0 the current off-screen target, 4 a user render target
  const void* userTarget;  // the user render target record of mode 4
  int32_t offscreenIndex;
};
static_assert(sizeof(RenderTargetPayload) == 24);

// Payload of kind 12.
struct ViewportPayload {
  int32_t left, top, right, bottom;
};

struct ParallelDrawContext;

// Payload of kind 19.
struct ParallelDrawPayload {
  ParallelDrawContext* context;
};

struct DrawCommandBuffer {
  DrawCommand* commands[2] = {};
  MallocrArena payload[2];
  SysLock lock{};                    // the frame-slot fields
  CondLock slotFree{};               // woken when a frame slot is released
  std::atomic<int32_t> writePos[2] = {};  // next command index of each row
  std::atomic<int32_t> readPos[2] = {};   // next command the executor reads
  int32_t slotCounts[2][2] = {};     // [frame slot][row]: write position at the close, -1 free
  int32_t writeSlot = 0;             // the slot the next end of frame closes
  int32_t releaseSlot = 0;           // the slot the next presentation releases
  uint8_t* blockEnd[2] = {};         // current 32 KiB payload block of each row
  uint8_t* blockCursor[2] = {};
  // Executor-side stencil and blend values.
  int32_t stencilCompare[2] = {};
  int32_t stencilOps[3][2] = {};
  int32_t stencilRef[2] = {};
  int32_t blendOverride = 0;
  int32_t appliedBlend[2] = {};
  RenderContext* owner = nullptr;
  uint8_t lockReady = 0;             // the locks and arenas exist
};

// Commands recorded apart from the rows, replayed where a kind-19 command names the context.
struct ParallelDrawContext {
  int32_t stateBlock[kStateBlockWords] = {};
  int32_t stageCache[8] = {};
  uint8_t* blockCursor = nullptr;
  uint8_t* blockEnd = nullptr;
  DrawCommandNode* head = nullptr;
  DrawCommandNode* tail = nullptr;
};

// 1 when recorded; 0 when the command was dropped (logged): no payload block, a payload larger
// than a block, a bad row, or a row whose ring is full of commands the executor has not read.
int32_t PushDrawCommand(DrawCommandBuffer* buffer, int32_t row, int32_t kind, int32_t size, const void* payload,
                        ParallelDrawContext* context);
void InitDrawCommandBuffer(DrawCommandBuffer* buffer, RenderContext* kernel);
// Gives back the arrays and arenas and deletes the locks.
void DestroyDrawCommandBuffer(DrawCommandBuffer* buffer);
// End of a frame: closes the write slot and marks both payload arenas with it.
void DrawCommandBufferNextFrame(DrawCommandBuffer* buffer);
// The presentation's part: frees the oldest frame slot and wakes a waiting recorder.
void DrawCommandBufferReleaseSlot(DrawCommandBuffer* buffer);
// True when the write slot and the release slot differ (the recorder may start a frame).
bool DrawCommandBufferSlotsDiffer(DrawCommandBuffer* buffer);
int32_t SelectRecordingRow(DrawCommandBuffer* buffer, int32_t row);
int32_t SubmitRow(DrawCommandBuffer* buffer, int32_t row);
