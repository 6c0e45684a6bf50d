// The world-mapping seal: which seal the world map is under and the monster types it holds back.
#pragma once
#include <cstdint>

constexpr int32_t kMonsterTypeFirst = 0x100001;
constexpr int32_t kMonsterTypeLast = 0x100179;
struct SealEntry {
  int32_t id;
  int32_t target;
  const char* name;
};
struct WorldSeal {
  int32_t id = -1;
  char name[64] = {};
  int32_t target = -1;
  uint32_t monsterTypes[(kMonsterTypeLast - kMonsterTypeFirst + 1 + 31) / 32] = {};
};
