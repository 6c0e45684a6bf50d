// The program's clock: counter frequency, the frame limiter, and the running average of the
// last 60 frame times from which the frame rate is read (1 / average).
#pragma once
#include <atomic>
#include <cstdint>

#include "hal/clock.h"

struct FrameTimer {
  static constexpr int kSamples = 60;

  uint8_t waitEnabled;        // clear: the next limit skips its wait once, then sets it again
  double frequency;           // counter counts per second
  double lastEnd;             // end of the last limited frame, seconds of counter time
  double samples[kSamples];   // last 60 frame times, seconds
  int32_t pos;                // next slot of samples
  double average;             // mean of samples, seconds
  double nextRateOverride;    // frame rate of the next limited frame only; 0 none
  uint8_t drawOnThread;       // this frame's draw commands go to the draw thread
  const hal::Clock* clock;    // the time source (the system clock outside tests)
  // Set by the program before the draw thread starts, read by both threads after.
  uint8_t fixedStep;          // each frame is one 60th of a second of game time, whatever the clock says
  double paceRate;            // the limiter's rate in place of the caller's: 0 the caller's, < 0 none
  // Frames that have passed the limiter; read by the step clock on any thread.
  std::atomic<int64_t> framesLimited{0};
};

// Frame time of a fixed-step frame, seconds.
constexpr double kFixedFrameSeconds = 1.0 / 60.0;
// How far before the deadline the limiter wakes to spin the rest on the clock.
constexpr double kLimiterSpinSeconds = 0.0003;

// The platform area's timer, on the system clock until a test moves it.
FrameTimer* GetFrameTimer();
// Sets a record to its start values on the given clock.
void FrameTimerInit(FrameTimer* timer, const hal::Clock* clock);

// Current time in milliseconds on the timer's clock.
double FrameTimerNowMs();
double FrameTimerNowMs(const FrameTimer* timer);

// Sets how the program is paced: a fixed step (the samples then read one 60th of a second) and
// the limiter's rate (0 the caller's, < 0 none).
void FrameTimerSetPace(FrameTimer* timer, bool fixedStep, double paceRate);

// Caps the frame rate: called once per presented frame with the target rate (the frameLimit
// setting) unless paceRate replaces it. Sleeps to an absolute deadline less kLimiterSpinSeconds,
// spins the rest, then records the frame time (one 60th of a second on a fixed step).
void FrameTimerLimit(double targetRate);

// Game time of a fixed-step run: one 60th of a second for every frame past the limiter, whatever
// the wall clock says, so what runs on it (a movie's pictures) keeps step with the frames.
class FrameStepClock final : public hal::Clock {
 public:
  explicit FrameStepClock(const FrameTimer* timer) : timer_(timer) {}
  int64_t Counter() const override;
  int64_t Frequency() const override { return 60; }
  void Sleep(uint32_t) const override {}
  void SleepUntil(int64_t) const override {}

 private:
  const FrameTimer* timer_;
};
// The platform area's step clock over its timer.
const hal::Clock* GetFrameStepClock();
void FrameTimerLimit(FrameTimer* timer, double targetRate);
