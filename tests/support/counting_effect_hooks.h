// Counting stand-ins for the game's effect hooks (events, sounds, hit tests, name look-up),
// written straight into a manager's hook table. The hit hooks report a scripted hit list to
// the effect system's collector. One instance at a time; the hooks may run on several effect
// workers at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"

class CountingEffectHooks {
 public:
  struct Hit {
    float x, y, z;
    const float* object;
    float timeScale;
    int32_t value;
  };
  struct Sound {
    int32_t mode, number;
  };
  using Collect = int32_t (*)(void* context, const Matrix44* matrix, const float* object, float timeScale,
                              int32_t value);

  explicit CountingEffectHooks(CPyrelManager* m) : manager_(m) {
    Current() = this;
    m->callbacks[0] = reinterpret_cast<void*>(+[](EffectInstance*, uint8_t first, int32_t e1, int32_t, int32_t,
                                                  int32_t, int32_t) -> int32_t {
      CountingEffectHooks* self = Current();
      self->events.fetch_add(1);
      if (first) self->firstEvents.fetch_add(1);
      return self->eventAnswerAfter.load() > 0 && self->events.load() >= self->eventAnswerAfter.load() ? e1 : 0;
    });
    m->callbacks[1] = reinterpret_cast<void*>(+[](EffectInstance*, int32_t mode, int32_t number, int32_t,
                                                  int32_t) -> int32_t {
      CountingEffectHooks* self = Current();
      std::lock_guard<std::mutex> guard(self->lock);
      self->sounds.push_back(Sound{mode, number});
      return 0;
    });
    m->callbacks[2] = reinterpret_cast<void*>(&HitCharacters);
    m->callbacks[3] = reinterpret_cast<void*>(&HitMap);
    m->callbacks[9] = reinterpret_cast<void*>(+[](EffectInstance*, const ElementSoundSlot*, float, int32_t) {
      Current()->sounds3D.fetch_add(1);
      return 0;
    });
    m->callbacks[15] = reinterpret_cast<void*>(+[](EffectDataHandle, const uint8_t*, int32_t, int32_t) {
      Current()->resolves.fetch_add(1);
      return Current()->resolveAnswer;
    });
  }
  ~CountingEffectHooks() {
    for (int32_t slot : {0, 1, 2, 3, 9, 15}) manager_->callbacks[slot] = nullptr;
    Current() = nullptr;
  }
  CountingEffectHooks(const CountingEffectHooks&) = delete;
  CountingEffectHooks& operator=(const CountingEffectHooks&) = delete;

  // Empties one slot (the game left it unset).
  void Clear(int32_t slot) { manager_->callbacks[slot] = nullptr; }

  std::atomic<int32_t> events{0}, firstEvents{0}, sounds3D{0}, resolves{0};
  std::atomic<int32_t> characterTests{0}, mapTests{0}, refused{0};
  std::atomic<int32_t> eventAnswerAfter{0};  // > 0: OnEvent answers e1 from that call on
  EffectDataHandle resolveAnswer = 0;
  std::vector<Hit> characterHits, mapHits;  // reported on every test
  std::mutex lock;
  std::vector<Sound> sounds;

 private:
  static CountingEffectHooks*& Current() {
    static CountingEffectHooks* current = nullptr;
    return current;
  }
  static int32_t Report(const std::vector<Hit>& hits, Collect collect, void* context) {
    int32_t stored = 0;
    for (const Hit& h : hits) {
      Matrix44 m = IdentityMatrix;
      m.m[12] = h.x;
      m.m[13] = h.y;
      m.m[14] = h.z;
      if (collect(context, &m, h.object, h.timeScale, h.value))
        ++stored;
      else
        Current()->refused.fetch_add(1);
    }
    return stored;
  }
  static int32_t HitCharacters(EffectInstance*, const int32_t*, uint64_t, float, float, float, float, float,
                               Collect collect, void* context) {
    Current()->characterTests.fetch_add(1);
    return Report(Current()->characterHits, collect, context);
  }
  static int32_t HitMap(EffectInstance*, const int32_t*, uint64_t, float, float, float, float, float, Collect collect,
                        void* context) {
    Current()->mapTests.fetch_add(1);
    return Report(Current()->mapHits, collect, context);
  }

  CPyrelManager* manager_;
};
