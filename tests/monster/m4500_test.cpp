#include "monster/m4500.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "monster/m4601_m4602.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace m4500_test {
namespace {

using mapworld::P;
using mspecies::GetWorkInt;
using mspecies::SetWorkInt;
using mspecies::Species;
using M = Species<CMonsM4500>;

constexpr int32_t kSeat = kM4500SeatWork, kStart = kM4500StartWork, kPhase = kM4500PhaseWork,
                  kBroken = kM4500BrokenWork;

// Sets the first slot's motion without recording a start.
void Show(CCharMgr* c, const char* name) { c->m_anim[0].currentMotion = mspecies::MotionId(name); }

// An M4500 as the map places it: set up, idle, with a placement name of its own.
M* Add(mspecies::World& w, Vec4 at, float yaw = 0.0f) {
  M* m = w.AddSpecies<CMonsM4500>(at, 0x10004C);
  std::snprintf(m->m_name, sizeof m->m_name, "%s", "mons_a");
  m->SetupAfterLoad();
  m->SetYaw(yaw);
  Show(m, "ANI_WAIT");
  return m;
}

// Partners may leave their seat motion only through the test.
void Tick(M* m) { m->AITick(); }

bool Near(const Vec4& a, const Vec4& b, float eps = 1e-4f) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

TEST(M4500, SeatPointBesideTheLeader) {
  const Vec4 l = P(10.0f, -4.0f, 2.0f);
  const float y = 0.5f;
  EXPECT_TRUE(Near(M4500SeatPoint(l, y, 0), P(10.0f - 1.04f * std::cos(y), -4.0f + 1.04f * std::sin(y), 3.8f)));
  EXPECT_TRUE(Near(M4500SeatPoint(l, y, 1), P(10.0f + 1.04f * std::cos(y), -4.0f - 1.04f * std::sin(y), 3.8f)));
  EXPECT_TRUE(Near(M4500SeatPoint(l, y, 10), l));
}

// One good partner sits at (-3, 0, 0); the second candidate is varied. The formation is made
// exactly when the varied one qualifies, and it then holds seat 1.
TEST(M4500, CandidateFilter) {
  struct Case {
    const char* what;
    Vec4 at;
    bool qualifies;
    void (*prep)(M*);
  };
  const Case cases[] = {
      {"30 on x", P(30.0f, 0, 0), true, nullptr},
      {"30.1 on x", P(30.1f, 0, 0), false, nullptr},
      {"30.1 on -y", P(0, -30.1f, 0), false, nullptr},
      {"10 on z", P(2, 0, 10.0f), true, nullptr},
      {"10.1 on -z", P(2, 0, -10.1f), false, nullptr},
      {"walking", P(2, 0, 0), true, [](M* c) { Show(c, "ANI_WALK"); }},
      {"running", P(2, 0, 0), true, [](M* c) { Show(c, "ANI_RUN"); }},
      {"attacking", P(2, 0, 0), false, [](M* c) { Show(c, "ANI_ATK1"); }},
      {"placed as m4500...", P(2, 0, 0), false,
       [](M* c) { std::snprintf(c->m_name, sizeof c->m_name, "%s", "m4500_01"); }},
      {"already seated elsewhere", P(2, 0, 0), false, [](M* c) { SetWorkInt(c, kSeat, 0); }},
      {"hold timer running", P(2, 0, 0), false, [](M* c) { c->m_work.timer209 = 5.0f; }},
      {"not a monster", P(2, 0, 0), false, [](M* c) { c->m_kind = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    M* leader = Add(w, P(0, 0, 0));
    M* good = Add(w, P(-3, 0, 0));
    M* cand = Add(w, c.at);
    if (c.prep) c.prep(cand);
    const int32_t seatBefore = GetWorkInt(cand, kSeat);
    EXPECT_EQ(leader->SpecialCondition1(), c.qualifies ? 1 : 0);
    EXPECT_EQ(GetWorkInt(cand, kSeat), c.qualifies ? 1 : seatBefore);
    EXPECT_EQ(GetWorkInt(good, kSeat), c.qualifies ? 0 : -1);
    EXPECT_EQ(GetWorkInt(leader, kStart), c.qualifies ? -2 : -1);
    EXPECT_EQ(leader->m_formationPartners[1], c.qualifies ? cand : nullptr);
  }
}

// Another class never joins, however close.
TEST(M4500, OtherClassesAreNoCandidates) {
  mspecies::World w;
  M* leader = Add(w, P(0, 0, 0));
  Add(w, P(-3, 0, 0));
  auto* other = w.AddSpecies<CMonsM4601>(P(2, 0, 0));
  Show(other, "ANI_WAIT");
  EXPECT_EQ(leader->SpecialCondition1(), 0);
}

// A seat behind a wall (ray) or inside geometry (sphere) is skipped for that candidate; the
// next candidate takes the seat. All stand at the seats' height so only the tested shape
// touches.
TEST(M4500, SeatRayAndSphere) {
  struct Case {
    const char* what;
    bool wall;  // between the first candidate and seat 0
  };
  for (const Case& c : {Case{"ray blocked", true}, Case{"seat inside geometry", false}}) {
    SCOPED_TRACE(c.what);
    mspecies::World w;
    M* leader = Add(w, P(0, 0, 0));
    M* blocked = Add(w, P(-5, 0, 1.8f));
    M* second = Add(w, P(0, 5, 1.8f));
    M* third = Add(w, P(5, 0, 1.8f));
    const Vec4 seat0 = M4500SeatPoint(P(0, 0, 0), 0.0f, 0);  // (-1.04, 0, 1.8)
    if (c.wall) {
      w.AddMapMesh("CA_wall", mapworld::WallX(-3.0f, -1.0f, 1.0f, 0.0f, 4.0f));
    } else {
      // A ledge just under seat 0, reached by the body sphere but not by any ray.
      w.AddMapMesh("CA_ledge", mapworld::Floor(seat0.x, seat0.y, 0.3f, seat0.z - 0.3f));
    }
    blocked->m_radius = 0.5f;
    second->m_radius = 0.5f;
    third->m_radius = 0.5f;
    if (!c.wall) second->SetYaw(kPi);  // its seat 0 lies on the other side, clear of the ledge
    EXPECT_EQ(leader->SpecialCondition1(), 1);
    EXPECT_EQ(GetWorkInt(blocked, kSeat), -1);
    EXPECT_EQ(GetWorkInt(second, kSeat), 0);
    EXPECT_EQ(GetWorkInt(third, kSeat), 1);
    EXPECT_EQ(leader->m_formationPartners[0], second);
    EXPECT_EQ(leader->m_partnerIndex[0] < leader->m_partnerIndex[1], true);
  }
}

// Fewer than two candidates: the reservation is undone in the same call; a monster already in
// a formation or one whose timer has not reached 10 reserves nobody.
TEST(M4500, ReservationRolledBack) {
  {
    mspecies::World w;
    M* leader = Add(w, P(0, 0, 0));
    M* only = Add(w, P(2, 0, 0));
    EXPECT_EQ(leader->SpecialCondition1(), 0);
    EXPECT_EQ(GetWorkInt(only, kSeat), -1);
    EXPECT_EQ(GetWorkInt(leader, kStart), -1);
    EXPECT_EQ(leader->m_partnerIndex[0], -1);
    EXPECT_EQ(leader->m_partnerIndex[1], -1);
    EXPECT_EQ(leader->m_formationPartners[0], nullptr);
  }
  {
    mspecies::World w;
    M* leader = Add(w, P(0, 0, 0));
    M* a = Add(w, P(2, 0, 0));
    M* b = Add(w, P(-2, 0, 0));
    leader->m_formationTimer = 9.9f;
    EXPECT_EQ(leader->SpecialCondition1(), 0);
    leader->m_formationTimer = 10.0f;
    SetWorkInt(leader, kSeat, 1);  // itself reserved by someone else
    EXPECT_EQ(leader->SpecialCondition1(), 0);
    EXPECT_EQ(GetWorkInt(a, kSeat), -1);
    EXPECT_EQ(GetWorkInt(b, kSeat), -1);
    SetWorkInt(leader, kSeat, -1);
    EXPECT_EQ(leader->SpecialCondition1(), 1);
  }
}

TEST(M4500, ClearLineToTarget) {
  mspecies::World w;
  M* m = Add(w, P(0, 0, 0));
  M* target = Add(w, P(6, 0, 30));  // far above: only the horizontal line counts
  EXPECT_EQ(m->SpecialCondition2(), 0);  // no target
  m->m_target = target;
  EXPECT_EQ(m->SpecialCondition2(), 1);
  w.AddMapMesh("CA_wall", mapworld::WallX(3.0f, -1.0f, 1.0f, -1.0f, 1.0f));
  EXPECT_EQ(m->SpecialCondition2(), 0);
}

// A formation ready to walk: leader, two reserved partners and the start move run.
struct Formation {
  mspecies::World w;
  M* leader;
  M* p[2];
  Formation(Vec4 leaderAt, float leaderYaw, Vec4 a, Vec4 b) {
    leader = Add(w, leaderAt, leaderYaw);
    p[0] = Add(w, a);
    p[1] = Add(w, b);
    p[0]->m_flags |= kCharFlagPinned;
    p[1]->m_flags |= kCharFlagPinned;
  }
  void Start() {
    ASSERT_EQ(leader->SpecialCondition1(), 1);
    ASSERT_EQ(leader->SpecialAction(1), 1);
  }
  // Steps until both partners sit (bounded); the steps taken.
  int32_t WalkToSeats(int32_t limit = 200) {
    for (int32_t i = 1; i <= limit; ++i) {
      Tick(p[0]);
      Tick(p[1]);
      Tick(leader);
      if (GetWorkInt(p[0], kPhase) == 1 && GetWorkInt(p[1], kPhase) == 1) return i;
    }
    return -1;
  }
};

TEST(M4500, StartMarksBothSides) {
  Formation f(P(0, 0, 0), 0.0f, P(2, 0, 0), P(-2, 0, 0));
  f.Start();
  EXPECT_EQ(f.leader->m_formationRole, 0);
  EXPECT_EQ(GetWorkInt(f.leader, kSeat), kM4500Leading);
  EXPECT_EQ(GetWorkInt(f.leader, kStart), 0);
  EXPECT_EQ(GetWorkInt(f.leader, kPhase), 0);
  for (M* p : f.p) {
    EXPECT_EQ(GetWorkInt(p, kPhase), 0);
    EXPECT_EQ(p->m_formationLeader, f.leader);
    EXPECT_EQ(p->m_flags & (kCharFlagPinned | kCharFlagHeld), static_cast<uint32_t>(kCharFlagHeld));
  }
  EXPECT_EQ(f.leader->SpecialAction(1), 1);  // holds while leading
  // A partner's own behaviour is skipped, its first step starts the run.
  EXPECT_EQ(f.p[0]->AITick(), 0);
  EXPECT_EQ(f.p[0]->named.back(), "ANI_RUN");
  EXPECT_NE(f.p[0]->m_moveFlags & 2u, 0u);
}

// Partners close in by 0.1 a step and land exactly on their seats, also where the seat's
// coordinates have the other sign than the walker's and the leader's.
TEST(M4500, PartnersSeat) {
  struct Case {
    const char* what;
    Vec4 leaderAt;
    float yaw;
    Vec4 a, b;
    int32_t minSteps, maxSteps;
  };
  const Case cases[] = {
      // Seats at (-0.49, 0.007, 1.8) and (1.49, -0.61, 1.8): signs change on x and y.
      {"half a unit: one step", P(0.5f, -0.3f, 0.0f), 0.3f, P(-0.49f, 0.007f, 1.3f), P(1.49f, -0.6f, 1.4f), 1, 1},
      // Here position + (seat - position) rounds away from the seat on a float: the step
      // must land on the seat itself.
      {"snap where adding the difference misses", P(-7.22570753f, -0.0549983978f, 5.57276821f), 0.121702194f,
       P(-8.57996178f, -0.254020214f, 7.4562068f), P(-6.0f, -0.3f, 7.2f), 1, 1},
      {"five units: about forty steps", P(0.5f, -0.3f, -1.7f), 0.3f, P(-5.0f, 2.0f, -1.0f), P(4.0f, -3.0f, 0.0f), 30,
       50},
      {"negative seat height", P(-3.3f, 7.1f, -2.5f), 2.2f, P(-2.0f, 4.0f, -2.0f), P(-6.0f, 8.0f, -0.2f), 10, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Formation f(c.leaderAt, c.yaw, c.a, c.b);
    f.Start();
    Tick(f.p[0]);  // start running
    Tick(f.p[1]);
    const int32_t steps = f.WalkToSeats();
    ASSERT_GT(steps, 0) << "partners never sat";
    EXPECT_GE(steps, c.minSteps);
    EXPECT_LE(steps, c.maxSteps);
    for (int32_t s = 0; s < 2; ++s) {
      const Vec4 seat = M4500SeatPoint(c.leaderAt, c.yaw, s);
      const Vec4 at = *f.p[s]->GetPos();
      EXPECT_TRUE(at.x == seat.x && at.y == seat.y && at.z == seat.z);
      EXPECT_EQ(f.p[s]->GetYaw(), c.yaw);
      EXPECT_EQ(f.p[s]->m_hoverHeight, seat.z);
    }
    EXPECT_EQ(GetWorkInt(f.leader, kPhase), 1);
  }
}

// The whole formation: seated, carried attack, riders attack, climb down, and the leader
// waits out its timer before it may lead again.
TEST(M4500, CarriedAttackAndClimbDown) {
  Formation f(P(0, 0, 0), 0.0f, P(2, 0, 0), P(-2, 0, 0));
  f.w.GiveModel(f.leader, {{"body", P(0.0f, 0.0f, 1.0f)}});
  CNode* root = MFindNode(f.leader, "root");
  ASSERT_NE(root, nullptr);
  root->m_worldmatrix.m[12] = 0.1f;
  root->m_worldmatrix.m[13] = 0.2f;
  root->m_worldmatrix.m[14] = 1.5f;
  f.Start();
  Tick(f.p[0]);
  Tick(f.p[1]);
  ASSERT_GT(f.WalkToSeats(), 0);
  EXPECT_EQ(GetWorkInt(f.leader, kPhase), 1);  // seen in the same round
  Tick(f.leader);  // carried attack
  EXPECT_EQ(f.leader->named.back(), "ANI_ATK4");
  EXPECT_EQ(GetWorkInt(f.leader, kPhase), 2);
  // The lock-on aim moves to the root node only during the attack.
  f.w.scene()->lockOnTarget = f.leader;
  Vec4 aim;
  f.leader->GetAimPoint(&aim);
  EXPECT_TRUE(Near(aim, P(0.1f, 0.2f, 1.5f)));
  Tick(f.p[0]);
  Tick(f.p[1]);
  EXPECT_EQ(GetWorkInt(f.p[0], kPhase), 1);  // counted once
  Tick(f.p[0]);
  Tick(f.p[1]);
  for (int32_t s = 0; s < 2; ++s) {
    EXPECT_EQ(GetWorkInt(f.p[s], kPhase), 2);
    EXPECT_EQ(f.p[s]->m_owner, f.leader);
    EXPECT_EQ(f.p[s]->m_ownerNode, root);
  }
  EXPECT_EQ(f.p[0]->named.back(), "ANI_ATK2");
  EXPECT_EQ(f.p[1]->named.back(), "ANI_ATK3");
  Tick(f.leader);
  EXPECT_EQ(GetWorkInt(f.leader, kPhase), 2);  // riders still up
  Show(f.p[0], "ANI_WAIT");  // seat 0's attack ends
  Tick(f.p[0]);
  Tick(f.p[1]);
  EXPECT_EQ(GetWorkInt(f.p[0], kPhase), -1);
  EXPECT_EQ(f.p[0]->m_owner, nullptr);
  EXPECT_TRUE(Near(*f.p[0]->GetPos(), M4500SeatPoint(P(0, 0, 0), 0.0f, 0)));
  EXPECT_EQ(f.p[0]->m_flags & (kCharFlagHeld | kCharFlagFloating | kCharFlagPinned),
            static_cast<uint32_t>(kCharFlagFloating | kCharFlagPinned));
  EXPECT_EQ(GetWorkInt(f.p[1], kPhase), 2);
  Show(f.p[1], "ANI_WAIT");
  Tick(f.p[1]);
  Tick(f.leader);
  EXPECT_EQ(f.leader->m_formationRole, 0);  // its own attack still runs
  Show(f.leader, "ANI_WAIT");
  f.leader->GetAimPoint(&aim);
  EXPECT_FALSE(Near(aim, P(0.1f, 0.2f, 1.5f)));
  Tick(f.leader);
  EXPECT_EQ(f.leader->m_formationRole, -1);
  EXPECT_EQ(GetWorkInt(f.leader, kSeat), -1);
  EXPECT_EQ(GetWorkInt(f.leader, kPhase), -1);
  EXPECT_EQ(f.leader->SpecialAction(1), 0);
  // The timer restarted: about five seconds (300 steps) before the next formation.
  EXPECT_EQ(f.leader->SpecialCondition1(), 0);
  for (int32_t i = 0; i < 300; ++i) Tick(f.leader);
  EXPECT_EQ(f.leader->SpecialCondition1(), 1);
}

// Losing either side breaks the formation; both sides stand in "ANI_WAIT".
TEST(M4500, LossBreaksFormation) {
  struct Case {
    const char* what;
    int32_t lost;  // 0, 1: a partner; 2: the leader
    bool swoon;
    bool seated;
  };
  const Case cases[] = {
      {"partner 0 dies while walking", 0, false, false}, {"partner 1 swoons while seated", 1, true, true},
      {"leader dies while gathering", 2, false, false},  {"leader swoons with both seated", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Formation f(P(0, 0, 0), 0.0f, P(3, 0, 0), P(-3, 0, 0));
    f.Start();
    Tick(f.p[0]);
    Tick(f.p[1]);
    Tick(f.p[0]);
    Tick(f.p[1]);
    if (c.seated) {
      ASSERT_GT(f.WalkToSeats(), 0);
    }
    M* lost = c.lost == 2 ? f.leader : f.p[c.lost];
    if (c.swoon)
      lost->m_stunTime = 5.0f;
    else
      lost->m_baseHp = 0.0f;
    Tick(f.leader);
    Tick(f.p[0]);
    Tick(f.p[1]);
    M* survivors[3] = {f.leader, f.p[0], f.p[1]};
    for (M* m : survivors) {
      if (m == lost) continue;
      EXPECT_EQ(m->named.back(), "ANI_WAIT");
      EXPECT_EQ(GetWorkInt(m, kSeat), -1);
      EXPECT_EQ(GetWorkInt(m, kPhase), -1);
      EXPECT_EQ(m->m_formationRole, -1);
      EXPECT_EQ(m->m_formationLeader, nullptr);
      EXPECT_EQ(m->m_formationTimer, 0.0f);
    }
    if (c.lost != 2) {
      EXPECT_EQ(GetWorkInt(f.leader, kBroken), 1);
    }
    if (c.lost != 2) {
      EXPECT_EQ(f.leader->m_formationPartners[0], nullptr);
    } else {
      // A leader that comes round finds its partners gone and stands down too.
      lost->m_stunTime = 0.0f;
      lost->m_baseHp = 100.0f;
      Show(f.leader, "ANI_WAIT");  // a carried attack it may have begun is over
      Tick(f.leader);
      EXPECT_EQ(f.leader->m_formationRole, -1);
      EXPECT_EQ(f.leader->SpecialAction(1), 0);
    }
    EXPECT_EQ(f.p[c.lost == 1 ? 0 : 1]->m_flags & kCharFlagHeld, 0u);
  }
}

// A removed partner is forgotten (the leader then breaks off); a removed leader frees its
// partners at their next step.
TEST(M4500, RemovedObjectsAreForgotten) {
  Formation f(P(0, 0, 0), 0.0f, P(3, 0, 0), P(-3, 0, 0));
  f.Start();
  f.leader->OnObjectRemoved(f.p[1]);
  EXPECT_EQ(f.leader->m_formationPartners[1], nullptr);
  f.p[0]->OnObjectRemoved(f.leader);
  EXPECT_EQ(f.p[0]->m_formationLeader, nullptr);
  Tick(f.leader);
  EXPECT_EQ(f.leader->named.back(), "ANI_WAIT");
  EXPECT_EQ(GetWorkInt(f.leader, kBroken), 1);
  Tick(f.p[0]);
  EXPECT_EQ(GetWorkInt(f.p[0], kPhase), -1);
  EXPECT_EQ(GetWorkInt(f.p[0], kSeat), -1);
}

// Behaviour steps run under each character's own lock on parallel workers: a partner and a
// scanning would-be leader never wait for a busy lock (they could wait for each other); the
// work is left for a later step.
TEST(M4500, BusyLocksAreNotWaitedFor) {
  Formation f(P(0, 0, 0), 0.0f, P(3, 0, 0), P(-3, 0, 0));
  f.Start();
  Tick(f.p[0]);  // starts running
  const Vec4 before = *f.p[0]->GetPos();
  {
    ArrangeLockGuard busy(f.leader);
    Tick(f.p[0]);
  }
  EXPECT_TRUE(Near(*f.p[0]->GetPos(), before));
  Tick(f.p[0]);
  EXPECT_FALSE(Near(*f.p[0]->GetPos(), before));

  mspecies::World w;
  M* leader = Add(w, P(0, 0, 0));
  M* a = Add(w, P(2, 0, 0));
  M* b = Add(w, P(-2, 0, 0));
  M* c = Add(w, P(0, 2, 0));
  {
    ArrangeLockGuard busy(b);
    EXPECT_EQ(leader->SpecialCondition1(), 1);  // a and c
  }
  EXPECT_EQ(GetWorkInt(a, kSeat), 0);
  EXPECT_EQ(GetWorkInt(b, kSeat), -1);
  EXPECT_EQ(GetWorkInt(c, kSeat), 1);
}

}  // namespace
}  // namespace m4500_test
