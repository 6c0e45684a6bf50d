#include "hal/gpu_replay.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "hal/file.h"
#include "hal/gpu_capture_format.h"
#include "hal/gpu_internal.h"
#include "hal/image.h"
#include "hal/window.h"

namespace hal::gpu {

namespace {

using capfile::Reader;

// Limits a real capture stays far within; larger values mark a damaged file.
constexpr uint64_t kMaxObjectBytes = uint64_t{1} << 28;
constexpr uint32_t kMaxDrawCount = 1u << 26;
constexpr uint32_t kMaxLayoutElements = 64;
constexpr size_t kMaxSemantic = 256;
constexpr uint32_t kMaxTextureSide = 16384;
constexpr uint32_t kMaxArraySize = 2048;
constexpr const char* kReplayWindowClass = "velmarch replay";

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// The device turns viewport corners into pixel numbers: a viewport must be finite and of a
// sane size.
constexpr float kMaxViewportValue = 1.0e7f;
bool Finite(float f) { return f - f == 0.0f; }
bool SaneViewport(const Viewport& v) {
  for (float f : {v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth})
    if (!(f >= -kMaxViewportValue && f <= kMaxViewportValue)) return false;
  return true;
}
bool ValidFormat(int32_t f) { return InRange(f, 0, static_cast<int32_t>(Format::kR8G8B8A8Snorm)); }

}  // namespace

struct Replay::Impl {
  std::vector<uint8_t> file;
  uint32_t first = 0, frames = 0;
  size_t recordsAt = 0;  // the first record
  size_t boundAt = 0;    // the bound-state record
  size_t framesAt = 0;   // the first record after it
  Device* device = nullptr;
  Context* context = nullptr;
  std::unordered_map<uint64_t, Object*> objects;  // recorded serial -> this device's object, one reference
  std::vector<hal::WindowHandle> windows;
  uint64_t skipped = 0;

  ~Impl() { Stop(); }

  void Stop() {
    if (context) context->ClearState();
    for (auto& entry : objects) entry.second->Release();
    objects.clear();
    SafeRelease(context);
    SafeRelease(device);
    for (hal::WindowHandle window : windows) hal::DestroyWindow(window);
    windows.clear();
  }

  template <typename T>
  T* Find(uint64_t serial, Object::Kind kind) const {
    if (serial == 0) return nullptr;
    auto found = objects.find(serial);
    if (found == objects.end() || found->second->kind() != kind) return nullptr;
    return static_cast<T*>(found->second);
  }
  Resource* FindResource(uint64_t serial) const {
    if (serial == 0) return nullptr;
    auto found = objects.find(serial);
    if (found == objects.end()) return nullptr;
    const Object::Kind kind = found->second->kind();
    if (kind != Object::Kind::kBuffer && kind != Object::Kind::kTexture2D) return nullptr;
    return static_cast<Resource*>(found->second);
  }
  void Keep(uint64_t serial, Object* object) {
    if (!object) return;
    auto [at, added] = objects.emplace(serial, object);
    if (!added) {
      at->second->Release();
      at->second = object;
    }
  }

  // One record: read and checked always; done on the device when live. False on a damaged record.
  bool Step(Reader& r, bool live, uint8_t op, const std::function<void(uint32_t, SwapChain*)>* presented,
            uint32_t* frame, std::string* error);
};

Replay::Replay() : impl_(new Impl) {}
Replay::~Replay() { delete impl_; }
uint32_t Replay::firstFrame() const { return impl_->first; }
uint32_t Replay::frameCount() const { return impl_->frames; }
Device* Replay::device() const { return impl_->device; }
void Replay::Stop() { impl_->Stop(); }
uint64_t Replay::skippedCalls() const { return impl_->skipped; }

namespace {

BufferDesc GetBufferDesc(Reader& r) {
  BufferDesc d;
  d.byteWidth = r.U32();
  const int32_t usage = r.I32();
  d.usage = InRange(usage, 0, 3) ? static_cast<Usage>(usage) : (r.Fail(), Usage::kDefault);
  d.bindFlags = r.U32();
  d.cpuAccess = r.U32();
  d.miscFlags = r.U32();
  d.structureStride = r.U32();
  if (d.byteWidth > kMaxObjectBytes) r.Fail();
  return d;
}

Texture2DDesc GetTextureDesc(Reader& r) {
  Texture2DDesc d;
  d.width = r.U32();
  d.height = r.U32();
  d.mipLevels = r.U32();
  d.arraySize = r.U32();
  const int32_t format = r.I32();
  d.sampleCount = r.U32();
  d.sampleQuality = r.U32();
  const int32_t usage = r.I32();
  d.bindFlags = r.U32();
  d.cpuAccess = r.U32();
  d.miscFlags = r.U32();
  if (!ValidFormat(format) || !InRange(usage, 0, 3) || d.width == 0 || d.height == 0 || d.width > kMaxTextureSide ||
      d.height > kMaxTextureSide || d.arraySize == 0 || d.arraySize > kMaxArraySize || d.mipLevels > 15) {
    r.Fail();
    return Texture2DDesc();
  }
  d.format = static_cast<Format>(format);
  d.usage = static_cast<Usage>(usage);
  return d;
}

StencilFace GetStencilFace(Reader& r) {
  StencilFace f;
  const int32_t v[4] = {r.I32(), r.I32(), r.I32(), r.I32()};
  for (int i = 0; i < 3; ++i)
    if (!InRange(v[i], 1, 8)) r.Fail();
  if (!InRange(v[3], 1, 8)) r.Fail();
  if (!r.ok()) return f;
  f.failOp = static_cast<StencilOp>(v[0]);
  f.depthFailOp = static_cast<StencilOp>(v[1]);
  f.passOp = static_cast<StencilOp>(v[2]);
  f.func = static_cast<Comparison>(v[3]);
  return f;
}

template <typename E>
E GetEnum(Reader& r, int32_t lo, int32_t hi, E fallback) {
  const int32_t v = r.I32();
  if (!InRange(v, lo, hi)) {
    r.Fail();
    return fallback;
  }
  return static_cast<E>(v);
}

Box GetBox(Reader& r, bool* has) {
  *has = r.U8() != 0;
  Box b;
  b.left = r.U32();
  b.top = r.U32();
  b.front = r.U32();
  b.right = r.U32();
  b.bottom = r.U32();
  b.back = r.U32();
  return b;
}

// A headless window for a swap chain of the size.
hal::WindowHandle ReplayWindow(uint32_t width, uint32_t height) {
  hal::RegisterWindowClass({kReplayWindowClass, hal::DefWindowProc, 0, 0});
  return hal::CreateWindow(kReplayWindowClass, "replay", hal::kStylePopup, 0, 0, static_cast<int32_t>(width),
                           static_cast<int32_t>(height));
}

}  // namespace

bool Replay::Impl::Step(Reader& r, bool live, uint8_t op, const std::function<void(uint32_t, SwapChain*)>* presented,
                        uint32_t* frame, std::string* error) {
  using namespace capfile;
  switch (op) {
    case kCreateBuffer: {
      const uint64_t serial = r.U64();
      const BufferDesc d = GetBufferDesc(r);
      const bool has = r.U8() != 0;
      std::vector<uint8_t> scratch;
      const uint8_t* data = has && r.ok() ? r.Data(d.byteWidth, live ? &scratch : nullptr) : nullptr;
      if (!r.ok() || !live) break;
      SubresourceData initial{data, 0, 0};
      Buffer* buffer = nullptr;
      device->CreateBuffer(d, has ? &initial : nullptr, &buffer);
      Keep(serial, buffer);
      break;
    }
    case kCreateTexture2D: {
      const uint64_t serial = r.U64();
      const Texture2DDesc d = GetTextureDesc(r);
      if (!r.ok()) break;
      const uint32_t levels = detail::LevelCount(d);
      if (levels == 0 || levels > 15) {
        r.Fail();
        break;
      }
      std::vector<SubresourceData> initial(static_cast<size_t>(levels) * d.arraySize);
      std::vector<std::vector<uint8_t>> scratch(live ? initial.size() : 0);
      bool any = false;
      uint64_t total = 0;
      for (uint32_t i = 0; i < initial.size() && r.ok(); ++i) {
        const size_t expected = LevelBytes(d.format, d.width, d.height, i % levels);
        total += expected;
        if (total > kMaxObjectBytes) r.Fail();
        if (r.U8() == 0 || !r.ok()) continue;
        const uint8_t* data = r.Data(expected, live ? &scratch[i] : nullptr);
        const uint32_t w = d.width >> (i % levels) ? d.width >> (i % levels) : 1;
        initial[i] = SubresourceData{data, FormatRowBytes(d.format, w), 0};
        any = true;
      }
      if (total > kMaxObjectBytes) r.Fail();
      if (!r.ok() || !live) break;
      Texture2D* texture = nullptr;
      device->CreateTexture2D(d, any ? initial.data() : nullptr, &texture);
      Keep(serial, texture);
      break;
    }
    case kCreateShaderResourceView: {
      const uint64_t serial = r.U64();
      const uint64_t resource = r.U64();
      ShaderResourceViewDesc d;
      const int32_t format = r.I32();
      d.dimension = GetEnum(r, 0, 2, ViewDimension::kTexture2D);
      d.mostDetailedMip = r.U32();
      d.mipLevels = r.U32();
      if (!ValidFormat(format)) r.Fail();
      if (!r.ok() || !live) break;
      d.format = static_cast<Format>(format);
      ShaderResourceView* view = nullptr;
      if (Resource* res = FindResource(resource)) device->CreateShaderResourceView(res, &d, &view);
      Keep(serial, view);
      break;
    }
    case kCreateRenderTargetView:
    case kCreateDepthStencilView: {
      const uint64_t serial = r.U64();
      const uint64_t texture = r.U64();
      const int32_t format = r.I32();
      const ViewDimension dimension = GetEnum(r, 0, 2, ViewDimension::kTexture2D);
      const uint32_t mip = r.U32();
      if (!ValidFormat(format)) r.Fail();
      if (!r.ok() || !live) break;
      Texture2D* target = Find<Texture2D>(texture, Object::Kind::kTexture2D);
      if (!target) break;
      if (op == kCreateRenderTargetView) {
        RenderTargetViewDesc d{static_cast<Format>(format), dimension, mip};
        RenderTargetView* view = nullptr;
        device->CreateRenderTargetView(target, &d, &view);
        Keep(serial, view);
      } else {
        DepthStencilViewDesc d{static_cast<Format>(format), dimension, mip};
        DepthStencilView* view = nullptr;
        device->CreateDepthStencilView(target, &d, &view);
        Keep(serial, view);
      }
      break;
    }
    case kCreateBlendState: {
      const uint64_t serial = r.U64();
      BlendDesc d;
      d.alphaToCoverage = r.U8() != 0;
      d.independentBlend = r.U8() != 0;
      for (TargetBlendDesc& t : d.target) {
        t.enable = r.U8() != 0;
        t.src = GetEnum(r, 1, 15, BlendFactor::kOne);
        t.dest = GetEnum(r, 1, 15, BlendFactor::kZero);
        t.op = GetEnum(r, 1, 5, BlendOp::kAdd);
        t.srcAlpha = GetEnum(r, 1, 15, BlendFactor::kOne);
        t.destAlpha = GetEnum(r, 1, 15, BlendFactor::kZero);
        t.opAlpha = GetEnum(r, 1, 5, BlendOp::kAdd);
        t.writeMask = r.U8();
      }
      if (!r.ok() || !live) break;
      BlendState* state = nullptr;
      device->CreateBlendState(d, &state);
      Keep(serial, state);
      break;
    }
    case kCreateRasterizerState: {
      const uint64_t serial = r.U64();
      RasterizerDesc d;
      d.fill = GetEnum(r, 2, 3, FillMode::kSolid);
      d.cull = GetEnum(r, 1, 3, CullMode::kBack);
      d.frontCounterClockwise = r.U8() != 0;
      d.depthBias = r.I32();
      d.depthBiasClamp = r.F32();
      d.slopeScaledDepthBias = r.F32();
      d.depthClip = r.U8() != 0;
      d.scissor = r.U8() != 0;
      d.multisample = r.U8() != 0;
      d.antialiasedLine = r.U8() != 0;
      if (!r.ok() || !live) break;
      RasterizerState* state = nullptr;
      device->CreateRasterizerState(d, &state);
      Keep(serial, state);
      break;
    }
    case kCreateDepthStencilState: {
      const uint64_t serial = r.U64();
      DepthStencilDesc d;
      d.depthEnable = r.U8() != 0;
      d.depthWriteAll = r.U8() != 0;
      d.depthFunc = GetEnum(r, 1, 8, Comparison::kLess);
      d.stencilEnable = r.U8() != 0;
      d.stencilReadMask = r.U8();
      d.stencilWriteMask = r.U8();
      d.front = GetStencilFace(r);
      d.back = GetStencilFace(r);
      if (!r.ok() || !live) break;
      DepthStencilState* state = nullptr;
      device->CreateDepthStencilState(d, &state);
      Keep(serial, state);
      break;
    }
    case kCreateSamplerState: {
      const uint64_t serial = r.U64();
      SamplerDesc d;
      d.filter = GetEnum(r, 0, 2, Filter::kLinear);
      d.addressU = GetEnum(r, 1, 5, AddressMode::kClamp);
      d.addressV = GetEnum(r, 1, 5, AddressMode::kClamp);
      d.addressW = GetEnum(r, 1, 5, AddressMode::kClamp);
      d.mipLodBias = r.F32();
      d.maxAnisotropy = r.U32();
      d.comparison = GetEnum(r, 1, 8, Comparison::kNever);
      for (float& c : d.borderColor) c = r.F32();
      d.minLod = r.F32();
      d.maxLod = r.F32();
      if (!r.ok() || !live) break;
      SamplerState* state = nullptr;
      device->CreateSamplerState(d, &state);
      Keep(serial, state);
      break;
    }
    case kCreateQuery: {
      const uint64_t serial = r.U64();
      const QueryKind kind = GetEnum(r, 0, 2, QueryKind::kEvent);
      if (!r.ok() || !live) break;
      Query* query = nullptr;
      device->CreateQuery(kind, &query);
      Keep(serial, query);
      break;
    }
    case kCreateShader: {
      const uint64_t serial = r.U64();
      const Stage stage = GetEnum(r, 0, kStageCount - 1, Stage::kVertex);
      size_t size = 0;
      const uint8_t* code = r.Blob(&size);
      if (!r.ok() || !live) break;
      Shader* shader = nullptr;
      device->CreateShader(stage, code, size, &shader);
      Keep(serial, shader);
      break;
    }
    case kCreateInputLayout: {
      const uint64_t serial = r.U64();
      const uint32_t count = r.U32();
      if (count > kMaxLayoutElements) r.Fail();
      std::vector<std::string> semantics;
      std::vector<InputElement> elements;
      for (uint32_t i = 0; i < count && r.ok(); ++i) {
        semantics.push_back(r.Text(kMaxSemantic));
        InputElement e{};
        e.semanticIndex = r.U32();
        const int32_t format = r.I32();
        if (!ValidFormat(format)) r.Fail();
        e.format = static_cast<Format>(ValidFormat(format) ? format : 0);
        e.slot = r.U32();
        e.offset = r.U32();
        e.perInstance = r.U8() != 0;
        e.stepRate = r.U32();
        elements.push_back(e);
      }
      size_t size = 0;
      const uint8_t* code = r.Blob(&size);
      if (!r.ok() || !live) break;
      for (size_t i = 0; i < elements.size(); ++i) elements[i].semantic = semantics[i].c_str();
      // A layout recorded without its signature still needs some code to be made.
      static const uint8_t kNoSignature = 0;
      InputLayout* layout = nullptr;
      device->CreateInputLayout(elements.data(), count, size ? code : &kNoSignature, size ? size : 1, &layout);
      Keep(serial, layout);
      break;
    }
    case kCreateSwapChain: {
      const uint64_t serial = r.U64();
      SwapChainDesc d;
      d.width = r.U32();
      d.height = r.U32();
      d.refreshNumerator = r.U32();
      d.refreshDenominator = r.U32();
      const int32_t format = r.I32();
      d.sampleCount = r.U32();
      d.sampleQuality = r.U32();
      d.bufferCount = r.U32();
      d.windowed = r.U8() != 0;
      d.swapEffect = GetEnum(r, 0, 4, SwapEffect::kDiscard);
      d.flags = r.U32();
      const uint64_t back = r.U64();
      const bool has = r.U8() != 0;
      if (!ValidFormat(format) || d.width == 0 || d.height == 0 || d.width > kMaxTextureSide ||
          d.height > kMaxTextureSide)
        r.Fail();
      std::vector<uint8_t> scratch;
      const size_t size = r.ok() ? LevelBytes(static_cast<Format>(format), d.width, d.height, 0) : 0;
      const uint8_t* bytes = has && r.ok() ? r.Data(size, live ? &scratch : nullptr) : nullptr;
      if (!r.ok() || !live) break;
      d.format = static_cast<Format>(format);
      d.window = ReplayWindow(d.width, d.height);
      if (!d.window) break;
      windows.push_back(d.window);
      Factory* factory = nullptr;
      Adapter* adapter = nullptr;
      if (device->GetAdapter(&adapter) == kOk && adapter->GetFactory(&factory) == kOk) {
        SwapChain* chain = nullptr;
        factory->CreateSwapChain(device, d, &chain);
        Keep(serial, chain);
        Texture2D* buffer = nullptr;
        if (chain && chain->GetBuffer(0, &buffer) == kOk) {
          const Subresource& level = buffer->Level(0);
          if (bytes && size == level.size) context->UpdateSubresource(buffer, 0, nullptr, bytes, level.rowPitch, 0);
          Keep(back, buffer);
        }
      }
      SafeRelease(factory);
      SafeRelease(adapter);
      break;
    }
    case kSetIndexBuffer: {
      const uint64_t buffer = r.U64();
      const int32_t format = r.I32();
      const uint32_t offset = r.U32();
      if (!ValidFormat(format)) r.Fail();
      if (r.ok() && live)
        context->SetIndexBuffer(Find<Buffer>(buffer, Object::Kind::kBuffer), static_cast<Format>(format), offset);
      break;
    }
    case kSetVertexBuffers: {
      const uint32_t firstSlot = r.U32();
      const uint32_t count = r.U32();
      if (firstSlot >= kVertexSlots || count > kVertexSlots - firstSlot) {
        r.Fail();
        break;
      }
      Buffer* buffers[kVertexSlots] = {};
      uint32_t strides[kVertexSlots] = {}, offsets[kVertexSlots] = {};
      for (uint32_t i = 0; i < count; ++i) {
        buffers[i] = live ? Find<Buffer>(r.U64(), Object::Kind::kBuffer) : (r.U64(), nullptr);
        strides[i] = r.U32();
        offsets[i] = r.U32();
      }
      if (r.ok() && live) context->SetVertexBuffers(firstSlot, count, buffers, strides, offsets);
      break;
    }
    case kSetTopology: {
      const int32_t topology = r.I32();
      if (r.ok() && live) context->SetTopology(static_cast<Topology>(topology));
      break;
    }
    case kSetInputLayout: {
      const uint64_t layout = r.U64();
      if (r.ok() && live) context->SetInputLayout(Find<InputLayout>(layout, Object::Kind::kInputLayout));
      break;
    }
    case kSetShader: {
      const Stage stage = GetEnum(r, 0, kStageCount - 1, Stage::kVertex);
      const uint64_t shader = r.U64();
      if (r.ok() && live) context->SetShader(stage, Find<Shader>(shader, Object::Kind::kShader));
      break;
    }
    case kSetFixedProgram: {
      const FixedProgram program = GetEnum(r, 0, 2, FixedProgram::kNone);
      if (r.ok() && live) context->SetFixedProgram(program);
      break;
    }
    case kSetConstantBuffers:
    case kSetShaderResources:
    case kSetSamplers: {
      const Stage stage = GetEnum(r, 0, kStageCount - 1, Stage::kVertex);
      const uint32_t firstSlot = r.U32();
      const uint32_t count = r.U32();
      const uint32_t slots = op == kSetConstantBuffers   ? kConstantSlots
                             : op == kSetShaderResources ? kResourceSlots
                                                         : kSamplerSlots;
      if (firstSlot >= slots || count > slots - firstSlot) {
        r.Fail();
        break;
      }
      uint64_t serials[kResourceSlots] = {};
      for (uint32_t i = 0; i < count; ++i) serials[i] = r.U64();
      if (!r.ok() || !live) break;
      if (op == kSetConstantBuffers) {
        Buffer* list[kConstantSlots] = {};
        for (uint32_t i = 0; i < count; ++i) list[i] = Find<Buffer>(serials[i], Object::Kind::kBuffer);
        context->SetConstantBuffers(stage, firstSlot, count, list);
      } else if (op == kSetShaderResources) {
        ShaderResourceView* list[kResourceSlots] = {};
        for (uint32_t i = 0; i < count; ++i)
          list[i] = Find<ShaderResourceView>(serials[i], Object::Kind::kShaderResourceView);
        context->SetShaderResources(stage, firstSlot, count, list);
      } else {
        SamplerState* list[kSamplerSlots] = {};
        for (uint32_t i = 0; i < count; ++i) list[i] = Find<SamplerState>(serials[i], Object::Kind::kSamplerState);
        context->SetSamplers(stage, firstSlot, count, list);
      }
      break;
    }
    case kSetRenderTargets: {
      const uint32_t count = r.U32();
      if (count > kTargetSlots) {
        r.Fail();
        break;
      }
      RenderTargetView* views[kTargetSlots] = {};
      for (uint32_t i = 0; i < count; ++i) {
        const uint64_t serial = r.U64();
        if (live) views[i] = Find<RenderTargetView>(serial, Object::Kind::kRenderTargetView);
      }
      const uint64_t depth = r.U64();
      if (r.ok() && live)
        context->SetRenderTargets(count, views, Find<DepthStencilView>(depth, Object::Kind::kDepthStencilView));
      break;
    }
    case kSetBlendState: {
      const uint64_t state = r.U64();
      const bool hasFactor = r.U8() != 0;
      float factor[4];
      for (float& f : factor) f = r.F32();
      const uint32_t mask = r.U32();
      for (float f : factor)
        if (!Finite(f)) r.Fail();
      if (r.ok() && live)
        context->SetBlendState(Find<BlendState>(state, Object::Kind::kBlendState), hasFactor ? factor : nullptr, mask);
      break;
    }
    case kSetDepthStencilState: {
      const uint64_t state = r.U64();
      const uint32_t ref = r.U32();
      if (r.ok() && live)
        context->SetDepthStencilState(Find<DepthStencilState>(state, Object::Kind::kDepthStencilState), ref);
      break;
    }
    case kSetRasterizerState: {
      const uint64_t state = r.U64();
      if (r.ok() && live) context->SetRasterizerState(Find<RasterizerState>(state, Object::Kind::kRasterizerState));
      break;
    }
    case kSetViewports: {
      const uint32_t count = r.U32();
      if (count > kViewportSlots) {
        r.Fail();
        break;
      }
      Viewport viewports[kViewportSlots] = {};
      for (uint32_t i = 0; i < count; ++i) {
        viewports[i] = Viewport{r.F32(), r.F32(), r.F32(), r.F32(), r.F32(), r.F32()};
        if (!SaneViewport(viewports[i])) r.Fail();
      }
      if (r.ok() && live) context->SetViewports(count, viewports);
      break;
    }
    case kSetScissorRects: {
      const uint32_t count = r.U32();
      if (count > kViewportSlots) {
        r.Fail();
        break;
      }
      Rect rects[kViewportSlots] = {};
      for (uint32_t i = 0; i < count; ++i) rects[i] = Rect{r.I32(), r.I32(), r.I32(), r.I32()};
      if (r.ok() && live) context->SetScissorRects(count, rects);
      break;
    }
    case kDraw:
    case kDrawIndexed:
    case kDrawIndexedInstanced: {
      const uint32_t count = r.U32();
      const uint32_t instances = r.U32();
      const uint32_t start = r.U32();
      const int32_t base = r.I32();
      const uint32_t startInstance = r.U32();
      if (count > kMaxDrawCount || instances > kMaxDrawCount) r.Fail();
      if (!r.ok() || !live) break;
      if (op == kDraw) context->Draw(count, start);
      else if (op == kDrawIndexed) context->DrawIndexed(count, start, base);
      else context->DrawIndexedInstanced(count, instances, start, base, startInstance);
      break;
    }
    case kWriteMapped: {
      const uint64_t serial = r.U64();
      const uint32_t sub = r.U32();
      const MapMode mode = GetEnum(r, 1, 5, MapMode::kWriteDiscard);
      const uint64_t offset = r.U64();
      size_t size = 0;
      const uint8_t* bytes = r.Blob(&size);
      if (!r.ok() || !live) break;
      Resource* resource = FindResource(serial);
      if (!resource) break;
      MappedSubresource mapped;
      if (context->Map(resource, sub, mode, 0, &mapped) != kOk) break;
      const uint64_t span = resource->kind() == Object::Kind::kBuffer ? mapped.rowPitch : mapped.depthPitch;
      if (offset <= span && size <= span - offset) {
        std::memcpy(static_cast<uint8_t*>(mapped.data) + offset, bytes, size);
      } else {
        ++skipped;
      }
      context->Unmap(resource, sub);
      break;
    }
    case kUpdateSubresource: {
      const uint64_t serial = r.U64();
      const uint32_t sub = r.U32();
      bool hasBox = false;
      const Box box = GetBox(r, &hasBox);
      const uint32_t rowPitch = r.U32();
      const uint32_t depthPitch = r.U32();
      const bool hasData = r.U8() != 0;
      size_t size = 0;
      const uint8_t* bytes = r.Blob(&size);
      if (!r.ok() || !live) break;
      Resource* resource = FindResource(serial);
      static const uint8_t kNothing = 0;
      // The call reads what its box and pitch say: run it only when the recorded bytes cover that.
      if (hasData && size < capfile::UpdateReadBytes(resource, sub, hasBox ? &box : nullptr, rowPitch)) {
        ++skipped;
        break;
      }
      context->UpdateSubresource(resource, sub, hasBox ? &box : nullptr, hasData ? (size ? bytes : &kNothing) : nullptr,
                                 rowPitch, depthPitch);
      break;
    }
    case kCopyResource: {
      const uint64_t dest = r.U64();
      const uint64_t source = r.U64();
      if (r.ok() && live) context->CopyResource(FindResource(dest), FindResource(source));
      break;
    }
    case kCopySubresourceRegion: {
      const uint64_t dest = r.U64();
      const uint32_t destSub = r.U32();
      const uint32_t x = r.U32(), y = r.U32(), z = r.U32();
      const uint64_t source = r.U64();
      const uint32_t sourceSub = r.U32();
      bool hasBox = false;
      const Box box = GetBox(r, &hasBox);
      if (r.ok() && live)
        context->CopySubresourceRegion(FindResource(dest), destSub, x, y, z, FindResource(source), sourceSub,
                                       hasBox ? &box : nullptr);
      break;
    }
    case kClearRenderTargetView: {
      const uint64_t view = r.U64();
      float color[4];
      for (float& c : color) c = r.F32();
      for (float c : color)
        if (!Finite(c)) r.Fail();  // the device turns them into bytes
      if (r.ok() && live)
        context->ClearRenderTargetView(Find<RenderTargetView>(view, Object::Kind::kRenderTargetView), color);
      break;
    }
    case kClearDepthStencilView: {
      const uint64_t view = r.U64();
      const uint32_t flags = r.U32();
      const float depth = r.F32();
      const uint8_t stencil = r.U8();
      if (!Finite(depth)) r.Fail();
      if (r.ok() && live)
        context->ClearDepthStencilView(Find<DepthStencilView>(view, Object::Kind::kDepthStencilView), flags, depth,
                                       stencil);
      break;
    }
    case kBegin:
    case kQueryEnd: {
      const uint64_t query = r.U64();
      if (!r.ok() || !live) break;
      Query* q = Find<Query>(query, Object::Kind::kQuery);
      if (op == kBegin) context->Begin(q);
      else context->End(q);
      break;
    }
    case kFlush:
      if (live) context->Flush();
      break;
    case kClearState:
      if (live) context->ClearState();
      break;
    case kPresent: {
      const uint64_t chain = r.U64();
      const uint32_t sync = r.U32();
      const uint32_t flags = r.U32();
      if (!r.ok()) break;
      if (live) {
        SwapChain* c = Find<SwapChain>(chain, Object::Kind::kSwapChain);
        if (c) c->Present(sync, flags);
        if (presented && *presented) (*presented)(*frame, c);
      }
      ++*frame;
      break;
    }
    case kResizeBuffers: {
      const uint64_t chain = r.U64();
      const uint32_t count = r.U32();
      const uint32_t width = r.U32(), height = r.U32();
      const int32_t format = r.I32();
      const uint32_t flags = r.U32();
      const uint64_t back = r.U64();
      if (!ValidFormat(format) || width > kMaxTextureSide || height > kMaxTextureSide) r.Fail();
      if (!r.ok() || !live) break;
      SwapChain* c = Find<SwapChain>(chain, Object::Kind::kSwapChain);
      if (!c) break;
      // The chain's own back buffer must be the only reference for a resize: ours goes first.
      for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (it->second->kind() != Object::Kind::kTexture2D) continue;
        Texture2D* current = nullptr;
        if (c->GetBuffer(0, &current) != kOk) break;
        const bool same = current == it->second;
        current->Release();
        if (same) {
          it->second->Release();
          objects.erase(it);
          break;
        }
      }
      c->ResizeBuffers(count, width, height, static_cast<Format>(format), flags);
      Texture2D* buffer = nullptr;
      if (c->GetBuffer(0, &buffer) == kOk) Keep(back, buffer);
      break;
    }
    default:
      r.Fail();
      break;
  }
  if (!r.ok() && error && error->empty())
    *error = "damaged capture: record " + std::to_string(op) + " at byte " + std::to_string(r.offset()) +
             " runs past the data or holds a bad value";
  return r.ok();
}

namespace {

// The bound-state record, read; restored on the context when live.
struct BoundSerials {
  int32_t program = 0;
  uint64_t index = 0;
  int32_t indexFormat = 0;
  uint32_t indexOffset = 0;
  uint64_t vertex[kVertexSlots] = {};
  uint32_t strides[kVertexSlots] = {}, offsets[kVertexSlots] = {};
  int32_t topology = 0;
  uint64_t layout = 0;
  uint64_t shaders[kStageCount] = {};
  uint64_t constants[kStageCount][kConstantSlots] = {};
  uint64_t resources[kStageCount][kResourceSlots] = {};
  uint64_t samplers[kStageCount][kSamplerSlots] = {};
  uint64_t targets[kTargetSlots] = {};
  uint64_t depth = 0, blend = 0;
  float factor[4] = {};
  uint32_t mask = 0;
  uint64_t depthState = 0;
  uint32_t stencilRef = 0;
  uint64_t rasterizer = 0;
  uint32_t viewportCount = 0;
  Viewport viewports[kViewportSlots] = {};
  uint32_t scissorCount = 0;
  Rect scissors[kViewportSlots] = {};
};

bool ReadBound(Reader& r, BoundSerials& b) {
  b.program = r.I32();
  b.index = r.U64();
  b.indexFormat = r.I32();
  b.indexOffset = r.U32();
  for (int i = 0; i < kVertexSlots; ++i) {
    b.vertex[i] = r.U64();
    b.strides[i] = r.U32();
    b.offsets[i] = r.U32();
  }
  b.topology = r.I32();
  b.layout = r.U64();
  for (int s = 0; s < kStageCount; ++s) {
    b.shaders[s] = r.U64();
    for (uint64_t& v : b.constants[s]) v = r.U64();
    for (uint64_t& v : b.resources[s]) v = r.U64();
    for (uint64_t& v : b.samplers[s]) v = r.U64();
  }
  for (uint64_t& v : b.targets) v = r.U64();
  b.depth = r.U64();
  b.blend = r.U64();
  for (float& f : b.factor) {
    f = r.F32();
    if (!Finite(f)) r.Fail();
  }
  b.mask = r.U32();
  b.depthState = r.U64();
  b.stencilRef = r.U32();
  b.rasterizer = r.U64();
  b.viewportCount = r.U32();
  for (Viewport& v : b.viewports) {
    v = Viewport{r.F32(), r.F32(), r.F32(), r.F32(), r.F32(), r.F32()};
    if (!SaneViewport(v)) r.Fail();
  }
  b.scissorCount = r.U32();
  for (Rect& v : b.scissors) v = Rect{r.I32(), r.I32(), r.I32(), r.I32()};
  if (!InRange(b.program, 0, 2) || !ValidFormat(b.indexFormat) || b.viewportCount > kViewportSlots ||
      b.scissorCount > kViewportSlots)
    r.Fail();
  return r.ok();
}

}  // namespace

bool Replay::Load(std::vector<uint8_t> bytes, std::string* error) {
  // A refused file leaves nothing to start.
  if (Check(std::move(bytes), error)) return true;
  impl_->file.clear();
  impl_->boundAt = 0;
  return false;
}

bool Replay::Check(std::vector<uint8_t> bytes, std::string* error) {
  Impl& im = *impl_;
  im.Stop();
  im.file = std::move(bytes);
  Reader r(im.file.data(), im.file.size());
  char magic[8];
  for (char& c : magic) c = static_cast<char>(r.U8());
  const uint32_t version = r.U32();
  im.first = r.U32();
  im.frames = r.U32();
  if (!r.ok() || std::memcmp(magic, capfile::kMagic, 8) != 0) {
    *error = "not a frame capture";
    return false;
  }
  if (version != capfile::kVersion) {
    *error = "capture version " + std::to_string(version) + " is not " + std::to_string(capfile::kVersion);
    return false;
  }
  im.recordsAt = r.offset();
  im.boundAt = 0;
  uint32_t presents = 0;
  error->clear();
  // Every record is read and checked once here, so a run meets no damaged one.
  for (;;) {
    const size_t at = r.offset();
    const uint8_t op = r.U8();
    if (!r.ok()) {
      *error = "damaged capture: it ends before its end record (truncated at byte " + std::to_string(at) + ")";
      return false;
    }
    if (op == capfile::kEnd) break;
    if (op == capfile::kBoundState) {
      if (im.boundAt != 0) {
        *error = "damaged capture: a second bound state at byte " + std::to_string(at);
        return false;
      }
      BoundSerials b;
      if (!ReadBound(r, b)) {
        *error = "damaged capture: the bound state at byte " + std::to_string(at) + " is cut or holds a bad value";
        return false;
      }
      im.boundAt = at;
      im.framesAt = r.offset();
      continue;
    }
    if (!im.Step(r, false, op, nullptr, &presents, error)) {
      if (error->empty()) *error = "damaged capture: unknown record " + std::to_string(op);
      return false;
    }
  }
  if (r.left() != 0) {
    *error = "damaged capture: bytes after its end record";
    return false;
  }
  if (im.boundAt == 0) {
    *error = "damaged capture: no bound state";
    return false;
  }
  if (presents != im.frames) {
    *error = "damaged capture: " + std::to_string(presents) + " frames where the header says " +
             std::to_string(im.frames);
    return false;
  }
  return true;
}

bool Replay::LoadFile(const char* path, std::string* error) {
  // A capture is read whole: only a regular file (never a pipe to wait on), and no larger than a
  // capture the recorder writes can be.
  constexpr int64_t kMaxCaptureBytes = int64_t{2} << 30;
  FileHandle handle = kInvalidFile;
  const FileStatus status = path ? FileOpenRead(path, &handle) : FileStatus::kInvalidName;
  if (status != FileStatus::kOk) {
    *error = std::string("cannot open ") + (path ? path : "(no file)") + " (" + FileStatusText(status) + ")";
    return false;
  }
  int64_t size = 0;
  if (!FileSizeOf(handle, &size) || size > kMaxCaptureBytes) {
    FileCloseHandle(handle);
    *error = std::string(path) + " is larger than any capture (" + std::to_string(size) + " bytes, at most " +
             std::to_string(kMaxCaptureBytes) + ")";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  uint32_t got = 0;
  const bool read = size == 0 || (FileReadBytes(handle, bytes.data(), static_cast<uint32_t>(size), &got) && got == size);
  FileCloseHandle(handle);
  if (!read) {
    *error = std::string("cannot read ") + path;
    return false;
  }
  return Load(std::move(bytes), error);
}

namespace {

void RestoreBound(Replay::Impl& im, const BoundSerials& b) {
  Context* c = im.context;
  c->ClearState();
  c->SetFixedProgram(static_cast<FixedProgram>(b.program));
  c->SetIndexBuffer(im.Find<Buffer>(b.index, Object::Kind::kBuffer), static_cast<Format>(b.indexFormat), b.indexOffset);
  Buffer* vertex[kVertexSlots];
  for (int i = 0; i < kVertexSlots; ++i) vertex[i] = im.Find<Buffer>(b.vertex[i], Object::Kind::kBuffer);
  c->SetVertexBuffers(0, kVertexSlots, vertex, b.strides, b.offsets);
  c->SetTopology(static_cast<Topology>(b.topology));
  c->SetInputLayout(im.Find<InputLayout>(b.layout, Object::Kind::kInputLayout));
  for (int s = 0; s < kStageCount; ++s) {
    const Stage stage = static_cast<Stage>(s);
    c->SetShader(stage, im.Find<Shader>(b.shaders[s], Object::Kind::kShader));
    Buffer* constants[kConstantSlots];
    for (int i = 0; i < kConstantSlots; ++i) constants[i] = im.Find<Buffer>(b.constants[s][i], Object::Kind::kBuffer);
    c->SetConstantBuffers(stage, 0, kConstantSlots, constants);
    ShaderResourceView* views[kResourceSlots];
    for (int i = 0; i < kResourceSlots; ++i)
      views[i] = im.Find<ShaderResourceView>(b.resources[s][i], Object::Kind::kShaderResourceView);
    c->SetShaderResources(stage, 0, kResourceSlots, views);
    SamplerState* samplers[kSamplerSlots];
    for (int i = 0; i < kSamplerSlots; ++i)
      samplers[i] = im.Find<SamplerState>(b.samplers[s][i], Object::Kind::kSamplerState);
    c->SetSamplers(stage, 0, kSamplerSlots, samplers);
  }
  RenderTargetView* targets[kTargetSlots];
  for (int i = 0; i < kTargetSlots; ++i)
    targets[i] = im.Find<RenderTargetView>(b.targets[i], Object::Kind::kRenderTargetView);
  c->SetRenderTargets(kTargetSlots, targets, im.Find<DepthStencilView>(b.depth, Object::Kind::kDepthStencilView));
  c->SetBlendState(im.Find<BlendState>(b.blend, Object::Kind::kBlendState), b.factor, b.mask);
  c->SetDepthStencilState(im.Find<DepthStencilState>(b.depthState, Object::Kind::kDepthStencilState), b.stencilRef);
  c->SetRasterizerState(im.Find<RasterizerState>(b.rasterizer, Object::Kind::kRasterizerState));
  c->SetViewports(b.viewportCount, b.viewports);
  c->SetScissorRects(b.scissorCount, b.scissors);
}

}  // namespace

bool Replay::Start(Backend backend, int rasterThreads, std::string* error) {
  Impl& im = *impl_;
  if (im.file.empty() || im.boundAt == 0) {
    *error = "no capture loaded";
    return false;
  }
  im.Stop();
  const DeviceOptions saved = DefaultDeviceOptions();
  DefaultDeviceOptions().backend = backend;
  DefaultDeviceOptions().rasterThreads = rasterThreads;
  const Result made = CreateDevice(FeatureLevel::k11_0, &im.device, nullptr, &im.context);
  DefaultDeviceOptions() = saved;
  if (made != kOk) {
    *error = std::string("cannot make a ") + BackendName(backend) + " device: " + LastDeviceError();
    return false;
  }
  if (im.device->backend() != backend) {
    *error = std::string("asked for a ") + BackendName(backend) + " device and got a " +
             BackendName(im.device->backend()) + " one";
    im.Stop();
    return false;
  }
  Reader r(im.file.data() + im.recordsAt, im.boundAt - im.recordsAt);
  uint32_t frame = 0;
  while (r.left() > 0) {
    const uint8_t op = r.U8();
    if (!im.Step(r, true, op, nullptr, &frame, error)) return false;
  }
  return true;
}

bool Replay::Run(const std::function<void(uint32_t, SwapChain*)>& presented, std::string* error) {
  Impl& im = *impl_;
  if (!im.device) {
    *error = "no replay device";
    return false;
  }
  Reader bound(im.file.data() + im.boundAt + 1, im.framesAt - im.boundAt - 1);
  BoundSerials b;
  if (!ReadBound(bound, b)) {
    *error = "damaged bound state";
    return false;
  }
  RestoreBound(im, b);
  Reader r(im.file.data() + im.framesAt, im.file.size() - im.framesAt);
  uint32_t frame = 0;
  for (;;) {
    const uint8_t op = r.U8();
    if (!r.ok() || op == capfile::kEnd) break;
    if (!im.Step(r, true, op, &presented, &frame, error)) return false;
  }
  return true;
}

bool SavePresentedPng(SwapChain* chain, const char* path) {
  if (!chain) return false;
  Texture2D* buffer = nullptr;
  if (chain->GetBuffer(0, &buffer) != kOk) return false;
  chain->device()->ReadBackTexture(buffer);
  buffer->Release();
  return chain->SaveBackBufferPng(path) == kOk;
}

}  // namespace hal::gpu
