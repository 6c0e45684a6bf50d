#include "defence/intercept_hits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/atomic_update.h"

namespace {

// A battle past its first wave's start and not stopped (state 9).
bool Live(const InterceptBattle* battle) { return battle && battle->state != 9 && IsInterceptActive(battle, true); }

}  // namespace

bool GetInterceptCriticalChance(GameScene*, float*) { return false; }
bool GetInterceptDealtFactor(float*) { return false; }
bool GetInterceptTakenFactor(float*) { return false; }
bool GetInterceptMonsterFactors(float*, float*) { return false; }

void InterceptHitEvent(GameScene* scene, int32_t what, SceneObject*, float) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if (battle && what == kInterceptBaseHit) InterceptMarkBaseHit(battle);
}

void InterceptReportDamage(InterceptBattle*, SceneObject*, float, bool) {}
void InterceptNotify(InterceptBattle*, int32_t) {}
void ReportGongStuns(InterceptBattle* battle, int32_t count) {
  if (battle && !IsStageKind(battle, 5)) battle->objectiveCount.fetch_add(count, std::memory_order_relaxed);
}
void NotifyCrystalDown(InterceptBattle* battle) {
  if (battle) battle->crystalTimeBonus += 900.0f;
}
int32_t InterceptDropMask(GameScene* scene) {
  const InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!battle || IsStageKind(battle, 9)) return 3;
  return IsInterceptActive(battle, true) ? 1 : 3;
}

void InterceptOnHpChange(GameScene* scene, CCharMgr* c, float amount, float shownHp, float shownMax,
                         const CCharMgr* leader) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if ((c->m_kind & 4) && amount < 0.0f && c->StateWordNotTwo() && shownHp >= 1.0f && Live(battle)) {
    const auto weight = GetDefenceArea().scoreWeight;
    const float w = weight ? weight(battle, c) : 0.0f;
    const float m = std::fabs(amount);
    const double o = std::min(shownMax > 0.0f ? m / shownMax : 1.0f, 1.0f) * w;
    const bool plain = m <= 2.0f * shownHp && shownHp + amount >= -0.1f * shownMax;
    const int32_t points = RoundAway(plain ? o : 2.0 * o);
    if (points > 0) battle->score.fetch_add(points, std::memory_order_relaxed);
  }
  if (!Live(battle) || amount >= 0.0f) return;
  const bool kill = shownHp >= 1.0f && shownHp + amount < 1.0f;
  const float m = std::fabs(amount);
  if (c->m_kind & 4) {
    InterceptReportDamage(battle, c, m, kill);
  } else if (c->m_kind & 1) {
    const float f = c == leader ? 0.25f : 0.05f;
    const float drop = shownMax > 0.0f ? m * 1000.0f / shownMax * f : 0.0f;
    AddClamped(battle->moraleGauge, -drop, 0.0f, 1000.0f);
    if (kill) {
      AddClamped(battle->moraleGauge, -250.0f, 0.0f, 1000.0f);
      if (battle->state != 5) {
        const float quarter = battle->baseEnergyMax * 0.25f;
        UpdateAtomic(battle->baseEnergy, [quarter](float e) { return e - quarter; });
      }
    }
  } else if (c->m_kind & 2) {
    InterceptReportDamage(battle, c, m, kill);
  }
}

void InterceptOnStun(GameScene* scene, CCharMgr* c) {
  InterceptBattle* battle = SceneInterceptBattle(scene);
  if (!Live(battle)) return;
  // The weight is kept as the rules give it: min(max(aux + 1, 3), 1) is 1 for every level.
  int32_t e = std::min(std::max(BaseStatus(c).classWord + 1, 3), 1);
  const int32_t waveKind = GetCurrentWaveKind(battle);
  char name[32];
  std::snprintf(name, sizeof name, "Wv_%03d_000", battle->waveNumber);
  GameContext* context = SceneContext(scene);
  if ((waveKind == 1 && std::strcmp(c->m_name, name) == 0) ||
      (waveKind == 2 && context && context->registeredBoss == c))
    e += 4;
  AddClamped(battle->stunGauge, e * e * e, 0, 1000);
  InterceptNotify(battle, 12);
}
