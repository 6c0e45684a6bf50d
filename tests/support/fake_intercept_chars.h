// Characters as the wave-defence battle reads them, for tests of the battle record: each fake
// character carries the view's fields and answers the battle's reads from them. A scene pointer
// may name a FakeWaveList that the live-monster search walks.
#pragma once
#include <cstring>
#include <vector>

#include "defence/defence_area.h"
#include "game/game_area.h"
#include "game/scene_object.h"

struct FakeInterceptChar : SceneObject, InterceptCharView {
  bool HpValues(float* hp, float* bonus, float* maxHp) const override {
    *hp = life;
    *bonus = reserveLife;
    *maxHp = 0.0f;
    return true;
  }
  int32_t Kind() const override { return kindValue; }
  uint32_t ChrFlags() const override { return flags; }
  bool StateWordNotTwo() override { return stateQuery != 0; }
  bool HoldValues(float* value, float first[2], float second[2]) const override {
    *value = holdValue;
    first[0] = hold[0], first[1] = hold[1];
    second[0] = hold2[0], second[1] = hold2[1];
    return true;
  }
  void ClearHoldCounters() override { hold[0] = hold[1] = 0.0f; }
};

struct FakeWaveEntry {
  const char* name;
  FakeInterceptChar* character;
};
struct FakeWaveList {
  std::vector<FakeWaveEntry> entries;
};

inline SceneObject* AsChar(FakeInterceptChar* c) { return c; }
inline GameScene* AsScene(FakeWaveList* list) { return reinterpret_cast<GameScene*>(list); }

inline void InstallFakeInterceptChars() {
  InterceptHooks& hooks = GetDefenceArea().interceptHooks;
  hooks.findLiveMonster = [](GameScene* scene, const char* name) -> SceneObject* {
    auto* list = reinterpret_cast<FakeWaveList*>(scene);
    if (!list) return nullptr;
    for (const FakeWaveEntry& e : list->entries)
      if (std::strcmp(e.name, name) == 0 && (e.character->kindValue & 0x4)) return AsChar(e.character);
    return nullptr;
  };
}
