// The draw-command buffer: two recording rows of commands whose payloads live in per-row ring
// arenas, the frame-slot protocol that keeps the recorder at most two frames ahead of the
// executor, and the caller-owned command lists of a ParallelDrawContext.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/libcpu/mallocr.h"
#include "libmisc/syslock.h"

struct RenderContext;
struct CTexBase;
namespace hal::gpu {
class Buffer;
class ShaderResourceView;
class RenderTargetView;
class DepthStencilView;
}  // namespace hal::gpu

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
struct InstanceBufferObject;

// What SetInstanceBuffer keeps for model and field drawing to read.
struct RecorderInstance {
  const InstanceBufferObject* object = nullptr;
  int32_t count = 0;
  uint8_t inUse[2] = {};
};

// Payload of kind 0.
struct DrawPayload {
  int32_t indexCount;
  uint8_t primitive;   // 0 triangle list, 1 triangle strip, 4 line list, 5 line strip
  uint8_t wireframe;
  int32_t stride;
  int32_t offset;      // bytes into the vertex buffer
  hal::gpu::Buffer* indexBuffer;
  hal::gpu::Buffer* vertexBuffer;
};
static_assert(sizeof(DrawPayload) == 32);

// Payload of kind 1.
struct BindTexturePayload {
  int32_t filter;      // 0 point, 1 linear
  int32_t addressU;    // 0 border, 1 wrap, 2 clamp, 3 mirror
  int32_t addressV;    // -1: as U
  int32_t slot;
  int32_t stage;       // shader stage code
  hal::gpu::ShaderResourceView* view;
};

// Payload of kind 4.
struct ShaderConstantsPayload {
  const void* data;    // in the row's frame-data arena
  int32_t reg;
  int32_t count;       // 32-bit words
  int32_t stage;
};
static_assert(sizeof(ShaderConstantsPayload) == 24);

// Payload of kind 5.
struct ShaderStagePayload {
  int32_t program;     // -1 none
  int32_t stage;
};

// Payload of kind 8.
struct ReadBackPayload {
  uint8_t* dest;
  int32_t sourceWidth, sourceHeight, destWidth, destHeight;
  uint8_t explicitTarget;
  uint8_t offscreenIndex;
};
static_assert(sizeof(ReadBackPayload) == 32);

// Payload of kind 9.
struct CaptureUpdatePayload {
  int32_t slot;
  int32_t source;      // off-screen target, or -1 for the pixels
  const uint8_t* pixels;
  int32_t width, height;
  int32_t force;
};
static_assert(sizeof(CaptureUpdatePayload) == 32);

// Payload of kind 11.
struct DepthBiasPayload {
  int32_t ignored;
  int32_t value;       // above 0: the biased set
};

// Payload of kind 13.
struct ViewportHalvesPayload {
  float p0, p1, ignored, p3, p4;
};

// Payload of kind 14.
struct CopyTexturePayload {
  CTexBase* dest;
  CTexBase* source;
};

// Payload of kind 15.
struct InstanceBufferPayload {
  hal::gpu::Buffer* buffer;
  int32_t stride;
  int32_t count;
  int32_t words[2];
};
static_assert(sizeof(InstanceBufferPayload) == 24);

// Payload of kind 20.
struct AmbientOcclusionPayload {
  hal::gpu::DepthStencilView* depthView;
  hal::gpu::ShaderResourceView* normalView;
  hal::gpu::RenderTargetView* outputView;
  float projection[16];
  float worldToView[16];
  float strength;
  float depthThreshold;
};
static_assert(sizeof(AmbientOcclusionPayload) == 160);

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
  RecorderInstance instance;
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
