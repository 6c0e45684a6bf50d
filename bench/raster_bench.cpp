// The reference device's software rasteriser on a 1280 x 720 target, per pixel drawn: full-screen
// layers copied one to one, the same layers scaled, glyph-sized quads drawn at twice their size,
// and the target and depth clears beside memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"

namespace gpu = hal::gpu;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

struct Vertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};

struct Quad {
  float x0, y0, x1, y1;  // pixels
  float u0, v0, u1, v1;
  uint8_t grey = 255;
};

enum class Blend { kOpaque, kAlpha };

class Scene {
 public:
  Scene(uint32_t texWidth, uint32_t texHeight, bool translucent, gpu::Filter filter, Blend blendKind,
        const std::vector<Quad>& quads) {
    gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_);
    gpu::Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    device_->CreateTexture2D(desc, nullptr, &target_);
    device_->CreateRenderTargetView(target_, nullptr, &view_);
    std::vector<uint32_t> texels(static_cast<size_t>(texWidth) * texHeight);
    for (uint32_t i = 0; i < texels.size(); ++i) {
      const uint32_t rgb = (i * 2654435761u) & 0x00FFFFFFu;
      // Translucent layers hold every alpha from 0 to 255.
      texels[i] = rgb | (translucent ? ((i * 40503u) & 0xFF) << 24 : 0xFF000000u);
    }
    desc.width = texWidth;
    desc.height = texHeight;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels.data(), texWidth * 4, 0};
    device_->CreateTexture2D(desc, &data, &texture_);
    device_->CreateShaderResourceView(texture_, nullptr, &srv_);
    gpu::SamplerDesc sampler;
    sampler.filter = filter;
    device_->CreateSamplerState(sampler, &sampler_);
    gpu::BlendDesc blend;
    const bool alpha = blendKind == Blend::kAlpha;
    // As the renderer's blend modes 4 (opaque) and 0 (alpha), colour channels written.
    blend.target[0] = {true,
                       alpha ? gpu::BlendFactor::kSrcAlpha : gpu::BlendFactor::kOne,
                       alpha ? gpu::BlendFactor::kInvSrcAlpha : gpu::BlendFactor::kZero,
                       gpu::BlendOp::kAdd,
                       gpu::BlendFactor::kOne,
                       gpu::BlendFactor::kZero,
                       gpu::BlendOp::kAdd,
                       gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
    device_->CreateBlendState(blend, &blend_);
    std::vector<Vertex> vertices;
    for (const Quad& q : quads) {
      const float l = q.x0 / kWidth * 2 - 1, r = q.x1 / kWidth * 2 - 1;
      const float t = 1 - q.y0 / kHeight * 2, b = 1 - q.y1 / kHeight * 2;
      const uint8_t c = q.grey;
      const Vertex quad[6] = {{q.u0, q.v0, c, c, c, 255, l, t, 0}, {q.u1, q.v0, c, c, c, 255, r, t, 0},
                              {q.u1, q.v1, c, c, c, 255, r, b, 0}, {q.u0, q.v0, c, c, c, 255, l, t, 0},
                              {q.u1, q.v1, c, c, c, 255, r, b, 0}, {q.u0, q.v1, c, c, c, 255, l, b, 0}};
      vertices.insert(vertices.end(), quad, quad + 6);
      pixels_ += static_cast<int64_t>((q.x1 - q.x0) * (q.y1 - q.y0));
    }
    count_ = static_cast<uint32_t>(vertices.size());
    const gpu::BufferDesc vb{static_cast<uint32_t>(vertices.size() * sizeof(Vertex)), gpu::Usage::kDefault,
                             gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData vdata{vertices.data(), 0, 0};
    device_->CreateBuffer(vb, &vdata, &buffer_);
    context_->SetRenderTargets(1, &view_, nullptr);
    const gpu::Viewport viewport{0, 0, kWidth, kHeight, 0, 1};
    context_->SetViewports(1, &viewport);
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &buffer_, &stride, &offset);
    context_->SetTopology(gpu::Topology::kTriangleList);
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv_);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler_);
    const float factor[4] = {0, 0, 0, 0};
    context_->SetBlendState(blend_, factor, 0xFFFFFFFFu);
    context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    // The device keeps no call log here: the log is not what is measured.
    device_->ClearLog();
  }
  ~Scene() {
    context_->ClearState();
    for (gpu::Object* o : std::initializer_list<gpu::Object*>{buffer_, blend_, sampler_, srv_, texture_, view_, target_})
      o->Release();
    context_->Release();
    device_->Release();
  }
  void Draw() {
    context_->Draw(count_, 0);
    device_->ClearLog();
  }
  const uint8_t* Pixels() const { return target_->Level(0).bytes; }
  int64_t pixels() const { return pixels_; }

 private:
  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::Texture2D* texture_ = nullptr;
  gpu::ShaderResourceView* srv_ = nullptr;
  gpu::SamplerState* sampler_ = nullptr;
  gpu::BlendState* blend_ = nullptr;
  gpu::Buffer* buffer_ = nullptr;
  uint32_t count_ = 0;
  int64_t pixels_ = 0;
};

void Run(benchmark::State& state, Scene& scene) {
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(state.iterations() * scene.pixels()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Quad kScreen{0, 0, kWidth, kHeight, 0, 0, 1, 1};

// A full-screen layer from a texture of the target's size: one texel per pixel.
void BM_OneToOneOpaque(benchmark::State& state) {
  Scene scene(kWidth, kHeight, false, gpu::Filter::kPoint, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_OneToOneOpaque);

void BM_OneToOneBlended(benchmark::State& state) {
  Scene scene(kWidth, kHeight, true, gpu::Filter::kLinear, Blend::kAlpha, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_OneToOneBlended);

// A full-screen layer from a 1000 x 600 texture, filtered.
void BM_ScaledOpaque(benchmark::State& state) {
  Scene scene(1000, 600, false, gpu::Filter::kLinear, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledOpaque);

void BM_ScaledOpaquePoint(benchmark::State& state) {
  Scene scene(1000, 600, false, gpu::Filter::kPoint, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledOpaquePoint);

void BM_ScaledBlended(benchmark::State& state) {
  Scene scene(1000, 600, true, gpu::Filter::kLinear, Blend::kAlpha, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledBlended);

// 16 x 16 cells of a 256 x 256 glyph sheet drawn as 32 x 32 tinted quads over the whole screen.
void BM_GlyphsAt2x(benchmark::State& state) {
  std::vector<Quad> quads;
  int k = 0;
  for (uint32_t y = 0; y + 32 <= kHeight; y += 32)
    for (uint32_t x = 0; x + 32 <= kWidth; x += 32, ++k) {
      const float u = static_cast<float>(k % 16) / 16, v = static_cast<float>(k / 16 % 16) / 16;
      quads.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 32),
                       static_cast<float>(y + 32), u, v, u + 1.0f / 16, v + 1.0f / 16, 200});
    }
  Scene scene(256, 256, true, gpu::Filter::kLinear, Blend::kAlpha, quads);
  Run(state, scene);
}
BENCHMARK(BM_GlyphsAt2x);

// Clears, per pixel, beside memset of the same bytes.
struct Targets {
  Targets() {
    gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context);
    gpu::Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    device->CreateTexture2D(desc, nullptr, &colour);
    device->CreateRenderTargetView(colour, nullptr, &view);
    desc.format = gpu::Format::kD32FloatS8X24Uint;
    desc.bindFlags = gpu::kBindDepthStencil;
    device->CreateTexture2D(desc, nullptr, &depth);
    device->CreateDepthStencilView(depth, nullptr, &depthView);
    device->ClearLog();
  }
  ~Targets() {
    for (gpu::Object* o : std::initializer_list<gpu::Object*>{depthView, depth, view, colour}) o->Release();
    context->Release();
    device->Release();
  }
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  gpu::Texture2D* colour = nullptr;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* depth = nullptr;
  gpu::DepthStencilView* depthView = nullptr;
};

void PerPixel(benchmark::State& state) {
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ClearTarget(benchmark::State& state) {
  Targets t;
  const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  for (auto _ : state) {
    t.context->ClearRenderTargetView(t.view, colour);
    t.device->ClearLog();
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_ClearTarget);

void BM_MemsetTarget(benchmark::State& state) {
  Targets t;
  gpu::Subresource& level = t.colour->Level(0);
  for (auto _ : state) {
    std::memset(level.bytes, 0x33, static_cast<size_t>(level.rowPitch) * level.rowCount);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_MemsetTarget);

void BM_ClearDepth(benchmark::State& state) {
  Targets t;
  for (auto _ : state) {
    t.context->ClearDepthStencilView(t.depthView, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 0);
    t.device->ClearLog();
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_ClearDepth);

void BM_MemsetDepth(benchmark::State& state) {
  Targets t;
  gpu::Subresource& level = t.depth->Level(0);
  for (auto _ : state) {
    std::memset(level.bytes, 0x33, static_cast<size_t>(level.rowPitch) * level.rowCount);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_MemsetDepth);

}  // namespace

BENCHMARK_MAIN();
