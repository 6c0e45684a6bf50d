// The ambient particle field: the emission chance, parameter transitions and the fade-out, rain
// splashes on a flat floor, the camera-facing quads of the batch and the pool's limit.
#include "fieldobj/ambient_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "field/field_area.h"
#include "field/particles3d.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "hal/crt_rand.h"
#include "support/capture.h"
#include "support/map_world.h"

namespace ambient_test {
namespace {

struct Block {
  float v[kAmbientParamCount] = {};
  Block(float interval, Vec4 velocity = {}) {
    v[kAmbInterval] = interval;
    v[kAmbSize] = 1.0f;
    v[kAmbStretch] = 1.0f;
    v[kAmbVelocity] = velocity.x, v[kAmbVelocity + 1] = velocity.y, v[kAmbVelocity + 2] = velocity.z;
  }
};

struct Rig {
  mapworld::World map;
  Vec4 eye{0, -10, 1, 0}, target{0, 0, 1, 0};  // level: the emission centre stays at height 1
  Rig() {
    ResetFieldObjArea();
    if (!GamePool(kPoolPSystem).items) CreateGamePool(kPoolPSystem);
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 300, 0));
    hal::CrtSrand(3);
  }
  ~Rig() {
    StopAmbientParticles();
    ResetFieldObjArea();
  }
  void Update(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) UpdateAmbientParticles(nullptr, 1.0f, eye, target);
  }
  static int32_t CountKind(int32_t kind) {
    int32_t n = 0;
    for (int32_t i = 0; i < AmbientParticleCount(); ++i) n += AmbientParticleAt(i)->kind == kind;
    return n;
  }
};

// Interval 1 at step 1 emits one particle a frame; interval 2 one every two frames on average,
// the chance rising with the square of the waiting time.
TEST(AmbientParticles, EmissionFollowsTheInterval) {
  Rig r;
  SetAmbientParticles(2, Block(1.0f).v);
  r.Update(10);
  EXPECT_EQ(AmbientParticleCount(), 10);
  SetAmbientParticles(2, Block(2.0f).v);
  EXPECT_EQ(AmbientParticleCount(), 0);  // a new field replaces the old one
  r.Update(400);
  EXPECT_NEAR(AmbientParticleCount(), 200, 4);
  // The interval is never below 0.3 when set.
  SetAmbientParticles(3, Block(0.0f).v);
  float now[kAmbientParamCount], next[kAmbientParamCount];
  GetAmbientParticleParams(now, next);
  EXPECT_FLOAT_EQ(now[kAmbInterval], 0.3f);
}

// A change over 10 frames is interpolated and reported with its frames left; spins are kept in
// radians; a fade-out thins the emission and ends the field when it is over.
TEST(AmbientParticles, TransitionsAndFadeOut) {
  Rig r;
  Block start(1.0f);
  start.v[kAmbSpinRate] = 90.0f;
  SetAmbientParticles(2, start.v);
  Block to = start;
  to.v[kAmbSize] = 3.0f;
  ChangeAmbientParticles(10, to.v);
  r.Update(5);
  float now[kAmbientParamCount], next[kAmbientParamCount];
  EXPECT_EQ(GetAmbientParticleParams(now, next), 5);
  EXPECT_FLOAT_EQ(now[kAmbSize], 2.0f);
  EXPECT_FLOAT_EQ(next[kAmbSize], 3.0f);
  EXPECT_NEAR(now[kAmbSpinRate], kPi / 2.0f, 1e-4f);
  r.Update(6);
  EXPECT_EQ(GetAmbientParticleParams(now, next), 0);
  EXPECT_FLOAT_EQ(now[kAmbSize], 3.0f);
  // At once.
  ChangeAmbientParticles(0, start.v);
  GetAmbientParticleParams(now, next);
  EXPECT_FLOAT_EQ(now[kAmbSize], 1.0f);

  FadeOutAmbientParticles(30);
  int32_t early = AmbientParticleCount();
  r.Update(10);
  early = AmbientParticleCount() - early;
  int32_t late = AmbientParticleCount();
  r.Update(10);
  late = AmbientParticleCount() - late;
  EXPECT_LT(late, early);
  r.Update(10);
  EXPECT_NE(GetFieldObjArea().ambient.kind, 0);
  r.Update(1);
  EXPECT_EQ(GetFieldObjArea().ambient.kind, 0);
  EXPECT_EQ(AmbientParticleCount(), 0);
  // Frames 0 or less stop at once.
  SetAmbientParticles(2, start.v);
  r.Update(3);
  FadeOutAmbientParticles(0);
  EXPECT_EQ(AmbientParticleCount(), 0);
}

// Rain brings three splash rings that lie 0.1 above the floor below them; splashes over no
// ground are removed at the next removal pass.
TEST(AmbientParticles, RainSplashesLandOnTheGround) {
  Rig r;
  SetAmbientParticles(1, Block(100.0f, Vec4{0, 0, -1, 0}).v);
  EmitAmbientParticle(nullptr, r.target, r.eye, 1);
  ASSERT_EQ(Rig::CountKind(1), 1);
  ASSERT_EQ(Rig::CountKind(4), 3);
  for (int32_t i = 0; i < AmbientParticleCount(); ++i) {
    const AmbientParticle* p = AmbientParticleAt(i);
    if (p->kind != 4) continue;
    EXPECT_NEAR(p->position.z, 0.1f, 1e-4f);
    EXPECT_NEAR(p->wander.w, 0.0f, 1e-4f);  // a level floor: no tilt
  }
  const Vec4 far{5000, 0, 1, 0}, farEye{5000, -10, 1, 0};
  EmitAmbientParticle(nullptr, far, farEye, 4);
  ASSERT_EQ(Rig::CountKind(4), 4);
  EXPECT_EQ(AmbientParticleAt(AmbientParticleCount() - 1)->position.x, kAmbientNoGroundX);
  RemoveExpiredParticles();
  EXPECT_EQ(Rig::CountKind(4), 3);
}

// Every snow quad of the batch faces the camera: its corners lie in the plane across the view
// axis through the particle, one unit out at size 1; alpha follows the fade-in.
TEST(AmbientParticles, BatchHoldsCameraFacingQuads) {
  Rig r;
  r.eye = Vec4{-8, -6, 7, 0};
  SetAmbientParticles(2, Block(1.0f).v);
  r.Update(4);
  RemoveExpiredParticles();
  BatchAmbientParticles();
  const AmbientField& f = GetFieldObjArea().ambient;
  ASSERT_EQ(f.counts[2], 6 * AmbientParticleCount());
  Vec4 n{r.eye.x - r.target.x, r.eye.y - r.target.y, r.eye.z - r.target.z, 0};
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n.x /= len, n.y /= len, n.z /= len;
  for (int32_t i = 0; i < AmbientParticleCount(); ++i) {
    const AmbientParticle* p = AmbientParticleAt(i);
    for (const AmbientVertex& v : p->vertices) {
      const float dx = v.x - p->position.x, dy = v.y - p->position.y, dz = v.z - p->position.z;
      EXPECT_NEAR(dx * n.x + dy * n.y + dz * n.z, 0.0f, 1e-4f);
      EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 2.0f, 1e-3f);
      EXPECT_EQ(v.rgba >> 24, static_cast<uint32_t>(p->age / p->fadeInEnd * 255.0f));
    }
  }
  const AmbientVertex* batch = f.buffer.data() + f.firsts[2];
  const AmbientParticle* first = AmbientParticleAt(0);
  EXPECT_EQ(batch[0].x, first->vertices[0].x);
  EXPECT_EQ(batch[5].x, first->vertices[3].x);
  EXPECT_EQ(batch[5].u, 1.0f);
}

// At 512 particles further emissions add nothing and log nothing.
TEST(AmbientParticles, FullPoolEmitsNothingQuietly) {
  Rig r;
  SetAmbientParticles(2, Block(1.0f).v);
  for (int32_t i = 0; i < kAmbientParticleCapacity; ++i) EmitAmbientParticle(nullptr, r.target, r.eye, 2);
  ASSERT_EQ(AmbientParticleCount(), kAmbientParticleCapacity);
  const std::string out = CaptureStdout([&] {
    EmitAmbientParticle(nullptr, r.target, r.eye, 2);
    r.Update(1);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(AmbientParticleCount(), kAmbientParticleCapacity);
}

// The event commands reach the field through the hooks the install fills.
TEST(AmbientParticles, CommandHooksDriveTheField) {
  Rig r;
  AmbientParticlesInstall();
  const Particle3DHooks& h = GetFieldArea().particles3D;
  ASSERT_TRUE(h.start && h.fade && h.read && h.stop);
  Particle3DParams p{};
  p.interval = 1.0f;
  p.values[0] = 0.5f;
  p.angles[1] = 180.0f;
  h.start(3, &p);
  Particle3DParams now{}, next{};
  EXPECT_EQ(h.read(&now, &next), 0);
  EXPECT_FLOAT_EQ(now.values[0], 0.5f);
  EXPECT_NEAR(now.angles[1], kPi, 1e-4f);
  h.stop(0);
  EXPECT_EQ(GetFieldObjArea().ambient.kind, 0);
  GetFieldArea().particles3D = Particle3DHooks{};
}

}  // namespace
}  // namespace ambient_test
