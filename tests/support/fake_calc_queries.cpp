#include "support/fake_calc_queries.h"

#include <cstring>

namespace {

FakeCalcWorld* World(void* user) { return static_cast<FakeCalcWorld*>(user); }

}  // namespace

FakeCalcWorld::FakeCalcWorld() {
  game.guestIndex = -1;
  game.partySlots[0] = game.partySlots[1] = game.partySlots[2] = game.partySlots[3] = -1;
  queries_.user = this;
  queries_.game = [](void* user) -> const CalcGameView* {
    FakeCalcWorld* w = World(user);
    w->game.flags = w->flags.data();
    w->game.bagCounts = w->bag.data();
    w->game.itemHistory = w->history.data();
    w->game.defeatCounts = w->defeats.data();
    w->game.partyEquip = w->partyEquip.data();
    w->game.mapNames[0] = w->mapNames[0].c_str();
    w->game.mapNames[1] = w->mapNames[1].c_str();
    return &w->game;
  };
  queries_.systemValueGet = [](void* user, ScriptValue* out, int32_t index) {
    auto it = World(user)->systemValues.find(index);
    *out = it != World(user)->systemValues.end() ? it->second : ScriptValue{};
  };
  queries_.objectAt = [](void* user, int32_t index) -> CalcSubject* {
    auto it = World(user)->objects.find(index);
    return it != World(user)->objects.end() ? Handle(it->second) : nullptr;
  };
  queries_.parseObjectRef = [](void* user, const char* name, CalcSubject* def) -> CalcSubject* {
    if (std::strcmp(name, "this") == 0) return def;
    for (auto& c : World(user)->characters_) {
      if (c->name == name) return Handle(c.get());
    }
    return nullptr;
  };
  queries_.readCharacter = [](void*, CalcSubject* c, CalcCharacterView* out) {
    *out = Of(c)->view;
    return true;
  };
  queries_.getChrWork = [](void*, CalcSubject* c, ScriptValue* out, int32_t index) {
    auto it = Of(c)->work.find(index);
    if (it != Of(c)->work.end()) *out = it->second;
  };
  queries_.getActFlags = [](void*, CalcSubject* c) { return Of(c)->actFlags; };
  queries_.isKey = [](void*, CalcSubject* c, int32_t) { return Of(c)->key; };
  queries_.isJumpKey = [](void*, CalcSubject* c, int32_t) { return Of(c)->jumpKey; };
  queries_.isWalking = [](void*, CalcSubject* c) { return Of(c)->walking; };
  queries_.isMovingIntent = [](void*, CalcSubject* c) { return Of(c)->moving; };
  queries_.isAnimeEnd = [](void*, CalcSubject* c, int32_t) { return Of(c)->animeEnd; };
  queries_.findMotion = [](void*, CalcSubject* c, const char* name) {
    const auto& motions = Of(c)->motions;
    for (size_t i = 0; i < motions.size(); ++i) {
      if (motions[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
  };
  queries_.getItemCount = [](void* user, int32_t item) {
    auto it = World(user)->itemCounts.find(item);
    return it != World(user)->itemCounts.end() ? it->second : 0;
  };
  queries_.getEquipBonus = [](void* user, int32_t key) {
    auto it = World(user)->equipBonus.find(key);
    return it != World(user)->equipBonus.end() ? it->second : 0;
  };
  queries_.mapVerticalRayTest = [](void* user, int32_t world, const float*, float length) {
    FakeCalcWorld* w = World(user);
    w->rayTests += 1;
    return world >= 0 && world < 2 && length >= w->ceiling[world] ? 1 : 0;
  };
  SetCalcQueries(&queries_);
}

FakeCalcWorld::~FakeCalcWorld() { SetCalcQueries(nullptr); }

FakeCharacter* FakeCalcWorld::Add(const std::string& name, bool controlled) {
  characters_.push_back(std::make_unique<FakeCharacter>());
  FakeCharacter* c = characters_.back().get();
  c->name = name;
  if (controlled && !game.controlled) game.controlled = Handle(c);
  return c;
}
