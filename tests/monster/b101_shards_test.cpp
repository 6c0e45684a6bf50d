#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "monster/b101_shards.h"
#include "support/b101_world.h"

namespace b101_shards_test {
namespace {

using b101world::P;
using b101world::World;
using BOSS_B101::CMonsB101;

float Dist(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST(B101Shards, WithoutCollisionNodesTheyFillABallAboveTheBoss) {
  struct Case {
    const char* name;
    bool model;  // a model root without collision nodes, or none at all
    Vec4 move;   // the boss's movement this frame
    Vec4 inherited;
  };
  const Case cases[] = {
      {"no model, standing", false, P(0, 0, 0), P(0, 0, 0)},
      {"model without collision nodes, short step kept", true, P(0.3f, 0, 0), P(0.3f, 0, 0)},
      {"a long step counts as its unit vector", false, P(0, 4, 0), P(0, 1, 0)},
      {"a tiny step counts as nothing", true, P(0.0005f, 0, 0), P(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    CMonsB101* b = w.AddBoss(P(10, -5, 2), 0.7f);
    if (c.model) w.GiveModel(b, {});
    b->m_frameMove = c.move;
    B101SpawnShards(b, &b->m_shards);
    const Vec4 centre = P(10, -5, 7);
    float farthest = 0.0f;
    for (const B101Shard& s : b->m_shards.shards) {
      ASSERT_EQ(s.active, 1);
      EXPECT_EQ(s.anchor, nullptr);
      const float r = Dist(s.pos, centre);
      farthest = std::fmax(farthest, r);
      EXPECT_LE(r, 5.0f + 1e-4f);
      EXPECT_NEAR(std::sqrt(s.goalOffset.x * s.goalOffset.x + s.goalOffset.y * s.goalOffset.y +
                            s.goalOffset.z * s.goalOffset.z),
                  r, 1e-4f);
      EXPECT_GE(s.speedFactor, 0.25f);
      EXPECT_LE(s.speedFactor, 1.0f);
      EXPECT_GE(s.attackDelay, 0.1f);
      EXPECT_LE(s.attackDelay, 15.1f);
      EXPECT_FLOAT_EQ(s.yaw, 0.7f);
      EXPECT_EQ(s.effect, 0u);
      // Launched outward at 0.1 plus the boss's movement.
      const Vec4 out = P((s.vel.x - c.inherited.x) / 0.1f, (s.vel.y - c.inherited.y) / 0.1f,
                         (s.vel.z - c.inherited.z) / 0.1f);
      if (r > 0.01f) {
        EXPECT_NEAR(Dist(out, P(0, 0, 0)), 1.0f, 1e-3f);
        EXPECT_NEAR(out.x * (s.pos.x - centre.x) + out.y * (s.pos.y - centre.y) + out.z * (s.pos.z - centre.z), r,
                    2e-3f);
      }
      EXPECT_EQ(s.facing.x, s.vel.x);
    }
    EXPECT_GT(farthest, 4.0f);  // the ball is filled out, not a point
  }
}

TEST(B101Shards, AnchorsAreTheCollisionNodesWithABoxInPlay) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  // A node without a box and one parked far away are never taken.
  w.GiveModel(b, {{P(3, 4, 5), 0.5f}, {P(-3, 0, 1), 0.0f}, {P(10000, 0, 0), 0.5f}, {P(0, -2, 6), 1.0f}});
  CNode* a = b->m_model->m_collnodes[0];
  CNode* d = b->m_model->m_collnodes[3];
  B101SpawnShards(b, &b->m_shards);
  int32_t onA = 0, onD = 0;
  for (const B101Shard& s : b->m_shards.shards) {
    ASSERT_TRUE(s.anchor == a || s.anchor == d);
    (s.anchor == a ? onA : onD)++;
    for (float v : {s.goalOffset.x, s.goalOffset.y, s.goalOffset.z}) {
      EXPECT_GE(v, -1.0f);
      EXPECT_LE(v, 1.0f);
    }
    const float* m = s.anchor->m_worldmatrix.m;
    EXPECT_NEAR(s.pos.x, m[12] + s.goalOffset.x, 1e-5f);  // yaw 0: the offset unturned
    EXPECT_NEAR(s.pos.z, m[14] + s.goalOffset.z, 1e-5f);
    EXPECT_GE(s.speedFactor, 0.05f);
    EXPECT_LE(s.speedFactor, 1.0f);
  }
  EXPECT_GT(onA, 0);
  EXPECT_GT(onD, 0);
}

// Flight, matrices and attacks of one frame, as the boss runs them.
void Step(CMonsB101* b) {
  B101ShardFlight(b, &b->m_shards, 0, false);
  B101ShardMatrices(&b->m_shards);
  B101ShardAttacks(b, &b->m_shards);
}

TEST(B101Shards, WaitingShardsStayOnTheirGoalsWhileTheBossMoves) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0), 0.3f);
  B101SpawnShards(b, &b->m_shards);
  int32_t checked = 0;
  for (int32_t frame = 0; frame < 20; ++frame) {
    // The boss walks and turns.
    const Vec4 p = P(0.4f * static_cast<float>(frame + 1), 0.1f * static_cast<float>(frame + 1), 0);
    b->m_frameMove = P(0.4f, 0.1f, 0);
    b->SetPosV(&p);
    b->m_yaw += 0.05f;
    const B101ShardState before = b->m_shards;
    Step(b);
    for (int32_t i = 0; i < kB101ShardCount; ++i) {
      const B101Shard& s = b->m_shards.shards[i];
      if (!before.shards[i].active) {
        // Inactive shards are skipped by every step.
        EXPECT_EQ(std::memcmp(&s, &before.shards[i], sizeof s), 0);
        continue;
      }
      if (s.attackDelay > 0.0f) {
        const Vec4 g = B101ShardGoal(b, s, false);
        EXPECT_EQ(s.pos.x, g.x);
        EXPECT_EQ(s.pos.y, g.y);
        EXPECT_EQ(s.pos.z, g.z);
        EXPECT_EQ(s.matrix.m[12], g.x);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500);
  // Every delay (at most 15.1) has run out: each shard attacked once and, with no effect alive,
  // dropped out.
  int32_t active = 0;
  for (const B101Shard& s : b->m_shards.shards) active += s.active;
  EXPECT_EQ(active, 0);
  EXPECT_EQ(w.rec.effects.size(), static_cast<size_t>(kB101ShardCount));
}

TEST(B101Shards, ARunningAttackHidesTheMarkerUntilItsEffectEnds) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  static int32_t alive = 1;  // test-only: what the effect state answers
  GetMonsterArea().services.spawnAttackEffect = [](const AttackEffectDesc* d) -> uint64_t {
    monworld::World::Current()->rec.effects.push_back(d->effectId);
    EXPECT_EQ(d->side, 3);
    EXPECT_FLOAT_EQ(d->sizeOverride, 0.06666667f);
    EXPECT_NE(d->followMatrix, nullptr);
    return 77;
  };
  GetMonsterArea().bullets.hooks.effectState = [](EffectHandle h) { return h == 77 ? alive : 0; };
  B101SpawnShards(b, &b->m_shards);
  for (B101Shard& s : b->m_shards.shards) s.attackDelay = 2.0f;
  b->m_work.field95 = 3;
  Step(b);
  EXPECT_EQ(b->m_work.field95, 3);  // still waiting
  Step(b);
  EXPECT_EQ(w.rec.effects.size(), static_cast<size_t>(kB101ShardCount));
  EXPECT_EQ(b->m_work.field95, 0);
  for (const B101Shard& s : b->m_shards.shards) {
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.effect, 77u);
  }
  alive = 0;
  Step(b);
  for (const B101Shard& s : b->m_shards.shards) {
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.effect, 0u);
  }
  EXPECT_EQ(w.rec.effects.size(), static_cast<size_t>(kB101ShardCount));  // no second attack
  alive = 1;
}

TEST(B101Shards, RegroupTurnsIdleShardsTowardTheirGoalsNeverDown) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  B101SpawnShards(b, &b->m_shards);
  B101Shard& idle = b->m_shards.shards[0];
  B101Shard& waiting = b->m_shards.shards[1];
  idle.attackDelay = 0.0f;
  idle.pos = P(0, 0, 20);  // far above its goal
  waiting.attackDelay = 5.0f;
  const Vec4 waitingVel = waiting.vel;
  B101RegroupShards(b, &b->m_shards);
  const Vec4 g = B101ShardGoal(b, idle, false);
  const float len = Dist(g, idle.pos);
  EXPECT_NEAR(idle.vel.x, (g.x - idle.pos.x) / len, 1e-5f);
  EXPECT_NEAR(idle.vel.y, (g.y - idle.pos.y) / len, 1e-5f);
  EXPECT_NEAR(idle.vel.z, std::fabs(g.z - idle.pos.z) / len, 1e-5f);
  EXPECT_GT(idle.vel.z, 0.0f);
  EXPECT_EQ(idle.facing.z, idle.vel.z);
  EXPECT_EQ(waiting.vel.x, waitingVel.x);  // a shard still waiting keeps its flight
}

}  // namespace
}  // namespace b101_shards_test
