// The bullets' tick: 256 bullets that home on a character every tick and bounce inside four
// walls (a sphere test per sub-step of half their speed), against 256 straight ones, in the
// test world of planes and a fake effect system.
#include <benchmark/benchmark.h>

#include "monster/fire_bullet.h"
#include "support/bullet_world.h"

namespace {

constexpr int32_t kBullets = 256;

void Walls(bulletworld::World& w) {
  w.AddPlane(Vec4{1.0f, 0.0f, 0.0f, 0.0f}, -20.0f);   // x > -20
  w.AddPlane(Vec4{-1.0f, 0.0f, 0.0f, 0.0f}, -20.0f);  // x < 20
  w.AddPlane(Vec4{0.0f, 1.0f, 0.0f, 0.0f}, -20.0f);
  w.AddPlane(Vec4{0.0f, -1.0f, 0.0f, 0.0f}, -20.0f);
}

Vec4 Spread(int32_t i) {
  const float a = static_cast<float>(i) * 0.0245437f;  // a full turn over the bullets
  return Vec4{std::cos(a), std::sin(a), 0.0f, 0.0f};
}

void BM_StraightBullets(benchmark::State& state) {
  bulletworld::World w;
  Walls(w);
  for (int32_t i = 0; i < kBullets; ++i) {
    FireBulletParam p = bulletworld::StraightParam();
    p.direction = Spread(i);
    p.speed = 0.001f;
    FireBullet(p);
  }
  for (auto _ : state) UpdateFireBullets(1.0f);
  state.SetItemsProcessed(state.iterations() * kBullets);
}
BENCHMARK(BM_StraightBullets);

void BM_HomingBouncingBullets(benchmark::State& state) {
  bulletworld::World w;
  Walls(w);
  CCharMgr* target = w.AddChar(1, Vec4{3.0f, 2.0f, 0.0f, 0.0f});
  for (int32_t i = 0; i < kBullets; ++i) {
    FireBulletParam p = bulletworld::StraightParam();
    p.direction = Spread(i);
    p.position = Vec4{-10.0f + static_cast<float>(i % 20), -10.0f + static_cast<float>(i / 20), 0.0f, 0.0f};
    p.speed = 1.0f;
    p.target = target;
    p.homingTurn = 20.0f, p.homingInterval = 1.0f;
    p.bounceRadius = 0.5f, p.bounceFactor = 1.0f, p.contactNormal = 1, p.flags = 0x10;
    FireBullet(p);
  }
  for (auto _ : state) UpdateFireBullets(1.0f);
  state.SetItemsProcessed(state.iterations() * kBullets);
}
BENCHMARK(BM_HomingBouncingBullets);

}  // namespace

BENCHMARK_MAIN();
