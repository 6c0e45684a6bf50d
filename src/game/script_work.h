// Scene values that event scripts set by index and that the game's later steps read: a scene
// factor, a switch and five counters. Zero at scene start (the scene is
// zero-filled); the readers give them their meaning.
#pragma once
#include <cstdint>

constexpr int32_t kScriptWorkCounters = 5;

struct ScriptWorkValues {
  float factorA;             // 0..2
  uint8_t switchC;
  double counters[kScriptWorkCounters];
};

// The two program-wide switches the roaming strong enemies read: their symbols stand still
// while the first is set, and may go on outside free play while the second is set.
struct RoamingEnemySwitches {
  uint8_t suspend;
  uint8_t skipWait;
};
