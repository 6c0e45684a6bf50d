// Threads of a device that draw bands of a large triangle's rows beside the drawing thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace hal::gpu::detail {

class RasterPool {
 public:
  // threads: the drawing thread and its workers together; 1 draws everything on the caller.
  explicit RasterPool(int threads);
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
  // Pixels are counted by path (indices of hal::gpu::headless::Path2D and Path3D).
  static constexpr int kPaths2D = 7, kPaths3D = 4;
  struct Counts {
    uint64_t pixels3d = 0, pixels2d = 0;
    uint64_t cpuNs3d = 0, cpuNs2d = 0;
    uint64_t path2d[kPaths2D] = {}, path3d[kPaths3D] = {};
    uint64_t held = 0;
  };
  void SetCounting(bool on) { counting_.store(on, std::memory_order_relaxed); }
  bool counting() const { return counting_.load(std::memory_order_relaxed); }
  void AddPixels(bool is3d, int path, uint64_t n) {
    if (n == 0) return;
    (is3d ? pixels3d_ : pixels2d_).fetch_add(n, std::memory_order_relaxed);
    (is3d ? path3d_[path] : path2d_[path]).fetch_add(n, std::memory_order_relaxed);
  }
  void AddHeld(uint64_t draws) { held_.fetch_add(draws, std::memory_order_relaxed); }
  void AddCpuNs(bool is3d, uint64_t ns) { (is3d ? cpuNs3d_ : cpuNs2d_).fetch_add(ns, std::memory_order_relaxed); }
  Counts counts() const {
    Counts c{pixels3d_.load(), pixels2d_.load(), cpuNs3d_.load(), cpuNs2d_.load()};
    for (int i = 0; i < kPaths2D; ++i) c.path2d[i] = path2d_[i].load();
    for (int i = 0; i < kPaths3D; ++i) c.path3d[i] = path3d_[i].load();
    c.held = held_.load();
    return c;
  }

 private:
  void Work();
  void StartWorkers();
  // Claims and runs bands of call number `call` until none is left or a newer call began.
  void RunBands(uint32_t call);
  // Spins a few microseconds for done(); true when it came true.
  template <typename Done>
  bool SpinBriefly(Done done) const;

  const int threads_;
  const int spinMicros_;  // longer where processors are left over beside the pool's threads
  std::vector<std::thread> workers_;  // touched by the calling thread only
  // The current call: its number in the high half, the bands not yet claimed in the low half
  // (claimed from the last down). A worker claims with one compare-exchange of the whole word,
  // so one that comes late claims nothing of a call that is over, nor of the next one. What a
  // claim then reads of job_ and data_ belongs to its call: the caller changes them only once
  // every claimed band of the call has run.
  alignas(64) std::atomic<uint64_t> claim_{0};
  std::atomic<Job> job_{nullptr};
  std::atomic<void*> data_{nullptr};
  alignas(64) std::atomic<uint32_t> pending_{0};       // bands of the current call not yet run
  std::atomic<uint32_t> callerAsleep_{0};              // the caller sleeps on pending_
  alignas(64) std::atomic<uint32_t> call_{0};          // the call number; workers sleep on it
  std::atomic<int32_t> sleepers_{0};                   // workers asleep on call_
  std::atomic<bool> stop_{false};
  std::atomic<bool> counting_{false};
  std::atomic<uint64_t> pixels3d_{0}, pixels2d_{0}, cpuNs3d_{0}, cpuNs2d_{0};
  std::atomic<uint64_t> path2d_[kPaths2D] = {}, path3d_[kPaths3D] = {};
  std::atomic<uint64_t> held_{0};
};

}  // namespace hal::gpu::detail
