#include "fieldobj/effect_hit_route.h"

#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "effect/effect_hooks.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "field/group_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "fieldobj/rock_hits.h"

namespace ab = attack_block;

namespace {

CCharMgr* OwnerOf(const EffectInstance* inst) {
  void* owner = ab::Get<void*>(inst->params, ab::kOwner);
  return owner ? AsCharMgr(ArrangeOf(static_cast<SceneObject*>(owner))) : nullptr;
}

// A strike is resolved on whichever effect worker steps its instance, beside others: what it
// draws (the damage spread, the reaction) comes from a stream of its own, named by its owner,
// the tick and the instance's element and clock, never from the worker's generator.
uint32_t StrikeStream(const GameScene* scene, const CCharMgr* owner, const EffectInstance* inst) {
  uint32_t time = 0;
  std::memcpy(&time, &inst->time, sizeof time);
  const uint32_t tick = scene->context ? static_cast<uint32_t>(scene->context->tickCount) : 0u;
  const uint32_t who = owner ? static_cast<uint32_t>(owner->m_objectId) : 0xFFFFFFFFu;
  return hal::CrtStreamSeed(who * 0x01000193u ^ tick * 0x9E3779B1u ^ inst->elementValues[0] * 0x85EBCA6Bu ^ time);
}

RockHitShape RockShapeOf(const EffectHitShape& s) {
  RockHitShape r{};
  r.kind = s.kind;
  const auto put = [&](int32_t at, const Vec4& v) {
    r.v[at] = v.x, r.v[at + 1] = v.y, r.v[at + 2] = v.z;
  };
  put(0, s.a);
  r.v[3] = s.radius;
  if (s.kind == 1) r.v[4] = s.height;
  if (s.kind == 2 || s.kind == 5 || s.kind == 6) put(4, s.b);
  return r;
}

struct RockReport {
  EffectHitReport report;
  void* context;
};

}  // namespace

uint32_t EffectHitCharactersRouted(GameScene* scene, EffectInstance* inst, const EffectHitVolume* volume,
                                   EffectHitReport report, void* reportContext) {
  if (!scene || !inst || !volume) return 0;
  CCharMgr* owner = OwnerOf(inst);
  uint32_t stream = StrikeStream(scene, owner, inst);
  const hal::CrtRandScope own(&stream);
  EffectHitShape shape;
  BuildEffectHitShape(scene, volume, &shape, owner);
  const EffectHitContext ctx{inst, volume, report, reportContext};
  Vec4 contact{};
  const uint32_t result = EffectHitResolve(scene, 0, shape.kind, &ctx, &shape, &contact);
  // The group objects see every strike, whatever the characters took.
  GroupEffectHit group{};
  group.owner = owner;
  group.attackBits = ab::Get<uint32_t>(inst->params, ab::kHitFlags) | (inst->element ? inst->element->flagWord : 0u);
  group.fieldObjectFlag = (inst->params[ab::kSide] & 4u) != 0;
  group.point = shape.a;
  group.radius = shape.radius;
  HitGroupObjsByEffect(group);
  if (result) return result;
  // Rocks are no characters: they answer only a strike that met none.
  int32_t types[100];
  int32_t typeCount = 0;
  if (const EffectElement* e = inst->element)
    for (int32_t i = 0; i < e->eventCount && typeCount < 100; ++i)
      if (e->events[i].kind == 9) types[typeCount++] = e->events[i].values[0];
  RockReport forward{report, reportContext};
  RockHitContext rock;
  rock.instance = true;
  rock.owner = owner;
  rock.attackKey = volume->attackKey;
  rock.hitInterval = volume->interval;
  rock.eventTypes = types;
  rock.eventCount = typeCount;
  rock.user = &forward;
  rock.onHit = [](void* user, const Matrix44* m, const float* cell, float value, int32_t kind) {
    const RockReport* f = static_cast<const RockReport*>(user);
    if (f->report) f->report(f->context, m, cell, value, kind);
  };
  const RockHitShape rockShape = RockShapeOf(shape);
  return static_cast<uint32_t>(RockEffectHitTest(&rock, &rockShape, &contact));
}

uint32_t EffectHitMapRouted(GameScene* scene, EffectInstance* inst, const EffectHitVolume* volume,
                            EffectHitReport report, void* reportContext) {
  if (!scene || !inst || !volume) return 0;
  EffectHitShape shape;
  BuildEffectHitShape(scene, volume, &shape, OwnerOf(inst));
  const EffectHitContext ctx{inst, volume, report, reportContext};
  Vec4 contact{};
  return EffectHitResolve(scene, 1, shape.kind, &ctx, &shape, &contact);
}

namespace {

bool HookVolume(EffectInstance* inst, const int32_t* marker, float p0, float p1, float p2, float p3, float size,
                EffectHitVolume* out) {
  if (!inst || !marker) return false;
  const float params[4] = {p0, p1, p2, p3};
  EffectBridge::GetHitVolume(out, inst, &inst->drawMatrix.m[12], params, size);
  return true;
}

}  // namespace

int32_t EffectHookHitCharacters(EffectInstance* inst, const int32_t* marker, uint64_t, float p0, float p1, float p2,
                                float p3, float size, EffectHitReport report, void* reportContext) {
  GameScene* scene = CurrentScene();
  EffectHitVolume v;
  if (!scene || !HookVolume(inst, marker, p0, p1, p2, p3, size, &v)) return 0;
  return static_cast<int32_t>(EffectHitCharactersRouted(scene, inst, &v, report, reportContext));
}

int32_t EffectHookHitMap(EffectInstance* inst, const int32_t* marker, uint64_t, float p0, float p1, float p2, float p3,
                         float size, EffectHitReport report, void* reportContext) {
  GameScene* scene = CurrentScene();
  EffectHitVolume v;
  if (!scene || !HookVolume(inst, marker, p0, p1, p2, p3, size, &v)) return 0;
  return static_cast<int32_t>(EffectHitMapRouted(scene, inst, &v, report, reportContext));
}

void InstallEffectHitHooks() {
  EffectHooks& h = GetEffectHooks();
  h.hitCharacters = EffectHookHitCharacters;
  h.hitMap = EffectHookHitMap;
  GetCharaArea().hitHooks.kind9Event = [](const void* element, int32_t n, int32_t* a, int32_t* b) {
    return EffectBridge::FindElementKind9(static_cast<const EffectElement*>(element), n, a, b);
  };
}
