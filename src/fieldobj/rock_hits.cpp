#include "fieldobj/rock_hits.h"

#include <algorithm>
#include <cmath>

#include "chara/atari_query.h"
#include "chara/capsule_hit.h"
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "fieldobj/rock_field.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "sound/sound.h"

namespace rock_hits {
namespace {

constexpr float kRockRadius = 4.0f;
constexpr int32_t kHitSe = 1850, kEvent19Se = 1851;
constexpr int32_t kBattleStopped = 9;

float Sq(float v) { return v * v; }

// The rock box x - 4 .. x + 4, y - 4 .. y + 4, z .. z + 4 against a box, strictly.
bool BoxOverlaps(const Vec4& rock, float x0, float x1, float y0, float y1, float z0, float z1) {
  return x1 > rock.x - kRockRadius && x0 < rock.x + kRockRadius && y1 > rock.y - kRockRadius &&
         y0 < rock.y + kRockRadius && z1 > rock.z && z0 < rock.z + 4.0f;
}

bool SphereHits(const RockHitShape& s, const Vec4& rock, Vec4* contact) {
  const Vec4 c{s.v[0], s.v[1], s.v[2], 1.0f};
  const float r = s.v[3];
  if (!BoxOverlaps(rock, c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r)) return false;
  const float h2 = Sq(c.x - rock.x) + Sq(c.y - rock.y);
  if (!(h2 < Sq(r + kRockRadius))) return false;
  const float top = rock.z + 4.0f;
  bool hit = c.z >= rock.z && c.z <= top;
  const float dv = c.z > top ? c.z - top : rock.z - c.z;  // to the nearer face, when outside
  const float h = std::sqrt(h2);
  // Over or under the rock: within the rock's own radius, the sphere hits when the face is
  // within its radius; elsewhere the nearer rim decides.
  if (!hit && h <= kRockRadius) hit = dv < r;
  if (!hit) hit = Sq(h - kRockRadius) + Sq(dv) < Sq(r);
  if (hit) SphereCylinderContactPoint(&c, r, &rock, 0.0f, 4.0f, contact);
  return hit;
}

bool CylinderHits(const RockHitShape& s, const Vec4& rock, Vec4* contact) {
  const float x = s.v[0], y = s.v[1], base = s.v[2], r = s.v[3], height = s.v[4];
  const float top = base + height;
  if (!BoxOverlaps(rock, x - r, x + r, y - r, y + r, base, top)) return false;
  const float dx = rock.x - x, dy = rock.y - y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (!(d < r + kRockRadius)) return false;
  Vec4 p{rock.x, rock.y, 0.0f, 1.0f};
  if (d > r) p.x = x + dx / d * r, p.y = y + dy / d * r;
  const float rockTop = rock.z + 4.0f;
  if (base > rock.z && top > rockTop)
    p.z = std::min((rockTop + base) * 0.5f, top);
  else if (top >= rockTop || base >= rock.z)
    p.z = rock.z;
  else
    p.z = std::max((rock.z + top) * 0.5f, base);
  *contact = p;
  return true;
}

bool CapsuleHits(const RockHitShape& s, const Vec4& rock, Vec4* contact) {
  const Vec4 a{s.v[0], s.v[1], s.v[2], 1.0f}, b{s.v[4], s.v[5], s.v[6], 1.0f};
  const Vec4 r0{rock.x, rock.y, rock.z, 1.0f}, r1{rock.x, rock.y, rock.z + 4.0f, 1.0f};
  Vec4 onShape{}, onRock{};
  if (!CapsuleHitTest(&a, &b, s.v[3], &r0, &r1, kRockRadius, &onShape, &onRock)) return false;
  *contact = onShape;
  return true;
}

bool ShapeHits(const RockHitShape& s, const Vec4& rock, Vec4* contact) {
  switch (s.kind) {
    case 1: return CylinderHits(s, rock, contact);
    case 2: case 5: case 6: return CapsuleHits(s, rock, contact);
    case 3: case 4: return false;
    default: return SphereHits(s, rock, contact);
  }
}

bool Event19(const RockHitContext& c) {
  for (int32_t i = 0; i < c.eventCount && i < 100; ++i) {
    if (c.eventTypes[i] <= 0) break;
    if (c.eventTypes[i] == 19) return true;
  }
  return false;
}

// The whole hit of one rock under its lock: false when the rock no longer takes it.
bool HitRock(const RockHitContext& c, const RockHitShape& s, bool event19, RockRecord* rock, Vec4* contact) {
  RockHitGuard guard(rock);
  if (rock->Has(kRockBroken | kRockFalling) || rock->hp.load(std::memory_order_relaxed) < 1.0f) return false;
  if (!event19 && rock->hitCooldown.load(std::memory_order_relaxed) > 0.0f &&
      rock->lastKey.load(std::memory_order_relaxed) == c.attackKey)
    return false;
  if (!ShapeHits(s, rock->position, contact)) return false;
  const float interval = static_cast<float>(c.hitInterval);
  if (interval > rock->hitCooldown.load(std::memory_order_relaxed)) {
    rock->lastKey.store(c.attackKey, std::memory_order_relaxed);
    rock->hitCooldown.store(interval, std::memory_order_relaxed);
  }
  rock->gaugeTimer.store(std::max(rock->gaugeTimer.load(std::memory_order_relaxed), 150.0f), std::memory_order_relaxed);
  rock->hitFlash.store(1.0f, std::memory_order_relaxed);
  const Vec4* o = c.owner->GetPos();
  const float d = std::sqrt(Sq(o->x - rock->position.x) + Sq(o->y - rock->position.y));
  const float f = std::max(1.0f - std::max(d - 3.0f, 0.0f) / 3.0f, 0.025f);
  const float hp = rock->hp.load(std::memory_order_relaxed);
  rock->hp.store(hp - (event19 ? std::max(f * hp, 1.0f) : f), std::memory_order_relaxed);
  return true;
}

}  // namespace
}  // namespace rock_hits

using namespace rock_hits;

int32_t RockEffectHitTest(const RockHitContext* context, const RockHitShape* shape, Vec4* contactOut) {
  if (!context || !context->instance || !shape || shape->v[3] < 0.001f) return 0;
  CCharMgr* owner = context->owner;
  if (!owner || owner->m_kind != 1 || !owner->IsPlayerClass()) return 0;
  GameScene* scene = CurrentScene();
  if (CurrentGameFlag(507) != 0) return 0;
  if (SideDefence().View(scene).state == kBattleStopped) return 0;
  const bool event19 = Event19(*context);
  int32_t result = 0;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !(c->m_kind & 0x8) || c->TypeId() != kTypeRockField) continue;
    auto* field = dynamic_cast<CGim_RockMgrObj*>(c);
    if (!field) continue;
    for (int32_t k = 0; k < field->m_rockCount; ++k) {
      RockRecord* rock = &field->m_rocks[k];
      if (!field->InSelectedGroup(*rock) || !rock->Has(kRockBreakable)) continue;
      Vec4 contact{};
      if (!HitRock(*context, *shape, event19, rock, &contact)) continue;
      result = 2;
      if (contactOut) *contactOut = contact;
      SePlayRequest se{};
      se.id = event19 ? kEvent19Se : kHitSe;
      se.positioned = 1;
      se.x = contact.x, se.y = contact.y, se.z = contact.z;
      se.volume = 100;
      se.f = 1.0f;
      se.d = -1;
      PlaySE3D(&se);
      if (context->onHit) {
        Matrix44 m = IdentityMatrix;
        m.m[12] = contact.x, m.m[13] = contact.y, m.m[14] = contact.z;
        const float* cell = scene ? &scene->worldTimeScale : nullptr;
        context->onHit(context->user, &m, cell, cell ? *cell : 1.0f, 1);
      }
    }
  }
  return result;
}

void DrawRockGauges(CGim_RockMgrObj* field, const ScreenRect* viewport, const Matrix44* projection,
                    const Matrix44* view, float alpha, float uiScale, FieldHpGaugeDraw draw, void* user) {
  if (!field || !draw) return;
  const float rowMax = field->RowMaxHp();
  const float maxHp = rowMax >= 0.0f ? rowMax : 99999.0f;
  static constexpr uint8_t kColours[6] = {255, 255, 0, 255, 255, 127};
  for (int32_t i = 0; i < field->m_rockCount; ++i) {
    RockRecord* r = &field->m_rocks[i];
    if (!field->InSelectedGroup(*r) || !r->Has(kRockBreakable) || r->Has(kRockBroken | kRockFalling)) continue;
    const float hp = r->hp.load(std::memory_order_relaxed);
    if (hp < 1.0f || !(r->gaugeTimer.load(std::memory_order_relaxed) > 0.0f)) continue;
    Vec4 screen{};
    WorldToScreen(&screen, &r->position, viewport, projection, view, nullptr, 0);
    if (!(screen.z >= 0.0f)) continue;
    const float fill = maxHp > 0.0f ? std::clamp(hp / maxHp, 0.0f, 1.0f) : 0.0f;
    draw(user, screen.x, screen.y, fill, 96.0f * uiScale, 0.0f, alpha, kColours);
  }
}
