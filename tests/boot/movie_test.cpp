// Movie mode on a root record that holds only what movie mode touches, with a fake player.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "boot/movie.h"
#include "boot/root_record.h"
#include "game/bgm_player.h"
#include "game/game_context.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "osk_media/movie_player.h"
#include "platform/input.h"
#include "support/capture.h"
#include "support/csv_text.h"
#include "support/fake_movie_player.h"
#include "support/fake_music_sound.h"
#include "support/temp_dir.h"
#include "table/table_file.h"

namespace {

TEST(MovieName, ReducesToTheLowerCaseBaseName) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"logo", "logo"},
               {"Movie/Intro.WEBM", "intro"},
               {"C:\\Data\\OP01.mpg", "op01"},
               {"a\\b/Clip.Part.mpg", "clip"},  // the first dot after the folder cuts
               {"old.dir/End", "end"},          // a dot in the folder does not
               {"", ""}};
  for (const auto& c : cases) {
    char out[64];
    ReduceMovieName(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char small[4];
  ReduceMovieName("Opening", small, sizeof small);
  EXPECT_STREQ(small, "ope");
}

TEST(MovieFrame, GeometryOnTheVirtualScreen) {
  const struct {
    int32_t w, h;
    MovieQuad q;
  } cases[] = {{1920, 1080, {0, 4, 1920, 1076}},  // 960 x 540, 1072 lines, 4 above
               {960, 544, {0, 0, 1920, 1080}},    // fills the screen
               {640, 480, {320, 64, 1600, 1016}},
               {1280, 720, {0, 4, 1920, 1076}}};
  for (const auto& c : cases) {
    const MovieQuad q = MovieFrameRect(c.w, c.h);
    EXPECT_EQ(q.x0, c.q.x0) << c.w << "x" << c.h;
    EXPECT_EQ(q.y0, c.q.y0) << c.w << "x" << c.h;
    EXPECT_EQ(q.x1, c.q.x1) << c.w << "x" << c.h;
    EXPECT_EQ(q.y1, c.q.y1) << c.w << "x" << c.h;
  }
}

class MovieMode : public testing::Test {
 protected:
  void SetUp() override {
    FakeMoviePlayer::Reset();
    SetMoviePlayerFactory(FakeMoviePlayer::Make);
    ResetInputDevices();
    CaptureStdout([] { FileSystemStart(); });
    root_ = static_cast<RootRecord*>(MemCalloc(1, sizeof(RootRecord)));
    ASSERT_NE(root_, nullptr);
    std::strncpy(root_->kernel.paths.rootFolder, dir_.path().c_str(), sizeof root_->kernel.paths.rootFolder - 1);
    root_->kernel.frame.frameStep = 1.0f;
    InitInputState(root_->pad);
    GestureRecogniserInit(root_->gesture);
    InitPointerControl(root_->pointer, &root_->gesture);
    new (&root_->sound) CSound();
    game_ = static_cast<GameContext*>(MemCalloc(1, sizeof(GameContext)));
    new (game_) GameContext{};
    BgmPlayer* player = game_->bgmPlayer.get();
    player->currentId = 7;
    player->previousId = -1;
    player->sound = &music_;
    player->world = &world_;
    root_->game = game_;
  }
  void TearDown() override {
    MovieRelease(root_);
    ReleasePointerRegions(root_->pointer);
    root_->sound.~CSound();
    FreeBgmTable(game_->bgmPlayer.get());
    FreeBgmStateTable(game_->bgmStates.get());
    game_->~GameContext();
    MemFree(game_);
    MemFree(root_);
    FileSystemEnd();
    SetMoviePlayerFactory(nullptr);
    ResetInputDevices();
  }
  void Play(const char* name, int32_t skipMode, int32_t stopFlags) {
    PlayMovie(root_, name, skipMode, stopFlags, 1, -1, -1);
  }

  TempDir dir_;
  RootRecord* root_ = nullptr;
  GameContext* game_ = nullptr;
  FakeMusicSound music_;
  BgmWorld world_;  // every state row without conditions matches
};

TEST_F(MovieMode, AMissingOrEmptyWebmFallsBackToTheDebugMpeg) {
  Play("Folder\\LOGO.WebM", 1, 2);
  ASSERT_NE(root_->movie, nullptr);
  EXPECT_EQ(root_->movieResult, 0);
  const std::string& opened = FakeMoviePlayer::script().openedPath;
  EXPECT_NE(opened.find("debug/movie/logo.mpg"), std::string::npos) << opened;
  MovieRelease(root_);

  dir_.Write("movie/logo.webm", std::string());  // empty: still the fallback
  Play("logo", 1, 2);
  EXPECT_NE(FakeMoviePlayer::script().openedPath.find("debug/movie/logo.mpg"), std::string::npos);
  MovieRelease(root_);

  dir_.Write("movie/logo.webm", std::string("webm"));
  Play("Movies/Logo.mpg", 1, 2);
  EXPECT_NE(FakeMoviePlayer::script().openedPath.find("/movie/logo.webm"), std::string::npos)
      << FakeMoviePlayer::script().openedPath;
  // Volume kind 1 without music or sound effect: the movie's own sound at the first volume.
  EXPECT_TRUE(FakeMoviePlayer::script().sound);
}

TEST_F(MovieMode, AMovieThatCannotOpenLeavesNoRecordAndResult3) {
  FakeMoviePlayer::script().openSucceeds = false;
  Play("logo", 1, 2);
  EXPECT_EQ(root_->movie, nullptr);
  EXPECT_EQ(root_->movieResult, 3);
  EXPECT_EQ(FakeMoviePlayer::script().alive, 0);
}

TEST_F(MovieMode, InputNeverSkipsDuringTheFirst20TicksThenAnyKeySkips) {
  FakeMoviePlayer::script().playUploads = 1000;
  Play("logo", 1, 2);
  ASSERT_NE(root_->movie, nullptr);
  GetKeyboardInput()->down['A'] = 1;
  for (int32_t tick = 0; tick < 19; ++tick) MovieTick(root_, 1);
  EXPECT_EQ(root_->movie->endState, 0);
  EXPECT_EQ(root_->movieResult, 0);
  MovieTick(root_, 1);  // the countdown reaches 0
  EXPECT_EQ(root_->movie->endState, 1);
  EXPECT_EQ(root_->movieResult, 2);
  // Stop flags 2 stop the music only when the movie ends by itself.
  EXPECT_EQ(game_->bgmPlayer->currentId, 7);
  EXPECT_TRUE(music_.Of("stop").empty());
  MovieUpdate(root_);  // no fade to wait for: the player stops
  EXPECT_EQ(root_->movie->endState, 2);
  MovieUpdate(root_);  // stopped: torn down
  EXPECT_EQ(root_->movie, nullptr);
  EXPECT_EQ(root_->movieResult, 2);
  EXPECT_EQ(FakeMoviePlayer::script().alive, 0);
}

TEST_F(MovieMode, EndingByItselfStopsTheMusicAndResultIs1) {
  FakeMoviePlayer::script().playUploads = 1000;
  Play("logo", 1, 2);
  ASSERT_NE(root_->movie, nullptr);
  root_->kernel.settings.submittedFrames.fetch_add(1);  // a frame was presented
  MovieUpdate(root_);
  EXPECT_EQ(root_->movie->width, 960);
  EXPECT_EQ(root_->movie->height, 544);
  root_->movie->player->Stop();  // the decoder reached the end
  MovieTick(root_, 1);
  EXPECT_EQ(root_->movie->endState, 1);
  EXPECT_EQ(game_->bgmPlayer->currentId, -1);
  EXPECT_EQ(game_->bgmPlayer->previousId, 7);
  ASSERT_EQ(music_.Of("stop").size(), 1u);
  EXPECT_EQ(music_.Of("stop")[0].ms, 1000);
  EXPECT_EQ(game_->bgmStates->holdValue, kBgmHoldRow);
  MovieUpdate(root_);
  MovieUpdate(root_);
  EXPECT_EQ(root_->movie, nullptr);
  EXPECT_EQ(root_->movieResult, 1);
}

// The movie's piece plays on the game's music player and the automatic selection leaves it
// alone; the movie's end stops the bank it plays on, the second one here.
TEST_F(MovieMode, TheMoviesMusicIsHeldAndItsEndStopsThePlayingBank) {
  CsvTextReader pieces = CsvFromText("3,1,0,0,movie03,100\n");
  LoadBgmTableFrom(game_->bgmPlayer.get(), pieces, nullptr);
  TableFree(&pieces);
  CsvTextReader states = CsvFromText("field,9,1\n");
  LoadBgmStateTableFrom(game_->bgmStates.get(), states, nullptr);
  TableFree(&states);
  FakeMoviePlayer::script().playUploads = 1000;
  PlayMovie(root_, "logo", 1, 2, 1, 3, -1);
  ASSERT_NE(root_->movie, nullptr);
  EXPECT_FALSE(FakeMoviePlayer::script().sound);  // the music replaces the movie's own sound
  const auto groups = music_.Of("group");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_STREQ(groups[0].group.items[0].path, "/bgm/movie03.opus");
  EXPECT_EQ(groups[0].channel, 8);
  for (int32_t i = 0; i < 3; ++i) BgmStateStep(game_->bgmStates.get(), game_->bgmPlayer.get(), 1.0f);
  EXPECT_EQ(game_->bgmPlayer->currentId, 3);
  EXPECT_EQ(music_.Of("group").size(), 1u);

  music_.calls.clear();
  root_->movie->player->Stop();
  MovieTick(root_, 1);
  ASSERT_EQ(music_.Of("stop").size(), 1u);
  EXPECT_EQ(music_.Of("stop")[0].channel, 8);
  EXPECT_EQ(game_->bgmPlayer->previousId, 3);
  // The selection, handed back, starts its own piece.
  BgmAutoSelect(game_->bgmStates.get());
  BgmStateStep(game_->bgmStates.get(), game_->bgmPlayer.get(), 1.0f);
  EXPECT_EQ(game_->bgmPlayer->currentId, 9);
}

TEST_F(MovieMode, SkipMode0WantsStartEscapeOrTheAction) {
  FakeMoviePlayer::script().playUploads = 1000;
  Play("logo", 0, 0);
  ASSERT_NE(root_->movie, nullptr);
  GetKeyboardInput()->down['A'] = 1;
  for (int32_t tick = 0; tick < 25; ++tick) MovieTick(root_, 1);
  EXPECT_EQ(root_->movie->endState, 0);  // any key is not enough
  GetKeyboardInput()->down['A'] = 0;
  GetKeyboardInput()->down[27] = 1;      // Escape, newly pressed
  MovieTick(root_, 1);
  EXPECT_EQ(root_->movie->endState, 1);
  EXPECT_EQ(root_->movieResult, 2);
}

}  // namespace
