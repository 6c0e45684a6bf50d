// What the map queries read of placed objects and of the moving character.
#include "chara/map_query_internal.h"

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

GameScene* MapCurrentScene() { return nullptr; }

int32_t MapGameFlag(int32_t n) {
  (void)n;
  return 0;
}

uint32_t MapSightMask(uint32_t base) {
  uint32_t mask = base;
  if (MapGameFlag(629) != 0 && (MapGameFlag(615) != 0 || MapGameFlag(585) != 0)) mask |= 0x4u;
  if (MapGameFlag(615) != 0) mask |= 0x20000u;
  return mask;
}

CArrangeBase* MapArrangeOf(CCharMgr* character) {
  (void)character;
  return nullptr;
}
