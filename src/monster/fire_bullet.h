// Fired bullets: free-flying attack effects that carry an attack of their owner. A bullet is
// moved here every tick (straight, accelerating, falling, spinning, homing, bouncing off the map),
// drops effects on the ground beneath it and dies once its effect has ended. Bullets live in the
// game's "CFireBullet" pool; the bullet-list lock guards firing, the tick step and every walk.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"

class CArrangeBase;
class CCharMgr;
class CNode;
struct BulletRequest;
struct GameScene;

// Bullet flags.
constexpr uint32_t kBulletPitchHoming = 0x1;   // planar homing also corrects the pitch
constexpr uint32_t kBullet3DHoming = 0x2;      // turn about the axis between direction and target
constexpr uint32_t kBulletCollideMask = 0x30;  // bounce off the map; (flags >> 4) & 3 is the mode
constexpr uint32_t kBulletArrive = 0x40;       // stop on the target once it has been passed
constexpr uint32_t kBulletHookShot = 0x80;     // home on the owner's hook-shot point
constexpr uint32_t kBulletStopped = 0x10000000;

constexpr uint32_t kBulletSerialLast = 0x1FFFFFFE;  // the serial after it is 1

// What a shooter hands to FireBullet. Angles in degrees.
struct FireBulletParam {
  Vec4 position;
  Vec4 direction;    // normalised by FireBullet
  Vec4 targetPoint;  // the target while targetIsPoint is set
  uint64_t parent;   // handed to the effect spawn unchanged
  CCharMgr* owner;
  CCharMgr* target;
  float speed, acceleration, gravity;
  float spinRate, spinAccel;
  float homingStart, homingEnd;  // end 0: homing never stops
  float homingTurn, homingPitchTurn, homingInterval;
  float rampTurnFrom, rampTurnTo, rampPitchFrom, rampPitchTo;  // a negative pair: no ramp
  float rampStart, rampEnd;
  float bounceFactor, bounceRadius, stopSpeed;
  uint8_t contactNormal;
  float damage0, damage1;
  float lifeTime;  // 0 or less: unlimited
  float lingerTime;
  int32_t effectId;
  int32_t groundEffectId, groundInterval;  // -1: none
  int32_t trailEffectId, trailInterval;    // -1: none
  float dropFifth;                         // carried, never read
  float scaleX, scaleY;                    // below 0.01: 1.0
  float extraValue;                        // -1: none
  uint32_t flags;
  int32_t damage2, damage3, damage4;
  Vec4 effectVectors[2];
  uint8_t side;
  uint8_t targetIsPoint;
};

// One live bullet: a zero-filled block of the general heap held by the pool. Angles in radians.
struct CFireBullet {
  Matrix44 world;  // forward along the direction, translation = position
  Matrix44 local;  // identity: the effect's attachment frame
  Vec4 position;
  Vec4 direction;
  Vec4 targetPoint;
  CCharMgr* owner;
  CCharMgr* target;  // null while the target is the point
  const float* timeSource;  // the owner's own time scale, or null: timeFallback
  float timeFallback;
  uint32_t serial;
  float speed, acceleration, gravity, spinRate, spinAccel;
  float homingStart, homingEnd, homingTurn, homingPitchTurn, homingInterval;
  float rampTurnFrom, rampTurnTo, rampPitchFrom, rampPitchTo, rampStart, rampEnd;
  float bounceFactor, bounceRadius, stopSpeed;
  uint8_t contactNormal;
  float damage0, damage1;
  float lifeTime, lingerTime;
  float age, prevAge;
  EffectHandle effect;
  int32_t effectId;
  int32_t partySlot;  // 0..3 while the target is that party member, else -1
  int32_t groundEffectId, groundInterval, trailEffectId, trailInterval;
  float dropFifth;
  uint32_t flags;
  int32_t damage2, damage3, damage4;
  Vec4 effectVectors[2];
  float scaleX, scaleY, extraValue;
  uint64_t parent;
  uint8_t side;
  uint8_t dead, noMoreDrops, targetIsPoint;
};

// What bullets reach outside; each null entry takes the game's own service.
struct FireBulletHooks {
  EffectHandle (*spawnEffect)(const AttackEffectDesc* desc, const float* timeSource, float scale, float timeScale,
                              uint64_t parent) = nullptr;
  // 0 gone, 1 running, 2 requested but not yet built.
  int32_t (*effectState)(EffectHandle handle) = nullptr;
  void (*stopEffect)(EffectHandle handle, bool immediate) = nullptr;
  void (*detachObject)(void* object) = nullptr;
  uint32_t (*sphereTest)(GameScene* scene, CArrangeBase* excluded, const Vec4* centre, float radius, Vec4* hitPos,
                         uint32_t mask, Vec4* hitNormal) = nullptr;
  uint32_t (*rayTest)(GameScene* scene, CArrangeBase* excluded, const Vec4* start, const Vec4* move, Vec4* hitPos,
                      Vec4* hitNormal, uint32_t mask, CNode** hitMesh) = nullptr;
  // The shooter's last word on a motion script's bullet before it is fired (null: none).
  void (*adjustParam)(CCharMgr* owner, FireBulletParam* param) = nullptr;
};

// The monster area's bullet record: the list lock, the serial counter and the hooks.
struct FireBulletState {
  SysLock listLock{};
  uint32_t nextSerial = 1;
  FireBulletHooks hooks{};

  constexpr FireBulletState() = default;
  FireBulletState(const FireBulletState&) = delete;
  // Back to the start values; the lock stays.
  FireBulletState& operator=(FireBulletState&& other) noexcept {
    nextSerial = other.nextSerial;
    hooks = other.hooks;
    return *this;
  }
};

// Fires one bullet; the handle of its effect, or 0 when no bullet was made.
EffectHandle FireBullet(const FireBulletParam& param);
// The motion scripts' request turned into a bullet (the characters' fire-bullet service).
void FireBulletFromRequest(const BulletRequest* request);
// The per-tick step of every bullet, then the removal of the dead ones.
void UpdateFireBullets(float dt);
// A character goes away: its bullets die, bullets aimed at it lose their target.
void FireBulletsForgetObject(CCharMgr* object);
// Takes the bullet-list lock for a walk over the pool; leave it with SysLockLeave.
SysLock* LockFireBullets();
// Out of the pool and freed; a bullet not in the pool is ignored.
void RemoveFireBullet(CFireBullet* bullet);
// Every bullet and the pool array freed.
void FreeFireBullets();
int32_t FireBulletCount();
CFireBullet* FireBulletAt(int32_t index);
// The fire-bullet service of the characters, the removal hook and the scene tick step.
void FireBulletInstall();
