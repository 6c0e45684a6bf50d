// Threads of a device that draw bands of a large triangle's rows beside the drawing thread.
#pragma once
#include <atomic>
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

  // What the device's draws covered and what they cost, kept only while counting is on (the
  // benchmarks' per-pixel figures). CPU time is the process's, taken around each draw call.
  struct Counts {
    uint64_t pixels3d = 0, pixels2d = 0;
    uint64_t cpuNs3d = 0, cpuNs2d = 0;
  };
  void SetCounting(bool on) { counting_.store(on, std::memory_order_relaxed); }
  bool counting() const { return counting_.load(std::memory_order_relaxed); }
  void AddPixels(bool is3d, uint64_t n) { (is3d ? pixels3d_ : pixels2d_).fetch_add(n, std::memory_order_relaxed); }
  void AddCpuNs(bool is3d, uint64_t ns) { (is3d ? cpuNs3d_ : cpuNs2d_).fetch_add(ns, std::memory_order_relaxed); }
  Counts counts() const {
    return {pixels3d_.load(), pixels2d_.load(), cpuNs3d_.load(), cpuNs2d_.load()};
  }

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
  std::atomic<bool> counting_{false};
  std::atomic<uint64_t> pixels3d_{0}, pixels2d_{0}, cpuNs3d_{0}, cpuNs2d_{0};
};

}  // namespace hal::gpu::detail
