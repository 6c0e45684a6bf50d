// CSoundStream::Fill of a 10 s stereo Vorbis music stream into its ring of 64 KiB buffers (the
// ring drained after each fill, as the Sound thread would) against a bare ov_read loop over the
// same file into one 64 KiB buffer. "bytes_per_second" is PCM produced; the goal is at most 10 %
// slower than the reference.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <string>
#include <vector>

#include "sound/sound_engine.h"
#include "support/sound_test_engine.h"

namespace {

std::string MusicPath() { return std::string(VELMARCH_TEST_MEDIA) + "/bench_stereo_10s.ogg"; }

void BM_StreamFillVorbis(benchmark::State& state) {
  CSound sound;
  ConfigureTestSound(&sound, nullptr, 1u << 20);
  if (!sound.Init() || !sound.StartStream(0, 0, 0, nullptr, MusicPath().c_str(), 0, false, 0, 0, 0, 1.0f, -1)) {
    state.SkipWithError("no engine or no stream");
    return;
  }
  CSoundStream& s = sound.streams[0];
  s.primed = 1;
  s.state = 2;
  int64_t bytes = 0;
  for (auto _ : state) {
    s.decodePosition = 0;
    for (;;) {
      bytes += int64_t{s.Fill(&sound)} * s.blockAlign;
      const StreamBufferDesc& last = s.descriptors[(s.writeIndex + s.bufferCount - 1) % s.bufferCount];
      s.readIndex = s.writeIndex;
      if (last.endOfStream) break;
    }
    benchmark::DoNotOptimize(s.descriptors[0].data);
  }
  state.SetBytesProcessed(bytes);
  sound.StopStream(0, false);
  sound.Shutdown();
}
BENCHMARK(BM_StreamFillVorbis)->Unit(benchmark::kMillisecond);

void BM_OvReadReference(benchmark::State& state) {
  OggVorbis_File file;
  if (ov_fopen(MusicPath().c_str(), &file) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> buffer(65536);
  int64_t bytes = 0;
  for (auto _ : state) {
    ov_pcm_seek(&file, 0);
    int bitstream = 0;
    for (;;) {
      int got = 0;
      long n = 0;
      while (got < static_cast<int>(buffer.size()) &&
             (n = ov_read(&file, buffer.data() + got, std::min(4096, static_cast<int>(buffer.size()) - got), 0, 2,
                          1, &bitstream)) > 0)
        got += static_cast<int>(n);
      bytes += got;
      if (n <= 0) break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(bytes);
  ov_clear(&file);
}
BENCHMARK(BM_OvReadReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
