// A recording stand-in for the environment effects the instanced objects create: each created
// effect is a record of what was asked, its owner, scale, moves and release.
#pragma once
#include <cstdint>
#include <deque>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/inst_objects.h"

namespace fake_env_efx {

struct Effect {
  InstEnvEfxRequest request{};
  void* owner = nullptr;
  const Vec4* scale = nullptr;
  Vec4 position{};
  int32_t moves = 0;
  bool released = false;
};

struct Record {
  std::deque<Effect> effects;  // stable addresses
  bool refuse = false;
};

inline Record& Get() {
  static Record record;  // test-only
  return record;
}

// Installs the recording hooks and clears the record.
inline void Install() {
  Get() = Record{};
  InstObjHooks& h = GetFieldObjArea().instHooks;
  h.createEnvEfx = [](GameScene*, const InstEnvEfxRequest& r) -> void* {
    if (Get().refuse) return nullptr;
    Effect& e = Get().effects.emplace_back();
    e.request = r;
    e.position = r.position;
    return &e;
  };
  h.setEnvEfxOwner = [](void* effect, void* owner, const Vec4* scale) {
    static_cast<Effect*>(effect)->owner = owner;
    static_cast<Effect*>(effect)->scale = scale;
  };
  h.moveEnvEfx = [](void* effect, const Vec4& at) {
    static_cast<Effect*>(effect)->position = at;
    ++static_cast<Effect*>(effect)->moves;
  };
  h.releaseEnvEfx = [](void* effect) { static_cast<Effect*>(effect)->released = true; };
}

}  // namespace fake_env_efx
