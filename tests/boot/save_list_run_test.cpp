// The save list on screen: the whole program run headless on the demo data with no save; the
// title's "continue" opens the list in load mode, and the frame shows it over the title: its
// background, its heading and ten empty rows, each with the new-slot icon. Checked at chosen
// pixels of the screenshot of the last frame.
#include <string>

#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/save_list.h"
#include "game/title_screen.h"
#include "hal/image.h"
#include "hal/input.h"

namespace {

struct ListSeen {
  int32_t pressedAt = -1;
  int32_t openFrames = 0;
  int32_t state = -1;
  int32_t loadMode = -1;
  int32_t cursor = -2;
  int32_t windowStart = -1;
};
ListSeen& ListRunSeen() {
  static ListSeen seen;  // test-only: what the frame hook pressed and saw
  return seen;
}

// Down to "continue" and Enter once the title's items are there; the last frames draw pixels.
void ContinueOnFrame(int32_t frame) {
  ListSeen& s = ListRunSeen();
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  if (SaveMenuOpen() && GetSaveList().state == 1) {
    const SaveList& list = GetSaveList();
    s.state = list.state;
    s.loadMode = list.loadMode;
    s.cursor = list.cursor;
    s.windowStart = list.windowStart;
    ++s.openFrames;
    // Pixels for the last frames only: two frames draw what the list showed in the frame before.
    hal::gpu::headless::SetDrawPixels(s.openFrames >= 28);
    if (s.openFrames >= 30) root->kernel.frame.stopRequest = 1;
    return;
  }
  if (s.pressedAt < 0 && game->title && game->titleState == kTitleStateMenu && game->title->introTime > 5.0f) {
    s.pressedAt = frame;
    hal::headless::PushKey('S', true);
  }
  if (s.pressedAt < 0) return;
  const int32_t since = frame - s.pressedAt;
  if (since == 2) hal::headless::PushKey('S', false);
  if (since == 4 && game->title && game->title->cursor == 1) hal::headless::PushKey(13, true);
  if (since == 6) hal::headless::PushKey(13, false);
}

class SaveListRun : public BootRun {
 protected:
  void TearDown() override {
    SetBootFrameHook(nullptr);
    BootRun::TearDown();
  }
  uint32_t At(float x, float y) const {
    const int32_t px = static_cast<int32_t>(x * scale_), py = static_cast<int32_t>(y * scale_);
    return picture_.argb[static_cast<size_t>(py) * static_cast<size_t>(picture_.width) + static_cast<size_t>(px)] &
           0xFFFFFFu;
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d < -3 || d > 3) return false;
    }
    return true;
  }
  // Whether a layout rectangle holds a light pixel (text).
  bool Light(float x0, float y0, float x1, float y1) const {
    for (float y = y0; y < y1; y += 1.0f / scale_)
      for (float x = x0; x < x1; x += 1.0f / scale_)
        if (((At(x, y) >> 8) & 0xFF) > 0xC0) return true;
    return false;
  }
  hal::image::Picture picture_;
  float scale_ = 1.0f;
};

TEST_F(SaveListRun, ContinueWithNoSaveShowsTheListOverTheTitle) {
  ListRunSeen() = ListSeen{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(ContinueOnFrame);
  const std::string shot = Path("list.png");
  const std::string out = CaptureStdout(
      [&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "3000", "--screenshot", shot}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(ListRunSeen().openFrames, 30) << out;
  EXPECT_EQ(ListRunSeen().loadMode, 1);
  EXPECT_EQ(ListRunSeen().windowStart, 0);
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture_), hal::image::Status::kOk) << out;
  scale_ = static_cast<float>(picture_.width) / 1920.0f;
  EXPECT_EQ(ListRunSeen().cursor, 0);  // no info.txt anywhere: the first entry

  // The menu texture over the whole screen (the title is hidden), the heading "load" at
  // (133, 90) in white, and "Autosave" for the cursor's entry at (68, 970).
  const uint32_t background = 0x203040;  // the demo's menu picture
  EXPECT_TRUE(Near(At(20, 540), background)) << std::hex << At(20, 540);
  EXPECT_TRUE(Near(At(300, 700), background)) << std::hex << At(300, 700);
  EXPECT_TRUE(Light(133, 90, 133 + 112, 90 + 56));
  EXPECT_TRUE(Light(68, 970, 68 + 200, 970 + 50));
  // Ten empty rows of 108 pixels from the top: in load mode an empty slot shows the new-slot
  // icon at its left and no text, over the row's black at alpha 0.25 (the cursor's row 0 is
  // lit instead, by the clock).
  for (int32_t r = 0; r < 10; ++r) {
    const float y = 108.0f * static_cast<float>(r);
    EXPECT_TRUE(Near(At(470, y + 20), 0x404850)) << r << " " << std::hex << At(470, y + 20);
    if (r == 0) continue;
    EXPECT_FALSE(Light(662, y + 4, 1900, y + 104)) << r;
    EXPECT_TRUE(Near(At(1600, y + 54), 0x182430)) << r << " " << std::hex << At(1600, y + 54);
  }
}

}  // namespace
