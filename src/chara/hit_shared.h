// Relaxed atomic access to plain fields that another character's hit writes while the owner's
// own step may read them: each access is one atomic word operation, float adds go through a
// compare-and-swap loop.
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/cross_field.h"
#include "libmisc/maths.h"

template <typename T>
inline T HitLoad(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T>
inline void HitStore(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Words that are atomic already (the character's flag words).
template <typename T>
inline T HitLoad(const CrossValue<T>& field) {
  return field.Load();
}
template <typename T>
inline void HitStore(CrossValue<T>& field, T value) {
  field.Store(value);
}

inline float HitAddFloat(std::atomic<float>& word, float delta) {
  float old = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(old, old + delta, std::memory_order_relaxed)) {
  }
  return old + delta;
}

inline float HitAddFloat(float& field, float delta) {
  std::atomic_ref<float> word(field);
  float old = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(old, old + delta, std::memory_order_relaxed)) {
  }
  return old + delta;
}

// word = max(word, value).
inline void HitRaise(std::atomic<float>& word, float value) {
  float old = word.load(std::memory_order_relaxed);
  while (old < value && !word.compare_exchange_weak(old, value, std::memory_order_relaxed)) {
  }
}

inline void HitOr(uint32_t& field, uint32_t bits) { std::atomic_ref<uint32_t>(field).fetch_or(bits, std::memory_order_relaxed); }
inline void HitAnd(uint32_t& field, uint32_t bits) { std::atomic_ref<uint32_t>(field).fetch_and(bits, std::memory_order_relaxed); }
inline void HitOr(CrossValue<uint32_t>& field, uint32_t bits) { field |= bits; }
inline void HitAnd(CrossValue<uint32_t>& field, uint32_t bits) { field &= bits; }

inline Vec4 HitLoadVec(const Vec4& v) { return Vec4{HitLoad(v.x), HitLoad(v.y), HitLoad(v.z), HitLoad(v.w)}; }
inline void HitStoreVec(Vec4& v, const Vec4& value) {
  HitStore(v.x, value.x);
  HitStore(v.y, value.y);
  HitStore(v.z, value.z);
  HitStore(v.w, value.w);
}

// The fields body contacts share as well are already cross-character types.
inline float HitLoad(const CrossFloat& field) { return field.Load(); }
inline void HitStore(CrossFloat& field, float value) { field.Store(value); }
inline float HitAddFloat(CrossFloat& field, float delta) {
  field.Add(delta);
  return field.Load();
}
inline Vec4 HitLoadVec(const CrossVec4& v) { return static_cast<Vec4>(v); }
inline void HitStoreVec(CrossVec4& v, const Vec4& value) { v = value; }
