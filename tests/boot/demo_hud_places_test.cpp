// What the field's pictures show round the HUD: the land beyond the ground's south edge reaches
// the horizon (no clear colour shows), and the interaction prompt over the monster ("Demo
// Monster") is not drawn over the camp menu's pages or the field's map view.
#include <cstdint>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "render/kernel/frame.h"

namespace demo_hud_places_test {
namespace {

const char* const kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
// Dashing straight ahead (south) from the start to the wall at y -19, where the demo monster
// walks by and the prompt over it shows.
const char* const kDashSouth = "60 ly 127\n60 lb 1\n200 ly 0\n200 lb 0\n";

hal::image::Picture Shot(const std::string& png, const std::string& out) {
  hal::image::Picture picture;
  EXPECT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  return picture;
}

// The pixels of a box on the 1280 x 720 screen whose three channels are all above a level.
int32_t Lit(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) {
  int32_t n = 0;
  for (int32_t y = y0 * p.height / 720; y < y1 * p.height / 720; ++y)
    for (int32_t x = x0 * p.width / 1280; x < x1 * p.width / 1280; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
      n += static_cast<int32_t>(((c >> 16) & 0xFF) > static_cast<uint32_t>(level) &&
                                ((c >> 8) & 0xFF) > static_cast<uint32_t>(level) &&
                                (c & 0xFF) > static_cast<uint32_t>(level));
    }
  return n;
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

// Two pictures of one run: the field just before a menu opens, and the screen it opens.
struct Shots {
  std::string folder;
  int32_t before = 0, after = 0;
};
Shots g_shots;

void ShotFrames(int32_t frame) {
  const bool shot = frame == g_shots.before || frame == g_shots.after;
  hal::gpu::headless::SetDrawPixels(shot || frame == g_shots.before - 1 || frame == g_shots.after - 1);
  RootRecord* root = GetRootRecord();
  if (!shot || !root || !root->kernel.gpu.screen.swapChain) return;
  FlushDrawCommands(&root->kernel);
  const std::string path = g_shots.folder + "/shot" + std::to_string(frame) + ".png";
  root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str());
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

// The prompt's white name lies at (583, 566)-(719, 584) of the 1280 x 720 screen. The field
// just before the menu opens shows it; the camp menu's system page and the field's map view take
// the field over and show none of it.
class PromptRun : public HudPlaces {
 protected:
  void Covered(const char* name, const std::string& opens, int32_t before, int32_t frames) {
    UseSmallPicture();
    g_shots = Shots{folders_.dir().Join(""), before, frames - 1};
    SetBootFrameHook(ShotFrames);
    const std::string script = Path((std::string(name) + ".txt").c_str());
    std::ofstream(script) << kCloseGreeting << kDashSouth << opens;
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--input-script", script}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    const hal::image::Picture field = Shot(g_shots.folder + "/shot" + std::to_string(before) + ".png", out);
    const hal::image::Picture covered = Shot(g_shots.folder + "/shot" + std::to_string(frames - 1) + ".png", out);
    EXPECT_GT(Lit(field, 583, 566, 719, 584, 200), 15) << name;
    EXPECT_EQ(Lit(covered, 583, 566, 719, 584, 200), 0) << name;
  }
};

TEST_F(PromptRun, ThePromptIsNotDrawnOverTheSystemPage) {
  Covered("system", "220 start 1\n221 start 0\n260 up 1\n261 up 0\n280 b 1\n281 b 0\n", 218, 340);
}

TEST_F(PromptRun, ThePromptIsNotDrawnOverTheMapView) { Covered("map_view", "220 key:tab 1\n221 key:tab 0\n", 218, 300); }

}  // namespace
}  // namespace demo_hud_places_test
