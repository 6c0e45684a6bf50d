// A frame of the scene services drawn through the reference device's 2D rasteriser: two attack
// markers, a notice line's box and a half-covering colour fade over them, read back by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/attack_marker.h"
#include "game/game_area.h"
#include "game/hud_anchor.h"
#include "game/game_area_reset.h"
#include "game/notice_panel.h"
#include "game/screen_fade.h"
#include "libmisc/heap.h"
#include "render/draw2d_fixture.h"

namespace {

// The notice panel's place, anchored to the safe area's top-left corner: (1200, 700) on screen.
constexpr float kPictureNoticeX = 1200.0f - kSafeLowX, kPictureNoticeY = 700.0f - kSafeLowY;

class ScenePicture : public Draw2DFixture {
 protected:
  ScenePicture() : Draw2DFixture(1920, 1080) {}
  void SetUp() override {
    Draw2DFixture::SetUp();
    MemInit();
    ResetGameArea();
  }
  void TearDown() override {
    MarkerShutdown();
    BindScreenFade(nullptr);
    ResetGameArea();
    Draw2DFixture::TearDown();
  }
  // Source over destination at alpha a (0-255), per channel.
  static uint32_t Over(uint32_t dst, uint32_t src, uint32_t a) {
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const uint32_t d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
      out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
  }
  static void ExpectNear(uint32_t got, uint32_t want, const char* what) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      const int32_t g = static_cast<int32_t>((got >> shift) & 0xFF), w = static_cast<int32_t>((want >> shift) & 0xFF);
      EXPECT_LE(std::abs(g - w), 3) << what << " channel " << shift / 8 << " got " << std::hex << got << " want "
                                    << want;
    }
  }
};

TEST_F(ScenePicture, MarkersANoticeBoxAndAHalfFadeDrawWhereExpected) {
  const int32_t red = MakeTexture("ui_btl", 4, 4, std::vector<uint32_t>(16, Rgba(255, 0, 0)));
  const int32_t blue = MakeTexture("notice", 4, 4, std::vector<uint32_t>(16, Rgba(0, 0, 255)));
  const int32_t white = MakeTexture("white", 4, 4, std::vector<uint32_t>(16, Rgba(255, 255, 255)));
  ASSERT_GE(red, 0);
  ASSERT_GE(blue, 0);
  ASSERT_GE(white, 0);

  // Two markers fully faded in: one for a target at the eye (top of the circle), one to the right.
  MarkerInit(red);
  const float eye[4] = {0, 0, 0, 0}, ahead[4] = {1, 0, 0, 0};
  const float atEye[4] = {0, 0, 0, 1}, right[4] = {0, -10, 0, 1};
  for (int32_t frame = 0; frame < 6; ++frame) {
    MarkerSet(1, atEye, 0);
    MarkerSet(2, right, 1);
    MarkerProject(eye, ahead, 1.0f);
    MarkerPurge();
  }
  // A notice line held in view at (1200, 700).
  auto panel = std::make_unique<NoticePanel>();
  panel->texture = blue;
  NoticeInit(panel.get());
  NoticeAddLine(panel.get(), "notice");
  for (int32_t i = 0; i < 120; ++i) {
    NoticeUpdate(panel.get(), 0.0f);
    NoticeDraw(panel.get(), kPictureNoticeX, kPictureNoticeY, 0, 0, 1.0f);
  }
  ASSERT_EQ(panel->current.state, 2);
  panel->textures = mgr();
  // A green fade of kind 3 half way: alpha 127.
  ScreenFade fade;
  InitScreenFade(&fade, kernel(), white);
  fade.colour[0] = 0;
  fade.colour[1] = 255;
  fade.colour[2] = 0;
  fade.kind = 3;
  fade.frames = 3;
  fade.level = 1.0f;
  BindScreenFade(&fade);

  Open();
  SetState(kernel(), kStateClear, static_cast<int32_t>(0xFFFFFFFFu), 0);
  SetState(kernel(), kStateBlend, 0, 0);
  SetState(kernel(), kStateFilter, 0, 0);
  SetState(kernel(), kStateAddressing, 2, 0);
  MarkerDraw(kernel());
  NoticeDraw(panel.get(), kPictureNoticeX, kPictureNoticeY, 0, 0, 1.0f);
  ScreenFadeDraw();
  Close();

  const uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
  auto faded = [&](uint32_t c) { return Over(c, kGreen, 127); };
  ExpectNear(At(100, 1000), faded(kWhite), "background");
  ExpectNear(At(960, 153), faded(kRed), "top marker");
  ExpectNear(At(960, 110), faded(kWhite), "above the top marker");
  ExpectNear(At(1346, 540), faded(kRed), "right marker");
  ExpectNear(At(1400, 540), faded(kWhite), "beyond the right marker");
  ExpectNear(At(1500, 740), faded(Over(kWhite, kBlue, 216)), "notice box");
  ExpectNear(At(1500, 790), faded(kWhite), "below the notice box");
}

}  // namespace
