// Placed objects as the game sees them, without the character area: plain records in the
// "CArgBsMgr" pool behind the game's object hooks, a game context with its object channel,
// and a deferred-release table to mark objects gone.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/context_services.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"
#include "render/kernel/atode.h"

struct FakeObject {
  char name[32];
  int32_t id;
  uint8_t registered;
  uint8_t player, treasureBox, door;
  uint32_t flagByte;
  uint8_t dead;  // life-state word 2
  int32_t partyNumber;
  // door
  int32_t doorMode, doorState, doorIds[3];
};

inline SceneObject* Handle(FakeObject* o) { return reinterpret_cast<SceneObject*>(o); }
inline FakeObject* Fake(SceneObject* o) { return reinterpret_cast<FakeObject*>(o); }
inline const FakeObject* Fake(const SceneObject* o) { return reinterpret_cast<const FakeObject*>(o); }

struct FakeObjectWorld {
  GameContext* game;
  AtodeRecord* atode;
  std::vector<std::string> events;  // "open NAME", "keycheck NAME", "close NAME"
  int32_t marks = 0;

  static FakeObjectWorld*& Current() {
    static FakeObjectWorld* current = nullptr;  // test-only: the installed world
    return current;
  }

  FakeObjectWorld() {
    ResetGameArea();
    Current() = this;
    game = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    ObjectChannelInit(game->objects.get());
    CreateGamePool(kPoolArgBs);
    atode = new (MemCalloc(1, sizeof(AtodeRecord))) AtodeRecord{};
    SetAtodeRecord(atode);
    ObjectHooks& h = GetObjectHooks();
    h.name = [](const SceneObject* o) -> const char* { return Fake(o)->name; };
    h.objectId = [](const SceneObject* o) { return Fake(o)->id; };
    h.registered = [](const SceneObject* o) { return Fake(o)->registered != 0; };
    h.isPlayerClass = [](SceneObject* o) { return Fake(o)->player != 0; };
    h.isTreasureBox = [](SceneObject* o) { return Fake(o)->treasureBox != 0; };
    h.isDoor = [](SceneObject* o) { return Fake(o)->door != 0; };
    h.flagByte = [](SceneObject* o) { return Fake(o)->flagByte; };
    h.stateWordNotTwo = [](SceneObject* o) { return Fake(o)->dead == 0; };
    h.partyNumber = [](SceneObject* o) { return Fake(o)->partyNumber; };
    // Plain numbers: a '.' makes a float.
    h.evaluate = [](GameContext*, const char* text, SceneObject*, ScriptValue* out) {
      *out = ScriptValue{};
      out->isFloat = std::strchr(text, '.') != nullptr;
      out->f = std::strtof(text, nullptr);
      out->i = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    };
    ObjectEventHooks& e = GetObjectEventHooks();
    e.openTreasureBox = [](SceneObject* o) { Log("open", o); };
    e.initDoorAnimations = [](SceneObject*) {};
    e.doorMode = [](SceneObject* o) { return Fake(o)->doorMode; };
    e.doorState = [](SceneObject* o) { return Fake(o)->doorState; };
    e.doorStateId = [](SceneObject* o, int32_t k) { return Fake(o)->doorIds[k]; };
    e.doorKeyCheck = [](SceneObject* o, int32_t, int32_t) { Log("keycheck", o); };
    e.closeDoor = [](SceneObject* o, int32_t) { Log("close", o); };
  }
  ~FakeObjectWorld() {
    SetAtodeRecord(nullptr);
    atode->~AtodeRecord();
    MemFree(atode);
    ObjectChannelDestroy(game->objects.get());
    game->~GameContext();
    MemFree(game);
    ResetGameArea();  // frees the pooled records
    Current() = nullptr;
  }
  FakeObjectWorld(const FakeObjectWorld&) = delete;
  FakeObjectWorld& operator=(const FakeObjectWorld&) = delete;

  FakeObject* Add(const char* name, int32_t id = 0) {
    auto* o = static_cast<FakeObject*>(MemCalloc(1, sizeof(FakeObject)));
    std::strncpy(o->name, name, sizeof o->name - 1);
    o->id = id;
    o->registered = 1;
    TCMemMgr::Add(&GamePool(kPoolArgBs), o);
    return o;
  }
  // Queues the object for deferred release of that type (10 or 27: it counts as gone).
  void MarkGone(FakeObject* o, uint32_t type) {
    atode->types[1][marks] = type;
    atode->objects[1][marks] = o;
    marks += 1;
  }

 private:
  static void Log(const char* what, SceneObject* o) {
    Current()->events.push_back(std::string(what) + " " + Fake(o)->name);
  }
};
