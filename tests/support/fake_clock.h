// A clock for timing tests: time moves only when the code under test reads or sleeps.
#pragma once
#include <cstdint>
#include <vector>

#include "hal/clock.h"

class FakeClock final : public hal::Clock {
 public:
  // Counts are microseconds; each Counter() read advances time by readStepUs.
  explicit FakeClock(int64_t startUs = 1000000, int64_t readStepUs = 1) : now_(startUs), step_(readStepUs) {}

  int64_t Counter() const override {
    int64_t t = now_;
    now_ += step_;
    return t;
  }
  int64_t Frequency() const override { return 1000000; }
  void Sleep(uint32_t ms) const override {
    sleeps_.push_back(ms);
    now_ += static_cast<int64_t>(ms) * 1000;
  }
  // Wakes exactly on time; the targets are kept.
  void SleepUntil(int64_t counter) const override {
    wakes_.push_back(counter);
    if (counter > now_) now_ = counter;
  }

  void AdvanceMs(double ms) { now_ += static_cast<int64_t>(ms * 1000.0); }
  int64_t NowUs() const { return now_; }
  const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
  const std::vector<int64_t>& Wakes() const { return wakes_; }
  void ClearSleeps() {
    sleeps_.clear();
    wakes_.clear();
  }

 private:
  mutable int64_t now_;
  int64_t step_;
  mutable std::vector<uint32_t> sleeps_;
  mutable std::vector<int64_t> wakes_;
};
