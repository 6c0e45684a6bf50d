#include "game/game_area.h"

#include <new>

namespace {
GameArea g_area;
}  // namespace

GameArea& GetGameArea() { return g_area; }

void ResetGameArea() {
  g_area.~GameArea();
  new (&g_area) GameArea();
}
