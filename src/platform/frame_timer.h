// The program's clock: counter frequency, the frame limiter, and the running average of the
// last 60 frame times from which the frame rate is read (1 / average).
#pragma once
#include <cstdint>

namespace hal {
class Clock;
}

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
};

// The platform area's timer, on the system clock until a test moves it.
FrameTimer* GetFrameTimer();
// Sets a record to its start values on the given clock.
void FrameTimerInit(FrameTimer* timer, const hal::Clock* clock);

// Current time in milliseconds on the timer's clock.
double FrameTimerNowMs();
double FrameTimerNowMs(const FrameTimer* timer);

// Caps the frame rate: called once per presented frame with the target rate (the frameLimit
// setting). Sleeps to 2 ms before the deadline, spins the rest, then records the frame time.
void FrameTimerLimit(double targetRate);
void FrameTimerLimit(FrameTimer* timer, double targetRate);
