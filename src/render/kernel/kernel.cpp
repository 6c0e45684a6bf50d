// The kernel's life: construction, start-up on a new device and window, the rebuild after a
// display change, and shutdown.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "hal/gpu.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/frame_timer.h"
#include "platform/settings.h"
#include "platform/system_service.h"
#include "platform/window.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/gpu_resource_internal.h"
#include "render/kernel/loading_frame.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"

namespace {

// The random seed of a fixed-step run: the generator's own start value.
constexpr uint32_t kFixedStepSeed = 1;

void KernelInitLock(SysLock* lock) {
  if (lock->state.load(std::memory_order_acquire) == 0) SysLockInit(lock);
}

void SetRatios(RenderContext* kernel) {
  kernel->picture.virtualRatioX =
      kernel->picture.pictureWidth > 0 ? 1920.0f / static_cast<float>(kernel->picture.pictureWidth) : 0.0f;
  kernel->picture.virtualRatioY =
      kernel->picture.pictureHeight > 0 ? 1080.0f / static_cast<float>(kernel->picture.pictureHeight) : 0.0f;
}

// The off-screen pictures are what the window shows, copied pixel for pixel: they take the
// display size. Only the frame targets of the 3D passes follow the sampling rate.
void UseDisplayPictureSize(RenderContext* kernel) {
  kernel->picture.pictureWidth = kernel->picture.displayWidth;
  kernel->picture.pictureHeight = kernel->picture.displayHeight;
  SetRatios(kernel);
}

// Start flags of the shader programs, by program number of the shader list file.
void ResetShaderPrograms(RenderContext* kernel) {
  static const int32_t kFirst[] = {0, 1, 2, 3, 4, 5, 6, 18, 19, 23, 27, 28, 33, 38, 44, 45, 46, 54, 58, 59};
  static const int32_t kSecond[] = {9, 44, 45, 51, 52};
  static const int32_t kThird[] = {9, 31, 48, 50};
  for (ShaderProgramRecord& program : kernel->shaders.programs) program = ShaderProgramRecord();
  for (int32_t n : kFirst) kernel->shaders.programs[n + 10].flags[0] = 1;
  for (int32_t n : kSecond) kernel->shaders.programs[n + 10].flags[1] = 1;
  for (int32_t n : kThird) kernel->shaders.programs[n + 10].flags[2] = 1;
}

int32_t CreateDefaultTexture(RenderContext* kernel, const char* name, uint8_t value) {
  if (!kernel->textureManager) return -1;
  std::vector<uint8_t> pixels(32 * 32 * 3, value);
  const int32_t slot = CreateTex(kernel->textureManager, name, 32, 32, pixels.data(), nullptr, 0);
  return slot >= 0 ? slot : -1;
}

template <typename T>
void Drop(T*& object) {
  hal::gpu::SafeRelease(object);
}

void LogFailure(int32_t line, int32_t result) {
  ErrorLog("DX_EXPECT_SUCCESS failed at line %d -- HRESULT %d.\n", line, result);
}

// Steps 3-7 of the reset; false at the first failed call (already logged).
bool RebuildTargets(RenderContext* kernel) {
  const Settings& settings = GetSettings();
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    if (kernel->gpu.context) kernel->gpu.context->ClearState();  // nothing may keep the old targets bound
    Drop(kernel->gpu.depthView);
    Drop(kernel->gpu.depthTexture);
    for (int32_t i = 0; i < 2; ++i) {
      Drop(kernel->gpu.offscreenViews[i]);
      Drop(kernel->gpu.offscreenTextures[i]);
    }
  }
  hal::gpu::SwapChain* swapChain = kernel->gpu.screen.swapChain;
  if (!swapChain || !kernel->gpu.device) {
    LogFailure(__LINE__, kEFail);
    return false;
  }
  const hal::gpu::SwapChainDesc chainDesc = swapChain->desc();

  RefreshRate rate;
  QueryRefreshRate(&rate, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height));
  hal::gpu::DisplayModeDesc mode{};
  mode.width = settings.width;
  mode.height = settings.height;
  mode.refreshNumerator = rate.numerator;
  mode.refreshDenominator = rate.denominator;
  mode.format = hal::gpu::Format::kR8G8B8A8Unorm;
  int32_t result = swapChain->ResizeTarget(mode);
  if (result != hal::gpu::kOk) {
    LogFailure(__LINE__, result);
    return false;
  }
  Drop(kernel->gpu.screen.backBufferView);
  result = swapChain->ResizeBuffers(2, settings.width, settings.height, hal::gpu::Format::kUnknown, chainDesc.flags);
  if (result != hal::gpu::kOk) {
    LogFailure(__LINE__, result);
    return false;
  }
  hal::gpu::Texture2D* buffer = nullptr;
  result = swapChain->GetBuffer(0, &buffer);
  if (result != hal::gpu::kOk) {
    LogFailure(__LINE__, result);
    return false;
  }
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    result = kernel->gpu.device->CreateRenderTargetView(buffer, nullptr, &kernel->gpu.screen.backBufferView);
  }
  const hal::gpu::Texture2DDesc backDesc = buffer->desc();
  buffer->Release();
  if (result != hal::gpu::kOk) {
    LogFailure(__LINE__, result);
    return false;
  }

  UseDisplayPictureSize(kernel);
  if (!CreatePictureTargets(kernel, backDesc)) {
    LogFailure(__LINE__, kEFail);
    return false;
  }
  return true;
}

}  // namespace

const float* SinTable512() { return GetRenderArea().sinTable; }
const float* CosTable512() { return GetRenderArea().cosTable; }

void FillSinCosTables() {
  float* sinTable = GetRenderArea().sinTable;
  float* cosTable = GetRenderArea().cosTable;
  // One quarter turn computed, the other three by symmetry.
  for (int32_t i = 0; i < 128; ++i) {
    const float angle = static_cast<float>(i) * 0.012271846f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    sinTable[i] = s;
    sinTable[i + 128] = c;
    sinTable[i + 256] = -s;
    sinTable[i + 384] = -c;
    cosTable[i] = c;
    cosTable[i + 128] = -s;
    cosTable[i + 256] = -c;
    cosTable[i + 384] = s;
  }
}

void ResetKernelDefaults(RenderContext* kernel) {
  KernelSettings& s = kernel->settings;
  s.ready = 0;
  s.refreshDivisor = 1;
  s.submittedFrames.store(0, std::memory_order_release);
  s.wireframe = 0;
  s.fogScale = 0.0f;
  s.fogEnd = 0.0f;
  s.fogWord3 = s.fogWord4 = 0;
  for (float& c : s.fogColor) c = 0.0f;
  s.fogSwitch = 1;
  s.depthOffset = 1.0f;
  for (int32_t& w : s.afterFog) w = 0;
  for (int32_t& w : s.lightWords) w = 0;
  for (float& w : s.shadowWords) w = 0.0f;
  s.shadowDepthSlot = -1;
  s.virtualWidth = kVirtualWidth;
  s.virtualHeight = kVirtualHeight;
  s.skinSwitch = 1;
  s.animTime = 0.0f;
  s.motionListHook = nullptr;
  s.aimPoint = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  PathStateResetDefaults(&kernel->paths);
}

void ConstructRenderContext(RenderContext* kernel) {
  new (kernel) RenderContext();
  ResetKernelDefaults(kernel);
  kernel->gpu.presentation = &kernel->gpu.screen;
  kernel->gpu.constantPool.owner = kernel;
  kernel->gpu.vram.owner = kernel;
  kernel->draw.commands.owner = kernel;
  kernel->frame.currentTarget = 1;
  kernel->frame.previousTarget = 0;
  ResetKernelDefaults(kernel);
  ApplyScreenScale(kernel);
  UseDisplayPictureSize(kernel);
  kernel->built = 1;
}

void DestroyRenderContext(RenderContext* kernel) {
  if (!kernel->built) return;
  if (kernel->gpu.device) KernelShutdown(kernel);
  if (kernel->draw.drawThreadStarted) {
    StopDrawThread();
    kernel->draw.drawThreadStarted = 0;
  }
  for (MallocrArena& arena : kernel->frame.frameData) MallocrDestroy(&arena);
  SysLockDelete(&kernel->loading.loadingLock);
  SysLockDelete(&kernel->draw.drawLock);
  SysLockDelete(&kernel->occlusion.queryLock);
  SysLockDelete(&kernel->draw.rowQueueLock);
  DestroyDrawCommandBuffer(&kernel->draw.commands);
  ReleaseCueDestroy(&kernel->gpu.releaseCue);
  CVramBufferDestroy(&kernel->gpu.vram);
  ConstantBufferPoolDestroy(&kernel->gpu.constantPool);
  SysLockDelete(&kernel->gpu.deviceContextLock);
  SysLockDelete(&kernel->kernelLock);
  MemFree(kernel->gpu.vertexStaging);
  kernel->gpu.vertexStaging = nullptr;
  MemFree(kernel->shaders.shaderList);
  kernel->shaders.shaderList = nullptr;
  if (GetRenderContext() == kernel) SetRenderContext(nullptr);
  kernel->built = 0;
}

uint32_t DeviceRandomSeed(int64_t counter, int64_t frequency) {
  if (counter <= 0 || frequency <= 0) return 0;
  const double micros = static_cast<double>(counter) * 1000000.0 / static_cast<double>(frequency);
  // Through uint64_t: a double above 2^32 converted straight to uint32_t is undefined, while
  // the narrowing from uint64_t keeps the low 32 bits.
  if (!(micros < 18446744073709551616.0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(micros));
}

namespace {

// Default depth-stencil and rasterizer states; the context keeps them while bound.
void BindDefaultDeviceStates(RenderContext* kernel) {
  hal::gpu::DepthStencilDesc depth;
  depth.depthEnable = true;
  depth.depthWriteAll = true;
  depth.depthFunc = hal::gpu::Comparison::kLess;
  depth.stencilEnable = true;
  depth.stencilReadMask = depth.stencilWriteMask = 0xFF;
  depth.front = depth.back = {hal::gpu::StencilOp::kKeep, hal::gpu::StencilOp::kKeep, hal::gpu::StencilOp::kKeep,
                              hal::gpu::Comparison::kAlways};
  hal::gpu::RasterizerDesc raster;
  raster.fill = hal::gpu::FillMode::kSolid;
  raster.cull = hal::gpu::CullMode::kBack;
  raster.depthClip = true;
  hal::gpu::DepthStencilState* depthState = nullptr;
  hal::gpu::RasterizerState* rasterState = nullptr;
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateDepthStencilState(depth, &depthState);
    kernel->gpu.device->CreateRasterizerState(raster, &rasterState);
    kernel->gpu.context->SetDepthStencilState(depthState, 1);
    kernel->gpu.context->SetRasterizerState(rasterState);
  }
  IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, depthState);
  IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, rasterState);
  kernel->gpu.appliedDepthFunc = static_cast<int32_t>(hal::gpu::Comparison::kLess);
}

// The sequential index buffer, the streaming vertex buffers and their staging area.
void CreateDrawBuffers(RenderContext* kernel) {
  // Every draw is indexed through 0, 1, 2, ...
  kernel->gpu.sequentialIndexBuffer =
      CVramBuffer::VRAMNew(&kernel->gpu.vram, kSequentialIndices * static_cast<int32_t>(sizeof(uint32_t)), 1);
  if (kernel->gpu.sequentialIndexBuffer) {
    std::vector<uint32_t> indices(kSequentialIndices);
    for (int32_t i = 0; i < kSequentialIndices; ++i) indices[i] = static_cast<uint32_t>(i);
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.context->UpdateSubresource(kernel->gpu.sequentialIndexBuffer, 0, nullptr, indices.data(), 0, 0);
  }

  // Streaming vertex buffers and the staging area they are filled from.
  {
    const hal::gpu::BufferDesc desc{kStreamingBufferBytes, hal::gpu::Usage::kDynamic, hal::gpu::kBindVertexBuffer,
                                    hal::gpu::kCpuWrite, 0, 0};
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    for (hal::gpu::Buffer*& buffer : kernel->gpu.streamingBuffers)
      kernel->gpu.device->CreateBuffer(desc, nullptr, &buffer);
  }
  kernel->gpu.vertexStaging = static_cast<uint8_t*>(MemAlloc(kStreamingBufferBytes));
  kernel->gpu.currentStreamingBuffer = 0;
  kernel->gpu.stagingBytes = 0;
}

// The occlusion queries, every result unknown.
void CreateOcclusionQueries(RenderContext* kernel) {
  for (int32_t g = 0; g < kQueryGroups; ++g) {
    for (int32_t i = 0; i < kQueriesPerGroup; ++i) {
      kernel->occlusion.queryResults[g][i] = -1;
      kernel->occlusion.queryIssued[g][i] = 0;
    }
  }
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    for (auto& group : kernel->occlusion.queries)
      for (hal::gpu::Query*& query : group) kernel->gpu.device->CreateQuery(hal::gpu::QueryKind::kOcclusion, &query);
  }
}

// The first frame, drawn while the kernel is initialising: row 0 on the off-screen target,
// depth off, cleared to black.
void DrawFirstFrame(RenderContext* kernel) {
  SetState(kernel, SS_DMA_SET, 0, 0);
  SetState(kernel, kStateDepthWrite, 0, 0);
  SetState(kernel, kStateDepthTest, 0, 0);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SetState(kernel, kStateFilter, 1, 0);
  SetState(kernel, kStateAddressing, 1, 0);
  SetState(kernel, kStateAlphaTest, 0, 0);
  SetState(kernel, kStateCull, 0, 0);
  SetState(kernel, kStateClear, 0, 0);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, SS_ROW0_RESET, 0, 0);
  EndFrame(kernel);
}

// The device of the start-up's choice. An OpenGL device that cannot be made is no reason to
// stop: one line says why, and the reference device draws instead.
bool CreateChosenDevice(RenderContext* kernel) {
  using hal::gpu::Backend;
  hal::gpu::DeviceOptions& options = hal::gpu::DefaultDeviceOptions();
  kernel->gpu.backendBefore = options.backend;
  if (kernel->gpu.backendChosen) options.backend = kernel->gpu.requestedBackend;
  hal::gpu::FeatureLevel obtained;
  auto create = [&] {
    return hal::gpu::CreateDevice(hal::gpu::FeatureLevel::k11_0, &kernel->gpu.device, &obtained,
                                  &kernel->gpu.context) == hal::gpu::kOk;
  };
  bool made = create();
  if (options.backend == Backend::kOpenGL) {
    if (!made) {
      const char* why = hal::gpu::LastDeviceError();
      ErrorLog("graphics device: no OpenGL device (%s); the reference device draws instead",
               why && *why ? why : "no reason given");
      options.backend = Backend::kReference;
      made = create();
    }
  }
  if (!made) options.backend = kernel->gpu.backendBefore;
  return made;
}

}  // namespace

int32_t CreateDeviceAndWindow(RenderContext* kernel, CTexMgr* textureManager, int32_t) {
  // Globals, the kernel lock.
  kernel->textureManager = textureManager;
  SetRenderContext(kernel);
  GetFrameTimer();  // made here, on the main thread, before the draw thread reads it
  kernel->frame.frameOpen = 0;
  kernel->settings.ready = 0;
  KernelInitLock(&kernel->kernelLock);
  SetApplyDisplayModeHook(KernelApplyDisplayMode);

  // Picture size.
  ApplyScreenScale(kernel);
  UseDisplayPictureSize(kernel);

  // Tables, texture manager, random seed.
  FillSinCosTables();
  if (textureManager) CTexMgr::Init(textureManager, kernel);
  hal::CrtSrand(hal::TickCountMs());

  // Alpha references, release queue, device lock, constant layouts.
  kernel->alphaRefLow = 15;
  kernel->alphaRefHigh = 240;
  ReleaseCueInit(&kernel->gpu.releaseCue, kernel);
  KernelInitLock(&kernel->gpu.deviceContextLock);
  for (ConstantLayout& layout : kernel->shaders.layouts) layout = ConstantLayout();

  // Device.
  if (!CreateChosenDevice(kernel)) {
    ErrorLog("D3D11CreateDevice Error.\n");
    return kEFail;
  }

  // Buffer table, frame-data arenas.
  CVramBufferInit(&kernel->gpu.vram, kernel);
  ConstantBufferPoolInit(&kernel->gpu.constantPool, kernel);
  for (int32_t row = 0; row < 2; ++row) {
    MallocrInit(&kernel->frame.frameData[row], kFrameDataBytes[row], nullptr, 8);
    MallocrSetDiscardBatch(&kernel->frame.frameData[row], std::min(kGiveBackBatch, kFrameDataBytes[row] / 4));
  }
  KernelInitLock(&kernel->draw.rowQueueLock);
  KernelInitLock(&kernel->occlusion.queryLock);
  KernelInitLock(&kernel->draw.drawLock);
  KernelInitLock(&kernel->loading.loadingLock);

  // Display mode, window.
  const Settings& settings = GetSettings();
  if (settings.screenMode == 0) ApplyDisplayMode();
  hal::WindowHandle window = GameWindowCreate();
  ApplyWindowMode();

  // One sample per pixel; the swap chain.
  uint32_t levels = 0;
  kernel->gpu.device->CheckMultisampleQualityLevels(hal::gpu::Format::kR8G8B8A8Unorm, 1, &levels);
  hal::gpu::Texture2DDesc backDesc;
  backDesc.width = backDesc.height = 0;
  CreateSwapChainForWindow(kernel, window, &kernel->gpu.screen, 1, 0, &backDesc);

  // Off-screen colour targets and the depth-stencil target of the picture size.
  if (!CreatePictureTargets(kernel, backDesc)) return kEFail;

  BindDefaultDeviceStates(kernel);

  // Sizes again; the draw-command buffer and its thread.
  kernel->picture.targetWidth = kernel->picture.pictureWidth;
  kernel->picture.targetHeight = kernel->picture.pictureHeight;
  SetRatios(kernel);
  InitDrawCommandBuffer(&kernel->draw.commands, kernel);
  StartDrawThread(kernel);
  kernel->draw.drawThreadStarted = 1;

  // Shader list, start values.
  kernel->shaders.shaderList =
      static_cast<ShaderListEntry*>(MemCalloc(kShaderListCapacity, sizeof(ShaderListEntry)));
  for (int32_t i = 0; i < 8; ++i)
    kernel->shaders.recordedPrograms[i] = kernel->shaders.currentShaderIds[i] = kernel->shaders.stageCache[i] = -1;
  kernel->settings.fogScale = -0.0001f;
  kernel->settings.fogEnd = 10000.0f;
  kernel->settings.fogWord3 = kernel->settings.fogWord4 = 0;
  kernel->settings.fogColor[0] = kernel->settings.fogColor[1] = kernel->settings.fogColor[2] = 0.0f;
  kernel->settings.fogColor[3] = 1.0f;
  ResetStateBlock(kernel->draw.stateBlock);
  const int32_t divisor = kernel->settings.refreshDivisor > 1 ? kernel->settings.refreshDivisor : 1;
  kernel->frame.frameRate[0] = kernel->frame.frameRate[1] = 60.0 / divisor;
  kernel->frame.frameInterval = 1.0;
  kernel->frame.frameStep = 1.0f;
  // A fixed-step run draws the same numbers every time.
  const uint32_t seed = GetFrameTimer()->fixedStep ? kFixedStepSeed : DeviceRandomSeed(hal::PerfCounter(), hal::PerfFrequency());
  hal::CrtSrand(seed);
  hal::SetCrtRunSeed(seed);

  CreateDrawBuffers(kernel);

  // Shader programs and the shader list.
  ResetShaderPrograms(kernel);
  if (const KernelServices* services = kernel->services; services && services->loadShaderList)
    services->loadShaderList(kernel);

  CreateOcclusionQueries(kernel);

  // Default textures.
  kernel->whiteTexture = CreateDefaultTexture(kernel, "white", 255);
  kernel->blackTexture = CreateDefaultTexture(kernel, "black", 0);

  // System service core.
  SystemServiceCreate(kernel);

  // Ready; one pump.
  kernel->settings.ready = 1;
  kernel->frame.initialising = 1;
  MessagePump(kernel);

  DrawFirstFrame(kernel);
  kernel->frame.initialising = 0;

  // The state tables.
  CreateSamplerStates(kernel);
  CreateBlendStates(kernel);
  CreateRasterizerStates(kernel);
  FlushDrawCommands(kernel);
  return 1;
}

int32_t KernelShutdown(RenderContext* kernel) {
  StopLoadingFrames(kernel);
  FlushDrawCommands(kernel);
  if (kernel->draw.drawThreadStarted) {
    StopDrawThread();
    kernel->draw.drawThreadStarted = 0;
  }
  SystemServiceDestroy();
  ReleaseAllResources(&kernel->gpu.releaseCue);

  const KernelServices* services = kernel->services;
  CTexMgr* textures = kernel->textureManager;
  if (kernel->frame.crossFadeTexture >= 0 && textures) ReleaseTex(textures, kernel->frame.crossFadeTexture, 0);
  kernel->frame.crossFadeTexture = -1;
  MemFree(kernel->frame.crossFadeBuffer);
  kernel->frame.crossFadeBuffer = nullptr;
  kernel->frame.crossFadeRemaining = 0.0f;
  if (kernel->loading.loadingTexture >= 0 && textures) ReleaseTex(textures, kernel->loading.loadingTexture, 0);
  kernel->loading.loadingTexture = -1;
  MemFree(kernel->loading.loadingBuffer);
  kernel->loading.loadingBuffer = nullptr;
  if (textures) {
    if (kernel->whiteTexture >= 0) ReleaseTex(textures, kernel->whiteTexture, 1);
    if (kernel->blackTexture >= 0) ReleaseTex(textures, kernel->blackTexture, 1);
  }
  kernel->whiteTexture = kernel->blackTexture = -1;
  for (auto& group : kernel->occlusion.queries)
    for (hal::gpu::Query*& query : group) Drop(query);
  if (services && services->releaseShaderList) services->releaseShaderList(kernel);
  MemFree(kernel->shaders.shaderList);
  kernel->shaders.shaderList = nullptr;

  CVramBufferDestroy(&kernel->gpu.vram);
  kernel->gpu.sequentialIndexBuffer = nullptr;
  for (hal::gpu::Buffer*& buffer : kernel->gpu.streamingBuffers) Drop(buffer);
  if (kernel->gpu.context) {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.context->ClearState();
  }
  Drop(kernel->gpu.depthView);
  Drop(kernel->gpu.depthTexture);
  for (int32_t i = 0; i < 2; ++i) {
    Drop(kernel->gpu.offscreenViews[i]);
    Drop(kernel->gpu.offscreenTextures[i]);
  }
  Drop(kernel->gpu.screen.backBufferView);
  Drop(kernel->gpu.screen.swapChain);
  if (textures) textures->ReleaseGroup(-2);
  ReleaseStateTables(kernel);
  for (ConstantLayout& layout : kernel->shaders.layouts) {
    for (hal::gpu::Buffer**& buffers : layout.buffers) {
      MemFree(buffers);  // the buffers themselves belong to the buffer table
      buffers = nullptr;
    }
    layout = ConstantLayout();
  }
  ConstantBufferPoolDestroy(&kernel->gpu.constantPool);
  ReleaseAllResources(&kernel->gpu.releaseCue);
  if (textures) CTexMgr::Shutdown(textures);
  ReleaseAllResources(&kernel->gpu.releaseCue);
  MemFree(kernel->gpu.vertexStaging);
  kernel->gpu.vertexStaging = nullptr;
  Drop(kernel->gpu.context);
  Drop(kernel->gpu.device);
  hal::gpu::DefaultDeviceOptions().backend = kernel->gpu.backendBefore;
  SetApplyDisplayModeHook(nullptr);
  kernel->settings.ready = 0;
  return 0;
}

void ResetDisplay(RenderContext* kernel) {
  const FrameHooks* hooks = GetFrameHooks();
  FlushDrawCommands(kernel);
  kernel->frame.lastSubmittedSeen = kernel->settings.submittedFrames.load(std::memory_order_acquire);
  kernel->frame.frameSerial.fetch_add(2, std::memory_order_acq_rel);
  if (hooks && hooks->beginFrame) hooks->beginFrame(kernel);
  else MessagePump(kernel);

  ApplyScreenScale(kernel);
  ApplyWindowMode();
  RecreateCaptureTextures(kernel);
  if (hooks && hooks->releaseFrameTargets) hooks->releaseFrameTargets(kernel);

  if (RebuildTargets(kernel)) {
    if (hooks && hooks->createFrameTargets) hooks->createFrameTargets(kernel);
    FlushDrawCommands(kernel);
    kernel->frame.frameSerial.fetch_add(2, std::memory_order_acq_rel);
  }
  EndFrame(kernel);
}

void RecreateRenderTargets(RenderContext* kernel) { ResetDisplay(kernel); }

void RebuildSamplerStates(RenderContext* kernel) {
  FlushDrawCommands(kernel);
  CreateSamplerStates(kernel);
  FlushDrawCommands(kernel);
}
