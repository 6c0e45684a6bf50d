#include "fishing/fishing_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "fishing/fishing_area.h"
#include "fishing/fishing_system.h"
#include "game/game_area.h"
#include "support/capture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A screen with a box that counts its releases.
class BoxScreen : public CFishingGUIBase {
 public:
  BoxScreen(float width, float height, int32_t* releases = nullptr) : releases_(releases) {
    padLeft = padRight = 10.0f;
    contentWidth = width - 20.0f;
    contentHeight = height;
  }
  void Release(int32_t flags) override {
    if (releases_) ++*releases_;
    CFishingGUIBase::Release(flags);
  }

 private:
  int32_t* releases_;
};

class FishingScreenTest : public testing::Test {
 protected:
  FishingScreenTest() { ResetGameArea(); }
  ~FishingScreenTest() override { ResetGameArea(); }
  // Screens log the missing platform service each time they need the safe area.
  template <typename F>
  void Quiet(F&& f) {
    CaptureStdout(f);
  }
};

TEST_F(FishingScreenTest, EasingCurves) {
  struct Case {
    float x;
    int32_t curve;
    float expected;
  } const cases[] = {
      {0.5f, 0, 0.5f},     {-1.0f, 0, 0.0f},  {kNaN, 0, 0.0f},      {1.0f, 0, 1.0f},     {2.0f, 1, 1.0f},
      {0.25f, 0, 0.15625f}, {0.3f, 1, 0.3f},   {0.5f, 2, 0.3125f},   {0.5f, 3, 0.6875f},  {0.25f, 4, 0.5f},
      {0.25f, 7, 0.15625f}, {0.25f, -3, 0.15625f}, {kNaN, 1, 0.0f},
  };
  for (const Case& c : cases) {
    const float got = c.curve == 0 ? EaseSmooth(c.x) : EaseCurve(c.x, c.curve);
    EXPECT_NEAR(got, c.expected, 1e-6f) << c.x << " curve " << c.curve;
  }
  EXPECT_EQ(EaseSmooth(0.5f), 0.5f);
}

TEST_F(FishingScreenTest, TweensPulsesColoursAndPoints) {
  UiTween t{1, 10.0f, 20.0f, 10.0f, 0.0f, 0.25f};
  TweenStep(&t, 2.0f);
  EXPECT_FLOAT_EQ(t.current, 15.0f);
  TweenStep(&t, 10.0f);
  EXPECT_FLOAT_EQ(t.progress, 1.0f);
  EXPECT_FLOAT_EQ(t.current, 20.0f);
  t.progress = kNaN;
  TweenStep(&t, 0.0f);
  EXPECT_EQ(t.progress, 0.0f);
  UiPulseTween pulse{{1, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f}, {0x40, 0x80, 0xFF, 0x12}, 0};
  TweenPulseStep(&pulse, 1.0f);  // progress 0.25: level 128
  EXPECT_EQ(pulse.output, 0x7F4020u);
  EXPECT_EQ(LerpColor(0xFF000000u, 0x00FF8040u, 0.5f), 0x7F7F4020u);
  EXPECT_EQ(LerpColor(0x11223344u, 0x55667788u, -2.0f), 0x11223344u);
  ColorPrimVertex v[2] = {{512.0f, 256.0f, {}, 5.0f, 6.0f, 0xFFFF}, {64.0f, 32.0f, {}, 0.0f, 0.0f, 0xFFFF}};
  ScalePoints2D(v, 2, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(v[0].u, 256.0f);
  EXPECT_FLOAT_EQ(v[0].v, 512.0f);
  EXPECT_FLOAT_EQ(v[1].v, 64.0f);
  EXPECT_FLOAT_EQ(v[0].x, 5.0f);
  ScalePoints2D(v, 2, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(v[0].u, 256.0f);
}

// Each anchor on its own and under a parent at (300, 200) with a 400 x 300 box, for a
// 200 x 100 screen placed at (5, 7).
TEST_F(FishingScreenTest, AnchorsAndParentComposition) {
  struct Case {
    int32_t anchor;
    float x, y;               // alone
    float parentX, parentY;   // under the parent
  } const cases[] = {
      {0, 5, 7, 305, 207},       {1, 101, 61, 305, 207},    {2, 1725, 987, 505, 407}, {3, 1629, 933, 505, 407},
      {4, 1725, 7, 505, 207},    {5, 1629, 61, 505, 207},   {6, 865, 497, 405, 307},  {7, 101, 61, 401, 261},
      {9, 5, 7, 5, 7},
  };
  Quiet([&] {
    BoxScreen parent(400.0f, 300.0f);
    parent.SetPosition(300.0f, 0, 200.0f, 0, 0, 0.0f);
    parent.SetColor(1.0f, 1.0f, 0.5f, 0.5f, 0.0f);
    parent.SetAddColor(0.5f, 0.0f, 0.0f, 0.0f);
    parent.Update(1.0f);
    for (const Case& c : cases) {
      BoxScreen alone(200.0f, 100.0f);
      alone.SetPosition(5.0f, c.anchor, 7.0f, c.anchor, 0, 0.0f);
      alone.Update(1.0f);
      EXPECT_FLOAT_EQ(alone.drawX, c.x) << c.anchor;
      EXPECT_FLOAT_EQ(alone.drawY, c.y) << c.anchor;
      BoxScreen child(200.0f, 100.0f);
      child.parent = &parent;
      child.SetPosition(5.0f, c.anchor, 7.0f, c.anchor, 0, 0.0f);
      child.SetColor(1.0f, 0.5f, 1.0f, 1.0f, 0.0f);
      child.SetAddColor(0.75f, 0.0f, 0.25f, 0.0f);
      child.Update(1.0f);
      EXPECT_FLOAT_EQ(child.drawX, c.parentX) << c.anchor;
      EXPECT_FLOAT_EQ(child.drawY, c.parentY) << c.anchor;
      // Colours multiply byte by byte; added colours add up to 255.
      EXPECT_EQ(child.drawColor, 0x7FFF7F7Fu) << c.anchor;
      EXPECT_FLOAT_EQ(child.drawAlpha, 0.5f);
      EXPECT_EQ(child.drawAddColor, 0xFF003Fu);
    }
  });
}

TEST_F(FishingScreenTest, SentinelsLeaveChannelsAndUseTheDefaultRate) {
  Quiet([&] {
    BoxScreen s(100.0f, 50.0f);
    EXPECT_STREQ(std::string(s.name).substr(0, 16).c_str(), "CFishingGUIBase[");
    s.SetPosition(40.0f, 0, 30.0f, 0, 2, 0.0f);
    s.SetPosition(kUiKeep, 3, 60.0f, 0, 1, kUiDefaultRate);
    EXPECT_EQ(s.posX, 40.0f);
    EXPECT_EQ(s.anchorX, 0);
    EXPECT_EQ(s.posY, 60.0f);
    EXPECT_EQ(s.posRate, kUiDefaultRate);
    EXPECT_EQ(s.posCurve, 1);
    EXPECT_FLOAT_EQ(s.tweenY.rate, 0.125f);
    EXPECT_EQ(s.tweenY.progress, 0.0f);
    EXPECT_EQ(s.tweenX.to, 40.0f);
    EXPECT_EQ(s.tweenX.progress, 1.0f);
    s.SetColor(kUiKeep, 0.5f, kUiKeep, kUiKeep, 0.0f);
    EXPECT_EQ(s.tweenR.to, 1.0f);
    EXPECT_EQ(s.tweenG.to, 0.5f);
    EXPECT_EQ(s.tweenA.to, 0.0f);
    s.defaultRate = 0.5f;
    s.Open(kUiDefaultRate);
    EXPECT_FLOAT_EQ(s.tweenA.rate, 0.5f);
    s.Update(1.0f);
    EXPECT_FLOAT_EQ(s.drawAlpha, 0.5f);
    EXPECT_FALSE(s.IsHidden());
    s.Close(true, 0.0f);
    EXPECT_FALSE(s.IsFinished());  // the last update still drew it
    s.Update(1.0f);
    EXPECT_TRUE(s.IsFinished());
  });
}

TEST_F(FishingScreenTest, ARightAnchoredScreenKeepsItsRightEdge) {
  Quiet([&] {
    for (int32_t anchor : {2, 3}) {
      BoxScreen s(100.0f, 50.0f);
      s.SetPosition(-10.0f, anchor, 0.0f, 0, 0, 0.0f);
      s.Update(1.0f);
      const float right = s.drawX + s.BoxWidth();
      s.contentWidth += 200.0f;
      s.Update(1.0f);
      EXPECT_FLOAT_EQ(s.drawX + s.BoxWidth(), right) << anchor;
    }
    // A left-anchored one stays where it is.
    BoxScreen left(100.0f, 50.0f);
    left.SetPosition(20.0f, 1, 0.0f, 0, 0, 0.0f);
    left.Update(1.0f);
    left.contentWidth += 200.0f;
    left.Update(1.0f);
    EXPECT_FLOAT_EQ(left.drawX, 116.0f);
  });
}

TEST_F(FishingScreenTest, RowsWrapReuseFreedSlotsAndRefuseWhenFull) {
  auto system = std::make_unique<FishingSystem>();
  int32_t releases = 0;
  Quiet([&] {
    for (int32_t i = 0; i < kFishGuiSlots; ++i)
      EXPECT_TRUE(FishingGuiAdd(system.get(), new BoxScreen(10.0f, 10.0f, &releases), 2));
    EXPECT_EQ(system->guiFreedSlot[2], 11u);
    // A full row refuses the screen and frees it, so nothing is left outside the table.
    EXPECT_FALSE(FishingGuiAdd(system.get(), new BoxScreen(10.0f, 10.0f, &releases), 2));
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(FishingGuiAdd(system.get(), new BoxScreen(10.0f, 10.0f, &releases), 4));
    EXPECT_EQ(releases, 2);
    // A screen closed for deletion goes at the next update and its slot is tried first.
    CFishingGUIBase* third = system->guiSlots[2][3];
    system->screens[1] = third;
    third->Close(true, 0.0f);
    FishingGuiUpdate(system.get(), 1.0f);
    EXPECT_EQ(releases, 3);
    EXPECT_EQ(system->guiSlots[2][3], nullptr);
    EXPECT_EQ(system->screens[1], nullptr);
    EXPECT_EQ(system->guiFreedSlot[2], 3u);
    auto* again = new BoxScreen(10.0f, 10.0f, &releases);
    EXPECT_TRUE(FishingGuiAdd(system.get(), again, 2));
    EXPECT_EQ(system->guiSlots[2][3], again);
    // From the last slot the search wraps to the first.
    CFishingGUIBase* first = system->guiSlots[2][0];
    system->guiSlots[2][0] = nullptr;
    first->Release(0);
    system->guiFreedSlot[2] = 11;
    auto* wrapped = new BoxScreen(10.0f, 10.0f, &releases);
    EXPECT_TRUE(FishingGuiAdd(system.get(), wrapped, 2));
    EXPECT_EQ(system->guiSlots[2][0], wrapped);
    releases = 0;
    FishingScreensRelease(system.get());
  });
  EXPECT_EQ(releases, kFishGuiSlots);
  for (CFishingGUIBase* s : system->guiSlots[2]) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(system->guiFreedSlot[2], 0u);
}

TEST_F(FishingScreenTest, ScreensFollowTheFishingSideUnlessTheyHaveTheirOwn) {
  Quiet([&] {
    BoxScreen s(10.0f, 10.0f);
    EXPECT_EQ(FishingScreenSide(&s), 1);
    GetFishingArea().uiSide = 2;
    EXPECT_EQ(FishingScreenSide(&s), 2);
    s.side = 1;
    EXPECT_EQ(FishingScreenSide(&s), 1);
  });
}

}  // namespace
