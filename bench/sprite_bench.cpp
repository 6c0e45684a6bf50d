// Sprites per second drawn by the reference device's software rasteriser on a 1920 x 1080
// target: 64 x 64 opaque point-sampled sprites and alpha-blended linear-sampled ones, against a
// plain row-copy blit of the same rectangles from the same texture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "quad_scene.h"

namespace gpu = hal::gpu;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kSprite = 64;
constexpr int32_t kPerDraw = 256;

// Sprite k's top-left corner: a grid over the screen, not aligned to 64.
void Corner(int32_t k, uint32_t* x, uint32_t* y) {
  *x = static_cast<uint32_t>(k * 97) % (kWidth - kSprite);
  *y = static_cast<uint32_t>(k * 61) % (kHeight - kSprite);
}

std::vector<uint32_t> SpriteTexels(bool blended) {
  std::vector<uint32_t> texels(kSprite * kSprite);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = (i * 2654435761u) | (blended ? 0x80000000u : 0xFF000000u);
  return texels;
}

std::vector<benchscene::Quad> SpriteQuads() {
  std::vector<benchscene::Quad> quads;
  for (int32_t k = 0; k < kPerDraw; ++k) {
    uint32_t x, y;
    Corner(k, &x, &y);
    quads.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + kSprite),
                     static_cast<float>(y + kSprite), 0, 0, 1, 1});
  }
  return quads;
}

// kPerDraw sprites of one texture in one draw: opaque and point-sampled, or alpha-blended and
// linear-sampled.
class Scene : public benchscene::QuadScene {
 public:
  explicit Scene(bool blended)
      : QuadScene(kWidth, kHeight, kSprite, kSprite, SpriteTexels(blended),
                  blended ? gpu::Filter::kLinear : gpu::Filter::kPoint,
                  blended ? benchscene::Blend::kAlpha : benchscene::Blend::kOpaque, SpriteQuads()),
        texels_(SpriteTexels(blended)) {}

  // The reference: each rectangle copied row by row from the texture.
  void Blit() {
    gpu::Subresource& level = Target();
    for (int32_t k = 0; k < kPerDraw; ++k) {
      uint32_t x, y;
      Corner(k, &x, &y);
      for (uint32_t row = 0; row < kSprite; ++row)
        std::memcpy(level.bytes + static_cast<size_t>(y + row) * level.rowPitch + x * 4,
                    texels_.data() + row * kSprite, kSprite * 4);
    }
  }

 private:
  std::vector<uint32_t> texels_;
};

void BM_BlitRows(benchmark::State& state) {
  Scene scene(false);
  for (auto _ : state) {
    scene.Blit();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPerDraw);
}
BENCHMARK(BM_BlitRows)->UseRealTime();

// Raster threads share a draw's pixels: the time is the wall clock's, and the counter the share
// of covered pixels each draw wrote (none left as found).
void DrawSprites(benchmark::State& state, bool blended) {
  Scene scene(blended);
  gpu::headless::SetRasterCounting(scene.device(), true);
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  const gpu::headless::RasterCounts counts = gpu::headless::ReadRasterCounts(scene.device());
  gpu::headless::SetRasterCounting(scene.device(), false);
  state.SetItemsProcessed(state.iterations() * kPerDraw);
  const double covered = static_cast<double>(counts.pixels2d);
  const double skipped = static_cast<double>(counts.path2d[static_cast<int>(gpu::headless::Path2D::kUnchanged)]);
  state.counters["written"] = covered > 0 ? (covered - skipped) / covered : 0.0;
}

void BM_OpaquePointSprites(benchmark::State& state) { DrawSprites(state, false); }
BENCHMARK(BM_OpaquePointSprites)->UseRealTime();

void BM_BlendedLinearSprites(benchmark::State& state) { DrawSprites(state, true); }
BENCHMARK(BM_BlendedLinearSprites)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
