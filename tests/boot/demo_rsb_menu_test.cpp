// The demo's gallery menu in velmarch: the villager's question opens it (its last row, decided at
// frame 240; the menu opens once the question's window has gone, at frame 253); its picture stands
// over the blurred field mid-timeline, and after its end the field is back.
#include <cstdint>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "hal/image.h"

namespace demo_rsb_menu_test {
namespace {

// The picture's colour (the label sheet's blue) and how near a pixel must be to it.
bool PictureBlue(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return b >= 0x60 && b > r + 0x30 && g > r && b > g;
}

// The sum of the three channels: the black of the menu frame stays far below any lit floor.
int32_t Brightness(uint32_t c) { return static_cast<int32_t>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

using Shot = bootfix::ScriptShot;

// One run of the menu script: the last picture and the trace.
void PlayMenuScript(const std::string& png, const std::string& trace, int32_t frames, Shot* shot) {
  bootfix::PlayScriptShot("rsb_menu.txt", png, trace, frames, shot, false);
}

// The colour at a point of the 640 x 360 layout.
uint32_t At(const Shot& s, int32_t x, int32_t y) {
  return s.picture.argb[static_cast<size_t>(y * s.picture.height / 360) * s.picture.width + x * s.picture.width / 640];
}

TEST_F(BootRun, DemoGalleryMenuShowsItsPictureMidTimeline) {
  UseSmallPicture();
  // The menu's background is the picture of the frame before it opened: that one is drawn too.
  PixelsFrom(250);
  Shot mid;
  PlayMenuScript(Path("rsb.png"), Path("rsb.txt"), 318, &mid);
  ASSERT_NE(mid.trace.find("scene menu open FLA/MENU/MGALLERY"), std::string::npos);
  EXPECT_EQ(mid.trace.find("scene menu close"), std::string::npos);
  // The picture stands at x 234-405, y 137-222 at full alpha.
  for (const auto& [x, y] : {std::pair{245, 145}, std::pair{395, 145}, std::pair{245, 215}, std::pair{395, 215}}) {
    EXPECT_TRUE(PictureBlue(At(mid, x, y))) << x << "," << y << " " << std::hex << At(mid, x, y);
  }
  // Around it the field stands blurred (the 3D pass draws no world under the menu): the floor
  // is lit, not black, and not the picture.
  for (const auto& [x, y] : {std::pair{100, 300}, std::pair{500, 250}, std::pair{150, 250}}) {
    EXPECT_FALSE(PictureBlue(At(mid, x, y))) << x << "," << y;
    EXPECT_GT(Brightness(At(mid, x, y)), 90) << x << "," << y << " " << std::hex << At(mid, x, y);
  }
}

TEST_F(BootRun, DemoGalleryMenuClosesAtItsEndAndTheFieldComesBack) {
  UseSmallPicture();
  PixelsFrom(411);
  Shot after;
  PlayMenuScript(Path("rsb.png"), Path("rsb.txt"), 413, &after);
  EXPECT_NE(after.trace.find("scene menu close"), std::string::npos);
  int32_t blue = 0, lit = 0;
  // Below the horizon (the sky is as blue as the picture): the floor and the party.
  for (int32_t y = 156; y < 220; y += 8) {
    for (int32_t x = 240; x < 400; x += 8) {
      const uint32_t c = At(after, x, y);
      blue += PictureBlue(c);
      lit += (c & 0xFFFFFF) != 0;
    }
  }
  EXPECT_LT(blue, 10);
  EXPECT_GT(lit, 120);
}

}  // namespace
}  // namespace demo_rsb_menu_test
