// A stand-in for the effect system behind the emotion markers' hooks: it hands out handles,
// records plays and stops, and reports an instance as alive until it is stopped at once or the
// test ends it. One instance at a time is installed in the game area.
#pragma once
#include <cstdint>
#include <vector>

#include "game/game_area.h"
#include "support/sound_trace.h"
#include "game/char_icon.h"

class FakeEffectManager {
 public:
  struct Play {
    int32_t number;
    EffectHandle handle;
    float step;
    float scale;
    float translation[3];
  };
  struct StopCall {
    EffectHandle handle;
    bool now;
  };
  struct Sound {
    int32_t id;
  };

  FakeEffectManager() {
    Current() = this;
    CharIconHooks& hooks = GetCharIconHooks();
    hooks.playEffect = [](int32_t number, const Matrix44* m, float step, float scale) {
      FakeEffectManager* self = Current();
      const EffectHandle handle = ++self->nextHandle_;
      self->plays.push_back(Play{number, handle, step, scale, {m->m[12], m->m[13], m->m[14]}});
      self->alive.push_back(handle);
      return handle;
    };
    hooks.stopEffect = [](EffectHandle handle, bool now) {
      FakeEffectManager* self = Current();
      self->stops.push_back(StopCall{handle, now});
      if (now) self->End(handle);
    };
    hooks.effectState = [](EffectHandle handle) {
      for (EffectHandle h : Current()->alive)
        if (h == handle) return 1;
      return 0;
    };
  }
  ~FakeEffectManager() {
    GetCharIconHooks() = CharIconHooks{};
    Current() = nullptr;
  }
  FakeEffectManager(const FakeEffectManager&) = delete;
  FakeEffectManager& operator=(const FakeEffectManager&) = delete;

  // The effect system's instance ends (it played out).
  void End(EffectHandle handle) {
    for (size_t i = 0; i < alive.size(); ++i) {
      if (alive[i] != handle) continue;
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  int32_t PlaysOf(int32_t number) const {
    int32_t n = 0;
    for (const Play& p : plays) n += p.number == number;
    return n;
  }

  std::vector<Play> plays;
  std::vector<StopCall> stops;
  SoundTraceEngine soundEngine;
  // The sounds that reached the engine.
  static std::vector<Sound> Sounds() {
    std::vector<Sound> out;
    for (int32_t id : SoundTraceEngine::Numbers(kSoundCallPlaySE)) out.push_back(Sound{id});
    return out;
  }
  std::vector<EffectHandle> alive;

 private:
  static FakeEffectManager*& Current() {
    static FakeEffectManager* current = nullptr;
    return current;
  }
  EffectHandle nextHandle_ = 0;
};
