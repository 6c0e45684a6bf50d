// A blurred picture's build and one draw at amount 0.5 of a 1920 x 1080 picture, rasterised by
// the reference device, each a whole frame, against the same blur done by plain C++ on as many
// threads as the raster pool has (the two half-size levels of five taps over a 2 x 2 mean, then
// the picture mixed half and half with level 1 filtered up). Raster threads share the work: the
// times are the wall clock's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "hal/gpu.h"
#include "hal/thread.h"

#include "libmisc/filesystem.h"
#include "party/canvas2d.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"
#include "ui/blurred_picture.h"

namespace {

class Rig {
 public:
  Rig() {
    FileSystemStart();
    KernelHarness::Options o = KernelHarness::WithTexMgr(textures_.get());
    o.width = 1920;
    o.height = 1080;
    GetSettings().anisotropic = 0;
    harness_ = std::make_unique<KernelHarness>(o);
    harness_->Start();
    std::vector<uint8_t> colour(1920 * 1080 * 3), alpha(colour.size(), 255);
    for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    source = CreateTex(textures_.get(), "capture", 1920, 1080, colour.data(), alpha.data(), 0);
    saved_ = GetCanvas2D();
    GetCanvas2D() = RendererCanvas2D(textures_.get(), nullptr);
  }
  ~Rig() {
    GetCanvas2D() = saved_;
    harness_->Stop();
    harness_.reset();
    FileSystemEnd();
  }
  template <typename F>
  void Frame(F draw) {
    RenderContext* k = harness_->kernel();
    MessagePump(k);
    SetState(k, SS_DMA_SET, 0, 0);
    SetState(k, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
    draw();
    SetState(k, SS_DMA_START, 0, 0);
    SetState(k, 34, 0, 0);
    EndFrame(k);
    FlushDrawCommands(k);
  }
  CTexMgr* textures() { return textures_.get(); }
  int32_t source = -1;

 private:
  std::unique_ptr<CTexMgr_Y> textures_ = std::make_unique<CTexMgr_Y>();
  std::unique_ptr<KernelHarness> harness_;
  Canvas2D saved_;
};

void BM_FullScreenSprite(benchmark::State& state) {
  Rig rig;
  for (auto _ : state)
    rig.Frame([&] { CanvasSprite(rig.source, 0, 0, 1920, 1080, 0, 0, 1, 1, 1.0f); });
}
BENCHMARK(BM_FullScreenSprite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurBuildAndDraw(benchmark::State& state) {
  Rig rig;
  BlurredPicture picture;
  BlurredPictureCreate(&picture, rig.textures(), rig.source);
  for (auto _ : state) {
    picture.built = 0;  // the levels are rendered again each frame
    rig.Frame([&] { BlurredPictureDraw(&picture, 0.5f, 0xFFFFFFu); });
  }
  BlurredPictureRelease(&picture);
}
BENCHMARK(BM_BlurBuildAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two parts of that frame apart: the levels' build alone, and the draw of built levels.
void BM_BlurBuildOnly(benchmark::State& state) {
  Rig rig;
  BlurredPicture picture;
  BlurredPictureCreate(&picture, rig.textures(), rig.source);
  for (auto _ : state) {
    picture.built = 0;
    rig.Frame([&] { BlurredPictureBuild(&picture); });
  }
  BlurredPictureRelease(&picture);
}
BENCHMARK(BM_BlurBuildOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurDrawOnly(benchmark::State& state) {
  Rig rig;
  BlurredPicture picture;
  BlurredPictureCreate(&picture, rig.textures(), rig.source);
  rig.Frame([&] { BlurredPictureBuild(&picture); });
  for (auto _ : state) rig.Frame([&] { BlurredPictureDraw(&picture, 0.5f, 0xFFFFFFu); });
  BlurredPictureRelease(&picture);
}
BENCHMARK(BM_BlurDrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blur in plain C++: RGB bytes per pixel, rows shared among the threads.
class PlainBlur {
 public:
  PlainBlur() : threads_(std::clamp(hal::UsableProcessorCount(), 1, 4)) {
    source_.resize(size_t{kW} * kH * 3);
    for (size_t i = 0; i < source_.size(); ++i) source_[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    level1_.resize(size_t{kW / 2} * (kH / 2) * 3);
    level2_.resize(size_t{kW / 4} * (kH / 4) * 3);
    out_.resize(source_.size());
  }
  void Frame() {
    Rows(kH / 2, [&](int32_t y) { Level(source_.data(), kW, kH, level1_.data(), y); });
    Rows(kH / 4, [&](int32_t y) { Level(level1_.data(), kW / 2, kH / 2, level2_.data(), y); });
    Rows(kH, [&](int32_t y) { Mix(y); });
  }
  int64_t PixelsPerFrame() const { return int64_t{kW} * kH + int64_t{kW / 2} * (kH / 2) + int64_t{kW / 4} * (kH / 4); }
  const uint8_t* Out() const { return out_.data(); }

 private:
  static constexpr int32_t kW = 1920, kH = 1080;

  template <typename F>
  void Rows(int32_t rows, F row) {
    std::vector<std::thread> pool;
    for (int32_t t = 1; t < threads_; ++t)
      pool.emplace_back([&, t] {
        for (int32_t y = rows * t / threads_; y < rows * (t + 1) / threads_; ++y) row(y);
      });
    for (int32_t y = 0; y < rows / threads_; ++y) row(y);
    for (std::thread& th : pool) th.join();
  }
  // Row y of the half-size level: five taps (the pixel and its four neighbours, clamped at the
  // edges) of the 2 x 2 mean, in integers.
  static void Level(const uint8_t* in, int32_t w, int32_t h, uint8_t* out, int32_t y) {
    const int32_t ow = w / 2, oh = h / 2;
    const size_t stride = static_cast<size_t>(w) * 3;
    auto rowOf = [&](int32_t yy) { return in + static_cast<size_t>(2 * std::clamp(yy, 0, oh - 1)) * stride; };
    const uint8_t* rows[3] = {rowOf(y - 1), rowOf(y), rowOf(y + 1)};
    uint8_t* o = out + static_cast<size_t>(y) * ow * 3;
    for (int32_t x = 0; x < ow; ++x) {
      const size_t l = static_cast<size_t>(std::max(x - 1, 0)) * 6, m = static_cast<size_t>(x) * 6,
                   r = static_cast<size_t>(std::min(x + 1, ow - 1)) * 6;
      for (int32_t c = 0; c < 3; ++c) {
        auto quad = [&](const uint8_t* row, size_t at) {
          return uint32_t{row[at + c]} + row[at + 3 + c] + row[at + stride + c] + row[at + stride + 3 + c];
        };
        const uint32_t sum = quad(rows[1], m) + quad(rows[0], m) + quad(rows[2], m) + quad(rows[1], l) + quad(rows[1], r);
        o[x * 3 + c] = static_cast<uint8_t>((sum + 10) / 20);
      }
    }
  }
  // Row y of the picture: half the source, half level 1 filtered up (weights 3/4 and 1/4 at
  // twice the size, edges clamped), in integers.
  void Mix(int32_t y) {
    const int32_t lw = kW / 2, lh = kH / 2;
    const int32_t ny = (y & 1) ? std::min(y / 2 + 1, lh - 1) : std::max(y / 2 - 1, 0);
    const uint8_t* near = level1_.data() + static_cast<size_t>(y / 2) * lw * 3;
    const uint8_t* far = level1_.data() + static_cast<size_t>(ny) * lw * 3;
    const uint8_t* src = source_.data() + static_cast<size_t>(y) * kW * 3;
    uint8_t* o = out_.data() + static_cast<size_t>(y) * kW * 3;
    for (int32_t x = 0; x < kW; ++x) {
      const int32_t cx = x / 2, fx = (x & 1) ? std::min(cx + 1, lw - 1) : std::max(cx - 1, 0);
      for (int32_t c = 0; c < 3; ++c) {
        const uint32_t up = 9u * near[cx * 3 + c] + 3u * near[fx * 3 + c] + 3u * far[cx * 3 + c] + far[fx * 3 + c];
        o[x * 3 + c] = static_cast<uint8_t>((8u * src[x * 3 + c] + up + 16u) / 32u);
      }
    }
  }

  int32_t threads_;
  std::vector<uint8_t> source_, level1_, level2_, out_;
};

void BM_PlainBlurBuildAndDraw(benchmark::State& state) {
  PlainBlur blur;
  for (auto _ : state) {
    blur.Frame();
    benchmark::DoNotOptimize(blur.Out());
    benchmark::ClobberMemory();
  }
  state.counters["px/frame"] = static_cast<double>(blur.PixelsPerFrame());
}
BENCHMARK(BM_PlainBlurBuildAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
