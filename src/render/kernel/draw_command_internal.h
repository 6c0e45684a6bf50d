// The draw commands' kinds and payloads, and the buffer's operations: recording a command,
// the frame-slot protocol and the hand-over of rows to the executor.
#pragma once
#include <cstdint>

#include "render/kernel/draw_command.h"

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

// 1 when recorded; 0 when the command was dropped (logged): no payload block, a payload larger
// than a block, a bad row, or a row whose ring is full of commands the executor has not read.
int32_t PushDrawCommand(DrawCommandBuffer* buffer, int32_t row, int32_t kind, int32_t size, const void* payload,
                        ParallelDrawContext* context);
void InitDrawCommandBuffer(DrawCommandBuffer* buffer, RenderContext* kernel);
// Gives back the arrays and arenas and deletes the locks.
void DestroyDrawCommandBuffer(DrawCommandBuffer* buffer);
// End of a frame: closes the write slot and marks both payload arenas with it.
void DrawCommandBufferNextFrame(DrawCommandBuffer* buffer);
// True when the write slot and the release slot differ (the recorder may start a frame).
bool DrawCommandBufferSlotsDiffer(DrawCommandBuffer* buffer);
int32_t SelectRecordingRow(DrawCommandBuffer* buffer, int32_t row);
int32_t SubmitRow(DrawCommandBuffer* buffer, int32_t row);
