#include "render/kernel/draw_thread.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "libmisc/syslock.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/parallel_draw_internal.h"
#include "render/render_area.h"

namespace {

DrawThreadControl& Control() { return GetRenderArea().drawThread; }

}  // namespace

void DrawThreadMain(DrawThreadControl* control) {
  SetThreadName("Osk_DrawThreadRunner");
  while (control->running.load(std::memory_order_acquire)) {
    {
      // Sleeps until a row or the stop: both are announced under the mutex, so that neither
      // falls between the test and the sleep.
      std::unique_lock<std::mutex> lock(control->mutex);
      control->cond.wait(lock, [control] {
        return !control->running.load(std::memory_order_acquire) || control->pending.load(std::memory_order_acquire) > 0;
      });
    }
    if (!control->running.load(std::memory_order_acquire)) break;
    ParallelDraw(control->kernel);
    control->pending.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void StartDrawThread(RenderContext* kernel) {
  DrawThreadControl& control = Control();
  if (control.thread.joinable()) return;
  control.kernel = kernel;
  control.pending.store(0, std::memory_order_release);
  control.running.store(true, std::memory_order_release);
  try {
    control.thread = std::thread(DrawThreadMain, &control);
  } catch (...) {
    control.running.store(false, std::memory_order_release);
    throw;
  }
}

void StopDrawThread() {
  DrawThreadControl& control = Control();
  if (!control.thread.joinable()) return;
  control.running.exchange(false, std::memory_order_acq_rel);
  { std::lock_guard<std::mutex> lock(control.mutex); }
  control.cond.notify_all();
  control.thread.join();
  control.pending.store(0, std::memory_order_release);
  control.kernel = nullptr;
}

bool DrawThreadRunning() { return Control().running.load(std::memory_order_acquire); }

void DrawThreadNotify() {
  DrawThreadControl& control = Control();
  control.pending.fetch_add(1, std::memory_order_acq_rel);
  { std::lock_guard<std::mutex> lock(control.mutex); }
  control.cond.notify_one();
}

int32_t DrawThreadPending() { return Control().pending.load(std::memory_order_acquire); }

void DrawThreadWaitIdle() {
  DrawThreadControl& control = Control();
  while (control.running.load(std::memory_order_acquire) && control.pending.load(std::memory_order_acquire) > 0) {
  }
}
