// The whole program on the demo data, from the start-up movie to the title and into a game.
#include <cstring>

#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/opening_movie.h"
#include "game/scene_start.h"
#include "game/title_screen.h"
#include "platform/action_bindings.h"

namespace {

struct Seen {
  int32_t movieResult = -1;
  int32_t titleState = -1;
  bool titleProcs = false;
  bool sceneStarted = false;
  bool gameProcs = false;
  bool reachedDifficulty = false;
};
Seen& Observed() {
  static Seen seen;
  return seen;
}

// The demo data has no logo movie: the opening-movie mode hands over to the title.
TEST_F(BootRun, TheAbsentLogoLeadsToTheTitle) {
  Observed() = Seen{};
  SetBootTraceSink([](const char* step) {
    bootfix::Record(step);
    if (std::strcmp(step, "Shutdown") != 0) return;
    RootRecord* root = GetRootRecord();
    Observed().movieResult = root->movieResult;
    Observed().titleState = root->game->titleState;
    Observed().titleProcs = root->procs[2].proc == TitleMenu && root->procs[3].proc == TitleTask &&
                            root->procs[0].proc == TitleDraw && root->procs[1].proc == nullptr;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "6"}), 0); });
  EXPECT_EQ(Observed().movieResult, 3);
  EXPECT_EQ(Observed().titleState, kTitleStateIntro);
  EXPECT_TRUE(Observed().titleProcs);
}

// The decide key skips the intro and chooses new game; the lists are answered with it too, the
// game starts, and the run ends cleanly with the scene still running.
TEST_F(BootRun, TheDecideKeyStartsANewGame) {
  Observed() = Seen{};
  SetBootTraceSink([](const char* step) {
    bootfix::Record(step);
    if (std::strcmp(step, "MainLoop") != 0) return;
    RootRecord* root = GetRootRecord();
    GameContext* game = root->game;
    const int32_t key = ActionBindingsKey1(100);
    for (int32_t frame = 0; frame < 600 && !game->scene; ++frame) {
      if (game->title && game->titleState == kTitleStateIntro) game->title->introTime = 264.0f;
      if (game->titleState == kTitleStateMenu && game->title) game->title->cursor = 0;
      if (game->titleState == kTitleStateDifficultyList) Observed().reachedDifficulty = true;
      GetKeyboardInput()->down[key] = frame % 4 == 0 ? 1 : 0;
      if (!StepFrame(root)) break;
    }
    GetKeyboardInput()->down[key] = 0;
    Observed().sceneStarted = game->scene != nullptr;
    Observed().gameProcs = root->procs[2].proc == SceneUpdate && root->procs[3].proc == SceneMenuUpdate;
  });
  CaptureStdout([] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "3"}), 0); });
  EXPECT_TRUE(Observed().reachedDifficulty);
  EXPECT_TRUE(Observed().sceneStarted);
  EXPECT_TRUE(Observed().gameProcs);
  EXPECT_GT(bootfix::IndexOf("KernelShutdown"), bootfix::IndexOf("Shutdown"));
}

}  // namespace
