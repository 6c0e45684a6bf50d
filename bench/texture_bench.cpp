// Loading a 2048 x 2048 32-bit .itp texture from memory (linear, each stored order, packed)
// through the texture manager on the reference device, measured in bytes of pixels produced.
// References: memcpy of the same bytes, and libpng decoding the same picture stored as PNG.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "hal/image.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "support/cpu_textures.h"
#include "writers/itp_writer.h"
#include "writers/png_writer.h"
#include "support/temp_dir.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr size_t kBytes = static_cast<size_t>(kSide) * kSide * 4;

// A picture with gradients, flat areas and some noise, as game art has.
itp::Bytes Picture() {
  itp::Bytes out(kBytes);
  std::mt19937 rng(7);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &out[(static_cast<size_t>(y) * kSide + x) * 4];
      const bool flat = ((x / 128) + (y / 128)) % 3 == 0;
      p[0] = flat ? 40 : static_cast<uint8_t>(x / 8);
      p[1] = flat ? 90 : static_cast<uint8_t>(y / 8);
      p[2] = flat ? 200 : static_cast<uint8_t>((x + y) / 16 + (rng() & 3));
      p[3] = 255;
    }
  return out;
}

struct World : CpuTextures {
  itp::Bytes picture = Picture();
  std::vector<uint8_t> png;

  World() {
    // Far from any frame in flight, so releases do not warn.
    kernel->settings.submittedFrames.store(100);

    PngSpec spec;
    spec.width = spec.height = kSide;
    spec.colorType = 6;
    spec.rows.resize(kBytes);
    for (size_t i = 0; i < kBytes; i += 4) {  // B, G, R, A to R, G, B, A
      spec.rows[i] = picture[i + 2];
      spec.rows[i + 1] = picture[i + 1];
      spec.rows[i + 2] = picture[i];
      spec.rows[i + 3] = picture[i + 3];
    }
    TempDir dir("TexBench");
    WritePng(dir.Join("p.png"), spec);
    png = ReadWholeFile(dir.Join("p.png"));
  }
};

World& GetWorld() {
  static World world;
  return world;
}

void LoadItp(benchmark::State& state, int32_t storage, int32_t compression) {
  World& w = GetWorld();
  itp::Options o;
  o.width = o.height = kSide;
  o.storage = storage;
  o.compression = compression;
  o.blockBytes = 1 << 20;
  const itp::Bytes file = itp::Write(o, {w.picture});
  const std::string name = "bench" + std::to_string(storage) + "_" + std::to_string(compression) + ".itp";
  FileCacheAdd(name.c_str(), const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), 0);
  int64_t texelsRight = 0;
  for (auto _ : state) {
    FileRecord stream;
    FileOpen(&stream, name.c_str(), "rb", 2);
    const int32_t slot = w.textures->LoadTex("bench", 0, &stream, nullptr);
    FileClose(&stream);
    if (slot < 0) {
      state.SkipWithError("load failed");
      break;
    }
    if (texelsRight == 0) {
      // Once, off the clock: the texture holds every texel of the picture, blue and red swapped.
      state.PauseTiming();
      const hal::gpu::Subresource& level = w.textures->records[slot].texture->Level(0);
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          const uint8_t* want = &w.picture[(static_cast<size_t>(y) * kSide + x) * 4];
          const uint8_t* got = level.bytes + static_cast<size_t>(y) * level.rowPitch + static_cast<size_t>(x) * 4;
          texelsRight += got[0] == want[2] && got[1] == want[1] && got[2] == want[0] && got[3] == want[3];
        }
      state.ResumeTiming();
    }
    ReleaseTex(w.textures.get(), slot, 1);
  }
  FileCacheRemove(name.c_str());
  state.counters["texels_right"] = static_cast<double>(texelsRight);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_ItpLinear(benchmark::State& state) { LoadItp(state, 0, 0); }
void BM_ItpStrips16x8(benchmark::State& state) { LoadItp(state, 1, 0); }
void BM_ItpTiles32(benchmark::State& state) { LoadItp(state, 2, 0); }
void BM_ItpMorton(benchmark::State& state) { LoadItp(state, 3, 0); }
void BM_ItpMorton8(benchmark::State& state) { LoadItp(state, 4, 0); }
void BM_ItpPacked(benchmark::State& state) { LoadItp(state, 0, 2); }

void BM_Memcpy(benchmark::State& state) {
  const World& w = GetWorld();
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), w.picture.data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_PngDecode(benchmark::State& state) {
  const World& w = GetWorld();
  for (auto _ : state) {
    hal::image::Picture picture;
    if (hal::image::DecodePngMemory(w.png.data(), w.png.size(), 16384, &picture) != hal::image::Status::kOk) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(picture.argb.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
  state.counters["file_MB"] = static_cast<double>(w.png.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItpLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItpStrips16x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItpTiles32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItpMorton)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItpMorton8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItpPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
