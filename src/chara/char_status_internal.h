// Shared pieces of the status, HP, condition and death files.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "chara/char_mgr.h"
#include "chara/char_status.h"

// The base HP word is read by the searches on other workers: relaxed atomic access.
inline float BaseHp(const CCharMgr* c) {
  return std::atomic_ref<float>(const_cast<float&>(c->m_baseHp)).load(std::memory_order_relaxed);
}
inline void SetBaseHp(CCharMgr* c, float hp) {
  std::atomic_ref<float>(c->m_baseHp).store(hp, std::memory_order_relaxed);
}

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

CCharMgr* SlotChr(GameScene* scene, int32_t slot);
int32_t MemberWordOf(GameScene* scene, const CCharMgr* chr, int32_t word);
int32_t WeaknessLevel(const CCharMgr* chr);
bool InterceptLive(GameScene* scene);
void PlaySe(GameScene* scene, int32_t id, const Vec4* position, float volume);
bool PlayVoice(GameScene* scene, int32_t member, int32_t situation);
uint64_t SpawnOn(GameScene* scene, CCharMgr* chr, int32_t effectId, int32_t node, float yaw);
void StopEffectsOf(CCharMgr* chr);
int32_t MotionId(CCharMgr* chr, const char* name);
bool PlayingMotion(CCharMgr* chr, const char* name);
