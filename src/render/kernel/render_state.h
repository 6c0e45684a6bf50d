// Numbered render states: SetState keeps the current values in a state block, records a state
// command where the GPU side must follow, and drives the recording rows (open, submit, wait).
// Also the shader-stage and constant recorders, the render-target selection and the viewport.
// The state numbers are public so that every area names them instead of raw numbers.
#pragma once
#include <cstdint>

struct RenderContext;
struct ParallelDrawContext;
struct ConstantLayout;
struct UserRenderTarget;
namespace hal::gpu {
class Buffer;
}  // namespace hal::gpu

// Row operations.
constexpr int32_t SS_DMA_SET = 25;        // row 0; 26 for row 1
constexpr int32_t SS_DMA_SET_ROW1 = 26;
constexpr int32_t SS_DMA_START = 30;      // row 0; 27 for row 1
constexpr int32_t SS_DMA_START_ROW1 = 27;
constexpr int32_t SS_DMA_WAIT = 28;       // row 0; 29 for row 1
constexpr int32_t SS_DMA_WAIT_ROW1 = 29;
constexpr int32_t SS_UNLOCK = 38;         // present the frame
constexpr int32_t SS_ROW0_RESET = 34;     // row 0 back to idle without waiting; 32 the same
constexpr int32_t SS_ROW0_RESET_ALT = 32;
constexpr int32_t SS_ROW1_RESET = 33;     // row 1 back to idle without waiting; 31 the same
constexpr int32_t SS_ROW1_RESET_ALT = 31;
// Accepted and ignored (ids 4, 10, 12, 14, 21, 24, 35, 37); the start-up's empty frame sends 24.
constexpr int32_t kStateNoOp = 24;

constexpr int32_t kStateBlend = 0;
constexpr int32_t kStateAddressing = 1;
constexpr int32_t kStateAlphaTest = 2;
constexpr int32_t kStateFilter = 3;
constexpr int32_t kStateDepthWrite = 5;
constexpr int32_t kStateCull = 6;
constexpr int32_t kStateDepthBuffer = 7;
constexpr int32_t kStateDepthCompare = 8;
constexpr int32_t kStateDepthTest = 9;
constexpr int32_t kStateKept = 11;
constexpr int32_t kStateStencilCompare = 13;
constexpr int32_t kStateStencilFail = 15;
constexpr int32_t kStateStencilDepthFail = 16;
constexpr int32_t kStateStencilPass = 17;
constexpr int32_t kStateStencilRef = 18;
constexpr int32_t kStateBlendOverride = 19;
constexpr int32_t kStateDetailBase = 20;
constexpr int32_t kStateClear = 22;       // colour ARGB, target mask; depth 1.0, stencil 0
constexpr int32_t kStateClearDepth = 23;  // depth x 65535
constexpr int32_t kStateClearColor = 36;
constexpr int32_t kStateQueryBegin = 39;
constexpr int32_t kStateQueryEnd = 40;

constexpr int32_t RTM_USERTARGET = 4;

// Shader stage codes of the commands.
enum ShaderStageCode : int32_t {
  kStageHull = 2,
  kStageDomain = 3,
  kStageGeometry = 4,
  kStageVertex = 5,
  kStagePixel = 6,
};

// A free-standing shader program (built by the shader code): shader-list indices per stage
// (-1 none), the hull control points and its constant buffers.
struct ShaderProgramObject {
  int32_t vertex;
  int32_t pixel;
  int32_t hull;
  int32_t domain;
  int32_t geometry;
  int32_t hullControlPoints;
  ConstantLayout* layout;            // null until built
};

// What SetInstanceBuffer is given.
struct InstanceBufferObject {
  hal::gpu::Buffer* buffer;
  int32_t stride;
};

int32_t SetState(RenderContext* kernel, int32_t id, int32_t a, int32_t b, ParallelDrawContext* context = nullptr,
                 int64_t extra = 0);
// The stored pair of a value state; see the ids in the source. -1 for ids without a pair.
int32_t GetStateValue(RenderContext* kernel, int32_t id, int32_t* a, int32_t* b,
                      ParallelDrawContext* context = nullptr);
// Mode 0: the current off-screen target; RTM_USERTARGET: a user render target. scaling 1
// keeps virtual coordinates, 0 follows the target's flag. The slot's previous use stamp, a
// negative slot id, or the command's result.
int64_t SetRenderTarget(RenderContext* kernel, int32_t mode, const UserRenderTarget* target, int32_t ignored,
                        int32_t scaling);
// Records draw command 12 for the viewport and keeps it in the kernel; PushDrawCommand's result.
int32_t SetViewport(RenderContext* kernel, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t SetStageProgram(RenderContext* kernel, int32_t stage, int32_t program, ParallelDrawContext* context = nullptr);
void SetShader(RenderContext* kernel, const ShaderProgramObject* program);
int32_t SetShaderConstants(RenderContext* kernel, int32_t stage, int32_t reg, const void* data, int32_t bytes);
int32_t SetInstanceBuffer(RenderContext* kernel, const InstanceBufferObject* object, int32_t count, int32_t ignored,
                          ParallelDrawContext* context = nullptr);
void UploadBuffer(RenderContext* kernel, hal::gpu::Buffer* buffer, const void* data, uint32_t bytes);
// The constant buffers of a program of the table, built by reflection on first use; null for
// a program number outside the table.
ConstantLayout* GetConstantLayout(RenderContext* kernel, int32_t program);

