// The software audio layer on the manual sink: formats, resampling, matrices, buffer regions,
// Start/Stop, operation sets, effects and the graph's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "hal/audio/audio.h"
#include "support/fake_clock.h"

namespace {

using namespace hal::audio;

struct Rig {
  ManualSink* sink = nullptr;
  std::unique_ptr<Engine> engine;
  Voice* master = nullptr;
  Rig() {
    auto s = std::make_unique<ManualSink>();
    sink = s.get();
    engine = Engine::Create(std::move(s));
    master = engine->CreateMasteringVoice();
  }
  // Left (or right) channel of what came out.
  std::vector<float> Channel(int c) const {
    std::vector<float> out;
    const auto& s = sink->Samples();
    for (size_t i = static_cast<size_t>(c); i < s.size(); i += 2) out.push_back(s[i]);
    return out;
  }
};

std::vector<int16_t> Ramp(uint32_t frames) {
  std::vector<int16_t> v(frames);
  for (uint32_t k = 0; k < frames; ++k) v[k] = static_cast<int16_t>(k + 1);
  return v;
}

AudioBuffer Whole(const std::vector<int16_t>& pcm, uint32_t flags = kEndOfStream) {
  AudioBuffer b;
  b.flags = flags;
  b.audioBytes = static_cast<uint32_t>(pcm.size() * 2);
  b.data = reinterpret_cast<const uint8_t*>(pcm.data());
  return b;
}

// The source frame each output sample came from (mono 16-bit ramp k + 1 at the mixer rate).
std::vector<int> FramesHeard(const std::vector<float>& ch) {
  std::vector<int> out;
  for (float x : ch) out.push_back(static_cast<int>(std::lround(x * 32768.0f)) - 1);
  return out;
}

double Rms(const std::vector<float>& x, size_t from = 0) {
  double s = 0;
  for (size_t i = from; i < x.size(); ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(x.size() - from));
}

double Goertzel(const std::vector<float>& x, double freq, double rate) {
  const double w = 2.0 * std::numbers::pi * freq / rate, coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(x.size());
}

TEST(AudioFormats, EachSampleFormatConvertsToKnownFloats) {
  struct Case {
    const char* name;
    WaveFormat format;
    std::vector<uint8_t> bytes;  // four mono frames
    float expected[4];
  };
  WaveFormat ext24in32 = MakePcmFormat(1, 48000, 32);
  ext24in32.formatTag = kFormatExtensible;
  ext24in32.validBitsPerSample = 24;
  ext24in32.subFormat = kFormatPcm;
  WaveFormat extFloat = MakePcmFormat(1, 48000, 32);
  extFloat.formatTag = kFormatExtensible;
  extFloat.validBitsPerSample = 32;
  extFloat.subFormat = kFormatFloat;
  auto f32 = [](std::initializer_list<float> v) {
    std::vector<uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), v.begin(), b.size());
    return b;
  };
  const Case cases[] = {
      {"u8", MakePcmFormat(1, 48000, 8), {0x00, 0x40, 0x80, 0xC0}, {-1.0f, -0.5f, 0.0f, 0.5f}},
      {"s16", MakePcmFormat(1, 48000, 16), {0x00, 0x80, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x40}, {-1.0f, -0.5f, 0.0f, 0.5f}},
      {"s24", MakePcmFormat(1, 48000, 24), {0, 0, 0x80, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0x40}, {-1.0f, -0.5f, 0.0f, 0.5f}},
      {"s32", MakePcmFormat(1, 48000, 32), {0, 0, 0, 0x80, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x40}, {-1.0f, -0.5f, 0.0f, 0.5f}},
      {"f32", MakePcmFormat(1, 48000, 32, true), f32({-1.0f, -0.25f, 0.125f, 0.75f}), {-1.0f, -0.25f, 0.125f, 0.75f}},
      {"ext 24 in 32", ext24in32, {0, 0, 0, 0x80, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x40}, {-1.0f, -0.5f, 0.0f, 0.5f}},
      {"ext float", extFloat, f32({0.5f, -0.5f, 0.25f, 0.0f}), {0.5f, -0.5f, 0.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    SourceVoice* v = rig.engine->CreateSourceVoice(c.format, 1.0f, nullptr);
    ASSERT_NE(v, nullptr);
    AudioBuffer b;
    b.audioBytes = static_cast<uint32_t>(c.bytes.size());
    b.data = c.bytes.data();
    ASSERT_TRUE(v->SubmitSourceBuffer(b));
    v->Start();
    rig.sink->RenderPasses(1);
    const auto left = rig.Channel(0), right = rig.Channel(1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(left[i], c.expected[i]) << i;
      EXPECT_FLOAT_EQ(right[i], c.expected[i]) << i;
    }
    EXPECT_EQ(left[4], 0.0f);
  }
}

TEST(AudioFormats, BadFormatsAreRefusedWithALogLine) {
  struct Case {
    const char* name;
    WaveFormat format;
  };
  auto with = [](WaveFormat f, auto change) {
    change(f);
    return f;
  };
  const WaveFormat ok = MakePcmFormat(2, 44100, 16);
  const Case cases[] = {
      {"tag 2", with(ok, [](WaveFormat& f) { f.formatTag = 2; })},
      {"12 bits", MakePcmFormat(1, 44100, 12)},
      {"16-bit float", MakePcmFormat(1, 44100, 16, true)},
      {"no channels", MakePcmFormat(0, 44100, 16)},
      {"9 channels", MakePcmFormat(9, 44100, 16)},
      {"7999 Hz", MakePcmFormat(1, 7999, 16)},
      {"192001 Hz", MakePcmFormat(1, 192001, 16)},
      {"block align 0", with(ok, [](WaveFormat& f) { f.blockAlign = 0; })},
      {"block align 3", with(ok, [](WaveFormat& f) { f.blockAlign = 3; })},
      {"ext sub-format", with(ok, [](WaveFormat& f) { f.formatTag = kFormatExtensible; f.validBitsPerSample = 16; f.subFormat = 2; })},
      {"ext valid bits", with(ok, [](WaveFormat& f) { f.formatTag = kFormatExtensible; f.validBitsPerSample = 20; })},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = rig.engine->CountLog("source voice refused");
    EXPECT_EQ(rig.engine->CreateSourceVoice(c.format, 2.0f, nullptr), nullptr);
    EXPECT_EQ(rig.engine->CountLog("source voice refused"), before + 1);
  }
  EXPECT_EQ(rig.engine->CreateSourceVoice(ok, 0.0f, nullptr), nullptr);  // no frequency ratio
  EXPECT_NE(rig.engine->CreateSourceVoice(ok, 2.0f, nullptr), nullptr);
}

TEST(AudioBuffers, RegionsOutsideTheDataAreRefused) {
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  const auto pcm = Ramp(100);
  struct Case {
    const char* name;
    uint32_t bytes, playBegin, playLength, loopBegin, loopLength, loopCount;
  };
  const Case cases[] = {
      {"odd byte count", 199, 0, 0, 0, 0, 0},
      {"no bytes", 0, 0, 0, 0, 0, 0},
      {"play begins at the end", 200, 100, 0, 0, 0, 0},
      {"play runs past the end", 200, 50, 51, 0, 0, 0},
      {"loop past the play region", 200, 0, 50, 40, 11, 1},
      {"loop before the play region", 200, 10, 0, 5, 10, 1},
      {"loop count 256", 200, 0, 0, 0, 0, 256},
      {"loop region without a count", 200, 0, 0, 10, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioBuffer b = Whole(pcm);
    b.audioBytes = c.bytes;
    b.playBegin = c.playBegin;
    b.playLength = c.playLength;
    b.loopBegin = c.loopBegin;
    b.loopLength = c.loopLength;
    b.loopCount = c.loopCount;
    EXPECT_FALSE(v->SubmitSourceBuffer(b));
  }
  EXPECT_EQ(v->GetState().buffersQueued, 0u);
  AudioBuffer none = Whole(pcm);
  none.data = nullptr;
  EXPECT_FALSE(v->SubmitSourceBuffer(none));
  for (uint32_t i = 0; i < kMaxQueuedBuffers; ++i) ASSERT_TRUE(v->SubmitSourceBuffer(Whole(pcm, 0)));
  EXPECT_FALSE(v->SubmitSourceBuffer(Whole(pcm, 0)));
}

TEST(AudioBuffers, PlayAndLoopRegionsChooseTheFrames) {
  struct Case {
    const char* name;
    uint32_t playBegin, playLength, loopBegin, loopLength, loopCount;
    std::vector<int> expected;  // source frames in the order heard
  };
  auto range = [](int a, int b) {
    std::vector<int> r;
    for (int k = a; k < b; ++k) r.push_back(k);
    return r;
  };
  auto cat = [](std::vector<std::vector<int>> parts) {
    std::vector<int> r;
    for (auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  };
  const Case cases[] = {
      {"play region", 100, 200, 0, 0, 0, range(100, 300)},
      {"play to the end", 950, 0, 0, 0, 0, range(950, 1000)},
      {"loop twice", 0, 100, 20, 40, 2, cat({range(0, 60), range(20, 60), range(20, 100)})},
      {"loop to the play end", 10, 30, 30, 0, 1, cat({range(10, 40), range(30, 40)})},
  };
  const auto pcm = Ramp(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
    AudioBuffer b = Whole(pcm);
    b.playBegin = c.playBegin;
    b.playLength = c.playLength;
    b.loopBegin = c.loopBegin;
    b.loopLength = c.loopLength;
    b.loopCount = c.loopCount;
    ASSERT_TRUE(v->SubmitSourceBuffer(b));
    v->Start();
    rig.sink->RenderPasses(2);
    auto heard = FramesHeard(rig.Channel(0));
    std::vector<int> expected = c.expected;
    expected.resize(heard.size(), -1);  // silence after the end
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(v->GetState().buffersQueued, 0u);
    EXPECT_EQ(v->GetState().samplesPlayed, c.expected.size());
  }
}

TEST(AudioBuffers, QueuedCountFallsInThePassOfTheLastFrame) {
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  const auto first = Ramp(960), second = Ramp(481);
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(first, 0)));
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(second)));
  v->Start();
  const uint32_t expected[] = {2, 1, 1, 0, 0};  // the first ends in pass 2, the second's last frame plays in pass 4
  for (uint32_t want : expected) {
    rig.sink->RenderPasses(1);
    EXPECT_EQ(v->GetState().buffersQueued, want) << "pass " << rig.engine->PassCount();
  }
  EXPECT_EQ(v->GetState().samplesPlayed, 960u + 481u);
  // The voice stays after its end-of-stream buffer, silent, and takes a new buffer.
  const auto after = rig.Channel(0);
  EXPECT_EQ(after.back(), 0.0f);
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(first)));
  rig.sink->RenderPasses(1);
  EXPECT_EQ(v->GetState().buffersQueued, 1u);
}

TEST(AudioBuffers, LoopCount255NeverEnds) {
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 44100, 16), 4.0f, nullptr);
  const auto pcm = Ramp(100);
  AudioBuffer b = Whole(pcm);
  b.loopCount = kLoopInfinite;
  ASSERT_TRUE(v->SubmitSourceBuffer(b));
  v->SetFrequencyRatio(4.0f);
  v->Start();
  rig.sink->RenderPasses(300);  // 3 s at four times the speed: well over a thousand loops
  EXPECT_EQ(v->GetState().buffersQueued, 1u);
  EXPECT_GT(v->GetState().samplesPlayed, 500000u);
  EXPECT_NE(rig.Channel(0).back(), 0.0f);
}

TEST(AudioSources, StopKeepsThePositionAndStartResumes) {
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  const auto pcm = Ramp(2000);
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(pcm)));
  rig.sink->RenderPasses(1);  // a new voice is stopped
  EXPECT_EQ(v->GetState().samplesPlayed, 0u);
  v->Start();
  rig.sink->RenderPasses(1);
  v->Stop();
  rig.sink->RenderPasses(2);
  EXPECT_EQ(v->GetState().samplesPlayed, 480u);
  EXPECT_EQ(v->GetState().buffersQueued, 1u);
  v->Start();
  rig.sink->RenderPasses(1);
  const auto heard = FramesHeard(rig.Channel(0));
  EXPECT_EQ(heard[480], 0);  // pass 1 was silent
  EXPECT_EQ(heard[480 * 2 - 1], 479);
  EXPECT_EQ(heard[480 * 2], -1);  // stopped: silent
  EXPECT_EQ(heard[480 * 4 - 1], -1);
  EXPECT_EQ(heard[480 * 4], 480);
  EXPECT_EQ(heard.back(), 959);
}

TEST(AudioSources, FrequencyRatioTwoHalvesTheDuration) {
  struct Case {
    float ratio;
    uint32_t passesToEnd;  // 4800 frames at 48 kHz
  };
  const Case cases[] = {{1.0f, 10}, {2.0f, 5}, {0.5f, 20}};
  const auto pcm = Ramp(4800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    Rig rig;
    SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 2.0f, nullptr);
    ASSERT_TRUE(v->SubmitSourceBuffer(Whole(pcm)));
    v->SetFrequencyRatio(c.ratio);
    v->Start();
    rig.sink->RenderPasses(c.passesToEnd - 1);
    EXPECT_EQ(v->GetState().buffersQueued, 1u);
    rig.sink->RenderPasses(1);
    EXPECT_EQ(v->GetState().buffersQueued, 0u);
  }
  // Above the maximum the ratio is held at it.
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 2.0f, nullptr);
  v->SetFrequencyRatio(8.0f);
  rig.sink->RenderPasses(1);
  EXPECT_EQ(v->GetFrequencyRatio(), 2.0f);
}

// The fractional read position carries across buffers and passes: every output sample is the
// ramp interpolated at exactly i x ratio.
TEST(AudioSources, TheFractionalPositionCarriesAcrossBuffersAndPasses) {
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  const auto pcm = Ramp(800);  // frame k holds k + 1
  AudioBuffer a = Whole(pcm, 0), b = Whole(pcm);
  a.playLength = 333;
  b.playBegin = 333;
  ASSERT_TRUE(v->SubmitSourceBuffer(a));
  ASSERT_TRUE(v->SubmitSourceBuffer(b));
  v->SetFrequencyRatio(0.75f);
  v->Start();
  rig.sink->RenderPasses(3);
  const auto left = rig.Channel(0);
  for (size_t i = 0; i * 0.75 < 799.0; ++i) ASSERT_NEAR(left[i] * 32768.0, i * 0.75 + 1.0, 1e-3) << i;
  EXPECT_EQ(v->GetState().buffersQueued, 0u);
  EXPECT_EQ(v->GetState().samplesPlayed, 800u);
}

// A 1 kHz tone at 44.1 kHz through a submix arrives at 48 kHz with its frequency and level; an
// output matrix pans it.
TEST(AudioMix, ToneThroughSubmixKeepsFrequencyAndLevelAndPans) {
  Rig rig;
  Voice* bus = rig.engine->CreateSubmixVoice(2, 48000, 0, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  SendList toBus{{bus}};
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 44100, 16), 2.0f, &toBus);
  ASSERT_NE(v, nullptr);
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 44100.0)));
  // Two buffers, so the position carries across a buffer boundary.
  AudioBuffer a = Whole(tone, 0), b = Whole(tone);
  a.playLength = 22050;
  b.playBegin = 22050;
  ASSERT_TRUE(v->SubmitSourceBuffer(a));
  ASSERT_TRUE(v->SubmitSourceBuffer(b));
  v->Start();
  rig.sink->RenderPasses(50);
  const auto left = rig.Channel(0), right = rig.Channel(1);
  ASSERT_EQ(left.size(), 24000u);
  EXPECT_NEAR(Rms(left), 0.5 / std::sqrt(2.0), 0.003);
  EXPECT_NEAR(Rms(right), 0.5 / std::sqrt(2.0), 0.003);
  const double at = Goertzel(left, 1000.0, 48000.0);
  EXPECT_NEAR(at, 0.25, 0.01);
  EXPECT_LT(Goertzel(left, 918.75, 48000.0), at / 50);  // the same tone played at 44.1 kHz unconverted
  EXPECT_LT(Goertzel(left, 1088.4, 48000.0), at / 50);

  // Pan hard left.
  const float hardLeft[2] = {1.0f, 0.0f};
  ASSERT_TRUE(v->SetOutputMatrix(bus, 1, 2, hardLeft));
  rig.sink->ClearSamples();
  rig.sink->RenderPasses(20);
  EXPECT_NEAR(Rms(rig.Channel(0)), 0.5 / std::sqrt(2.0), 0.003);
  EXPECT_EQ(Rms(rig.Channel(1)), 0.0);
  float read[2];
  ASSERT_TRUE(v->GetOutputMatrix(bus, 1, 2, read));
  EXPECT_EQ(read[1], 0.0f);
  // A matrix for a voice it does not send to, or of the wrong shape, is refused.
  EXPECT_FALSE(v->SetOutputMatrix(rig.master, 1, 2, hardLeft));
  EXPECT_FALSE(v->SetOutputMatrix(bus, 2, 2, hardLeft));
}

TEST(AudioMix, DefaultMatricesSpreadChannelsToTwoOutputs) {
  // Frame values per channel: channel c plays (c + 1) / 16.
  struct Case {
    const char* name;
    uint16_t channels;
    uint32_t mask;  // 0: a plain format
    float left, right;
  };
  const Case cases[] = {
      {"mono", 1, 0, 1 / 16.0f, 1 / 16.0f},
      {"stereo", 2, 0, 1 / 16.0f, 2 / 16.0f},
      // Front left, front right, front centre: centre to both at half.
      {"3 channels", 3, 0x7, (1 + 1.5f) / 16.0f, (2 + 1.5f) / 16.0f},
      // 5.1: FL FR FC LFE BL BR.
      {"5.1", 6, 0x3F, (1 + 1.5f + 2 + 5) / 16.0f, (2 + 1.5f + 2 + 6) / 16.0f},
      // A mask naming fewer speakers than channels: the rest go to both at half.
      {"4 channels, mask of 2", 4, 0x3, (1 + 1.5f + 2) / 16.0f, (2 + 1.5f + 2) / 16.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    WaveFormat f = MakePcmFormat(c.channels, 48000, 32, true);
    if (c.mask) {
      f.formatTag = kFormatExtensible;
      f.validBitsPerSample = 32;
      f.subFormat = kFormatFloat;
      f.channelMask = c.mask;
    }
    SourceVoice* v = rig.engine->CreateSourceVoice(f, 1.0f, nullptr);
    ASSERT_NE(v, nullptr);
    std::vector<float> frame(c.channels);
    for (int ch = 0; ch < c.channels; ++ch) frame[ch] = (ch + 1) / 16.0f;
    AudioBuffer b;
    b.audioBytes = c.channels * 4;
    b.data = reinterpret_cast<const uint8_t*>(frame.data());
    ASSERT_TRUE(v->SubmitSourceBuffer(b));
    v->Start();
    rig.sink->RenderPasses(1);
    EXPECT_FLOAT_EQ(rig.sink->Samples()[0], c.left);
    EXPECT_FLOAT_EQ(rig.sink->Samples()[1], c.right);
  }
}

TEST(AudioMix, VolumesApplyAndTheMasterClamps) {
  Rig rig;
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  const std::vector<int16_t> pcm(4800, 16384);
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(pcm)));
  v->SetVolume(0.5f);
  v->Start();
  rig.sink->RenderPasses(1);
  EXPECT_FLOAT_EQ(rig.sink->Samples().back(), 0.25f);
  v->SetVolume(8.0f);
  rig.master->SetVolume(0.5f);  // 0.5 x 8 x 0.5 = 2: clamped
  rig.sink->RenderPasses(1);
  EXPECT_FLOAT_EQ(rig.sink->Samples().back(), 1.0f);
  rig.master->SetVolume(0.0f);
  rig.sink->RenderPasses(1);
  EXPECT_EQ(rig.sink->Samples().back(), 0.0f);
}

TEST(AudioSets, VoicesStartedInOneSetBeginOnTheSameFrame) {
  Rig rig;
  const auto pcm = Ramp(4800);
  SourceVoice* a = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  SourceVoice* b = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  ASSERT_TRUE(a->SubmitSourceBuffer(Whole(pcm)));
  ASSERT_TRUE(b->SubmitSourceBuffer(Whole(pcm)));
  a->Start(0, 7);
  rig.sink->RenderPasses(1);  // set 7 is not committed yet
  b->Start(0, 7);
  rig.engine->CommitChanges(7);
  rig.sink->RenderPasses(1);
  EXPECT_EQ(a->GetState().samplesPlayed, 480u);
  EXPECT_EQ(b->GetState().samplesPlayed, 480u);
  // Both ramps sum from the first frame of pass 2.
  EXPECT_EQ(rig.sink->Samples()[2 * 479], 0.0f);
  EXPECT_FLOAT_EQ(rig.sink->Samples()[2 * 480], 2.0f / 32768.0f);
}

TEST(AudioSets, ASetNeverCommittedChangesNothing) {
  Rig rig;
  const auto pcm = Ramp(4800);
  SourceVoice* a = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 2.0f, nullptr);
  SourceVoice* b = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr);
  ASSERT_TRUE(a->SubmitSourceBuffer(Whole(pcm)));
  ASSERT_TRUE(b->SubmitSourceBuffer(Whole(pcm)));
  a->Start();
  a->SetVolume(0.0f, 9);
  a->SetFrequencyRatio(2.0f, 9);
  b->Start(0, 9);
  rig.master->SetVolume(0.0f, 9);
  rig.engine->CommitChanges(8);  // another set
  rig.sink->RenderPasses(3);
  EXPECT_EQ(a->GetVolume(), 1.0f);
  EXPECT_EQ(a->GetFrequencyRatio(), 1.0f);
  EXPECT_EQ(a->GetState().samplesPlayed, 1440u);
  EXPECT_EQ(b->GetState().samplesPlayed, 0u);
  EXPECT_FLOAT_EQ(rig.sink->Samples().back(), 1440.0f / 32768.0f);
}

TEST(AudioEffects, MeterReadsTheSignalsRmsAndAZeroSendVoiceAddsNothing) {
  Rig rig;
  std::vector<EffectDescriptor> chain{{CreateVolumeMeter(), true, 2}};
  SendList none;
  Voice* meter = rig.engine->CreateSubmixVoice(2, 48000, 0, &none, &chain);
  ASSERT_NE(meter, nullptr);
  SendList both{{rig.master, meter}};
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, &both);
  std::vector<int16_t> square(4800);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 ? 8192 : -8192;  // 1 kHz, level 0.25
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(square)));
  v->Start();
  rig.sink->RenderPasses(2);
  float rms[2] = {-1, -1}, peak[2] = {-1, -1};
  MeterLevels levels{peak, rms, 2};
  ASSERT_TRUE(meter->GetEffectParameters(0, &levels, sizeof levels));
  EXPECT_FLOAT_EQ(rms[0], 0.25f);
  EXPECT_FLOAT_EQ(rms[1], 0.25f);
  EXPECT_FLOAT_EQ(peak[0], 0.25f);
  // The output holds the signal once: the meter voice produces nothing.
  EXPECT_NEAR(Rms(rig.Channel(0)), 0.25, 1e-6);
  // A read must ask for the voice's channel count.
  MeterLevels wrong{nullptr, rms, 1};
  EXPECT_FALSE(meter->GetEffectParameters(0, &wrong, sizeof wrong));
  // Disabled, the meter keeps its last reading.
  meter->DisableEffect(0);
  v->SetVolume(0.0f);
  rig.sink->RenderPasses(1);
  ASSERT_TRUE(meter->GetEffectParameters(0, &levels, sizeof levels));
  EXPECT_FLOAT_EQ(rms[0], 0.25f);
  meter->EnableEffect(0);
  rig.sink->RenderPasses(1);
  ASSERT_TRUE(meter->GetEffectParameters(0, &levels, sizeof levels));
  EXPECT_EQ(rms[0], 0.0f);
}

TEST(AudioEffects, ReverbKeepsItsParametersAndPassesTheSignalThrough) {
  Rig rig;
  std::vector<EffectDescriptor> chain{{CreateReverb(), true, 2}};
  Voice* bus = rig.engine->CreateSubmixVoice(2, 48000, 0, nullptr, &chain);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(rig.engine->CountLog("the reverb is enabled"), 1u);
  ReverbParameters native;
  ReverbConvertI3dl2ToNative(kI3dl2Default, &native);
  EXPECT_EQ(native.wetDryMix, 100.0f);
  EXPECT_EQ(native.reflectionsDelay, 20u);
  EXPECT_EQ(native.reverbDelay, 40u);
  EXPECT_EQ(native.earlyDiffusion, 15u);
  EXPECT_EQ(native.roomFilterMain, -100.0f);
  EXPECT_EQ(native.roomFilterFreq, 5000.0f);
  native.decayTime = 3.5f;
  ASSERT_TRUE(bus->SetEffectParameters(0, &native, sizeof native, 4));
  EXPECT_FALSE(bus->SetEffectParameters(0, &native, 51));
  bus->DisableEffect(0, 4);
  rig.engine->CommitChanges(4);
  SendList toBus{{bus}};
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, &toBus);
  const auto pcm = Ramp(960);
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(pcm)));
  v->Start();
  rig.sink->RenderPasses(1);
  ReverbParameters back{};
  ASSERT_TRUE(bus->GetEffectParameters(0, &back, sizeof back));
  EXPECT_EQ(back.decayTime, 3.5f);
  EXPECT_FALSE(bus->IsEffectEnabled(0));
  bus->EnableEffect(0);
  rig.sink->RenderPasses(1);
  EXPECT_EQ(rig.engine->CountLog("the reverb is enabled"), 1u);  // logged once
  const auto heard = FramesHeard(rig.Channel(0));
  for (int k = 0; k < 960; ++k) ASSERT_EQ(heard[k], k);
}

struct CountingCallback final : EngineCallback {
  int starts = 0, ends = 0;
  void OnProcessingPassStart() override { ++starts; }
  void OnProcessingPassEnd() override { ++ends; }
  void OnCriticalError(int32_t) override { ADD_FAILURE(); }
};

TEST(AudioGraph, CallbacksClockAndRefusals) {
  Rig rig;
  CountingCallback cb;
  rig.engine->RegisterForCallbacks(&cb);
  FakeClock clock(0, 0);
  rig.sink->SetPassHook([](void* c) { static_cast<FakeClock*>(c)->AdvanceMs(10); }, &clock);
  rig.sink->RenderPasses(3);
  EXPECT_EQ(cb.starts, 3);
  EXPECT_EQ(cb.ends, 3);
  EXPECT_EQ(clock.NowUs(), 30000);
  rig.engine->UnregisterForCallbacks(&cb);
  rig.sink->RenderPasses(1);
  EXPECT_EQ(cb.starts, 3);

  EXPECT_EQ(rig.engine->CreateMasteringVoice(), nullptr);  // one only
  Voice* late = rig.engine->CreateSubmixVoice(2, 48000, 1, nullptr, nullptr);
  SendList backwards{{late}};
  EXPECT_EQ(rig.engine->CreateSubmixVoice(2, 48000, 1, &backwards, nullptr), nullptr);  // same stage
  Voice* early = rig.engine->CreateSubmixVoice(2, 48000, 0, &backwards, nullptr);
  ASSERT_NE(early, nullptr);
  // Destroying a voice that others still send to is refused; once they are gone it goes.
  EXPECT_FALSE(late->DestroyVoice());
  EXPECT_FALSE(rig.master->DestroyVoice());
  EXPECT_EQ(rig.engine->CountLog("destroying a voice refused"), 2u);
  EXPECT_TRUE(early->DestroyVoice());
  EXPECT_TRUE(late->DestroyVoice());
  EXPECT_TRUE(rig.master->DestroyVoice());
  EXPECT_EQ(rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, nullptr), nullptr);  // nothing to send to
}

TEST(AudioGraph, DestroyVoiceDropsItsPendingChanges) {
  Rig rig;
  Voice* bus = rig.engine->CreateSubmixVoice(2, 48000, 0, nullptr, nullptr);
  SendList toBus{{bus}};
  SourceVoice* v = rig.engine->CreateSourceVoice(MakePcmFormat(1, 48000, 16), 1.0f, &toBus);
  auto pcm = std::make_unique<std::vector<int16_t>>(Ramp(4800));
  ASSERT_TRUE(v->SubmitSourceBuffer(Whole(*pcm)));
  v->Start();
  rig.sink->RenderPasses(1);
  const float matrix[2] = {1, 1};
  v->SetOutputMatrix(bus, 1, 2, matrix, 3);
  v->SetVolume(0.5f);
  ASSERT_TRUE(v->DestroyVoice());
  pcm.reset();  // the mixer no longer reads it
  rig.engine->CommitChanges(3);
  rig.sink->RenderPasses(2);
  EXPECT_EQ(rig.sink->Samples().back(), 0.0f);
  EXPECT_TRUE(bus->DestroyVoice());
}

}  // namespace
