// Stream playback on the manual sink: the test runs the BGM turn and the Sound pass itself and
// reads what the mixer made. The WAVE sources are built here with samples that name their frame:
// left = frame % 32000 + 1, right = frame / 32000 + 1, so the capture tells which frames played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/sound_engine.h"
#include "support/fake_clock.h"
#include "support/riff_wave_writer.h"
#include "support/sound_test_engine.h"
#include "support/temp_dir.h"

namespace {

enum class Sides { kBoth, kLeftOnly, kRightOnly };

int16_t LowWord(int32_t frame) { return static_cast<int16_t>(frame % 32000 + 1); }
int16_t HighWord(int32_t frame) { return static_cast<int16_t>(frame / 32000 + 1); }

std::vector<uint8_t> FramePcm(int32_t frames, Sides sides) {
  std::vector<uint8_t> pcm(static_cast<size_t>(frames) * 4);
  for (int32_t f = 0; f < frames; ++f) {
    int16_t l = LowWord(f), r = HighWord(f);
    if (sides == Sides::kLeftOnly) r = 0;
    if (sides == Sides::kRightOnly) {
      r = l;
      l = 0;
    }
    std::memcpy(&pcm[static_cast<size_t>(f) * 4], &l, 2);
    std::memcpy(&pcm[static_cast<size_t>(f) * 4 + 2], &r, 2);
  }
  return pcm;
}

int32_t Word(float x) { return static_cast<int32_t>(std::lround(x * 32768.0f)); }

// The frame each output frame played, -1 for silence.
std::vector<int32_t> PlayedFrames(const std::vector<float>& samples) {
  std::vector<int32_t> frames;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    const int32_t l = Word(samples[i]), r = Word(samples[i + 1]);
    frames.push_back(l == 0 && r == 0 ? -1 : (r - 1) * 32000 + (l - 1));
  }
  return frames;
}

class StreamTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigureTestSound(&sound, &clock);
    ASSERT_TRUE(sound.Init());
    sink = sound.ManualOutput();
    ASSERT_NE(sink, nullptr);
  }
  void TearDown() override { sound.Shutdown(); }

  std::string Wave(const char* name, int32_t frames, Sides sides = Sides::kBoth,
                   std::vector<RiffWaveWriter::Loop> loops = {}) {
    RiffWaveWriter w;
    w.Fmt(1, 2, 48000, 16);
    if (!loops.empty()) w.Smpl(loops);
    w.Data(FramePcm(frames, sides));
    return dir.Write(name, w.Bytes());
  }

  uint32_t PlayOne(int32_t channel, const std::string& path, int32_t startFrame = 0, bool loop = false,
                   int32_t loopStart = 0, int32_t loopEnd = 0, const StreamCallbackSource* source = nullptr) {
    SoundRequest r{};
    r.type = kSoundReqBgmPlayOne;
    std::strncpy(r.name, path.c_str(), sizeof r.name - 1);
    r.p1 = channel;
    r.p2 = startFrame;
    r.p3 = loop;
    r.p4 = loopStart;
    r.p5 = loopEnd;
    r.p7 = -1;
    r.f1 = 1.0f;
    r.queuePriority = 1;
    if (source) std::memcpy(r.callbackSource, source, sizeof *source);
    return sound.PostRequest(sound.bgmQueue, r);
  }
  uint32_t SetVolume(int32_t channel, float volume, int32_t ms) {
    SoundRequest r{};
    r.type = kSoundReqBgmSetVolume;
    r.p1 = channel;
    r.p2 = ms;
    r.f1 = volume;
    r.queuePriority = 1;
    return sound.PostRequest(sound.bgmQueue, r);
  }
  // Runs the BGM turns until the queue is empty; the result of the request with this id.
  int32_t Serve(uint32_t id) {
    for (int32_t i = 0; i < 64 && sound.bgmQueue.QueuedCount() > 0; ++i) sound.BgmTurn();
    return sound.bgmQueue.WaitResult(id, clock);
  }
  // One 10 ms tick of both threads and the mixer; without the BGM thread when bgm is false.
  void Tick(int32_t n, bool bgm = true) {
    for (int32_t i = 0; i < n; ++i) {
      if (bgm) sound.BgmTurn();
      sound.SoundPass();
      sink->RenderPasses(1);
      clock.AdvanceMs(10);
    }
  }
  std::vector<int32_t> Played() { return PlayedFrames(sink->Samples()); }

  TempDir dir;
  FakeClock clock{5000000, 0};
  CSound sound;
  hal::audio::ManualSink* sink = nullptr;
};

// From the first sound on, each frame follows the one before, or jumps back from loopEnd - 1 to
// loopStart; true when that holds over the capture, with the number of jumps.
bool Continuous(const std::vector<int32_t>& played, int32_t first, int32_t loopStart, int32_t loopEnd, int32_t* jumps,
                std::string* why) {
  size_t i = 0;
  while (i < played.size() && played[i] < 0) ++i;
  if (i == played.size()) {
    *why = "silent";
    return false;
  }
  if (played[i] != first) {
    *why = "starts at " + std::to_string(played[i]);
    return false;
  }
  *jumps = 0;
  for (++i; i < played.size(); ++i) {
    const int32_t want = loopEnd > 0 && played[i - 1] == loopEnd - 1 ? loopStart : played[i - 1] + 1;
    if (want == loopStart && loopEnd > 0 && played[i] == want) ++*jumps;
    if (played[i] != want) {
      *why = "output frame " + std::to_string(i) + " plays " + std::to_string(played[i]) + " after " +
             std::to_string(played[i - 1]);
      return false;
    }
  }
  return true;
}

TEST_F(StreamTest, LoopRepeatsItsRegionWithoutAGap) {
  struct Case {
    const char* what;
    bool fromFile;
    int32_t loopStart, loopEnd;
  } const cases[] = {
      // 200 frames past a buffer boundary: the buffer before is cut by 512 frames.
      {"request's loop, end just past a buffer", false, 5000, 2 * 16384 + 200},
      {"request's loop, end on a buffer boundary", false, 1000, 2 * 16384},
      {"file's loop (smpl)", true, 3000, 24000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Wave("loop.wav", 60000, Sides::kBoth, {{static_cast<uint32_t>(c.loopStart),
                                                                      static_cast<uint32_t>(c.loopEnd)}});
    sink->ClearSamples();
    const uint32_t id = c.fromFile ? PlayOne(0, path, 0, true) : PlayOne(0, path, 0, true, c.loopStart, c.loopEnd);
    ASSERT_EQ(Serve(id), 1);
    EXPECT_EQ(sound.streams[0].loopEnd, c.loopEnd);
    Tick(260);  // 2.6 s: at least two passes through the loop
    int32_t jumps = 0;
    std::string why;
    EXPECT_TRUE(Continuous(Played(), 0, c.loopStart, c.loopEnd, &jumps, &why)) << why;
    EXPECT_GE(jumps, 2);
    EXPECT_GE(sound.streams[0].loopCount.load(), 1);
    sound.StopStream(0, true);
  }
}

TEST_F(StreamTest, LoopsShorterThan16384FramesAreDroppedAndStartsKeepAMargin) {
  struct Case {
    const char* what;
    int32_t frames, start, loopStart, loopEnd;
    int32_t keptLoopEnd, firstFrame;
  } const cases[] = {
      {"a loop of 16384 frames is kept", 50000, 0, 1000, 1000 + 16384, 1000 + 16384, 0},
      {"a loop of 16383 frames is dropped", 50000, 0, 1000, 1000 + 16383, 0, 0},
      {"a loop past the end is dropped", 50000, 0, 1000, 50001, 0, 0},
      {"a start beyond the end starts 16384 frames before it", 50000, 90000, 0, 0, 0, 50000 - 16384},
      {"a start beyond the loop end starts 16384 frames before that", 50000, 45000, 10000, 40000, 40000,
       40000 - 16384},
      {"a stream shorter than the margin starts at 0", 12000, 5000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Wave("margin.wav", c.frames);
    sink->ClearSamples();
    ASSERT_EQ(Serve(PlayOne(0, path, c.start, c.loopEnd > 0, c.loopStart, c.loopEnd)), 1);
    const CSoundStream& s = sound.streams[0];
    EXPECT_EQ(s.loopEnd, c.keptLoopEnd);
    EXPECT_EQ(s.loopFlag, c.keptLoopEnd > 0 ? 1 : 0);
    EXPECT_EQ(s.startFrame, c.firstFrame);
    Tick(20);
    const std::vector<int32_t> played = Played();
    size_t i = 0;
    while (i < played.size() && played[i] < 0) ++i;
    ASSERT_LT(i, played.size());
    EXPECT_EQ(played[i], c.firstFrame);
    sound.StopStream(0, true);
  }
}

TEST_F(StreamTest, AStreamWithoutALoopPlaysOnceAndItsChannelGoesIdle) {
  const std::string path = Wave("once.wav", 20000);
  ASSERT_EQ(Serve(PlayOne(3, path, 0, true)), 1);  // the loop flag without loop points
  EXPECT_EQ(sound.streams[3].loopFlag, 0);
  Tick(60);
  int32_t jumps = 0;
  std::string why;
  std::vector<int32_t> played = Played();
  while (!played.empty() && played.back() < 0) played.pop_back();
  EXPECT_TRUE(Continuous(played, 0, 0, 0, &jumps, &why)) << why;
  EXPECT_EQ(played.back(), 19999);
  EXPECT_FALSE(sound.IsStreamActive(3));
  EXPECT_EQ(sound.streams[3].state, 0);
  EXPECT_EQ(sound.streams[3].voice, nullptr);
}

TEST_F(StreamTest, StartStreamRefusesWhatCannotBeCutIntoFrames) {
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) { return dir.Write(name, bytes); };
  const std::vector<uint8_t> pcm(4000, 1);
  const std::string blockAlign0 = write("align0.wav", RiffWaveWriter().Fmt(1, 2, 48000, 16, 0).Data(pcm).Bytes());
  const std::string channels0 = write("channels0.wav", RiffWaveWriter().Fmt(1, 0, 48000, 16, 4).Data(pcm).Bytes());
  auto silence = [](void*, void* buffer, int32_t bytes) {
    std::memset(buffer, 0, static_cast<size_t>(bytes));
    return bytes;
  };
  const StreamCallbackSource noChannels{silence, nullptr, 0, 48000, 96000, 16};
  const StreamCallbackSource noBits{silence, nullptr, 2, 48000, 96000, 0};
  struct Case {
    const char* what;
    std::string path;
    const StreamCallbackSource* source;
  } const cases[] = {
      {"missing file", dir.path() + "/none.wav", nullptr},
      {"WAVE with block align 0", blockAlign0, nullptr},
      {"WAVE with 0 channels", channels0, nullptr},
      {"callback source with 0 channels", "", &noChannels},
      {"callback source with 0 bits", "", &noBits},
      {"unsupported format", dir.path() + "/a.at9", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Serve(PlayOne(16, c.path, 0, false, 0, 0, c.source)), 0);
    EXPECT_EQ(sound.streams[16].voice, nullptr);
    EXPECT_EQ(sound.streams[16].state, 0);
    EXPECT_FALSE(sound.IsStreamActive(16));
    Tick(3);  // nothing to fill, nothing divides by zero
  }
  // The channel still plays a good source afterwards.
  ASSERT_EQ(Serve(PlayOne(16, Wave("good.wav", 30000))), 1);
  Tick(3);
  EXPECT_TRUE(sound.IsStreamActive(16));
}

// A group of two from one request: the left track on channel 2, the right one on channel 5.
class StreamGroupTest : public StreamTest {
 protected:
  uint32_t PlayPair(int32_t loopStart = 0, int32_t loopEnd = 0) {
    BgmGroupSetup setup;
    setup.Reset();
    const std::string left = Wave("left.wav", 60000, Sides::kLeftOnly);
    const std::string right = Wave("right.wav", 60000, Sides::kRightOnly);
    std::strncpy(setup.items[0].path, left.c_str(), sizeof setup.items[0].path - 1);
    setup.items[0].channel = 2;
    std::strncpy(setup.items[1].path, right.c_str(), sizeof setup.items[1].path - 1);
    setup.items[1].channel = 5;
    setup.itemCount = 2;
    setup.loop = loopEnd > 0;
    setup.loopStart = loopStart;
    setup.loopEnd = loopEnd;
    if (sound.PlayBgmGroup(setup) != 1) return 0;
    return sound.bgmQueue.nextId - 1;
  }
};

TEST_F(StreamGroupTest, TwoChannelsOfAGroupStartInTheSamePass) {
  const uint32_t id = PlayPair(2000, 40000);
  ASSERT_NE(id, 0u);
  // The first member starts and fills on the first turn, the second on the next: the first
  // waits for it, whatever the Sound passes in between.
  sound.BgmTurn();
  for (int32_t i = 0; i < 5; ++i) {
    sound.SoundPass();
    sink->RenderPasses(1);
  }
  EXPECT_EQ(sound.streams[2].waiting, 1);
  EXPECT_EQ(Serve(id), 1);
  EXPECT_EQ(sound.streams[5].group, 1002);
  EXPECT_EQ(sound.streams[5].loopEnd, 40000);
  Tick(120);
  const std::vector<float>& s = sink->Samples();
  size_t firstLeft = s.size(), firstRight = s.size();
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    if (firstLeft == s.size() && Word(s[i]) != 0) firstLeft = i;
    if (firstRight == s.size() && Word(s[i + 1]) != 0) firstRight = i;
  }
  ASSERT_LT(firstLeft, s.size());
  EXPECT_EQ(firstLeft, firstRight);
  for (size_t i = firstLeft; i + 1 < s.size(); i += 2) ASSERT_EQ(Word(s[i]), Word(s[i + 1])) << i;
  EXPECT_EQ(sound.streams[2].groupSize, 0);
}

TEST_F(StreamGroupTest, AMemberWithAnotherRateStopsTheGroup) {
  BgmGroupSetup setup;
  setup.Reset();
  const std::string a = Wave("a.wav", 30000);
  RiffWaveWriter w;
  w.Fmt(1, 2, 44100, 16).Data(FramePcm(30000, Sides::kBoth));
  const std::string b = dir.Write("b.wav", w.Bytes());
  std::strncpy(setup.items[0].path, a.c_str(), 259);
  setup.items[0].channel = 0;
  std::strncpy(setup.items[1].path, b.c_str(), 259);
  setup.items[1].channel = 1;
  setup.itemCount = 2;
  ASSERT_EQ(sound.PlayBgmGroup(setup), 1);
  EXPECT_EQ(Serve(sound.bgmQueue.nextId - 1), 0);
  EXPECT_EQ(sound.streams[0].voice, nullptr);
  EXPECT_EQ(sound.streams[1].voice, nullptr);
}

TEST_F(StreamGroupTest, AZeroMillisecondFadeOutStopsTheWholeGroup) {
  ASSERT_EQ(Serve(PlayPair()), 1);
  Tick(10);
  ASSERT_TRUE(sound.IsStreamActive(2));
  ASSERT_TRUE(sound.IsStreamActive(5));
  ASSERT_EQ(sound.StopBgm(5, 0), 1);
  Tick(1);
  EXPECT_FALSE(sound.IsStreamActive(2));
  EXPECT_FALSE(sound.IsStreamActive(5));
  EXPECT_EQ(sound.streams[2].state, 0);
  sink->ClearSamples();
  Tick(2);
  for (int32_t f : Played()) ASSERT_EQ(f, -1);
}

TEST_F(StreamGroupTest, AVolumeRequestWhileFadingOutIsIgnored) {
  ASSERT_EQ(Serve(PlayPair()), 1);
  Tick(10);
  ASSERT_EQ(sound.StopBgm(2, 500), 1);
  Tick(5);
  const float fading = sound.streams[2].volume;
  EXPECT_LT(fading, 1.0f);
  Serve(SetVolume(2, 2.0f, 0));
  EXPECT_LT(sound.streams[2].fadeTarget, 0.0f);
  Tick(3);
  EXPECT_LT(sound.streams[2].volume, fading);
  Tick(50);  // the fade's time is up: both members stop
  EXPECT_FALSE(sound.IsStreamActive(2));
  EXPECT_FALSE(sound.IsStreamActive(5));
}

TEST_F(StreamTest, AVolumeRequestOfZeroMillisecondsTakesEffectOnTheNextFadeStep) {
  ASSERT_EQ(Serve(PlayOne(0, Wave("v.wav", 40000))), 1);
  Tick(10);
  const int32_t before = Played().back();
  ASSERT_GT(before, 0);
  Serve(SetVolume(0, 0.5f, 0));
  EXPECT_EQ(sound.streams[0].volume, 0.5f);
  sink->ClearSamples();
  Tick(1);
  const std::vector<float>& s = sink->Samples();
  // Half the level: the left word of frame f is (f % 32000 + 1) / 2.
  EXPECT_NEAR(s[0] * 32768.0f * 2.0f, static_cast<float>(Word(s[0]) * 2), 2.0f);
  EXPECT_LT(std::fabs(s[0]), static_cast<float>(LowWord(before + 480)) / 32768.0f);
}

// The callback source of a movie: frames named as the WAVE files name them.
struct CountingSource {
  int32_t next = 0;
  static int32_t Fill(void* user, void* buffer, int32_t bytes) {
    auto* self = static_cast<CountingSource*>(user);
    auto* out = static_cast<int16_t*>(buffer);
    for (int32_t i = 0; i < bytes / 4; ++i, ++self->next) {
      out[2 * i] = LowWord(self->next);
      out[2 * i + 1] = HighWord(self->next);
    }
    return bytes;
  }
};

TEST_F(StreamTest, ASlowCallbackSourcePausesTheStreamAndItResumesByItself) {
  CountingSource counter;
  const StreamCallbackSource source{CountingSource::Fill, &counter, 2, 48000, 48000 * 60, 16};
  ASSERT_EQ(Serve(PlayOne(16, "", 0, false, 0, 0, &source)), 1);
  Tick(20);
  ASSERT_EQ(sound.streams[16].waiting, 0);
  // The source stops delivering (the BGM thread is held in it): the ring runs down to three
  // buffers and the voice stops with those still queued.
  int32_t ticks = 0;
  while (sound.streams[16].waiting == 0 && ticks < 1000) {
    Tick(1, false);
    ++ticks;
  }
  ASSERT_EQ(sound.streams[16].waiting, 1);
  EXPECT_LE(sound.streams[16].ReadyCount(), 3);
  sink->ClearSamples();
  Tick(5, false);
  for (int32_t f : Played()) ASSERT_EQ(f, -1);
  // The source delivers again: the stream starts by itself and goes on where it stopped.
  Tick(5);
  EXPECT_EQ(sound.streams[16].waiting, 0);
  Tick(100);
  std::vector<int32_t> played = Played();
  played.erase(std::remove(played.begin(), played.end(), -1), played.end());
  ASSERT_GT(played.size(), 1000u);
  for (size_t i = 1; i < played.size(); ++i) ASSERT_EQ(played[i], played[i - 1] + 1) << i;
  EXPECT_TRUE(sound.IsStreamActive(16));
}

TEST_F(StreamTest, PauseDuringAStarvationWaitHoldsUntilResumed) {
  CountingSource counter;
  const StreamCallbackSource source{CountingSource::Fill, &counter, 2, 48000, 48000 * 60, 16};
  ASSERT_EQ(Serve(PlayOne(0, "", 0, false, 0, 0, &source)), 1);
  Tick(10);
  for (int32_t i = 0; i < 1000 && sound.streams[0].waiting == 0; ++i) Tick(1, false);
  ASSERT_EQ(sound.streams[0].waiting, 1);
  ASSERT_EQ(sound.PauseBgm(0), 1);
  Serve(sound.bgmQueue.nextId - 1);
  Tick(20);  // the ring refills, the pause holds
  EXPECT_EQ(sound.streams[0].waiting, 0);
  EXPECT_EQ(sound.streams[0].paused, 1);
  sink->ClearSamples();
  Tick(3);
  for (int32_t f : Played()) ASSERT_EQ(f, -1);
  SoundRequest resume{};
  resume.type = kSoundReqBgmPause;
  resume.p1 = 0;
  resume.queuePriority = 1;
  Serve(sound.PostRequest(sound.bgmQueue, resume));
  Tick(3);
  EXPECT_GT(Played().back(), 0);
}

TEST_F(StreamTest, LevelRingsRecordTheMeteredSend) {
  SoundRequest r{};
  r.type = kSoundReqBgmPlayOne;
  const std::string path = Wave("m.wav", 40000);
  std::strncpy(r.name, path.c_str(), sizeof r.name - 1);
  r.p1 = 4;
  r.p7 = 3;  // metered send 3: ring 4
  r.f1 = 1.0f;
  r.queuePriority = 1;
  ASSERT_EQ(Serve(sound.PostRequest(sound.bgmQueue, r)), 1);
  Tick(20);
  float levels[50];
  int32_t count = 0;
  EXPECT_GT(sound.GetLevelHistory(levels, nullptr, &count, 4), 0.0f);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(sound.GetLevelHistory(levels, nullptr, &count, 5), 0.0f);  // send 4 carries nothing
}

}  // namespace

namespace {

// The engine's own threads: streams started, queried and stopped from two game threads while
// the BGM thread fills and the Sound thread submits (for the thread sanitizer).
TEST(StreamThreads, StartsAndStopsFromGameThreadsWhileBothThreadsRun) {
  TempDir dir;
  RiffWaveWriter w;
  w.Fmt(1, 2, 48000, 16).Data(FramePcm(40000, Sides::kBoth));
  const std::string path = dir.Write("t.wav", w.Bytes());
  CSound sound;
  SoundEngineConfig config;
  config.makeSink = [](void*) -> std::unique_ptr<hal::audio::Sink> { return std::make_unique<hal::audio::NullSink>(0.1); };
  config.heapBytes = 1u << 20;
  config.appActive = [] { return 1; };
  sound.Configure(config);
  ASSERT_TRUE(sound.Init());
  auto play = [&](int32_t channel) {
    SoundRequest r{};
    r.type = kSoundReqBgmPlayOne;
    std::strncpy(r.name, path.c_str(), sizeof r.name - 1);
    r.p1 = channel;
    r.p3 = 1;
    r.p4 = 0;
    r.p5 = 30000;
    r.p7 = channel % 8;
    r.f1 = 1.0f;
    r.queuePriority = 1;
    return sound.bgmQueue.WaitResult(sound.PostRequest(sound.bgmQueue, r), sound.Clock());
  };
  std::vector<std::thread> game;
  std::atomic<int32_t> started{0};
  for (int32_t t = 0; t < 2; ++t)
    game.emplace_back([&, t] {
      for (int32_t round = 0; round < 4; ++round) {
        const int32_t channel = t * 8 + round;
        if (play(channel) == 1) started.fetch_add(1);
        for (int32_t i = 0; i < 2000 && !sound.IsStreamActive(channel); ++i) std::this_thread::yield();
        sound.StopBgm(channel, round % 2 ? 0 : 20);
      }
    });
  for (std::thread& thread : game) thread.join();
  BgmGroupSetup setup;
  setup.Reset();
  for (int32_t i = 0; i < 2; ++i) {
    std::strncpy(setup.items[i].path, path.c_str(), sizeof setup.items[i].path - 1);
    setup.items[i].channel = 4 + i;
  }
  setup.itemCount = 2;
  setup.wait = 1;
  EXPECT_EQ(sound.PlayBgmGroup(setup), 1);
  EXPECT_TRUE(sound.IsStreamActive(4) && sound.IsStreamActive(5));
  EXPECT_EQ(sound.StopMovieStream(), -1);
  EXPECT_EQ(started.load(), 8);
  EXPECT_EQ(sound.Shutdown(), 1);
}

}  // namespace
