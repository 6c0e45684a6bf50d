#include "monster/hit_event_shots.h"

#include <cmath>
#include <vector>

#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "effect/effect_area.h"
#include "game/game_scene.h"
#include "libmisc/syslock.h"

namespace hit_event_shots {
namespace {

constexpr float kSearchRange = 20.0f;

// Loader threads may add definitions while a hit reads them; the lock is recursive and valid
// from its zero fill.
struct Definitions {
  SysLock lock{};
  std::vector<BulletDefinition> list;
};

Definitions& Defs() {
  static Definitions definitions;  // process-wide, as the bullets are
  return definitions;
}

// The angles of a shot from the origin at a character: its position raised by 1.0.
void AimAt(const Vec4& origin, CCharMgr* target, float* pitch, float* yaw) {
  const Vec4& p = *target->GetPos();
  const float dx = p.x - origin.x, dy = p.y - origin.y, dz = p.z + 1.0f - origin.z;
  *pitch = SafeAtan2(dz, std::sqrt(dx * dx + dy * dy));
  *yaw = SafeAtan2(dx, dy) + kPi;
}

// The first character the search finds from the shot's index on, trying each of the n
// interleaved runs of the candidate list once; the index moves on with every try.
CCharMgr* FindTarget(GameScene* scene, CCharMgr* monster, uint32_t selector, int32_t n, int32_t* index) {
  for (int32_t tries = 0; tries < n; ++tries) {
    CCharMgr* found = SearchTargetChr(scene, monster, kSearchRange, selector, *index, n, 0, 0);
    *index = (*index + 1) % n;
    if (found) return found;
  }
  return nullptr;
}

}  // namespace
}  // namespace hit_event_shots

void AddBulletDefinition(const BulletDefinition& definition) {
  using namespace hit_event_shots;
  SysLockGuard hold(&Defs().lock);
  for (BulletDefinition& d : Defs().list)
    if (d.id == definition.id) {
      d = definition;
      return;
    }
  Defs().list.push_back(definition);
}

void ClearBulletDefinitions() {
  using namespace hit_event_shots;
  SysLockGuard hold(&Defs().lock);
  Defs().list.clear();
}

bool FindBulletDefinition(int32_t id, BulletDefinition* out) {
  using namespace hit_event_shots;
  SysLockGuard hold(&Defs().lock);
  for (const BulletDefinition& d : Defs().list)
    if (d.id == id) {
      if (out) *out = d;
      return true;
    }
  return false;
}

EffectHandle FireHitEventShots(CCharMgr* monster, int32_t a, int32_t b, const Vec4* hitPoint,
                               const AttackParams* params, const AttackEffectView* effect,
                               const EffectHitVolume* volume) {
  using namespace hit_event_shots;
  (void)effect;
  GameScene* scene = CurrentScene();
  if (!scene || !monster || !params) return 0;
  const int32_t n = scene->boostActive ? 6 : 3;
  int32_t index = params->shotIndex % n;
  CCharMgr* owner = params->owner;
  Vec4 origin{};
  if ((volume && volume->contactWanted) || !owner) {
    if (hitPoint) origin = *hitPoint;
  } else {
    origin = *owner->GetPos();
  }
  origin.w = 1.0f;
  const float scale = GetCharaArea().playerSizeFactor;
  BulletDefinition bullet{};
  const bool hasBullet = FindBulletDefinition(params->bulletId, &bullet);
  EffectHandle last = 0;
  for (int32_t shot = 0; shot < n; ++shot) {
    CCharMgr* target = FindTarget(scene, monster, params->sideMask, n, &index);
    float pitch = 0.0f, yaw = 0.0f;
    if (target) {
      AimAt(origin, target, &pitch, &yaw);
    } else {
      pitch = RandomUnitFloat() * kTwoPi;
      yaw = RandomUnitFloat() * kTwoPi;
    }
    // Turned up by pitch about x, then round by yaw about z; placed at the origin and scaled
    // by the scene's size factor.
    const Vec4 angles{pitch, 0.0f, yaw, 0.0f};
    Matrix44 rotation;
    MatrixFromEuler(&rotation, &angles);
    // Every shot but the last releases a; the last releases b.
    const int32_t id = shot + 1 < n ? a : b;
    if (id == a && hasBullet) {
      FireBulletParam p = bullet.param;
      p.position = origin;
      p.direction = Vec4{-rotation.m[4], -rotation.m[5], -rotation.m[6], 0.0f};
      p.speed *= 0.5f;
      p.target = target;
      if (!p.owner) p.owner = owner;
      last = FireBullet(p);
    } else {
      last = EffectBridge::PlayEffect(GetEffectArea().manager, 0, ResolveEffectSet("THIS", id, owner),
                                      static_cast<uint32_t>(id), &origin, nullptr, nullptr, &rotation, nullptr,
                                      nullptr, owner, 0, scale, 0, 1.0f);
    }
  }
  return last;
}

void HitEventShotsInstall() {
  GetCharaArea().hitHooks.fireHitEventShots = [](CCharMgr* target, int32_t a, int32_t b, const Vec4* hitPoint,
                                                 const AttackParams* params, const AttackEffectView* effect,
                                                 const EffectHitVolume* volume) {
    FireHitEventShots(target, a, b, hitPoint, params, effect, volume);
  };
}
