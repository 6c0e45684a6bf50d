// The draw-command buffer: two recording rows of commands whose payloads live in per-row ring
// arenas, the frame-slot protocol that keeps the recorder at most two frames ahead of the
// executor, and the caller-owned command lists of a ParallelDrawContext. The draw part of the
// kernel holds the buffer with the recorder's and the executor's bookkeeping.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/libcpu/mallocr.h"
#include "libmisc/syslock.h"

struct RenderContext;
struct Matrix44;
struct InstanceBufferObject;
namespace hal::gpu {
class Buffer;
class RenderTargetView;
class DepthStencilView;
}  // namespace hal::gpu

constexpr int32_t kRowCommands = 640000;
constexpr uint64_t kRowPayloadBytes[2] = {0x3200000, 0xC80000};
constexpr uint64_t kPayloadBlockBytes = 0x8000;
constexpr uint64_t kContextBlockBytes = 0x2000;
// Read commands and retired frame data go back to the system in batches of about this much.
constexpr uint64_t kGiveBackBatch = uint64_t{1} << 20;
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

// What SetInstanceBuffer keeps for model and field drawing to read.
struct RecorderInstance {
  const InstanceBufferObject* object = nullptr;
  int32_t count = 0;
  uint8_t inUse[2] = {};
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
  int32_t givenBack[2] = {};         // commands before this were read and their pages given back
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
  RecorderInstance instance;
  Matrix44* palette = nullptr;  // bone matrices model draws on this context use, or null
};

// Instance data of the executor (kind 15).
struct KeptInstanceBuffer {
  hal::gpu::Buffer* buffer = nullptr;
  int32_t stride = 0;
  int32_t count = 0;
  int32_t words[2] = {};
};

// Targets selected by a command and bound just before the first command that needs them.
struct PendingTargets {
  int32_t flag = 0;
  hal::gpu::RenderTargetView* views[8] = {};
  int32_t count = 0;
  hal::gpu::DepthStencilView* depth = nullptr;
  uint8_t alphaWrite[8] = {};
  float viewport[6] = {};  // half width, half width, half height, minus half height, 0.5, 0.5
  int32_t scissor[4] = {};
  struct Deferred {
    int32_t flag, a, b;
  } deferred[4] = {};      // depth compare, depth write, cull, blend
};

struct KernelDraw {
  DrawCommandBuffer commands;
  // Recorder side.
  int32_t recordingRow = 0;
  int32_t stateBlock[kStateBlockWords] = {};
  uint32_t rowStateFlags = 0;         // bit 0/1 row set, bit 3/4 row started, bit 2 loading screen
  // Refused 2D draws (bits of DrawRefusal) are logged once while they keep repeating: the kinds
  // logged, and the kinds refused since the frame last opened. A kind missing for a whole frame
  // is forgotten, so it is logged again when it comes back. Atomic: a loading screen's thread
  // opens frames while the main thread works.
  std::atomic<uint8_t> refusalsLogged{0};
  std::atomic<uint8_t> refusalsSeen{0};
  RecorderInstance recorderInstance;  // SetInstanceBuffer, cleared at every frame end
  // Rows handed to the executor.
  int32_t rowQueue[16] = {};
  std::atomic<int32_t> rowQueueWrite{0};
  std::atomic<int32_t> rowQueueRead{0};
  SysLock rowQueueLock{};
  // Executor side.
  SysLock drawLock{};
  int32_t executorFrameFlag = 0;      // under the draw lock
  DrawCommandNode* nestedCursor = nullptr;
  PendingTargets pending;
  KeptInstanceBuffer executorInstance;  // kind 15, cleared at every presentation
  uint8_t drawThreadStarted = 0;
  // The system cursor as the draw side last set it.
  uint8_t cursorKnown = 0;            // its state has been read once
  uint8_t cursorShown = 0;
};
