// The demo field's fountain comes from its map: the environment-effect entry beside the start
// point starts the demo effect file's fountain through the game's effect spawn, and it runs.
#include <string>

#include "boot_fixture.h"
#include "effect/effect_api.h"
#include "effect/pyrel_manager.h"
#include "game/env_efx.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"

namespace {

struct FountainSeen {
  int32_t gameFrame = -1;
  int32_t spawners = 0;
  bool loaded = false;
  bool running = false;
};

FountainSeen& F() {
  static FountainSeen seen;  // test-only: what the frame hook saw
  return seen;
}

void OnFountainFrame(int32_t frame) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  FountainSeen& s = F();
  if (s.gameFrame < 0) s.gameFrame = frame;
  if (frame != s.gameFrame + 40) return;
  s.spawners = EnvEfxCount();
  if (CPyrelManager* m = game->effects) {
    s.loaded = EffectBridge::FindEffectFile(m, "demo.efh") != 0;
    s.running = PyrelAnyInstance(m);
  }
  root->kernel.frame.stopRequest = 1;
}

}  // namespace

TEST_F(BootRun, TheDemoMapsEnvironmentEffectPlaysTheFountain) {
  F() = FountainSeen{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFountainFrame);
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "2000"}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_GE(F().gameFrame, 0) << out;
  EXPECT_GE(F().spawners, 1);
  EXPECT_TRUE(F().loaded);
  EXPECT_TRUE(F().running);
  EXPECT_EQ(out.find("Load effect NG"), std::string::npos) << out;
}
