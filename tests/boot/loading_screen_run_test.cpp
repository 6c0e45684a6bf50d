// The loading screen between areas in velmarch: the villager's "Defend the Glade" sends the
// party from the field to the battle map, and while the area change holds the loading screen up
// its thread draws the loading frames: the field's last picture darkened to black, the frame
// sheet's ring and turning spinner in the lower right corner, the tip in the middle.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "game/game_context.h"
#include "game/loading_screen.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "libmisc/syslock.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"

namespace loading_screen_run_test {
namespace {

constexpr int32_t kChoiceFrame = 230;  // the press that takes "Defend the Glade"
constexpr int32_t kFrames = 236;
// Loading frames drawn before the picture is taken: past the tip's fade-in (frame 25).
constexpr int32_t kShotCounter = 40;

struct Shot {
  std::string path;
  bool taken = false;
  int32_t frame = -1;
  float alpha = -1.0f;
};
Shot* g_shot = nullptr;

// At the first frame that begins with the loading screen still up, waits (on the main thread, as
// the rest of a long load would) until the loading thread has drawn enough frames, then takes the
// presented picture between two of its frames.
void WatchLoading(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!g_shot || g_shot->taken || !root || !root->game || !root->game->loadingUp || frame < kChoiceFrame) return;
  RenderContext* kernel = &root->kernel;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    SysLockGuard between(&kernel->loading.loadingLock);
    const LoadingScreenState& s = *root->game->loadingScreen;
    if (s.frameCounter >= kShotCounter) {
      FlushDrawCommands(kernel);
      g_shot->taken = kernel->gpu.screen.swapChain &&
                      kernel->gpu.screen.swapChain->SaveBackBufferPng(g_shot->path.c_str()) == hal::gpu::kOk;
      g_shot->frame = frame;
      g_shot->alpha = s.lastAlpha;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Points of a box of the 1920 x 1080 layout that pass a test.
template <typename Test>
int32_t Count(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Test is) {
  int32_t n = 0;
  for (int32_t y = y0 * p.height / 1080; y < y1 * p.height / 1080; ++y)
    for (int32_t x = x0 * p.width / 1920; x < x1 * p.width / 1920; ++x)
      n += is(p.argb[static_cast<size_t>(y) * p.width + x]);
  return n;
}
bool Bright(uint32_t c) { return ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0; }
bool Dark(uint32_t c) { return ((c >> 16) & 0xFF) < 0x10 && ((c >> 8) & 0xFF) < 0x10 && (c & 0xFF) < 0x10; }

TEST_F(BootRun, TheLoadingScreenDrawsBetweenTheFieldAndTheBattleMap) {
  UseSmallPicture();
  PixelsFrom(kChoiceFrame - 2);
  Shot shot;
  shot.path = Path("loading.png");
  g_shot = &shot;
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_start.txt";
  SetBootFrameHook(WatchLoading);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--screenshot", Path("end.png"), "--trace", Path("t.txt")}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_shot = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  ASSERT_TRUE(shot.taken) << "no loading frames drawn after the choice\n" << out;
  EXPECT_EQ(shot.frame, kChoiceFrame + 1);
  EXPECT_FLOAT_EQ(shot.alpha, 1.0f);

  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.path.c_str(), 4096, &picture), hal::image::Status::kOk);
  // The field's picture went black under the loading frames.
  EXPECT_GT(Count(picture, 0, 0, 600, 400, Dark), Count(picture, 0, 0, 600, 400, [](uint32_t) { return true; }) * 9 / 10);
  // The frame sheet's ring and spinner in their corner.
  EXPECT_GT(Count(picture, 1616, 826, 1808, 1010, Bright), 150) << "spinner";
}

}  // namespace
}  // namespace loading_screen_run_test
