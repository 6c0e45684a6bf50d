#include "game/opening_movie.h"

#include <gtest/gtest.h>

#include "game/bgm_player.h"

#include <string>
#include <vector>

#include "platform/list_menu.h"
#include "scene_fixture.h"

namespace {

class OpeningMovieTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    MovieModeInstall(context());
  }
  // One frame of the main loop: a tick, then the post-update.
  int32_t Frame() {
    int32_t result = 0;
    CaptureStdout([&] {
      MovieModeUpdate(context(), 1, 1);
      result = MovieModePost(context(), 1, 0);
    });
    return result;
  }
  int32_t mode() { return context()->movieModeState; }
};

TEST_F(OpeningMovieTest, InstallingTheModeWritesItsProcedures) {
  EXPECT_EQ(slots_[0].proc, MovieModeDraw);
  EXPECT_EQ(slots_[1].proc, nullptr);
  EXPECT_EQ(slots_[2].proc, MovieModeUpdate);
  EXPECT_EQ(slots_[3].proc, MovieModePost);
  EXPECT_EQ(mode(), 0);
}

// A movie that failed to open leaves no player: the first tick stops the music with a 1000 ms
// fade, and the title's procedures come two frames later.
TEST_F(OpeningMovieTest, WithoutAMovieTheTitleComesTwoFramesLater) {
  BgmPlayer* player = context()->bgmPlayer.get();
  player->currentId = 5;
  player->Bank() = 1;
  context()->bgmStates->holdValue = kBgmNothingPicked;
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(hooks_.With("bgm stop"), (std::vector<std::string>{"bgm stop 1000"}));
  EXPECT_EQ(hooks_.Music().Of("stop")[0].channel, 8);  // the bank that plays
  EXPECT_EQ(player->previousId, 5);
  EXPECT_EQ(player->currentId, -1);
  EXPECT_EQ(context()->bgmStates->holdValue, kBgmHoldRow);
  hooks_.Clear();
  EXPECT_EQ(slots_[2].proc, MovieModeUpdate);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(mode(), 3);
  EXPECT_EQ(slots_[0].proc, TitleDraw);
  EXPECT_EQ(slots_[1].proc, nullptr);
  EXPECT_EQ(slots_[2].proc, TitleMenu);
  EXPECT_EQ(slots_[3].proc, TitleTask);
  EXPECT_EQ(context()->titleState, kTitleStateIntro);
  ASSERT_NE(context()->title, nullptr);
}

TEST_F(OpeningMovieTest, TheModeWaitsWhileTheMovieRuns) {
  hooks_.SetMovie(true);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(mode(), 0);
  EXPECT_TRUE(hooks_.With("bgm stop").empty());
  hooks_.SetMovie(false);
  Frame();
  EXPECT_EQ(mode(), 2);
}

// Once the movie is over, a running fade keeps the mode waiting while the player still exists;
// the fade's end (or the player's end) lets it go on with the music stopped at once.
TEST_F(OpeningMovieTest, ARunningFadeKeepsTheModeWaiting) {
  hooks_.SetMovie(true);
  context()->movieModeState = 1;
  ScreenFadeOut(0, 20);
  for (int32_t waiting : {1, 3, 1}) {  // the title-built state waits the same way
    context()->movieModeState = waiting;
    CaptureStdout([&] { MovieModeUpdate(context(), 1, 1); });
    EXPECT_EQ(mode(), waiting);
  }
  EXPECT_TRUE(hooks_.With("bgm stop").empty());
  for (int32_t i = 0; i < 30 && hooks_.With("bgm stop").empty(); ++i)
    CaptureStdout([&] { MovieModeUpdate(context(), 1, 1); });
  EXPECT_EQ(hooks_.With("bgm stop"), (std::vector<std::string>{"bgm stop 0"}));
  EXPECT_EQ(mode(), 1);
}

TEST_F(OpeningMovieTest, APostUpdateWithFlagZeroDoesNothing) {
  context()->movieModeState = 2;
  EXPECT_EQ(MovieModePost(context(), 0, 0), 1);
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(context()->title, nullptr);
}

// The hover callback moves the title's cursor and sounds only on a change; the click callback
// is taken as a decide by the list.
TEST_F(OpeningMovieTest, TheTitleMouseCallbacks) {
  CaptureStdout([this] { TitleInstall(context()); });
  hooks_.Clear();
  TitleHoverSelect(context(), 3);
  TitleHoverSelect(context(), 3);
  EXPECT_EQ(context()->title->cursor, 3);
  EXPECT_EQ(hooks_.With("se "), (std::vector<std::string>{"se 1001"}));
  GetListMenuSystem().clickPending = 0;
  TitleClickDecide();
  EXPECT_EQ(GetListMenuSystem().clickPending, 1);
  GetListMenuSystem().clickPending = 0;
}

}  // namespace
