// The leader's low-HP moment in velmarch on the demo field (tests/data/boot/low_hp_stand.txt): the
// test takes the leader down to 38 % of its HP without an attacker (no moment yet: it stays above
// 30 %), then the leader stands for the monster's blows. The first blow that takes it to 30 % or
// below starts the moment: the camera closes in on the leader (a 30-frame focus pulse at 0.9),
// the game slows to 0.1 for the blow, and the screen cross-fades over 5 frames.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/time_scale.h"

namespace low_hp_run_test {
namespace {

const std::string kStand = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/boot/low_hp_stand.txt";
constexpr int32_t kFrames = 400;
constexpr int32_t kWoundFrame = 100;

// One frame as the hook saw it after the frame ran.
struct Seen {
  int32_t frame;
  float hpShare;      // the leader's HP over its maximum
  float focusTotal;   // the camera's focus pulse: its length (0: none) and field-of-view factor
  float focusMul;
  bool focusOnLeader;
  float slowest;      // the smallest time scale still asked for
  int32_t crossFadeFrames;
  float crossFadeRemaining;
};
std::vector<Seen>& Frames() {
  static std::vector<Seen> frames;
  return frames;
}

CCharMgr* Leader(GameContext* game) {
  if (!game || !game->scene || !game->objects.get() || !game->objects->leader) return nullptr;
  return AsCharMgr(ArrangeOf(game->objects->leader));
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  CCharMgr* leader = Leader(game);
  if (!leader) return;
  if (frame == kWoundFrame) AddHPFrom(leader, -62.0f, 0, nullptr);
  float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
  leader->HpValues(&hp, &bonus, &maxHp);
  GameScene* scene = game->scene;
  const SceneCamera& cam = scene->sceneCamera;
  Frames().push_back({frame, maxHp > 0.0f ? hp / maxHp : 0.0f, cam.focusTotal, cam.focusMulWanted,
                      cam.focusObject == game->objects->leader, TimeScaleTableSmallest(&scene->slowRequests),
                      root->kernel.frame.crossFadeFrames, root->kernel.frame.crossFadeRemaining});
}

class LowHpRun : public BootRun {};

TEST_F(LowHpRun, TheBlowThatTakesTheLeaderTo30PercentFocusesSlowsAndCrossFades) {
  PlayTheLogo();
  StateOnly();
  Frames().clear();
  SetBootFrameHook(OnFrame);
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                           "--input-script", kStand});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  // The wound leaves the leader above 30 %: nothing yet.
  const Seen* blow = nullptr;
  for (const Seen& s : Frames()) {
    if (s.frame < kWoundFrame) continue;
    if (s.hpShare <= 0.3f) {
      blow = &s;
      break;
    }
    EXPECT_FALSE(s.focusTotal > 0.0f && s.focusOnLeader) << "a focus pulse on the leader at frame " << s.frame;
    EXPECT_FALSE(s.crossFadeFrames == 5 && s.crossFadeRemaining > 0.0f) << "a cross-fade at frame " << s.frame;
  }
  ASSERT_NE(blow, nullptr) << "no blow took the leader to 30 %";
  EXPECT_GT(blow->frame, kWoundFrame) << "the wound alone took the leader to 30 %";
  EXPECT_EQ(blow->focusTotal, 30.0f) << "frame " << blow->frame;
  EXPECT_FLOAT_EQ(blow->focusMul, 0.9f);
  EXPECT_TRUE(blow->focusOnLeader);
  EXPECT_LE(blow->slowest, 0.1f + 1e-6f) << "the blow's slow-down";
  EXPECT_EQ(blow->crossFadeFrames, 5);
  EXPECT_GT(blow->crossFadeRemaining, 0.0f);
}

}  // namespace
}  // namespace low_hp_run_test
