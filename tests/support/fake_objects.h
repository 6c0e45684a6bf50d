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
#include "game/scene_object.h"
#include "libmisc/heap.h"
#include "render/kernel/atode.h"

// A placed object with the answers a test sets; the door and treasure-box operations log
// what they were asked into the installed world's events.
struct FakeObject : SceneObject {
  char name[32];
  int32_t id;
  uint8_t registered;
  uint8_t player, treasureBox, door;
  uint32_t flagByte;
  uint8_t dead;  // life-state word 2
  // door
  int32_t doorMode, doorState, doorIds[3];

  const char* ObjectName() const override { return name; }
  int32_t ObjectId() const override { return id; }
  bool IsRegistered() const override { return registered != 0; }
  int32_t IsPlayerClass() override { return player; }
  float ModelAlpha() const override { return alpha; }
  float alpha = 1.0f;
  int32_t IsTBox() override { return treasureBox; }
  int32_t IsDoor() override { return door; }
  uint32_t ChrFlags() const override { return flagByte; }
  bool StateWordNotTwo() override { return dead == 0; }
  void OpenTreasureBox() override { Log("open"); }
  int32_t DoorMode() override { return doorMode; }
  int32_t DoorState() override { return doorState; }
  int32_t DoorStateId(int32_t k) override { return doorIds[k]; }
  void DoorKeyCheck(int32_t, int32_t) override { Log("keycheck"); }
  void CloseDoor(int32_t) override { Log("close"); }

 private:
  void Log(const char* what) const;
};

inline SceneObject* Handle(FakeObject* o) { return o; }
inline FakeObject* Fake(SceneObject* o) { return static_cast<FakeObject*>(o); }
inline const FakeObject* Fake(const SceneObject* o) { return static_cast<const FakeObject*>(o); }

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
    // Plain numbers: a '.' makes a float.
    h.evaluate = [](GameContext*, const char* text, SceneObject*, ScriptValue* out) {
      *out = ScriptValue{};
      out->isFloat = std::strchr(text, '.') != nullptr;
      out->f = std::strtof(text, nullptr);
      out->i = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    };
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
    auto* o = new (MemCalloc(1, sizeof(FakeObject))) FakeObject{};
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
};

inline void FakeObject::Log(const char* what) const {
  FakeObjectWorld::Current()->events.push_back(std::string(what) + " " + name);
}
