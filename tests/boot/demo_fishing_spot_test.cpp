// The demo's fishing spot in velmarch: a new game's leader runs from the start point up to the
// pond (tools/demo/scripts/fishing_spot.txt), and the last picture shows the spot's sign standing
// in the water, its red board over its brown post, beside the pond's blue surface. There the new
// game's bait and the leader at rest let him fish (mode 13).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "fishing/fishing_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/image.h"

namespace demo_fishing_spot_test {
namespace {

constexpr int32_t kFrames = 300;

// The fishing mode and the bag's bait at the run's last frames.
struct AtPond {
  int32_t mode = -1;
  int32_t bait = -1;
};
AtPond g_atPond;

void StepAndWatch(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (frame < kFrames - 4 || !root || !root->game || !root->game->scene) return;
  if (const FishingSystem* fishing = FishingSystemOf(root->game)) g_atPond.mode = fishing->mode;
  g_atPond.bait = root->game->scene->save.bag.count[kFishingBaitItem];
}

struct Rgb {
  int32_t r, g, b;
};

// The mean colour of a box of the 640 x 360 layout.
Rgb Mean(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t sum[3] = {}, n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640];
      sum[0] += (c >> 16) & 0xFF, sum[1] += (c >> 8) & 0xFF, sum[2] += c & 0xFF;
      ++n;
    }
  return {static_cast<int32_t>(sum[0] / n), static_cast<int32_t>(sum[1] / n), static_cast<int32_t>(sum[2] / n)};
}

std::string Describe(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST_F(BootRun, DemoLeaderWalksToThePondAndSeesTheFishingSign) {
  UseSmallPicture();
  PixelsFrom(kFrames - 4);
  g_atPond = AtPond{};
  SetBootFrameHook(StepAndWatch);
  const std::string png = Path("fishing.png"), trace = Path("fishing.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/fishing_spot.txt";
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // The leader stops at the pond's near corner (the pond spans x 0..6, y 10..16).
  std::ifstream in(trace);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') last = line;
  std::istringstream words(last);
  int32_t frame = 0;
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(words >> frame >> x >> y >> z) << last;
  EXPECT_NEAR(x, 0.0f, 1.0f);
  EXPECT_GT(y, 7.0f);
  EXPECT_LT(y, 10.0f);
  EXPECT_EQ(g_atPond.bait, 5);
  EXPECT_EQ(g_atPond.mode, 13);

  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  const Rgb board = Mean(picture, 125, 195, 145, 215);
  EXPECT_GT(board.r, 90) << Describe(board);
  EXPECT_GT(board.r, 3 * board.g) << Describe(board);
  EXPECT_GT(board.r, 3 * board.b) << Describe(board);
  const Rgb post = Mean(picture, 137, 250, 141, 290);
  EXPECT_GT(post.r, post.b + 10) << Describe(post);
  EXPECT_LT(post.r, 110) << Describe(post);
  const Rgb water = Mean(picture, 20, 290, 80, 320);
  EXPECT_GT(water.b, water.r + 30) << Describe(water);
  // The ground beside the pond is grey, not the board's red.
  const Rgb ground = Mean(picture, 440, 300, 480, 320);
  EXPECT_LT(ground.r, ground.b + 20) << Describe(ground);
}

}  // namespace
}  // namespace demo_fishing_spot_test
