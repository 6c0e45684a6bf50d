// The game events of effect elements: pulls of characters and fired bullets towards the
// effect, a sound once when the leader is near, and effect lights.
#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_jobs.h"
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "field/field_map.h"
#include "field/map_lights.h"
#include "fieldobj/effect_game_hooks.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "libmisc/syslock.h"
#include "monster/fire_bullet.h"
#include "sound/sound.h"

namespace {

constexpr float kEventPullRate = 0.0005f;
constexpr int16_t kEventPullWeightLimit = 500;
constexpr float kEventHpCap = 9999.0f;
// An effect light stays lit this long after its last event, so a light that repeats every frame
// never flickers and one that stops fades out.
constexpr float kEffectLightTicks = 2.0f;

Vec4 EventPosition(const EffectInstance* i) {
  return Vec4{i->drawMatrix.m[12], i->drawMatrix.m[13], i->drawMatrix.m[14], i->drawMatrix.m[15]};
}

uint8_t EventSide(const EffectInstance* i) { return i->params[152]; }

CCharMgr* EventOwner(const EffectInstance* i) {
  CCharMgr* owner = nullptr;
  std::memcpy(&owner, i->params + kReferenceOffsets[0], sizeof owner);
  return owner;
}

bool EventInBox(const Vec4& p, const Vec4& centre, float half) {
  return std::fabs(p.x - centre.x) <= half && std::fabs(p.y - centre.y) <= half && std::fabs(p.z - centre.z) <= half;
}

bool EventAlive(CCharMgr* c) {
  float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
  if (!c->HpValues(&hp, &bonus, &maxHp)) return false;
  const float total = c->m_kind == 1 ? std::fmin(hp + bonus, kEventHpCap) : hp + bonus;
  return total >= 1.0f;
}

void PullCharacters(GameScene* scene, EffectInstance* i, int32_t type, int32_t b, int32_t c) {
  const uint8_t side = EventSide(i);
  const Vec4 at = EventPosition(i);
  const float radius = static_cast<float>(b);
  CCharMgr* owner = EventOwner(i);
  Vec4 facing{};
  const bool byFacing = type == 22 && owner;
  if (byFacing) {
    const float yaw = owner->GetYaw();  // its alternative facing when that switch is on
    facing = Vec4{-std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f};
  }
  const float amount = static_cast<float>(c) * kEventPullRate * scene->timeScale;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t k = 0; pool.items && k < pool.count; ++k) {
    CCharMgr* ch = AsCharMgr(static_cast<CArrangeBase*>(pool.items[k]));
    if (!ch) continue;
    const bool party = ch->m_kind == 1 && (side & 1u);
    const bool monster = ch->m_kind == 4 && (side & 4u);
    if ((!party && !monster) || !EventAlive(ch) || ch->m_blastWeight >= kEventPullWeightLimit) continue;
    const Vec4 p = *ch->GetPos();
    if (!EventInBox(p, at, radius)) continue;
    const float dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < radius * radius)) continue;
    Vec4 dir = facing;
    if (!byFacing) {
      const float d = std::sqrt(d2);
      dir = d > 0.0f ? Vec4{dx / d, dy / d, dz / d, at.w - p.w} : Vec4{0.0f, 0.0f, 0.0f, at.w - p.w};
    }
    AddPendingImpulse(ch, Vec4{dir.x * amount, dir.y * amount, dir.z * amount, dir.w * amount});
  }
}

void SoundNearLeader(GameScene* scene, EffectInstance* i, int32_t b, int32_t c) {
  if (i->gameEventDone[0]) return;
  i->gameEventDone[0] = 1;
  CCharMgr* leader = SceneLeader(scene);
  if (!leader) return;
  const Vec4 at = EventPosition(i);
  const Vec4* l = leader->GetPos();
  const float dx = l->x - at.x, dy = l->y - at.y, dz = l->z - at.z;
  if (!(dx * dx + dy * dy + dz * dz < static_cast<float>(b) * static_cast<float>(b))) return;
  SoundRequest r{};
  r.id = c;
  r.positioned = 1;
  r.x = at.x;
  r.y = at.y;
  r.z = at.z;
  r.volume = 100;
  r.f = 1.0f;
  r.d = -1;
  PlaySE3D(&r);
}

void PullBullets(GameScene* scene, EffectInstance* i, int32_t b, int32_t c) {
  const uint8_t side = EventSide(i);
  const Vec4 at = EventPosition(i);
  const float radius = static_cast<float>(b);
  const float step = static_cast<float>(c) * kEventPullRate * scene->frameStep;
  SysLock* lock = LockFireBullets();
  for (int32_t k = 0; k < FireBulletCount(); ++k) {
    CFireBullet* bullet = FireBulletAt(k);
    if (!bullet || !bullet->owner || !(static_cast<uint32_t>(bullet->owner->m_kind) & side)) continue;
    const Vec4 p = bullet->position;
    if (!EventInBox(p, at, radius)) continue;
    const float dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d < radius) || d <= 0.0f) continue;
    // Never past the effect: a bullet closer than the pull lands on it.
    const float length = std::fmin(step, d);
    const Vec4 pull{dx / d * length, dy / d * length, dz / d * length, (at.w - p.w) * length};
    Vec4AddAssign(&bullet->position, &pull);
  }
  if (lock) SysLockLeave(lock);
}

void EffectLightOf(GameScene* scene, EffectInstance* i, int32_t b, int32_t c) {
  if ((EffectLayerWord(i) & kLayerLeaderLight) && !EffectLeaderLightLit(scene)) return;
  FieldScene* field = SceneField(scene);
  MapLightManager* lights = field ? FieldSceneMapLights(field) : nullptr;
  if (!lights) return;
  const Vec4 at = EventPosition(i);
  const Vec4 position{at.x, at.y, at.z, static_cast<float>(b)};
  const Vec4 colour{i->colour[0], i->colour[1], i->colour[2], static_cast<float>(c) * 0.01f};
  // Keyed by the effect's handle: a repeating event updates its own light in place.
  AddEffectLight(lights, reinterpret_cast<const void*>(static_cast<uintptr_t>(i->handle)), position, colour,
                 kEffectLightTicks);
}

}  // namespace

int32_t EffectEventHandler(GameScene* scene, EffectInstance* i, uint8_t, int32_t type, int32_t b, int32_t c, int32_t,
                           int32_t) {
  if (!scene || !i) return 0;
  switch (type) {
    case 1:
    case 22: PullCharacters(scene, i, type, b, c); break;
    case 8: SoundNearLeader(scene, i, b, c); break;
    case 17: PullBullets(scene, i, b, c); break;
    case 18: EffectLightOf(scene, i, b, c); break;
    default: break;  // 23 (the owner's bullet) waits for the bullet table's reader
  }
  return 0;
}
