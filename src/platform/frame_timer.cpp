#include "platform/frame_timer.h"

#include "hal/clock.h"
#include "platform/platform_area.h"

namespace {

double NowSeconds(const FrameTimer* timer) {
  return static_cast<double>(timer->clock->Counter()) / timer->frequency;
}

int64_t ToCounter(const FrameTimer* timer, double seconds) {
  return static_cast<int64_t>(seconds * timer->frequency);
}

}  // namespace

void FrameTimerInit(FrameTimer* timer, const hal::Clock* clock) {
  timer->clock = clock;
  timer->waitEnabled = 1;
  timer->frequency = static_cast<double>(clock->Frequency());
  timer->lastEnd = 0.0;
  for (double& s : timer->samples) s = 0.0166;
  timer->pos = 0;
  timer->average = 0.0166;
  timer->nextRateOverride = 0.0;
  timer->drawOnThread = 0;
  timer->fixedStep = 0;
  timer->paceRate = 0.0;
  timer->framesLimited.store(0, std::memory_order_relaxed);
}

void FrameTimerSetPace(FrameTimer* timer, bool fixedStep, double paceRate) {
  timer->fixedStep = fixedStep ? 1 : 0;
  timer->paceRate = paceRate;
  if (fixedStep) {
    for (double& s : timer->samples) s = kFixedFrameSeconds;
    timer->average = kFixedFrameSeconds;
  }
}

FrameTimer* GetFrameTimer() { return &GetPlatformArea().frameTimer; }

double FrameTimerNowMs(const FrameTimer* timer) { return NowSeconds(timer) * 1000.0; }
double FrameTimerNowMs() { return FrameTimerNowMs(GetFrameTimer()); }

void FrameTimerLimit(FrameTimer* timer, double targetRate) {
  if (timer->waitEnabled) {
    double rate = timer->paceRate != 0.0 ? timer->paceRate : targetRate;
    if (timer->nextRateOverride != 0.0) {
      rate = timer->nextRateOverride;
      timer->nextRateOverride = 0.0;
    }
    if (rate > 0.0) {
      // An absolute deadline: a late wake-up shortens the spin, not the next frame. The spin
      // only covers the scheduler's wake-up latency.
      const double deadline = timer->lastEnd + 1.0 / rate;
      if (deadline - NowSeconds(timer) > kLimiterSpinSeconds)
        timer->clock->SleepUntil(ToCounter(timer, deadline - kLimiterSpinSeconds));
      while (deadline - NowSeconds(timer) > 0.00001) {
      }
    }
  } else {
    timer->waitEnabled = 1;
  }
  // The first frame has no previous end to measure from: its "time" would be the whole
  // counter reading and would hold the frame rate near 0 for 60 frames.
  if (timer->lastEnd != 0.0) {
    timer->samples[timer->pos] = timer->fixedStep ? kFixedFrameSeconds : NowSeconds(timer) - timer->lastEnd;
    timer->pos = timer->pos + 1 >= FrameTimer::kSamples ? 0 : timer->pos + 1;
    double sum = 0.0;
    for (double s : timer->samples) sum += s;
    timer->average = sum / FrameTimer::kSamples;
  }
  timer->lastEnd = NowSeconds(timer);
  timer->framesLimited.fetch_add(1, std::memory_order_relaxed);
}

void FrameTimerLimit(double targetRate) { FrameTimerLimit(GetFrameTimer(), targetRate); }

int64_t FrameStepClock::Counter() const { return timer_->framesLimited.load(std::memory_order_relaxed); }

const hal::Clock* GetFrameStepClock() { return &GetPlatformArea().frameStepClock; }
