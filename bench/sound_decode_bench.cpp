// SoundData::DecodeOpus of a 10 s stereo Opus image (open from memory, decode whole into the
// sound heap) against opusfile's own open and op_read loop into a plain buffer. "bytes_per_second"
// is PCM produced; the goal is at most 10 % slower than the reference.
#include <benchmark/benchmark.h>
#include <opusfile.h>

#include <string>
#include <vector>

#include "sound/sound_engine.h"
#include "support/sound_test_engine.h"

namespace {

std::vector<uint8_t> Image() {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(VELMARCH_TEST_MEDIA) + "/bench_stereo_10s.opus";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

void BM_DecodeOpus(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  CSound sound;
  ConfigureTestSound(&sound, nullptr, 16u << 20);
  if (image.empty() || !sound.Init()) {
    state.SkipWithError("no image or no engine");
    return;
  }
  SoundData& record = sound.data[0];
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!record.DecodeOpus("bench_stereo_10s.opus", image.data(), static_cast<int64_t>(image.size()))) {
      state.SkipWithError("decode failed");
      break;
    }
    bytes += record.size;
    benchmark::DoNotOptimize(record.data);
    record.Release();
  }
  state.SetBytesProcessed(bytes);
  sound.Shutdown();
}
BENCHMARK(BM_DecodeOpus)->Unit(benchmark::kMillisecond);

void BM_OpReadReference(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  int64_t bytes = 0;
  std::vector<opus_int16> pcm;
  for (auto _ : state) {
    int error = 0;
    OggOpusFile* file = op_open_memory(image.data(), image.size(), &error);
    if (!file) {
      state.SkipWithError("open failed");
      break;
    }
    const int channels = op_channel_count(file, -1);
    pcm.resize(static_cast<size_t>(op_pcm_total(file, -1) * channels));
    size_t done = 0;
    while (done < pcm.size()) {
      const int got = op_read(file, pcm.data() + done, static_cast<int>(pcm.size() - done), nullptr);
      if (got <= 0) break;
      done += static_cast<size_t>(got) * channels;
    }
    op_free(file);
    bytes += static_cast<int64_t>(done * 2);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OpReadReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
