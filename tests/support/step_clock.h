// A clock that several threads may read: each reading advances time by a fixed step and a
// sleep advances it by the time slept, so waits end at once and timing never depends on load.
#pragma once
#include <atomic>
#include <cstdint>

#include "hal/clock.h"

class StepClock final : public hal::Clock {
 public:
  // Counts are microseconds.
  explicit StepClock(int64_t readStepUs = 1000, int64_t startUs = 1000000) : now_(startUs), step_(readStepUs) {}

  int64_t Counter() const override { return now_.fetch_add(step_, std::memory_order_relaxed); }
  int64_t Frequency() const override { return 1000000; }
  void Sleep(uint32_t ms) const override { now_.fetch_add(static_cast<int64_t>(ms) * 1000, std::memory_order_relaxed); }
  void AdvanceMs(double ms) { now_.fetch_add(static_cast<int64_t>(ms * 1000.0), std::memory_order_relaxed); }
  void SetStepUs(int64_t step) { step_ = step; }

 private:
  mutable std::atomic<int64_t> now_;
  int64_t step_;
};
