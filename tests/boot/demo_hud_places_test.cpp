// What the field's pictures show round the HUD: the land beyond the ground's south edge reaches
// the horizon (no clear colour shows).
#include <cstdint>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "hal/image.h"

namespace demo_hud_places_test {
namespace {

const char* const kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
// Dashing straight ahead (south) from the start to the wall at y -19.
const char* const kDashSouth = "60 ly 127\n60 lb 1\n200 ly 0\n200 lb 0\n";

hal::image::Picture Shot(const std::string& png, const std::string& out) {
  hal::image::Picture picture;
  EXPECT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  return picture;
}

// The pixels of a box that are black, as the screen is cleared.
int32_t Black(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0 * p.height / 720; y < y1 * p.height / 720; ++y)
    for (int32_t x = x0 * p.width / 1280; x < x1 * p.width / 1280; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
      n += static_cast<int32_t>(((c >> 16) & 0xFF) < 8 && ((c >> 8) & 0xFF) < 8 && (c & 0xFF) < 8);
    }
  return n;
}

class HudPlaces : public BootRun {
 protected:
  hal::image::Picture Run(const char* name, const std::string& moves, int32_t frames) {
    UseSmallPicture();
    PixelsFrom(frames - 2);
    SetBootFrameHook(bootfix::StepPixels);
    const std::string shot = Path((std::string(name) + ".png").c_str()), script = Path((std::string(name) + ".txt").c_str());
    std::ofstream(script) << kCloseGreeting << moves;
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--input-script", script, "--screenshot", shot}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    return Shot(shot, out);
  }
};

// At the wall, the camera pitched down looks south over the wall and the ground's edge: beyond
// it the land runs on below and out to the horizon. Before, the top of the view between the
// status frame and the radar was the black of the cleared screen.
TEST_F(HudPlaces, TheLandBeyondTheSouthEdgeReachesTheHorizon) {
  const hal::image::Picture p = Run("south", std::string(kDashSouth) + "310 ry 127\n330 ry 0\n", 350);
  EXPECT_EQ(Black(p, 330, 0, 1020, 80), 0);
}

}  // namespace
}  // namespace demo_hud_places_test
