// A hook-target list for the hook shot's tests: targets with ids, points, flags and an active
// switch, answered through the player's hook-shot service record while the object lives. It
// records the searches asked of it and the sight markers shown. Plain C++, no test framework.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "player/hook_shot.h"
#include "player/player_area.h"

class FakeHookTargets {
 public:
  struct Target {
    int32_t id;
    Vec4 pos;
    uint32_t flags;
    bool active;
  };
  struct Search {
    float minDistance, maxDistance;
    uint32_t mask;
    bool withExclusion;
  };
  struct Sight {
    std::string key;
    Vec4 pos;
    float size;
    int32_t kind, mode;
  };
  struct Probe {
    Vec4 probe;
    float range;
  };

  FakeHookTargets() {
    Current() = this;
    HookShotServices& s = GetPlayerArea().hookShot;
    s.targetPos = [](int32_t id, Vec4* out) {
      const Target* t = Current()->Find(id);
      if (t && out) *out = t->pos;
      return t != nullptr;
    };
    s.findTarget = [](float lo, float hi, uint32_t mask, const Vec4* exclusion) {
      Current()->searches.push_back(Search{lo, hi, mask, exclusion != nullptr});
      for (const Target& t : Current()->targets)
        if (t.active && (t.flags & mask & 0xFu) && (t.flags & mask & 0xFF00u)) return t.id;
      return 0;
    };
    s.findTargetNear = [](CCharMgr*, const Vec4* probe, float range) {
      Current()->probes.push_back(Probe{*probe, range});
      int32_t best = 0;
      float best2 = range * range;
      for (const Target& t : Current()->targets) {
        const float dx = t.pos.x - probe->x, dy = t.pos.y - probe->y, dz = t.pos.z - probe->z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (t.active && d2 <= best2) best = t.id, best2 = d2;
      }
      return best;
    };
    s.targetActive = [](int32_t id) {
      const Target* t = Current()->Find(id);
      return t && t->active;
    };
    s.targetFlags = [](int32_t id) {
      const Target* t = Current()->Find(id);
      return t ? t->flags : 0u;
    };
    s.addTargetSight = [](const char* key, const Vec4* pos, float size, int32_t kind, int32_t mode) {
      Current()->sights.push_back(Sight{key, *pos, size, kind, mode});
    };
  }
  ~FakeHookTargets() {
    GetPlayerArea().hookShot = HookShotServices{};
    Current() = nullptr;
  }
  FakeHookTargets(const FakeHookTargets&) = delete;
  FakeHookTargets& operator=(const FakeHookTargets&) = delete;

  Target* Find(int32_t id) {
    for (Target& t : targets)
      if (t.id == id && id != 0) return &t;
    return nullptr;
  }

  std::vector<Target> targets;
  std::vector<Search> searches;
  std::vector<Sight> sights;
  std::vector<Probe> probes;

 private:
  static FakeHookTargets*& Current() {
    static FakeHookTargets* current = nullptr;  // test-only: where the services answer from
    return current;
  }
};
