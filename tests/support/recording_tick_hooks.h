// Stands in for the later areas the scene tick, the scene frame step and the scene requests
// call: every step lands in one log in call order by its name; the queries answer what the test
// sets. Install() replaces the game area's records; Uninstall() empties them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"

struct RecordingTickHooks {
  std::vector<std::string> log;
  int32_t pause = 0;              // pauseState's answer
  bool leader = true;             // leaderHp answers
  float hp = 100.0f, maxHp = 100.0f;
  bool menuFinished = false;
  int32_t mapMenuAction = 0;
  int32_t campCloseCode = -1;
  bool partyWiped = false;
  bool cameraJumped = false;

  static RecordingTickHooks*& Current() {
    static RecordingTickHooks* current = nullptr;  // test-only: the installed recorder
    return current;
  }
  static void Log(const std::string& line) { Current()->log.push_back(line); }

  void Install() {
    Current() = this;
    SceneTickHooks& h = GetSceneTickHooks();
    h = SceneTickHooks{};
    h.trace = [](const char* name) { Log(name); };
    h.pauseState = [] { return Current()->pause; };
    h.leaderHp = [](GameScene*, float* hp, float* maxHp) {
      *hp = Current()->hp;
      *maxHp = Current()->maxHp;
      return Current()->leader;
    };
    h.controlMode = [] { return 0; };
    for (auto& step : h.menuSteps) step = [](GameScene*, int32_t, int32_t, float) { return Current()->menuFinished; };
    h.mapMenuAction = [](GameScene*) { return Current()->mapMenuAction; };
    h.campCloseCode = [](GameScene*) { return Current()->campCloseCode; };
    h.partyWiped = [](GameScene*) { return Current()->partyWiped; };
    h.cameraJumped = [](GameScene*) { return Current()->cameraJumped; };
  }
  void Uninstall() {
    GetSceneTickHooks() = SceneTickHooks{};
    Current() = nullptr;
  }

  bool Has(const std::string& name) const { return std::find(log.begin(), log.end(), name) != log.end(); }
  int32_t Count(const std::string& name) const {
    return static_cast<int32_t>(std::count(log.begin(), log.end(), name));
  }
  // Position of the first entry of that name, -1 when none.
  int32_t At(const std::string& name) const {
    auto it = std::find(log.begin(), log.end(), name);
    return it == log.end() ? -1 : static_cast<int32_t>(it - log.begin());
  }
};
