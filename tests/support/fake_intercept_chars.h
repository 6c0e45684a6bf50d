// Characters as the wave-defence battle reads them, for tests of the battle record: each fake
// character is the view itself, so the installed hooks need no table. A scene pointer may name
// a FakeWaveList that the live-monster search walks.
#pragma once
#include <cstring>
#include <vector>

#include "defence/defence_area.h"
#include "game/game_area.h"

struct FakeWaveEntry {
  const char* name;
  InterceptCharView* character;
};
struct FakeWaveList {
  std::vector<FakeWaveEntry> entries;
};

inline SceneObject* AsChar(InterceptCharView* view) { return reinterpret_cast<SceneObject*>(view); }
inline GameScene* AsScene(FakeWaveList* list) { return reinterpret_cast<GameScene*>(list); }

inline void InstallFakeInterceptChars() {
  InterceptHooks& hooks = GetDefenceArea().interceptHooks;
  hooks.readChar = [](SceneObject* character, InterceptCharView* out) {
    std::memcpy(out, reinterpret_cast<const InterceptCharView*>(character), sizeof *out);
    return true;
  };
  hooks.clearHold = [](SceneObject* character) {
    auto* view = reinterpret_cast<InterceptCharView*>(character);
    view->hold[0] = view->hold[1] = 0.0f;
  };
  hooks.findLiveMonster = [](GameScene* scene, const char* name) -> SceneObject* {
    auto* list = reinterpret_cast<FakeWaveList*>(scene);
    if (!list) return nullptr;
    for (const FakeWaveEntry& e : list->entries)
      if (std::strcmp(e.name, name) == 0 && (e.character->kindValue & 0x4)) return AsChar(e.character);
    return nullptr;
  };
}
