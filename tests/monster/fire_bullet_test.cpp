#include "monster/fire_bullet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_work.h"
#include "chara/chara_area.h"
#include "game/scene_tick_hooks.h"
#include "support/bullet_world.h"
#include "support/capture.h"

namespace fire_bullet_test {
namespace {

using bulletworld::StraightParam;
using bulletworld::World;

constexpr float kDeg = 0.0174533f;
constexpr float kNotChecked = 1e30f;
constexpr Vec4 kSkip{kNotChecked, 0.0f, 0.0f, 0.0f};

struct KinematicsCase {
  const char* name;
  std::function<void(World&, FireBulletParam&)> setup;
  int32_t ticks;
  Vec4 position;   // x kNotChecked: not checked
  Vec4 direction;  // x kNotChecked: not checked
  float speed;     // kNotChecked: not checked
  uint32_t flagsSet = 0;
};

Vec4 Dir(float yawFromX, float pitch = 0.0f) {
  return Vec4{std::cos(yawFromX) * std::cos(pitch), std::sin(yawFromX) * std::cos(pitch), std::sin(pitch), 0.0f};
}

// The bullets' installation for one test: the characters' bullet service, their removal hook
// and the scene tick step.
struct Installed {
  Installed() { FireBulletInstall(); }
  ~Installed() {
    GetCharaArea().workHooks.fireBullet = nullptr;
    GetCharaArea().detach.bullets = nullptr;
    GetSceneTickHooks().steps[kTickUpdateFireBullets] = nullptr;
  }
};

// A wall at x = 5 whose solid side is x > 5.
void WallAtFive(World& w) { w.AddPlane(Vec4{-1.0f, 0.0f, 0.0f, 0.0f}, -5.0f); }

TEST(FireBulletTest, KinematicsTable) {
  const float rt2 = std::sqrt(0.5f);
  const KinematicsCase cases[] = {
      {"straight", [](World&, FireBulletParam& p) { p.speed = 2.0f; }, 3, {6, 0, 0, 0}, {1, 0, 0, 0}, 2.0f},
      {"acceleration adds before the move", [](World&, FireBulletParam& p) { p.speed = 1.0f, p.acceleration = 1.0f; },
       2, {5, 0, 0, 0}, {1, 0, 0, 0}, 3.0f},
      {"unnormalised direction", [](World&, FireBulletParam& p) { p.speed = 1.0f, p.direction = {0, 3, 0, 0}; }, 2,
       {0, 2, 0, 0}, {0, 1, 0, 0}, 1.0f},
      {"gravity arc", [](World&, FireBulletParam& p) { p.speed = 1.0f, p.gravity = -0.5f; }, 2, {2, 0, -1.5f, 0},
       {rt2, 0, -rt2, 0}, std::sqrt(2.0f)},
      {"zero velocity gives a zero direction",
       [](World&, FireBulletParam& p) { p.direction = {0, 0, 0, 0}, p.gravity = 0.0f; }, 1, {0, 0, 0, 0},
       {0, 0, 0, 0}, 0.0f},
      // Target straight ahead on +y, bullet facing +x: 10 degrees per unit, every 2 units.
      {"homing waits for the interval",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 10.0f, p.homingInterval = 2.0f;
       },
       1, kSkip, {1, 0, 0, 0}, 0.0f},
      {"homing turn clamped to interval x rate",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 10.0f, p.homingInterval = 2.0f;
       },
       2, kSkip, Dir(20 * kDeg), 0.0f},
      {"homing interval 0 never homes",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 10.0f;
       },
       4, kSkip, {1, 0, 0, 0}, 0.0f},
      {"homing ends after the end age",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 10.0f, p.homingInterval = 1.0f, p.homingEnd = 3.0f;
       },
       6, kSkip, Dir(40 * kDeg), 0.0f},
      {"homing end 0 homes for ever",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 10.0f, p.homingInterval = 1.0f;
       },
       6, kSkip, Dir(60 * kDeg), 0.0f},
      {"homing starts at its start age",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 10.0f, p.homingInterval = 1.0f, p.homingStart = 4.0f;
       },
       5, kSkip, Dir(20 * kDeg), 0.0f},
      {"homing on a point",
       [](World&, FireBulletParam& p) {
         p.targetPoint = {0, -10, 0, 0}, p.targetIsPoint = 1;
         p.homingTurn = 30.0f, p.homingInterval = 1.0f;
       },
       1, kSkip, Dir(-30 * kDeg), 0.0f},
      {"ramp blends the turn rate",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingInterval = 1.0f;
         p.rampTurnFrom = 10.0f, p.rampTurnTo = 30.0f, p.rampStart = 1.0f, p.rampEnd = 3.0f;
       },
       2, kSkip, Dir(30 * kDeg), 0.0f},
      {"ramp with start after end does nothing",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 10, 0, 0});
         p.homingTurn = 5.0f, p.homingInterval = 1.0f;
         p.rampTurnFrom = 10.0f, p.rampTurnTo = 30.0f, p.rampStart = 3.0f, p.rampEnd = 1.0f;
       },
       2, kSkip, Dir(10 * kDeg), 0.0f},
      {"3D homing turns toward a target above",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {0, 0, 10, 0});
         p.homingTurn = 30.0f, p.homingInterval = 1.0f, p.flags = kBullet3DHoming;
       },
       1, kSkip, Dir(0, 30 * kDeg), 0.0f},
      {"planar homing with the pitch",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {10, 0, 10, 0});
         p.homingTurn = 10.0f, p.homingPitchTurn = 15.0f, p.homingInterval = 1.0f, p.flags = kBulletPitchHoming;
       },
       1, kSkip, Dir(0, 15 * kDeg), 0.0f},
      {"spin turns +x toward +y", [](World&, FireBulletParam& p) { p.spinRate = 45.0f; }, 2, kSkip,
       {0, 1, 0, 0}, 0.0f},
      {"spin acceleration", [](World&, FireBulletParam& p) { p.spinAccel = 30.0f; }, 2, kSkip,
       Dir(90 * kDeg), 0.0f},
      // 45 degrees into the wall: mirrored off it, half the speed.
      {"bounce mirrors and slows",
       [](World& w, FireBulletParam& p) {
         WallAtFive(w);
         p.position = {3, 0, 0, 0}, p.direction = {1, 1, 0, 0}, p.speed = 4.0f;
         p.bounceRadius = 1.0f, p.bounceFactor = 0.5f, p.contactNormal = 1, p.flags = 0x10;
       },
       1, kSkip, {-rt2, rt2, 0, 0}, 2.0f},
      {"bounce below the stop speed stops",
       [](World& w, FireBulletParam& p) {
         WallAtFive(w);
         p.speed = 4.0f, p.acceleration = 1.0f;
         p.bounceRadius = 1.0f, p.bounceFactor = 0.5f, p.stopSpeed = 3.0f, p.flags = 0x20;
       },
       3, {4, 0, 0, 0}, {-1, 0, 0, 0}, 0.0f},
      {"zero bounce radius moves the whole step",
       [](World& w, FireBulletParam& p) {
         WallAtFive(w);
         p.speed = 6.0f, p.bounceFactor = 1.0f, p.flags = 0x10;
       },
       1, {5, 0, 0, 0}, {-1, 0, 0, 0}, 6.0f},
      {"negative bounce radius moves the whole step",
       [](World& w, FireBulletParam& p) {
         WallAtFive(w);
         p.speed = 6.0f, p.bounceFactor = 1.0f, p.bounceRadius = -2.0f, p.flags = 0x30;
       },
       1, {5, 0, 0, 0}, {-1, 0, 0, 0}, 6.0f},
      {"arrival stops on a passed target",
       [](World& w, FireBulletParam& p) {
         p.target = w.AddChar(4, {10, 0, 0, 0});
         p.speed = 4.0f, p.flags = kBulletArrive;
       },
       4, {10, 0, 0, 0}, {-1, 0, 0, 0}, 4.0f, kBulletStopped},
  };
  for (const KinematicsCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    FireBulletParam p = StraightParam();
    c.setup(w, p);
    ASSERT_NE(FireBullet(p), 0u);
    for (int32_t t = 0; t < c.ticks; ++t) UpdateFireBullets(1.0f);
    ASSERT_EQ(FireBulletCount(), 1);
    const CFireBullet* b = FireBulletAt(0);
    if (c.position.x != kNotChecked) {
      EXPECT_NEAR(b->position.x, c.position.x, 1e-3f);
      EXPECT_NEAR(b->position.y, c.position.y, 1e-3f);
      if (c.position.z != kNotChecked) {
        EXPECT_NEAR(b->position.z, c.position.z, 1e-3f);
      }
    }
    if (c.direction.x != kNotChecked) {
      EXPECT_NEAR(b->direction.x, c.direction.x, 1e-3f);
      EXPECT_NEAR(b->direction.y, c.direction.y, 1e-3f);
      EXPECT_NEAR(b->direction.z, c.direction.z, 1e-3f);
    }
    if (c.speed != kNotChecked) {
      EXPECT_NEAR(b->speed, c.speed, 1e-3f);
    }
    EXPECT_EQ(b->flags & c.flagsSet, c.flagsSet);
  }
}

TEST(FireBulletTest, BounceStopSpeedClearsAccelerationAndGravity) {
  World w;
  WallAtFive(w);
  FireBulletParam p = StraightParam();
  p.speed = 4.0f, p.gravity = -0.01f, p.acceleration = 0.5f;
  p.bounceRadius = 1.0f, p.bounceFactor = 0.1f, p.stopSpeed = 1.0f, p.flags = 0x10;
  ASSERT_NE(FireBullet(p), 0u);
  for (int32_t t = 0; t < 3; ++t) UpdateFireBullets(1.0f);
  const CFireBullet* b = FireBulletAt(0);
  EXPECT_EQ(b->speed, 0.0f);
  EXPECT_EQ(b->acceleration, 0.0f);
  EXPECT_EQ(b->gravity, 0.0f);
  EXPECT_LE(b->position.x, 4.0f + 1e-3f);
  EXPECT_GT(w.sphereTests, 0);
}

TEST(FireBulletTest, StoppedBulletStaysUntilEffectEndsAndLingerRunsOut) {
  World w;
  FireBulletParam p = StraightParam();
  p.target = w.AddChar(4, {10, 0, 0, 0});
  p.speed = 4.0f, p.flags = kBulletArrive, p.lingerTime = 2.0f;
  const EffectHandle h = FireBullet(p);
  ASSERT_NE(h, 0u);
  for (int32_t t = 0; t < 3; ++t) UpdateFireBullets(1.0f);
  ASSERT_NE(FireBulletAt(0)->flags & kBulletStopped, 0u);
  w.stops.clear();
  UpdateFireBullets(1.0f);
  UpdateFireBullets(1.0f);
  EXPECT_EQ(w.stops, (std::vector<EffectHandle>{h, h}));  // told to stop every tick
  EXPECT_NEAR(FireBulletAt(0)->position.x, 10.0f, 1e-4f);
  w.EndEffect(h);
  UpdateFireBullets(1.0f);  // linger 2 -> 1
  UpdateFireBullets(1.0f);  // 1 -> 0
  ASSERT_EQ(FireBulletCount(), 1);
  EXPECT_EQ(FireBulletAt(0)->noMoreDrops, 1);
  UpdateFireBullets(1.0f);  // dead and removed
  EXPECT_EQ(FireBulletCount(), 0);
  ASSERT_FALSE(w.detached.empty());
}

TEST(FireBulletTest, LifeTimeStopsTheEffectOnceAndFliesOn) {
  World w;
  FireBulletParam p = StraightParam();
  p.speed = 1.0f, p.lifeTime = 2.0f;
  const EffectHandle h = FireBullet(p);
  for (int32_t t = 0; t < 5; ++t) UpdateFireBullets(1.0f);
  EXPECT_EQ(w.stops, std::vector<EffectHandle>{h});
  EXPECT_EQ(FireBulletAt(0)->lifeTime, 0.0f);
  EXPECT_NEAR(FireBulletAt(0)->position.x, 5.0f, 1e-4f);
}

TEST(FireBulletTest, SerialsWrapToOneAfterTheLast) {
  World w;
  GetMonsterArea().bullets.nextSerial = kBulletSerialLast - 1;
  for (int32_t i = 0; i < 3; ++i) ASSERT_NE(FireBullet(StraightParam()), 0u);
  EXPECT_EQ(FireBulletAt(0)->serial, kBulletSerialLast - 1);
  EXPECT_EQ(FireBulletAt(1)->serial, kBulletSerialLast);
  EXPECT_EQ(FireBulletAt(2)->serial, 1u);
}

// Under AddressSanitizer a second free of the refused bullet fails this test.
TEST(FireBulletTest, PoolHoldsTwoHundredFiftySixAndRefusesTheNext) {
  World w;
  for (int32_t i = 0; i < 256; ++i) ASSERT_NE(FireBullet(StraightParam()), 0u) << i;
  EffectHandle refused = 1;
  const std::string out = CaptureStdout([&] { refused = FireBullet(StraightParam()); });
  EXPECT_EQ(refused, 0u);
  EXPECT_NE(out.find("yabeeee! CPUNEW Add(T*) OverNum 257.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FireBullet tarin.\n"), std::string::npos) << out;
  EXPECT_EQ(FireBulletCount(), 256);
  EXPECT_EQ(w.spawns.size(), 256u);  // the refused bullet spawned nothing
}

TEST(FireBulletTest, RefusedEffectRemovesTheBullet) {
  World w;
  w.refuseSpawns = true;
  EXPECT_EQ(FireBullet(StraightParam()), 0u);
  EXPECT_EQ(FireBulletCount(), 0);
  EXPECT_EQ(w.detached.size(), 1u);
}

TEST(FireBulletTest, NoSceneFiresNothing) {
  World w;
  w.context()->scene = nullptr;
  EXPECT_EQ(FireBullet(StraightParam()), 0u);
  EXPECT_EQ(FireBulletCount(), 0);
  EXPECT_TRUE(w.spawns.empty());
}

TEST(FireBulletTest, SpawnCarriesTheAttackAndScales) {
  World w;
  FireBulletParam p = StraightParam();
  p.owner = w.AddChar(4, {});
  p.damage0 = 11.0f, p.damage1 = 12.0f, p.damage2 = 13, p.damage3 = 14, p.damage4 = 15;
  p.scaleX = 0.001f, p.scaleY = 2.0f, p.extraValue = 7.0f, p.parent = 99, p.side = 14;
  p.effectVectors[1] = Vec4{1, 2, 3, 4};
  ASSERT_NE(FireBullet(p), 0u);
  ASSERT_EQ(w.spawns.size(), 1u);
  const bulletworld::Spawn& s = w.spawns[0];
  const CFireBullet* b = FireBulletAt(0);
  EXPECT_EQ(s.desc.owner, p.owner);
  EXPECT_EQ(s.desc.effectId, 100);
  EXPECT_EQ(s.desc.side, 14);
  EXPECT_EQ(s.desc.copied[2], 11.0f);
  EXPECT_EQ(s.desc.copied[1], 12.0f);
  EXPECT_EQ(s.desc.reactionExtra, 13u);
  EXPECT_EQ(s.desc.reactionBits, 14u);
  EXPECT_EQ(s.desc.attackFlags, 15u);
  EXPECT_EQ(s.desc.sizeOverride, 7.0f);
  EXPECT_EQ(s.desc.copiedVectors[1].z, 3.0f);
  EXPECT_EQ(s.desc.followMatrix, &b->world);
  EXPECT_EQ(s.scale, 1.0f);  // below 0.01
  EXPECT_EQ(s.timeScale, 2.0f);
  EXPECT_EQ(s.parent, 99u);
  // An owner of a non-zero kind lends its own time scale.
  EXPECT_EQ(b->timeSource, &p.owner->m_stepTime);
}

TEST(FireBulletTest, PartyTargetFollowsItsSlot) {
  World w;
  CCharMgr* first = w.AddChar(1, {0, 10, 0, 0});
  CCharMgr* second = w.AddChar(1, {0, -10, 0, 0});
  w.SetPartyMember(0, 3, first);
  FireBulletParam p = StraightParam();
  p.target = first;
  p.homingTurn = 90.0f, p.homingInterval = 1.0f;
  ASSERT_NE(FireBullet(p), 0u);
  EXPECT_EQ(FireBulletAt(0)->partySlot, 0);
  w.SetPartyMember(0, 4, second);
  UpdateFireBullets(1.0f);
  EXPECT_EQ(FireBulletAt(0)->target, second);
  EXPECT_NEAR(FireBulletAt(0)->direction.y, -1.0f, 1e-3f);
  w.scene()->save.partyOrder.member[0] = -1;
  UpdateFireBullets(1.0f);
  EXPECT_EQ(FireBulletAt(0)->partySlot, -1);
  EXPECT_EQ(FireBulletAt(0)->target, second);
}

TEST(FireBulletTest, ForgottenOwnerDiesAndForgottenTargetIsDropped) {
  World w;
  CCharMgr* owner = w.AddChar(4, {});
  CCharMgr* target = w.AddChar(1, {0, 10, 0, 0});
  owner->m_stepTime = 0.5f;
  FireBulletParam mine = StraightParam();
  mine.owner = owner;
  FireBulletParam aimed = StraightParam();
  aimed.target = target;
  ASSERT_NE(FireBullet(mine), 0u);
  ASSERT_NE(FireBullet(aimed), 0u);
  // The removal hook of the characters reaches the bullets once installed.
  Installed installed;
  GetCharaArea().detach.bullets(owner);
  FireBulletsForgetObject(target);
  const CFireBullet* b = FireBulletAt(0);
  EXPECT_EQ(b->dead, 1);
  EXPECT_EQ(b->timeSource, nullptr);
  EXPECT_EQ(b->timeFallback, 0.5f);
  EXPECT_EQ(FireBulletAt(1)->target, nullptr);
  EXPECT_EQ(FireBulletAt(1)->dead, 0);
  UpdateFireBullets(1.0f);
  ASSERT_EQ(FireBulletCount(), 1);
  EXPECT_EQ(FireBulletAt(0)->serial, 2u);
}

TEST(FireBulletTest, DropsGroundAndTrailEffectsEachInterval) {
  World w;
  w.AddPlane(Vec4{0, 0, 1, 0}, -3.0f);  // the ground at z = -3
  FireBulletParam p = StraightParam();
  p.speed = 1.0f;
  p.groundEffectId = 200, p.groundInterval = 2;
  p.trailEffectId = 300, p.trailInterval = 3;
  ASSERT_NE(FireBullet(p), 0u);
  for (int32_t t = 0; t < 6; ++t) UpdateFireBullets(1.0f);
  std::vector<int32_t> ids;
  for (const bulletworld::Spawn& s : w.spawns) ids.push_back(s.desc.effectId);
  EXPECT_EQ(ids, (std::vector<int32_t>{100, 200, 300, 200, 200, 300}));
  EXPECT_NEAR(w.spawns[1].at.z, -3.0f, 1e-4f);
  EXPECT_NEAR(w.spawns[1].at.x, 2.0f, 1e-4f);
  EXPECT_EQ(w.spawns[1].desc.reactionExtra, 4u);
  EXPECT_NEAR(w.spawns[2].at.x, 3.0f, 1e-4f);
}

TEST(FireBulletTest, MotionScriptRequestBecomesABullet) {
  World w;
  Installed installed;
  CCharMgr* owner = w.AddChar(4, {});
  BulletRequest r{};
  r.position = Vec4{1, 2, 3, 0};
  r.direction = Vec4{0, 2, 0, 0};
  r.owner = owner;
  r.chasePoint = Vec4{5, 5, 5, 1};
  r.chasePointSet = 1;
  r.params.effectId = 42;
  r.params.speed = 3.0f;
  r.params.spin = 90.0f;
  r.params.chaseTurn = 180.0f;
  r.params.reflectStep = 0.5f;
  r.params.dropA = 7, r.params.dropB = 8, r.params.dropC = -1;
  r.params.fixedValue = -1.0f;
  r.params.flags = 0x11;
  r.targetKindMask = 14;
  r.effectValues[5] = 6.0f;
  GetCharaArea().workHooks.fireBullet(&r);
  ASSERT_EQ(FireBulletCount(), 1);
  const CFireBullet* b = FireBulletAt(0);
  EXPECT_EQ(b->effectId, 42);
  EXPECT_EQ(b->position.z, 3.0f);
  EXPECT_NEAR(b->direction.y, 1.0f, 1e-6f);
  EXPECT_EQ(b->speed, 3.0f);
  EXPECT_NEAR(b->spinRate, 90.0f * kDeg, 1e-6f);
  EXPECT_NEAR(b->homingTurn, kPi, 1e-5f);
  EXPECT_EQ(b->bounceRadius, 0.5f);
  EXPECT_EQ(b->targetIsPoint, 1);
  EXPECT_EQ(b->targetPoint.x, 5.0f);
  EXPECT_EQ(b->groundEffectId, 7);
  EXPECT_EQ(b->groundInterval, 8);
  EXPECT_EQ(b->trailEffectId, -1);
  EXPECT_EQ(b->flags, 0x11u);
  EXPECT_EQ(b->side, 14);
  EXPECT_EQ(b->effectVectors[1].y, 6.0f);
  EXPECT_EQ(b->extraValue, -1.0f);
  // The scene tick steps the bullets: speed 3 for 2 units of time.
  SceneTickCall(kTickUpdateFireBullets, w.scene(), 2.0f);
  const Vec4 moved{b->position.x - 1.0f, b->position.y - 2.0f, b->position.z - 3.0f, 0.0f};
  EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z), 6.0f, 1e-3f);
}

// Shooters fire from job threads while the tick steps the bullets and the effect system walks
// the pool under the list lock.
TEST(FireBulletTest, FiringFromThreadsWhileUpdatingAndWalking) {
  World w;
  CCharMgr* target = w.AddChar(1, {0, 10, 0, 0});
  std::atomic<bool> done{false};
  std::vector<std::thread> shooters;
  for (int32_t k = 0; k < 4; ++k) {
    shooters.emplace_back([&, k] {
      for (int32_t i = 0; i < 60; ++i) {
        FireBulletParam p = StraightParam();
        p.speed = 0.5f + static_cast<float>(k);
        p.target = target;
        p.homingTurn = 5.0f, p.homingInterval = 1.0f;
        p.lifeTime = 3.0f;
        FireBullet(p);
      }
    });
  }
  std::thread walker([&] {
    while (!done.load()) {
      SysLock* lock = LockFireBullets();
      float sum = 0.0f;
      for (int32_t i = 0; i < FireBulletCount(); ++i) sum += FireBulletAt(i)->position.x;
      SysLockLeave(lock);
      (void)sum;
    }
  });
  for (int32_t t = 0; t < 40; ++t) {
    UpdateFireBullets(1.0f);
    if (t % 4 == 0) {
      SysLock* lock = LockFireBullets();
      if (FireBulletCount() > 0) w.EndEffect(FireBulletAt(0)->effect);
      SysLockLeave(lock);
    }
  }
  for (std::thread& s : shooters) s.join();
  done = true;
  walker.join();
  EXPECT_LE(FireBulletCount(), 240);
  EXPECT_GT(FireBulletCount(), 0);
}

}  // namespace
}  // namespace fire_bullet_test
