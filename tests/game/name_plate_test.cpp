#include "game/name_plate.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"
#include "support/dialog_pictures.h"
#include "support/fake_dialog_services.h"

namespace {

class NamePlateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pictures_.Write("visual/place.itp");  // 256 × 256
    CVisualNameInit(&plate_);
  }
  void TearDown() override {
    CVisualNameRelease(&plate_);
    EXPECT_EQ(pictures_.Refs(), 0);
  }
  // Runs updates until the plate's elapsed time (before the update) reaches `frame`.
  void RunTo(float frame) {
    while (plate_.active && plate_.elapsed <= frame) CVisualNameUpdate(&plate_, 1.0f);
  }

  FakeDialogWorld world_;
  DialogPictures pictures_{world_};
  CVisualName plate_{};
};

// Band traces per mode at chosen frames: (name offset, name alpha, subtitle offset, line scale).
TEST_F(NamePlateTest, BandTracesPerMode) {
  struct Case {
    int32_t mode;
    float duration;
    float frame;
    float nameOffset, nameAlpha, subtitleOffset, lineScale;
  } cases[] = {
      {0, 0, 25, 18.75f, 0.25f, -18.75f, 1.0f},          // slide-in p^2, alpha-in p^2
      {0, 0, 115, -7.5f, 0.475f, 7.5f, 0.97375f},        // fade-out: delay 14, speed 1.4
      {2, 0, 45, 21.966991f, 0.25f, -21.966991f, 1.0f},  // sine slide-in
      {4, 0, 30, -24.895924f, 0.36f, 22.895924f, 1.0f},  // subtitle based at x -2
  };
  for (const Case& c : cases) {
    CVisualNameStart(&plate_, "visual/place.itp", c.mode, 300, 300, c.duration);
    ASSERT_TRUE(plate_.active);
    RunTo(c.frame);
    EXPECT_NEAR(plate_.bands[0].offsetX, c.nameOffset, 1e-3) << c.mode << " @" << c.frame;
    EXPECT_NEAR(plate_.bands[0].alpha, c.nameAlpha, 1e-3) << c.mode << " @" << c.frame;
    EXPECT_NEAR(plate_.bands[2].offsetX, c.subtitleOffset, 1e-3) << c.mode << " @" << c.frame;
    EXPECT_NEAR(plate_.bands[1].scale, c.lineScale, 1e-4) << c.mode << " @" << c.frame;
    CVisualNameRelease(&plate_);
  }
}

TEST_F(NamePlateTest, DurationPlacementAndRelease) {
  // A duration of 0 in mode 0 runs 150 frames, then the picture goes.
  CVisualNameStart(&plate_, "visual/place.itp", 0, 10, -1, 0);
  EXPECT_FLOAT_EQ(plate_.x, 97);  // moved into the safe area on a first start
  EXPECT_FLOAT_EQ(plate_.y, 89);
  EXPECT_EQ(plate_.colour, 0u);
  int32_t updates = 0;
  while (plate_.active && updates < 1000) {
    CVisualNameUpdate(&plate_, 1.0f);
    ++updates;
  }
  EXPECT_EQ(updates, 151);
  EXPECT_EQ(plate_.picture, -1);
  EXPECT_EQ(pictures_.Refs(), 0);
  // Released while it slides in: gone at once.
  CVisualNameStart(&plate_, "visual/place.itp", 1, -1, -1, 0);
  CVisualNameUpdate(&plate_, 1.0f);
  EXPECT_EQ(plate_.colour, 0xFF191919u);
  CVisualNameRelease(&plate_);
  EXPECT_FALSE(plate_.active);
  EXPECT_EQ(pictures_.Refs(), 0);
  // Right and bottom edges, on a fresh plate (a restart keeps the animated offsets).
  CVisualNameInit(&plate_);
  CVisualNameStart(&plate_, "visual/place.itp", 0, 1500, 1000, 0);
  EXPECT_FLOAT_EQ(plate_.x, 1823 - 2 * 512);
  EXPECT_FLOAT_EQ(plate_.y, 1025 - 2 * (133 + 45));
}

TEST_F(NamePlateTest, RefusedStarts) {
  std::string out = CaptureStdout([&] { CVisualNameStart(&plate_, "x.itp", 5, -1, -1, 0); });
  EXPECT_NE(out.find("CVisualName: invalid mode"), std::string::npos);
  EXPECT_EQ(plate_.mode, 5);
  const std::string longPath(300, 'p');
  out = CaptureStdout([&] { CVisualNameStart(&plate_, longPath.c_str(), 0, -1, -1, 0); });
  EXPECT_NE(out.find("CVisualName"), std::string::npos);
  EXPECT_EQ(pictures_.Refs(), 0);
  // x.itp was never written: its load fails.
  out = CaptureStdout([&] { CVisualNameStart(&plate_, "x.itp", 0, -1, -1, 0); });
  EXPECT_NE(out.find("CVisualName: Load() failed"), std::string::npos);
  EXPECT_FALSE(plate_.active);
}

}  // namespace
