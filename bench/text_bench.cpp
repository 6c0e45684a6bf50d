// One 40-glyph line of text through the font renderer on a window-less reference-device kernel,
// in lines per second: drawn from the page cache (a hit), drawn with every page evicted first
// (a miss that rasterises both runs), and measured. The miss is the reference; a hit should
// cost at most a tenth of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libmisc/filesystem.h"
#include "platform/settings.h"
#include "render/text/font_renderer.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "writers/itf_writer.h"
#include "support/kernel_harness.h"
#include "support/temp_dir.h"

namespace {

constexpr uint16_t kGlyphSize = 24;
constexpr char kLine[] = "The quick brown fox jumps over a lazy do";
static_assert(sizeof(kLine) - 1 == 40);
constexpr int32_t kDrawsPerFrame = 64;

KernelHarness::Options Options(CTexMgr* mgr) {
  KernelHarness::Options o = KernelHarness::WithTexMgr(mgr);
  o.width = 640;
  o.height = 360;
  return o;
}

// The printable ASCII glyphs and the square, 8 pixels wide with an uneven coverage.
itf::Bytes BenchFont() {
  std::vector<itf::Glyph> glyphs;
  for (uint32_t code = 0x20; code < 0x7F; ++code) {
    itf::Glyph g = itf::Solid(code, code == ' ' ? 0 : 8, code == ' ' ? 0 : 16, 4, 1, 9);
    for (size_t i = 0; i < g.coverage.size(); ++i) g.coverage[i] = static_cast<uint8_t>((i * 7 + code) & 15);
    glyphs.push_back(g);
  }
  glyphs.push_back(itf::Solid(0x25A0, 10, 10, 6, 1, 12));
  return itf::Font(glyphs, kGlyphSize);
}

struct World {
  std::unique_ptr<CTexMgr_Y> textures = std::make_unique<CTexMgr_Y>();
  KernelHarness harness{Options(textures.get())};
  TempDir dir{"TextBench"};
  FontRenderer font;
  int32_t drawsInFrame = 0;

  World() {
    GetSettings().anisotropic = 0;
    harness.Start();
    FileSystemStart();
    const std::string path = dir.Write("font.itf", BenchFont());
    InitFontRenderer(&font, harness.kernel(), nullptr, nullptr);
    font.currentFont = LoadFont(&font, path.c_str());
    OpenFrame();
  }
  ~World() {
    CloseFrame();
    ReleaseFontRenderer(&font);
    FileSystemEnd();
  }
  RenderContext* kernel() { return harness.kernel(); }
  void OpenFrame() {
    MessagePump(kernel());
    SetState(kernel(), SS_DMA_SET, 0, 0);
    drawsInFrame = 0;
  }
  // Executes the recorded draws; the flush puts the pages two frames back, so all are idle.
  void CloseFrame() {
    SetState(kernel(), SS_DMA_START, 0, 0);
    SetState(kernel(), 34, 0, 0);
    EndFrame(kernel());
    FlushDrawCommands(kernel());
  }
  void NextFrameWhenFull() {
    if (++drawsInFrame < kDrawsPerFrame) return;
    CloseFrame();
    OpenFrame();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

void BM_DrawLineCached(benchmark::State& state) {
  World& w = GetWorld();
  if (w.font.currentFont < 0) {
    state.SkipWithError("font not loaded");
    return;
  }
  DrawFontText(&w.font, 10, 100, kLine, 0xFFFFFF, 0, 1, 24, 1, 0, nullptr);  // fills the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawFontText(&w.font, 10, 100, kLine, 0xFFFFFF, 0, 1, 24, 1, 0, nullptr));
    state.PauseTiming();
    w.NextFrameWhenFull();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DrawLineUncached(benchmark::State& state) {
  World& w = GetWorld();
  if (w.font.currentFont < 0) {
    state.SkipWithError("font not loaded");
    return;
  }
  int64_t rasterised = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.NextFrameWhenFull();
    // Evict every page: no key matches, the least recently used idle page is taken.
    for (int32_t p = 0; p < w.font.pageCount; ++p) std::memset(w.font.pages[p].key, 0, sizeof(w.font.pages[p].key));
    state.ResumeTiming();
    benchmark::DoNotOptimize(DrawFontText(&w.font, 10, 100, kLine, 0xFFFFFF, 0, 1, 24, 1, 0, nullptr));
  }
  for (int32_t p = 0; p < w.font.pageCount; ++p) rasterised += w.font.pages[p].key[0] != 0 || w.font.pages[p].key[1] != 0;
  state.SetItemsProcessed(state.iterations());
  state.counters["pages_holding_runs"] = static_cast<double>(rasterised);
}

void BM_MeasureLine(benchmark::State& state) {
  World& w = GetWorld();
  for (auto _ : state) benchmark::DoNotOptimize(MeasureTextWidth(&w.font, kLine, 24, 1));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DrawLineUncached)->UseRealTime();
BENCHMARK(BM_DrawLineCached)->UseRealTime();
BENCHMARK(BM_MeasureLine)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
