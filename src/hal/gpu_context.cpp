#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "hal/gpu.h"
#include "hal/gpu_gl.h"
#include "hal/gpu_capture.h"
#include "hal/gpu_capture_format.h"
#include "hal/gpu_internal.h"
#include "hal/gpu_raster_pool.h"

namespace hal::gpu {

using detail::Log;
using detail::Name;
using detail::GlDevice;
using detail::Printf;

namespace {

template <typename T>
void Rebind(T*& slot, T* object) {
  if (slot == object) return;
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

uint8_t Unorm8(float value) {
  if (!(value > 0.0f)) return 0;  // NaN too
  const float clamped = std::min(value, 1.0f);
  return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

uint16_t Half(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  const uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return static_cast<uint16_t>(sign);
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

// One pixel of the colour in the format; false for formats a clear does not write.
bool EncodeColor(Format format, const float color[4], uint8_t* out, uint32_t* size) {
  switch (format) {
    case Format::kR8G8B8A8Unorm:
    case Format::kR8G8B8A8Uint:
      for (int i = 0; i < 4; ++i) out[i] = Unorm8(color[i]);
      *size = 4;
      return true;
    case Format::kB8G8R8A8Unorm:
    case Format::kB8G8R8X8Unorm:
      out[0] = Unorm8(color[2]);
      out[1] = Unorm8(color[1]);
      out[2] = Unorm8(color[0]);
      out[3] = format == Format::kB8G8R8X8Unorm ? 255 : Unorm8(color[3]);
      *size = 4;
      return true;
    case Format::kR8G8Unorm:
      out[0] = Unorm8(color[0]);
      out[1] = Unorm8(color[1]);
      *size = 2;
      return true;
    case Format::kR8Unorm:
      out[0] = Unorm8(color[0]);
      *size = 1;
      return true;
    case Format::kR16Unorm: {
      const float c = color[0] > 0.0f ? std::min(color[0], 1.0f) : 0.0f;  // NaN too
      const uint16_t v = static_cast<uint16_t>(c * 65535.0f + 0.5f);
      std::memcpy(out, &v, 2);
      *size = 2;
      return true;
    }
    case Format::kR32Float:
      std::memcpy(out, &color[0], 4);
      *size = 4;
      return true;
    case Format::kR32G32Float:
      std::memcpy(out, color, 8);
      *size = 8;
      return true;
    case Format::kR32G32B32A32Float:
      std::memcpy(out, color, 16);
      *size = 16;
      return true;
    case Format::kR16G16B16A16Float:
      for (int i = 0; i < 4; ++i) {
        const uint16_t h = Half(color[i]);
        std::memcpy(out + 2 * i, &h, 2);
      }
      *size = 8;
      return true;
    default:
      return false;
  }
}

bool IsBuffer(const Resource* r) { return r && r->kind() == Object::Kind::kBuffer; }
bool IsTexture(const Resource* r) { return r && r->kind() == Object::Kind::kTexture2D; }

// Repeats a pixel of size bytes (1, 2, 4, 8 or 16) over bytes bytes, a whole number of pixels.
// The string stores on x86-64 write whole cache lines without reading them first, as memset
// does for large sizes; elsewhere a plain store loop.
void FillPattern(uint8_t* out, size_t bytes, const uint8_t* pixel, uint32_t size) {
  bool same = true;
  for (uint32_t i = 1; i < size; ++i) same = same && pixel[i] == pixel[0];
  if (same) {
    std::memset(out, pixel[0], bytes);
    return;
  }
  size_t count = bytes / size;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (size == 2) {
    uint16_t w;
    std::memcpy(&w, pixel, 2);
    asm volatile("rep stosw" : "+D"(out), "+c"(count) : "a"(w) : "memory");
    return;
  }
  if (size == 4) {
    uint32_t w;
    std::memcpy(&w, pixel, 4);
    asm volatile("rep stosl" : "+D"(out), "+c"(count) : "a"(w) : "memory");
    return;
  }
  if (size == 8) {
    uint64_t w;
    std::memcpy(&w, pixel, 8);
    asm volatile("rep stosq" : "+D"(out), "+c"(count) : "a"(w) : "memory");
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) std::memcpy(out + i * size, pixel, size);
}

// Targets this large have their rows cleared or copied in bands on the raster pool, one a
// thread; below it the hand-off costs more than a second core's bandwidth gains. A full-screen
// clear or copy still gains from each thread up to eight.
constexpr size_t kSplitBytes = size_t{1} << 20;
constexpr int kMaxCopyBands = 8;

// Runs rows(first, end) over [0, rowCount): in row bands on the pool when bytes is large, else
// at once on the caller. Bands cover disjoint rows.
template <typename Rows>
void ForRowBands(detail::RasterPool* pool, uint32_t rowCount, size_t bytes, const Rows& rows) {
  const int bands = pool && bytes >= kSplitBytes
                        ? static_cast<int>(std::min<uint32_t>(rowCount, static_cast<uint32_t>(std::min(pool->threads(), kMaxCopyBands))))
                        : 1;
  if (bands <= 1) {
    rows(uint32_t{0}, rowCount);
    return;
  }
  struct Data {
    const Rows* rows;
    uint32_t rowCount;
    int bands;
  } data{&rows, rowCount, bands};
  pool->Run(
      bands,
      [](void* d, int band) {
        const Data& c = *static_cast<const Data*>(d);
        const uint64_t n = c.rowCount;
        (*c.rows)(static_cast<uint32_t>(n * band / c.bands), static_cast<uint32_t>(n * (band + 1) / c.bands));
      },
      &data);
}

// Fills the first rowBytes of every row of the level with the pixel: at once when the rows
// are back to back.
void FillRows(detail::RasterPool* pool, Subresource& level, size_t rowBytes, const uint8_t* pixel, uint32_t size) {
  ForRowBands(pool, level.rowCount, rowBytes * level.rowCount, [&](uint32_t first, uint32_t end) {
    uint8_t* base = level.bytes + static_cast<size_t>(first) * level.rowPitch;
    if (level.rowPitch == rowBytes) {
      FillPattern(base, rowBytes * (end - first), pixel, size);
      return;
    }
    for (uint32_t row = first; row < end; ++row, base += level.rowPitch) FillPattern(base, rowBytes, pixel, size);
  });
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define VELMARCH_CLEAR_AVX512 1
// Byte-masked stores write the set bytes of 64 at a time and never read the kept ones.
__attribute__((target("avx512f,avx512bw"))) size_t MaskedStoreBytes(uint8_t* out, size_t bytes, uint64_t s,
                                                                        uint64_t setMask8) {
  const __m512i s8 = _mm512_set1_epi64(static_cast<long long>(s));
  __mmask64 m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<__mmask64>(setMask8) << (8 * i);
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) _mm512_mask_storeu_epi8(out + i, m, s8);
  return i;
}

bool HasByteMaskedStores() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

// Sets the bytes of each pixel that keep marks 0 to set's, leaving the others: 16 bytes at a
// time, the pixel (2, 4 or 8 bytes) repeated across them.
void MaskedFillBytes(uint8_t* out, size_t bytes, const uint8_t* set, const uint8_t* keep, uint32_t size) {
  uint64_t s = 0, k = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    s |= static_cast<uint64_t>(set[i % size]) << (8 * i);
    k |= static_cast<uint64_t>(keep[i % size]) << (8 * i);
  }
  size_t i = 0;
#if defined(VELMARCH_CLEAR_AVX512)
  // keep marks whole bytes (0 or 0xFF) in every format a clear writes.
  bool byteMask = true;
  uint64_t setMask8 = 0;
  for (uint32_t b = 0; b < 8; ++b) {
    const uint8_t kb = static_cast<uint8_t>(k >> (8 * b));
    byteMask = byteMask && (kb == 0 || kb == 0xFF);
    if (kb == 0) setMask8 |= uint64_t{1} << b;
  }
  if (byteMask && HasByteMaskedStores()) i = MaskedStoreBytes(out, bytes, s & ~k, setMask8);
#endif
#if defined(__SSE2__)
  const __m128i s2 = _mm_set1_epi64x(static_cast<int64_t>(s)), k2 = _mm_set1_epi64x(static_cast<int64_t>(k));
  for (; i + 64 <= bytes; i += 64) {
    __m128i* p = reinterpret_cast<__m128i*>(out + i);
    const __m128i w0 = _mm_loadu_si128(p), w1 = _mm_loadu_si128(p + 1);
    const __m128i w2 = _mm_loadu_si128(p + 2), w3 = _mm_loadu_si128(p + 3);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(w0, k2), s2));
    _mm_storeu_si128(p + 1, _mm_or_si128(_mm_and_si128(w1, k2), s2));
    _mm_storeu_si128(p + 2, _mm_or_si128(_mm_and_si128(w2, k2), s2));
    _mm_storeu_si128(p + 3, _mm_or_si128(_mm_and_si128(w3, k2), s2));
  }
#endif
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, out + i, 8);
    w = (w & k) | s;
    std::memcpy(out + i, &w, 8);
  }
  for (; i < bytes; ++i) out[i] = static_cast<uint8_t>((out[i] & keep[i % size]) | set[i % size]);
}

void MaskedFill(detail::RasterPool* pool, Subresource& level, size_t rowBytes, const uint8_t* set, const uint8_t* keep,
                uint32_t size) {
  bool whole = true, none = true;
  for (uint32_t i = 0; i < size; ++i) whole = whole && keep[i] == 0, none = none && keep[i] == 0xFF;
  if (none) return;
  if (whole) {
    FillRows(pool, level, rowBytes, set, size);
    return;
  }
  ForRowBands(pool, level.rowCount, rowBytes * level.rowCount, [&](uint32_t first, uint32_t end) {
    uint8_t* base = level.bytes + static_cast<size_t>(first) * level.rowPitch;
    if (level.rowPitch == rowBytes) {
      MaskedFillBytes(base, rowBytes * (end - first), set, keep, size);
      return;
    }
    for (uint32_t row = first; row < end; ++row, base += level.rowPitch) MaskedFillBytes(base, rowBytes, set, keep, size);
  });
}

// Copies rows of bytes between two distinct levels (which do not overlap).
void CopyRows(detail::RasterPool* pool, uint8_t* to, size_t toPitch, const uint8_t* from, size_t fromPitch,
              uint32_t rows, size_t bytes) {
  ForRowBands(pool, rows, bytes * rows, [&](uint32_t first, uint32_t end) {
    if (bytes == toPitch && bytes == fromPitch) {
      std::memcpy(to + first * bytes, from + first * bytes, (end - first) * bytes);
      return;
    }
    for (uint32_t row = first; row < end; ++row)
      std::memcpy(to + row * toPitch, from + row * fromPitch, bytes);
  });
}

}  // namespace

Context::Context(Device* device) : Object(Kind::kContext, device) {}

Context::~Context() {
  RunHeldDraws();
  delete held_;
  Unbind();
}

bool Context::HoldDraw(uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed) {
  // Draws that count samples, are recorded or draw nothing run at their call.
  if (bound_.fixedProgram != FixedProgram::kTexture2D || activeOcclusion_ > 0 || !headless::DrawPixels() ||
      !headless::FastPaths() || detail::ActiveRecorder(this))
    return false;
  if (!held_) held_ = new detail::HeldDraws(device()->rasterPool_);
  const bool taken = held_->Take(bound_, count, startIndex, baseVertex, indexed);
  holding_ = !held_->empty();
  return taken;
}

void Context::RunHeld() {
  holding_ = false;  // first: what the run reads does not run it again
  if (held_) held_->Run();
}

void Context::Unbind() {
  BoundState& b = bound_;
  SafeRelease(b.indexBuffer);
  for (int i = 0; i < kVertexSlots; ++i) SafeRelease(b.vertexBuffers[i]);
  SafeRelease(b.inputLayout);
  for (int s = 0; s < kStageCount; ++s) {
    SafeRelease(b.shaders[s]);
    for (Buffer*& buffer : b.constantBuffers[s]) SafeRelease(buffer);
    for (ShaderResourceView*& view : b.resources[s]) SafeRelease(view);
    for (SamplerState*& sampler : b.samplers[s]) SafeRelease(sampler);
  }
  for (RenderTargetView*& view : b.targets) SafeRelease(view);
  SafeRelease(b.depthStencil);
  SafeRelease(b.blend);
  SafeRelease(b.depthState);
  SafeRelease(b.rasterizer);
  b = BoundState();
}

void Context::SetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetIndexBuffer(buffer, format, offset);
  Rebind(bound_.indexBuffer, buffer);
  bound_.indexFormat = format;
  bound_.indexOffset = offset;
  Log(device(), [&] { return Printf("SetIndexBuffer %s format=%s offset=%u", Name(buffer).c_str(), FormatName(format), offset); });
}

void Context::SetVertexBuffers(uint32_t firstSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                               const uint32_t* offsets) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetVertexBuffers(firstSlot, count, buffers, strides, offsets);
  std::string names;
  for (uint32_t i = 0; i < count && firstSlot + i < kVertexSlots; ++i) {
    const uint32_t slot = firstSlot + i;
    Rebind(bound_.vertexBuffers[slot], buffers ? buffers[i] : nullptr);
    bound_.strides[slot] = strides ? strides[i] : 0;
    bound_.offsets[slot] = offsets ? offsets[i] : 0;
    names += Printf(" %s/%u/%u", Name(bound_.vertexBuffers[slot]).c_str(), bound_.strides[slot], bound_.offsets[slot]);
  }
  Log(device(), [&] { return Printf("SetVertexBuffers %u%s", firstSlot, names.c_str()); });
}

void Context::SetTopology(Topology topology) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetTopology(topology);
  bound_.topology = topology;
  Log(device(), [&] { return Printf("SetTopology %d", static_cast<int>(topology)); });
}

void Context::SetInputLayout(InputLayout* layout) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetInputLayout(layout);
  Rebind(bound_.inputLayout, layout);
  Log(device(), [&] { return Printf("SetInputLayout %s", Name(layout).c_str()); });
}

void Context::SetShader(Stage stage, Shader* shader) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetShader(stage, shader);
  const int s = static_cast<int>(stage);
  if (s < 0 || s >= kStageCount || (shader && shader->stage() != stage)) {
    Log(device(), [&] { return Printf("SetShader stage=%d %s refused", s, Name(shader).c_str()); });
    return;
  }
  Rebind(bound_.shaders[s], shader);
  Log(device(), [&] { return Printf("SetShader stage=%d %s", s, Name(shader).c_str()); });
}

void Context::SetConstantBuffers(Stage stage, uint32_t firstSlot, uint32_t count, Buffer* const* buffers) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetConstantBuffers(stage, firstSlot, count, buffers);
  const int s = static_cast<int>(stage);
  if (s < 0 || s >= kStageCount) return;
  for (uint32_t i = 0; i < count && firstSlot + i < kConstantSlots; ++i)
    Rebind(bound_.constantBuffers[s][firstSlot + i], buffers ? buffers[i] : nullptr);
  Log(device(), [&] { return Printf("SetConstantBuffers stage=%d slot=%u count=%u first=%s", s, firstSlot, count,
                       Name(buffers && count ? buffers[0] : nullptr).c_str()); });
}

void Context::SetShaderResources(Stage stage, uint32_t firstSlot, uint32_t count, ShaderResourceView* const* views) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetShaderResources(stage, firstSlot, count, views);
  const int s = static_cast<int>(stage);
  if (s < 0 || s >= kStageCount) return;
  for (uint32_t i = 0; i < count && firstSlot + i < kResourceSlots; ++i)
    Rebind(bound_.resources[s][firstSlot + i], views ? views[i] : nullptr);
  Log(device(), [&] { return Printf("SetShaderResources stage=%d slot=%u count=%u first=%s", s, firstSlot, count,
                       Name(views && count ? views[0] : nullptr).c_str()); });
}

void Context::SetSamplers(Stage stage, uint32_t firstSlot, uint32_t count, SamplerState* const* samplers) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetSamplers(stage, firstSlot, count, samplers);
  const int s = static_cast<int>(stage);
  if (s < 0 || s >= kStageCount) return;
  for (uint32_t i = 0; i < count && firstSlot + i < kSamplerSlots; ++i)
    Rebind(bound_.samplers[s][firstSlot + i], samplers ? samplers[i] : nullptr);
  Log(device(), [&] { return Printf("SetSamplers stage=%d slot=%u count=%u first=%s", s, firstSlot, count,
                       Name(samplers && count ? samplers[0] : nullptr).c_str()); });
}

void Context::SetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetRenderTargets(count, views, depth);
  std::string names;
  for (uint32_t i = 0; i < kTargetSlots; ++i) {
    RenderTargetView* view = (views && i < count) ? views[i] : nullptr;
    Rebind(bound_.targets[i], view);
    if (i < count) {
      names += ' ';
      names += Name(view);
    }
  }
  Rebind(bound_.depthStencil, depth);
  Log(device(), [&] { return Printf("SetRenderTargets%s depth=%s", names.c_str(), Name(depth).c_str()); });
}

void Context::GetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth) {
  for (uint32_t i = 0; views && i < count; ++i) {
    views[i] = i < kTargetSlots ? bound_.targets[i] : nullptr;
    if (views[i]) views[i]->AddRef();
  }
  if (depth) {
    *depth = bound_.depthStencil;
    if (*depth) (*depth)->AddRef();
  }
}

void Context::SetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetBlendState(state, factor, sampleMask);
  Rebind(bound_.blend, state);
  for (int i = 0; i < 4; ++i) bound_.blendFactor[i] = factor ? factor[i] : 1.0f;
  bound_.sampleMask = sampleMask;
  Log(device(), [&] { return Printf("SetBlendState %s mask=0x%x", Name(state).c_str(), sampleMask); });
}

void Context::SetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetDepthStencilState(state, stencilRef);
  Rebind(bound_.depthState, state);
  bound_.stencilRef = stencilRef;
  Log(device(), [&] { return Printf("SetDepthStencilState %s ref=%u", Name(state).c_str(), stencilRef); });
}

void Context::GetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef) {
  if (state) {
    *state = bound_.depthState;
    if (*state) (*state)->AddRef();
  }
  if (stencilRef) *stencilRef = bound_.stencilRef;
}

void Context::SetRasterizerState(RasterizerState* state) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetRasterizerState(state);
  Rebind(bound_.rasterizer, state);
  Log(device(), [&] { return Printf("SetRasterizerState %s", Name(state).c_str()); });
}

void Context::GetRasterizerState(RasterizerState** state) {
  *state = bound_.rasterizer;
  if (*state) (*state)->AddRef();
}

void Context::SetViewports(uint32_t count, const Viewport* viewports) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetViewports(count, viewports);
  bound_.viewportCount = std::min<uint32_t>(count, kViewportSlots);
  for (uint32_t i = 0; i < bound_.viewportCount; ++i) bound_.viewports[i] = viewports[i];
  const Viewport v = count ? viewports[0] : Viewport{0, 0, 0, 0, 0, 0};
  Log(device(), [&] { return Printf("SetViewports %u (%g,%g %gx%g %g..%g)", count, v.x, v.y, v.width, v.height, v.minDepth,
                       v.maxDepth); });
}

void Context::SetScissorRects(uint32_t count, const Rect* rects) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetScissorRects(count, rects);
  bound_.scissorCount = std::min<uint32_t>(count, kViewportSlots);
  for (uint32_t i = 0; i < bound_.scissorCount; ++i) bound_.scissors[i] = rects[i];
  const Rect r = count ? rects[0] : Rect{0, 0, 0, 0};
  Log(device(), [&] { return Printf("SetScissorRects %u (%d,%d,%d,%d)", count, r.left, r.top, r.right, r.bottom); });
}

void Context::SetFixedProgram(FixedProgram program) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->SetFixedProgram(program);
  bound_.fixedProgram = program;
  Log(device(), [&] { return Printf("SetFixedProgram %d", static_cast<int>(program)); });
}

void Context::Draw(uint32_t vertexCount, uint32_t startVertex) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Draw(capfile::kDraw, vertexCount, 1, startVertex, 0, 0);
  if (GlDevice* gl = device()->gl()) {
    gl->Draw(this, bound_, vertexCount, startVertex, 0, false, &unsupported3D_);
  } else if (!HoldDraw(vertexCount, startVertex, 0, false)) {
    RunHeldDraws();
    detail::DrawCall(this, bound_, device()->rasterPool_, vertexCount, startVertex, 0, false, &unsupported3D_);
  }
  Log(device(), [&] { return Printf("Draw vertices=%u start=%u topology=%d", vertexCount, startVertex,
                       static_cast<int>(bound_.topology)); });
}

void Context::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Draw(capfile::kDrawIndexed, indexCount, 1, startIndex, baseVertex, 0);
  if (GlDevice* gl = device()->gl()) {
    gl->Draw(this, bound_, indexCount, startIndex, baseVertex, true, &unsupported3D_);
  } else if (!HoldDraw(indexCount, startIndex, baseVertex, true)) {
    RunHeldDraws();
    detail::DrawCall(this, bound_, device()->rasterPool_, indexCount, startIndex, baseVertex, true, &unsupported3D_);
  }
  Log(device(), [&] { return Printf("DrawIndexed indices=%u start=%u base=%d topology=%d", indexCount, startIndex, baseVertex,
                       static_cast<int>(bound_.topology)); });
}

void Context::DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                   int32_t baseVertex, uint32_t startInstance) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Draw(capfile::kDrawIndexedInstanced, indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance);
  Log(device(), [&] { return Printf("DrawIndexedInstanced indices=%u instances=%u start=%u base=%d first=%u topology=%d",
                       indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance,
                       static_cast<int>(bound_.topology)); });
}

Result Context::Map(Resource* resource, uint32_t subresource, MapMode mode, uint32_t, MappedSubresource* out) {
  // Held draws read no buffer: they took their vertices and constants at their calls.
  if (!IsBuffer(resource)) RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Map(resource, subresource, mode);
  *out = MappedSubresource();
  const char* refused = nullptr;
  Usage usage = Usage::kDefault;
  uint32_t cpu = 0;
  uint32_t bind = 0;
  if (IsBuffer(resource)) {
    const BufferDesc& d = static_cast<Buffer*>(resource)->desc();
    usage = d.usage;
    cpu = d.cpuAccess;
    bind = d.bindFlags;
    if (subresource != 0) refused = "subresource";
  } else if (IsTexture(resource)) {
    const Texture2DDesc& d = static_cast<Texture2D*>(resource)->desc();
    usage = d.usage;
    cpu = d.cpuAccess;
    if (subresource >= static_cast<Texture2D*>(resource)->SubresourceCount()) refused = "subresource";
  } else {
    refused = "not a resource";
  }
  if (!refused) {
    if (resource->mapped(subresource)) {
      refused = "already mapped";
    } else if (usage == Usage::kDynamic) {
      const bool noOverwrite = mode == MapMode::kWriteNoOverwrite && IsBuffer(resource) &&
                               !(bind & kBindConstantBuffer);
      if (mode != MapMode::kWriteDiscard && !noOverwrite) refused = "mode for dynamic memory";
    } else if (usage == Usage::kStaging) {
      const bool read = mode == MapMode::kRead || mode == MapMode::kReadWrite;
      const bool write = mode == MapMode::kWrite || mode == MapMode::kReadWrite;
      if ((!read && !write) || (read && !(cpu & kCpuRead)) || (write && !(cpu & kCpuWrite)))
        refused = "mode for staging memory";
    } else {
      refused = "GPU-only memory";
    }
  }
  if (!refused) {
    if (IsBuffer(resource)) {
      auto* buffer = static_cast<Buffer*>(resource);
      out->data = buffer->bytes();
      out->rowPitch = out->depthPitch = buffer->desc().byteWidth;
      // What the caller writes reaches GL when a draw reads it.
      if (mode != MapMode::kRead)
        if (GlDevice* gl = device()->gl()) gl->BufferWritten(buffer, 0, buffer->desc().byteWidth);
    } else {
      Subresource& level = static_cast<Texture2D*>(resource)->Level(subresource);
      // The caller writes the bytes until Unmap, which marks them written again.
      if (mode != MapMode::kRead) detail::ContentWritten(level);
      out->data = level.bytes;
      out->rowPitch = level.rowPitch;
      out->depthPitch = static_cast<uint32_t>(level.size);
    }
    resource->mappedFlags_[subresource] = 1;
  }
  Log(device(), [&] { return Printf("Map %s sub=%u mode=%d%s%s", Name(resource).c_str(), subresource, static_cast<int>(mode),
                       refused ? " refused: " : "", refused ? refused : ""); });
  return refused ? kInvalidArg : kOk;
}

void Context::Unmap(Resource* resource, uint32_t subresource) {
  if (!IsBuffer(resource)) RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Unmap(resource, subresource);
  const bool was = resource && resource->mapped(subresource);
  if (was) resource->mappedFlags_[subresource] = 0;
  if (was && IsTexture(resource)) detail::ContentWritten(static_cast<Texture2D*>(resource)->Level(subresource));
  // A dynamic texture's new bytes go up to GL (staging textures stay in CPU memory).
  if (was && IsTexture(resource) && static_cast<Texture2D*>(resource)->desc().usage == Usage::kDynamic) {
    if (GlDevice* gl = device()->gl()) gl->TextureWritten(static_cast<Texture2D*>(resource), subresource, nullptr);
    detail::ContentBytesMatch(static_cast<Texture2D*>(resource)->Level(subresource));  // all of it went up
  }
  Log(device(), [&] { return Printf("Unmap %s sub=%u%s", Name(resource).c_str(), subresource, was ? "" : " refused: not mapped"); });
}

void Context::UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                uint32_t rowPitch, uint32_t depthPitch) {
  if (!IsBuffer(resource)) RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->UpdateSubresource(resource, subresource, box, data, rowPitch, depthPitch);
  const char* refused = nullptr;
  if (!data) {
    refused = "no data";
  } else if (IsBuffer(resource)) {
    auto* buffer = static_cast<Buffer*>(resource);
    const BufferDesc& d = buffer->desc();
    const uint32_t left = box ? box->left : 0;
    const uint32_t right = box ? box->right : d.byteWidth;
    if (d.usage != Usage::kDefault) refused = "not default memory";
    else if ((d.bindFlags & kBindConstantBuffer) && box) refused = "box on a constant buffer";
    else if (subresource != 0 || left >= right || right > d.byteWidth) refused = "range";
    else std::memcpy(buffer->bytes() + left, data, right - left);
    if (!refused)
      if (GlDevice* gl = device()->gl()) gl->BufferWritten(buffer, left, right);
  } else if (IsTexture(resource)) {
    auto* texture = static_cast<Texture2D*>(resource);
    const Texture2DDesc& d = texture->desc();
    if (d.usage != Usage::kDefault || (d.bindFlags & kBindDepthStencil)) {
      refused = "not default colour memory";
    } else if (subresource >= texture->SubresourceCount()) {
      refused = "subresource";
    } else {
      Subresource& level = texture->Level(subresource);
      const Box whole{0, 0, 0, level.width, level.height, 1};
      const Box b = box ? *box : whole;
      const bool blocks = FormatIsBlockCompressed(d.format);
      if (b.left >= b.right || b.top >= b.bottom || b.right > level.width || b.bottom > level.height ||
          (blocks && ((b.left | b.top) & 3))) {
        refused = "box";
      } else {
        const uint32_t rows = FormatRowCount(d.format, b.bottom - b.top);
        const uint32_t bytes = FormatRowBytes(d.format, b.right - b.left);
        const uint32_t x = blocks ? b.left / 4 * FormatElementBytes(d.format) : b.left * FormatElementBytes(d.format);
        const uint32_t y = blocks ? b.top / 4 : b.top;
        const uint32_t pitch = rowPitch ? rowPitch : bytes;
        for (uint32_t row = 0; row < rows && y + row < level.rowCount; ++row)
          std::memcpy(level.bytes + static_cast<size_t>(y + row) * level.rowPitch + x,
                      static_cast<const uint8_t*>(data) + static_cast<size_t>(row) * pitch,
                      std::min(bytes, level.rowPitch - x));
        // The box goes up as it is: the rest of the level matches only if it matched before.
        const bool matched = detail::ContentBytesCurrent(level) || (b.left == 0 && b.top == 0 &&
                                                                    b.right == level.width && b.bottom == level.height);
        detail::ContentWritten(level);
        if (matched) detail::ContentBytesMatch(level);
        if (GlDevice* gl = device()->gl()) gl->TextureWritten(texture, subresource, &b);
      }
    }
  } else {
    refused = "not a resource";
  }
  Log(device(), [&] { return Printf("UpdateSubresource %s sub=%u pitch=%u depth=%u%s%s", Name(resource).c_str(), subresource,
                       rowPitch, depthPitch, refused ? " refused: " : "", refused ? refused : ""); });
}

void Context::CopyResource(Resource* dest, Resource* source) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->CopyResource(dest, source);
  const char* refused = nullptr;
  if (!dest || !source || dest == source || dest->kind() != source->kind()) {
    refused = "resources";
  } else if (IsBuffer(dest)) {
    auto* d = static_cast<Buffer*>(dest);
    auto* s = static_cast<Buffer*>(source);
    if (d->desc().byteWidth != s->desc().byteWidth || d->desc().usage == Usage::kImmutable) refused = "shape";
    else if (d->mapped(0) || s->mapped(0)) refused = "mapped";
    else std::memcpy(d->bytes(), s->bytes(), d->desc().byteWidth);
    if (!refused)
      if (GlDevice* gl = device()->gl()) gl->BufferWritten(d, 0, d->desc().byteWidth);
  } else {
    auto* d = static_cast<Texture2D*>(dest);
    auto* s = static_cast<Texture2D*>(source);
    const Texture2DDesc& dd = d->desc();
    const Texture2DDesc& sd = s->desc();
    if (dd.width != sd.width || dd.height != sd.height || dd.mipLevels != sd.mipLevels ||
        dd.arraySize != sd.arraySize || dd.usage == Usage::kImmutable ||
        !(dd.format == sd.format || detail::SameFamily(dd.format, sd.format))) {
      refused = "shape";
    } else {
      for (uint32_t i = 0; i < d->SubresourceCount(); ++i)
        if (d->mapped(i) || s->mapped(i)) refused = "mapped";
      GlDevice* gl = device()->gl();
      if (!refused)
        for (uint32_t i = 0; i < d->SubresourceCount(); ++i) {
          // Between two textures in GL the bytes never pass through CPU memory.
          if (!gl || !GlDevice::InGl(d) || !GlDevice::InGl(s)) {
            std::memcpy(d->Level(i).bytes, s->Level(i).bytes, d->Level(i).size);
            detail::ContentCopied(d->Level(i), s->Level(i), ~0u);
            // From CPU memory every byte goes up; from GL the destination's are read back.
            if (!gl || !GlDevice::InGl(s)) detail::ContentBytesMatch(d->Level(i));
          } else {
            detail::ContentWritten(d->Level(i));
          }
          if (gl) gl->CopyTexture(d, i, 0, 0, s, i, nullptr);
        }
    }
  }
  Log(device(), [&] { return Printf("CopyResource %s <- %s%s%s", Name(dest).c_str(), Name(source).c_str(),
                       refused ? " refused: " : "", refused ? refused : ""); });
}

void Context::CopySubresourceRegion(Resource* dest, uint32_t destSubresource, uint32_t x, uint32_t y, uint32_t z,
                                    Resource* source, uint32_t sourceSubresource, const Box* box) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->CopySubresourceRegion(dest, destSubresource, x, y, z, source, sourceSubresource, box);
  const char* refused = nullptr;
  if (!dest || !source || dest->kind() != source->kind()) {
    refused = "resources";
  } else if (IsBuffer(dest)) {
    auto* d = static_cast<Buffer*>(dest);
    auto* s = static_cast<Buffer*>(source);
    const uint32_t left = box ? box->left : 0;
    const uint32_t right = box ? box->right : s->desc().byteWidth;
    if (left >= right || right > s->desc().byteWidth || x > d->desc().byteWidth ||
        right - left > d->desc().byteWidth - x || d->desc().usage == Usage::kImmutable)
      refused = "range";
    else
      std::memmove(d->bytes() + x, s->bytes() + left, right - left);
    if (!refused)
      if (GlDevice* gl = device()->gl()) gl->BufferWritten(d, x, x + (right - left));
  } else {
    auto* d = static_cast<Texture2D*>(dest);
    auto* s = static_cast<Texture2D*>(source);
    if (destSubresource >= d->SubresourceCount() || sourceSubresource >= s->SubresourceCount() || z != 0 ||
        d->desc().usage == Usage::kImmutable ||
        !(d->desc().format == s->desc().format || detail::SameFamily(d->desc().format, s->desc().format))) {
      refused = "subresources";
    } else {
      Subresource& dl = d->Level(destSubresource);
      const Subresource& sl = s->Level(sourceSubresource);
      const Box b = box ? *box : Box{0, 0, 0, sl.width, sl.height, 1};
      const Format format = d->desc().format;
      const bool blocks = FormatIsBlockCompressed(format);
      if (b.left >= b.right || b.top >= b.bottom || b.right > sl.width || b.bottom > sl.height ||
          x + (b.right - b.left) > dl.width || y + (b.bottom - b.top) > dl.height ||
          (blocks && ((b.left | b.top | x | y) & 3))) {
        refused = "box outside the textures";
      } else {
        const uint32_t unit = FormatElementBytes(format);
        const uint32_t scale = blocks ? 4 : 1;
        const uint32_t rows = FormatRowCount(format, b.bottom - b.top);
        const uint32_t bytes = FormatRowBytes(format, b.right - b.left);
        GlDevice* gl = device()->gl();
        // A whole level onto a level of its size that already holds its bytes: nothing to copy.
        const bool whole = x == 0 && y == 0 && b.left == 0 && b.top == 0 && b.right == sl.width && b.bottom == sl.height &&
                           dl.width == sl.width && dl.height == sl.height && dl.size == sl.size && &dl != &sl;
        const bool kept = !gl && whole && headless::FastPaths() && detail::ContentHolds(dl, sl, ~0u);
        if (kept) {
          // Left as it is, and so is what is known of it.
        } else if (!gl || !GlDevice::InGl(d) || !GlDevice::InGl(s)) {
          uint8_t* to = dl.bytes + static_cast<size_t>(y / scale) * dl.rowPitch + x / scale * unit;
          const uint8_t* from = sl.bytes + static_cast<size_t>(b.top / scale) * sl.rowPitch + b.left / scale * unit;
          if (&dl == &sl) {
            // Within one level the rows may overlap.
            for (uint32_t row = 0; row < rows; ++row)
              std::memmove(to + static_cast<size_t>(row) * dl.rowPitch, from + static_cast<size_t>(row) * sl.rowPitch,
                           bytes);
          } else {
            CopyRows(device()->rasterPool_, to, dl.rowPitch, from, sl.rowPitch, rows, bytes);
          }
        }
        // Bytes copied from CPU memory go up as they are: the rest of the level matches only if it
        // matched before.
        const bool matched = (!gl || !GlDevice::InGl(s)) && (whole || detail::ContentBytesCurrent(dl));
        if (kept) {
        } else if (whole && !gl) {
          detail::ContentCopied(dl, sl, ~0u);
        } else {
          detail::ContentWritten(dl);
        }
        if (!kept && matched) detail::ContentBytesMatch(dl);
        if (gl) gl->CopyTexture(d, destSubresource, x, y, s, sourceSubresource, &b);
      }
    }
  }
  Log(device(), [&] { return Printf("CopySubresourceRegion %s/%u at %u,%u <- %s/%u box=%s%s%s", Name(dest).c_str(),
                       destSubresource, x, y, Name(source).c_str(), sourceSubresource,
                       box ? Printf("%u,%u,%u,%u", box->left, box->top, box->right, box->bottom).c_str() : "all",
                       refused ? " refused: " : "", refused ? refused : ""); });
}

void Context::ClearRenderTargetView(RenderTargetView* view, const float color[4]) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->ClearRenderTargetView(view, color);
  bool written = false;
  GlDevice* gl = device()->gl();
  if (view && gl && GlDevice::InGl(view->texture())) {
    written = true;
    const Subresource& level = view->texture()->Level(view->desc().mipSlice);
    uint8_t pixel[16];
    uint32_t size = 0;
    const bool encoded = EncodeColor(view->desc().format, color, pixel, &size);
    // As on the reference device: every write to the level renews what is known of it, so a
    // level known to hold the colour everywhere holds it on the GL side too.
    if (!(encoded && headless::FastPaths() && detail::ContentKnownSolid(level, pixel, size))) {
      gl->ClearTarget(view, color);
      if (encoded) detail::ContentFilled(level, pixel, size);
      else detail::ContentWritten(level);
    }
  } else if (view) {
    Subresource& level = view->texture()->Level(view->desc().mipSlice);
    uint8_t pixel[16];
    uint32_t size = 0;
    if (EncodeColor(view->desc().format, color, pixel, &size)) {
      const size_t rowBytes = static_cast<size_t>(level.width) * size;
      // A target that already holds the colour everywhere is left as it is.
      if (rowBytes > 0 && rowBytes <= level.rowPitch &&
          !(headless::FastPaths() && detail::ContentKnownSolid(level, pixel, size))) {
        FillRows(device()->rasterPool_, level, rowBytes, pixel, size);
        detail::ContentFilled(level, pixel, size);
      }
      written = true;
    }
  }
  Log(device(), [&] { return Printf("ClearRenderTargetView %s color=%g,%g,%g,%g%s", Name(view).c_str(), color[0], color[1],
                       color[2], color[3], written ? "" : " refused"); });
}

namespace {

// The bytes of one depth pixel a clear sets, and which of them it sets (keep 0); the rest keep
// their value. Returns the pixel's size, 0 for a clear that sets nothing of the format.
uint32_t DepthClearBytes(Format format, uint32_t flags, float depth, uint8_t stencil, uint8_t set[8], uint8_t keep[8]) {
  const float d = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
  std::memset(set, 0, 8);
  std::memset(keep, 0, 8);
  if (format == Format::kD32FloatS8X24Uint) {
    std::memset(keep, 0xFF, 8);
    if (flags & kClearDepth) std::memcpy(set, &d, 4), std::memset(keep, 0, 4);
    if (flags & kClearStencil) set[4] = stencil, keep[4] = 0;
    return 8;
  }
  if (format == Format::kD24UnormS8Uint) {
    uint32_t word = 0, mask = 0xFFFFFFFFu;
    if (flags & kClearDepth) word |= detail::UnormDepth24(d), mask &= 0xFF000000u;
    if (flags & kClearStencil) word |= static_cast<uint32_t>(stencil) << 24, mask &= 0x00FFFFFFu;
    std::memcpy(set, &word, 4);
    std::memcpy(keep, &mask, 4);
    return 4;
  }
  if (format == Format::kD16Unorm && (flags & kClearDepth)) {
    const uint16_t v = static_cast<uint16_t>(d * 65535.0f + 0.5f);
    std::memcpy(set, &v, 2);
    return 2;
  }
  return 0;
}

// What a level holds after a clear of these bytes: `after` when it is known to hold one pixel
// everywhere (before and after), and whether the clear changes nothing of it.
struct DepthClearResult {
  bool solid = false;     // one pixel everywhere after the clear
  bool unchanged = false; // the level held that pixel already
  uint8_t after[8] = {};
};

DepthClearResult AfterDepthClear(const Subresource& level, const uint8_t set[8], const uint8_t keep[8], uint32_t size) {
  const SubresourceContent& c = level.content;
  DepthClearResult r;
  const bool solid = c.version != 0 && c.solidAt == c.version && c.solid;
  // Without one value everywhere, the bytes the clear keeps may still be known (the 3D path
  // wrote only the depth bytes since they were).
  const bool rest = !solid && c.version != 0 && c.restAt == c.version;
  bool whole = true, kept = true;
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t before = solid ? c.pixel[i] : rest ? c.rest[i] : 0;
    r.after[i] = static_cast<uint8_t>((before & keep[i]) | set[i]);
    whole = whole && keep[i] == 0;
    kept = kept && (keep[i] == 0 || (rest && i >= c.restFrom));
  }
  r.solid = solid || whole || kept;
  r.unchanged = solid && std::memcmp(r.after, c.pixel, size) == 0;
  return r;
}

}  // namespace

void Context::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->ClearDepthStencilView(view, flags, depth, stencil);
  GlDevice* gl = device()->gl();
  if (view && gl && GlDevice::InGl(view->texture())) {
    const Subresource& level = view->texture()->Level(view->desc().mipSlice);
    uint8_t set[8], keep[8];
    const uint32_t size = DepthClearBytes(view->desc().format, flags, depth, stencil, set, keep);
    const DepthClearResult after = size > 0 ? AfterDepthClear(level, set, keep, size) : DepthClearResult{};
    // A level known to hold the cleared pixel everywhere is left as it is, as on the reference device.
    if (!(size > 0 && after.unchanged && headless::FastPaths())) {
      gl->ClearDepth(view, flags, depth, stencil);
      if (size > 0 && after.solid) detail::ContentFilled(level, after.after, size);
      else detail::ContentWritten(level);
    }
  } else if (view) {
    Subresource& level = view->texture()->Level(view->desc().mipSlice);
    uint8_t set[8], keep[8];
    const uint32_t size = DepthClearBytes(view->desc().format, flags, depth, stencil, set, keep);
    const size_t rowBytes = static_cast<size_t>(level.width) * size;
    if (size > 0 && rowBytes > 0 && rowBytes <= level.rowPitch) {
      // A level known to hold one pixel everywhere holds one after the clear too: when it is
      // the same one, the clear changes nothing.
      const DepthClearResult after = AfterDepthClear(level, set, keep, size);
      if (!after.unchanged || !headless::FastPaths()) {
        MaskedFill(device()->rasterPool_, level, rowBytes, set, keep, size);
        if (after.solid) {
          detail::ContentFilled(level, after.after, size);
        } else {
          detail::ContentWritten(level);
          // Nothing was known of the bytes the clear kept (an upload wrote them): one look at the
          // level, the first time only, lets the next clears of a level nothing else writes be
          // skipped, and the 3D path's writes keep what it found of those bytes.
          if (headless::FastPaths() && level.content.restAt == 0 && !detail::ContentSolid(level, size)) {
            level.content.restAt = level.content.version;
            level.content.restFrom = size;
          }
        }
      }
    }
  }
  Log(device(), [&] { return Printf("ClearDepthStencilView %s flags=%u depth=%g stencil=%u", Name(view).c_str(), flags, depth,
                       stencil); });
}

void Context::Begin(Query* query) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Query(capfile::kBegin, query);
  if (!query) return;
  if (query->queryKind_ == QueryKind::kOcclusion && !query->begun_) ++activeOcclusion_;
  query->begun_ = true;
  query->ended_ = false;
  query->start_ = samples_;
  if (GlDevice* gl = device()->gl()) gl->Begin(query);
  Log(device(), [&] { return Printf("Begin %s", Name(query).c_str()); });
}

void Context::End(Query* query) {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Query(capfile::kQueryEnd, query);
  if (!query) return;
  // Event and timestamp queries need no Begin.
  if (query->queryKind_ == QueryKind::kOcclusion && !query->begun_) {
    Log(device(), [&] { return Printf("End %s refused: not begun", Name(query).c_str()); });
    return;
  }
  if (query->queryKind_ == QueryKind::kOcclusion && activeOcclusion_ > 0) --activeOcclusion_;
  query->begun_ = false;
  query->ended_ = true;
  query->result_ = query->queryKind_ == QueryKind::kOcclusion ? samples_ - query->start_ : samples_;
  if (GlDevice* gl = device()->gl()) gl->End(query);
  Log(device(), [&] { return Printf("End %s", Name(query).c_str()); });
}

Result Context::GetData(Query* query, void* out, uint32_t size, uint32_t) {
  RunHeldDraws();
  if (!query || !query->ended_) return kNotReady;
  if (GlDevice* gl = device()->gl()) {
    if (!out || size < (query->queryKind_ == QueryKind::kEvent ? 4u : 8u)) return kInvalidArg;
    uint64_t answer = 0;
    if (gl->GetData(query, &answer) != kOk) return kNotReady;
    if (query->queryKind_ == QueryKind::kEvent) {
      const int32_t done = 1;
      std::memcpy(out, &done, 4);
    } else {
      std::memcpy(out, &answer, 8);
    }
    return kOk;
  }
  if (query->queryKind_ == QueryKind::kEvent) {
    if (!out || size < 4) return kInvalidArg;
    const int32_t done = 1;
    std::memcpy(out, &done, 4);
    return kOk;
  }
  if (!out || size < 8) return kInvalidArg;
  std::memcpy(out, &query->result_, 8);
  return kOk;
}

void Context::Flush() {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Plain(capfile::kFlush);
  if (GlDevice* gl = device()->gl()) gl->Flush();
  Log(device(), "Flush");
}

void Context::ClearState() {
  RunHeldDraws();
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Plain(capfile::kClearState);
  Unbind();
  Log(device(), "ClearState");
}

}  // namespace hal::gpu
