#include "osk_media/movie_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osk_media/osk_media_area.h"
#include "support/fake_movie_player.h"

namespace {

TEST(MoviePlayer, BuiltInPlayerRefusesEveryFile) {
  SetMoviePlayerFactory(nullptr);
  MoviePlayer* player = MoviePlayerCreate();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->Open("data/movie/logo.webm", nullptr, true, 1.0f));
  EXPECT_EQ(player->PlayState(), 0);
  EXPECT_EQ(player->FrameTexture(0), -1);
  EXPECT_EQ(player->FrameTexture(1), -1);
  player->Stop();
  player->Close();
  MoviePlayerDestroy(player);
}

TEST(MoviePlayer, FactorySwapsInTheFakeAndNullRestoresTheBuiltIn) {
  FakeMoviePlayer::Reset();
  FakeMoviePlayer::script().playUploads = 2;
  FakeMoviePlayer::script().width = 1920;
  SetMoviePlayerFactory(FakeMoviePlayer::Make);

  MoviePlayer* player = MoviePlayerCreate();
  EXPECT_EQ(FakeMoviePlayer::script().alive, 1);
  EXPECT_TRUE(player->Open("root/movie/logo.webm", nullptr, false, 0.5f));
  EXPECT_EQ(player->PlayState(), 1);
  player->Upload();
  EXPECT_EQ(player->FrameWidth(), 1920);
  player->Upload();
  EXPECT_EQ(player->PlayState(), 0);  // ended by itself after two frames
  player->Close();
  MoviePlayerDestroy(player);
  const FakeMoviePlayer::Script& s = FakeMoviePlayer::script();
  EXPECT_EQ(s.alive, 0);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"open", "upload", "upload", "close", "destroy"}));
  EXPECT_EQ(s.openedPath, "root/movie/logo.webm");
  EXPECT_FLOAT_EQ(s.volume, 0.5f);

  SetMoviePlayerFactory(nullptr);
  player = MoviePlayerCreate();
  EXPECT_FALSE(player->Open("root/movie/logo.webm", nullptr, false, 1.0f));
  MoviePlayerDestroy(player);
  EXPECT_EQ(FakeMoviePlayer::script().calls.size(), 5u);  // the built-in player, not the fake

  // The area's reset also goes back to the built-in player.
  SetMoviePlayerFactory(FakeMoviePlayer::Make);
  ResetOskMediaArea();
  player = MoviePlayerCreate();
  EXPECT_FALSE(player->Open("root/movie/logo.webm", nullptr, false, 1.0f));
  MoviePlayerDestroy(player);
  EXPECT_EQ(FakeMoviePlayer::script().calls.size(), 5u);
}

// A movie runs from its player's making to its destruction, whichever factory made it.
TEST(MoviePlayerArea, AMovieRunsWhileAPlayerExists) {
  EXPECT_FALSE(MovieRunning());
  MoviePlayer* builtin = MoviePlayerCreate();
  EXPECT_TRUE(MovieRunning());
  SetMoviePlayerFactory(FakeMoviePlayer::Make);
  MoviePlayer* fake = MoviePlayerCreate();
  MoviePlayerDestroy(builtin);
  EXPECT_TRUE(MovieRunning());
  MoviePlayerDestroy(fake);
  EXPECT_FALSE(MovieRunning());
  SetMoviePlayerFactory(nullptr);
}

}  // namespace
