// One SE turn of the sound engine with 128 active 3D voices, each fading and following a
// 4-point envelope: the refresh, the update of every voice and the publishing of the tables.
// The turn has 16 ms; "turn_share" is the part of them one turn takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "sound/sound_engine.h"
#include "support/fake_clock.h"
#include "support/sound_test_engine.h"

namespace {

void ArmVoices(CSound& sound) {
  for (SoundVoice& v : sound.voices) {
    v.fading = 1;
    v.fadeStart = 1.0f;
    v.fadeTarget = 0.25f;
    v.fadeElapsed = 0;
    v.fadeLength = 2000000000;
    v.envelopePoint = 0;
    v.envelopeTime = 0;
  }
}

void BM_SeTurn128Voices(benchmark::State& state) {
  FakeClock clock(1000000, 0);
  CSound sound;
  ConfigureTestSound(&sound, &clock, 8u << 20);
  if (!sound.Init()) {
    state.SkipWithError("no engine");
    return;
  }
  const int32_t index = PutTestSound(&sound, "tone", 2, 48000, 48000,
                                     [](int32_t f, int32_t) { return 0.25f * std::sin(0.0576f * static_cast<float>(f)); });
  const SoundEnvelopePoint envelope[4] = {{400000, 1.0f}, {400000, 0.5f}, {400000, 0.8f}, {400000, 0.6f}};
  for (int32_t i = 0; i < kSoundVoices; ++i) {
    SoundPlayParams p;
    std::strcpy(p.name, "tone");
    p.ids[0] = i + 1;
    p.idCount = 1;
    p.loop = 1;
    p.is3D = 1;
    p.position[0] = static_cast<float>(i % 16) * 40.0f - 300.0f;
    p.position[1] = static_cast<float>(i / 16) * 60.0f - 200.0f;
    p.envelope = envelope;
    p.envelopeCount = 4;
    sound.Play(p);
  }
  while (sound.SeTurn()) {
  }
  if (index < 0 || sound.CountActiveVoices() != kSoundVoices) {
    state.SkipWithError("the voices did not start");
    return;
  }
  ArmVoices(sound);
  int64_t turns = 0;
  for (auto _ : state) {
    clock.AdvanceMs(16);
    benchmark::DoNotOptimize(sound.SeTurn());
    if (++turns % 4096 == 0) {
      state.PauseTiming();
      ArmVoices(sound);
      state.ResumeTiming();
    }
  }
  state.counters["turn_share"] =
      benchmark::Counter(0.016, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  sound.Shutdown();
}
BENCHMARK(BM_SeTurn128Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
