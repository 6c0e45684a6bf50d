#include "monster/fire_bullet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "chara/char_mgr.h"
#include "chara/char_work.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "monster/monster_area.h"

namespace fire_bullet {
namespace {

constexpr float kDegToRad = 0.0174533f;
constexpr float kDropDepth = 100000.0f;
// A tiny bounce radius would walk a step in millions of sphere tests; the walk takes at most
// this many.
constexpr float kMaxSubSteps = 64.0f;
constexpr int32_t kPartyPlaces = 4;

FireBulletState& State() { return GetMonsterArea().bullets; }
FireBulletHooks& Hooks() { return State().hooks; }
TCMemMgr& Pool() { return GamePool(kPoolFireBullet); }

float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec4& v) { return std::sqrt(Dot(v, v)); }
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vec4 Scaled(const Vec4& v, float s) { return Vec4{v.x * s, v.y * s, v.z * s, 0.0f}; }
Vec4 Cross(const Vec4& a, const Vec4& b) {
  return Vec4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Unit length, or zero for a zero vector.
Vec4 Normalised(const Vec4& v) {
  const float len = Length(v);
  return len > 0.0f ? Vec4{v.x / len, v.y / len, v.z / len, 0.0f} : Vec4{};
}
void MoveBy(Vec4* p, const Vec4& d, float s) {
  p->x += d.x * s;
  p->y += d.y * s;
  p->z += d.z * s;
}

float WrapAngle(float a) {
  a = ReduceWholeTurns(a, kTwoPi);
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}
float Clamped(float v, float limit) { return std::fmax(-limit, std::fmin(limit, v)); }

// Counted in whole intervals: true when age crossed a boundary since the previous age.
bool IntervalCrossed(float age, float prevAge, float interval) {
  return static_cast<int32_t>(age / interval + 0.001f) != static_cast<int32_t>(prevAge / interval + 0.001f);
}

// ---- Services (the hooks, else the game's own) ----------------------------------------------

EffectHandle SpawnAttack(const AttackEffectDesc& d, const float* timeSource, float scale, float timeScale,
                         uint64_t parent) {
  if (Hooks().spawnEffect) return Hooks().spawnEffect(&d, timeSource, scale, timeScale, parent);
  return SpawnAttackEffect(&d, timeSource, scale, timeScale, nullptr, parent);
}
int32_t EffectStateOf(EffectHandle h) {
  if (Hooks().effectState) return Hooks().effectState(h);
  EffectState state;
  return EffectBridge::GetEffectState(GetEffectArea().manager, h, &state);
}
void StopBulletEffect(EffectHandle h, bool immediate) {
  if (Hooks().stopEffect) Hooks().stopEffect(h, immediate);
  else EffectBridge::StopEffect(GetEffectArea().manager, h, immediate);
}
void Detach(void* object) {
  if (Hooks().detachObject) Hooks().detachObject(object);
  else EffectBridge::DetachObject(GetEffectArea().manager, object);
}
uint32_t SphereTest(GameScene* scene, CArrangeBase* excluded, const Vec4* centre, float radius, Vec4* hit,
                    uint32_t mask, Vec4* normal) {
  if (Hooks().sphereTest) return Hooks().sphereTest(scene, excluded, centre, radius, hit, mask, normal);
  return MapSphereTest(scene, excluded, centre, radius, hit, mask, normal);
}
uint32_t RayTest(GameScene* scene, CArrangeBase* excluded, const Vec4* start, const Vec4* move, Vec4* hit) {
  Vec4 normal{};
  if (Hooks().rayTest) return Hooks().rayTest(scene, excluded, start, move, hit, &normal, kMapAttrFloor, nullptr);
  return MapRayTest(scene, excluded, start, move, hit, &normal, kMapAttrFloor, nullptr);
}

// Of a pair of slot factors, a value other than 1 wins; of two such values the larger.
float FactorOf(float a, float b) {
  if (a == 1.0f) return b;
  if (b == 1.0f) return a;
  return a > b ? a : b;
}

// The attack every effect of the bullet carries: owner, side and damage values.
AttackEffectDesc AttackOf(const CFireBullet* b, int32_t effectId) {
  AttackEffectDesc d{};
  d.owner = b->owner;
  d.dataHandle = ResolveEffectSet("THIS", effectId, b->owner);
  d.effectId = effectId;
  d.side = b->side;
  d.copied[2] = b->damage0;
  d.copied[1] = b->damage1;
  d.reactionExtra = static_cast<uint32_t>(b->damage2);
  d.reactionBits = static_cast<uint32_t>(b->damage3);
  d.attackFlags = static_cast<uint32_t>(b->damage4);
  if (CCharMgr* o = b->owner) {
    d.copied4 = std::bit_cast<uint32_t>(FactorOf(o->m_anim[0].set.floatPower, o->m_anim[1].set.floatPower));
    d.copied5 = FactorOf(o->m_anim[0].set.smashPower, o->m_anim[1].set.smashPower);
  } else {
    d.copied4 = std::bit_cast<uint32_t>(1.0f);
    d.copied5 = 1.0f;
  }
  d.sizeOverride = -1.0f;
  d.copiedVectors[0] = b->effectVectors[0];
  d.copiedVectors[1] = b->effectVectors[1];
  return d;
}

float Yaw(const Vec4& d) { return SafeAtan2(d.x, d.y); }
float Pitch(const Vec4& d) { return SafeAtan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)); }

// Rotation about x by the pitch, then about z by the yaw; translation = position.
void BuildWorld(CFireBullet* b) {
  const float yaw = Yaw(b->direction) + kPi, pitch = Pitch(b->direction);
  const float cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  Matrix44 rx = IdentityMatrix, rz = IdentityMatrix;
  rx.m[5] = cp, rx.m[6] = sp, rx.m[9] = -sp, rx.m[10] = cp;
  rz.m[0] = cy, rz.m[1] = sy, rz.m[4] = -sy, rz.m[5] = cy;
  MatrixMultiply(&rx, &b->world, &rz);
  b->world.m[12] = b->position.x, b->world.m[13] = b->position.y, b->world.m[14] = b->position.z;
  b->world.m[15] = 1.0f;
}

int32_t PartySlotOf(GameScene* scene, const CCharMgr* target) {
  if (!scene || !target) return -1;
  for (int32_t i = 0; i < kPartyPlaces; ++i)
    if (ScenePartyMember(scene, i) == target) return i;
  return -1;
}

// Where the bullet homes: the owner's hook-shot point (flag 0x80), the point, or the target's
// body point. False when there is none.
bool TargetPosition(CFireBullet* b, Vec4* out) {
  if (b->flags & kBulletHookShot) {
    CCharMgr* o = b->owner;
    const CharWorkHooks& h = GetCharaArea().workHooks;
    if (!o || !o->IsPlayerClass() || !h.hookShotTargetActive || !h.hookShotTargetActive(o)) return false;
    const Matrix44* m = o->GetNodeMatrix("HSMOVETARGET");
    if (!m) return false;
    *out = Vec4{m->m[12], m->m[13], m->m[14], 0.0f};
    return true;
  }
  if (b->targetIsPoint) {
    *out = b->targetPoint;
    return true;
  }
  if (!b->target) return false;
  b->target->GetBodyPoint(out);
  return true;
}

// Turns unit d toward unit t about d x t by at most limit radians.
Vec4 TurnToward(const Vec4& d, const Vec4& t, float limit) {
  const float angle = std::acos(std::clamp(Dot(d, t), -1.0f, 1.0f));
  if (angle <= limit) return t;
  Vec4 axis = Cross(d, t);
  if (Length(axis) < 1e-6f) {
    // Straight away from the target: any axis across the direction will do.
    axis = Cross(d, std::fabs(d.z) < 0.9f ? Vec4{0.0f, 0.0f, 1.0f, 0.0f} : Vec4{1.0f, 0.0f, 0.0f, 0.0f});
  }
  axis = Normalised(axis);
  const float c = std::cos(limit), s = std::sin(limit);
  const Vec4 k = Cross(axis, d);
  const float ad = Dot(axis, d);
  return Vec4{d.x * c + k.x * s + axis.x * ad * (1.0f - c), d.y * c + k.y * s + axis.y * ad * (1.0f - c),
              d.z * c + k.z * s + axis.z * ad * (1.0f - c), 0.0f};
}

// Step 4: ramp, homing and spin. True when the direction changed.
bool Steer(CFireBullet* b, float a) {
  bool changed = false;
  if (b->rampStart > 0.0f && b->rampStart < b->rampEnd) {
    const float f = b->age < b->rampStart ? 0.0f
                    : b->age > b->rampEnd ? 1.0f
                                          : (b->age - b->rampStart) / (b->rampEnd - b->rampStart);
    if (b->rampTurnFrom >= 0.0f && b->rampTurnTo >= 0.0f)
      b->homingTurn = b->rampTurnFrom + (b->rampTurnTo - b->rampTurnFrom) * f;
    if (b->rampPitchFrom >= 0.0f && b->rampPitchTo >= 0.0f)
      b->homingPitchTurn = b->rampPitchFrom + (b->rampPitchTo - b->rampPitchFrom) * f;
  }
  const bool hasTarget = b->targetIsPoint || b->target || (b->flags & kBulletHookShot);
  const float interval = b->homingInterval;
  if (hasTarget && interval > 0.0f && b->age >= b->homingStart &&
      (b->homingEnd == 0.0f || b->homingEnd >= b->prevAge) && IntervalCrossed(b->age, b->prevAge, interval)) {
    const float until = b->homingEnd > 0.0f && b->homingEnd < b->age ? b->homingEnd : b->age;
    const float stepTime = until - std::fmax(b->prevAge, b->homingStart);
    const float span = std::fmax(interval, stepTime);
    Vec4 at{};
    if (TargetPosition(b, &at)) {
      const Vec4 rel = Sub(at, b->position);
      Vec4& d = b->direction;
      if ((b->flags & kBullet3DHoming) && b->homingTurn > 0.0f) {
        if (Length(rel) > 0.0f && Length(d) > 0.0f) {
          d = TurnToward(Normalised(d), Normalised(rel), span * b->homingTurn);
          changed = true;
        }
      } else if (b->homingTurn > 0.0f) {
        const float turn = Clamped(WrapAngle(Yaw(rel) - Yaw(d)), span * b->homingTurn);
        const float c = std::cos(turn), s = std::sin(turn);
        const float x = d.x * c + d.y * s, y = -d.x * s + d.y * c;
        d.x = x, d.y = y;
        changed = true;
        if ((b->flags & kBulletPitchHoming) && b->homingPitchTurn > 0.0f) {
          const float pitch = Pitch(d) + Clamped(WrapAngle(Pitch(rel) - Pitch(d)), span * b->homingPitchTurn);
          const float h = std::sqrt(d.x * d.x + d.y * d.y), len = Length(d);
          // Without a horizontal part the heading is the target's.
          const float heading = h > 0.0f ? Yaw(d) : Yaw(rel);
          d = Vec4{std::sin(heading) * std::cos(pitch) * len, std::cos(heading) * std::cos(pitch) * len,
                   std::sin(pitch) * len, 0.0f};
        }
      }
    }
  }
  if (b->spinRate != 0.0f || b->spinAccel != 0.0f) {
    b->spinRate += a * b->spinAccel;
    const float turn = b->spinRate * a;
    const float c = std::cos(turn), s = std::sin(turn);
    Vec4& d = b->direction;
    const float x = d.x * c - d.y * s, y = d.x * s + d.y * c;
    d.x = x, d.y = y;
    changed = true;
  }
  return changed;
}

// Step 6 with the collision bits: the step is walked in sub-steps of the bounce radius, a sphere
// of that radius tested against the map after each; a contact pushes the bullet back to touch,
// mirrors the direction off the surface and slows it. A radius of 0 or below walks the whole
// step at once.
void MoveColliding(CFireBullet* b, GameScene* scene, float step) {
  const float radius = std::fmax(b->bounceRadius, 0.0f);
  const float sub = radius > 0.0f ? std::fmax(radius, step / kMaxSubSteps) : step;
  const uint32_t mode = (b->flags >> 4) & 3u;
  float left = step;
  while (left > 0.0f) {
    const float move = std::fmin(sub, left);
    left -= move;
    MoveBy(&b->position, b->direction, move);
    Vec4 hit{}, normal{};
    if (!SphereTest(scene, b->owner, &b->position, radius, &hit, mode, b->contactNormal ? &normal : nullptr))
      continue;
    // Back along the direction until the contact point lies on the sphere.
    const Vec4 p = Sub(b->position, hit);
    const float pd = Dot(p, b->direction);
    const float back = pd + std::sqrt(std::fmax(pd * pd - Dot(p, p) + radius * radius, 0.0f));
    MoveBy(&b->position, b->direction, -back);
    Vec4 n = Normalised(normal);
    if (Length(n) == 0.0f) n = Normalised(Sub(b->position, hit));
    if (Length(n) == 0.0f) n = Scaled(b->direction, -1.0f);
    b->direction = Normalised(Sub(b->direction, Scaled(n, 2.0f * Dot(b->direction, n))));
    const float before = b->speed;
    b->speed *= b->bounceFactor;
    if (b->stopSpeed > 0.0f && b->speed < b->stopSpeed) b->speed = b->acceleration = b->gravity = 0.0f;
    left = before > 0.0f ? left * (b->speed / before) : 0.0f;
  }
}

void SpawnDrops(CFireBullet* b, GameScene* scene) {
  const bool ground = b->groundEffectId > 0 && b->groundInterval > 0 &&
                      IntervalCrossed(b->age, b->prevAge, static_cast<float>(b->groundInterval));
  const bool trail = b->trailEffectId > 0 && b->trailInterval > 0 &&
                     IntervalCrossed(b->age, b->prevAge, static_cast<float>(b->trailInterval));
  if (ground) {
    const Vec4 down{0.0f, 0.0f, -kDropDepth, 0.0f};
    Vec4 at{};
    if (RayTest(scene, b->owner, &b->position, &down, &at)) {
      AttackEffectDesc d = AttackOf(b, b->groundEffectId);
      d.reactionExtra = 4;  // the drops' hit kind
      d.absolutePosition = &at.x;
      d.yaw = Yaw(b->direction) + kPi;
      SpawnAttack(d, b->timeSource, 1.0f, 1.0f, 0);
    }
  }
  if (trail) {
    AttackEffectDesc d = AttackOf(b, b->trailEffectId);
    d.reactionExtra = 4;
    d.absolutePosition = &b->position.x;
    d.yaw = Yaw(b->direction) + kPi;
    d.pitch = Pitch(b->direction);
    SpawnAttack(d, b->timeSource, 1.0f, 1.0f, 0);
  }
}

// Step 9: the effect's life, the arrival on the target and the linger time.
void LifeAndArrival(CFireBullet* b, float a) {
  if (EffectStateOf(b->effect) == 0) {
    b->noMoreDrops = 1;
    if (b->lingerTime > 0.0f) b->lingerTime -= a;
    else b->dead = 1;
    return;
  }
  if (b->lifeTime <= 0.0f || b->lifeTime > b->age) {
    Vec4 at{};
    if (!(b->flags & kBulletStopped) && (b->flags & kBulletArrive) && TargetPosition(b, &at)) {
      const Vec4 rel = Sub(at, b->position);
      // Twice one tick's travel at the scale the bullet moved by.
      const float reach = Length(b->direction) * b->speed * a * 2.0f;
      if (Length(rel) < reach && Dot(b->direction, rel) < 0.0f) {
        if (Length(rel) > 0.0f) b->direction = Normalised(rel);
        b->position = Vec4{at.x, at.y, at.z, b->position.w};
        b->flags |= kBulletStopped;
      }
    }
    if (b->flags & kBulletStopped) StopBulletEffect(b->effect, false);
    return;
  }
  b->lifeTime = 0.0f;
  StopBulletEffect(b->effect, false);
}

void Step(CFireBullet* b, float dt, GameScene* scene) {
  if (b->partySlot >= 0 && b->partySlot < kPartyPlaces) {
    CCharMgr* member = ScenePartyMember(scene, b->partySlot);
    if (!member) b->partySlot = -1;
    else if (member != b->target) b->target = member;
  }
  const float scale = b->timeSource ? *b->timeSource : b->timeFallback;
  const float a = scale * dt;
  b->prevAge = b->age;
  b->age += a;
  const bool stopped = (b->flags & kBulletStopped) != 0;
  if (!stopped && b->gravity != 0.0f) {
    Vec4 v = Scaled(b->direction, b->speed);
    v.z += b->gravity * a;
    b->speed = Length(v);
    b->direction = b->speed > 0.0f ? Scaled(v, 1.0f / b->speed) : Vec4{};
  }
  if (!stopped && Steer(b, a)) b->direction = Normalised(b->direction);
  b->speed += a * b->acceleration;
  if (!stopped) {
    const float step = b->speed * a;
    if (!(b->flags & kBulletCollideMask) || b->speed == 0.0f) MoveBy(&b->position, b->direction, step);
    else MoveColliding(b, scene, step);
  }
  BuildWorld(b);
  if (scene && !b->noMoreDrops) SpawnDrops(b, scene);
  LifeAndArrival(b, a);
}

void Fill(CFireBullet* b, const FireBulletParam& p, GameScene* scene) {
  FireBulletState& s = State();
  b->serial = s.nextSerial;
  s.nextSerial = s.nextSerial >= kBulletSerialLast || s.nextSerial == 0 ? 1 : s.nextSerial + 1;
  if (b->serial == 0 || b->serial > kBulletSerialLast) b->serial = 1;
  b->position = p.position;
  b->direction = Normalised(p.direction);
  b->targetPoint = p.targetPoint;
  b->owner = p.owner;
  b->targetIsPoint = p.targetIsPoint ? 1 : 0;
  b->target = b->targetIsPoint ? nullptr : p.target;
  if (p.owner && (p.owner->m_kind & 0xFF)) {
    b->timeSource = &p.owner->m_stepTime;
  } else {
    b->timeSource = nullptr;
  }
  // Also the frozen scale once the owner goes away.
  b->timeFallback = scene->timeScale;
  b->speed = p.speed, b->acceleration = p.acceleration, b->gravity = p.gravity;
  b->spinRate = p.spinRate * kDegToRad, b->spinAccel = p.spinAccel * kDegToRad;
  b->homingStart = p.homingStart, b->homingEnd = p.homingEnd;
  b->homingTurn = p.homingTurn * kDegToRad, b->homingPitchTurn = p.homingPitchTurn * kDegToRad;
  b->homingInterval = p.homingInterval;
  b->rampTurnFrom = p.rampTurnFrom * kDegToRad, b->rampTurnTo = p.rampTurnTo * kDegToRad;
  b->rampPitchFrom = p.rampPitchFrom * kDegToRad, b->rampPitchTo = p.rampPitchTo * kDegToRad;
  b->rampStart = p.rampStart, b->rampEnd = p.rampEnd;
  b->bounceFactor = p.bounceFactor, b->bounceRadius = p.bounceRadius, b->stopSpeed = p.stopSpeed;
  b->contactNormal = p.contactNormal;
  b->damage0 = p.damage0, b->damage1 = p.damage1;
  b->lifeTime = p.lifeTime, b->lingerTime = p.lingerTime;
  b->effectId = p.effectId;
  b->groundEffectId = p.groundEffectId, b->groundInterval = p.groundInterval;
  b->trailEffectId = p.trailEffectId, b->trailInterval = p.trailInterval;
  b->dropFifth = p.dropFifth;
  b->flags = p.flags;
  b->damage2 = p.damage2, b->damage3 = p.damage3, b->damage4 = p.damage4;
  b->effectVectors[0] = p.effectVectors[0], b->effectVectors[1] = p.effectVectors[1];
  b->scaleX = p.scaleX < 0.01f ? 1.0f : p.scaleX;
  b->scaleY = p.scaleY < 0.01f ? 1.0f : p.scaleY;
  b->extraValue = p.extraValue;
  b->parent = p.parent;
  b->side = p.side;
  b->partySlot = -1;
  b->local = IdentityMatrix;
  BuildWorld(b);
}

}  // namespace
}  // namespace fire_bullet


EffectHandle FireBullet(const FireBulletParam& param) {
  GameScene* scene = CurrentScene();
  if (!scene) return 0;
  SysLockGuard hold(&fire_bullet::State().listLock);
  void* block = MemCalloc(1, sizeof(CFireBullet));
  // The pool logs a refusal and frees the refused block itself.
  auto* b =
      static_cast<CFireBullet*>(TCMemMgr::Add(&fire_bullet::Pool(), block ? new (block) CFireBullet{} : nullptr));
  if (!b) {
    ErrorLog("FireBullet tarin.\n");
    return 0;
  }
  fire_bullet::Fill(b, param, scene);
  AttackEffectDesc d = fire_bullet::AttackOf(b, b->effectId);
  d.followMatrix = &b->world;
  d.secondMatrix = &b->local;
  d.targets[0] = b;
  d.sizeOverride = b->extraValue;
  const EffectHandle h = fire_bullet::SpawnAttack(d, b->timeSource, b->scaleX, b->scaleY, b->parent);
  if (h) {
    b->effect = h;
    b->partySlot = b->targetIsPoint ? -1 : fire_bullet::PartySlotOf(scene, b->target);
    return h;
  }
  fire_bullet::Detach(b);
  TCMemMgr::Remove(&fire_bullet::Pool(), b);
  return 0;
}

void FireBulletFromRequest(const BulletRequest* r) {
  if (!r) return;
  const FireBulletParams& s = r->params;
  FireBulletParam p{};
  p.position = r->position;
  p.direction = r->direction;
  // A chase point set by the script wins; else the hook-shot aim of flag 0x80.
  if (r->chasePointSet) {
    p.targetPoint = r->chasePoint;
    p.targetIsPoint = 1;
  } else if (r->targetPointSet) {
    p.targetPoint = r->targetPoint;
    p.targetIsPoint = 1;
  }
  p.owner = r->owner;
  p.target = r->target;
  p.speed = s.speed, p.acceleration = s.accel, p.gravity = s.gravity;
  p.spinRate = s.spin, p.spinAccel = s.spinChange;
  p.homingStart = s.chaseStart, p.homingEnd = s.chaseEnd;
  p.homingTurn = s.chaseTurn, p.homingPitchTurn = s.chasePitchTurn, p.homingInterval = s.chaseInterval;
  p.rampTurnFrom = s.rampTurnFrom, p.rampTurnTo = s.rampTurnTo;
  p.rampPitchFrom = s.rampPitchFrom, p.rampPitchTo = s.rampPitchTo;
  p.rampStart = s.rampStart, p.rampEnd = s.rampEnd;
  p.bounceFactor = s.reflectFactor, p.bounceRadius = s.reflectStep, p.stopSpeed = s.reflectStopSpeed;
  p.contactNormal = s.reflectFlag;
  p.damage0 = s.damageA, p.damage1 = s.damageB;
  p.damage2 = s.damageC, p.damage3 = s.damageD, p.damage4 = s.damageE;
  p.lifeTime = s.lifeTime, p.lingerTime = s.afterTime;
  p.effectId = s.effectId;
  p.groundEffectId = s.dropA, p.groundInterval = s.dropB;
  p.trailEffectId = s.dropC, p.trailInterval = s.dropD;
  p.dropFifth = s.dropE;
  p.scaleX = s.scaleA, p.scaleY = s.scaleB;
  p.extraValue = s.fixedValue;
  p.flags = static_cast<uint32_t>(s.flags);
  p.effectVectors[0] = Vec4{r->effectValues[0], r->effectValues[1], r->effectValues[2], r->effectValues[3]};
  p.effectVectors[1] = Vec4{r->effectValues[4], r->effectValues[5], r->effectValues[6], r->effectValues[7]};
  p.side = static_cast<uint8_t>(r->targetKindMask);
  if (fire_bullet::Hooks().adjustParam) fire_bullet::Hooks().adjustParam(r->owner, &p);
  FireBullet(p);
}

void UpdateFireBullets(float dt) {
  SysLockGuard hold(&fire_bullet::State().listLock);
  TCMemMgr& pool = fire_bullet::Pool();
  if (!pool.items) return;
  GameScene* scene = CurrentScene();
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* b = static_cast<CFireBullet*>(pool.items[i]);
    if (!b->dead) fire_bullet::Step(b, dt, scene);
  }
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    auto* b = static_cast<CFireBullet*>(pool.items[i]);
    if (!b->dead) continue;
    fire_bullet::StopBulletEffect(b->effect, false);
    fire_bullet::Detach(b);
    TCMemMgr::Remove(&pool, b);
  }
}

void FireBulletsForgetObject(CCharMgr* object) {
  if (!object) return;
  SysLockGuard hold(&fire_bullet::State().listLock);
  TCMemMgr& pool = fire_bullet::Pool();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    auto* b = static_cast<CFireBullet*>(pool.items[i]);
    if (b->owner == object) {
      b->dead = 1;
      if (b->timeSource) b->timeFallback = *b->timeSource;
      b->timeSource = nullptr;
      // Walkers read the owner until the next step removes the bullet: never a freed one.
      b->owner = nullptr;
    }
    if (b->target == object) {
      b->target = nullptr;
      b->partySlot = -1;
    }
  }
}

SysLock* LockFireBullets() {
  SysLock* lock = &fire_bullet::State().listLock;
  SysLockEnter(lock);
  return lock;
}

void RemoveFireBullet(CFireBullet* bullet) { TCMemMgr::Remove(&fire_bullet::Pool(), bullet); }

void FreeFireBullets() {
  SysLockGuard hold(&fire_bullet::State().listLock);
  TCMemMgr::Release(&fire_bullet::Pool());
}

int32_t FireBulletCount() { return fire_bullet::Pool().items ? fire_bullet::Pool().count : 0; }

CFireBullet* FireBulletAt(int32_t index) {
  TCMemMgr& pool = fire_bullet::Pool();
  return pool.items && index >= 0 && index < pool.count ? static_cast<CFireBullet*>(pool.items[index]) : nullptr;
}

void FireBulletInstall() {
  GetCharaArea().workHooks.fireBullet = FireBulletFromRequest;
  GetCharaArea().detach.bullets = FireBulletsForgetObject;
  GetSceneTickHooks().steps[kTickUpdateFireBullets] = [](GameScene*, float step) { UpdateFireBullets(step); };
}
