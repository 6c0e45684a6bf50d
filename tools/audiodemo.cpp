// Plays a generated chord, then a tone panned from left to right through a source voice, a
// submix and the mastering voice of the software audio layer; --capture writes a WAV file instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "common/usage.h"
#include "hal/audio/audio.h"
#include "hal/thread.h"

namespace {

using namespace hal::audio;

constexpr uint32_t kRate = 44100;  // the mixer converts to 48 kHz

// A sine of the given length with 50 ms fades at both ends, so it starts and stops cleanly.
std::vector<int16_t> Note(double hz, double seconds, double level) {
  const uint32_t frames = static_cast<uint32_t>(seconds * kRate);
  const double fade = 0.05 * kRate;
  std::vector<int16_t> v(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const double edge = std::min({1.0, i / fade, static_cast<double>(frames - 1 - i) / fade});
    v[i] = static_cast<int16_t>(std::lround(32767.0 * level * edge * std::sin(2.0 * std::numbers::pi * hz * i / kRate)));
  }
  return v;
}

AudioBuffer Whole(const std::vector<int16_t>& pcm) {
  AudioBuffer b;
  b.flags = kEndOfStream;
  b.audioBytes = static_cast<uint32_t>(pcm.size() * 2);
  b.data = reinterpret_cast<const uint8_t*>(pcm.data());
  return b;
}

bool Playing(SourceVoice* v) { return v->GetState().buffersQueued != 0; }

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"audiodemo", "usage: audiodemo [--capture FILE.wav] [--audio sdl|null]",
                           "Plays a chord, then a tone panned left to right, on the audio device (SDL_AUDIODRIVER\n"
                           "is honoured); --capture writes the 5 seconds into FILE.wav in real time instead."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  const char* capture = nullptr;
  SinkChoice choice = SinkChoice::kSdl;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
      capture = argv[++i];
    } else if (std::strcmp(argv[i], "--audio") == 0 && i + 1 < argc && ParseSinkChoice(argv[i + 1], &choice)) {
      ++i;
    } else {
      std::fprintf(stderr, "%s\n", usage.line);
      return 2;
    }
  }
  if (capture && tools::UsageRefusesPaths(usage, {capture})) return 2;
  std::unique_ptr<Sink> sink;
  if (capture) {
    auto wav = std::make_unique<WavCaptureSink>(capture);
    if (!wav->IsOpen()) {
      std::fprintf(stderr, "audiodemo: cannot write %s\n", capture);
      return 1;
    }
    sink = std::move(wav);
  } else {
    sink = MakeSink(choice, nullptr);
  }
  std::printf("audiodemo: playing through the %s sink\n", sink->Name());
  std::fflush(stdout);
  auto engine = Engine::Create(std::move(sink));
  if (!engine || !engine->CreateMasteringVoice()) {
    std::fprintf(stderr, "audiodemo: the audio engine did not start\n");
    return 1;
  }
  const WaveFormat mono = MakePcmFormat(1, kRate, 16);

  // The chord: three voices started in one operation set begin on the same frame.
  const std::vector<int16_t> notes[3] = {Note(261.63, 2.0, 0.2), Note(329.63, 2.0, 0.2), Note(392.0, 2.0, 0.2)};
  SourceVoice* chord[3];
  for (int n = 0; n < 3; ++n) {
    chord[n] = engine->CreateSourceVoice(mono, 1.0f, nullptr);
    if (!chord[n] || !chord[n]->SubmitSourceBuffer(Whole(notes[n]))) return 1;
    chord[n]->Start(0, 1);
  }
  engine->CommitChanges(1);
  while (Playing(chord[0]) || Playing(chord[1]) || Playing(chord[2])) hal::SleepMs(10);
  for (SourceVoice* v : chord) v->DestroyVoice();

  // The panned tone: source -> submix -> master, an equal-power pan moved every 10 ms.
  Voice* bus = engine->CreateSubmixVoice(2, 48000, 0, nullptr, nullptr);
  SendList toBus{{bus}};
  const std::vector<int16_t> tone = Note(440.0, 3.0, 0.4);
  SourceVoice* v = bus ? engine->CreateSourceVoice(mono, 1.0f, &toBus) : nullptr;
  if (!v || !v->SubmitSourceBuffer(Whole(tone))) return 1;
  auto pan = [&] {
    const double t = std::min(1.0, static_cast<double>(v->GetState().samplesPlayed) / static_cast<double>(tone.size()));
    const float levels[2] = {static_cast<float>(std::cos(t * std::numbers::pi / 2)),
                             static_cast<float>(std::sin(t * std::numbers::pi / 2))};
    v->SetOutputMatrix(bus, 1, 2, levels, 2);
  };
  pan();
  v->Start(0, 2);
  engine->CommitChanges(2);
  while (Playing(v)) {
    pan();
    engine->CommitChanges(2);
    hal::SleepMs(10);
  }
  v->DestroyVoice();
  bus->DestroyVoice();
  hal::SleepMs(50);  // let the device play out its ring
  engine.reset();
  if (capture) std::printf("audiodemo: wrote %s\n", capture);
  return 0;
}
