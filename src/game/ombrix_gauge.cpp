#include "game/ombrix_gauge.h"

#include <algorithm>
#include <cmath>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"

namespace {

// int(points x 0.01) held to 0..stockMax; a huge or negative value cannot wrap the cast.
int32_t StocksOf(float points, int32_t stockMax) {
  const float whole = std::clamp(points * 0.01f, -1.0e6f, 1.0e6f);
  return std::min(static_cast<int32_t>(whole), stockMax);
}

}  // namespace

void GaugeReset(OmbrixGauge* g, float points, float moon, int32_t stockMax) {
  if (!g) return;
  g->points = g->pointsShown = g->pointsFrom = points;
  g->moonShown = g->moonTarget = g->moonBefore = moon;
  g->moonAnimate = 0;
  g->animTime = g->animLength = 0.0f;
  g->delay = 0.0f;
  g->burstDone = g->burstWanted = g->counting = 0;
  g->stockMax = stockMax;
  g->stockEffect = 0;
  g->tipX = g->tipY = 0.0f;
  g->percentShown = std::min(points, 100.0f);
  g->stocks = g->stocksShown = StocksOf(points, stockMax);
}

void GaugeAddPoints(GameScene* scene, OmbrixGauge* g, float amount, float delay) {
  if (!g) return;
  g->points += amount;
  GameContext* c = scene ? scene->context : nullptr;
  if (amount > 0.0f && c) {
    const int64_t gained = static_cast<int64_t>(c->gameFlags[kGaugeGainedFlag]) +
                           static_cast<int64_t>(std::min(amount + 0.5f, 1.0e6f));
    c->gameFlags[kGaugeGainedFlag] = static_cast<int32_t>(std::min<int64_t>(gained, kGaugeGainedCap));
    if (c->gameFlags[kGaugeGainedFlag] >= kGaugeAchievementAt) QueueAchievementOnce(c, kGaugeAchievement);
  }
  g->pointsFrom = g->pointsShown;
  g->delay = delay;
  g->burstDone = g->burstWanted = g->counting = 0;
  g->animTime = 0.0f;
  g->stocks = StocksOf(g->points, g->stockMax);
  if (delay > 0.0f) {
    const float size = std::fabs(amount);
    g->animLength = amount > 0.0f ? std::min(size * 3.0f, 60.0f) : std::min(size * 5.0f, 100.0f);
    g->burstWanted = scene && scene->battlePhase > 0.0f ? 1 : 0;
  } else {
    g->pointsShown = g->points;
    g->stocksShown = g->stocks;
  }
}

void GaugeAddStock(GameScene* scene, OmbrixGauge* g, int32_t count) {
  if (!g) return;
  if (g->stockMax > 0) {
    if (count > 0 && g->stocks < g->stockMax) {
      g->stocks += count;
    } else if (count < 0 && g->stocks > 0 && g->points >= 100.0f) {
      // Using a stock takes its slot and its 100 points with it.
      g->stockMax += count;
      GaugeAddPoints(scene, g, -100.0f, 30.0f);
      g->stocks += count;
    }
  }
  g->stocksShown = g->stocks;
}
