// The draw thread's start, its hand-over of rows and its body.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct RenderContext;

// The thread and its hand-over; one per process, in the render area.
struct DrawThreadControl {
  std::mutex mutex;
  std::condition_variable cond;
  std::atomic<int32_t> pending{0};
  std::atomic<bool> running{false};
  std::thread thread;
  RenderContext* kernel = nullptr;

  // A thread still running when the control goes away is stopped and joined first.
  ~DrawThreadControl() {
    if (!thread.joinable()) return;
    running.store(false, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(mutex); }
    cond.notify_all();
    thread.join();
  }
};

// Starts the thread for the kernel (nothing when it runs already). Throws std::system_error
// when the system cannot start a thread.
void StartDrawThread(RenderContext* kernel);
// One more row for the thread, and a wake-up.
void DrawThreadNotify();
int32_t DrawThreadPending();
// Spins while the thread runs and has rows pending.
void DrawThreadWaitIdle();
// The thread's body.
void DrawThreadMain(DrawThreadControl* control);
