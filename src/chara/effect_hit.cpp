#include "chara/effect_hit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/atari_query.h"
#include "chara/capsule_hit.h"
#include "chara/char_atari.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/side_modes.h"
#include "game/time_scale.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "sound/sound.h"

namespace ab = attack_block;

namespace {

Vec4 Add(const Vec4& a, const Vec4& b, float s) { return Vec4{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w}; }
Vec4 Translation(const Matrix44* m) { return Vec4{m->m[12], m->m[13], m->m[14], 1.0f}; }
Vec4 Row(const Matrix44* m, int32_t r) { return Vec4{m->m[r * 4], m->m[r * 4 + 1], m->m[r * 4 + 2], 0.0f}; }
Vec4 Unit(Vec4 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? Vec4{v.x / l, v.y / l, v.z / l, 0.0f} : Vec4{};
}

CCharMgr* OwnerOf(const EffectInstance* inst) {
  void* owner = ab::Get<void*>(inst->params, ab::kOwner);
  return owner ? AsCharMgr(ArrangeOf(static_cast<SceneObject*>(owner))) : nullptr;
}
CCharMgr* LeaderOf(GameScene* scene) {
  GameContext* g = scene ? scene->context : nullptr;
  return g ? AsCharMgr(ArrangeOf(g->objects->leader)) : nullptr;
}
float PartyHp(const CCharMgr* c) {
  float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
  c->HpValues(&hp, &bonus, &maxHp);
  return std::min(hp + bonus, kPartyStatusCap);
}
uint32_t ElementFlags(const EffectInstance* inst) { return inst->element ? inst->element->flagWord : 0; }
uint32_t InstanceFlags(const EffectInstance* inst) { return ab::Get<uint32_t>(inst->params, ab::kHitFlags); }

// The element's kind-9 events up to the first without a type: whether one has type 19.
bool Event19(const EffectInstance* inst) {
  const EffectElement* e = inst->element;
  if (!e) return false;
  int32_t seen = 0;
  for (int32_t i = 0; i < e->eventCount && seen < 100; ++i) {
    if (e->events[i].kind != 9) continue;
    ++seen;
    if (e->events[i].values[0] <= 0) break;
    if (e->events[i].values[0] == 19) return true;
  }
  return false;
}

// Frames before the same key may hit again.
float HitInterval(GameScene* scene, const EffectInstance* inst, const EffectHitVolume* v) {
  float interval = static_cast<float>(v->interval);
  if (inst->timeScale != 1.0f && inst->timeScale > 0.01f) interval /= inst->timeScale;
  if (inst->timeSource) {
    const float speed = std::atomic_ref<const float>(*inst->timeSource).load(std::memory_order_relaxed);
    const float step = scene && scene->timeStep > 0.0f ? scene->timeStep : 1.0f;
    if (speed != 1.0f) interval /= std::max(speed / step, 0.0001f);
  }
  return std::max(std::nearbyint(interval), 1.0f);
}

// The entry to write: the first free one, else the one with the least time left (999999 or
// more counts as 0).
template <typename TimeOf>
int32_t PickEntry(int32_t count, TimeOf timeOf) {
  int32_t smallest = 0;
  float least = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    float t = timeOf(i);
    if (t <= 0.0f) return i;
    if (t >= 999999.0f) t = 0.0f;
    if (i == 0 || t < least) smallest = i, least = t;
  }
  return smallest;
}

void Report(GameScene* scene, const EffectHitContext* ctx, const Vec4* contact, int32_t kind, bool unscaled) {
  if (!ctx->report) return;
  Matrix44 m = IdentityMatrix;
  if (contact) m.m[12] = contact->x, m.m[13] = contact->y, m.m[14] = contact->z;
  // The cell goes on to the child effects spawned at the hit as their time source, and they
  // outlive the scene record: the value travels, the cell does not.
  const float value = scene && !unscaled ? scene->timeStep : 1.0f;
  ctx->report(ctx->reportContext, &m, nullptr, value, kind);
}

AttackParams ParamsOf(const EffectInstance* inst, CCharMgr* owner) {
  const uint8_t* b = inst->params;
  AttackParams p{};
  p.flatValue = ab::Get<float>(b, ab::kValue1);
  std::memcpy(p.conditionChance, b + ab::kVector1, sizeof p.conditionChance);
  p.hitFlags = InstanceFlags(inst) | ElementFlags(inst);
  p.hitFlags2 = ab::Get<uint32_t>(b, ab::kTemplate48);
  p.ownFlags = owner ? 0u : 0x400000u;
  p.attackAdd = ab::Get<float>(b, ab::kValue2);
  p.damageMul = ab::Get<float>(b, ab::kValue3);
  p.flinchMul = -1.0f;
  p.conditionPower = ab::Get<float>(b, ab::kValueD);
  p.freeze = ab::Get<int32_t>(b, ab::kSubId1);
  p.freeze2 = ab::Get<int16_t>(b, ab::kSubId2);
  p.swoonMul = ab::Get<float>(b, ab::kValue5);
  p.owner = owner;
  p.sideMask = b[ab::kSide];
  p.minReaction = b[ab::kReactionKind];
  p.knockNum = b[ab::kCode1];
  p.knockCode = b[ab::kCode2];
  p.knockMode = ab::Get<uint16_t>(b, ab::kReactionExtra);
  p.unblockable = b[ab::kUnguardable];
  p.strength = ab::Get<float>(b, ab::kStrengthA);
  p.knock = ab::Get<float>(b, ab::kStrengthB);
  return p;
}

bool BoxOverlap(const Vec4& c, float r, float zLo, float zHi, const Vec4* g, float gr, float gh) {
  return c.x - r < g->x + gr && c.x + r > g->x - gr && c.y - r < g->y + gr && c.y + r > g->y - gr && zLo < g->z + gh &&
         zHi > g->z;
}

void GuardCounter(GameScene* scene, CCharMgr* leader) {
  HitSceneState& h = scene->hit;
  leader->m_hit.justGuardWindow.store(0.0f, std::memory_order_relaxed);
  h.counterTimer.store(90.0f, std::memory_order_relaxed);
  if (h.counterCell) std::atomic_ref<float>(*h.counterCell).store(60.0f, std::memory_order_relaxed);
  const EffectHitHooks& hooks = GetCharaArea().effectHits;
  if (hooks.counterZoom) hooks.counterZoom(scene, leader);
  AddTimeScaleRequest(scene, 0.2f, 15);
  const int32_t effect = hooks.counterEffect ? hooks.counterEffect() : 0;
  SpawnEffectAt(0, ResolveEffectSet("THIS", effect, leader), effect, leader->GetPos(), nullptr, nullptr, nullptr,
                leader, nullptr, nullptr, leader, nullptr, leader, 1.0f, 1.0f);
  const Vec4 at = *leader->GetPos();
  PlaySE3D(1859, &at.x, 100.0f, 0, 1.0f, 0);
  if (hooks.poseSnapshot) hooks.poseSnapshot(leader);
  GameContext* g = scene->context;
  int32_t total = h.guardCounterTotal.load(std::memory_order_relaxed);
  while (total < 9999 && !h.guardCounterTotal.compare_exchange_weak(total, total + 1, std::memory_order_relaxed)) {
  }
  if (total + 1 > 99 && total <= 99 && g) QueueAchievement(g, 25);
  CharStatusHooks& status = GetCharaArea().statusHooks;
  if (status.voice) status.voice(scene, leader->m_partyIndex, 9);
  if (hooks.counterBonusLevel) {
    const int32_t level = hooks.counterBonusLevel(leader);
    if (level > 0) {
      const float t = h.counterTimer.load(std::memory_order_relaxed);
      h.counterTimer.store(t + static_cast<float>(level) * t * 0.1f, std::memory_order_relaxed);
    }
  }
  AddSP(scene, leader->m_typeId == 9 ? 5000 : 500, leader, nullptr, false, false);
}

uint32_t MapHit(GameScene* scene, const EffectHitContext* ctx, const EffectHitShape* s, Vec4* contact, bool event19) {
  const EffectInstance* inst = ctx->instance;
  const EffectHitVolume* v = ctx->volume;
  if (!v->mapMeshes && !v->movingObjects) return 0;
  HitSceneState::EffectMapHit* table = scene->hit.effectMapHits;
  int32_t entry = -1;
  if (!event19) {
    for (int32_t i = 0; i < kEffectMapHitEntries; ++i)
      if (table[i].handle.load(std::memory_order_relaxed) == inst->handle &&
          table[i].remaining.load(std::memory_order_relaxed) > 0.0f)
        return 0;
    entry = PickEntry(kEffectMapHitEntries, [&](int32_t i) { return table[i].remaining.load(std::memory_order_relaxed); });
  }
  const uint32_t mask = (v->mapMeshes ? 1u : 0u) | (v->movingObjects ? 2u : 0u);
  CArrangeBase* excluded = (ElementFlags(inst) & 0x20000000u) ? nullptr
                                                                : ArrangeOf(static_cast<SceneObject*>(inst->owner));
  Vec4* out = v->contactWanted ? contact : nullptr;
  uint32_t hit = 0;
  switch (s->kind) {
    case 0:
      hit = MapSphereTest(scene, excluded, &s->a, s->radius, out, mask, nullptr);
      break;
    case 1: {
      const float bottom = s->a.z + s->radius, top = s->a.z + s->height - s->radius;
      if (bottom <= top) {
        const Vec4 p{s->a.x, s->a.y, bottom, 0.0f}, q{s->a.x, s->a.y, top, 0.0f};
        hit = MapCapsuleTest(scene, excluded, &p, &q, s->radius, nullptr, mask, out, nullptr, 0, 0);
      } else {
        // Shorter than its two end caps: a sphere half-way.
        const Vec4 c{s->a.x, s->a.y, (bottom + top) * 0.5f, 0.0f};
        hit = MapSphereTest(scene, excluded, &c, s->radius, out, mask, nullptr);
      }
      break;
    }
    case 3:
    case 4:
      return 0;
    default:
      hit = MapCapsuleTest(scene, excluded, &s->a, &s->b, s->radius, nullptr, mask, out, nullptr, 0, 0);
      break;
  }
  if (!hit) return 0;
  if (entry >= 0) {
    // Only the instance that owns the handle writes its entry; readers see whole words.
    table[entry].handle.store(inst->handle, std::memory_order_relaxed);
    table[entry].remaining.store(HitInterval(scene, inst, v), std::memory_order_relaxed);
  }
  CCharMgr* owner = OwnerOf(inst);
  const bool slowed = scene->timeStopFrames > 0 && owner && owner->m_kind == 4;
  Report(scene, ctx, out, 0, slowed);
  return 0xFFFFFFFFu;
}

// Whether target U counts for this instance at all.
bool Eligible(const EffectInstance* inst, const CharAtariShape* shape, CCharMgr* u, CCharMgr* attacker,
              CCharMgr* owner, CCharMgr* leader, bool event19) {
  const uint32_t elementFlags = ElementFlags(inst), instFlags = InstanceFlags(inst);
  const uint8_t side = inst->params[ab::kSide];
  if (!(shape->flags & kAtariActive)) return false;
  if (!((elementFlags | instFlags) & 0x10000000u) && !(static_cast<uint32_t>(u->m_kind) & side)) return false;
  if (u == attacker || (attacker && u->m_owner == attacker)) return false;
  if ((shape->flags & 0x201u) != 0x201u) return false;
  if (!(u->m_unseenTime > 0.0f)) return false;
  const bool party = (u->m_kind & 1) != 0;
  if (event19 && PartyHp(u) < 1.0f) return false;
  if (owner && u->m_owner == owner) return false;
  if (!(elementFlags & 0x10C00u)) {
    if (u == owner) return false;
    if (party && u != leader && PartyHp(u) < 1.0f) return false;
    if (party && u == leader && PartyHp(u) < 1.0f) return false;
  }
  // A party attack reaches a kind-2 character only when the party may fight it: the structures
  // the party defends are struck by the monsters alone.
  if (owner && (owner->m_kind & 1) && (u->m_kind & 2)) {
    auto targetable = GetCharaArea().searchHooks.isTargetableByParty;
    if (targetable && !targetable(u)) return false;
  }
  return true;
}

uint32_t CharacterHit(GameScene* scene, const EffectHitContext* ctx, const EffectHitShape* s, Vec4* contactOut,
                      bool event19) {
  EffectInstance* inst = ctx->instance;
  const EffectHitVolume* v = ctx->volume;
  CCharMgr* owner = OwnerOf(inst);
  CCharMgr* leader = LeaderOf(scene);
  const uint32_t elementFlags = ElementFlags(inst), instFlags = InstanceFlags(inst);
  const uint8_t side = inst->params[ab::kSide];
  // 1. The leader's guard counter.
  if (leader && leader->m_hit.justGuardWindow.load(std::memory_order_relaxed) > 0.0f && (side & 1) && !inst->params[ab::kUnguardable] &&
      owner != leader && !((elementFlags | instFlags) & 0x10D00u) && PartyHp(leader) >= 1.0f &&
      EffectGuardTest(s->kind, s, leader->GetPos(), leader->m_radius, leader->m_height)) {
    GuardCounter(scene, leader);
    return 0;
  }
  // 2.
  if (scene->hit.hitBlock.load(std::memory_order_relaxed)) return 0;
  if (scene->interceptBattle && SideDefence().View(scene).state == 9) return 0;
  CCharMgr* attacker = owner ? owner : leader;
  AttackParams params = ParamsOf(inst, owner);
  AttackEffectView view{};
  view.params = &params;
  view.resource = inst->element;
  view.ownerKey = v->attackKey;
  view.frame = static_cast<int32_t>(inst->time);
  view.attackId = inst->element ? inst->element->id : 0;
  const bool blockSwitch = (ab::Get<uint32_t>(inst->params, ab::kBlockSwitch) & 1u) != 0;
  uint32_t result = 0;
  // 3. The whole walk holds the pool's lock: the pool does not change and two walks never overlap.
  CharAtariWriteHold hold;
  const int32_t count = CharAtariCount();
  for (int32_t i = 0; i < count; ++i) {
    CharAtariShape* shape = CharAtariAt(i);
    CCharMgr* u = shape ? shape->owner : nullptr;
    if (!u || !Eligible(inst, shape, u, attacker, owner, leader, event19)) continue;
    // 5. The shape test comes before the table search: both must pass and the test is far
    // cheaper than a search through 320 entries.
    if (!EffectShapeHitsAtari(s, shape, nullptr)) continue;
    // 4. The recent-hit table of U (or of its carrier).
    CCharMgr* table = u->m_owner ? u->m_owner : u;
    int32_t entry = -1;
    if (!event19) {
      if (table->RecentHitActive(v->attackKey)) continue;
      entry = PickEntry(CCharMgr::kTimedEntries, [&](int32_t k) { return table->TimedEntryTime(k); });
    }
    // 6.
    if (entry >= 0) table->SetTimedEntry(entry, v->attackKey, HitInterval(scene, inst, v));
    // 7. A monster's attack stops at the first monster of its own kind.
    if (blockSwitch && !((elementFlags | instFlags) & 0x10000000u) && owner && (owner->m_kind & 4) &&
        owner->m_kind == u->m_kind && owner->m_hit.blockCounter <= 0) {
      result = 128;
      break;
    }
    // 8.
    Vec4 contact{};
    EffectShapeHitsAtari(s, shape, &contact);
    if (contactOut) *contactOut = contact;
    // 10.
    float t = 1.0f;
    if (owner && owner->m_kind == 1) t = EffectDamageFactor(shape, owner->m_typeId);
    // 12.
    Vec4 nodePoint = contact;
    if (shape->node) nodePoint = Translation(&shape->node->m_worldmatrix);
    const uint32_t r =
        static_cast<uint32_t>(ResolveAttackHit(attacker, u, shape->node, &view, v, &s->a, &nodePoint, t, &contact));
    // 13.
    if (r) {
      uint32_t bits = r;
      if (u->m_hit.numberSizeHint == 1) bits |= 0x20u;
      if (u->m_hit.numberSizeHint == 2) bits |= 0x40u;
      const int32_t kind = (bits & 0x4u) ? 2 : (bits & 0x8u) ? 3 : static_cast<int32_t>((bits >> 1) & 1u);
      Report(scene, ctx, &contact, kind, false);
      result = bits;
    } else {
      result = 0;
    }
  }
  return result;
}

}  // namespace

void BuildEffectHitShape(GameScene* scene, const EffectHitVolume* v, EffectHitShape* out, CCharMgr* owner) {
  (void)scene;
  *out = EffectHitShape{};
  float a = v->sizeFactor;
  if (owner && owner->m_kind == 1) a *= GetCharaArea().playerSizeFactor;
  const int32_t kind = v->kind >= 1 && v->kind <= 6 ? v->kind : 0;
  out->kind = kind;
  out->radius = a * v->params[0];
  const Vec4 p = v->position;
  switch (kind) {
    case 0:
      out->a = p;
      break;
    case 1:
    case 3:
      out->a = Vec4{p.x, p.y, p.z + a * v->params[2], p.w};
      out->height = a * v->params[1];
      if (kind == 3) {
        out->yaw = v->nodeA ? SafeAtan2(v->nodeA->m[4], v->nodeA->m[5]) : 0.0f;
        out->angle = v->params[3] * 0.0174533f;
      }
      break;
    case 2: {
      Vec4 axis = v->nodeA ? Unit(Row(v->nodeA, 2)) : Vec4{0.0f, 0.0f, 1.0f, 0.0f};
      axis = Vec4{axis.x * v->scale[2], axis.y * v->scale[2], axis.z * v->scale[2], 0.0f};
      out->a = Add(p, axis, a * v->params[2]);
      out->b = Add(p, axis, a * (v->params[2] + v->params[1]));
      break;
    }
    case 4: {
      const Vec4 axis = v->nodeA ? Unit(Row(v->nodeA, 2)) : Vec4{};
      out->a = Add(p, axis, a * v->params[2]);
      out->b = axis;
      out->height = a * v->params[1];
      break;
    }
    case 5:
      if (!v->nodeA || !v->nodeB) {
        ErrorLog("arien\n");
        out->a = out->b = p;
        break;
      }
      out->a = Translation(v->nodeA);
      out->b = Translation(v->nodeB);
      break;
    case 6: {
      if (!v->nodeA || !v->nodeB) {
        ErrorLog("arien\n");
        out->a = out->b = p;
        break;
      }
      const Vec4 na = Translation(v->nodeA), nb = Translation(v->nodeB);
      Vec4 d = Unit(Vec4{nb.x - na.x, nb.y - na.y, nb.z - na.z, 0.0f});
      if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = Vec4{0.0f, -1.0f, 0.0f, 0.0f};
      out->a = Add(na, d, -a * v->params[1]);
      out->b = Add(nb, d, a * v->params[2]);
      break;
    }
  }
}

uint32_t EffectHitResolve(GameScene* scene, int32_t mode, int32_t kind, const EffectHitContext* ctx,
                          const EffectHitShape* shape, Vec4* contact) {
  (void)kind;
  if (!scene || !ctx || !ctx->instance || !ctx->volume || !shape || shape->radius < 0.001f) return 0;
  const bool event19 = Event19(ctx->instance);
  return mode == 1 ? MapHit(scene, ctx, shape, contact, event19) : CharacterHit(scene, ctx, shape, contact, event19);
}

int32_t EffectGuardTest(int32_t kind, const EffectHitShape* s, const Vec4* g, float r, float h) {
  switch (kind) {
    case 1:
      return BoxOverlap(s->a, s->radius, s->a.z, s->a.z + s->height, g, r, h);
    case 2:
    case 5:
    case 6: {
      const Vec4 top{g->x, g->y, g->z + h, 0.0f};
      return CapsuleHitTest(&s->a, &s->b, s->radius, g, &top, r, nullptr, nullptr);
    }
    case 3:
      return EffectConeCylinderTest(&s->a, s->radius, g, r, h, s->height, s->angle, s->yaw);
    case 4: {
      const Vec4 end = Add(s->a, s->b, s->height);
      const Vec4 top{g->x, g->y, g->z + h, 0.0f};
      return CapsuleHitTest(&s->a, &end, s->radius, g, &top, r, nullptr, nullptr);
    }
    default:
      return BoxOverlap(s->a, s->radius, s->a.z - s->radius, s->a.z + s->radius, g, r, h);
  }
}

int32_t EffectConeCylinderTest(const Vec4* c, float R, const Vec4* b, float r, float h, float H, float w, float y) {
  if (!(c->x - R < b->x + r && c->x + R > b->x - r && c->y - R < b->y + r && c->y + R > b->y - r)) return 0;
  if (!(c->z < b->z + h && b->z < c->z + H)) return 0;
  const float dx = b->x - c->x, dy = b->y - c->y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d >= R + r) return 0;
  if (d <= 0.00001f) return 1;
  const float fx = -std::cos(y), fy = -std::sin(y);
  const float cosine = (fx * dx + fy * dy) / d;
  if (cosine >= std::cos(w * 0.5f)) return 1;
  // The cone's edge on the side of the cylinder.
  const float cross = fx * dy - fy * dx;
  const float edge = y + (cross >= 0.0f ? w * 0.5f : -w * 0.5f);
  const float ex = -std::cos(edge), ey = -std::sin(edge);
  const float along = std::clamp(dx * ex + dy * ey, 0.0f, R);
  const float px = ex * along - dx, py = ey * along - dy;
  return px * px + py * py < r * r ? 1 : 0;
}

bool EffectShapeHitsAtari(const EffectHitShape* s, const CharAtariShape* target, Vec4* contact) {
  switch (s->kind) {
    case 0:
      if (!contact) return CharAtariSphereTest(target, &s->a, s->radius);
      CharAtariHitPoint(target, &s->a, s->radius, contact);
      return true;
    case 1:
      if (!contact) return CharAtariCylinderTest(target, &s->a, s->radius, s->height);
      CharAtariCylinderPoint(target, &s->a, s->radius, s->height, contact);
      return true;
    case 3:
      if (!contact) return CharAtariSectorTest(target, &s->a, s->radius, s->height, s->angle, s->yaw);
      CharAtariSectorPoint(target, &s->a, s->radius, s->height, s->angle, s->yaw, contact);
      return true;
    case 4: {
      // The swept box goes as the capsule along its axis.
      const Vec4 end = Add(s->a, s->b, s->height);
      if (!contact) return CharAtariCapsuleTest(target, &s->a, &end, s->radius);
      CharAtariCapsulePoint(target, &s->a, &end, s->radius, contact);
      return true;
    }
    default:
      if (!contact) return CharAtariCapsuleTest(target, &s->a, &s->b, s->radius);
      CharAtariCapsulePoint(target, &s->a, &s->b, s->radius, contact);
      return true;
  }
}

float EffectDamageFactor(const CharAtariShape* shape, int32_t id) {
  static constexpr int8_t kEntry[17] = {-1, 1, 3, 2, 4, 5, 6, 1, -1, -1, -1, 1, 3, 2, 4, 5, 6};
  if (!shape || id < 1 || id > 16 || kEntry[id] < 0) return 1.0f;
  return shape->factors[kEntry[id]];
}
