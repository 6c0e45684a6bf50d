#include "game/game_area.h"

#include <new>

namespace {
GameArea g_area;
}  // namespace

GameArea& GetGameArea() { return g_area; }

void ResetGameArea() {
  // Pools left by a test go with the record; the exit registration stays (it is per process).
  g_area.contextHooks = ContextHooks{};
  ReleasePool();
  ReleaseExitPools();
  const uint8_t registered = g_area.exitPoolsRegistered;
  g_area.~GameArea();
  new (&g_area) GameArea();
  g_area.exitPoolsRegistered = registered;
}
