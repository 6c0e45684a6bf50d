// What the map queries, searches and input queries read of the scene, the context, the placed
// objects and the moving character.
#include "chara/scene_access.h"

#include <atomic>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/map_query_internal.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"

GameScene* CurrentScene() {
  GameContext* game = GetCharaArea().game;
  return game ? game->scene : nullptr;
}

GameContext* SceneContext(GameScene* scene) { return scene ? scene->context : nullptr; }

int32_t CurrentGameFlag(int32_t n) {
  GameContext* game = GetCharaArea().game;
  return game && n >= 0 && n < kGameFlagCount ? game->gameFlags[n] : 0;
}

uint8_t ContextOption(const GameContext* context, int32_t n) {
  return context && n >= 0 && n < kGameOptionCount ? context->gameOptions[n] : 0;
}

CCharMgr* SceneLockOnTarget(GameScene* scene) { return scene ? ChrOf(scene->lockOnTarget) : nullptr; }

namespace {
CCharMgr* AsChr(SceneObject* object) {
  CCharMgr* c = AsCharMgr(ArrangeOf(object));
  return c && c->m_kind != 0 ? c : nullptr;
}
}  // namespace

CCharMgr* SceneLeader(GameScene* scene) {
  GameContext* context = SceneContext(scene);
  return context ? AsChr(context->objects->leader) : nullptr;
}

CCharMgr* ScenePartyMember(GameScene* scene, int32_t position) {
  GameContext* context = SceneContext(scene);
  if (!context || position < 0 || position >= kPartyOrderSlots) return nullptr;
  const int32_t slot = scene->save.partyOrder.member[position];
  if (slot < 0 || slot >= kPartySlotCount) return nullptr;
  return AsChr(context->objects->partySlots[slot].character);
}

float SceneBattlePhase(GameScene* scene) { return scene ? scene->battlePhase : 0.0f; }

EnemyGaugeList* SceneEnemyGauges(GameScene* scene) { return scene ? &scene->enemyGaugeList : nullptr; }

int32_t* SceneCountWords(GameScene* scene) { return scene ? scene->chrCountWords : nullptr; }

bool MapPlacedView(void* object, const CArrangeBase* excluded, uint32_t mask, PlacedCollision* view) {
  CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(object));
  if (!c || !(c->m_kind & 0xFF) || !c->m_registered || c == excluded) return false;
  // Only characters with collision meshes (set with the model, before the jobs run) can be
  // solid; testing them first leaves the flags of every other character, which its own update
  // job writes meanwhile, unread.
  const CollisionMeshList& list = c->m_mapMeshes;
  if (list.count <= 0 || !list.nodes || !list.attrs) return false;
  const uint32_t flags = c->m_flags.Load();
  if (!(flags & kCharFlagMapSolid) || c->IsParked() || !c->m_model) return false;
  bool any = false;
  for (int32_t i = 0; i < list.count && !any; ++i) any = (list.attrs[i] & mask) != 0;
  if (!any) return false;
  *view = {&list, c->m_mapCapsuleA, c->m_mapCapsuleB, c->m_mapBoxMin, c->m_mapBoxMax, c};
  return true;
}

uint32_t MapMoverChecks(CCharMgr* mover, const Vec4* a, const Vec4* b, int32_t bodyTest, uint32_t result) {
  if (!mover || !mover->m_model) return result;
  const CharSearchHooks& hooks = GetCharaArea().searchHooks;
  if (bodyTest) {
    // The mover's own body shapes moved by the step, tested without pushing anyone.
    const Vec4 displacement{b->x - a->x, b->y - a->y, b->z - a->z, b->w - a->w};
    if (mover->DodgeStep(0x2020, 1, &displacement, 15, 0, 0, nullptr)) return kMapBodyContact;
  }
  if (hooks.areaBlockTest && hooks.areaBlockTest(mover, b) > 0) result |= kMapAreaBlocked;
  return result;
}

uint32_t MapSightMask(uint32_t base) {
  uint32_t mask = base;
  if (CurrentGameFlag(629) != 0 && (CurrentGameFlag(615) != 0 || CurrentGameFlag(585) != 0)) mask |= 0x4u;
  if (CurrentGameFlag(615) != 0) mask |= 0x20000u;
  return mask;
}

CArrangeBase* MapArrangeOf(CCharMgr* character) { return character; }
