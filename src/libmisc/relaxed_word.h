// A word of an object that other threads read while the owner's own job changes it (a
// character's flag words during the parallel character update). Every access is one relaxed
// atomic operation: a reader sees the old or the new value, and bit changes are never lost.
#pragma once
#include <atomic>

template <typename T>
class RelaxedWord {
 public:
  RelaxedWord() = default;
  constexpr RelaxedWord(T value) : value_(value) {}
  RelaxedWord(const RelaxedWord& other) : value_(other.load()) {}
  RelaxedWord& operator=(const RelaxedWord& other) {
    store(other.load());
    return *this;
  }
  RelaxedWord& operator=(T value) {
    store(value);
    return *this;
  }
  operator T() const { return load(); }

  T load() const { return Ref().load(std::memory_order_relaxed); }
  void store(T value) { Ref().store(value, std::memory_order_relaxed); }
  RelaxedWord& operator|=(T bits) {
    Ref().fetch_or(bits, std::memory_order_relaxed);
    return *this;
  }
  RelaxedWord& operator&=(T bits) {
    Ref().fetch_and(bits, std::memory_order_relaxed);
    return *this;
  }
  RelaxedWord& operator^=(T bits) {
    Ref().fetch_xor(bits, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic_ref<T> Ref() const { return std::atomic_ref<T>(const_cast<T&>(value_)); }
  T value_;
};
