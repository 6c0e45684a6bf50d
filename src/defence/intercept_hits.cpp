#include "defence/intercept_hits.h"

#include "defence/intercept_battle.h"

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
