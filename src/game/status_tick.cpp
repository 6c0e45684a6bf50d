#include "game/status_tick.h"

#include <cmath>

#include "game/game_scene.h"

bool TimeIntervalPassed(const GameScene* scene, int32_t interval, int32_t phase) {
  if (!scene) return false;
  const int64_t p = static_cast<int64_t>(scene->status.prevTickCounter);
  const int64_t q = static_cast<int64_t>(scene->status.tickCounter);
  const int64_t n = interval > 1 ? interval : 1;
  if (p == q) return false;
  if (n == 1 || q - p >= n) return true;
  const int64_t a = p % n, b = q % n;
  if (b >= a) return a < phase && phase <= b;
  return phase <= b;
}

float WaveSin(float time, float period) {
  const float f = time / period;
  return std::sin((f - std::trunc(f)) * 6.283186f);
}

void EffectHitTimersStep(GameScene* scene) {
  if (!scene) return;
  const float step = scene->gameStep;
  for (HitSceneState::EffectMapHit& e : scene->hit.effectMapHits) {
    float t = e.remaining.load(std::memory_order_relaxed);
    if (t <= 0.0f) continue;
    // An entry an effect worker rewrote meanwhile keeps its new time.
    e.remaining.compare_exchange_strong(t, t - step > 0.0f ? t - step : 0.0f, std::memory_order_relaxed);
  }
}
