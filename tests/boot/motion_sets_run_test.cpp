// The motion-set readers of the running game are found by the file each read: along a new game in
// velmarch the party's and the monster's definitions are loaded and named so.
#include <string>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "table/object_set.h"

namespace motion_sets_run_test {
namespace {

struct Drive {
  int32_t party = -2, monster = -2, missing = -2;
  std::string partyKey;
};
Drive& D() {
  static Drive d;
  return d;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (frame != 60 || !game || !game->scene) return;
  D().party = FindObjectSetByName(game, "pc_demo");
  D().monster = FindObjectSetByName(game, "mons_demo");
  D().missing = FindObjectSetByName(game, "no_such_set");
  const TCMemMgr& pool = GamePool(kPoolMotScr);
  if (D().party >= 0 && pool.items && D().party < pool.count)
    D().partyKey = static_cast<const CMotionScr*>(pool.items[D().party])->fileKey;
}

class MotionSetsRun : public BootRun {};

TEST_F(MotionSetsRun, TheReadersAreFoundByTheFileTheyRead) {
  UseSmallPicture();
  StateOnly();
  D() = Drive{};
  SetBootFrameHook(OnFrame);
  int result = -1;
  const std::string out =
      CaptureStdout([&] { result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "70"}); });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  EXPECT_GE(D().party, 0);
  EXPECT_EQ(D().partyKey, "pc_demo");
  EXPECT_GE(D().monster, 0);
  EXPECT_NE(D().monster, D().party);
  EXPECT_EQ(D().missing, -1);
}

}  // namespace
}  // namespace motion_sets_run_test
