// A stand-in for the asynchronous character loader as the roaming strong enemies use it, in
// one of three moods: every request completes at the next service, every request fails (the
// slot stays empty and the request goes), or nothing ever completes. A completed preload makes
// its model's set loaded; a completed character request builds a RoamMonster (hidden when its
// options hold 'I') at the requested place and puts it in the slot. Also the monster: a
// CMonster whose motion set is a list of names, recording what was asked of it.
// Plain C++, no test framework.
#pragma once
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/chara_area.h"
#include "field/async_load.h"
#include "libmisc/tcmemmgr.h"
#include "game/context_services.h"
#include "monster/desperado.h"
#include "monster/monster.h"
#include "monster/monster_area.h"

namespace fakeloader {

inline const std::vector<std::string>& RoamMotionNames() {
  static const std::vector<std::string> names = {"ANI_WAIT",      "ANI_DEAD",       "ANI_DEAD2",
                                                 "ANI_RESURRECT", "ANI_DISAPPEAR",  "ANI_DISAPPEAR2",
                                                 "ANI_DEAD_WEAK", "ANI_DEAD_KNOCK"};
  return names;
}

inline int32_t RoamMotionId(const char* name) {
  const std::vector<std::string>& n = RoamMotionNames();
  for (size_t i = 0; i < n.size(); ++i)
    if (n[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

class RoamMonster : public CMonster {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t Play(const char* name) {
    requested.emplace_back(name);
    if (!has.count(name)) return 0;
    m_anim[0].currentMotion = RoamMotionId(name);
    return 1;
  }
  bool Requested(const std::string& name) const {
    for (const std::string& r : requested)
      if (r == name) return true;
    return false;
  }
  std::set<std::string> has{RoamMotionNames().begin(), RoamMotionNames().end()};
  std::vector<std::string> requested;
  std::string cls, name;
};

enum class Mood { kCompletes, kFails, kNeverCompletes };

struct Request {
  std::string name, options, cls, model, path;
  int32_t value = 0;
  float pos[3] = {};
  float yaw = 0.0f;
  std::atomic<CCharMgr*>* slot = nullptr;
};

class FakeCharLoader {
 public:
  explicit FakeCharLoader(Mood mood = Mood::kCompletes) : mood(mood) {
    Current() = this;
    // Hidden and wait flags are read by the battle; the motion ids by the leave step.
    GetCharaArea().statusHooks.motionId = [](CCharMgr* c, const char* name) {
      auto* m = dynamic_cast<RoamMonster*>(c);
      return m && m->has.count(name) ? RoamMotionId(name) : -1;
    };
    DesperadoHooks& h = GetMonsterArea().roam.hooks;
    h.requestLoad = [](const AsyncCharRequest& q) {
      Request r;
      r.name = q.name ? q.name : "";
      r.options = q.options ? q.options : "";
      r.cls = q.cls ? q.cls : "";
      r.model = q.motionSet ? q.motionSet : "";
      r.path = q.motionScript ? q.motionScript : "";
      r.value = q.value;
      std::memcpy(r.pos, q.pos, sizeof r.pos);
      r.yaw = q.yaw;
      r.slot = q.ownerSlot;
      Current()->pending.push_back(r);
      Current()->all.push_back(r);
      return true;
    };
    h.keyPending = [](const char* key) {
      for (const Request& r : Current()->pending)
        if (r.model == key) return true;
      return false;
    };
    h.slotPending = [](std::atomic<CCharMgr*>* slot) {
      for (const Request& r : Current()->pending)
        if (r.slot == slot) return true;
      return false;
    };
    h.forgetSlot = [](std::atomic<CCharMgr*>* slot) { Current()->Drop([&](const Request& r) { return r.slot == slot; }); };
    h.forgetKey = [](const char* key) {
      Current()->Drop([&](const Request& r) { return !r.slot && r.model == key; });
    };
    h.setLoaded = [](const char* folder, const char* variant) {
      return Current()->loadedSets.count(std::string(folder) + ":" + variant) > 0;
    };
  }
  ~FakeCharLoader() {
    GetMonsterArea().roam.hooks = DesperadoHooks{};
    GetCharaArea().statusHooks.motionId = nullptr;
    // Deleting takes a monster out of the object pool.
    for (RoamMonster* m : monsters) delete m;
    Current() = nullptr;
  }
  FakeCharLoader(const FakeCharLoader&) = delete;
  FakeCharLoader& operator=(const FakeCharLoader&) = delete;

  static FakeCharLoader*& Current() {
    static FakeCharLoader* current = nullptr;  // test-only: the loader the hooks answer for
    return current;
  }

  // One service pass over the queued requests.
  void Service() {
    if (mood == Mood::kNeverCompletes) return;
    std::vector<Request> queued;
    queued.swap(pending);
    if (mood == Mood::kFails) return;
    for (const Request& r : queued) {
      if (!r.slot) {
        loadedSets.insert(r.model);
        continue;
      }
      auto* m = new RoamMonster();
      TCMemMgr::Add(&GamePool(kPoolArgBs), m);
      monsters.push_back(m);
      m->m_kind = 4;
      m->m_registered = 1;
      m->m_frameFactor = 1.0f;
      m->m_baseMaxHp = m->m_baseHp = 100.0f;
      m->m_fadeAlpha = 1.0f;
      m->SetPos(r.pos[0], r.pos[1], r.pos[2]);
      m->m_yaw = r.yaw;
      m->cls = r.cls;
      m->name = r.name;
      if (r.options.find('I') != std::string::npos) m->m_flags |= kCharFlagParked;
      r.slot->store(m);
    }
  }

  template <typename Match>
  void Drop(Match match) {
    std::vector<Request> keep;
    for (const Request& r : pending)
      if (!match(r)) keep.push_back(r);
    pending.swap(keep);
  }

  Mood mood;
  std::vector<Request> pending, all;
  std::set<std::string> loadedSets;
  std::vector<RoamMonster*> monsters;
};

}  // namespace fakeloader
