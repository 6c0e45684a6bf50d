// One 10 ms pass of the software mixer with 128 voices, against SDL2's audio-stream conversion
// of the same inputs plus a plain sum. "x_realtime" is seconds of audio mixed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "hal/audio/audio.h"
#include "hal/audio/stream_peer.h"
#include "hal/crt_rand.h"

namespace {

using namespace hal::audio;

constexpr int kVoices = 128;

// One second of 16-bit stereo noise at 44.1 kHz, shared by every voice.
std::vector<int16_t> Input() {
  hal::CrtSrand(7);
  std::vector<int16_t> pcm(44100 * 2);
  for (auto& s : pcm) s = static_cast<int16_t>((hal::CrtRand() & 0x3FFF) - 0x2000);
  return pcm;
}

float Ratio(int voice) { return static_cast<float>(std::pow(1.0293, voice % 13 - 6)); }

void SetRealTime(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MixerPass128Voices(benchmark::State& state) {
  const std::vector<int16_t> pcm = Input();
  auto owned = std::make_unique<ManualSink>();
  ManualSink* sink = owned.get();
  auto engine = Engine::Create(std::move(owned));
  Voice* master = engine->CreateMasteringVoice();
  std::vector<EffectDescriptor> chain{{CreateVolumeMeter(), true, 2}};
  SendList none;
  Voice* meter = engine->CreateSubmixVoice(2, 48000, 1, &none, &chain);
  SendList out{{master, meter}};
  Voice* buses[2] = {engine->CreateSubmixVoice(2, 48000, 0, &out, nullptr),
                     engine->CreateSubmixVoice(2, 48000, 0, &out, nullptr)};
  for (int v = 0; v < kVoices; ++v) {
    SendList toBus{{buses[v % 2]}};
    SourceVoice* s = engine->CreateSourceVoice(MakePcmFormat(2, 44100, 16), 2.0f, &toBus);
    AudioBuffer b;
    b.audioBytes = static_cast<uint32_t>(pcm.size() * 2);
    b.data = reinterpret_cast<const uint8_t*>(pcm.data());
    b.loopCount = kLoopInfinite;
    s->SubmitSourceBuffer(b);
    s->SetVolume(1.0f / kVoices);
    s->SetFrequencyRatio(Ratio(v));
    s->Start();
  }
  sink->RenderPasses(1);
  for (auto _ : state) {
    sink->ClearSamples();
    sink->RenderPasses(1);
    benchmark::DoNotOptimize(sink->Samples().data());
  }
  SetRealTime(state);
}
BENCHMARK(BM_MixerPass128Voices);

void BM_SdlAudioStream128Inputs(benchmark::State& state) {
  const std::vector<int16_t> pcm = Input();
  std::vector<uint32_t> rates;
  for (int v = 0; v < kVoices; ++v) rates.push_back(static_cast<uint32_t>(std::lround(44100.0 * Ratio(v))));
  StreamPeer peer(rates, pcm);
  if (!peer.ok()) {
    state.SkipWithError("SDL_NewAudioStream failed");
    return;
  }
  std::vector<float> out(kPassFrames * kMixChannels);
  peer.Pass(out.data());
  for (auto _ : state) {
    peer.Pass(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(state);
}
BENCHMARK(BM_SdlAudioStream128Inputs);

}  // namespace

BENCHMARK_MAIN();
