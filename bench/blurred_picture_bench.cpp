// A blurred picture's build and one draw at amount 0.5 of a 1920 x 1080 picture, rasterised by
// the reference device, against one full-screen sprite of the same texture, each a whole frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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
BENCHMARK(BM_FullScreenSprite)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_BlurBuildAndDraw)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_BlurBuildOnly)->Unit(benchmark::kMillisecond);

void BM_BlurDrawOnly(benchmark::State& state) {
  Rig rig;
  BlurredPicture picture;
  BlurredPictureCreate(&picture, rig.textures(), rig.source);
  rig.Frame([&] { BlurredPictureBuild(&picture); });
  for (auto _ : state) rig.Frame([&] { BlurredPictureDraw(&picture, 0.5f, 0xFFFFFFu); });
  BlurredPictureRelease(&picture);
}
BENCHMARK(BM_BlurDrawOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
