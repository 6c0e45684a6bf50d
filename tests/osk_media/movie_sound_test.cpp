// A movie's sound on stream channel 16 through the real engine: the test plays the Sound thread
// and the mixer on its own thread, a second thread runs the BGM turns as the BGM thread would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "hal/clock.h"
#include "osk_media/movie_texture.h"
#include "osk_media/webm_player.h"
#include "sound/sound_engine.h"
#include "support/riff_wave_writer.h"
#include "support/sound_test_engine.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "support/watchdog.h"

namespace {

// A steady clock moved by the test, read from several threads (nanosecond counts).
class SharedClock final : public hal::Clock {
 public:
  int64_t Counter() const override { return now.load(); }
  int64_t Frequency() const override { return 1000000000; }
  void Sleep(uint32_t ms) const override {
    now.fetch_add(int64_t{ms} * 1000000);
    std::this_thread::yield();
  }
  void AdvanceMs(int64_t ms) { now.fetch_add(ms * 1000000); }
  mutable std::atomic<int64_t> now{5000000000};
};

// The BGM thread's part, run on a thread of the test's own.
class BgmRunner {
 public:
  explicit BgmRunner(CSound* sound)
      : thread_([this, sound] {
          while (!stop_.load())
            if (!sound->BgmTurn()) std::this_thread::yield();
        }) {}
  ~BgmRunner() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

float Rms(const std::vector<float>& samples, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return samples.size() > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size() - from))) : 0.0f;
}

TEST(MovieSound, AShortSoundTrackEndsItsMovieAndMusicIsServedMeanwhile) {
  Watchdog watchdog(120, "the short-audio movie");
  SharedClock clock;
  CSound sound;
  ConfigureTestSound(&sound, &clock);
  ASSERT_TRUE(sound.Init());
  hal::audio::ManualSink* sink = sound.ManualOutput();
  ASSERT_NE(sink, nullptr);
  TempDir dir;
  const std::string music = dir.Write("music.wav", RiffWaveWriter().Fmt(1, 2, 48000, 16)
                                                       .Data(RiffWaveWriter::Pcm16(2, 48000 * 5))
                                                       .Bytes());
  MovieTexture movie;
  WebmPlayer::Create(&movie.player);
  movie.player->clock = &clock;
  {
    ASSERT_EQ(OpenMovieTexture(&movie, TestMedia("movie_short_audio.webm").c_str(), nullptr, &sound, true, 0.3334f), 1);
    ASSERT_TRUE(movie.sound);
    // The stream fills its ring as far ahead as it can and what the decoder has not made yet plays
    // as silence, so the BGM thread starts once the audio worker is ahead, as it is on an idle machine.
    while (movie.player->audio.Count() < 50 && movie.player->audioFinished.load() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    BgmRunner bgm(&sound);
    uint32_t musicId = 0;
    int32_t musicResult = -2;
    bool movieHeard = false;
    // Three seconds of pictures over 2.5 s of sound; ten seconds at most.
    auto serve = [&] {
      WebmPlayer::Update(movie.player);
      sound.SoundPass();
      sink->RenderPasses(1);
      if (!movieHeard) movieHeard = sound.IsStreamActive(16) && Rms(sink->Samples(), 0) > 0.0f;
    };
    for (int32_t tick = 0; tick < 1000 && movie.player->state.load() != WebmPlayer::kFinished; ++tick) {
      clock.AdvanceMs(10);
      serve();
      if (tick == 100) {
        // The BGM thread starts the stream in its own time, which a loaded machine stretches: the
        // test's clock waits for it (the watchdog bounds the wait).
        while (!movieHeard) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          serve();
        }
        SoundRequest r{};
        r.type = kSoundReqBgmPlayOne;
        std::strncpy(r.name, music.c_str(), sizeof r.name - 1);
        r.p1 = 0;
        r.p7 = -1;
        r.f1 = 1.0f;
        r.queuePriority = 1;
        musicId = sound.PostRequest(sound.bgmQueue, r);
        // Served while the movie's sound still streams: its fill never holds the BGM thread.
        musicResult = sound.bgmQueue.WaitResult(musicId, clock);
      }
    }
    EXPECT_TRUE(movieHeard);
    EXPECT_EQ(musicResult, 1);
    EXPECT_EQ(movie.player->state.load(), WebmPlayer::kFinished);
    // The movie's end stops its stream and returns.
    CloseMovieTexture(&movie, &sound);
    EXPECT_FALSE(sound.IsStreamActive(16));
    EXPECT_EQ(sound.streams[16].voice, nullptr);
    EXPECT_TRUE(sound.IsStreamActive(0));  // the music plays on
  }
  sound.Shutdown();
}

}  // namespace
