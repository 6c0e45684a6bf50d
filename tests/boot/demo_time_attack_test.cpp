// The demo's time-attack board in velmarch: the villager's question opens it on the demo
// monster's row; the player steps through the ranks and party sizes, walks
// the list and cancels, and the board's flags say so. The picture shows the row's name and its
// empty best time over the menu's background.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "run_trace.h"
#include "boot/root_record.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "hal/image.h"

namespace demo_time_attack_test {
namespace {

struct Shot {
  hal::image::Picture picture;
  std::string trace;
  int32_t flags[4] = {};  // rank, mode, boss, result at the end
};

Shot* g_shot = nullptr;

void WatchBoard(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game) return;
  if (g_shot)
    for (int32_t i = 0; i < 4; ++i) g_shot->flags[i] = root->game->gameFlags[120 + i];
}

void PlayBoardScript(const std::string& png, const std::string& trace, int32_t frames, Shot* shot) {
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/time_attack.txt";
  g_shot = shot;
  SetBootFrameHook(WatchBoard);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                            "--input-script", script, "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_shot = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &shot->picture), hal::image::Status::kOk) << out;
  std::ifstream in(trace);
  shot->trace.assign(std::istreambuf_iterator<char>(in), {});
}

int32_t FrameOf(const std::string& trace, const std::string& what) {
  const std::vector<int32_t> frames = runtrace::EventFramesIn(trace, what, true);
  return frames.empty() ? -1 : frames[0];
}

// The colour at a point of the 640 x 360 layout.
uint32_t At(const Shot& s, int32_t x, int32_t y) {
  return s.picture.argb[static_cast<size_t>(y * s.picture.height / 360) * s.picture.width + x * s.picture.width / 640];
}

// Points of a box of the 640 x 360 layout that are bright (text and glyphs), and that are the
// background's dark blue.
int32_t Bright(const Shot& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = At(s, x, y);
      n += ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0;
    }
  return n;
}
bool Background(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return std::abs(r - 0x18) < 0x10 && std::abs(g - 0x24) < 0x10 && std::abs(b - 0x38) < 0x10;
}

TEST_F(BootRun, DemoTimeAttackBoardOpensWalksAndCancels) {
  UseSmallPicture();
  PixelsFrom(288);
  Shot open;
  PlayBoardScript(Path("timeatk.png"), Path("timeatk.txt"), 290, &open);
  const int32_t opened = FrameOf(open.trace, "timeatk open 1 rank 0 mode 0");
  ASSERT_EQ(opened, 215) << open.trace;
  EXPECT_EQ(FrameOf(open.trace, "shop enter choice 2"), 215);
  EXPECT_GT(FrameOf(open.trace, "timeatk rank 1"), opened);
  EXPECT_GT(FrameOf(open.trace, "timeatk rank 0"), FrameOf(open.trace, "timeatk rank 1"));
  EXPECT_GT(FrameOf(open.trace, "timeatk mode 1"), opened);
  EXPECT_GT(FrameOf(open.trace, "timeatk mode 2"), FrameOf(open.trace, "timeatk mode 1"));
  EXPECT_NE(FrameOf(open.trace, "sound 1004"), -1);
  EXPECT_EQ(FrameOf(open.trace, "timeatk close"), -1);
  // The board over its background: the demo monster's name at the list's first row, its empty
  // best time beside it, the background elsewhere.
  EXPECT_GT(Bright(open, 72, 104, 140, 118), 20) << "name";
  EXPECT_GT(Bright(open, 240, 106, 300, 118), 6) << "time";
  EXPECT_TRUE(Background(At(open, 615, 200))) << std::hex << At(open, 615, 200);

  // Cancel leaves: the boss flag -1, the result 0, the rank and party size as left.
  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  UseSmallPicture();
  PixelsFrom(328);
  Shot left;
  PlayBoardScript(Path("left.png"), Path("left.txt"), 330, &left);
  const int32_t closed = FrameOf(left.trace, "timeatk close 0 boss -1");
  ASSERT_NE(closed, -1) << left.trace;
  EXPECT_NE(FrameOf(left.trace, "sound 1000"), -1);
  EXPECT_EQ(left.flags[0], 0);
  EXPECT_EQ(left.flags[1], 2);
  EXPECT_EQ(left.flags[2], -1);
  EXPECT_EQ(left.flags[3], 0);
  EXPECT_FALSE(Background(At(left, 615, 200)));
}

}  // namespace
}  // namespace demo_time_attack_test
