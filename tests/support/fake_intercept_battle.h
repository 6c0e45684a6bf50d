// A stand-in for the wave-defence battle behind the defence area's hooks: it makes and frees
// plain battle records (stage, wave, mode), places the party and answers the stage map path, and
// records each call. One instance at a time is installed.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "defence/defence_area.h"
#include "defence/intercept_battle.h"

class FakeInterceptBattle {
 public:
  FakeInterceptBattle() {
    Current() = this;
    DefenceArea& d = GetDefenceArea();
    d.makeBattle = [](GameScene* scene, int32_t stage, int32_t wave, int32_t mode) {
      auto* b = new InterceptBattle();
      b->scene = scene;
      b->stageId = stage;
      b->prepareValue = wave;
      b->eventsEnabled = static_cast<uint8_t>(mode != 0);
      b->waveNumber = -1;
      Current()->Log("make %d %d %d", stage, wave, mode);
      return b;
    };
    d.freeBattle = [](InterceptBattle* b) {
      Current()->Log("free %d", b->stageId);
      delete b;
    };
    d.battleWantsStage = [](const InterceptBattle*) { return true; };
    d.placeParty = [](InterceptBattle* b) { Current()->Log("place %d", b->stageId); };
    d.battleMapPath = [](const InterceptBattle*) { return Current()->mapPath.c_str(); };
  }
  ~FakeInterceptBattle() {
    DefenceArea& d = GetDefenceArea();
    d.makeBattle = nullptr;
    d.freeBattle = nullptr;
    d.battleWantsStage = nullptr;
    d.placeParty = nullptr;
    d.battleMapPath = nullptr;
    Current() = nullptr;
  }
  FakeInterceptBattle(const FakeInterceptBattle&) = delete;
  FakeInterceptBattle& operator=(const FakeInterceptBattle&) = delete;

  std::vector<std::string> calls;
  std::string mapPath;  // what the battle names as its stage map

 private:
  template <typename... A>
  void Log(const char* format, A... values) {
    char line[96];
    std::snprintf(line, sizeof line, format, values...);
    calls.emplace_back(line);
  }
  static FakeInterceptBattle*& Current() {
    static FakeInterceptBattle* current = nullptr;
    return current;
  }
};
