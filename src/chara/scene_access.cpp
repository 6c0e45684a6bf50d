// What the map queries, searches and input queries read of the scene, the context, the placed
// objects and the moving character.
#include "chara/map_query_internal.h"
#include "game/game_context.h"

bool MapPlacedView(void* object, const CArrangeBase* excluded, uint32_t mask, PlacedCollision* view) {
  (void)object;
  (void)excluded;
  (void)mask;
  (void)view;
  return false;
}

uint32_t MapMoverChecks(CCharMgr* mover, const Vec4* a, const Vec4* b, int32_t bodyTest, uint32_t result) {
  (void)mover;
  (void)a;
  (void)b;
  (void)bodyTest;
  return result;
}

GameScene* CurrentScene() { return nullptr; }

GameContext* SceneContext(GameScene* scene) { return scene ? scene->context : nullptr; }

int32_t CurrentGameFlag(int32_t n) {
  (void)n;
  return 0;
}

uint8_t ContextOption(const GameContext* context, int32_t n) {
  return context && n >= 0 && n < kGameOptionCount ? context->gameOptions[n] : 0;
}

CCharMgr* SceneLockOnTarget(GameScene* scene) { return scene ? scene->lockOnTarget : nullptr; }

float SceneBattlePhase(GameScene* scene) { return scene ? scene->battlePhase : 0.0f; }

EnemyGaugeList* SceneEnemyGauges(GameScene* scene) { return scene ? &scene->enemyGaugeList : nullptr; }

int32_t* SceneCountWords(GameScene* scene) { return scene ? scene->chrCountWords : nullptr; }

uint32_t MapSightMask(uint32_t base) {
  uint32_t mask = base;
  if (CurrentGameFlag(629) != 0 && (CurrentGameFlag(615) != 0 || CurrentGameFlag(585) != 0)) mask |= 0x4u;
  if (CurrentGameFlag(615) != 0) mask |= 0x20000u;
  return mask;
}

CArrangeBase* MapArrangeOf(CCharMgr* character) {
  (void)character;
  return nullptr;
}
