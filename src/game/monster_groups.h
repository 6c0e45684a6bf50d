// The scene's monster groups as their spawner fills them: per group its monsters, an
// out-of-sight counter and a respawn countdown per monster (-1 not armed) and the delay an armed
// countdown starts from. The update counts them (UpdateMonsterRespawn); the spawner re-spawns a
// monster once its countdown runs out and resets it to -1.
#pragma once
#include <cstdint>

class SceneObject;

struct MonsterGroup {
  SceneObject** monsters;
  int32_t* outOfSight;
  int32_t* countdowns;
  int32_t count;
  int32_t respawnDelay;
};

struct MonsterGroupTable {
  MonsterGroup* groups;
  int32_t groupCount;
  int32_t frameCounter;   // calls of UpdateMonsterRespawn
  int32_t armedCount;     // countdowns armed since the last hold
  int32_t holdCountdown;  // while above 0 each call lowers it and clears the armed count
};
