// The reference device's software rasteriser on a 1280 x 720 target, per pixel drawn: full-screen
// layers copied one to one, the same layers scaled, glyph-sized quads drawn at twice their size,
// and the target and depth clears beside memset of the same bytes. Draws are timed on the clock:
// large triangles are drawn on several threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "quad_scene.h"

namespace gpu = hal::gpu;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

using benchscene::Blend;
using benchscene::Quad;

// A layer over the whole target from a texture of texWidth x texHeight whose colours vary texel
// by texel; translucent layers hold every alpha from 0 to 255.
class Scene : public benchscene::QuadScene {
 public:
  Scene(uint32_t texWidth, uint32_t texHeight, bool translucent, gpu::Filter filter, Blend blend,
        const std::vector<Quad>& quads)
      : QuadScene(kWidth, kHeight, texWidth, texHeight, Texels(texWidth, texHeight, translucent), filter, blend, quads) {}

 private:
  static std::vector<uint32_t> Texels(uint32_t width, uint32_t height, bool translucent) {
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    for (uint32_t i = 0; i < texels.size(); ++i) {
      const uint32_t rgb = (i * 2654435761u) & 0x00FFFFFFu;
      texels[i] = rgb | (translucent ? ((i * 40503u) & 0xFF) << 24 : 0xFF000000u);
    }
    return texels;
  }
};

void Run(benchmark::State& state, Scene& scene) {
  gpu::headless::SetRasterCounting(scene.device(), true);
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  const gpu::headless::RasterCounts counts = gpu::headless::ReadRasterCounts(scene.device());
  gpu::headless::SetRasterCounting(scene.device(), false);
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(state.iterations() * scene.pixels()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The share of the pixels each draw covers that it wrote (1: none found already in place).
  const double covered = static_cast<double>(state.iterations() * scene.pixels());
  const double skipped = static_cast<double>(counts.path2d[static_cast<int>(gpu::headless::Path2D::kUnchanged)]);
  state.counters["written"] = covered > 0 ? (covered - skipped) / covered : 0.0;
}

const Quad kScreen{0, 0, kWidth, kHeight, 0, 0, 1, 1};

// A scene made while this is alive draws on the calling thread alone.
struct OneThread {
  OneThread() { gpu::DefaultDeviceOptions().rasterThreads = 1; }
  ~OneThread() { gpu::ResetDefaultDeviceOptions(); }
};

// A full-screen layer from a texture of the target's size: one texel per pixel.
void BM_OneToOneOpaque(benchmark::State& state) {
  Scene scene(kWidth, kHeight, false, gpu::Filter::kPoint, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_OneToOneOpaque)->UseRealTime();

void BM_OneToOneOpaqueOneThread(benchmark::State& state) {
  const OneThread one;
  Scene scene(kWidth, kHeight, false, gpu::Filter::kPoint, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_OneToOneOpaqueOneThread)->UseRealTime();

void BM_OneToOneBlended(benchmark::State& state) {
  Scene scene(kWidth, kHeight, true, gpu::Filter::kLinear, Blend::kAlpha, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_OneToOneBlended)->UseRealTime();

void BM_OneToOneBlendedOneThread(benchmark::State& state) {
  const OneThread one;
  Scene scene(kWidth, kHeight, true, gpu::Filter::kLinear, Blend::kAlpha, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_OneToOneBlendedOneThread)->UseRealTime();

// A full-screen layer from a 1000 x 600 texture, filtered.
void BM_ScaledOpaque(benchmark::State& state) {
  Scene scene(1000, 600, false, gpu::Filter::kLinear, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledOpaque)->UseRealTime();

void BM_ScaledOpaqueOneThread(benchmark::State& state) {
  const OneThread one;
  Scene scene(1000, 600, false, gpu::Filter::kLinear, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledOpaqueOneThread)->UseRealTime();

void BM_ScaledOpaquePoint(benchmark::State& state) {
  Scene scene(1000, 600, false, gpu::Filter::kPoint, Blend::kOpaque, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledOpaquePoint)->UseRealTime();

void BM_ScaledBlended(benchmark::State& state) {
  Scene scene(1000, 600, true, gpu::Filter::kLinear, Blend::kAlpha, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledBlended)->UseRealTime();

void BM_ScaledBlendedOneThread(benchmark::State& state) {
  const OneThread one;
  Scene scene(1000, 600, true, gpu::Filter::kLinear, Blend::kAlpha, {kScreen});
  Run(state, scene);
}
BENCHMARK(BM_ScaledBlendedOneThread)->UseRealTime();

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
BENCHMARK(BM_GlyphsAt2x)->UseRealTime();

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

// Clears take turns between two values: a clear to what the target already holds everywhere
// is skipped, and that skip is not what is measured. The counter is the share of clears that
// changed the target's last pixel (the one a clear reaches last).
void BM_ClearTarget(benchmark::State& state) {
  Targets t;
  const float colours[2][4] = {{0.1f, 0.2f, 0.3f, 1.0f}, {0.3f, 0.2f, 0.1f, 1.0f}};
  int64_t found = 0;
  int turn = 0;
  const gpu::Subresource& level = t.colour->Level(0);
  const uint8_t* lastPixel = level.bytes + static_cast<size_t>(level.rowPitch) * (kHeight - 1) + (kWidth - 1) * 4;
  uint32_t before;
  std::memcpy(&before, lastPixel, 4);
  for (auto _ : state) {
    t.context->ClearRenderTargetView(t.view, colours[turn]);
    t.device->ClearLog();
    benchmark::ClobberMemory();
    uint32_t now;
    std::memcpy(&now, lastPixel, 4);
    found += now != before;
    before = now;
    turn ^= 1;
  }
  PerPixel(state);
  state.counters["written"] = state.iterations() ? static_cast<double>(found) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_ClearTarget)->UseRealTime();

void BM_MemsetTarget(benchmark::State& state) {
  Targets t;
  gpu::Subresource& level = t.colour->Level(0);
  for (auto _ : state) {
    std::memset(level.bytes, 0x33, static_cast<size_t>(level.rowPitch) * level.rowCount);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_MemsetTarget)->UseRealTime();

void BM_ClearDepth(benchmark::State& state) {
  Targets t;
  const float depths[2] = {1.0f, 0.5f};
  int64_t found = 0;
  int turn = 0;
  const gpu::Subresource& level = t.depth->Level(0);
  for (auto _ : state) {
    t.context->ClearDepthStencilView(t.depthView, gpu::kClearDepth | gpu::kClearStencil, depths[turn], 0);
    t.device->ClearLog();
    benchmark::ClobberMemory();
    float last;
    std::memcpy(&last, level.bytes + static_cast<size_t>(level.rowPitch) * (kHeight - 1) + (kWidth - 1) * 8, sizeof last);
    found += last == depths[turn];
    turn ^= 1;
  }
  PerPixel(state);
  state.counters["written"] = state.iterations() ? static_cast<double>(found) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_ClearDepth)->UseRealTime();

void BM_MemsetDepth(benchmark::State& state) {
  Targets t;
  gpu::Subresource& level = t.depth->Level(0);
  for (auto _ : state) {
    std::memset(level.bytes, 0x33, static_cast<size_t>(level.rowPitch) * level.rowCount);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_MemsetDepth)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
