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

double LastSample(const FrameTimer& timer) {
  return timer.samples[(timer.pos + FrameTimer::kSamples - 1) % FrameTimer::kSamples];
}

TEST(FrameTimer, SleepsToAnAbsoluteDeadlineAndSpinsUnderAMillisecond) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  StartFrame(timer, clock, 60.0, 5.0);
  const int64_t deadlineUs = static_cast<int64_t>(timer.lastEnd * 1e6) + 16667;
  FrameTimerLimit(&timer, 60.0);
  EXPECT_TRUE(clock.Sleeps().empty());  // no relative sleep that a late wake-up would stretch
  ASSERT_EQ(clock.Wakes().size(), 1u);
  EXPECT_LT(clock.Wakes()[0], deadlineUs);
  EXPECT_GE(clock.Wakes()[0], deadlineUs - 500);  // the spin is a fraction of a millisecond
  // It returns within the spin tolerance of the period.
  EXPECT_NEAR(LastSample(timer), 1.0 / 60.0, 0.00002);
}

TEST(FrameTimer, AWakeUpInsideTheSpinMarginDoesNotSleep) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  StartFrame(timer, clock, 60.0, 16.5);
  FrameTimerLimit(&timer, 60.0);
  EXPECT_TRUE(clock.Wakes().empty());
  EXPECT_NEAR(LastSample(timer), 1.0 / 60.0, 0.00002);
}

// The program's pace replaces the caller's rate: none at all (an unpaced run), or its own.
TEST(FrameTimer, PaceRateReplacesTheCallersRate) {
  const struct {
    double paceRate;
    double expectedFrame;
  } cases[] = {{0.0, 1.0 / 60.0}, {-1.0, 0.005}, {120.0, 1.0 / 120.0}, {25.0, 1.0 / 25.0}};
  for (const auto& c : cases) {
    FakeClock clock;
    FrameTimer timer;
    FrameTimerInit(&timer, &clock);
    FrameTimerSetPace(&timer, false, c.paceRate);
    StartFrame(timer, clock, 60.0, 5.0);
    FrameTimerLimit(&timer, 60.0);
    EXPECT_NEAR(LastSample(timer), c.expectedFrame, 0.00002) << c.paceRate;
    EXPECT_EQ(clock.Wakes().empty(), c.paceRate < 0.0) << c.paceRate;
  }
}

// On a fixed step the samples, and so the average and the rate read from it, are one 60th of a
// second whatever the clock measured.
TEST(FrameTimer, AFixedStepRecordsOneSixtiethAFrame) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  FrameTimerSetPace(&timer, true, -1.0);
  EXPECT_EQ(timer.average, kFixedFrameSeconds);
  for (double frameMs : {2.0, 40.0, 0.5}) {
    StartFrame(timer, clock, 60.0, frameMs);
    FrameTimerLimit(&timer, 60.0);
    EXPECT_EQ(LastSample(timer), kFixedFrameSeconds);
  }
  EXPECT_NEAR(1.0 / timer.average, 60.0, 1e-9);
  FrameTimerSetPace(&timer, false, 0.0);
  StartFrame(timer, clock, 60.0, 30.0);
  FrameTimerLimit(&timer, 60.0);
  EXPECT_NEAR(LastSample(timer), 0.030, 0.00001);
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
  // The program's own timer counts in nanoseconds.
  EXPECT_EQ(GetFrameTimer()->frequency, 1e9);
}

// The step clock counts sixtieths of a second by the frames that passed the limiter, not by the
// wall clock: a slow frame and a fast one both add one.
TEST(FrameTimer, TheStepClockAdvancesOneSixtiethAFramePastTheLimiter) {
  FakeClock clock;
  FrameTimer timer;
  FrameTimerInit(&timer, &clock);
  FrameTimerSetPace(&timer, true, -1.0);
  const FrameStepClock step(&timer);
  EXPECT_EQ(step.Frequency(), 60);
  EXPECT_EQ(step.Counter(), 0);
  for (double ms : {1.0, 250.0, 0.5}) {
    clock.AdvanceMs(ms);
    FrameTimerLimit(&timer, 60.0);
  }
  EXPECT_EQ(step.Counter(), 3);
  FrameTimerInit(&timer, &clock);
  EXPECT_EQ(step.Counter(), 0);
}
