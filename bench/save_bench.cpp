// A save runs inside one frame step: the check-word pass over a game save beside memcpy of the
// same buffer, and one thumbnail of a 1920 x 1080 capture including its PNG.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/save_files.h"
#include "game/save_thumbnail.h"

namespace {

std::vector<uint8_t> SaveBuffer() {
  std::vector<uint8_t> buffer(kSaveBufferSize);
  uint32_t seed = 7;
  for (uint8_t& b : buffer) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return buffer;
}

void BM_SaveCheckWords(benchmark::State& state) {
  const std::vector<uint8_t> buffer = SaveBuffer();
  for (auto _ : state) {
    uint32_t a = 0;
    uint32_t b = 0;
    ComputeSaveCheckWords(buffer.data(), kSaveBufferSize, &a, &b);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSaveBufferSize);
}
BENCHMARK(BM_SaveCheckWords);

// The reference: a plain copy of the same buffer.
void BM_SaveBufferMemcpy(benchmark::State& state) {
  const std::vector<uint8_t> buffer = SaveBuffer();
  std::vector<uint8_t> copy(kSaveBufferSize);
  for (auto _ : state) {
    std::memcpy(copy.data(), buffer.data(), kSaveBufferSize);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSaveBufferSize);
}
BENCHMARK(BM_SaveBufferMemcpy);

// A game scene's worth of detail: gradients and noise, so deflate has real work.
struct Screen {
  std::vector<uint32_t> argb = std::vector<uint32_t>(1920 * 1080);
  Screen() {
    uint32_t seed = 99;
    for (int32_t y = 0; y < 1080; ++y)
      for (int32_t x = 0; x < 1920; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t noise = (seed >> 28) & 0xF;
        argb[static_cast<size_t>(y) * 1920 + x] =
            0xFF000000u | ((x / 8 + noise) & 0xFF) << 16 | ((y / 5 + noise) & 0xFF) << 8 | ((x + y) / 12 & 0xFF);
      }
  }
};

// What the thumbnail does once the capture is read back: the box filter and the PNG.
void BM_SaveThumbnail1080p(benchmark::State& state) {
  Screen screen;
  const SaveCapturePixels capture{screen.argb.data(), 1920, 1080, 1920};
  std::vector<uint8_t> pixels(kThumbPixelBytes);
  std::vector<uint8_t> out(kThumbOutSize);
  int32_t length = 0;
  for (auto _ : state) {
    FilterSaveThumbnail(capture, pixels.data());
    PngWriter writer;
    length = WritePngThumbnail(&writer, pixels.data(), out.data());
    benchmark::DoNotOptimize(length);
  }
  state.counters["png_bytes"] = length;
}
BENCHMARK(BM_SaveThumbnail1080p)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
