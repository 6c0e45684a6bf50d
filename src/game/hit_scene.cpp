// The game record's counters that hit resolution raises.
#include "game/hit_scene.h"

#include <atomic>

#include "game/game_context.h"
#include "game/map_state.h"

void CountFlashGuard(GameContext* context) {
  if (!context) return;
  std::atomic_ref<int32_t> count(context->gameFlags[9903]);
  int32_t n = count.load(std::memory_order_relaxed);
  while (n < 9999 && !count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) {
  }
  if (n + 1 >= 100) QueueAchievementOnce(context, 24);
}
