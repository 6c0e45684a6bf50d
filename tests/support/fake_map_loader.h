// A map loader and placed-object pool for the area change, built in code: maps by name with a
// number, entry points, doors and monsters with respawn slots. The party is real: up to four
// characters in the context's party slots, member 0 the controlled character. The hooks the
// change still calls are answered from here and every handed-over step is recorded.
#pragma once
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/paths.h"

struct FakeMapLoader {
  struct Object {
    AreaPlacedView view{};
    bool defeated = false;
    float timer = 0.0f;
    bool prepared = false;
    bool opened = false;
  };
  struct Map {
    int32_t number = 0;
    std::vector<AreaEntryPoint> entries;
    std::vector<Object> objects;
    // What the map's arrangement adds beyond placed objects (lights, groups), run by the load.
    std::function<void(GameScene*)> onLoad;
  };
  std::map<std::string, Map> maps;
  std::vector<Object> placed;
  std::vector<AreaEntryPoint> entries;
  // Order slot i holds party slot i's character; slot 0 is the controlled character.
  std::unique_ptr<CCharMgr> party[4];
  GameContext* partyContext = nullptr;
  int32_t loads = 0;
  int32_t startPlacements = 0;
  int32_t loadingPolls = 3;      // polls before the object set reports done
  bool neverLoaded = false;      // the object set never reports done
  int32_t busyPolls = 2;
  std::vector<AreaStep> steps;
  std::vector<std::string> arbPaths;

  static FakeMapLoader*& Current() {
    static FakeMapLoader* current = nullptr;  // test-only: the installed loader
    return current;
  }

  bool Stepped(AreaStep s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }

  static AreaEntryPoint Entry(float x, float y, float z, float angle, float offset, const char* name = "") {
    AreaEntryPoint e{};
    e.position = Vec4{x, y, z, 0.0f};
    e.angle = angle;
    e.offset = offset;
    std::strncpy(e.name, name, sizeof e.name - 1);
    return e;
  }
  static Object Monster(int32_t slot) {
    Object o;
    o.view.kind = 4;
    o.view.flagSlot = slot;
    return o;
  }
  static Object Door(float x, float y, float z, int32_t state = 0) {
    Object o;
    o.view.kind = 8;
    o.view.isDoor = 1;
    o.view.doorCanOpen = 1;
    o.view.doorState = state;
    o.view.position = Vec4{x, y, z, 0.0f};
    return o;
  }

  // Puts a character into order slot `slot` at `at` (slot 0 also becomes the leader).
  void Join(GameScene* scene, int32_t slot, const Vec4& at) {
    if (!party[slot]) party[slot].reset(new CCharMgr());
    party[slot]->m_kind = 1;
    party[slot]->SetPosV(&at);
    partyContext = scene->context;
    scene->save.partyOrder.member[slot] = slot;
    partyContext->objects->partySlots[slot].character = party[slot].get();
    if (slot == 0) partyContext->objects->leader = party[0].get();
  }
  Vec4& Pos(int32_t slot) { return party[slot]->m_pos; }

  void Install() {
    Current() = this;
    AreaChangeHooks& h = GetAreaChangeHooks();
    h = AreaChangeHooks{};
    h.waitLimit = 200;
    h.loadArg = [](GameScene* scene, const char* arb) -> int32_t {
      FakeMapLoader& f = *Current();
      f.arbPaths.push_back(arb);
      char name[64];
      PathBaseName(name, arb, sizeof name);
      auto it = f.maps.find(name);
      f.placed.erase(std::remove_if(f.placed.begin(), f.placed.end(), [](const Object& o) { return o.view.kind != 1; }),
                     f.placed.end());
      if (it == f.maps.end()) {
        f.entries.clear();
        return 0;
      }
      ++f.loads;
      f.entries = it->second.entries;
      f.placed.insert(f.placed.end(), it->second.objects.begin(), it->second.objects.end());
      SceneField(scene)->map.mapId = it->second.number;
      // A loaded map holds a main model, which the same-map shortcut looks for.
      FieldMap& map = SceneField(scene)->map;
      if (!map.mainModel) map.mainModel = NewMapRootNode();
      if (it->second.onLoad) it->second.onLoad(scene);
      return 1;
    };
    h.entryPoints = [](GameScene*, const AreaEntryPoint** out) {
      *out = Current()->entries.data();
      return static_cast<int32_t>(Current()->entries.size());
    };
    h.placedCount = [](GameScene*) { return static_cast<int32_t>(Current()->placed.size()); };
    h.placed = [](GameScene*, int32_t i, AreaPlacedView* out) {
      *out = Current()->placed[static_cast<size_t>(i)].view;
      return true;
    };
    h.restoreDefeated = [](GameScene*, int32_t i, float timer) {
      Object& o = Current()->placed[static_cast<size_t>(i)];
      o.defeated = true;
      o.timer = timer;
    };
    h.prepareDoor = [](GameScene*, int32_t i) { Current()->placed[static_cast<size_t>(i)].prepared = true; };
    h.openDoor = [](GameScene*, int32_t i) { Current()->placed[static_cast<size_t>(i)].opened = true; };
    h.placeLeaderAtStart = [](GameScene*) { ++Current()->startPlacements; };
    h.objectSetLoadStep = [](GameScene*) { return 0; };
    h.objectSetLoading = [](GameScene*) {
      FakeMapLoader& f = *Current();
      if (f.neverLoaded) return true;
      if (f.loadingPolls <= 0) return false;
      --f.loadingPolls;
      return true;
    };
    h.anyMapObjectBusy = [](GameScene*) {
      FakeMapLoader& f = *Current();
      if (f.busyPolls <= 0) return false;
      --f.busyPolls;
      return true;
    };
    h.step = [](GameScene*, AreaStep s) { Current()->steps.push_back(s); };
  }
  void Uninstall() {
    GetAreaChangeHooks() = AreaChangeHooks{};
    if (partyContext) {
      for (int32_t slot = 0; slot < 4; ++slot)
        if (partyContext->objects->partySlots[slot].character == party[slot].get())
          partyContext->objects->partySlots[slot].character = nullptr;
      if (partyContext->objects->leader == party[0].get()) partyContext->objects->leader = nullptr;
    }
    Current() = nullptr;
  }
};
