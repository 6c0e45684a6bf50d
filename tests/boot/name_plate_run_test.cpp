// The name plate in velmarch's running field: a plate started on the game context slides and
// fades with the scene's active ticks and lets its picture go once its time is up. (No demo
// script starts one, so the run starts it as the plate command would.)
#include <cstdint>
#include <string>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/name_plate.h"

namespace name_plate_run_test {
namespace {

constexpr int32_t kStart = 80;      // the field runs
constexpr float kDuration = 130.0f;  // mode 4's shortest; the scene's step is half a unit a frame
constexpr int32_t kFrames = 380;

struct Seen {
  bool started = false;
  float elapsedAfter20 = -1.0f;
  float firstBandAlpha = -1.0f;
  int32_t endedAt = -1;
  int32_t pictureAtEnd = 0;
  float lastElapsed = -1.0f;
};
Seen* g_seen = nullptr;

void WatchPlate(int32_t frame) {
  RootRecord* root = GetRootRecord();
  if (!g_seen || !root || !root->game || !root->game->scene) return;
  CVisualName* plate = root->game->visualName.get();
  if (frame == kStart) {
    CVisualNameStart(plate, "visual/tips/tip_demo.itp", 4, -1.0f, -1.0f, kDuration);
    g_seen->started = plate->active != 0;
  } else if (frame == kStart + 20) {
    g_seen->elapsedAfter20 = plate->elapsed;
    g_seen->firstBandAlpha = plate->bands[0].alpha;
  }
  if (plate->active) g_seen->lastElapsed = plate->elapsed;
  if (frame > kStart && g_seen->started && g_seen->endedAt < 0 && !plate->active) {
    g_seen->endedAt = frame;
    g_seen->pictureAtEnd = plate->picture;
  }
}

TEST_F(BootRun, TheNamePlateRunsItsTimeInTheFieldAndLetsItsPictureGo) {
  StateOnly();
  Seen seen;
  g_seen = &seen;
  SetBootFrameHook(WatchPlate);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames)}), 0);
  });
  SetBootFrameHook(nullptr);
  g_seen = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  ASSERT_TRUE(seen.started) << out;
  // The scene's step of plate time a frame, the first band fading in.
  EXPECT_GE(seen.elapsedAfter20, 8.0f);
  EXPECT_LE(seen.elapsedAfter20, 12.0f);
  EXPECT_GT(seen.firstBandAlpha, 0.0f);
  // Over once its time has run, its picture let go.
  EXPECT_GT(seen.endedAt, kStart + 255) << seen.lastElapsed;
  EXPECT_LT(seen.endedAt, kStart + 270) << seen.lastElapsed;
  EXPECT_EQ(seen.pictureAtEnd, -1);
}

}  // namespace
}  // namespace name_plate_run_test
