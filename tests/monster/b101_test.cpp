#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/char_flags.h"
#include "support/b101_world.h"

namespace b101_test {
namespace {

using b101world::P;
using b101world::World;
using BOSS_B101::CMonsB101;

// Where a ray from (sx, sy) along (vx, vy) (length 50) leaves the square |x - cx|, |y - cy| <= h.
Vec4 ExpectedEnd(float sx, float sy, float vx, float vy, float cx, float cy, float h) {
  float t = 1.0f;
  if (vx > 1e-6f) t = std::fmin(t, (cx + h - sx) / vx);
  if (vx < -1e-6f) t = std::fmin(t, (cx - h - sx) / vx);
  if (vy > 1e-6f) t = std::fmin(t, (cy + h - sy) / vy);
  if (vy < -1e-6f) t = std::fmin(t, (cy - h - sy) / vy);
  return P(sx + vx * t, sy + vy * t, 0.0f);
}

TEST(B101, ArenaCentreIsTheMeanOfThe36RayEnds) {
  struct Case {
    const char* name;
    bool room;
    float bx, by;
  };
  const Case cases[] = {
      {"no walls: the rays end in a circle round the boss", false, 4.0f, -3.0f},
      {"centred in a square room", true, 0.0f, 0.0f},
      {"off centre in a square room", true, 6.0f, -4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    if (c.room) w.AddRoom(0.0f, 0.0f, 12.0f);
    CMonsB101* b = w.AddBoss(P(c.bx, c.by, 1.0f));
    b->FindArenaCentre();
    float ex = 0.0f, ey = 0.0f;
    const float step = 10.0f * 0.0174533f;
    for (int32_t i = 1; i <= 36; ++i) {
      const float a = step * static_cast<float>(i);
      const float vx = 50.0f * std::sin(a), vy = -50.0f * std::cos(a);
      const Vec4 e = c.room ? ExpectedEnd(c.bx, c.by, vx, vy, 0.0f, 0.0f, 12.0f) : P(c.bx + vx, c.by + vy, 0.0f);
      ex += e.x / 36.0f, ey += e.y / 36.0f;
    }
    EXPECT_NEAR(b->m_arenaCentre.x, ex, 0.02f);
    EXPECT_NEAR(b->m_arenaCentre.y, ey, 0.02f);
    EXPECT_NEAR(b->m_arenaCentre.z, 3.0f, 1e-4f);  // the ray height: 2 above the boss
    if (!c.room) {
      EXPECT_NEAR(b->m_arenaCentre.x, c.bx, 1e-3f);
      EXPECT_NEAR(b->m_arenaCentre.y, c.by, 1e-3f);
    }
    if (c.room && c.bx != 0.0f) {
      // Pulled from the boss toward the room's middle, but not all the way.
      EXPECT_LT(std::fabs(b->m_arenaCentre.x), std::fabs(c.bx));
      EXPECT_GT(b->m_arenaCentre.x, 0.0f);
    }
  }
}

// One frame of the boss's own work after the monster update.
void Frame(CMonsB101* b) { b->FrameStep(); }

int32_t ActiveShards(const CMonsB101* b) {
  int32_t n = 0;
  for (const B101Shard& s : b->m_shards.shards) n += s.active;
  return n;
}

TEST(B101, SignalsSwitchTheStateAndTheFadeReleasesAndRecallsTheShards) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  b->m_actionsSinceChange = 5;
  EXPECT_FLOAT_EQ(b->GetFadeAlpha(), 1.0f);

  b->m_motionSignal = 10;
  Frame(b);
  EXPECT_EQ(b->m_hidden, 1);
  EXPECT_EQ(b->m_motionSignal, 11);
  EXPECT_EQ(b->m_ms.actWords[3], 1);
  EXPECT_EQ(b->m_actionsSinceChange, 0);
  EXPECT_EQ(b->m_shards.attackMode, 0);
  EXPECT_EQ(ActiveShards(b), 0);  // the fade starts on the next frame

  // Frame 2: opacity 0.9 has passed 0.95, so the shards are out.
  Frame(b);
  EXPECT_NEAR(b->m_opacity, 0.9f, 1e-5f);
  // All 150 went out; those whose delay ran out at once attacked (no effect lives here, so
  // they dropped out again).
  EXPECT_EQ(ActiveShards(b) + static_cast<int32_t>(w.rec.effects.size()), kB101ShardCount);
  EXPECT_GT(ActiveShards(b), 100);
  EXPECT_EQ(b->m_flags & 0x10000u, 0u);
  // Frames 3-7: below 0.5 the faded state bit is set.
  for (int32_t i = 0; i < 5; ++i) Frame(b);
  EXPECT_NEAR(b->m_opacity, 0.4f, 1e-5f);
  EXPECT_NE(b->m_flags & 0x10000u, 0u);
  EXPECT_NEAR(b->GetFadeAlpha(), 0.4f, 1e-5f);
  for (int32_t i = 0; i < 10; ++i) Frame(b);
  EXPECT_EQ(b->m_opacity, 0.0f);  // never below 0

  // Some shards have attacked by now (each spawns effect 100000 once its delay ends).
  const size_t spawnedBefore = w.rec.effects.size();
  EXPECT_GT(spawnedBefore, 0u);
  for (int32_t e : w.rec.effects) EXPECT_EQ(e, 100000);

  b->m_motionSignal = 20;
  b->m_actionsSinceChange = 4;
  Frame(b);
  EXPECT_EQ(b->m_hidden, 0);
  EXPECT_EQ(b->m_motionSignal, 21);
  EXPECT_EQ(b->m_ms.actWords[3], 0);
  EXPECT_EQ(b->m_actionsSinceChange, 0);
  EXPECT_EQ(b->m_shards.attackMode, 1);
  // Rising again: at 0.2 the remaining shards get fresh delays of up to 30 frames.
  Frame(b);
  Frame(b);
  EXPECT_NEAR(b->m_opacity, 0.2f, 1e-5f);
  for (const B101Shard& s : b->m_shards.shards) {
    if (!s.active) continue;
    EXPECT_GT(s.attackDelay, 0.0f);
    EXPECT_LE(s.attackDelay, 30.1f);
  }
  for (int32_t i = 0; i < 10; ++i) Frame(b);
  EXPECT_EQ(b->m_opacity, 1.0f);
  EXPECT_EQ(b->m_flags & 0x10000u, 0u);
  // Other signal values are left alone.
  b->m_motionSignal = 50;
  Frame(b);
  EXPECT_EQ(b->m_motionSignal, 50);
  EXPECT_EQ(b->m_hidden, 0);
}

TEST(B101, DyingHiddenForcesTheFormedState) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  b->m_motionSignal = 10;
  for (int32_t i = 0; i < 4; ++i) Frame(b);
  ASSERT_EQ(b->m_hidden, 1);
  const float faded = b->m_opacity;
  b->m_baseHp = 0.0f;
  Frame(b);
  EXPECT_EQ(b->m_hidden, 0);
  EXPECT_EQ(b->m_motionSignal, 21);
  EXPECT_EQ(b->m_ms.actWords[3], 0);
  // This frame still faded (the state changed at its end); the next one rises.
  EXPECT_NEAR(b->m_opacity, faded - 0.1f, 1e-5f);
  Frame(b);
  EXPECT_NEAR(b->m_opacity, faded, 1e-5f);
  // A dead formed boss stays formed.
  Frame(b);
  EXPECT_EQ(b->m_hidden, 0);
  EXPECT_EQ(b->m_motionSignal, 21);
}

TEST(B101, OpacityShowsOnlyWhileTheAiRuns) {
  World w;
  CMonsB101* b = w.AddBoss(P(0, 0, 0));
  b->m_opacity = 0.3f;
  EXPECT_FLOAT_EQ(b->GetFadeAlpha(), 0.3f);
  b->m_mon.aiStarted = 0;
  EXPECT_FLOAT_EQ(b->GetFadeAlpha(), 1.0f);
}

}  // namespace
}  // namespace b101_test
