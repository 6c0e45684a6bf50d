#include "render/kernel/parallel_draw_internal.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>

#include "hal/gpu.h"
#include "hal/thread.h"
#include "hal/vmem.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "platform/frame_timer.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/gpu_resource_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/render_area.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"

namespace {

using hal::gpu::Stage;

bool QueueEmpty(const RenderContext* kernel) {
  return kernel->draw.rowQueueWrite.load(std::memory_order_acquire) ==
         kernel->draw.rowQueueRead.load(std::memory_order_acquire);
}

// Payloads are packed at 4-byte steps, so one holding a pointer can sit unaligned: the
// executor reads a copy.
template <typename T>
std::optional<T> PayloadOf(const DrawCommand& command) {
  if (!command.payload || command.size < static_cast<int32_t>(sizeof(T))) return std::nullopt;
  std::optional<T> value(std::in_place);
  std::memcpy(static_cast<void*>(&*value), command.payload, sizeof(T));
  return value;
}

// Commands that only select targets or change states folded into the binding leave the
// targets pending.
bool NeedsTargets(const DrawCommand& command) {
  if (command.kind == kCmdRenderTarget || command.kind == kCmdAddRenderTarget || command.kind == kCmdReadBack)
    return false;
  if (command.kind == kCmdRenderState && command.payload) {
    // Payloads sit on 4-byte steps: the id is copied out, not read through the record.
    int32_t id = 0;
    std::memcpy(&id, static_cast<const uint8_t*>(command.payload) + offsetof(RenderStatePayload, id), sizeof id);
    if (id == 0 || id == 5 || id == 8 || id == SS_DMA_SET || id == SS_DMA_SET_ROW1) return false;
  }
  return true;
}

bool StageOf(int32_t code, Stage* out) {
  switch (code) {
    case kStageHull: *out = Stage::kHull; return true;
    case kStageDomain: *out = Stage::kDomain; return true;
    case kStageGeometry: *out = Stage::kGeometry; return true;
    case kStageVertex: *out = Stage::kVertex; return true;
    case kStagePixel: *out = Stage::kPixel; return true;
    default: return false;
  }
}

// Index of a stage in a constant layout: vertex, hull, domain, geometry, pixel.
int32_t LayoutIndex(int32_t code) {
  switch (code) {
    case kStageVertex: return 0;
    case kStageHull: return 1;
    case kStageDomain: return 2;
    case kStageGeometry: return 3;
    default: return 4;
  }
}

hal::gpu::Shader* ShaderAt(const RenderContext* kernel, int32_t index) {
  if (index < 0 || index >= kShaderListCapacity || !kernel->shaders.shaderList) return nullptr;
  return kernel->shaders.shaderList[index].shader;
}

void SelectPending(RenderContext* kernel, hal::gpu::RenderTargetView* view, hal::gpu::DepthStencilView* depth,
                   uint8_t alphaWrite, int32_t width, int32_t height) {
  PendingTargets& p = kernel->draw.pending;
  p.flag = 1;
  p.count = 1;
  p.views[0] = view;
  for (int32_t i = 1; i < 8; ++i) p.views[i] = nullptr;
  p.depth = depth;
  p.alphaWrite[0] = alphaWrite;
  const float halfWidth = static_cast<float>(width) * 0.5f;
  const float halfHeight = static_cast<float>(height) * 0.5f;
  p.viewport[0] = halfWidth;
  p.viewport[1] = halfWidth;
  p.viewport[2] = halfHeight;
  p.viewport[3] = -halfHeight;
  p.viewport[4] = 0.5f;
  p.viewport[5] = 0.5f;
  p.scissor[0] = 0;
  p.scissor[1] = 0;
  p.scissor[2] = width - 1;
  p.scissor[3] = height - 1;
  for (PendingTargets::Deferred& d : p.deferred) d = {0, 0, 0};
}

void SelectOffscreen(RenderContext* kernel, int32_t index) {
  // Only two off-screen targets exist.
  if (index < 0 || index > 1) return;
  SelectPending(kernel, kernel->gpu.offscreenViews[index], kernel->gpu.depthView, 0, kernel->picture.pictureWidth,
                kernel->picture.pictureHeight);
}

void ColorOf(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

void ClearTargets(RenderContext* kernel, const RenderStatePayload& state) {
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::Context* context = kernel->gpu.context;
  if (state.id == kStateClear || state.id == kStateClearColor) {
    float color[4];
    ColorOf(static_cast<uint32_t>(state.a), color);
    hal::gpu::RenderTargetView* views[8] = {};
    context->GetRenderTargets(8, views, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
      if (views[i] && (state.b == 0 || (state.b & (1 << i)))) context->ClearRenderTargetView(views[i], color);
      hal::gpu::SafeRelease(views[i]);
    }
  }
  if (state.id == kStateClear || state.id == kStateClearDepth) {
    hal::gpu::DepthStencilView* depth = nullptr;
    context->GetRenderTargets(0, nullptr, &depth);
    const float value = state.id == kStateClear ? 1.0f : static_cast<float>(state.a) / 65535.0f;
    if (depth) context->ClearDepthStencilView(depth, hal::gpu::kClearDepth | hal::gpu::kClearStencil, value, 0);
    hal::gpu::SafeRelease(depth);
  }
}

void Query(RenderContext* kernel, const RenderStatePayload& state) {
  if (state.a < 0 || state.a >= kQueriesPerGroup) return;
  SysLockGuard queryGuard(&kernel->occlusion.queryLock);
  const int32_t group = kernel->occlusion.queryGroup;
  hal::gpu::Query* query = kernel->occlusion.queries[group][state.a];
  if (!query) return;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  if (state.id == kStateQueryBegin) {
    kernel->gpu.context->Begin(query);
  } else {
    kernel->gpu.context->End(query);
    kernel->occlusion.queryIssued[group][state.a] = 1;
  }
}

// State 38: the off-screen target `a` goes to the window at the picture's offsets.
void Present(RenderContext* kernel, const RenderStatePayload& state) {
  const Settings& settings = GetSettings();
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    PresentTarget* target = kernel->gpu.presentation;
    hal::gpu::Context* context = kernel->gpu.context;
    hal::gpu::Texture2D* backBuffer = nullptr;
    if (target && target->swapChain) target->swapChain->GetBuffer(0, &backBuffer);
    hal::gpu::Texture2D* picture = (state.a == 0 || state.a == 1) ? kernel->gpu.offscreenTextures[state.a] : nullptr;
    if (backBuffer && picture) {
      if (settings.areaOffsetX != 0 || settings.areaOffsetY != 0) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context->ClearRenderTargetView(target->backBufferView, black);
      }
      const hal::gpu::Box box{0, 0, 0, static_cast<uint32_t>(kernel->picture.pictureWidth),
                              static_cast<uint32_t>(kernel->picture.pictureHeight), 1};
      context->CopySubresourceRegion(backBuffer, 0, static_cast<uint32_t>(settings.areaOffsetX),
                                     static_cast<uint32_t>(settings.areaOffsetY), 0, picture, 0, &box);
    }
    hal::gpu::SafeRelease(backBuffer);
    if (target && target->swapChain) {
      const bool vsync = settings.vsync != 0;
      uint32_t flags = (kernel->gpu.tearingSupported && !vsync) ? uint32_t{hal::gpu::kPresentAllowTearing} : 0u;
      if (state.extra == kPresentLoadingFrame) flags |= hal::gpu::kPresentUncounted;
      // A lost graphics context draws nothing more: say so and end, rather than show a dead window.
      if (target->swapChain->Present(vsync ? 1 : 0, flags) == hal::gpu::kDeviceLost && !kernel->gpu.deviceLost) {
        kernel->gpu.deviceLost = true;
        ErrorLog("The graphics device was lost (its OpenGL context was reset); the game ends. "
                 "Run with --gpu reference to draw in software.\n");
        hal::PostQuitMessage(1);
      }
    }
    // The frame limit paces the game's frames and counts them for the step clock; a loading
    // frame is neither.
    if (state.extra != kPresentLoadingFrame) FrameTimerLimit(GetFrameTimer(), static_cast<double>(settings.frameLimit));
    kernel->frame.presentedFrames.store(state.submittedFrame, std::memory_order_release);
  }
  // A loading frame issues no queries: the game's rows of answers stay where its own frames left them.
  if (state.extra != kPresentLoadingFrame) {
    SysLockGuard guard(&kernel->occlusion.queryLock);
    const int32_t group = (kernel->occlusion.queryGroup + 1) % kQueryGroups;
    kernel->occlusion.queryGroup = group;
    kernel->occlusion.queryFrame[group] = state.submittedFrame;
    for (int32_t i = 0; i < kQueriesPerGroup; ++i) {
      kernel->occlusion.queryResults[group][i] = -1;
      // A query of the group's last round that is not issued again has no answer to give.
      kernel->occlusion.queryIssued[group][i] = 0;
    }
    CollectQueryResults(kernel);
  }
  kernel->draw.executorInstance = KeptInstanceBuffer();
  // The pool and the frame slots have locks of their own; they are taken outside the device
  // lock, as their other users do.
  ConstantBufferPoolNextFrame(&kernel->gpu.constantPool);
  DrawCommandBufferReleaseSlot(&kernel->draw.commands);
  kernel->draw.executorFrameFlag = 0;
}

void ExecuteRenderState(RenderContext* kernel, const RenderStatePayload& state) {
  switch (state.id) {
    case kStateClear:
    case kStateClearDepth:
    case kStateClearColor:
      ClearTargets(kernel, state);
      break;
    case kStateQueryBegin:
    case kStateQueryEnd:
      Query(kernel, state);
      break;
    case SS_DMA_SET:
    case SS_DMA_SET_ROW1:
      SelectOffscreen(kernel, state.a);
      break;
    case SS_DMA_START:
    case SS_DMA_START_ROW1:
      kernel->draw.pending.flag = 0;
      break;
    case SS_UNLOCK:
      Present(kernel, state);
      break;
    default:
      ExecuteValueState(kernel, state.id, state.a, state.b);
      break;
  }
}

void Draw(RenderContext* kernel, const DrawPayload& draw) {
  hal::gpu::Topology topology;
  switch (draw.primitive) {
    case 0: topology = hal::gpu::Topology::kTriangleList; break;
    case 1: topology = hal::gpu::Topology::kTriangleStrip; break;
    case 4: topology = hal::gpu::Topology::kLineList; break;
    case 5: topology = hal::gpu::Topology::kLineStrip; break;
    default: return;
  }
  if (kernel->shaders.currentShaderIds[kStageHull] >= 0 && kernel->shaders.hullControlPoints >= 1 &&
      kernel->shaders.hullControlPoints <= 32)
    topology = static_cast<hal::gpu::Topology>(static_cast<int32_t>(hal::gpu::Topology::kPatchList1) +
                                               kernel->shaders.hullControlPoints - 1);
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::Context* context = kernel->gpu.context;
  context->SetIndexBuffer(draw.indexBuffer, hal::gpu::Format::kR32Uint, 0);
  const uint32_t stride = static_cast<uint32_t>(draw.stride);
  const uint32_t offset = static_cast<uint32_t>(draw.offset);
  hal::gpu::Buffer* vertices = draw.vertexBuffer;
  context->SetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context->SetTopology(topology);
  hal::gpu::RasterizerDesc raster;
  const bool wire = kernel->settings.wireframe != 0;
  if (wire) {
    hal::gpu::RasterizerState* bound = nullptr;
    context->GetRasterizerState(&bound);
    if (bound) raster = bound->desc();
    hal::gpu::SafeRelease(bound);
    raster.fill = hal::gpu::FillMode::kWireframe;
    hal::gpu::RasterizerState* state = nullptr;
    kernel->gpu.device->CreateRasterizerState(raster, &state);
    context->SetRasterizerState(state);
    IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, state);
  }
  const uint32_t count = draw.indexCount > 0 ? static_cast<uint32_t>(draw.indexCount) : 0;
  if (kernel->draw.executorInstance.count < 2) context->DrawIndexed(count, 0, 0);
  else context->DrawIndexedInstanced(count, static_cast<uint32_t>(kernel->draw.executorInstance.count), 0, 0, 0);
  if (wire) {
    raster.fill = hal::gpu::FillMode::kSolid;
    hal::gpu::RasterizerState* state = nullptr;
    kernel->gpu.device->CreateRasterizerState(raster, &state);
    context->SetRasterizerState(state);
    IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, state);
  }
}

void BindTexture(RenderContext* kernel, const BindTexturePayload& bind) {
  if (!bind.view) return;
  const int32_t v = bind.addressV == -1 ? bind.addressU : bind.addressV;
  if (bind.filter < 0 || bind.filter > 1 || bind.addressU < 0 || bind.addressU > 3 || v < 0 || v > 3) return;
  if (bind.slot < 0 || bind.slot >= hal::gpu::kSamplerSlots) return;
  Stage stage;
  if (!StageOf(bind.stage, &stage)) return;
  hal::gpu::SamplerState* sampler = kernel->gpu.samplers[bind.filter][bind.addressU][v];
  hal::gpu::ShaderResourceView* view = bind.view;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.context->SetSamplers(stage, static_cast<uint32_t>(bind.slot), 1, &sampler);
  kernel->gpu.context->SetShaderResources(stage, static_cast<uint32_t>(bind.slot), 1, &view);
}

void ShaderConstants(RenderContext* kernel, const ShaderConstantsPayload& c) {
  Stage stage;
  if (!StageOf(c.stage, &stage) || c.count <= 0 || !c.data || c.reg < 0 || c.reg >= hal::gpu::kConstantSlots) return;
  const uint32_t bytes = static_cast<uint32_t>(c.count) * 4;
  const ConstantLayout* layout = kernel->shaders.currentLayout;
  const int32_t index = LayoutIndex(c.stage);
  hal::gpu::Buffer* buffer = nullptr;
  if (layout && c.reg < layout->counts[index]) {
    buffer = layout->buffers[index] ? layout->buffers[index][c.reg] : nullptr;
    if (!buffer) return;
  } else {
    buffer = GetPooledConstantBuffer(&kernel->gpu.constantPool, bytes);
    if (!buffer) return;
  }
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::MappedSubresource mapped;
  if (kernel->gpu.context->Map(buffer, 0, hal::gpu::MapMode::kWriteDiscard, 0, &mapped) != hal::gpu::kOk) return;
  const uint32_t size = buffer->desc().byteWidth;
  std::memcpy(mapped.data, c.data, bytes < size ? bytes : size);
  kernel->gpu.context->Unmap(buffer, 0);
  kernel->gpu.context->SetConstantBuffers(stage, static_cast<uint32_t>(c.reg), 1, &buffer);
}

void ShaderStage(RenderContext* kernel, const ShaderStagePayload& s) {
  Stage stage;
  if (!StageOf(s.stage, &stage) || s.program >= kShaderPrograms) return;
  ShaderProgramRecord none;
  const ShaderProgramRecord& record = s.program < 0 ? none : kernel->shaders.programs[s.program];
  int32_t index = -1;
  switch (s.stage) {
    case kStageHull: index = record.hull; break;
    case kStageDomain: index = record.domain; break;
    case kStageGeometry: index = record.geometry; break;
    case kStageVertex: index = record.vertex; break;
    default: index = record.pixel; break;
  }
  hal::gpu::Shader* shader = ShaderAt(kernel, index);
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.context->SetShader(stage, shader);
  if (s.stage == kStageVertex)
    kernel->gpu.context->SetInputLayout(
        shader && kernel->shaders.shaderList ? kernel->shaders.shaderList[index].inputLayout : nullptr);
  if (s.stage == kStageHull) kernel->shaders.hullControlPoints = record.hullControlPoints;
  if (s.stage == kStageVertex) {
    // The device draws the built-in 2D programs itself.
    hal::gpu::FixedProgram fixed = hal::gpu::FixedProgram::kNone;
    if (s.program == kProgramColor2D) fixed = hal::gpu::FixedProgram::kColor2D;
    else if (s.program == kProgramTexture2D) fixed = hal::gpu::FixedProgram::kTexture2D;
    kernel->gpu.context->SetFixedProgram(fixed);
  }
  kernel->shaders.currentShaderIds[s.stage] = index;
}

void ShaderProgram(RenderContext* kernel, const ShaderProgramObject* program) {
  kernel->shaders.executorProgram = program;
  if (!program || program->vertex < 0) return;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::Context* context = kernel->gpu.context;
  context->SetFixedProgram(hal::gpu::FixedProgram::kNone);
  hal::gpu::Shader* vertex = ShaderAt(kernel, program->vertex);
  context->SetShader(Stage::kVertex, vertex);
  context->SetInputLayout(vertex ? kernel->shaders.shaderList[program->vertex].inputLayout : nullptr);
  kernel->shaders.currentShaderIds[kStageVertex] = -2;
  const struct {
    int32_t index;
    int32_t code;
    Stage stage;
  } rest[4] = {{program->hull, kStageHull, Stage::kHull},
               {program->domain, kStageDomain, Stage::kDomain},
               {program->geometry, kStageGeometry, Stage::kGeometry},
               {program->pixel, kStagePixel, Stage::kPixel}};
  for (const auto& r : rest) {
    if (r.index < 0) {
      kernel->shaders.currentShaderIds[r.code] = -1;
      continue;
    }
    context->SetShader(r.stage, ShaderAt(kernel, r.index));
    kernel->shaders.currentShaderIds[r.code] = -2;
    if (r.code == kStageHull) kernel->shaders.hullControlPoints = program->hullControlPoints;
  }
}

void RenderTarget(RenderContext* kernel, const RenderTargetPayload& t) {
  kernel->draw.pending.flag = 0;
  if (t.mode == 0) {
    SelectOffscreen(kernel, t.offscreenIndex);
  } else if (t.mode == RTM_USERTARGET && t.userTarget) {
    const auto* user = static_cast<const UserRenderTarget*>(t.userTarget);
    SelectPending(kernel, user->view, user->depth ? user->depth->view : nullptr, user->alpha, user->width,
                  user->height);
  }
}

void AddRenderTarget(RenderContext* kernel, const UserRenderTarget* user) {
  PendingTargets& p = kernel->draw.pending;
  if (!user || p.count >= 8) return;
  p.flag = 1;
  p.views[p.count] = user->view;
  p.alphaWrite[p.count] = user->alpha;
  p.count++;
}

void ReadBack(RenderContext* kernel, const ReadBackPayload& r) {
  const int32_t index = r.offscreenIndex & 1;
  hal::gpu::Texture2D* texture = kernel->gpu.offscreenTextures[r.explicitTarget ? index : index ^ 1];
  if (!texture || !r.dest || r.destWidth <= 0 || r.destHeight <= 0 || r.sourceWidth <= 0 || r.sourceHeight <= 0)
    return;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::Texture2DDesc desc = texture->desc();
  desc.usage = hal::gpu::Usage::kStaging;
  desc.cpuAccess = hal::gpu::kCpuRead;
  desc.bindFlags = 0;
  desc.sampleCount = 1;
  desc.sampleQuality = 0;
  hal::gpu::Texture2D* staging = nullptr;
  kernel->gpu.device->CreateTexture2D(desc, nullptr, &staging);
  if (!staging) return;
  kernel->gpu.context->CopyResource(staging, texture);
  hal::gpu::MappedSubresource mapped;
  if (kernel->gpu.context->Map(staging, 0, hal::gpu::MapMode::kRead, 0, &mapped) == hal::gpu::kOk) {
    const int32_t texWidth = static_cast<int32_t>(desc.width);
    const int32_t texHeight = static_cast<int32_t>(desc.height);
    const auto* source = static_cast<const uint8_t*>(mapped.data);
    if (r.sourceWidth == r.destWidth && r.destWidth == texWidth && r.sourceHeight == r.destHeight &&
        r.sourceHeight <= texHeight) {
      for (int32_t y = 0; y < r.destHeight; ++y)
        std::memcpy(r.dest + static_cast<size_t>(y) * r.destWidth * 4, source + static_cast<size_t>(y) * mapped.rowPitch,
                    static_cast<size_t>(r.destWidth) * 4);
    } else {
      // Sample inside both the requested source and the texture.
      const int32_t maxX = (r.sourceWidth < texWidth ? r.sourceWidth : texWidth) - 1;
      const int32_t maxY = (r.sourceHeight < texHeight ? r.sourceHeight : texHeight) - 1;
      for (int32_t y = 0; y < r.destHeight; ++y) {
        int32_t sy = static_cast<int32_t>(static_cast<float>(y) / static_cast<float>(r.destHeight) *
                                              static_cast<float>(r.sourceHeight) + 0.5f);
        if (sy > maxY) sy = maxY;
        uint8_t* out = r.dest + static_cast<size_t>(y) * r.destWidth * 4;
        for (int32_t x = 0; x < r.destWidth; ++x) {
          int32_t sx = static_cast<int32_t>(static_cast<float>(x) / static_cast<float>(r.destWidth) *
                                                static_cast<float>(r.sourceWidth) + 0.5f);
          if (sx > maxX) sx = maxX;
          std::memcpy(out + x * 4, source + static_cast<size_t>(sy) * mapped.rowPitch + sx * 4, 4);
        }
      }
    }
    kernel->gpu.context->Unmap(staging, 0);
  }
  staging->Release();
}

void UpdateCaptureTexture(RenderContext* kernel, const CaptureUpdatePayload& u) {
  CTexBase* base = kernel->textureManager ? ReadyTexSlot(kernel->textureManager, u.slot) : nullptr;
  if (!u.force) {
    const uint32_t counter = kernel->settings.submittedFrames.load(std::memory_order_acquire);
    if (!base || counter - base->lastUseStamp.load(std::memory_order_acquire) < 2) {
      ErrorLog("UpdateCaptureTex : now drawing\n");
      return;
    }
  }
  if (!base || !base->texture) return;
  hal::gpu::Texture2D* texture = base->texture;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  if (u.source >= 0) {
    if (u.source <= 1 && kernel->gpu.offscreenTextures[u.source])
      kernel->gpu.context->CopyResource(texture, kernel->gpu.offscreenTextures[u.source]);
    return;
  }
  if (!u.pixels || u.width <= 0 || u.height <= 0) return;
  hal::gpu::Texture2DDesc desc = texture->desc();
  desc.usage = hal::gpu::Usage::kStaging;
  desc.cpuAccess = hal::gpu::kCpuWrite;
  desc.bindFlags = 0;
  hal::gpu::Texture2D* staging = nullptr;
  kernel->gpu.device->CreateTexture2D(desc, nullptr, &staging);
  if (!staging) return;
  hal::gpu::MappedSubresource mapped;
  if (kernel->gpu.context->Map(staging, 0, hal::gpu::MapMode::kWrite, 0, &mapped) == hal::gpu::kOk) {
    const int32_t rows = u.height < static_cast<int32_t>(desc.height) ? u.height : static_cast<int32_t>(desc.height);
    const int32_t cols = u.width < static_cast<int32_t>(desc.width) ? u.width : static_cast<int32_t>(desc.width);
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* in = u.pixels + static_cast<size_t>(y) * u.width * 4;
      uint8_t* out = static_cast<uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch;
      for (int32_t x = 0; x < cols; ++x) {
        out[x * 4 + 0] = in[x * 4 + 0];
        out[x * 4 + 1] = in[x * 4 + 1];
        out[x * 4 + 2] = in[x * 4 + 2];
        out[x * 4 + 3] = 255;
      }
    }
    kernel->gpu.context->Unmap(staging, 0);
    kernel->gpu.context->CopyResource(texture, staging);
  }
  staging->Release();
}

void AmbientOcclusion() {
  // No ambient-occlusion library exists on this platform: the pass is skipped.
  if (!GetRenderArea().ambientOcclusionLogged.exchange(true))
    ErrorLog("HBAO+ : not available, ambient occlusion skipped.\n");
}

void Execute(RenderContext* kernel, const DrawCommand& command) {
  switch (command.kind) {
    case kCmdDraw:
      if (const auto p = PayloadOf<DrawPayload>(command)) Draw(kernel, *p);
      break;
    case kCmdBindTexture:
      if (const auto p = PayloadOf<BindTexturePayload>(command)) BindTexture(kernel, *p);
      break;
    case kCmdRenderState:
      if (const auto p = PayloadOf<RenderStatePayload>(command)) ExecuteRenderState(kernel, *p);
      break;
    case kCmdConstantLayout:
      if (const auto p = PayloadOf<ConstantLayout*>(command)) kernel->shaders.currentLayout = *p;
      break;
    case kCmdShaderConstants:
      if (const auto p = PayloadOf<ShaderConstantsPayload>(command)) ShaderConstants(kernel, *p);
      break;
    case kCmdShaderStage:
      if (const auto p = PayloadOf<ShaderStagePayload>(command)) ShaderStage(kernel, *p);
      break;
    case kCmdRenderTarget:
      if (const auto p = PayloadOf<RenderTargetPayload>(command)) RenderTarget(kernel, *p);
      break;
    case kCmdAddRenderTarget:
      if (const auto p = PayloadOf<const UserRenderTarget*>(command)) AddRenderTarget(kernel, *p);
      break;
    case kCmdReadBack:
      if (const auto p = PayloadOf<ReadBackPayload>(command)) ReadBack(kernel, *p);
      break;
    case kCmdUpdateCaptureTexture:
      if (const auto p = PayloadOf<CaptureUpdatePayload>(command)) UpdateCaptureTexture(kernel, *p);
      break;
    case kCmdShaderProgram:
      if (const auto p = PayloadOf<const ShaderProgramObject*>(command)) ShaderProgram(kernel, *p);
      break;
    case kCmdDepthBiasSet:
      if (const auto p = PayloadOf<DepthBiasPayload>(command)) ApplyDepthBiasSet(kernel, p->value);
      break;
    case kCmdViewport: {
      const auto v = PayloadOf<ViewportPayload>(command);
      if (!v) break;
      const hal::gpu::Rect scissor{v->left, v->top, v->right, v->bottom};
      const hal::gpu::Viewport viewport{static_cast<float>(v->left), static_cast<float>(v->top),
                                        static_cast<float>(v->right - v->left),
                                        static_cast<float>(v->bottom - v->top), 0.0f, 1.0f};
      SysLockGuard guard(&kernel->gpu.deviceContextLock);
      kernel->gpu.context->SetScissorRects(1, &scissor);
      kernel->gpu.context->SetViewports(1, &viewport);
      break;
    }
    case kCmdViewportHalves: {
      const auto h = PayloadOf<ViewportHalvesPayload>(command);
      if (!h) break;
      const hal::gpu::Viewport viewport{h->p0 - h->p3, -h->p1 - h->p4, 2.0f * h->p0, -2.0f * h->p1, 0.0f, 1.0f};
      SysLockGuard guard(&kernel->gpu.deviceContextLock);
      kernel->gpu.context->SetViewports(1, &viewport);
      break;
    }
    case kCmdCopyTexture: {
      const auto c = PayloadOf<CopyTexturePayload>(command);
      if (!c || !c->dest || !c->source || !c->dest->texture || !c->source->texture) break;
      SysLockGuard guard(&kernel->gpu.deviceContextLock);
      kernel->gpu.context->CopyResource(c->dest->texture, c->source->texture);
      break;
    }
    case kCmdInstanceBuffer: {
      const auto i = PayloadOf<InstanceBufferPayload>(command);
      if (!i) break;
      kernel->draw.executorInstance = {i->buffer, i->stride, i->count, {i->words[0], i->words[1]}};
      if (i->buffer && i->stride) {
        const uint32_t stride = static_cast<uint32_t>(i->stride);
        const uint32_t offset = 0;
        hal::gpu::Buffer* buffer = i->buffer;
        SysLockGuard guard(&kernel->gpu.deviceContextLock);
        kernel->gpu.context->SetVertexBuffers(1, 1, &buffer, &stride, &offset);
      }
      break;
    }
    case kCmdParallelDraw: {
      const auto p = PayloadOf<ParallelDrawPayload>(command);
      if (!p) break;
      if (kernel->draw.nestedCursor) ErrorLog("DTCmdParallelDraw : ParallelDraw in ParallelDraw.\n");
      kernel->draw.nestedCursor = p->context ? p->context->head : nullptr;
      break;
    }
    case kCmdAmbientOcclusion:
      AmbientOcclusion();
      break;
    default:
      // 17 and 18 belong to the field drawing and are skipped here.
      break;
  }
}

}  // namespace

void BindPendingTargets(RenderContext* kernel) {
  PendingTargets& p = kernel->draw.pending;
  if (!p.flag) return;
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    hal::gpu::Context* context = kernel->gpu.context;
    // A target may have been sampled before.
    hal::gpu::ShaderResourceView* none[hal::gpu::kResourceSlots] = {};
    context->SetShaderResources(hal::gpu::Stage::kPixel, 0, hal::gpu::kResourceSlots, none);
    context->SetRenderTargets(static_cast<uint32_t>(p.count), p.views, p.depth);
    if (p.alphaWrite[0] != kernel->gpu.alphaWriteVariant) {
      kernel->gpu.alphaWriteVariant = p.alphaWrite[0];
      // A blend request received meanwhile keeps its mode; otherwise the last one is re-applied.
      if (!p.deferred[3].flag)
        p.deferred[3] = {1, kernel->draw.commands.appliedBlend[0], kernel->draw.commands.appliedBlend[1]};
    }
    const hal::gpu::Viewport viewport{p.viewport[0] - p.viewport[1], p.viewport[2] + p.viewport[3],
                                      2.0f * p.viewport[0], 2.0f * p.viewport[2], 0.0f, 1.0f};
    const hal::gpu::Rect scissor{p.scissor[0], p.scissor[1], p.scissor[2], p.scissor[3]};
    context->SetViewports(1, &viewport);
    context->SetScissorRects(1, &scissor);
  }
  RebuildDepthState(kernel);
  p.flag = 0;
  const PendingTargets::Deferred deferred[4] = {p.deferred[0], p.deferred[1], p.deferred[2], p.deferred[3]};
  for (PendingTargets::Deferred& d : p.deferred) d = {0, 0, 0};
  if (deferred[0].flag) ApplyDepthCompare(kernel, deferred[0].a);
  if (deferred[1].flag) ApplyDepthWrite(kernel, deferred[1].a);
  if (deferred[2].flag) ApplyCull(kernel, deferred[2].a);
  if (deferred[3].flag) ApplyBlend(kernel, deferred[3].a, deferred[3].b);
}

void CollectQueryResults(RenderContext* kernel) {
  SysLockGuard queryGuard(&kernel->occlusion.queryLock);
  const int32_t group = (kernel->occlusion.queryGroup + 1) % kQueryGroups;
  for (int32_t i = 0; i < kQueriesPerGroup; ++i) {
    if (!kernel->occlusion.queryIssued[group][i] || kernel->occlusion.queryResults[group][i] != -1) continue;
    hal::gpu::Query* query = kernel->occlusion.queries[group][i];
    if (!query) continue;
    const double start = FrameTimerNowMs(GetFrameTimer());
    for (;;) {
      uint64_t samples = 0;
      hal::gpu::Result result;
      {
        SysLockGuard guard(&kernel->gpu.deviceContextLock);
        result = kernel->gpu.context->GetData(query, &samples, sizeof samples, 0);
      }
      if (result == hal::gpu::kOk) {
        kernel->occlusion.queryResults[group][i] = samples < 0xFFFFFFFFull ? static_cast<int32_t>(samples) : -2;
        break;
      }
      if (FrameTimerNowMs(GetFrameTimer()) - start >= 100.0) break;
      hal::YieldThread();
    }
  }
}

namespace {

// A command row is a ring the write position walks through whole before it wraps: the pages
// of commands the executor has read go back to the system, so a long run does not keep them.
// They go in batches (a give-back stops every core the process runs on), and the page the
// last give-back ended in goes too unless the write position is in it. A write position that
// wrapped into the read commands (a nearly full ring) keeps everything before it.
void GiveBackReadCommands(DrawCommandBuffer* buffer, int32_t row) {
  DrawCommand* commands = buffer->commands[row];
  const int32_t from = buffer->givenBack[row];
  const int32_t to = buffer->readPos[row].load(std::memory_order_acquire);
  if (!commands || from == to) return;
  const int64_t read = to > from ? to - from : to + kRowCommands - from;
  if (static_cast<uint64_t>(read) * sizeof(DrawCommand) < kGiveBackBatch) return;
  buffer->givenBack[row] = to;
  const uintptr_t page = hal::VmemPageSize();
  const uintptr_t base = reinterpret_cast<uintptr_t>(commands);
  const uintptr_t end = base + kRowCommands * sizeof(DrawCommand);
  const uintptr_t write = reinterpret_cast<uintptr_t>(&commands[buffer->writePos[row].load(std::memory_order_acquire)]);
  const uintptr_t high = reinterpret_cast<uintptr_t>(&commands[to]);
  uintptr_t low = std::max(reinterpret_cast<uintptr_t>(&commands[from]) & ~(page - 1), base);
  const auto along = [&](uintptr_t p) { return p >= low ? p - low : p + (end - base) - low; };
  if (along(write) < along(high)) low = write;
  const uintptr_t span = along(high);
  if (span == 0) return;
  if (low + span <= end) {
    hal::VmemDiscard(reinterpret_cast<void*>(low), span);
  } else {
    hal::VmemDiscard(reinterpret_cast<void*>(low), end - low);
    hal::VmemDiscard(commands, span - (end - low));
  }
}

}  // namespace

void DrawCommandBufferReleaseSlot(DrawCommandBuffer* buffer) {
  bool released = false;
  {
    SysLockGuard guard(&buffer->lock);
    const int32_t slot = buffer->releaseSlot;
    if (slot != buffer->writeSlot || buffer->slotCounts[slot][0] != -1) {
      buffer->slotCounts[slot][0] = buffer->slotCounts[slot][1] = -1;
      ArenaRetire(&buffer->payload[0], -1);
      ArenaRetire(&buffer->payload[1], -1);
      GiveBackReadCommands(buffer, 0);
      GiveBackReadCommands(buffer, 1);
      buffer->releaseSlot = slot ^ 1;
      released = true;
    }
  }
  if (released) CondLockWake(&buffer->slotFree);
}

void ParallelDraw(RenderContext* kernel) {
  if (!kernel || !kernel->gpu.context) return;
  SysLockEnter(&kernel->draw.drawLock);
  DrawCommandBuffer* buffer = &kernel->draw.commands;
  while (!QueueEmpty(kernel) || kernel->draw.nestedCursor) {
    if (!kernel->draw.executorFrameFlag) {
      // Between frames a waiting executor gets its turn.
      SysLockLeave(&kernel->draw.drawLock);
      SysLockEnter(&kernel->draw.drawLock);
      kernel->draw.executorFrameFlag = 1;
    }
    const bool hasRow = !QueueEmpty(kernel);
    const int32_t row = hasRow ? kernel->draw.rowQueue[kernel->draw.rowQueueRead.load(std::memory_order_acquire)] : -1;
    for (;;) {
      DrawCommand command;
      if (DrawCommandNode* node = kernel->draw.nestedCursor) {
        command = {node->size, node->kind, node->payload};
        kernel->draw.nestedCursor = node->next;
      } else {
        if (row < 0 || !buffer->commands[row]) break;
        const int32_t read = buffer->readPos[row].load(std::memory_order_relaxed);
        if (read == buffer->writePos[row].load(std::memory_order_acquire)) break;
        // Copied before the position moves on: the recorder may reuse the entry after that.
        command = buffer->commands[row][read];
        buffer->readPos[row].store(read + 1 == kRowCommands ? 0 : read + 1, std::memory_order_release);
      }
      // The end of a run binds nothing: selected targets stay pending for the next row.
      if (command.kind == kCmdEndOfRun) break;
      if (kernel->draw.pending.flag && NeedsTargets(command)) BindPendingTargets(kernel);
      Execute(kernel, command);
    }
    if (!kernel->draw.nestedCursor && hasRow)
      kernel->draw.rowQueueRead.store((kernel->draw.rowQueueRead.load(std::memory_order_relaxed) + 1) % 16,
                                 std::memory_order_release);
  }
  SysLockLeave(&kernel->draw.drawLock);
}
