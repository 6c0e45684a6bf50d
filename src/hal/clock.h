// Monotonic clocks: the high-resolution counter and the millisecond tick count.
#pragma once
#include <cstdint>

namespace hal {

// A time source with its own sleep, so timing code can run on a fake clock in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t Counter() const = 0;     // counts since an arbitrary start
  virtual int64_t Frequency() const = 0;   // counts per second
  virtual void Sleep(uint32_t ms) const = 0;
  // Sleeps until the counter reads `counter`; returns at once when it already has. The default
  // sleeps the whole milliseconds left, so it may return short of the counter.
  virtual void SleepUntil(int64_t counter) const;
};

// The process's real monotonic clock (nanosecond counts).
const Clock& SystemClock();

// Shorthands on the real clock.
int64_t PerfCounter();
int64_t PerfFrequency();
double NowMs();            // milliseconds as a double
uint32_t TickCountMs();    // 32-bit millisecond tick count, wraps

}  // namespace hal
