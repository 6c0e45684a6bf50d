#include "hal/clock.h"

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
};

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

int64_t PerfCounter() { return MonotonicNs(); }
int64_t PerfFrequency() { return 1000000000LL; }
double NowMs() { return static_cast<double>(MonotonicNs()) / 1000000.0; }
uint32_t TickCountMs() { return static_cast<uint32_t>(MonotonicNs() / 1000000LL); }

}  // namespace hal
