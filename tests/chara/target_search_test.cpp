#include "chara/target_search.h"
#include "chara/char_flags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "support/search_world.h"

namespace target_search_test {
namespace {

using searchworld::FakeChr;
using searchworld::World;

Vec4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

TEST(TargetSearch, MonstersTakeTheLeaderNineTimesInTen) {
  World w;
  FakeChr* monster = w.Add(4, P(0, 0, 0));
  FakeChr* member = w.Add(1, P(2, 0, 0));  // nearer, and earlier in the list
  FakeChr* leader = w.Add(1, P(5, 0, 0));
  w.SetLeader(leader);
  hal::CrtSrand(1234);
  int leaderPicks = 0;
  for (int i = 0; i < 1000; ++i) {
    CCharMgr* t = SearchTargetChr(w.scene(), monster, 20.0f, 0x1, 0, 1, 0, 0);
    ASSERT_TRUE(t == leader || t == member);
    leaderPicks += t == leader;
  }
  // One draw per search, the same sequence replayed.
  hal::CrtSrand(1234);
  int expected = 0;
  for (int i = 0; i < 1000; ++i) expected += hal::CrtRand() % 1000 < 900;
  EXPECT_EQ(leaderPicks, expected);
  EXPECT_NEAR(leaderPicks, 900, 40);
  // A party member searching takes the nearest, with no draw.
  EXPECT_EQ(SearchTargetChr(w.scene(), member, 20.0f, 0x4, 0, 1, 0, 0), monster);
}

TEST(TargetSearch, CandidateTestsOfTheNearestSearch) {
  {
  World w;
  FakeChr* searcher = w.Add(4, P(0, 0, 0));
  FakeChr* odd = w.Add(0x10, P(1, 0, 0));
  // A mask with no bit of 0xF finds nothing, whatever is there.
  EXPECT_EQ(SearchTargetChr(w.scene(), searcher, 20.0f, 0x10, 0, 1, 0, 0), nullptr);
  (void)odd;

  // Straight above at exactly the range: the box test is exclusive even though the score
  // (vertical distance counted a quarter) would be in range.
  FakeChr* above = w.Add(1, P(0, 0, 10));
  EXPECT_EQ(SearchTargetChr(w.scene(), searcher, 10.0f, 0x1, 0, 1, 0, 0), nullptr);
  above->m_pos.z = 9.99f;
  EXPECT_EQ(SearchTargetChr(w.scene(), searcher, 10.0f, 0x1, 0, 1, 0, 0), above);
  }

  struct Case {
    const char* what;
    void (*spoil)(FakeChr*);
  };
  const Case cases[] = {
      {"down", [](FakeChr* c) { c->m_baseHp = 0.5f; }},
      {"parked", [](FakeChr* c) { c->m_pos.x = -100000.0f; }},
      {"life timer out", [](FakeChr* c) { c->m_unseenTime = 0.0f; }},
      {"invisible", [](FakeChr* c) { c->m_visibility = 0.005f; }},
      {"capped", [](FakeChr* c) { c->SetCapValue(9999.0f); }},
      {"a shape without hurt flag", [](FakeChr* c) { c->m_ownShapes[0]->flags = 0x001; }},
      {"a shape marked 0x1000", [](FakeChr* c) { c->m_ownShapes[0]->flags = 0x1201; }},
      {"no shapes", [](FakeChr* c) { c->m_ownShapeCount = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World v;
    FakeChr* s = v.Add(4, P(0, 0, 0));
    FakeChr* t = v.Add(1, P(3, 0, 0));
    ASSERT_EQ(SearchTargetChr(v.scene(), s, 10.0f, 0x1, 0, 1, 0, 0), t);
    c.spoil(t);
    EXPECT_EQ(SearchTargetChr(v.scene(), s, 10.0f, 0x1, 0, 1, 0, 0), nullptr);
  }
}

// The party's lock-on rule: a living monster with a hittable body shape; each row spoils one
// condition of a lockable one.
TEST(TargetSearch, LockOnTargetRules) {
  struct Case {
    const char* what;
    void (*spoil)(World&, FakeChr*);
  };
  const Case cases[] = {
      {"not a monster", [](World&, FakeChr* c) { c->m_kind = 2; }},
      {"down", [](World&, FakeChr* c) { c->m_baseHp = 0.5f; }},
      {"parked", [](World&, FakeChr* c) { c->m_pos.x = -100000.0f; }},
      {"life timer out", [](World&, FakeChr* c) { c->m_unseenTime = 0.0f; }},
      {"capped", [](World&, FakeChr* c) { c->SetCapValue(9999.0f); }},
      {"invulnerable", [](World&, FakeChr* c) { c->m_flags |= kCharFlagInvulnerable; }},
      {"guarding", [](World&, FakeChr* c) { c->m_flags |= kCharFlagGuarding; }},
      {"a part not to lock", [](World&, FakeChr* c) { c->m_flags2 |= kCharFlag2NotLockPart; }},
      {"game flag 507", [](World& w, FakeChr*) { w.context()->gameFlags[507] = 1; }},
      {"a part of a dead owner",
       [](World& w, FakeChr* c) {
         FakeChr* owner = w.Add(4, P(5, 0, 0), 0.0f);
         w.SetParts(owner, {c});
       }},
      {"a shape marked 0x1000", [](World&, FakeChr* c) { c->m_ownShapes[0]->flags = 0x1201; }},
      {"a node without a volume bit", [](World&, FakeChr* c) { c->m_ownShapes[0]->node->m_flags = 0x100; }},
      {"a node without 0x100", [](World&, FakeChr* c) { c->m_ownShapes[0]->node->m_flags = 0x400; }},
      {"no shapes", [](World&, FakeChr* c) { c->m_ownShapeCount = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    FakeChr* t = w.Add(4, P(3, 0, 0));
    t->m_ownShapes[0]->node->m_flags |= 0x400;
    ASSERT_TRUE(IsLockOnTargetChr(t));
    c.spoil(w, t);
    EXPECT_FALSE(IsLockOnTargetChr(t));
  }
  EXPECT_FALSE(IsLockOnTargetChr(nullptr));
  // A part whose owner lives stays lockable.
  World w;
  FakeChr* owner = w.Add(4, P(5, 0, 0));
  FakeChr* part = w.Add(4, P(3, 0, 0));
  part->m_ownShapes[0]->node->m_flags |= 0x800;
  w.SetParts(owner, {part});
  EXPECT_TRUE(IsLockOnTargetChr(part));
}

TEST(TargetSearch, CountChrsOfKindThinsOutCrowds) {
  World w;
  for (int i = 0; i < 8; ++i) {
    FakeChr* m = w.Add(4, P(static_cast<float>(i), 0, 0));
    m->m_aiState = 6;
    m->m_engagement = i < 5 ? 1 : 0;
  }
  FakeChr* ally = w.Add(2, P(0, 10, 0));
  ally->m_leaderDistSq = 2500.0f;
  w.Add(2, P(0, 20, 0))->m_leaderDistSq = 2500.5f;
  // 5 engaged, but 8 in state 6: 5 / (8 / 4).
  EXPECT_EQ(CountChrsOfKind(w.scene(), 1), 2);
  EXPECT_EQ(w.scene()->chrCountWords[0], 8);
  EXPECT_EQ(w.scene()->chrCountWords[1], 1);
  EXPECT_EQ(CountChrsOfKind(w.scene(), 0), 4);  // 8 / 2
}

// The AI party member's pick: a searcher at the origin, the leader with its own target.
struct PickWorld {
  World w;
  FakeChr* searcher = w.Add(1, P(0, 0, 0));
  FakeChr* leader = w.Add(1, P(-5, 0, 0));
  FakeChr* leaderTarget = w.Add(4, P(3, 0, 0));
  FakeChr* other = w.Add(4, P(6, 0, 0));
  PickWorld() {
    w.SetLeader(leader);
    leader->m_target = leaderTarget;
    w.Gauge(leaderTarget);
    w.Gauge(other);
  }
};

TEST(TargetSearch, PickAttackTargetRules) {
  {
    // Order mode 0: every candidate in range replaces the pick (its score is not a bound), until
    // the leader's target of the searcher's attack class stops the walk.
    PickWorld p;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), p.other);
    p.searcher->attackAttr = 0x1;
    p.leaderTarget->m_attrPairs[0] = {24, 1.0f};
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), p.leaderTarget);
    p.searcher->m_baseHp = 1.5f;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), nullptr);
  }
  {
    // A parked candidate (hidden, flagged or set off the stage) is never picked, gauge or not.
    for (int32_t how = 0; how < 3; ++how) {
      PickWorld p;
      if (how == 0) p.other->m_hidden = 1;
      if (how == 1) p.other->m_flags |= kCharFlagParked;
      if (how == 2) p.other->m_pos.x = -100000.0f;
      EXPECT_EQ(PickAttackTarget(p.searcher, 200000.0f, 0x4, 0), p.leaderTarget) << how;
    }
  }
  {
    // In order mode the leader's target is passed over in the walk...
    PickWorld p;
    p.w.context()->gameOptions[1] = 1;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), p.other);
    // ...and taken afterwards when nothing else was picked and it is in range.
    p.other->m_pos.x = 30.0f;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), p.leaderTarget);
    p.leaderTarget->m_pos.x = 25.0f;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), nullptr);
  }
  {
    // A target above the searcher's level counts only while hurt; a base HP above the
    // maximum is lowered to it first.
    PickWorld p;
    p.w.context()->gameOptions[1] = 1;
    p.other->m_pos.x = 30.0f;
    p.leaderTarget->SetLevel(5);
    p.leaderTarget->m_baseHp = 150.0f;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), nullptr);
    EXPECT_EQ(p.leaderTarget->m_baseHp, 100.0f);
    p.leaderTarget->m_baseHp = 99.0f;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 0), p.leaderTarget);
    // With the ignore-level flag the limit goes.
    p.leaderTarget->m_baseHp = 100.0f;
    EXPECT_EQ(PickAttackTarget(p.searcher, 20.0f, 0x4, 1), p.leaderTarget);
  }
}

TEST(TargetSearch, GaugedEnemiesInRowOrder) {
  World w;
  FakeChr* searcher = w.Add(1, P(0, 0, 0));
  FakeChr* far = w.Add(4, P(8, 0, 0));
  FakeChr* nearer = w.Add(4, P(4, 0, 0));
  FakeChr* hidden = w.Add(4, P(1, 0, 0));  // no gauge
  (void)hidden;
  w.Gauge(far);
  w.Gauge(nearer);
  EXPECT_EQ(SearchGaugedEnemy(searcher, 20.0f), nearer);
  nearer->m_flags |= kCharFlagInvulnerable;
  EXPECT_EQ(SearchGaugedEnemy(searcher, 20.0f), far);
}

// Two candidates, the first off the searcher's facing, the second straight ahead: the second
// wins exactly when its score is below the first's times the facing factor.
TEST(TargetSearch, ConeFactors) {
  struct Case {
    float cone;
    float aheadScore;
    bool aheadWins;
  };
  const Case cases[] = {
      {0.5f, 50.9f, true}, {0.5f, 51.1f, false},    // cosine 0.6 in a 0.5 cone: x51
      {0.69f, 200.5f, true}, {0.69f, 201.5f, false},  // a cone of 0.69: x201
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aheadScore);
    World w;
    FakeChr* searcher = w.Add(1, P(0, 0, 0));  // yaw 0 faces -y
    FakeChr* aside = w.Add(4, P(0.8f, -0.6f, 0));
    const float d = std::sqrt(c.aheadScore);
    FakeChr* ahead = w.Add(4, P(0, -d, 0));
    CCharMgr* t = SearchTargetInCone(searcher, 20.0f, c.cone, 0x4, 0, 1);
    EXPECT_EQ(t, c.aheadWins ? ahead : aside);
  }
  World w;
  FakeChr* searcher = w.Add(1, P(0, 0, 0));
  FakeChr* t = w.Add(4, P(0, -2, 0));
  EXPECT_EQ(SearchTargetInCone(searcher, 20.0f, 0.5f, 0x10000, 0, 1), nullptr);
  EXPECT_EQ(SearchTargetInCone(searcher, 20.0f, 0.5f, 0x20, 0, 1), nullptr);
  t->m_conditions.condTime[12] = 1.0f;
  EXPECT_EQ(SearchTargetInCone(searcher, 20.0f, 0.5f, 0x4, 0, 1), nullptr);
}

TEST(TargetSearch, FromPointNarrowBandScalesEverythingBelowUpper) {
  // The far candidate faces the point; the near one turns away to cosine 0.697. With the band
  // 0.695..0.7 narrower than 0.01 the near one's score is x201, not x41.
  for (const float farScore : {2.0f, 2.02f}) {
    SCOPED_TRACE(farScore);
    World w;
    const Vec4 point = P(0, 0, 0);
    FakeChr* facing = w.Add(4, P(0, std::sqrt(farScore), 0));
    FakeChr* turned = w.Add(4, P(0, 0.1f, 0));
    turned->m_yaw = std::acos(0.697f);
    CCharMgr* t = SearchTargetFromPoint(w.scene(), &point, 10.0f, 0.7f, 0.695f, 0x4);
    EXPECT_EQ(t, farScore < 2.01f ? facing : turned);
  }
}

// The pick lowers candidates' base HP from many jobs while others read it: the store and the
// reads are atomic, so the threads below are free of data races, and the value is the maximum.
TEST(TargetSearch, PicksFromManyThreadsAgreeOnTheLoweredHp) {
  World w;
  FakeChr* leader = w.Add(1, P(-50, 0, 0));
  w.SetLeader(leader);
  std::vector<FakeChr*> searchers, targets;
  for (int i = 0; i < 8; ++i) searchers.push_back(w.Add(1, P(static_cast<float>(i), 0, 0)));
  for (int i = 0; i < 16; ++i) {
    FakeChr* t = w.Add(4, P(static_cast<float>(i % 8), 3.0f + static_cast<float>(i / 8), 0));
    t->m_flags2 |= kCharFlag2NoMoveInput;  // always under the level rule
    t->m_baseHp = 500.0f;
    w.Gauge(t);
    targets.push_back(t);
  }
  std::atomic<int> found{0};
  auto run = [&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        for (int round = 0; round < 200; ++round) {
          found += PickAttackTarget(searchers[static_cast<size_t>(i)], 20.0f, 0x4, 0) != nullptr;
          found += SearchGaugedEnemy(searchers[static_cast<size_t>(i)], 20.0f) != nullptr;
        }
      });
    for (std::thread& t : threads) t.join();
  };
  auto done = std::async(std::launch::async, run);
  if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "searches did not finish\n");
    std::_Exit(1);
  }
  // Lowered to the maximum, so never hurt: the pick finds nobody, the gauge search everyone.
  EXPECT_EQ(found.load(), 8 * 200);
  for (FakeChr* t : targets) EXPECT_EQ(t->m_baseHp, 100.0f);
}

}  // namespace
}  // namespace target_search_test
