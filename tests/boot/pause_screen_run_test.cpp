// The game pauses while its window is in the background: the field dims and the pause label
// pulses in its middle (the label's white letters over the dimmed field).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "hal/image.h"

namespace pause_screen_run_test {
namespace {

// The focus goes at frame 100; the label shows once the pause has lasted 15 ticks and is near
// its brightest at frame 167 (its alpha follows the frame counter).
constexpr int32_t kFrames = 167;

// Near-white pixels inside the label's box (x 960 +- 200, y 500..600 on the 1920 x 1080 layout):
// the dimmed field has none.
int32_t LabelPixels(const hal::image::Picture& p) {
  const int32_t x0 = p.width * 760 / 1920, x1 = p.width * 1160 / 1920;
  const int32_t y0 = p.height * 500 / 1080, y1 = p.height * 600 / 1080;
  int32_t count = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
      const int32_t r = static_cast<int32_t>((c >> 16) & 0xFF), g = static_cast<int32_t>((c >> 8) & 0xFF),
                    b = static_cast<int32_t>(c & 0xFF);
      if (r > 200 && g > 200 && b > 200 && std::abs(r - b) < 24) ++count;
    }
  return count;
}

class PauseRun : public BootRun {
 protected:
  hal::image::Picture Shot(const char* name, const std::string& script) {
    // Every frame draws: the paused field shows the picture of the frame the pause began in.
    UseSmallPicture();
    const std::string shot = Path((std::string(name) + ".png").c_str());
    const std::string path = Path((std::string(name) + ".txt").c_str());
    std::ofstream(path) << script;
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                              "--input-script", path, "--screenshot", shot}),
                0);
    });
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    hal::image::Picture picture;
    EXPECT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
    return picture;
  }
};

// The demo field's sky (a pixel near the top left corner), blue channel, while playing.
uint32_t SkyOf(const hal::image::Picture& p) { return p.argb[static_cast<size_t>(p.width) * 4 + 4] & 0xFF; }

TEST_F(PauseRun, ThePlayingFieldIsNotDimmed) {
  const hal::image::Picture playing = Shot("playing", "0 lx 0\n");
  ASSERT_GT(playing.width, 0);
  EXPECT_GT(SkyOf(playing), 150u);
}

TEST_F(PauseRun, TheFieldInTheBackgroundDimsAndShowsThePauseLabel) {
  const hal::image::Picture paused = Shot("paused", "100 focus 0\n");
  ASSERT_GT(paused.width, 0);
  // The sky is dimmed to about half, and the label's letters stand white over the field.
  EXPECT_LT(SkyOf(paused), 130u);
  EXPECT_GT(LabelPixels(paused), 60);
}

}  // namespace
}  // namespace pause_screen_run_test
