// Read-modify-write steps on atomic words that several workers update without a lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

// Replaces an atomic word by f(old) with a compare-and-swap loop; returns the old value.
template <typename A, typename F>
auto UpdateAtomic(A&& word, F f) {
  auto old = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(old, f(old), std::memory_order_relaxed)) {
  }
  return old;
}

// Adds within [lo, hi], exactly as the plain saturating sum would; returns the old value.
template <typename A, typename T>
auto AddClamped(A&& word, T delta, T lo, T hi) {
  return UpdateAtomic(word, [&](auto v) {
    using V = decltype(v);
    if constexpr (std::is_integral_v<V>) {
      int64_t s = static_cast<int64_t>(v) + static_cast<int64_t>(delta);
      if (s < static_cast<int64_t>(lo)) s = static_cast<int64_t>(lo);
      if (s > static_cast<int64_t>(hi)) s = static_cast<int64_t>(hi);
      return static_cast<V>(s);
    } else {
      V s = v + static_cast<V>(delta);
      if (s < static_cast<V>(lo)) s = static_cast<V>(lo);
      if (s > static_cast<V>(hi)) s = static_cast<V>(hi);
      return s;
    }
  });
}
