#include "hal/gpu_raster_pool.h"

#include <system_error>

#include "hal/thread.h"

namespace hal::gpu::detail {

RasterPool::~RasterPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void RasterPool::Run(int bands, Job job, void* data) {
  if (threads_ == 1 || bands <= 1) {
    for (int b = 0; b < bands; ++b) job(data, b);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.empty()) {
    for (int i = 1; i < threads_; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers: the caller draws what they do not
      }
    }
  }
  job_ = job;
  data_ = data;
  bands_ = bands;
  next_ = 0;
  pending_ = bands;
  const uint64_t call = ++call_;
  start_.notify_all();
  RunBands(lock, call);
  done_.wait(lock, [this] { return pending_ == 0; });
}

void RasterPool::RunBands(std::unique_lock<std::mutex>& lock, uint64_t call) {
  while (call_ == call && next_ < bands_) {
    const int band = next_++;
    const Job job = job_;
    void* data = data_;
    lock.unlock();
    job(data, band);
    lock.lock();
    if (--pending_ == 0) done_.notify_all();
  }
}

void RasterPool::Work() {
  SetCurrentThreadName("raster");
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t seen = 0;  // a worker started during a call joins it
  for (;;) {
    start_.wait(lock, [&] { return stop_ || call_ != seen; });
    if (stop_) return;
    seen = call_;
    RunBands(lock, seen);
  }
}

}  // namespace hal::gpu::detail
