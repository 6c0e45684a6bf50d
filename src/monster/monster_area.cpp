#include "monster/monster_area.h"

namespace {
constinit MonsterArea g_area{};
}  // namespace

MonsterArea& GetMonsterArea() { return g_area; }
void ResetMonsterArea() { g_area = MonsterArea{}; }
