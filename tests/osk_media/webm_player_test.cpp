#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hal/clock.h"
#include "osk_media/webm_player.h"
#include "support/test_media.h"

namespace {

// A steady clock the test moves by hand (nanosecond counts).
class HandClock final : public hal::Clock {
 public:
  int64_t Counter() const override { return now.load(); }
  int64_t Frequency() const override { return 1000000000; }
  void Sleep(uint32_t ms) const override { now.fetch_add(int64_t{ms} * 1000000); }
  void AdvanceMs(int64_t ms) { now.fetch_add(ms * 1000000); }
  mutable std::atomic<int64_t> now{5000000000};
};

struct Movie {
  WebmPlayer* player = nullptr;
  HandClock clock;
  Movie() { WebmPlayer::Create(&player); player->clock = &clock; }
  ~Movie() { delete player; }
  bool Open(const char* name) { return WebmPlayer::Open(player, TestMedia(name).c_str()); }
};

// Drains the sound as the BGM thread would, until the worker is done and nothing is left.
int64_t DrainAudio(WebmPlayer* p) {
  std::vector<uint8_t> buffer(4096);
  int64_t total = 0;
  for (int spins = 0; spins < 50000000; ++spins) {
    const int32_t n = WebmPlayer::ReadAudio(p, buffer.data(), static_cast<int32_t>(buffer.size()));
    total += n;
    if (n == 0) {
      if (p->audioFinished.load() && p->audio.Count() == 0) break;
      std::this_thread::yield();
    }
  }
  return total;
}

TEST(WebmPlayer, OpensEveryTrackLayoutWithSixteenBitSound) {
  struct Case {
    const char* file;
    uint8_t hasAudio;
    int64_t declaredDepth;
  } cases[] = {
      {"movie_av.webm", 1, 16},
      {"movie_audio_first.webm", 1, 16},
      {"movie_no_depth.webm", 1, 0},
      {"movie_depth32.webm", 1, 32},
      {"movie_video_only.webm", 0, 0},
  };
  for (const Case& c : cases) {
    Movie m;
    ASSERT_TRUE(m.Open(c.file)) << c.file;
    WebmPlayer* p = m.player;
    EXPECT_EQ(p->frames.Count(), 10u) << c.file;
    EXPECT_EQ(p->width, 64);
    EXPECT_EQ(p->height, 36);
    EXPECT_NEAR(p->duration / 1e6, 2004.0, 5.0) << c.file;
    EXPECT_EQ(p->hasAudio, c.hasAudio) << c.file;
    EXPECT_EQ(p->audioBitDepth, c.declaredDepth) << c.file;
    if (c.hasAudio) {
      EXPECT_EQ(p->format.channels, 2);
      EXPECT_EQ(p->format.rate, 48000);
      EXPECT_EQ(p->format.bitsPerSample, 16) << c.file;
      EXPECT_EQ(p->format.totalFrames, static_cast<int32_t>(2.008 * 48000));
    } else {
      EXPECT_EQ(p->audioFinished.load(), 1);
    }
    // The first picture is the test pattern, not black: the conversion ran.
    const MovieFrame& f = p->frames.items.front();
    ASSERT_EQ(f.pixels.size(), 64u * 36 * 4);
    EXPECT_LT(f.time, 34000000);
    int bright = 0;
    for (size_t i = 0; i < f.pixels.size(); i += 4) bright += f.pixels[i] > 128 || f.pixels[i + 1] > 128;
    EXPECT_GT(bright, 64 * 36 / 4) << c.file;
    EXPECT_EQ(f.pixels[3], 255);
  }
}

TEST(WebmPlayer, UpdateShowsPicturesInTimeOrderAndOnlyTheNewestOverdue) {
  Movie m;
  ASSERT_TRUE(m.Open("movie_video_only.webm"));
  WebmPlayer* p = m.player;
  p->StartPlaying();
  WebmPlayer::Update(p);
  EXPECT_TRUE(p->current.pixels.empty());  // nothing is shown early
  m.clock.AdvanceMs(1);
  WebmPlayer::Update(p);
  EXPECT_EQ(p->current.time, 0);
  // A pause of 200 ms: the pictures up to 166.7 ms are overdue, the newest of them is shown.
  m.clock.AdvanceMs(199);
  WebmPlayer::Update(p);
  EXPECT_NEAR(p->current.time / 1e6, 166.7, 0.5);
  int64_t last = p->current.time;
  int frames = 0;
  for (int i = 0; i < 200 && p->state.load() == WebmPlayer::kPlaying; ++i) {
    // Let the worker refill before the next frame so that every picture has its turn.
    while (p->frames.Count() < 5 && !p->videoFinished.load()) std::this_thread::yield();
    m.clock.AdvanceMs(34);
    WebmPlayer::Update(p);
    if (p->current.time != last) {
      EXPECT_GT(p->current.time, last);
      last = p->current.time;
      ++frames;
    }
  }
  EXPECT_EQ(p->state.load(), WebmPlayer::kFinished);
  EXPECT_GE(p->playTime, p->duration);
  EXPECT_GT(frames, 40);
  WebmPlayer::Close(p);
}

TEST(WebmPlayer, ReadAudioDeliversTheTrackAndTwoSecondsOfSilenceThenNothing) {
  struct Case {
    const char* file;
    double trackSeconds;
  } cases[] = {{"movie_av.webm", 2.008}, {"movie_short_audio.webm", 2.5}};
  for (const Case& c : cases) {
    Movie m;
    ASSERT_TRUE(m.Open(c.file));
    const int64_t total = DrainAudio(m.player);
    const double seconds = static_cast<double>(total) / (48000.0 * 2 * 2);
    EXPECT_NEAR(seconds, c.trackSeconds + 2.0, 0.05) << c.file;
    // Once the sound is over the fill returns at once with silence, never stale bytes.
    std::vector<uint8_t> buffer(1000, 0x55);
    EXPECT_EQ(WebmPlayer::ReadAudio(m.player, buffer.data(), 1000), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1000, 0));
    WebmPlayer::Close(m.player);
  }
}

TEST(WebmPlayer, ReadAudioWithoutSoundOrAfterCloseFillsSilence) {
  Movie m;
  ASSERT_TRUE(m.Open("movie_video_only.webm"));
  std::vector<uint8_t> buffer(64, 0x55);
  EXPECT_EQ(MovieAudioCallback(m.player, buffer.data(), 64), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0));
  ASSERT_TRUE(m.Open("movie_av.webm"));  // reopening stops the first movie's workers
  EXPECT_EQ(m.player->hasAudio, 1);
  WebmPlayer::Close(m.player);
  buffer.assign(64, 0x55);
  EXPECT_EQ(MovieAudioCallback(m.player, buffer.data(), 64), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0));
}

TEST(WebmPlayer, SoundOfAMovieLongerThanTheFrameCountHoldsIsCountedToTheEnd) {
  // The two-second movie with its duration (an 8-byte float in milliseconds) set to about
  // 28 hours: more sound frames at 48 kHz than the 32-bit count holds (found by the fuzzer).
  std::ifstream in(TestMedia("movie_av.webm"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("\x44\x89\x88");
  ASSERT_NE(at, std::string::npos);
  const char hours28[8] = {0x41, static_cast<char>(0x97), static_cast<char>(0xd7), static_cast<char>(0x84), 0, 0, 0, 0};
  bytes.replace(at + 3, 8, hours28, 8);
  const std::string path = testing::TempDir() + "long_duration.webm";
  std::ofstream(path, std::ios::binary) << bytes;
  Movie m;
  ASSERT_TRUE(WebmPlayer::Open(m.player, path.c_str()));
  EXPECT_EQ(m.player->duration, int64_t{100000} * 1000000000);
  ASSERT_EQ(m.player->hasAudio, 1);
  EXPECT_EQ(m.player->format.totalFrames, INT32_MAX);
  WebmPlayer::Close(m.player);
}

TEST(WebmPlayer, BrokenFilesFailWithTheirWarnLine) {
  struct Case {
    std::string path;
    const char* line;
  } cases[] = {
      {TestMedia("movie_truncated.webm"), "WARN"},
      {TestMedia("no_such_movie.webm"), "Unable to load file "},
      {TestMedia("tone_mono.opus"), "Unable to parse WebM header of file "},
      // A duration times its timecode scale beyond the clock's range (found by the fuzzer).
      {std::string(VELMARCH_OSK_DATA) + "/huge_duration.webm", "Unable to parse segment information of WebM file "},
  };
  for (const Case& c : cases) {
    Movie m;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WebmPlayer::Open(m.player, c.path.c_str())) << c.path;
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find(c.path), std::string::npos) << out;
    EXPECT_EQ(m.player->running.load(), 0);
  }
}

}  // namespace
