// The audio layer's threaded sinks: the null sink under four threads that change the graph, the
// WAV capture file (whole and after a killed run), and the SDL device on SDL's dummy driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "hal/audio/audio.h"
#include "support/step_clock.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMARCH_AUDIO_TSAN 1
#endif
#endif

namespace {

using namespace hal::audio;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && dir[0] ? dir : "/tmp") + "/velmarch_audio_" + std::to_string(getpid()) + "_" + name;
}

std::vector<int16_t> Tone(uint32_t frames, uint32_t rate, double hz, double level) {
  std::vector<int16_t> v(frames);
  for (uint32_t i = 0; i < frames; ++i)
    v[i] = static_cast<int16_t>(std::lround(32767.0 * level * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
  return v;
}

// Plays a looping tone through the master; the caller keeps the data alive.
SourceVoice* PlayLoop(Engine* engine, const std::vector<int16_t>& pcm) {
  engine->CreateMasteringVoice();
  SourceVoice* v = engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  AudioBuffer b;
  b.audioBytes = static_cast<uint32_t>(pcm.size() * 2);
  b.data = reinterpret_cast<const uint8_t*>(pcm.data());
  b.loopCount = kLoopInfinite;
  v->SubmitSourceBuffer(b);
  v->Start();
  return v;
}

// Four threads create, change and destroy voices while the real-time null sink mixes; each frees
// its buffer right after DestroyVoice. The sanitizers judge it.
TEST(AudioThreads, FourThreadsChangeTheGraphWhileTheNullSinkMixes) {
  auto owned = std::make_unique<NullSink>(0.5);
  NullSink* sink = owned.get();
  auto engine = Engine::Create(std::move(owned));
  ASSERT_NE(engine, nullptr);
  Voice* master = engine->CreateMasteringVoice();
  Voice* bus = engine->CreateSubmixVoice(2, 48000, 0, nullptr, nullptr);
  std::vector<EffectDescriptor> chain{{CreateVolumeMeter(), true, 2}};
  SendList none;
  Voice* meter = engine->CreateSubmixVoice(2, 48000, 0, &none, &chain);
  ASSERT_TRUE(bus && meter);

  auto work = [&](uint32_t seed) {
    uint32_t r = seed;
    auto next = [&r] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7FFF; };
    for (int i = 0; i < 60; ++i) {
      const uint16_t channels = static_cast<uint16_t>(1 + next() % 2);
      const uint32_t rate = (next() % 2) ? 44100 : 22050;
      auto pcm = std::make_unique<std::vector<int16_t>>((200 + next() % 3000) * channels);
      for (auto& s : *pcm) s = static_cast<int16_t>(next() - 16384);
      SendList sends{{bus, meter}};
      SourceVoice* v = engine->CreateSourceVoice(MakePcmFormat(channels, rate, 16), 4.0f, next() % 2 ? &sends : nullptr);
      ASSERT_NE(v, nullptr);
      AudioBuffer b;
      b.audioBytes = static_cast<uint32_t>(pcm->size() * 2);
      b.data = reinterpret_cast<const uint8_t*>(pcm->data());
      b.loopCount = next() % 2 ? kLoopInfinite : 0;
      ASSERT_TRUE(v->SubmitSourceBuffer(b));
      const uint32_t set = (next() % 2) ? 0 : 1000 * seed + static_cast<uint32_t>(i) + 1;
      v->Start(0, set);
      v->SetVolume(0.1f, set);
      v->SetFrequencyRatio(0.5f + static_cast<float>(next() % 300) / 100.0f, set);
      engine->CommitChanges(set);
      if (i % 10 == 0) sink->WaitForPasses(sink->PassesRun() + 1, 2000);  // let the mixer read the buffer
      (void)v->GetState();
      float rms[2];
      MeterLevels levels{nullptr, rms, 2};
      meter->GetEffectParameters(0, &levels, sizeof levels);
      if (seed == 1) master->SetVolume(0.5f + 0.5f * static_cast<float>(i % 2));
      EXPECT_TRUE(v->DestroyVoice());
      pcm.reset();
    }
  };
  std::vector<std::thread> threads;
  for (uint32_t t = 1; t <= 4; ++t) threads.emplace_back(work, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(engine->CountLog("source"), 0u);
  EXPECT_GT(sink->PassesRun(), 0u);
  EXPECT_TRUE(meter->DestroyVoice());
  EXPECT_TRUE(bus->DestroyVoice());
}

TEST(AudioNullSink, KeepsTheLastSecondsOfOutput) {
  StepClock clock;  // paced by a clock that never waits on the wall
  auto owned = std::make_unique<NullSink>(0.1, &clock);
  NullSink* sink = owned.get();
  const auto pcm = std::vector<int16_t>(480, 8192);
  auto engine = Engine::Create(std::move(owned));
  PlayLoop(engine.get(), pcm);
  // The sink mixes from its creation on: the voice plays from the pass after this one.
  ASSERT_TRUE(sink->WaitForPasses(sink->PassesRun() + 20, 10000));
  const auto kept = sink->KeptSamples();
  ASSERT_EQ(kept.size(), 4800u * 2);
  EXPECT_FLOAT_EQ(kept.back(), 0.25f);
}

void CheckCapture(const std::string& path, uint64_t minFrames, uint64_t exactFrames) {
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(ReadCaptureFile(path, &rate, &channels, &samples));
  EXPECT_EQ(rate, 48000u);
  EXPECT_EQ(channels, 2u);
  const uint64_t frames = samples.size() / 2;
  EXPECT_EQ(frames % kPassFrames, 0u);
  EXPECT_GE(frames, minFrames);
  if (exactFrames) { EXPECT_EQ(frames, exactFrames); }
  // A 1 kHz tone at half level: 48 samples a cycle, peak near 16384.
  int peak = 0;
  for (size_t i = 0; i < samples.size(); i += 2) peak = std::max(peak, static_cast<int>(samples[i]));
  EXPECT_NEAR(peak, 16383, 40);
}

TEST(AudioWavSink, FileReadsBackWithItsHeaderAndLength) {
  const std::string path = TempPath("capture.wav");
  StepClock clock;
  auto owned = std::make_unique<WavCaptureSink>(path, &clock);
  WavCaptureSink* sink = owned.get();
  ASSERT_TRUE(sink->IsOpen());
  const auto pcm = Tone(48, 48000, 1000.0, 0.5);
  auto engine = Engine::Create(std::move(owned));
  ASSERT_NE(engine, nullptr);
  PlayLoop(engine.get(), pcm);
  ASSERT_TRUE(sink->WaitForPasses(sink->PassesRun() + 150, 10000));
  sink->End();  // closes the file
  CheckCapture(path, 150 * kPassFrames, sink->PassesRun() * kPassFrames);
  engine.reset();

  // A header that declares more data than the file holds is not read as whole.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  const uint32_t bytes = static_cast<uint32_t>(std::ftell(f)) - 44 + 2;
  const uint8_t size[4] = {static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes >> 16),
                           static_cast<uint8_t>(bytes >> 24)};
  const uint32_t riff = bytes + 36;
  const uint8_t riffSize[4] = {static_cast<uint8_t>(riff), static_cast<uint8_t>(riff >> 8), static_cast<uint8_t>(riff >> 16),
                               static_cast<uint8_t>(riff >> 24)};
  std::fseek(f, 4, SEEK_SET);
  std::fwrite(riffSize, 4, 1, f);
  std::fseek(f, 40, SEEK_SET);
  std::fwrite(size, 4, 1, f);
  std::fclose(f);
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;
  EXPECT_FALSE(ReadCaptureFile(path, &rate, &channels, &samples));
  std::remove(path.c_str());

  WavCaptureSink unwritable("/nonexistent-folder/x.wav");
  EXPECT_FALSE(unwritable.IsOpen());
  EXPECT_EQ(Engine::Create(std::make_unique<WavCaptureSink>("/nonexistent-folder/x.wav")), nullptr);
  EXPECT_STREQ(MakeSink(SinkChoice::kNull, "/nonexistent-folder/x.wav")->Name(), "null");
}

#ifndef VELMARCH_AUDIO_TSAN  // the thread sanitizer does not follow a fork of a threaded process
TEST(AudioWavSink, AKilledRunLeavesAReadableFile) {
  const std::string path = TempPath("killed.wav");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StepClock clock;
    auto owned = std::make_unique<WavCaptureSink>(path, &clock);
    WavCaptureSink* sink = owned.get();
    const auto pcm = Tone(48, 48000, 1000.0, 0.5);
    auto engine = Engine::Create(std::move(owned));
    PlayLoop(engine.get(), pcm);
    sink->WaitForPasses(sink->PassesRun() + 250, 10000);
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // At least two whole seconds were declared by the header before the kill.
  CheckCapture(path, 200 * kPassFrames, 0);
  std::remove(path.c_str());
}
#endif

struct DriverEnv {
  std::string old;
  bool had;
  explicit DriverEnv(const char* value) {
    const char* o = std::getenv("SDL_AUDIODRIVER");
    had = o != nullptr;
    if (o) old = o;
    setenv("SDL_AUDIODRIVER", value, 1);
  }
  ~DriverEnv() {
    if (had) setenv("SDL_AUDIODRIVER", old.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
  }
};

TEST(AudioSdlSink, OpensOnTheDummyDriverAndPullsPasses) {
  DriverEnv env("dummy");
  auto owned = OpenDeviceSink();
  ASSERT_STREQ(owned->Name(), "sdl");
  auto* sink = static_cast<SdlSink*>(owned.get());
  const auto pcm = Tone(48, 48000, 1000.0, 0.5);
  auto engine = Engine::Create(std::move(owned));
  ASSERT_NE(engine, nullptr);
  PlayLoop(engine.get(), pcm);
  // Bounded: the dummy device pulls in real time; the ring holds four passes, so ten mixed
  // passes mean the device has taken at least six.
  ASSERT_TRUE(sink->WaitForPasses(10, 20000));
  EXPECT_GE(sink->FramesPulled(), 6u * kPassFrames);
  engine.reset();
}

TEST(AudioSdlSink, FallsBackToTheNullSinkWhenNoDeviceOpens) {
  DriverEnv env("no-such-driver");
  EXPECT_STREQ(OpenDeviceSink()->Name(), "null");
  SinkChoice choice = SinkChoice::kNull;
  EXPECT_TRUE(ParseSinkChoice("sdl", &choice));
  EXPECT_EQ(choice, SinkChoice::kSdl);
  EXPECT_FALSE(ParseSinkChoice("alsa", &choice));
}

}  // namespace
