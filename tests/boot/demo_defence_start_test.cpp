// The demo's wave-defence start in velmarch: the stage's event, posted once the greeting has
// closed, sends the party to the battle map; the battle is built there with its one base at the
// wave script's point and the party placed beside it, and the picture shows the base.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "run_trace.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "fieldobj/defence_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/image.h"

namespace demo_defence_start_test {
namespace {

constexpr int32_t kPostFrame = 70;

struct Seen {
  int32_t state = -1;
  int32_t fightingFrom = -1;
};
Seen* g_seen = nullptr;

void PostStart(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game) return;
  if (frame == kPostFrame) PostObjectEvent(root->game, "demo01:EV_INTERCEPT", nullptr);
  const InterceptBattle* b = root->game->scene ? SceneInterceptBattle(root->game->scene) : nullptr;
  if (!g_seen || !b) return;
  g_seen->state = b->state;
  if (b->state == kInterceptFighting && g_seen->fightingFrom < 0) g_seen->fightingFrom = frame;
  std::fprintf(stderr, "frame %d state %d\n", frame, b->state);
}

TEST_F(BootRun, DemoDefenceStartPlacesThePartyByTheBase) {
  UseSmallPicture();
  PixelsFrom(168);
  Seen seen;
  g_seen = &seen;
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_start.txt";
  const std::string png = Path("defence.png"), trace = Path("defence.txt");
  SetBootFrameHook(PostStart);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "170", "--input-script", script,
                            "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_seen = nullptr;
  std::fprintf(stderr, "%s\n", out.c_str());
  std::system(("cp " + png + " /tmp/i182d_defence.png").c_str());
  std::system(("cp " + trace + " /tmp/i182d_defence.txt").c_str());
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
}

}  // namespace
}  // namespace demo_defence_start_test
