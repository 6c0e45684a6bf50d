// Threads of a device that draw bands of a large triangle's rows beside the drawing thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace hal::gpu::detail {

class RasterPool {
 public:
  // threads: the drawing thread and its workers together; 1 draws everything on the caller.
  explicit RasterPool(int threads) : threads_(threads < 1 ? 1 : threads) {}
  ~RasterPool();
  RasterPool(const RasterPool&) = delete;
  RasterPool& operator=(const RasterPool&) = delete;

  int threads() const { return threads_; }

  using Job = void (*)(void* data, int band);
  // Runs job(data, b) for every band b in [0, bands), on the caller and the workers (started
  // on the first call), and returns once all have run. Bands must not touch each other's data.
  void Run(int bands, Job job, void* data);

 private:
  void Work();
  // Claims and runs bands of the given call until none is left; the lock is held between bands.
  void RunBands(std::unique_lock<std::mutex>& lock, uint64_t call);

  const int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  // The current call, guarded by mutex_: a worker that wakes late sees a newer call number and
  // claims nothing of the one it missed.
  uint64_t call_ = 0;
  Job job_ = nullptr;
  void* data_ = nullptr;
  int bands_ = 0, next_ = 0, pending_ = 0;
  bool stop_ = false;
};

}  // namespace hal::gpu::detail
