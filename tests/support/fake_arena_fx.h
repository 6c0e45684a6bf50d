// The effects an arena boss starts, scripted per handle: every fired bullet and spawned attack
// effect gets a handle that is alive at the origin until the test moves it, marks it pending or
// ends it. Records the bullets, the attack effects, the stops, the hook-shot target switches and
// the battle voices. One instance at a time. Plain C++, no test framework.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effect/effect_api.h"
#include "monster/arena_boss.h"
#include "monster/monster_area.h"

class FakeArenaFx {
 public:
  struct Effect {
    int32_t id;
    int32_t state;  // 0 gone, 1 running, 2 pending
    Vec4 pos;
  };
  struct Stop {
    EffectHandle handle;
    bool immediate;
  };

  FakeArenaFx() {
    Current() = this;
    MonsterServices& s = GetMonsterArea().services;
    s.spawnAttackEffect = [](const AttackEffectDesc* d) -> uint64_t {
      Current()->spawned.push_back(d->effectId);
      return Current()->New(d->effectId);
    };
    s.enableHookShotTargets = [](const char* name, uint8_t enabled) {
      Current()->hooks.emplace_back(name, enabled);
    };
    s.playActVoice = [](int32_t id, bool, int32_t) {
      Current()->voices.push_back(id);
      return true;
    };
  }
  ~FakeArenaFx() {
    MonsterServices& s = GetMonsterArea().services;
    s.spawnAttackEffect = nullptr;
    s.enableHookShotTargets = nullptr;
    s.playActVoice = nullptr;
    Current() = nullptr;
  }
  FakeArenaFx(const FakeArenaFx&) = delete;
  FakeArenaFx& operator=(const FakeArenaFx&) = delete;

  // The seam a boss takes in place of the game's effects.
  static ArenaEffects Hooks() {
    ArenaEffects fx;
    fx.fire = [](const FireBulletParam& p) -> EffectHandle {
      Current()->fired.push_back(p);
      return Current()->New(p.effectId);
    };
    fx.state = [](EffectHandle h, Vec4* pos) -> int32_t {
      auto it = Current()->effects.find(h);
      if (it == Current()->effects.end()) return 0;
      if (it->second.state == 1 && pos) *pos = it->second.pos;
      return it->second.state;
    };
    fx.stop = [](EffectHandle h, bool immediate) {
      Current()->stops.push_back(Stop{h, immediate});
      if (immediate) Current()->End(h);
    };
    return fx;
  }

  EffectHandle New(int32_t id) {
    const EffectHandle h = ++next_;
    effects[h] = Effect{id, 1, Vec4{}};
    return h;
  }
  void Move(EffectHandle h, Vec4 pos) { effects[h].pos = pos; }
  void End(EffectHandle h) { effects[h].state = 0; }
  bool Alive(EffectHandle h) const {
    auto it = effects.find(h);
    return it != effects.end() && it->second.state != 0;
  }
  // Fired bullets and spawned effects of one effect id.
  int32_t FiredOf(int32_t id) const {
    int32_t n = 0;
    for (const FireBulletParam& p : fired) n += p.effectId == id;
    return n;
  }
  int32_t SpawnedOf(int32_t id) const {
    int32_t n = 0;
    for (int32_t s : spawned) n += s == id;
    return n;
  }
  bool Stopped(EffectHandle h) const {
    for (const Stop& s : stops)
      if (s.handle == h) return true;
    return false;
  }

  std::map<EffectHandle, Effect> effects;
  std::vector<FireBulletParam> fired;
  std::vector<int32_t> spawned;
  std::vector<Stop> stops;
  std::vector<std::pair<std::string, int32_t>> hooks;
  std::vector<int32_t> voices;

 private:
  static FakeArenaFx*& Current() {
    static FakeArenaFx* current = nullptr;  // test-only: the fake the hooks answer from
    return current;
  }
  EffectHandle next_ = 0x100;
};
