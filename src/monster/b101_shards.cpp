// Boss B101's shards: spawn, flight, draw matrices, attacks and regroup.
#include "monster/b101_shards.h"

#include <cmath>

#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "hal/crt_rand.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "monster/monster.h"
#include "monster/monster_area.h"

namespace b101_shards {
namespace {

constexpr int32_t kShardEffect = 100000;
constexpr uint32_t kSweepMask = 9;  // floor, CT and CM meshes

float Uniform(float x) { return RandomUnitFloat() * x; }

// (x, y) turned by angle; z and w kept.
Vec4 Turned(Vec4 v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Vec4{v.x * c - v.y * s, v.x * s + v.y * c, v.z, v.w};
}

float Len3(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec4 Unit3(const Vec4& v) {
  const float l = Len3(v);
  if (l <= 0.0f) return Vec4{0.0f, 0.0f, 0.0f, v.w};
  return Vec4{v.x / l, v.y / l, v.z / l, v.w};
}

Vec4 NodePosition(const CNode* n) {
  const float* m = n->m_worldmatrix.m;
  return Vec4{m[12], m[13], m[14], m[15]};
}

// The boss's movement since the last frame as the shards inherit it: itself below 1 unit, its
// unit vector above, nothing below 0.001.
Vec4 Inherited(const CMonster* boss) {
  Vec4 mv = boss->m_frameMove;
  mv.w = 0.0f;
  const float l = Len3(mv);
  if (l < 0.001f) return Vec4{};
  if (l < 1.0f) return mv;
  return Unit3(mv);
}

// A node the shards may anchor to: a collision node with a box, not parked far away.
bool Anchorable(const CNode* n) {
  if (!n) return false;
  const bool box = n->m_bboxmax.x != n->m_bboxmin.x || n->m_bboxmax.y != n->m_bboxmin.y ||
                   n->m_bboxmax.z != n->m_bboxmin.z;
  return box && n->m_worldmatrix.m[12] < 9999.0f;
}

void Launch(CMonster* boss, B101Shard& s, const Vec4& rotatedOffset, float speedBase, float speedRange) {
  const Vec4 move = Inherited(boss);
  const Vec4 dir = Unit3(rotatedOffset);
  s.vel = Vec4{dir.x * 0.1f + move.x, dir.y * 0.1f + move.y, dir.z * 0.1f + move.z, 0.0f};
  s.facing = s.vel;
  s.yaw = boss->GetYaw();
  s.attackDelay = Uniform(15.0f) + 0.1f;
  s.effectTime = 0.0f;
  s.active = 1;
  s.effect = 0;
  s.speedFactor = Uniform(speedRange) + speedBase;
}

float StepTime(const CMonster* boss) { return boss->m_stepTime > 0.0f ? boss->m_stepTime : boss->m_frameFactor; }

int32_t ShardEffectState(uint64_t h) {
  const FireBulletHooks& hooks = GetMonsterArea().bullets.hooks;
  if (hooks.effectState) return hooks.effectState(h);
  ::EffectState state;
  return EffectBridge::GetEffectState(GetEffectArea().manager, h, &state);
}

void StopShardEffect(uint64_t h) {
  const FireBulletHooks& hooks = GetMonsterArea().bullets.hooks;
  if (hooks.stopEffect) hooks.stopEffect(h, false);
  else EffectBridge::StopEffect(GetEffectArea().manager, h, false);
}

uint64_t SpawnShardAttack(CMonster* boss, B101Shard& s) {
  AttackEffectDesc d{};
  d.owner = boss;
  d.dataHandle = ResolveEffectSet("THIS", kShardEffect, boss);
  d.effectId = kShardEffect;
  d.side = (boss->m_kind & 4) ? 3 : 14;
  d.subIds[0] = d.subIds[1] = 1;
  d.orientationMode = -1;
  d.reactionBits = 8;
  d.reactionExtra = 0x10000;
  d.sizeOverride = 0.06666667f;
  d.attackFlags = 520;
  d.followMatrix = &s.matrix;
  const MonsterServices& services = GetMonsterArea().services;
  return services.spawnAttackEffect ? services.spawnAttackEffect(&d) : 0;
}

void SilenceMarker(CMonster* boss) {
  const ScriptValue zero{0.0f, 0, 0};
  boss->SetChrWork(&zero, 95);
}

}  // namespace
}  // namespace b101_shards

Vec4 B101ShardGoal(CMonster* boss, const B101Shard& shard, bool heightPull) {
  using namespace b101_shards;
  Vec4 anchor;
  if (shard.anchor) {
    anchor = NodePosition(shard.anchor);
  } else {
    const Vec4* p = boss->GetPos();
    anchor = Vec4{p->x, p->y, p->z + 5.0f, p->w};
  }
  if (heightPull && boss->m_target) anchor.z += (boss->m_target->GetPos()->z - anchor.z) * 0.65f;
  const Vec4 off = Turned(shard.goalOffset, -boss->GetYaw());
  return Vec4{anchor.x + off.x, anchor.y + off.y, anchor.z + off.z, anchor.w + off.w};
}

void B101SpawnShards(CMonster* boss, B101ShardState* state) {
  using namespace b101_shards;
  const float yaw = boss->GetYaw();
  CNode* model = boss->m_model;
  int32_t count = 0;
  CNode** candidates = nullptr;
  if (model && model->m_collnodes && model->m_collnodecount > 0) {
    candidates = new CNode*[static_cast<size_t>(model->m_collnodecount)];
    for (int32_t i = 0; i < model->m_collnodecount; ++i)
      if (Anchorable(model->m_collnodes[i])) candidates[count++] = model->m_collnodes[i];
  }
  for (B101Shard& s : state->shards) {
    if (count > 0) {
      s.anchor = candidates[hal::CrtRand() % count];
      s.goalOffset.x = Uniform(2.0f) - 1.0f;
      s.goalOffset.y = Uniform(2.0f) - 1.0f;
      s.goalOffset.z = Uniform(2.0f) - 1.0f;
      s.goalOffset.w = 0.0f;
      const Vec4 off = Turned(s.goalOffset, yaw);
      const Vec4 at = NodePosition(s.anchor);
      s.pos = Vec4{at.x + off.x, at.y + off.y, at.z + off.z, at.w};
      Launch(boss, s, off, 0.05f, 0.95f);
    } else {
      const float r = Uniform(5.0f);
      const float p = 2.0f * Uniform(kPi) - kPi, q = 2.0f * Uniform(kPi) - kPi;
      s.goalOffset = Vec4{-r * std::cos(p) * std::sin(q), r * std::cos(p) * std::cos(q), -r * std::sin(p), 0.0f};
      s.anchor = nullptr;
      const Vec4 off = Turned(s.goalOffset, yaw);
      const Vec4* b = boss->GetPos();
      s.pos = Vec4{b->x + off.x, b->y + off.y, b->z + 5.0f + off.z, b->w};
      Launch(boss, s, off, 0.25f, 0.75f);
    }
  }
  delete[] candidates;
}

void B101ShardFlight(CMonster* boss, B101ShardState* state, int32_t difficulty, bool heightPull) {
  using namespace b101_shards;
  const float step = boss->m_frameFactor;
  const bool attack = state->attackMode != 0;
  GameScene* scene = CurrentScene();
  for (B101Shard& s : state->shards) {
    if (!s.active) continue;
    float k = s.speedFactor * step * 0.05f;
    const Vec4 goal = B101ShardGoal(boss, s, heightPull);
    const Vec4 toGoal{goal.x - s.pos.x, goal.y - s.pos.y, goal.z - s.pos.z, 0.0f};
    const float g = Len3(toGoal);
    const Vec4 u = Unit3(toGoal);
    const float h = std::fmin(0.1f * g, 1.0f);
    if (h > 0.5f) k *= (h - 0.3f) * 5.0f;
    const float K = std::fmin(k, 0.5f);
    const Vec4 v = s.vel;
    float n = 0.5f - 0.5f * Dot3(v, u);
    if (attack) n *= 4.0f;
    n = std::fmin((n + 1.0f) * K, 0.9f);
    const float speed = Len3(v);
    const float t = (attack && 0.25f * g > h) ? 0.25f * g : h;
    const float newSpeed = (t - speed) * K + speed;
    Vec4 dir = Unit3(Vec4{u.x * n + v.x * (1.0f - n), u.y * n + v.y * (1.0f - n), u.z * n + v.z * (1.0f - n), 0.0f});
    s.vel = Vec4{dir.x * newSpeed, dir.y * newSpeed, dir.z * newSpeed,
                 ((goal.w - s.pos.w) * n + v.w * (1.0f - n)) * newSpeed};
    if (attack) {
      s.facing = Vec4{(s.facing.x + s.vel.x) * 0.5f, (s.facing.y + s.vel.y) * 0.5f, (s.facing.z + s.vel.z) * 0.5f,
                      (s.facing.w + s.vel.w) * 0.5f};
    } else {
      const float f = Dot3(s.facing, s.vel) >= 0.85f ? K : 2.0f * K;
      s.facing = Vec4{s.facing.x * (1.0f - f) + s.vel.x * f, s.facing.y * (1.0f - f) + s.vel.y * f,
                      s.facing.z * (1.0f - f) + s.vel.z * f, s.facing.w * (1.0f - f) + s.vel.w * f};
    }
    float yaw = SafeAtan2(s.facing.x, s.facing.y) + kPi;
    while (yaw > kPi) yaw -= kTwoPi;
    while (yaw <= -kPi) yaw += kTwoPi;
    s.yaw = yaw;
    if (s.attackDelay > 0.0f) {
      s.pos = goal;
    } else if (attack || s.effectTime > 0.0f) {
      s.pos = Vec4{s.pos.x * 0.95f + goal.x * 0.05f, s.pos.y * 0.95f + goal.y * 0.05f, s.pos.z * 0.95f + goal.z * 0.05f,
                   s.pos.w * 0.95f + goal.w * 0.05f};
    } else {
      const float f = (0.45f + 0.05f * static_cast<float>(difficulty)) * step;
      const Vec4 move{s.vel.x * f, s.vel.y * f, s.vel.z * f, 0.0f};
      const Vec4 end{s.pos.x + move.x, s.pos.y + move.y, s.pos.z + move.z, s.pos.w + s.vel.w * f};
      Vec4 hit{}, normal{};
      if (MapCapsuleTest(scene, boss, &s.pos, &end, 0.5f, nullptr, kSweepMask, &hit, &normal, 0, 0) != 0 &&
          Dot3(normal, s.vel) < 0.0f) {
        s.pos = Vec4{hit.x + normal.x * 0.5f, hit.y + normal.y * 0.5f, hit.z + normal.z * 0.5f, s.pos.w};
      } else {
        s.pos = end;
      }
    }
  }
}

void B101ShardMatrices(B101ShardState* state) {
  for (B101Shard& s : state->shards) {
    if (!s.active) continue;
    const float c = std::cos(s.yaw), sn = std::sin(s.yaw);
    s.matrix = Matrix44{{c, sn, 0.0f, 0.0f, -sn, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, s.pos.x, s.pos.y, s.pos.z, 1.0f}};
  }
}

void B101ShardAttacks(CMonster* boss, B101ShardState* state) {
  using namespace b101_shards;
  const float step = StepTime(boss);
  for (B101Shard& s : state->shards) {
    if (!s.active) continue;
    if (s.attackDelay > 0.0f) {
      s.attackDelay -= step;
      if (s.attackDelay <= 0.0f) s.effect = SpawnShardAttack(boss, s);
    }
    if (s.effectTime > 0.0f) {
      s.effectTime -= step;
      if (s.effectTime <= 0.0f) {
        StopShardEffect(s.effect);
        s.effect = 0;
        s.active = 0;
        continue;
      }
    }
    if (s.attackDelay > 0.0f) continue;
    if (s.effect != 0 && ShardEffectState(s.effect) != 0) {
      SilenceMarker(boss);
    } else {
      s.effect = 0;
      s.active = 0;
    }
  }
}

void B101RegroupShards(CMonster* boss, B101ShardState* state) {
  using namespace b101_shards;
  for (B101Shard& s : state->shards) {
    if (!s.active || s.attackDelay > 0.0f || s.effectTime > 0.0f) continue;
    const Vec4 goal = B101ShardGoal(boss, s, false);
    Vec4 d = Unit3(Vec4{goal.x - s.pos.x, goal.y - s.pos.y, goal.z - s.pos.z, 0.0f});
    d.z = std::fabs(d.z);
    d.w = goal.w - s.pos.w;
    s.vel = d;
    s.facing = d;
  }
}
