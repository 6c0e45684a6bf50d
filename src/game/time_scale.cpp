#include "game/time_scale.h"

#include <algorithm>

#include "game/game_scene.h"

void AddTimeScaleRequest(TimeScaleTable* table, float scale, int32_t frames) {
  if (!table) return;
  const float f = static_cast<float>(frames);
  SysLockGuard hold(&table->lock);
  float least = f;
  int32_t pick = -1;
  for (int32_t i = 0; i < kTimeScaleRequests; ++i) {
    const float r = table->remaining[i];
    if (r <= 0.0f) {
      pick = i;
      break;
    }
    if (least > r) pick = i;
    least = std::min(least, r);
  }
  if (pick < 0) return;
  table->remaining[pick] = f;
  table->scale[pick] = scale;
}

void AddTimeScaleRequest(GameScene* scene, float scale, int32_t frames) {
  if (scene) AddTimeScaleRequest(&scene->slowRequests, scale, frames);
}

float TimeScaleTableStep(TimeScaleTable* table, float step) {
  SysLockGuard hold(&table->lock);
  float smallest = 1.0f;
  for (int32_t i = 0; i < kTimeScaleRequests; ++i) {
    if (table->remaining[i] <= 0.0f) continue;
    table->remaining[i] = std::max(table->remaining[i] - step, 0.0f);
    if (table->remaining[i] > 0.0f) smallest = std::min(smallest, table->scale[i]);
  }
  return smallest;
}

float TimeScaleTableSmallest(TimeScaleTable* table) {
  SysLockGuard hold(&table->lock);
  float smallest = 1.0f;
  for (int32_t i = 0; i < kTimeScaleRequests; ++i)
    if (table->remaining[i] > 0.0f) smallest = std::min(smallest, table->scale[i]);
  return smallest;
}
