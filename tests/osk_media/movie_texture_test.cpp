#include <gtest/gtest.h>

#include <cstring>

#include "osk_media/movie_texture.h"
#include "osk_media/webm_player.h"
#include "sound/sound_engine.h"
#include "sound/stream_callback.h"
#include "support/sound_test_engine.h"
#include "support/test_media.h"

namespace {

// The movie's sound goes to channel 16 as a 16-bit callback stream fed by the player, at the
// volume x 3.0006; a video-only movie, or one opened without sound, posts nothing.
TEST(MovieTexture, OpenPostsTheSoundAsACallbackStreamOnChannel16) {
  CSound sound;
  ConfigureTestSound(&sound);
  ASSERT_TRUE(sound.Init());
  struct Case {
    const char* file;
    bool withSound;
    int32_t posted;
  } cases[] = {{"movie_no_depth.webm", true, 1}, {"movie_no_depth.webm", false, 0}, {"movie_video_only.webm", true, 0}};
  for (const Case& c : cases) {
    MovieTexture movie;
    const int32_t before = sound.bgmQueue.QueuedCount();
    ASSERT_EQ(OpenMovieTexture(&movie, TestMedia(c.file).c_str(), nullptr, &sound, c.withSound, 0.5f), 1);
    EXPECT_EQ(movie.player->state.load(), WebmPlayer::kPlaying);
    ASSERT_EQ(sound.bgmQueue.QueuedCount() - before, c.posted) << c.file;
    if (c.posted) {
      SoundRequest head{};
      ASSERT_NE(sound.bgmQueue.PeekHead(&head), 0u);
      EXPECT_EQ(head.type, kSoundReqBgmPlayOne);
      EXPECT_EQ(head.p1, 16);
      EXPECT_NEAR(head.f1, 1.5003f, 1e-4);
      StreamCallbackSource source;
      std::memcpy(&source, head.callbackSource, sizeof source);
      EXPECT_EQ(source.fill, &MovieAudioCallback);
      EXPECT_EQ(source.user, movie.player);
      EXPECT_EQ(source.channels, 2);
      EXPECT_EQ(source.rate, 48000);
      EXPECT_EQ(source.bits, 16);  // declared none: the samples are 16-bit all the same
      EXPECT_EQ(source.totalFrames, movie.player->format.totalFrames);
      sound.bgmQueue.FinishHead(head);
    }
    // No BGM thread runs here to stop the stream: close the player alone.
    movie.sound = false;
    UpdateMovieTexture(&movie, 0, 0, 0, 0);
    CloseMovieTexture(&movie, &sound);
    EXPECT_EQ(movie.player, nullptr);
  }
  MovieTexture missing;
  EXPECT_EQ(OpenMovieTexture(&missing, "/nonexistent.webm", nullptr, &sound, true, 1.0f), 0);
  CloseMovieTexture(&missing, &sound);
  sound.Shutdown();
}

}  // namespace
