#include <gtest/gtest.h>

#include <vector>

#include "platform/gesture.h"
#include "platform/window.h"
#include "input_fixture.h"

namespace {

class GestureTest : public InputLayerTest {
 protected:
  void SetUp() override {
    InputLayerTest::SetUp();
    GestureRecogniserInit(rec_);
    GestureRecogniserStart(rec_);
    GetGameWindow()->appActive = 1;
  }
  void TearDown() override {
    GetGameWindow()->appActive = 0;
    InputLayerTest::TearDown();
  }

  // One tick with surface 0 pressed at (x, y), or released.
  void Tick(bool pressed, float x = 0.0f, float y = 0.0f, double ms = 16.0) {
    rec_.touch[0] = {static_cast<uint8_t>(pressed ? 1 : 0), x, y};
    clock_.AdvanceMs(ms);
    GestureRecogniserTick(rec_);
  }

  int32_t Reports(uint32_t kind) const { return GestureReportCount(rec_, 0, kind); }
  const GestureReport& ReportOf(uint32_t kind, int32_t i = 0) const { return *GestureReportAt(rec_, 0, kind, i); }

  GestureRecogniser rec_{};
};

TEST_F(GestureTest, WithoutATouchSourceNothingIsEverReported) {
  for (int i = 0; i < 100; ++i) {
    Tick(false);
    EXPECT_EQ(rec_.contactCount[0], 0);
    EXPECT_EQ(rec_.eventCount, 0);
    for (int32_t s = 0; s < kGestureSurfaces; ++s)
      for (uint32_t kind = 1; kind <= 0x20; kind <<= 1) EXPECT_EQ(GestureReportCount(rec_, s, kind), 0);
  }
  // A press on the disabled surface 1 is not seen either.
  rec_.touch[1] = {1, 500.0f, 500.0f};
  Tick(false);
  EXPECT_EQ(rec_.contactCount[1], 0);
  EXPECT_EQ(GestureReportAt(rec_, 0, kGestureTap, 0), nullptr);
  EXPECT_EQ(GestureReportCount(rec_, 5, kGestureTap), 0);
  EXPECT_EQ(GestureReportCount(rec_, 0, 3), 0);
}

TEST_F(GestureTest, ThePressCounterRunsFrom128To255AndStartsOver) {
  EXPECT_EQ(rec_.pressCounter[0], 128);
  for (int32_t press = 1; press <= 127; ++press) {
    Tick(true, 100.0f, 100.0f, 300.0);
    Tick(false, 0.0f, 0.0f, 300.0);
  }
  EXPECT_EQ(rec_.pressCounter[0], 255);
  Tick(true, 100.0f, 100.0f);
  EXPECT_EQ(rec_.pressCounter[0], 128);
  EXPECT_EQ(rec_.current[0][0].id, 128);
  Tick(true, 110.0f, 100.0f);  // a held press is the same press
  EXPECT_EQ(rec_.pressCounter[0], 128);
  // Outside the raw range (upper bounds exclusive) a slot is not pressed.
  Tick(false);
  Tick(true, 1919.0f, 100.0f);
  EXPECT_EQ(rec_.contactCount[0], 0);
  EXPECT_EQ(rec_.pressCounter[0], 128);
}

TEST_F(GestureTest, TapsCountUpToTheMaximumOrReportAfterTheGap) {
  // Single tap: reported once 250 ms have passed without another.
  Tick(true, 960.0f, 540.0f);
  EXPECT_EQ(rec_.contactCount[0], 1);
  Tick(false);
  EXPECT_EQ(Reports(kGestureTap), 0);
  Tick(false, 0.0f, 0.0f, 200.0);
  EXPECT_EQ(Reports(kGestureTap), 0);
  Tick(false, 0.0f, 0.0f, 100.0);
  ASSERT_EQ(Reports(kGestureTap), 1);
  EXPECT_EQ(ReportOf(kGestureTap).count, 1);
  EXPECT_NEAR(ReportOf(kGestureTap).x, 960.5f, 0.5f);
  Tick(false, 0.0f, 0.0f, 500.0);
  EXPECT_EQ(Reports(kGestureTap), 0);

  // Double tap: reported as soon as the second tap lands, with count 2.
  Tick(true, 400.0f, 300.0f);
  Tick(false);
  Tick(true, 405.0f, 302.0f);
  Tick(false);
  ASSERT_EQ(Reports(kGestureTap), 1);
  EXPECT_EQ(ReportOf(kGestureTap).count, 2);

  // Too long, or moved too far, is no tap.
  Tick(true, 400.0f, 300.0f);
  Tick(true, 400.0f, 300.0f, 250.0);
  Tick(false);
  Tick(false, 0.0f, 0.0f, 300.0);
  EXPECT_EQ(Reports(kGestureTap), 0);
  Tick(true, 400.0f, 300.0f);
  Tick(true, 450.0f, 300.0f);
  Tick(false);
  Tick(false, 0.0f, 0.0f, 300.0);
  EXPECT_EQ(Reports(kGestureTap), 0);
}

TEST_F(GestureTest, DragsReportTheirStartAndMovement) {
  std::vector<int32_t> states;
  Tick(true, 100.0f, 100.0f);
  ASSERT_EQ(Reports(kGestureDrag), 1);
  states.push_back(ReportOf(kGestureDrag).state);
  EXPECT_EQ(Reports(kGestureHold), 1);  // a press
  Tick(true, 150.0f, 100.0f);
  ASSERT_EQ(Reports(kGestureDrag), 1);
  states.push_back(ReportOf(kGestureDrag).state);
  EXPECT_NEAR(ReportOf(kGestureDrag).deltaX, 50.0f, 0.1f);
  EXPECT_NEAR(ReportOf(kGestureDrag).startX, 100.0f, 0.1f);
  EXPECT_EQ(Reports(kGestureHold), 1);  // moved too far: the press ends
  EXPECT_EQ(ReportOf(kGestureHold).state, kGestureEnded);
  Tick(false);
  ASSERT_EQ(Reports(kGestureDrag), 1);
  states.push_back(ReportOf(kGestureDrag).state);
  EXPECT_EQ(states, (std::vector<int32_t>{kGestureBegan, kGestureOn, kGestureEnded}));
  Tick(false);
  EXPECT_EQ(Reports(kGestureDrag), 0);
}

bool g_saveMenuOpen = false;

TEST_F(GestureTest, AHeldGameEndsTheContactOnItsFirstTick) {
  GetInputHooks().saveMenuOpen = [] { return g_saveMenuOpen; };
  Tick(true, 300.0f, 300.0f);
  g_saveMenuOpen = true;
  Tick(true, 300.0f, 300.0f);
  EXPECT_EQ(rec_.contactCount[0], 1);
  ASSERT_EQ(rec_.eventCount, 1);
  EXPECT_EQ(rec_.events[0].state, kGestureEnded);
  Tick(true, 300.0f, 300.0f);
  EXPECT_EQ(rec_.contactCount[0], 0);
  EXPECT_EQ(rec_.eventCount, 0);
  // A press that meets the first held tick begins and ends at once.
  g_saveMenuOpen = false;
  Tick(false);
  GetGameWindow()->appActive = 0;  // in the background: held as well
  Tick(true, 300.0f, 300.0f);
  ASSERT_EQ(rec_.eventCount, 1);
  EXPECT_EQ(rec_.events[0].state, kGestureBeganEnded);
}

TEST_F(GestureTest, KindsTakeTheirParameterOnlyWhenNewlyEnabled) {
  GestureRecogniser rec{};
  GestureRecogniserInit(rec);
  EXPECT_EQ(rec.enabledKinds, 0u);
  GestureEnableKinds(rec, kGestureTap | kGestureHold, 3);
  EXPECT_EQ(rec.maxTapCount, 3);
  EXPECT_EQ(rec.holdTimeMs, 3);
  GestureEnableKinds(rec, kGestureTap, 5);
  EXPECT_EQ(rec.maxTapCount, 3);
  GestureEnableKinds(rec, kGestureTouch, 1);
  EXPECT_EQ(rec.enabledKinds, kGestureTap | kGestureHold | kGestureTouch);
  // The recogniser under test binds its own lists; rebind the fixture's.
  GestureRecogniserInit(rec_);
  GestureRecogniserStart(rec_);
  EXPECT_EQ(rec_.maxTapCount, 2);
  EXPECT_EQ(rec_.enabledKinds, kGestureTap | kGestureHold | kGestureDrag | kGesturePinch | kGestureRotate);
  float l, t, r, b;
  GestureTouchArea(rec_, &l, &t, &r, &b);
  EXPECT_EQ(r, 1920.0f);
  EXPECT_EQ(b, 1080.0f);
}

}  // namespace
