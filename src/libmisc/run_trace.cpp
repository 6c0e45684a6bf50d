#include "libmisc/run_trace.h"

#include <cstdarg>
#include <mutex>

namespace runtrace {

namespace detail {
std::atomic<std::FILE*> out{nullptr};
}

namespace {
std::mutex writeLock;
std::atomic<int32_t> frame{0};
}  // namespace

void Start(std::FILE* file) {
  frame.store(0, std::memory_order_relaxed);
  detail::out.store(file, std::memory_order_release);
}

void Stop() {
  std::lock_guard<std::mutex> hold(writeLock);
  detail::out.store(nullptr, std::memory_order_release);
}

void SetFrame(int32_t f) { frame.store(f, std::memory_order_relaxed); }
int32_t Frame() { return frame.load(std::memory_order_relaxed); }

void Event(const char* format, ...) {
  std::lock_guard<std::mutex> hold(writeLock);
  std::FILE* file = detail::out.load(std::memory_order_acquire);
  if (!file) return;
  std::fprintf(file, "E %d ", frame.load(std::memory_order_relaxed));
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
}

}  // namespace runtrace
