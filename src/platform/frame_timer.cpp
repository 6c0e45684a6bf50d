#include "platform/frame_timer.h"

#include "hal/clock.h"
#include "platform/platform_area.h"

namespace {

double NowSeconds(const FrameTimer* timer) {
  return static_cast<double>(timer->clock->Counter()) / timer->frequency;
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
}

FrameTimer* GetFrameTimer() { return &GetPlatformArea().frameTimer; }

double FrameTimerNowMs(const FrameTimer* timer) { return NowSeconds(timer) * 1000.0; }
double FrameTimerNowMs() { return FrameTimerNowMs(GetFrameTimer()); }

void FrameTimerLimit(FrameTimer* timer, double targetRate) {
  if (timer->waitEnabled) {
    double rate = targetRate;
    if (timer->nextRateOverride != 0.0) {
      rate = timer->nextRateOverride;
      timer->nextRateOverride = 0.0;
    }
    if (rate > 0.0) {
      const double period = 1.0 / rate;
      const double remaining = period - (NowSeconds(timer) - timer->lastEnd);
      // Sleep wakes late by up to a scheduler quantum: stop 2 ms short and spin the rest.
      if (remaining > 0.002) timer->clock->Sleep(static_cast<uint32_t>((remaining - 0.002) * 1000.0));
      while (period - (NowSeconds(timer) - timer->lastEnd) > 0.00001) {
      }
    }
  } else {
    timer->waitEnabled = 1;
  }
  // The first frame has no previous end to measure from: its "time" would be the whole
  // counter reading and would hold the frame rate near 0 for 60 frames.
  if (timer->lastEnd != 0.0) {
    timer->samples[timer->pos] = NowSeconds(timer) - timer->lastEnd;
    timer->pos = timer->pos + 1 >= FrameTimer::kSamples ? 0 : timer->pos + 1;
    double sum = 0.0;
    for (double s : timer->samples) sum += s;
    timer->average = sum / FrameTimer::kSamples;
  }
  timer->lastEnd = NowSeconds(timer);
}

void FrameTimerLimit(double targetRate) { FrameTimerLimit(GetFrameTimer(), targetRate); }
