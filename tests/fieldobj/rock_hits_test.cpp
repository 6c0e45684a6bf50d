// Effect hits on rocks: damage by the owner's distance, event-19 hits, attack keys and
// cooldowns, who may hit rocks at all, the shape kinds, and the HP gauges of hit rocks.
#include <gtest/gtest.h>

#include <vector>

#include "fieldobj/rock_field.h"
#include "fieldobj/rock_hits.h"
#include "game/game_context.h"
#include "support/rock_world.h"

namespace rock_hits_test {
namespace {

// One rock at the origin, breakable, in a placed field; the leader attacks.
struct Rig {
  rockworld::World w;
  CGim_RockMgrObj* field = nullptr;
  RockRecord* rock = nullptr;
  RockHitContext context;
  RockHitShape sphere{0, {0.0f, 0.0f, 2.0f, 1.0f}};
  Rig() {
    w.AddRock(w.AddSet(), "rock_01B", 0, 0, 0);
    field = w.PlaceField();
    rock = &field->m_rocks[0];
    context.instance = true;
    context.owner = w.leader;
    context.attackKey = 7;
    context.hitInterval = 10;
  }
  int32_t Hit(const RockHitShape& shape) { return RockEffectHitTest(&context, &shape, nullptr); }
  int32_t Hit() { return Hit(sphere); }
};

TEST(RockHits, DamageFallsWithTheOwnersDistance) {
  const struct {
    float distance, damage;
  } cases[] = {{0.0f, 1.0f}, {3.0f, 1.0f}, {4.5f, 0.5f}, {6.0f, 0.025f}, {20.0f, 0.025f}};
  for (const auto& c : cases) {
    Rig r;
    r.w.leader->SetPos(c.distance, 0, 0);
    r.rock->hp = 10.0f;
    EXPECT_EQ(r.Hit(), 2) << c.distance;
    EXPECT_NEAR(10.0f - r.rock->hp.load(), c.damage, 1e-6f) << c.distance;
    EXPECT_EQ(r.rock->gaugeTimer.load(), 150.0f);
    EXPECT_EQ(r.rock->hitFlash.load(), 1.0f);
    EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlayRequest), std::vector<int32_t>{1850});
  }
}

TEST(RockHits, AnEvent19HitTakesTheWholeHp) {
  {
    Rig r;
    const int32_t events[] = {5, 19};
    r.context.eventTypes = events;
    r.context.eventCount = 2;
    EXPECT_EQ(r.Hit(), 2);
    EXPECT_LT(r.rock->hp.load(), 1.0f);
    EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlayRequest), std::vector<int32_t>{1851});
  }
  // The walk stops at a type of 0: what follows it does not count.
  Rig s;
  const int32_t stopped[] = {5, 0, 19};
  s.context.eventTypes = stopped;
  s.context.eventCount = 3;
  EXPECT_EQ(s.Hit(), 2);
  EXPECT_EQ(s.rock->hp.load(), kRockIntactHp - 1.0f);
}

TEST(RockHits, TheSameKeyWaitsForItsCooldown) {
  Rig r;
  EXPECT_EQ(r.Hit(), 2);
  EXPECT_EQ(r.rock->hitCooldown.load(), 10.0f);
  EXPECT_EQ(r.Hit(), 0) << "same key inside its cooldown";
  r.context.attackKey = 8;
  r.context.hitInterval = 4;
  EXPECT_EQ(r.Hit(), 2) << "another key hits at once";
  EXPECT_EQ(r.rock->lastKey.load(), 7u) << "a shorter interval keeps the stored key";
  EXPECT_EQ(r.rock->hitCooldown.load(), 10.0f);
  r.context.attackKey = 7;
  for (int32_t i = 0; i < 10; ++i) r.field->Update(0, 0, 1);
  EXPECT_EQ(r.rock->hitCooldown.load(), 0.0f);
  EXPECT_EQ(r.Hit(), 2) << "after the cooldown";
  EXPECT_EQ(r.rock->hp.load(), kRockIntactHp - 3.0f);
}

TEST(RockHits, OnlyThePlayersOwnAttacksHitRocks) {
  CCharMgr monster;
  monster.m_kind = 4;
  struct Case {
    const char* what;
    void (*arrange)(Rig&, CCharMgr*);
  };
  const Case cases[] = {
      {"no instance", [](Rig& g, CCharMgr*) { g.context.instance = false; }},
      {"no owner", [](Rig& g, CCharMgr*) { g.context.owner = nullptr; }},
      {"a monster's attack", [](Rig& g, CCharMgr* m) { g.context.owner = m; }},
      {"flag 507", [](Rig& g, CCharMgr*) { g.w.w.context()->gameFlags[507] = 1; }},
      {"a point-sized shape", [](Rig& g, CCharMgr*) { g.sphere.v[3] = 0.0005f; }},
      {"a broken rock", [](Rig& g, CCharMgr*) { g.rock->Set(kRockBroken); }},
      {"a rock that is not breakable", [](Rig& g, CCharMgr*) { g.rock->Clear(kRockBreakable); }},
  };
  for (const Case& c : cases) {
    Rig g;
    c.arrange(g, &monster);
    EXPECT_EQ(g.Hit(), 0) << c.what;
    EXPECT_EQ(g.rock->hp.load(), kRockIntactHp) << c.what;
    EXPECT_EQ(g.rock->gaugeTimer.load(), 0.0f) << c.what;
  }
}

TEST(RockHits, ShapeKinds) {
  const struct {
    RockHitShape shape;
    bool hit;
    const char* what;
  } cases[] = {
      {{0, {0, 0, 5.5f, 2.0f}}, true, "sphere over the rock, the top within its radius"},
      {{0, {0, 0, 6.5f, 2.0f}}, false, "sphere over the rock, too high"},
      {{0, {5.0f, 0, 5.0f, 1.5f}}, true, "sphere at the rim"},
      {{0, {5.5f, 0, 5.5f, 1.5f}}, false, "sphere beyond the rim"},
      {{7, {5.5f, 0, 2.0f, 2.0f}}, true, "kind 7 is a sphere, beside the rock"},
      {{1, {5.0f, 0, 1.0f, 1.5f, 2.0f}}, true, "cylinder beside the rock"},
      {{1, {6.0f, 0, 1.0f, 1.5f, 2.0f}}, false, "cylinder too far"},
      {{2, {-6.0f, 0, 2.0f, 1.0f, 6.0f, 0, 2.0f}}, true, "capsule through the rock"},
      {{5, {-6.0f, 0, 9.0f, 1.0f, 6.0f, 0, 9.0f}}, false, "capsule over it"},
      {{3, {0, 0, 2.0f, 2.0f, 4.0f}}, false, "cone: no box test yet"},
  };
  for (const auto& c : cases) {
    Rig r;
    EXPECT_EQ(r.Hit(c.shape) == 2, c.hit) << c.what;
  }
}

struct Drawn {
  float x, y, fill, width;
};

TEST(RockHits, GaugesOfRecentlyHitRocksInFront) {
  rockworld::World w;
  CNode* set = w.AddSet();
  w.AddRock(set, "rock_01B", 1, 2, 3);
  w.AddRock(set, "rock_01B", 5, 2, -4);  // behind: negative depth
  w.AddRock(set, "rock_01B", 9, 2, 3);   // not hit: no gauge
  w.AddRock(set, "rock_01", 13, 2, 3);   // not breakable
  CGim_RockMgrObj* field = w.PlaceField();
  for (int32_t i : {0, 1, 3}) field->m_rocks[i].gaugeTimer = 30.0f;
  field->m_rocks[0].hp = 49999.5f;
  std::vector<Drawn> drawn;
  const ScreenRect rect{0, 0, 100, 100};
  DrawRockGauges(field, &rect, &IdentityMatrix, &IdentityMatrix, 0.5f, 2.0f,
                 [](void* user, float x, float y, float fill, float width, float offset, float alpha,
                    const uint8_t colours[6]) {
                   EXPECT_EQ(offset, 0.0f);
                   EXPECT_EQ(alpha, 0.5f);
                   EXPECT_EQ(colours[2], 0);
                   EXPECT_EQ(colours[5], 127);
                   static_cast<std::vector<Drawn>*>(user)->push_back({x, y, fill, width});
                 },
                 &drawn);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].fill, 49999.5f / 99999.0f, 1e-6f);
  EXPECT_EQ(drawn[0].width, 192.0f);
}

}  // namespace
}  // namespace rock_hits_test
