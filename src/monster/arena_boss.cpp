#include "monster/arena_boss.h"

#include <algorithm>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "monster/family_m.h"
#include "monster/monster.h"

namespace arena_boss {
namespace {

EffectHandle GameFire(const FireBulletParam& p) { return FireBullet(p); }

int32_t GameState(EffectHandle h, Vec4* position) {
  EffectState s{};
  const int32_t state = EffectBridge::GetEffectState(GetEffectArea().manager, h, &s);
  if (state == 1 && position) *position = s.position;
  return state;
}

void GameStop(EffectHandle h, bool immediate) { EffectBridge::StopEffect(GetEffectArea().manager, h, immediate); }

}  // namespace
}  // namespace arena_boss

ArenaEffects ArenaEffectsDefault() {
  ArenaEffects fx;
  fx.fire = arena_boss::GameFire;
  fx.state = arena_boss::GameState;
  fx.stop = arena_boss::GameStop;
  return fx;
}

bool ArenaEffectAlive(const ArenaEffects& fx, EffectHandle handle) {
  return handle != 0 && fx.state && fx.state(handle, nullptr) != 0;
}

Vec4 ArenaEffectPosition(const ArenaEffects& fx, EffectHandle handle) {
  Vec4 p{};
  if (!handle || !fx.state || fx.state(handle, &p) != 1) return Vec4{};
  return p;
}

FireBulletParam ArenaBulletParam(CCharMgr* owner, int32_t effectId, const Vec4& from, const Vec4& direction) {
  FireBulletParam p{};
  p.position = from;
  p.direction = direction;
  p.owner = owner;
  p.rampTurnFrom = p.rampTurnTo = p.rampPitchFrom = p.rampPitchTo = -1.0f;
  p.effectId = effectId;
  p.groundEffectId = p.trailEffectId = -1;
  p.extraValue = -1.0f;
  return p;
}

bool ArenaInDeathSequence(CCharMgr* c) {
  return c && c->GetHP() < 1.0f && c->m_dyingTime > 0.0f && c->m_deathState <= 0;
}

bool ArenaLiveMonster(CCharMgr* c) { return c && c->m_kind == 4 && !c->IsParked() && !ArenaInDeathSequence(c); }

void ArenaSendAway(CCharMgr* c) {
  if (!c) return;
  MParkOutOfPlay(c);
  c->m_prevPos = Vec4{kMParkX, 0.0f, 0.0f, 0.0f};
  c->m_flags |= kCharFlagParked;
}

float ArenaGroundBelow(CCharMgr* excluded, const Vec4& at, float lift, bool* hit, Vec4* normal) {
  const Vec4 start{at.x, at.y, at.z + lift, 0.0f};
  const Vec4 down{0.0f, 0.0f, -50.0f, 0.0f};
  Vec4 hitPos{}, hitNormal{};
  GameScene* scene = CurrentScene();
  const bool touched = scene && MapRayTest(scene, excluded, &start, &down, &hitPos, &hitNormal, 3u, nullptr) != 0;
  if (hit) *hit = touched;
  if (normal) *normal = hitNormal;
  return touched ? hitPos.z : start.z;
}

uint64_t ArenaEffectAt(CCharMgr* monster, int32_t effectId, const Vec4& at, uint32_t hitFlags, float power) {
  // The power is carried in the effect's copied attack words, which take whole numbers.
  return SpawnNodeAttackEffectAt(monster, monster, effectId, hitFlags, 0x10000, static_cast<int32_t>(power), nullptr,
                                 at.x, at.y, at.z, 0.0f, nullptr);
}

uint64_t ArenaNodeEffect(CCharMgr* monster, int32_t effectId, const char* node, uint32_t hitFlags,
                         uint32_t attackAttribute) {
  CMonster* m = AsMonster(monster);
  return m ? SpawnMonsterAttackOnNode(m, effectId, node, hitFlags, attackAttribute, 1.0f) : 0;
}

void ArenaSetLevel(CCharMgr* c, int32_t level) {
  if (c) SetCharLevel(CurrentScene(), c, level);
}
