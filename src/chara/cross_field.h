// Fields that one character's step writes into another character without that character's
// lock while both step on different workers. Every access is a relaxed atomic, so the order of
// effects inside one character stays what its own code does and the parallel steps are free of
// data races; a float addition is a compare-and-swap loop, so two pushers adding into the same
// accumulator both count.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"

template <typename T>
class CrossValue {
 public:
  constexpr CrossValue(T v = T{}) : v_(v) {}
  CrossValue(const CrossValue& o) : v_(o.Load()) {}
  CrossValue& operator=(const CrossValue& o) {
    Store(o.Load());
    return *this;
  }
  CrossValue& operator=(T v) {
    Store(v);
    return *this;
  }
  operator T() const { return Load(); }
  T Load() const { return v_.load(std::memory_order_relaxed); }
  void Store(T v) { v_.store(v, std::memory_order_relaxed); }
  // Flag words: each bit change is one indivisible read-modify-write, so none is lost.
  CrossValue& operator|=(T bits) {
    v_.fetch_or(bits, std::memory_order_relaxed);
    return *this;
  }
  CrossValue& operator&=(T bits) {
    v_.fetch_and(bits, std::memory_order_relaxed);
    return *this;
  }
  CrossValue& operator^=(T bits) {
    v_.fetch_xor(bits, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<T> v_;
};

class CrossFloat {
 public:
  constexpr CrossFloat(float v = 0.0f) : v_(v) {}
  CrossFloat(const CrossFloat& o) : v_(o.Load()) {}
  CrossFloat& operator=(const CrossFloat& o) {
    Store(o.Load());
    return *this;
  }
  CrossFloat& operator=(float v) {
    Store(v);
    return *this;
  }
  operator float() const { return Load(); }
  float Load() const { return v_.load(std::memory_order_relaxed); }
  void Store(float v) { v_.store(v, std::memory_order_relaxed); }
  // One indivisible read-add-write.
  void Add(float d) {
    float old = v_.load(std::memory_order_relaxed);
    while (!v_.compare_exchange_weak(old, old + d, std::memory_order_relaxed)) {
    }
  }
  // The value taken out and replaced by 0 at once.
  float Take() { return v_.exchange(0.0f, std::memory_order_relaxed); }
  CrossFloat& operator+=(float d) {
    Add(d);
    return *this;
  }
  CrossFloat& operator-=(float d) {
    Add(-d);
    return *this;
  }
  CrossFloat& operator*=(float k) {
    float old = v_.load(std::memory_order_relaxed);
    while (!v_.compare_exchange_weak(old, old * k, std::memory_order_relaxed)) {
    }
    return *this;
  }

 private:
  std::atomic<float> v_;
};

// Four such floats; reads and writes go component by component.
struct CrossVec4 {
  CrossFloat x, y, z, w;
  CrossVec4() = default;
  CrossVec4(const Vec4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
  CrossVec4(const CrossVec4& o) = default;
  CrossVec4& operator=(const CrossVec4& o) = default;
  CrossVec4& operator=(const Vec4& v) {
    x = v.x, y = v.y, z = v.z, w = v.w;
    return *this;
  }
  operator Vec4() const { return Vec4{x.Load(), y.Load(), z.Load(), w.Load()}; }
};
