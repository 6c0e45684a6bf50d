// The demo field shows the HUD's radar at its layout place (the top right of the safe area):
// the stand-in frame around it and the leader's icon at its middle. Tab opens the field's map
// view: the map's layer model over the grey, on either graphics device.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "hal/image.h"
#include "support/gl_required.h"

namespace demo_minimap_test {
namespace {

// The HUD shows once the greeting is closed (at frames 37 and 40) and has faded in.
constexpr int32_t kFrames = 80;
const char* const kCloseGreeting = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";

TEST_F(BootRun, DemoFieldShowsTheRadarWithTheLeaderAtItsMiddle) {
  UseSmallPicture();
  PixelsFrom(kFrames - 2);
  SetBootFrameHook(bootfix::StepPixels);
  const std::string shot = Path("radar.png"), script = Path("greeting.txt");
  std::ofstream(script) << kCloseGreeting;
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--screenshot", shot}),
              0);
  });
  SetBootFrameHook(nullptr);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  const float scale = static_cast<float>(picture.width) / 1920.0f;
  auto rgb = [&](int32_t x, int32_t y) { return picture.argb[static_cast<size_t>(y) * picture.width + x] & 0xFFFFFFu; };
  // The radar's box on the layout: BTLIF_MINIMAP places it at (1552, -6), 272 pixels square,
  // its name plate under it ending at y 292, where the wave-defence support queue begins.
  const float left = 1552.0f, top = -6.0f, side = 272.0f;
  // The frame's dark border (the stand-in cell's fill and inner line) runs down the left of the
  // box, beside the light sky.
  int32_t edge = 0, rows = 0;
  for (int32_t y = static_cast<int32_t>((top + 40.0f) * scale); y < static_cast<int32_t>((top + side - 40.0f) * scale);
       ++y, ++rows) {
    bool lit = false;
    for (int32_t x = static_cast<int32_t>(left * scale) - 1; x <= static_cast<int32_t>(left * scale) + 2; ++x) {
      const uint32_t c = rgb(x, y);
      lit = lit || ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 0x120;
    }
    const uint32_t beside = rgb(static_cast<int32_t>(left * scale) - 6, y);
    edge += lit && ((beside >> 16) & 0xFF) + ((beside >> 8) & 0xFF) + (beside & 0xFF) >= 0x120;
  }
  EXPECT_GE(edge * 10, rows * 8) << edge << " of " << rows << " rows";
  // The leader's icon (the map icon sheet's green stand-in cell) 4 pixels up and left of the
  // picture's middle.
  const int32_t cx = static_cast<int32_t>((left + 10.0f + 126.0f - 4.0f) * scale);
  const int32_t cy = static_cast<int32_t>((top + 10.0f + 126.0f - 4.0f) * scale);
  int32_t green = 0;
  for (int32_t y = cy - 3; y <= cy + 3; ++y)
    for (int32_t x = cx - 3; x <= cx + 3; ++x) {
      const uint32_t c = rgb(x, y);
      const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      green += g > r + 16 && g > b + 16;
    }
  EXPECT_GE(green, 4);
}

// The map view from the start point, seen from above: the sandstone ground fills the screen
// and the pond lies ahead, up and right of the centre. Without far depth to test against, the
// layer model left only the grey and the faint backdrop. One run a test: the open view keeps
// its backdrop until the game's end.
class MapViewRun : public BootRun {
 protected:
  void ShowsTheLayerModel(const std::string& device) {
    UseSmallPicture();
    constexpr int32_t kMapFrames = 100;
    PixelsFrom(kMapFrames - 2);
    SetBootFrameHook(bootfix::StepPixels);
    const std::string shot = Path("map_view.png"), script = Path("map_view.txt");
    std::ofstream(script) << kCloseGreeting << "60 key:tab 1\n62 key:tab 0\n";
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--gpu", device, "--new-game", "--frames",
                              std::to_string(kMapFrames), "--input-script", script, "--screenshot", shot}),
                0);
    });
    SetBootFrameHook(nullptr);
    if (device == "gl" && out.find("drawing on the OpenGL device") == std::string::npos) {
      if (OpenGLRequired()) FAIL() << "no OpenGL device, and one is required: " << out;
      GTEST_SKIP() << "no OpenGL device here";
    }
    hal::image::Picture picture;
    ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
    // A point of the 640 x 360 layout.
    auto at = [&](int32_t x, int32_t y) {
      return picture.argb[static_cast<size_t>(y * picture.height / 360) * picture.width + x * picture.width / 640];
    };
    auto describe = [&](int32_t x, int32_t y) {
      std::ostringstream text;
      text << x << "," << y << "=" << std::hex << (at(x, y) & 0xFFFFFFu);
      return text.str();
    };
    auto r = [](uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); };
    auto g = [](uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); };
    auto b = [](uint32_t c) { return static_cast<int32_t>(c & 0xFF); };
    // Sandstone: warm and light, where the fault left a neutral dark grey.
    for (const auto& [x, y] : {std::pair{100, 180}, std::pair{500, 250}, std::pair{200, 300}, std::pair{450, 120}}) {
      const uint32_t c = at(x, y);
      EXPECT_TRUE(r(c) >= 0x60 && r(c) > b(c) + 0x18 && g(c) > b(c)) << describe(x, y);
    }
    // The pond's blue.
    for (const auto& [x, y] : {std::pair{368, 60}, std::pair{340, 80}}) {
      const uint32_t c = at(x, y);
      EXPECT_TRUE(b(c) > r(c) + 0x30 && b(c) > g(c) + 0x10) << describe(x, y);
    }
  }
};

TEST_F(MapViewRun, DemoFieldMapViewShowsTheLayerModelOnTheReferenceDevice) { ShowsTheLayerModel("reference"); }
TEST_F(MapViewRun, DemoFieldMapViewShowsTheLayerModelOnTheOpenGLDevice) { ShowsTheLayerModel("gl"); }

}  // namespace
}  // namespace demo_minimap_test
