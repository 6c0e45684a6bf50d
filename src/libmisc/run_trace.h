// The run trace's event lines (--trace FILE): what happens in a run, one line each as it
// happens, "E FRAME WORD ..." with the loop frame it happens in. Every site tests Tracing()
// first, so a run without a trace pays one predictable branch a site.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace runtrace {

namespace detail {
extern std::atomic<std::FILE*> out;
}

inline bool Tracing() { return detail::out.load(std::memory_order_relaxed) != nullptr; }

// Starts writing events to the file (null stops); the caller owns the file.
void Start(std::FILE* file);
void Stop();
// The loop frame events are stamped with from now on.
void SetFrame(int32_t frame);
int32_t Frame();

// "E FRAME " and the formatted rest, one line; events from other threads are written whole.
void Event(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace runtrace

// An event line when a trace is open; its arguments are only evaluated then.
#define RUN_TRACE_EVENT(...)                                          \
  do {                                                                \
    if (__builtin_expect(::runtrace::Tracing(), 0)) ::runtrace::Event(__VA_ARGS__); \
  } while (0)
