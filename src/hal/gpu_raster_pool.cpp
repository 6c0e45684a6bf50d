#include "hal/gpu_raster_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "hal/thread.h"

namespace hal::gpu::detail {

namespace {

// Long enough to bridge the set-up between the bands of one frame's back-to-back draws, where a
// processor is left over for the rest of the program; short, so that a spinning thread gives
// its core back soon, where the pool's threads take every processor.
constexpr auto kRasterPoolSpinSpare = std::chrono::microseconds(100);
constexpr auto kRasterPoolSpinFew = std::chrono::microseconds(20);

inline void RasterPoolPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

RasterPool::RasterPool(int threads)
    : threads_(threads < 1 ? 1 : threads),
      spinMicros_(static_cast<int>((UsableProcessorCount() > threads_ ? kRasterPoolSpinSpare : kRasterPoolSpinFew).count())) {}

template <typename Done>
bool RasterPool::SpinBriefly(Done done) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicros_);
  for (uint32_t round = 1;; ++round) {
    if (done()) return true;
    if ((round & 31) == 0 && std::chrono::steady_clock::now() >= until) return false;
    RasterPoolPause();
  }
}

RasterPool::~RasterPool() {
  stop_.store(true);
  call_.fetch_add(1);
  WordWakeAll(&call_);
  for (std::thread& t : workers_) t.join();
}

void RasterPool::StartWorkers() {
  for (int i = 1; i < threads_; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers: the caller draws what they do not
    }
  }
}

void RasterPool::Run(int bands, Job job, void* data) {
  if (threads_ == 1 || bands <= 1) {
    for (int b = 0; b < bands; ++b) job(data, b);
    return;
  }
  if (workers_.empty()) StartWorkers();
  job_.store(job, std::memory_order_relaxed);
  data_.store(data, std::memory_order_relaxed);
  pending_.store(static_cast<uint32_t>(bands), std::memory_order_relaxed);
  const uint32_t call = call_.load(std::memory_order_relaxed) + 1;
  claim_.store(uint64_t{call} << 32 | static_cast<uint32_t>(bands), std::memory_order_release);
  // Counted sleepers and the call number are sequentially consistent on both sides: a worker
  // going to sleep either sees the new call or is counted here and woken.
  call_.store(call);
  if (sleepers_.load() > 0) {
    const int helpers = std::min(bands - 1, static_cast<int>(workers_.size()));
    WordWake(&call_, helpers);
  }
  RunBands(call);
  if (SpinBriefly([this] { return pending_.load(std::memory_order_acquire) == 0; })) return;
  callerAsleep_.store(1);
  for (uint32_t left; (left = pending_.load()) != 0;) WordWait(&pending_, left);
  callerAsleep_.store(0, std::memory_order_relaxed);
}

void RasterPool::RunBands(uint32_t call) {
  uint64_t claim = claim_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(claim >> 32) != call) return;
    const uint32_t left = static_cast<uint32_t>(claim);
    if (left == 0) return;
    if (!claim_.compare_exchange_weak(claim, claim - 1, std::memory_order_acquire, std::memory_order_acquire))
      continue;
    job_.load(std::memory_order_relaxed)(data_.load(std::memory_order_relaxed), static_cast<int>(left - 1));
    if (pending_.fetch_sub(1) == 1 && callerAsleep_.load() != 0) WordWakeOne(&pending_);
    claim = claim_.load(std::memory_order_acquire);
  }
}

void RasterPool::Work() {
  SetCurrentThreadName("raster");
  uint32_t seen = 0;  // a worker started during a call joins it
  for (;;) {
    if (stop_.load()) return;
    const uint32_t call = call_.load(std::memory_order_acquire);
    if (call != seen) {
      seen = call;
      RunBands(call);
      continue;
    }
    if (SpinBriefly([this, seen] { return call_.load(std::memory_order_relaxed) != seen || stop_.load(std::memory_order_relaxed); }))
      continue;
    sleepers_.fetch_add(1);
    if (call_.load() == seen && !stop_.load()) WordWait(&call_, seen);
    sleepers_.fetch_sub(1);
  }
}

}  // namespace hal::gpu::detail
