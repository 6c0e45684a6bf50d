#include <gtest/gtest.h>

#include "platform/frame_timer.h"
#include "support/fake_clock.h"

namespace {

// A timer whose last frame ended `ago` ms before the clock's present.
void StartFrame(FrameTimer& timer, FakeClock& clock, double limit, double frameMs) {
  FrameTimerLimit(&timer, limit);  // closes the previous frame at "now"
  clock.ClearSleeps();
  clock.AdvanceMs(frameMs);
}

}  // namespace

TEST(FrameTimer, SleepsToTwoMsBeforeTheDeadlineThenSpins) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  StartFrame(timer, clock, 60.0, 5.0);
  FrameTimerLimit(&timer, 60.0);
  ASSERT_EQ(clock.Sleeps().size(), 1u);
  EXPECT_EQ(clock.Sleeps()[0], 9u);  // 16.667 - 5 - 2, truncated
  // It returns within the spin tolerance of the period.
  double frame = timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
  EXPECT_NEAR(frame, 1.0 / 60.0, 0.00002);
}

TEST(FrameTimer, ALongFrameDoesNotWait) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  StartFrame(timer, clock, 60.0, 25.0);
  FrameTimerLimit(&timer, 60.0);
  EXPECT_TRUE(clock.Sleeps().empty());
  double frame = timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
  EXPECT_NEAR(frame, 0.025, 0.00001);
}

TEST(FrameTimer, RateOverrideHoldsForOneFrame) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  FrameTimerLimit(&timer, 60.0);
  timer.nextRateOverride = 300.0;
  FrameTimerLimit(&timer, 60.0);
  double first = timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
  EXPECT_NEAR(first, 1.0 / 300.0, 0.00002);
  EXPECT_EQ(timer.nextRateOverride, 0.0);
  FrameTimerLimit(&timer, 60.0);
  double second = timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
  EXPECT_NEAR(second, 1.0 / 60.0, 0.00002);
}

TEST(FrameTimer, WaitDisabledSkipsOnceThenWaitsAgain) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  FrameTimerLimit(&timer, 60.0);
  timer.waitEnabled = 0;
  FrameTimerLimit(&timer, 60.0);
  EXPECT_EQ(timer.waitEnabled, 1);
  double skipped = timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
  EXPECT_LT(skipped, 0.001);
  FrameTimerLimit(&timer, 60.0);
  double waited = timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
  EXPECT_NEAR(waited, 1.0 / 60.0, 0.00002);
}

TEST(FrameTimer, AverageReadsAboutSixtyFromTheFirstFrame) {
  FakeClock clock(50000000000LL);  // a counter far from zero, as after a long uptime
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  EXPECT_NEAR(1.0 / timer.average, 60.0, 0.5);
  FrameTimerLimit(&timer, 60.0);
  EXPECT_NEAR(1.0 / timer.average, 60.0, 0.5);
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMs(30.0);  // slow frames pull the average down gradually
    FrameTimerLimit(&timer, 60.0);
  }
  EXPECT_NEAR(timer.average, (50 * 0.0166 + 10 * 0.030) / 60.0, 0.0001);
  for (int i = 0; i < 60; ++i) {
    clock.AdvanceMs(30.0);
    FrameTimerLimit(&timer, 60.0);
  }
  EXPECT_NEAR(1.0 / timer.average, 1000.0 / 30.0, 0.1);
}

TEST(FrameTimer, NowMsFollowsTheClock) {
  FakeClock clock(2000000, 0);
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  EXPECT_DOUBLE_EQ(FrameTimerNowMs(&timer), 2000.0);
  clock.AdvanceMs(1.5);
  EXPECT_DOUBLE_EQ(FrameTimerNowMs(&timer), 2001.5);
  EXPECT_EQ(GetFrameTimer(), GetFrameTimer());
  EXPECT_EQ(GetFrameTimer()->frequency, 1e9);
}
