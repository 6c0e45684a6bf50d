// The sound-effect voices rendered on the manual sink: the test runs the SE turn, moves the
// fake clock and mixes passes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/sound_engine.h"
#include "support/fake_clock.h"
#include "support/sound_test_engine.h"

namespace {

constexpr float kTone = 0.5f;

float Sine(int32_t frame, int32_t rate) { return kTone * std::sin(2.0f * 3.14159265f * 440.0f * frame / rate); }

class SoundVoices : public testing::Test {
 protected:
  void SetUp() override {
    ConfigureTestSound(&sound_, &clock_, 16u << 20);
    ASSERT_TRUE(sound_.Init());
    sink_ = sound_.ManualOutput();
    ASSERT_NE(sink_, nullptr);
  }

  int32_t PutTone(const char* name, float seconds, int32_t channels = 1, uint32_t mask = 0) {
    constexpr int32_t kRate = 48000;
    return PutTestSound(&sound_, name, channels, kRate, static_cast<int32_t>(seconds * kRate),
                        [](int32_t f, int32_t) { return Sine(f, kRate); }, mask);
  }

  SoundPlayParams Params(const char* name, int32_t id) {
    SoundPlayParams p;
    std::strcpy(p.name, name);
    p.ids[0] = id;
    p.idCount = 1;
    return p;
  }

  // ms of time in 10 ms steps: each step moves the clock, runs the SE turn and mixes one pass.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      while (sound_.SeTurn()) {
      }
      sink_->RenderPasses(1);
    }
  }

  // Peak of the left channel over the last ms of output.
  float PeakLeft(int32_t ms, int32_t channel = 0) const {
    const std::vector<float>& s = sink_->Samples();
    const size_t frames = static_cast<size_t>(ms) * 48;
    const size_t total = s.size() / 2;
    float peak = 0.0f;
    for (size_t f = total > frames ? total - frames : 0; f < total; ++f)
      peak = std::max(peak, std::fabs(s[f * 2 + static_cast<size_t>(channel)]));
    return peak;
  }

  FakeClock clock_{1000000, 0};
  CSound sound_;
  hal::audio::ManualSink* sink_ = nullptr;
};

TEST_F(SoundVoices, APlayedToneSoundsUntilItsBufferEnds) {
  ASSERT_GE(PutTone("se001", 0.2f), 0);
  const int32_t id = 11;
  sound_.Play(Params("SE/se001.opus", id));  // found by its base name
  Run(50);
  EXPECT_NEAR(PeakLeft(40), kTone, 0.01f);
  EXPECT_EQ(sound_.IsPlaying(&id), 1);
  EXPECT_EQ(sound_.CountVoicesByName("SE001"), 1);
  Run(250);
  EXPECT_EQ(PeakLeft(50), 0.0f);
  EXPECT_EQ(sound_.IsPlaying(&id), 0);
  EXPECT_EQ(sound_.CountActiveVoices(), 0);
  EXPECT_EQ(sound_.voices[0].index, -1);  // the refresh reset the finished voice
}

TEST_F(SoundVoices, AStopWithFadeLowersTheVolumeToSilenceThenEndsTheVoice) {
  ASSERT_GE(PutTone("se001", 2.0f), 0);
  sound_.Play(Params("se001", 1));
  Run(100);
  sound_.StopByName("se001", 1, 500);
  Run(250);
  const float half = PeakLeft(20);
  EXPECT_GT(half, 0.15f);
  EXPECT_LT(half, 0.35f);
  Run(250);
  EXPECT_LT(PeakLeft(20), 0.02f);
  Run(50);
  EXPECT_EQ(PeakLeft(30), 0.0f);
  EXPECT_EQ(sound_.CountActiveVoices(), 0);
}

TEST_F(SoundVoices, TwoPointEnvelopeRisesForASecondFallsForASecondAndEnds) {
  ASSERT_GE(PutTone("se002", 2.0f), 0);
  SoundPlayParams p = Params("se002", 2);
  const SoundEnvelopePoint envelope[] = {{-1, 1.0f}, {-1, 0.0f}};
  p.envelope = envelope;
  p.envelopeCount = 2;
  sound_.Play(p);
  Run(100);
  const float early = PeakLeft(20);
  Run(400);
  const float rising = PeakLeft(20);
  Run(500);
  const float top = PeakLeft(40);
  Run(500);
  const float falling = PeakLeft(20);
  EXPECT_LT(early, 0.1f * kTone);
  EXPECT_NEAR(rising, 0.5f * kTone, 0.05f);
  EXPECT_NEAR(top, kTone, 0.03f);
  EXPECT_NEAR(falling, 0.5f * kTone, 0.05f);
  EXPECT_EQ(sound_.voices[0].envelope[0].duration, 1000000);
  Run(520);
  EXPECT_LT(PeakLeft(20), 0.01f);
  EXPECT_EQ(sound_.CountActiveVoices(), 0);
}

TEST_F(SoundVoices, APlayOlderThanTwoSecondsNeverSounds) {
  ASSERT_GE(PutTone("se001", 1.0f), 0);
  const uint32_t late = sound_.Play(Params("se001", 1));
  clock_.AdvanceMs(2001);
  sound_.SeTurn();
  EXPECT_EQ(sound_.seQueue.WaitResult(late, clock_), -1);
  const uint32_t onTime = sound_.Play(Params("se001", 2));
  clock_.AdvanceMs(1999);
  sound_.SeTurn();
  EXPECT_EQ(sound_.seQueue.WaitResult(onTime, clock_), 0);  // voice 0
}

TEST_F(SoundVoices, AFullTableStealsTheOldestNonLoopingVoice) {
  ASSERT_GE(PutTone("se001", 5.0f), 0);
  ASSERT_GE(PutTone("loop", 1.0f), 0);
  SoundPlayParams looping = Params("loop", 1000);
  looping.loop = 1;
  sound_.Play(looping);  // voice 0, oldest, but loops
  for (int32_t i = 1; i < kSoundVoices; ++i) sound_.Play(Params("se001", i));
  Run(10);
  ASSERT_EQ(sound_.CountActiveVoices(), kSoundVoices);
  const uint32_t next = sound_.Play(Params("se001", 500));
  Run(10);
  EXPECT_EQ(sound_.seQueue.WaitResult(next, clock_), 1);  // took voice 1, the oldest that does not loop
  const int32_t stolen = 1, kept = 1000, fresh = 500;
  EXPECT_EQ(sound_.IsPlaying(&stolen), 0);
  EXPECT_EQ(sound_.IsPlaying(&kept), 2);
  EXPECT_EQ(sound_.IsPlaying(&fresh), 1);

  // When every voice loops a new play does not sound.
  SoundRequest stopAll{};
  stopAll.type = kSoundReqStop;
  stopAll.queuePriority = 1;
  sound_.PostRequest(sound_.seQueue, stopAll);
  Run(10);
  for (int32_t i = 0; i < kSoundVoices; ++i) sound_.Play(looping);
  Run(10);
  ASSERT_EQ(sound_.CountActiveVoices(), kSoundVoices);
  const uint32_t refused = sound_.Play(Params("se001", 501));
  Run(10);
  EXPECT_EQ(sound_.seQueue.WaitResult(refused, clock_), -1);
}

TEST_F(SoundVoices, StopByNameWithAMaximumStopsTheOldestFirst) {
  ASSERT_GE(PutTone("se001", 2.0f), 0);
  for (int32_t id = 1; id <= 3; ++id) {
    sound_.Play(Params("se001", id));
    Run(10);
  }
  sound_.StopByName("se001", 1, 0);
  Run(10);
  const int32_t ids[] = {1, 2, 3};
  EXPECT_EQ(sound_.IsPlaying(&ids[0]), 0);
  EXPECT_EQ(sound_.IsPlaying(&ids[1]), 1);
  EXPECT_EQ(sound_.IsPlaying(&ids[2]), 1);
  sound_.StopByName("se001", 0, 0);  // a maximum of 0 stops none
  Run(10);
  EXPECT_EQ(sound_.CountVoicesByName("se001"), 2);
}

TEST_F(SoundVoices, VolumeByIdAndGroupVolumeScaleTheMix) {
  ASSERT_GE(PutTone("se001", 2.0f), 0);
  SoundPlayParams p = Params("se001", 9);
  p.group = 2;
  sound_.Play(p);
  Run(50);
  EXPECT_NEAR(PeakLeft(20), kTone, 0.01f);
  sound_.SetVolumeById(9, 0.5f);
  Run(50);
  EXPECT_NEAR(PeakLeft(20), 0.5f * kTone, 0.01f);
  sound_.SetGroupVolume(0.5f, 2);
  Run(50);
  EXPECT_NEAR(PeakLeft(20), 0.25f * kTone, 0.01f);
  sound_.SetGroupVolume(0.0f, 1);  // another group
  Run(50);
  EXPECT_NEAR(PeakLeft(20), 0.25f * kTone, 0.01f);
}

TEST_F(SoundVoices, AVoiceAtTheRightOfTheListenerPlaysOnTheRight) {
  ASSERT_GE(PutTone("se001", 2.0f), 0);
  SoundPlayParams p = Params("se001", 4);
  p.is3D = 1;
  p.position[0] = 100.0f;  // facing +y: +x is the right
  sound_.Play(p);
  Run(50);
  const float gain = ((800.0f - 100.0f) / 900.0f) * ((800.0f - 100.0f) / 900.0f);
  EXPECT_LT(PeakLeft(20, 0), 0.01f);
  EXPECT_NEAR(PeakLeft(20, 1), gain * kTone, 0.01f);
  // Moved beyond 800 units it falls silent at the next update.
  SoundRequest move{};
  move.type = kSoundReqSet3D;
  move.p1 = 2;
  move.f1 = 900.0f;
  move.ids[0] = 4;
  move.idCount = 1;
  move.queuePriority = 1;
  sound_.PostRequest(sound_.seQueue, move);
  Run(50);
  EXPECT_EQ(PeakLeft(20, 1), 0.0f);
  EXPECT_EQ(sound_.CountActiveVoices(), 1);  // silent, not ended
}

TEST(SoundVoiceMaths, Compute3DGainAndPanByPlace) {
  CSound sound;
  sound.listener.facing[1] = 1.0f;
  struct Case {
    const char* what;
    float x, y, scale;
    float gain, pan;
  } const cases[] = {
      {"at the listener", 0, 0, 1, 0.790123f, 0},
      {"straight ahead", 0, 100, 1, 0.604938f, 0},
      {"straight behind", 0, -100, 1, 0.604938f, 0},
      {"exact right", 100, 0, 1, 0.604938f, 1},
      {"exact left", -100, 0, 1, 0.604938f, -1},
      {"ahead right", 100, 100, 1, -1, 0.5f},
      {"behind right", 100, -100, 1, -1, 0.5f},
      {"at 800", 800, 0, 1, 0, 1},
      {"at 400, scale 2", 0, 400, 2, 0, 0},
      {"beyond", 0, -5000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    sound.voices[0].position[0] = c.x;
    sound.voices[0].position[1] = c.y;
    sound.voices[0].distanceScale = c.scale;
    float gain = -1, pan = -9;
    sound.Compute3D(0, &gain, &pan);
    if (c.gain >= 0) { EXPECT_NEAR(gain, c.gain, 1e-4f) << c.what; }
    EXPECT_NEAR(pan, c.pan, 1e-4f) << c.what;
  }
  // The pan follows the facing: facing +x, a sound at +y is on the left.
  sound.listener.facing[0] = 1.0f;
  sound.listener.facing[1] = 0.0f;
  sound.voices[0].position[0] = 0;
  sound.voices[0].position[1] = 100;
  float gain, pan;
  sound.Compute3D(0, &gain, &pan);
  EXPECT_NEAR(pan, -1.0f, 1e-4f);
}

TEST(SoundVoiceMaths, OutputMatrixByChannelCountAndMask) {
  struct Case {
    const char* what;
    int32_t channels;
    uint32_t mask;
    std::vector<float> matrix;  // output 0's row, then output 1's
  } const cases[] = {
      {"mono feeds both sides", 1, 0, {0.25f, 0.75f}},
      {"stereo side by side", 2, 0x3, {0.25f, 0, 0, 0.75f}},
      {"5.1: centre and low frequency unheard", 6, 0x3F,
       {0.25f, 0, 0, 0, 0.25f, 0, 0, 0.75f, 0, 0, 0, 0.75f}},
      {"5.1 with side speakers", 6, 0x60F, {0.25f, 0, 0, 0, 0.25f, 0, 0, 0.75f, 0, 0, 0, 0.75f}},
      {"a mask with fewer speakers than channels", 3, 0x3, {0.25f, 0, 0, 0, 0.75f, 0}},
      {"a channel number past the count is skipped", 3, 0x17, {0.25f, 0, 0, 0, 0.75f, 0}},
  };
  for (const Case& c : cases) {
    float matrix[16];
    std::fill(std::begin(matrix), std::end(matrix), 9.0f);
    BuildOutputMatrix(matrix, 2, 0.25f, 0.75f, c.channels, c.mask);
    EXPECT_EQ(std::vector<float>(matrix, matrix + 2 * c.channels), c.matrix) << c.what;
  }
  float matrix[16];
  std::fill(std::begin(matrix), std::end(matrix), 9.0f);
  BuildOutputMatrix(matrix, 2, 1.0f, 1.0f, 9, 0x3);
  EXPECT_TRUE(std::all_of(std::begin(matrix), std::end(matrix), [](float v) { return v == 0.0f; }));
}

TEST(SoundVoiceMaths, EnvelopeTimesShareWhatTheFixedPointsLeave) {
  struct Case {
    std::vector<int32_t> durations;
    uint32_t total;
    std::vector<int32_t> expected;
  } const cases[] = {
      {{-1, -1}, 2000000, {1000000, 1000000}},
      {{500000, -1, -1}, 2000000, {500000, 750000, 750000}},
      {{3000000, -1}, 2000000, {3000000, 0}},
      {{100, 200}, 2000000, {100, 200}},
  };
  for (const Case& c : cases) {
    SoundEnvelopeTime env[4] = {};
    for (size_t i = 0; i < c.durations.size(); ++i) env[i].duration = c.durations[i];
    FillEnvelopeTimes(env, static_cast<int32_t>(c.durations.size()), c.total);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(env[i].duration, c.expected[i]) << i;
  }
}

}  // namespace

// The run trace's digest of the playing voices names the set of voices, not the slots they
// took: two sounds started in one frame from different threads land in either order.
TEST_F(SoundVoices, ThePlayingVoicesDigestIsTheSameForEitherStartOrder) {
  ASSERT_GE(PutTone("se001", 0.2f), 0);
  ASSERT_GE(PutTone("se002", 0.2f), 0);
  const uint64_t silent = sound_.PlayingVoicesDigest();
  auto both = [&](const char* first, int32_t firstId, const char* second, int32_t secondId) {
    sound_.Play(Params(first, firstId));
    sound_.Play(Params(second, secondId));
    Run(10);
    const uint64_t digest = sound_.PlayingVoicesDigest();
    Run(300);  // both buffers end and free their slots
    EXPECT_EQ(sound_.CountActiveVoices(), 0);
    return digest;
  };
  const uint64_t forward = both("se001", 1, "se002", 2);
  const uint64_t backward = both("se002", 2, "se001", 1);
  EXPECT_EQ(forward, backward);
  EXPECT_NE(forward, silent);
  EXPECT_NE(both("se001", 1, "se002", 3), forward);  // another id is another set
  EXPECT_EQ(sound_.PlayingVoicesDigest(), silent);
}
