// The executor's side of the render states: depth, cull, blend and stencil bound on the
// immediate context, and the sampler, blend and rasterizer state tables it binds from.
#include "hal/gpu.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

using hal::gpu::Comparison;
using hal::gpu::StencilOp;

Comparison DepthFunction(int32_t code) {
  switch (code) {
    case 2: return Comparison::kGreater;
    case 3: return Comparison::kEqual;
    case 4: return Comparison::kAlways;
    case 5: return Comparison::kLess;
    default: return Comparison::kLessEqual;
  }
}

// Stencil compare by code; false for codes without a mapping (the bound value stays).
bool StencilFunction(int32_t code, Comparison* out, bool* on) {
  switch (code) {
    case 0: case 4: *out = Comparison::kAlways; *on = false; return true;
    case 2: case 17: *out = Comparison::kGreater; *on = true; return true;
    case 3: *out = Comparison::kEqual; *on = true; return true;
    case 5: *out = Comparison::kLessEqual; *on = true; return true;
    default: return false;
  }
}

bool StencilOperation(int32_t code, StencilOp* out, bool* on) {
  switch (code) {
    case 0: *out = StencilOp::kReplace; *on = true; return true;
    case 1: *out = StencilOp::kIncr; *on = true; return true;
    case 14: *out = StencilOp::kDecr; *on = true; return true;
    case 16: *out = StencilOp::kKeep; *on = false; return true;
    case 17: *out = StencilOp::kZero; *on = true; return true;
    default: return false;
  }
}

// The bound depth-stencil state's description (the defaults when none is bound) and reference.
hal::gpu::DepthStencilDesc BoundDepthDesc(RenderContext* kernel, uint32_t* ref) {
  hal::gpu::DepthStencilState* state = nullptr;
  kernel->gpu.context->GetDepthStencilState(&state, ref);
  hal::gpu::DepthStencilDesc desc;
  if (state) {
    desc = state->desc();
    state->Release();
  }
  return desc;
}

// Creates, binds and queues a depth-stencil state: the context keeps it while it is bound.
void BindDepthDesc(RenderContext* kernel, const hal::gpu::DepthStencilDesc& desc, uint32_t ref) {
  hal::gpu::DepthStencilState* state = nullptr;
  kernel->gpu.device->CreateDepthStencilState(desc, &state);
  if (!state) return;
  kernel->gpu.context->SetDepthStencilState(state, ref);
  IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, state);
}

void RebuildStencil(RenderContext* kernel) {
  DrawCommandBuffer& x = kernel->draw.commands;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  uint32_t ref = 0;
  hal::gpu::DepthStencilDesc desc = BoundDepthDesc(kernel, &ref);
  bool on = false;
  hal::gpu::StencilFace* faces[2] = {&desc.front, &desc.back};
  for (int32_t f = 0; f < 2; ++f) {
    bool faceOn = false;
    if (StencilFunction(x.stencilCompare[f], &faces[f]->func, &faceOn)) on = on || faceOn;
    StencilOp* ops[3] = {&faces[f]->failOp, &faces[f]->depthFailOp, &faces[f]->passOp};
    for (int32_t i = 0; i < 3; ++i) {
      bool opOn = false;
      if (StencilOperation(x.stencilOps[i][f], ops[i], &opOn)) on = on || opOn;
    }
  }
  desc.stencilEnable = on;
  BindDepthDesc(kernel, desc, static_cast<uint32_t>(x.stencilRef[0]));
}

void ApplyStencilRef(RenderContext* kernel) {
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::DepthStencilState* state = nullptr;
  uint32_t ref = 0;
  kernel->gpu.context->GetDepthStencilState(&state, &ref);
  kernel->gpu.context->SetDepthStencilState(state, static_cast<uint32_t>(kernel->draw.commands.stencilRef[0]));
  hal::gpu::SafeRelease(state);
}

void Defer(RenderContext* kernel, int32_t which, int32_t a, int32_t b) {
  kernel->draw.pending.deferred[which] = {1, a, b};
}

}  // namespace

void CreateSamplerStates(RenderContext* kernel) {
  const Settings& settings = GetSettings();
  static const hal::gpu::AddressMode kAddress[4] = {hal::gpu::AddressMode::kBorder, hal::gpu::AddressMode::kWrap,
                                                     hal::gpu::AddressMode::kClamp, hal::gpu::AddressMode::kMirror};
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  for (int32_t filter = 0; filter < 2; ++filter) {
    for (int32_t u = 0; u < 4; ++u) {
      for (int32_t v = 0; v < 4; ++v) {
        hal::gpu::SafeRelease(kernel->gpu.samplers[filter][u][v]);
        hal::gpu::SamplerDesc desc;
        desc.filter = filter == 0 ? hal::gpu::Filter::kPoint : hal::gpu::Filter::kLinear;
        desc.maxAnisotropy = 1;
        if (settings.anisotropic != 0) {
          desc.filter = hal::gpu::Filter::kAnisotropic;
          desc.maxAnisotropy = settings.anisotropic == 1 ? 4 : 16;
        }
        desc.addressU = kAddress[u];
        desc.addressV = kAddress[v];
        desc.addressW = hal::gpu::AddressMode::kWrap;
        desc.comparison = hal::gpu::Comparison::kNever;
        if (kernel->gpu.device) kernel->gpu.device->CreateSamplerState(desc, &kernel->gpu.samplers[filter][u][v]);
      }
    }
  }
}

void CreateBlendStates(RenderContext* kernel) {
  using hal::gpu::BlendFactor;
  using hal::gpu::BlendOp;
  struct Mode {
    BlendFactor src, dest;
    BlendOp op;
    BlendFactor srcAlpha, destAlpha;
    BlendOp opAlpha;
  };
  const Mode opaque{BlendFactor::kOne, BlendFactor::kZero, BlendOp::kAdd,
                    BlendFactor::kOne, BlendFactor::kZero, BlendOp::kAdd};
  Mode modes[16];
  for (Mode& m : modes) m = opaque;
  modes[0] = {BlendFactor::kSrcAlpha, BlendFactor::kInvSrcAlpha, BlendOp::kAdd, BlendFactor::kOne, BlendFactor::kOne,
              BlendOp::kMax};
  modes[1] = {BlendFactor::kSrcAlpha, BlendFactor::kOne, BlendOp::kAdd, BlendFactor::kOne, BlendFactor::kOne,
              BlendOp::kMax};
  modes[2] = {BlendFactor::kDestColor, BlendFactor::kZero, BlendOp::kAdd, BlendFactor::kOne, BlendFactor::kOne,
              BlendOp::kMax};
  modes[3] = {BlendFactor::kZero, BlendFactor::kOne, BlendOp::kAdd, BlendFactor::kZero, BlendFactor::kOne,
              BlendOp::kAdd};
  modes[9] = {BlendFactor::kOne, BlendFactor::kOne, BlendOp::kAdd, BlendFactor::kOne, BlendFactor::kOne,
              BlendOp::kMax};
  modes[10] = {BlendFactor::kZero, BlendFactor::kOne, BlendOp::kAdd, BlendFactor::kOne, BlendFactor::kZero,
               BlendOp::kAdd};
  modes[14] = {BlendFactor::kSrcAlpha, BlendFactor::kOne, BlendOp::kRevSubtract, BlendFactor::kOne,
               BlendFactor::kOne, BlendOp::kMax};
  modes[15] = {BlendFactor::kSrcAlpha, BlendFactor::kOne, BlendOp::kSubtract, BlendFactor::kOne, BlendFactor::kOne,
               BlendOp::kMax};
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  for (int32_t mode = 0; mode < 16; ++mode) {
    for (int32_t variant = 0; variant < 2; ++variant) {
      hal::gpu::SafeRelease(kernel->gpu.blendStates[mode][variant]);
      hal::gpu::BlendDesc desc;
      desc.alphaToCoverage = false;
      desc.independentBlend = true;
      const Mode& m = modes[mode];
      desc.target[0] = {true, m.src, m.dest, m.op, m.srcAlpha, m.destAlpha, m.opAlpha,
                        static_cast<uint8_t>(variant ? hal::gpu::kWriteAll
                                                     : hal::gpu::kWriteRed | hal::gpu::kWriteGreen |
                                                           hal::gpu::kWriteBlue)};
      for (int32_t t = 1; t < 8; ++t) {
        desc.target[t] = {true, BlendFactor::kSrcAlpha, BlendFactor::kInvSrcAlpha, BlendOp::kAdd, BlendFactor::kOne,
                          BlendFactor::kZero, BlendOp::kAdd,
                          static_cast<uint8_t>(hal::gpu::kWriteRed | hal::gpu::kWriteGreen | hal::gpu::kWriteBlue)};
        if (mode == 10) {
          desc.target[t].src = BlendFactor::kZero;
          desc.target[t].dest = BlendFactor::kOne;
        }
      }
      if (kernel->gpu.device) kernel->gpu.device->CreateBlendState(desc, &kernel->gpu.blendStates[mode][variant]);
    }
  }
}

void CreateRasterizerStates(RenderContext* kernel) {
  static const int32_t kResolutions[6] = {2048, 2560, 3072, 4096, 6144, 8192};
  int32_t k = 2;
  for (int32_t i = 0; i < 6; ++i)
    if (GetSettings().shadowResolution == kResolutions[i]) k = i;
  const int32_t bias = 9 - k;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t cull = 0; cull < 3; ++cull) {
      hal::gpu::SafeRelease(kernel->gpu.rasterizerStates[set][cull]);
      hal::gpu::RasterizerDesc desc;
      desc.fill = hal::gpu::FillMode::kSolid;
      desc.cull = cull == 1 ? hal::gpu::CullMode::kNone : hal::gpu::CullMode::kBack;
      desc.frontCounterClockwise = cull == 2;
      desc.depthClip = true;
      if (set == 1) {
        desc.depthBias = bias;
        desc.slopeScaledDepthBias = static_cast<float>(bias) * 0.5f;
        desc.depthBiasClamp = static_cast<float>(bias) * 4.0f;
      }
      if (kernel->gpu.device) kernel->gpu.device->CreateRasterizerState(desc, &kernel->gpu.rasterizerStates[set][cull]);
    }
  }
}

void ReleaseStateTables(RenderContext* kernel) {
  for (auto& filter : kernel->gpu.samplers)
    for (auto& u : filter)
      for (hal::gpu::SamplerState*& sampler : u) hal::gpu::SafeRelease(sampler);
  for (auto& mode : kernel->gpu.blendStates)
    for (hal::gpu::BlendState*& state : mode) hal::gpu::SafeRelease(state);
  for (auto& set : kernel->gpu.rasterizerStates)
    for (hal::gpu::RasterizerState*& state : set) hal::gpu::SafeRelease(state);
}

// ---- executor side ----

void ApplyDepthCompare(RenderContext* kernel, int32_t code) {
  if (kernel->draw.pending.flag) return Defer(kernel, 0, code, 0);
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  uint32_t ref = 0;
  hal::gpu::DepthStencilDesc desc = BoundDepthDesc(kernel, &ref);
  desc.depthFunc = DepthFunction(code);
  BindDepthDesc(kernel, desc, ref);
  kernel->gpu.appliedDepthFunc = static_cast<int32_t>(desc.depthFunc);
}

void ApplyDepthWrite(RenderContext* kernel, int32_t on) {
  if (kernel->draw.pending.flag) return Defer(kernel, 1, on, 0);
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  uint32_t ref = 0;
  hal::gpu::DepthStencilDesc desc = BoundDepthDesc(kernel, &ref);
  desc.depthWriteAll = on != 0;
  BindDepthDesc(kernel, desc, ref);
  kernel->gpu.appliedDepthWrite = on != 0 ? 1 : 0;
}

void ApplyCull(RenderContext* kernel, int32_t index) {
  if (kernel->draw.pending.flag) return Defer(kernel, 2, index, 0);
  if (index < 0 || index > 2) return;
  kernel->gpu.cullIndex = index;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.context->SetRasterizerState(kernel->gpu.rasterizerStates[kernel->gpu.depthBiasSet][index]);
}

void ApplyBlend(RenderContext* kernel, int32_t mode, int32_t b) {
  if (kernel->draw.pending.flag) return Defer(kernel, 3, mode, b);
  DrawCommandBuffer& x = kernel->draw.commands;
  x.appliedBlend[0] = mode;
  x.appliedBlend[1] = b;
  const int32_t index = x.blendOverride ? 10 : (mode >= 0 && mode < 16 ? mode : 4);
  const float factor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.context->SetBlendState(kernel->gpu.blendStates[index][kernel->gpu.alphaWriteVariant ? 1 : 0], factor,
                                     0xFFFFFFFFu);
}

void ApplyDepthBiasSet(RenderContext* kernel, int32_t value) {
  kernel->gpu.depthBiasSet = value > 0 ? 1 : 0;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.context->SetRasterizerState(
      kernel->gpu.rasterizerStates[kernel->gpu.depthBiasSet][kernel->gpu.cullIndex]);
}

void RebuildDepthState(RenderContext* kernel) {
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  uint32_t ref = 0;
  hal::gpu::DepthStencilDesc desc = BoundDepthDesc(kernel, &ref);
  desc.depthFunc = static_cast<hal::gpu::Comparison>(kernel->gpu.appliedDepthFunc);
  desc.depthWriteAll = kernel->gpu.appliedDepthWrite != 0;
  BindDepthDesc(kernel, desc, ref);
}

void ExecuteValueState(RenderContext* kernel, int32_t id, int32_t a, int32_t b) {
  DrawCommandBuffer& x = kernel->draw.commands;
  switch (id) {
    case kStateBlend:
      ApplyBlend(kernel, a, b);
      break;
    case kStateDepthWrite:
      ApplyDepthWrite(kernel, a);
      break;
    case kStateCull:
      ApplyCull(kernel, a);
      break;
    case kStateDepthCompare:
      ApplyDepthCompare(kernel, a);
      break;
    case kStateStencilCompare:
      x.stencilCompare[0] = a;
      x.stencilCompare[1] = b;
      RebuildStencil(kernel);
      break;
    case kStateStencilFail:
    case kStateStencilDepthFail:
    case kStateStencilPass:
      x.stencilOps[id - kStateStencilFail][0] = a;
      x.stencilOps[id - kStateStencilFail][1] = b;
      break;
    case kStateStencilRef:
      x.stencilRef[0] = a;
      x.stencilRef[1] = b;
      ApplyStencilRef(kernel);
      break;
    case kStateBlendOverride:
      x.blendOverride = a;
      ApplyBlend(kernel, x.appliedBlend[0], x.appliedBlend[1]);
      break;
    default:
      break;
  }
}
