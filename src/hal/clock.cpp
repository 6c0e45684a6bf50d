#include "hal/clock.h"

#include <errno.h>
#include <time.h>

#include "hal/thread.h"

namespace hal {
namespace {

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class RealClock final : public Clock {
 public:
  int64_t Counter() const override { return MonotonicNs(); }
  int64_t Frequency() const override { return 1000000000LL; }
  void Sleep(uint32_t ms) const override { SleepMs(ms); }
  // An absolute sleep: a wake-up that comes late does not push the next deadline back.
  void SleepUntil(int64_t counter) const override {
    if (counter <= MonotonicNs()) return;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(counter / 1000000000LL);
    ts.tv_nsec = static_cast<long>(counter % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
};

}  // namespace

void Clock::SleepUntil(int64_t counter) const {
  const int64_t left = counter - Counter();
  if (left <= 0) return;
  const int64_t ms = left * 1000 / Frequency();
  if (ms > 0) Sleep(static_cast<uint32_t>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
}

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

int64_t PerfCounter() { return MonotonicNs(); }
int64_t PerfFrequency() { return 1000000000LL; }
double NowMs() { return static_cast<double>(MonotonicNs()) / 1000000.0; }
uint32_t TickCountMs() { return static_cast<uint32_t>(MonotonicNs() / 1000000LL); }

}  // namespace hal
