#include "player/player_targets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chara/char_flags.h"
#include "chara/lock_on.h"
#include "chara/target_search.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/search_world.h"

namespace player_targets_test {
namespace {

using searchworld::FakeChr;
using collfix::P;

// A lockable monster: a shape 0x201 on a body node (0x100) with a volume bit (0x400).
FakeChr* Monster(searchworld::World& w, Vec4 at) {
  FakeChr* c = w.Add(4, at);
  c->m_ownShapes[0]->node->m_flags |= 0x400;
  return c;
}

// The lock-on rule of the party and the lock-on selection's rule side by side: each row changes
// one thing of a lockable monster and says what each rule answers.
TEST(PlayerTargets, LockOnRuleAgainstLockableTargetRule) {
  struct Case {
    const char* what;
    void (*change)(searchworld::World&, FakeChr*);
    bool lockOn;    // IsLockOnTargetChr
    bool lockable;  // IsLockableTarget
  };
  const Case cases[] = {
      {"as built", [](searchworld::World&, FakeChr*) {}, true, true},
      {"statuses 32 + 35 at 9998.9", [](searchworld::World&, FakeChr* c) { c->SetCapValue(9998.9f); }, true, true},
      {"statuses 32 + 35 at 9999", [](searchworld::World&, FakeChr* c) { c->SetCapValue(9999.0f); }, false, true},
      {"flag 0x2000", [](searchworld::World&, FakeChr* c) { c->m_flags |= 0x2000u; }, false, true},
      {"flag 0x10", [](searchworld::World&, FakeChr* c) { c->m_flags |= 0x10u; }, false, true},
      {"second word 0x40000000", [](searchworld::World&, FakeChr* c) { c->m_flags2 |= 0x40000000u; }, false, true},
      {"a part of a dead parent",
       [](searchworld::World& w, FakeChr* c) { w.SetParts(w.Add(4, P(5, 0, 0), 0.0f), {c}); }, false, false},
      {"a part of a living parent",
       [](searchworld::World& w, FakeChr* c) { w.SetParts(w.Add(4, P(5, 0, 0)), {c}); }, true, true},
      {"shape flags 0x1201", [](searchworld::World&, FakeChr* c) { c->m_ownShapes[0]->flags = 0x1201u; }, false,
       false},
      {"node without a volume bit", [](searchworld::World&, FakeChr* c) { c->m_ownShapes[0]->node->m_flags = 0x100u; },
       false, true},
      {"not a monster", [](searchworld::World&, FakeChr* c) { c->m_kind = 2; }, false, true},
      {"game flag 507", [](searchworld::World& w, FakeChr*) { w.context()->gameFlags[507] = 1; }, false, true},
      {"a boss with a lockable part",
       [](searchworld::World& w, FakeChr* c) { w.SetParts(c, {w.Add(4, P(4, 0, 0))}); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    searchworld::World w;
    FakeChr* t = Monster(w, P(3, 0, 0));
    c.change(w, t);
    EXPECT_EQ(IsLockOnTargetChr(t), c.lockOn);
    EXPECT_EQ(IsLockableTarget(t) != nullptr, c.lockable);
  }
}

struct BossWorld {
  searchworld::World w;
  FakeChr* boss;
  std::vector<std::unique_ptr<CNode>> models;
  std::vector<FakeChr*> parts;
  BossWorld() : boss(Monster(w, P(10, 0, 0))) { w.scene()->lockOnTarget = boss; }
  ~BossWorld() {
    for (FakeChr* p : parts) p->m_model = nullptr;  // the test owns the models
  }
  // A lockable part of the given defence; marked: its model root has node flag 0x80.
  FakeChr* Part(float defence, bool marked = true) {
    FakeChr* p = Monster(w, P(10, 1, 0));
    p->SetCapValue(defence);
    models.push_back(std::make_unique<CNode>());
    models.back()->m_flags = marked ? 0x80u : 0u;
    p->m_model = models.back().get();
    parts.push_back(p);
    return p;
  }
};

TEST(PlayerTargets, WeakestBossPart) {
  {
    searchworld::World w;
    EXPECT_EQ(FindWeakestBossPart(), nullptr);  // no lock-on target
  }
  {
    BossWorld b;
    FakeChr* unmarked = b.Part(1.0f, false);
    FakeChr* shielded = b.Part(2.0f);
    shielded->m_flags |= 0x2000u;
    b.w.SetParts(b.boss, {unmarked, shielded});
    EXPECT_EQ(FindWeakestBossPart(), b.boss);  // none counts: the boss itself
  }
  {
    BossWorld b;
    FakeChr* strong = b.Part(50.0f);
    FakeChr* first = b.Part(30.0f);
    FakeChr* second = b.Part(30.0f);
    FakeChr* unmarked = b.Part(10.0f, false);
    b.w.SetParts(b.boss, {strong, first, second, unmarked});
    EXPECT_EQ(FindWeakestBossPart(), first);  // equal values: the earlier part
  }
}

// The leader's searches answer the weakest part once the player's targets are installed.
TEST(PlayerTargets, LeaderSearchesAnswerTheWeakestPart) {
  BossWorld b;
  FakeChr* strong = b.Part(50.0f);
  FakeChr* weak = b.Part(20.0f);
  b.w.SetParts(b.boss, {strong, weak});
  FakeChr* leader = b.w.Add(1, P(0, 0, 0));
  b.w.SetLeader(leader);
  EXPECT_EQ(SearchTargetChr(b.w.scene(), leader, 50.0f, 0x4, 0, 1, 0, 0), b.boss);
  TargetsInstall();
  EXPECT_EQ(SearchTargetChr(b.w.scene(), leader, 50.0f, 0x4, 0, 1, 0, 0), weak);
  EXPECT_EQ(SearchTargetInCone(leader, 50.0f, 0.5f, 0x4, 0, 1), weak);
  EXPECT_EQ(SearchTargetChr(b.w.scene(), leader, 50.0f, 0x1, 0, 1, 0, 0), nullptr);  // kind not asked for
}

// The leader's hit keeps its mark on a monster standing next to the one it hit, marks the
// target otherwise, and features the target's gauge.
TEST(PlayerTargets, LeaderHitMarksItsTarget) {
  searchworld::World w;
  FakeChr* leader = w.Add(1, P(0, 0, 0));
  FakeChr* first = Monster(w, P(10, 0, 0));
  FakeChr* beside = Monster(w, P(13, -3, 0));  // bounds included
  FakeChr* far = Monster(w, P(13.1f, 0, 0));
  leader->m_target = first;
  NoteLeaderHit(leader, beside);
  EXPECT_EQ(leader->m_target, first);
  NoteLeaderHit(leader, far);
  EXPECT_EQ(leader->m_target, far);

  struct Case {
    const char* what;
    void (*change)(searchworld::World&, FakeChr*);
    bool marked;
  };
  const Case cases[] = {
      {"as built", [](searchworld::World&, FakeChr*) {}, true},
      {"out of play", [](searchworld::World&, FakeChr* c) { c->m_unseenTime = 0.0f; }, false},
      {"no shapes, out of play",
       [](searchworld::World&, FakeChr* c) {
         c->m_ownShapeCount = 0;
         c->m_unseenTime = 0.0f;
       },
       true},
      {"one shape not hittable", [](searchworld::World& w, FakeChr* c) { w.SetShapes(c, {0x201u, 0x1201u}); }, false},
      {"untargetable", [](searchworld::World&, FakeChr* c) { c->m_flags |= 0x2000u; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    searchworld::World v;
    FakeChr* l = v.Add(1, P(0, 0, 0));
    FakeChr* t = Monster(v, P(20, 0, 0));
    c.change(v, t);
    NoteLeaderHit(l, t);
    EXPECT_EQ(l->m_target == t, c.marked);
  }

  // The HUD features the first gauge in use that shows the target; the boss gets its mark.
  w.scene()->enemyGaugeList.featured = -1;
  w.Gauge(first);
  w.Gauge(far);
  w.context()->registeredBoss = far;
  NoteLeaderHit(leader, far);
  EXPECT_EQ(w.scene()->enemyGaugeList.featured, 1);
  EXPECT_EQ(w.scene()->enemyGaugeList.featuredTimer, 300);
  EXPECT_EQ(w.scene()->enemyGaugeList.slots[1].boss, 1);
  EXPECT_EQ(w.scene()->enemyGaugeList.slots[0].boss, 0);
}

// A party character walking along +x on a floor, facing its way.
struct JumpWorld {
  playerworld::World pw;
  mapworld::World map;
  playerworld::TestPlayer* p;
  JumpWorld() : p(pw.AddLeader(P(0, 0, 0))) {
    p->m_moveInput = P(1, 0, 0);
    p->m_yaw = -kPi * 0.5f;
    p->m_radius = 0.5f;
    p->m_stepDown = 1.0f;
  }
  bool Jumped() const {
    for (const std::string& m : p->motions)
      if (m == "ANI_JUMP_START@-1") return true;
    return false;
  }
};

TEST(PlayerTargets, ObstacleJump) {
  {  // open floor: no reason to jump
    JumpWorld j;
    j.map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 20, 0));
    EXPECT_FALSE(JumpOverObstacle(j.p));
    EXPECT_FALSE(j.Jumped());
  }
  {  // the floor ends just ahead: a gap
    JumpWorld j;
    j.map.AddMapMesh("CA_floor", mapworld::Quad(P(-5, -5, 0), P(0.3f, -5, 0), P(0.3f, 5, 0), P(-5, 5, 0), P(0, 0, 1)));
    EXPECT_TRUE(JumpOverObstacle(j.p));
    EXPECT_TRUE(j.Jumped());
    // Airborne, or standing still: no jump.
    JumpWorld k;
    k.map.AddMapMesh("CA_floor", mapworld::Quad(P(-5, -5, 0), P(0.3f, -5, 0), P(0.3f, 5, 0), P(-5, 5, 0), P(0, 0, 1)));
    k.p->m_onGround = 0;
    EXPECT_FALSE(JumpOverObstacle(k.p));
    k.p->m_onGround = 1;
    k.p->m_moveInput = P(0.0005f, 0, 0);
    EXPECT_FALSE(JumpOverObstacle(k.p));
  }
  {  // a gap, but jumping is blocked now: the answer stays true, no motion starts
    JumpWorld j;
    j.map.AddMapMesh("CA_floor", mapworld::Quad(P(-5, -5, 0), P(0.3f, -5, 0), P(0.3f, 5, 0), P(-5, 5, 0), P(0, 0, 1)));
    j.p->Sliding = 1;
    EXPECT_TRUE(JumpOverObstacle(j.p));
    EXPECT_FALSE(j.Jumped());
  }
  // A knee-high wall ahead: pushing against it for more than 2 frames while facing it jumps
  // when the space above the step height is free.
  struct Case {
    const char* what;
    float wallTop, blocked, yawOff;
    bool jumps;
  };
  const Case cases[] = {
      {"pushing 3 frames, facing it", 0.3f, 3.0f, 0.0f, true},
      {"pushing 2 frames", 0.3f, 2.0f, 0.0f, false},
      {"facing 0.2 rad off", 0.3f, 3.0f, 0.2f, false},
      {"a wall too high", 3.0f, 3.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JumpWorld j;
    j.map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 20, 0));
    j.map.AddMapMesh("CA_wall", mapworld::Box(P(1.0f, -3, -0.5f), P(2.0f, 3, c.wallTop)));
    j.p->m_blockedTime = c.blocked;
    j.p->m_yaw += c.yawOff;
    EXPECT_EQ(JumpOverObstacle(j.p), c.jumps);
    EXPECT_EQ(j.Jumped(), c.jumps);
  }
}

}  // namespace
}  // namespace player_targets_test
