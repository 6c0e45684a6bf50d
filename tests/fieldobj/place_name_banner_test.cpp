#include "fieldobj/place_name_banner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game_scene.h"
#include "support/capture.h"
#include "support/recording_hud_canvas.h"

namespace {

struct Banner : testing::Test {
  RecordingHudCanvas canvas;
  PlaceNameBanner b{};
  Banner() {
    ResetPlaceNameBanner(&b);
    b.pending.alpha = 1.0f;
    b.boxPicture = 4;
  }
  void Show(const char* name) {
    std::strncpy(b.pending.text, name, sizeof b.pending.text - 1);
    if (b.active || b.current.text[0]) b.fast = 1;
  }
  // One frame: the update, then the HUD's draw at x 700 with the shown top at 60.
  void Frame() {
    UpdatePlaceNameBanner(&b, 1.0f, 1.0f);
    DrawPlaceNameBanner(&b, 700.0f, 60.0f, 1.0f);
  }
};

// The name slides in from above, holds for 120 frames of scene time, slides out and leaves the
// banner idle.
TEST_F(Banner, SlidesInHoldsAndSlidesOut) {
  Show("Harbour");
  std::string states;
  int32_t holding = 0, frames = 0;
  for (; frames < 400 && (frames < 5 || b.active); ++frames) {
    Frame();
    const char s = static_cast<char>('0' + b.current.state);
    if (states.empty() || states.back() != s) states += s;
    holding += b.current.state == 2;
  }
  EXPECT_EQ(states, "01230") << states;
  EXPECT_EQ(holding, 121);
  EXPECT_LT(frames, 400);
  EXPECT_EQ(b.current.text[0], '\0');
  EXPECT_FLOAT_EQ(b.holdTimer, 120.0f);
}

// A second name while one holds sends the shown one off at 2.5 times the speed; the new one
// follows.
TEST_F(Banner, SecondNameHurriesTheFirstOut) {
  Show("Harbour");
  for (int32_t i = 0; i < 60 && b.current.state != 2; ++i) Frame();
  ASSERT_EQ(b.current.state, 2);
  Show("Market");
  Frame();
  EXPECT_EQ(b.current.state, 3);
  const float alpha = b.current.alpha;
  Frame();
  EXPECT_NEAR(alpha - b.current.alpha, 0.1f * 2.0f * 2.5f, 1e-5f);
  int32_t frames = 0;
  while (std::strcmp(b.current.text, "Market") != 0 && frames++ < 20) Frame();
  EXPECT_LT(frames, 20);
  EXPECT_EQ(b.fast, 0);
}

// An empty name while nothing shows shows nothing.
TEST_F(Banner, EmptyNameShowsNothing) {
  Show("");
  for (int32_t i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(b.active, 0);
  EXPECT_TRUE(canvas.ops.empty());
}

// The box at its picture, the name centred in the 456-wide box; a name wider than 392 at size
// 45 is scaled to 392.
TEST_F(Banner, WideNameIsScaledToFit) {
  struct Case {
    const char* name;
    float scale;
  } cases[] = {{"Harbour", 1.0f}, {"The Very Long Name Of A Place", 392.0f / (29 * 22.5f)}};
  for (const Case& c : cases) {
    ResetPlaceNameBanner(&b);
    canvas.ops.clear();
    Show(c.name);
    for (int32_t i = 0; i < 30; ++i) Frame();
    const auto texts = canvas.Of('x');
    ASSERT_FALSE(texts.empty());
    const auto t = texts.back();
    EXPECT_FLOAT_EQ(t.scale, c.scale) << c.name;
    const float width = static_cast<float>(std::strlen(c.name)) * 22.5f * c.scale;
    EXPECT_NEAR(t.rect[0] + width / 2.0f, 700.0f + 228.0f, 1e-3f);
    const auto box = canvas.Of('r').back();
    EXPECT_EQ(box.texture, 4);
    EXPECT_FLOAT_EQ(box.rect[2] - box.rect[0], 456.0f);
  }
}

// Bytes that cannot start a UTF-8 character are logged and left out of the drawn name.
TEST_F(Banner, StrayBytesAreSkipped) {
  Show("Ha\x80rbour");
  const std::string log = CaptureStdout([&] {
    for (int32_t i = 0; i < 3; ++i) Frame();
  });
  EXPECT_NE(log.find("this code isn't UTF 1st byte code."), std::string::npos);
  EXPECT_EQ(canvas.Of('x').back().text, "Harbour");
}

}  // namespace
