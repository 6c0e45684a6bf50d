// The demo field plays its fountain at the leader: the demo start arms it for its scene, the
// first effect frame loads the demo effect file and plays it, and it plays again every 150
// frames. Without the file in the demo data the scene plays nothing and logs nothing.
#include <string>

#include "boot/boot_area.h"
#include "boot/demo_fountain.h"
#include "boot_fixture.h"
#include "effect/effect_api.h"
#include "effect/pyrel_manager.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "libmisc/file.h"

namespace {

struct FountainSeen {
  int32_t gameFrame = -1;
  bool armed = false;
  bool fileThere = false;
  bool loaded = false;
  bool missing = false;
  bool running = false;
  float timer = -1.0f;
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
  const DemoFountain& f = GetBootArea().demoFountain;
  CPyrelManager* m = game->effects;
  s.armed = f.scene == game->scene;
  s.missing = f.missing != 0;
  s.timer = f.timer;
  if (m) {
    const std::string path = std::string(m->effectRoot) + kDemoFountainFile;
    s.fileThere = FileExists(path.c_str());
    s.loaded = EffectBridge::FindEffectFile(m, kDemoFountainFile) != 0;
    s.running = PyrelAnyInstance(m);
  }
  root->kernel.frame.stopRequest = 1;
}

}  // namespace

TEST_F(BootRun, TheDemoFieldPlaysItsFountainAtTheLeader) {
  F() = FountainSeen{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFountainFrame);
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "2000"}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_GE(F().gameFrame, 0) << out;
  EXPECT_TRUE(F().armed);
  // Played on the first effect frame, then counted down one frame time a tick.
  EXPECT_GT(F().timer, 0.0f);
  EXPECT_LT(F().timer, kDemoFountainInterval);
  EXPECT_EQ(out.find("Load effect NG"), std::string::npos) << out;
  if (F().fileThere) {
    EXPECT_TRUE(F().loaded);
    EXPECT_FALSE(F().missing);
    EXPECT_TRUE(F().running);
  } else {
    EXPECT_TRUE(F().missing);
    EXPECT_FALSE(F().running);
  }
}
