// The graphics kernel: one record that owns the device and its immediate context, the swap
// chain, the off-screen colour targets and the depth target, the buffers that carry vertices,
// indices and constants, the draw-command buffer, the release queue, the occlusion queries and
// the default textures. The root record holds it; a global pointer reaches it.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/libcpu/mallocr.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/gpu_resource.h"

namespace hal {
struct Window;
}
namespace hal::gpu {
class Device;
class Context;
class SwapChain;
class Texture2D;
class RenderTargetView;
class DepthStencilView;
class Buffer;
class SamplerState;
class BlendState;
class RasterizerState;
class Query;
class Shader;
class InputLayout;
struct Texture2DDesc;
}  // namespace hal::gpu

class CTexMgr;
struct CTexBase;
struct RenderContext;
struct ShaderProgramObject;
struct InstanceBufferObject;

constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kShaderPrograms = 266;
constexpr int32_t kShaderListCapacity = 576;
// Built-in programs of the program table: the device draws the two 2D ones itself.
constexpr int32_t kProgramColor2D = 1;
constexpr int32_t kProgramTexture2D = 3;
constexpr int32_t kProgramCustom = 4;
constexpr int32_t kStreamingBuffers = 10;
constexpr uint32_t kStreamingBufferBytes = 0xC00000;
constexpr uint64_t kFrameDataBytes[2] = {327680000, 204800};
constexpr int32_t kSequentialIndices = 65535;
constexpr int32_t kQueryGroups = 3;
constexpr int32_t kQueriesPerGroup = 1024;
constexpr int32_t kVirtualWidth = 1920;
constexpr int32_t kVirtualHeight = 1080;

// The kernel's settings that ResetKernelDefaults puts to their start values.
struct KernelSettings {
  int32_t ready = 0;              // 1 once the kernel has been created
  int32_t refreshDivisor = 0;     // the frame rate is 60 divided by it (at least 1)
  std::atomic<uint32_t> submittedFrames{0};  // +1 per EndFrame, +2 per FlushDrawCommands
  uint8_t wireframe = 0;          // copied into each custom draw
  float fogScale = 0.0f;          // -1 / (fog end - fog start)
  float fogEnd = 0.0f;
  int32_t fogWord3 = 0;
  int32_t fogWord4 = 0;
  float fogColor[4] = {};
  int32_t fogSwitch = 0;
  float depthOffset = 0.0f;
  int32_t afterFog[3] = {};
  int32_t lightWords[12] = {};
  int32_t virtualWidth = 0;
  int32_t virtualHeight = 0;
  int32_t skinSwitch = 0;         // skinned meshes update their bones while it is set
};

// One shader program: the shader index of each stage (-1 none) and its flags.
struct ShaderProgramRecord {
  int32_t vertex = -1;
  int32_t hull = -1;
  int32_t domain = -1;
  int32_t geometry = -1;
  int32_t pixel = -1;
  uint8_t flags[3] = {};
  int32_t hullControlPoints = 0;
  int32_t optionBits = 0;
};

// Constant buffers of one shader program, per stage (vertex, hull, domain, geometry, pixel):
// count -1 for a stage without a shader.
struct ConstantLayout {
  int32_t programId = -1;
  int32_t counts[5] = {};
  hal::gpu::Buffer** buffers[5] = {};
};

struct ShaderListEntry {
  hal::gpu::InputLayout* inputLayout;
  hal::gpu::Shader* shader;
  void* byteCode;
  int32_t byteCodeSize;
};

// The pair Present goes through.
struct PresentTarget {
  hal::gpu::SwapChain* swapChain = nullptr;
  hal::gpu::RenderTargetView* backBufferView = nullptr;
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

// What the kernel's start-up and shutdown need of the texture manager and the shader list,
// which are built apart from it; each may be null (the step is then skipped).
struct KernelServices {
  int32_t (*textureManagerInit)(CTexMgr* manager, RenderContext* kernel);
  // Creates a named texture (format kind 0: 24-bit planes); the slot, or negative on failure.
  // A name in use logs, waits until its slot is loaded and gives that slot.
  int32_t (*createTexture)(CTexMgr* manager, const char* name, int32_t width, int32_t height,
                           const uint8_t* pixels, const uint8_t* alpha, int32_t kind);
  int32_t (*releaseTexture)(CTexMgr* manager, int32_t slot, int32_t forced);
  int32_t (*releaseGroup)(CTexMgr* manager, int32_t group);
  int32_t (*textureManagerShutdown)(CTexMgr* manager);
  void (*loadShaderList)(RenderContext* kernel);
  void (*releaseShaderList)(RenderContext* kernel);
  // The texture of a named slot that has loaded, or null.
  CTexBase* (*slotTexture)(CTexMgr* manager, int32_t slot);
  // A named texture of the display's RGBA pixels (format kind 8); the slot, or -1.
  int32_t (*createScreenTexture)(CTexMgr* manager, const uint8_t* pixels, const char* name, int32_t width,
                                 int32_t height);
  // The slot's reference count (0 for an empty slot).
  int32_t (*slotRefs)(CTexMgr* manager, int32_t slot);
};

// What "LoadCallThread" calls while a loading screen is up: (null, 0, 1).
using LoadingCallback = int32_t (*)(void* data, int32_t a, int32_t b);

// Instance data of the executor (kind 15).
struct KeptInstanceBuffer {
  hal::gpu::Buffer* buffer = nullptr;
  int32_t stride = 0;
  int32_t count = 0;
  int32_t words[2] = {};
};

struct RenderContext {
  KernelSettings settings;
  PathState paths;
  SysLock kernelLock{};             // the path state only

  hal::gpu::Device* device = nullptr;
  hal::gpu::Context* context = nullptr;  // only under deviceContextLock
  PresentTarget screen;             // swap chain, then the view of its buffer 0
  PresentTarget* presentation = nullptr;
  hal::gpu::Texture2D* offscreenTextures[2] = {};
  hal::gpu::RenderTargetView* offscreenViews[2] = {};
  hal::gpu::Texture2D* depthTexture = nullptr;
  hal::gpu::DepthStencilView* depthView = nullptr;
  hal::gpu::Buffer* sequentialIndexBuffer = nullptr;
  ConstantLayout* currentLayout = nullptr;
  hal::gpu::Buffer* streamingBuffers[kStreamingBuffers] = {};
  uint8_t* vertexStaging = nullptr;   // the current submission's vertices
  int32_t currentStreamingBuffer = 0;
  int32_t stagingBytes = 0;
  hal::gpu::SamplerState* samplers[2][4][4] = {};
  hal::gpu::BlendState* blendStates[16][2] = {};
  hal::gpu::RasterizerState* rasterizerStates[2][3] = {};
  uint8_t depthBiasSet = 0;
  int32_t cullIndex = 0;
  int32_t appliedDepthFunc = 0;       // the depth function the executor bound last
  int32_t appliedDepthWrite = 1;      // the depth write flag the executor bound last
  SysLock deviceContextLock{};       // every use of the immediate context and of device creation

  int32_t recordedPrograms[8] = {};   // per shader stage code
  int32_t stageCache[8] = {};         // the recorder's program per stage code
  int32_t currentShaderIds[8] = {};
  int32_t hullControlPoints = 0;
  int32_t alphaWriteVariant = 0;

  int32_t rowQueue[16] = {};          // rows handed to the executor
  std::atomic<int32_t> rowQueueWrite{0};
  std::atomic<int32_t> rowQueueRead{0};
  DrawCommandNode* nestedCursor = nullptr;

  ShaderProgramRecord programs[kShaderPrograms];
  ShaderListEntry* shaderList = nullptr;
  CVramBuffer vram;
  ConstantBufferPool constantPool;
  IUnknownReleaseCue releaseCue;
  ConstantLayout layouts[kShaderPrograms];
  uint8_t tearingSupported = 0;
  DrawCommandBuffer commands;
  SysLock rowQueueLock{};
  SysLock queryLock{};
  SysLock drawLock{};
  int32_t executorFrameFlag = 0;      // under the draw lock
  std::atomic<uint32_t> presentedFrames{0};
  int32_t initialising = 0;           // 1 while the first frame is drawn
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  int32_t viewport[4] = {};
  int32_t viewportWidth = 0;         // SetViewport: x1 - x0 and y1 - y0
  int32_t viewportHeight = 0;
  uint8_t frameOpen = 0;
  int32_t alphaRefLow = 0;
  int32_t alphaRefHigh = 0;
  int32_t renderTargetMode = 0;
  CTexMgr* textureManager = nullptr;
  int32_t recordingRow = 0;
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  float virtualRatioX = 0.0f;
  float virtualRatioY = 0.0f;

  double frameRate[2] = {};
  double frameInterval = 0.0;         // sixtieths of a second, 0.06 to 6
  float frameStep = 0.0f;
  double lastFrameTime = 0.0;         // milliseconds
  int32_t frameDeadline = 0;
  int32_t endFrameCount = 0;
  int32_t stopRequest = 0;
  std::atomic<uint32_t> frameSerial{0};  // keys the deferred releases; read from any thread
  uint32_t lastSubmittedSeen = 0;
  int32_t renderWidth = 0;
  int32_t renderHeight = 0;
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;

  SysLock loadingLock{};
  // Cross-fade over the next frames (main thread).
  float crossFadeRemaining = 0.0f;    // counts down by the frame step
  int32_t crossFadeFrames = 0;
  uint8_t crossFadeCapturePending = 0;
  int32_t crossFadeTexture = -1;      // "_xfade"
  uint8_t* crossFadeBuffer = nullptr;
  float savedCrossFadeRemaining = 0.0f;  // put aside while loading frames run
  int32_t savedCrossFadeFrames = 0;
  // Loading frames (main thread, except the callback that "LoadCallThread" reads).
  uint8_t loadingMode = 0;            // 1 darken, 2 to white, 3 plain
  uint8_t loadingActive = 0;          // from BeginLoadingFrames to StopLoadingFrames
  uint8_t savedRefreshDivisor = 0;
  int32_t loadingCounter = 0;         // 0 to 15
  int32_t loadingTexture = -1;        // "_lcstex"
  uint8_t* loadingBuffer = nullptr;
  std::atomic<uintptr_t> loadingCallback{0};  // a LoadingCallback, or kLoadingFlushRequest
  uint32_t loadingThread = 0xFFFFFFFFu;       // none
  MallocrArena frameData[2];
  PendingTargets pending;
  int32_t currentTarget = 0;          // off-screen target drawn this frame
  int32_t previousTarget = 0;
  int32_t whiteTexture = -1;
  int32_t blackTexture = -1;
  int32_t stateBlock[kStateBlockWords] = {};
  uint32_t rowStateFlags = 0;         // bit 0/1 row set, bit 3/4 row started, bit 2 loading screen
  const ShaderProgramObject* executorProgram = nullptr;
  const ShaderProgramObject* recorderProgram = nullptr;
  KeptInstanceBuffer executorInstance;  // kind 15, cleared at every presentation
  RecorderInstance recorderInstance;    // SetInstanceBuffer, cleared at every frame end

  uint8_t queryIssued[kQueryGroups][kQueriesPerGroup] = {};
  int32_t queryResults[kQueryGroups][kQueriesPerGroup] = {};
  uint32_t queryFrame[kQueryGroups] = {};
  int32_t queryGroup = 0;
  int32_t currentQuery = 0;
  hal::gpu::Query* queries[kQueryGroups][kQueriesPerGroup] = {};

  const KernelServices* services = nullptr;
  uint8_t cursorKnown = 0;            // the system cursor's state has been read once
  uint8_t cursorShown = 0;
  uint8_t drawThreadStarted = 0;
  uint8_t built = 0;                  // ConstructRenderContext has run
};

// The kernel the process works with; null until published.
RenderContext* GetRenderContext();
void SetRenderContext(RenderContext* kernel);

// The program's global tables of sin and cos over one turn in 512 steps.
const float* SinTable512();
const float* CosTable512();
void FillSinCosTables();

// Puts every member to its empty state (the record's memory may be anything).
void ConstructRenderContext(RenderContext* kernel);
// Stops the draw thread if it still runs, deletes the locks and destroys the sub-records.
void DestroyRenderContext(RenderContext* kernel);
void ResetKernelDefaults(RenderContext* kernel);

// Window, device, swap chain, targets, buffers, queries and default textures, then the first
// (cleared) frame. 1, or kEFail.
int32_t CreateDeviceAndWindow(RenderContext* kernel, CTexMgr* textureManager, int32_t flag);
// 0, or kEFail. The swap chain and the view of its buffer 0 go into the target.
int32_t CreateSwapChainForWindow(RenderContext* kernel, hal::Window* window, PresentTarget* target,
                                 uint32_t sampleCount, uint32_t sampleQuality, hal::gpu::Texture2DDesc* descOut);
bool CreateTargetView(RenderContext* kernel, hal::gpu::RenderTargetView** view, hal::gpu::Texture2D* texture);
// The two off-screen colour targets and the depth-stencil target, all of the picture size.
bool CreatePictureTargets(RenderContext* kernel, const hal::gpu::Texture2DDesc& backDesc);
