#include "monster/m4401.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "chara/char_flags.h"
#include "game/game_scene.h"
#include "monster/family_m_hooks.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace m4401_test {
namespace {

using mapworld::Floor;
using mapworld::P;
using mspecies::Species;

// The fake egg effects: the state and last position each handle answers, and the shots fired.
struct Eggs {
  std::map<EffectHandle, std::pair<int32_t, Vec4>> states;
  std::vector<FireBulletParam> fired;
  bool poolFull = false;
  EffectHandle next = 100;
};
Eggs*& CurrentEggs() {
  static Eggs* eggs = nullptr;  // test-only: the table the fakes answer from
  return eggs;
}
int32_t FakeState(EffectHandle h, Vec4* at) {
  auto it = CurrentEggs()->states.find(h);
  if (it == CurrentEggs()->states.end()) return 0;
  if (it->second.first == 1) *at = it->second.second;
  return it->second.first;
}
EffectHandle FakeFire(const FireBulletParam& p) {
  Eggs* e = CurrentEggs();
  e->fired.push_back(p);
  if (e->poolFull) return 0;
  const EffectHandle h = ++e->next;
  e->states[h] = {2, Vec4{}};
  return h;
}

using Brood = Species<CMonsSAI_M>;

struct Field {
  mspecies::World w;
  Eggs eggs;
  Field() { CurrentEggs() = &eggs; }
  ~Field() { CurrentEggs() = nullptr; }

  // A brood member (kind 8, group 100) named as its placement text says.
  Brood* AddBrood(Vec4 at, const char* name = "m4400_child") {
    Brood* b = w.AddSpecies<CMonsSAI_M>(at);
    b->m_kind = 8;
    b->m_charGroup = kM4401BroodGroup;
    std::snprintf(b->m_name, sizeof b->m_name, "%s", name);
    return b;
  }
  Species<CMonsM4401>* AddMonster(Vec4 at = P(0, 0, 0)) {
    auto* m = w.AddSpecies<CMonsM4401>(at, 0x100049);
    m->m_effectState = FakeState;
    m->m_fire = FakeFire;
    return m;
  }
};

// Sets the first slot's motion without recording a start.
void Showing(CCharMgr* c, const char* name) { c->m_anim[0].currentMotion = mspecies::MotionId(name); }

void MakeActive(CCharMgr* c, float born) {
  c->m_flags &= ~(kCharFlagHidden | kCharFlagParked);
  MSetWorkInt(c, kM4401WorkActive, 1);
  MSetWorkFloat(c, kM4401WorkBorn, born);
}

// Runs the attack motion's arm process, then the fire process for `steps` steps.
void RunVolley(Species<CMonsM4401>* m, int32_t steps) {
  m->Process(500);
  m->AITick();
  m->Process(1000);
  for (int32_t i = 0; i < steps && MMotionProcess(m) == 1000; ++i) m->AITick();
}

// Shots per volley and their angles follow the difficulty bits (bit 4 over 2 over 1); shots are
// 12 frames apart (fired on the 13th step of the count), and the volley ends itself.
TEST(M4401, VolleyByDifficulty) {
  struct Case {
    int32_t bits;
    int32_t shots;
    float step;
  };
  const Case cases[] = {{0, 2, kPi / 3}, {1, 3, kPi / 4}, {2, 4, kPi / 5}, {3, 4, kPi / 5},
                        {4, 1, kPi / 2}, {7, 1, kPi / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Field f;
    f.w.SetDifficultyBits(c.bits);
    auto* m = f.AddMonster(P(3, 4, 1));
    m->m_yaw = 0.5f;
    CCharMgr* target = f.w.AddMember(0, 0, P(10, 0, 0));
    m->m_target = target;
    f.w.GiveModel(m, {{"Bone_spine1", P(3, 5, 2)}});
    RunVolley(m, 12);
    EXPECT_TRUE(f.eggs.fired.empty()) << "nothing before 12 frames have passed";
    m->AITick();
    ASSERT_EQ(f.eggs.fired.size(), 1u);
    RunVolley(m, 200);
    // RunVolley re-arms: the first shot again, then the rest of the volley.
    ASSERT_EQ(static_cast<int32_t>(f.eggs.fired.size()), 1 + c.shots);
    EXPECT_EQ(MMotionProcess(m), 0) << "the volley ends itself";
    EXPECT_EQ(m->m_shotCount, 0);
    for (int32_t k = 0; k < c.shots; ++k) {
      const FireBulletParam& p = f.eggs.fired[1 + k];
      const float phi = k * c.step + 25.0f - 0.5f;
      EXPECT_NEAR(p.direction.x, std::sin(phi), 1e-4f) << k;
      EXPECT_NEAR(p.direction.y, -std::cos(phi), 1e-4f) << k;
      EXPECT_FLOAT_EQ(p.direction.z, 0.0f);
      EXPECT_FLOAT_EQ(p.position.x, 3.0f);
      EXPECT_FLOAT_EQ(p.position.y, 4.5f);
      EXPECT_FLOAT_EQ(p.position.z, 3.5f);
      EXPECT_EQ(p.owner, m);
      EXPECT_EQ(p.target, target);
      EXPECT_FLOAT_EQ(p.speed, 0.5f);
      EXPECT_FLOAT_EQ(p.gravity, -0.014f);
      EXPECT_EQ(p.effectId, 12000);
      EXPECT_NE(m->m_eggHandles[k], 0u);
    }
  }
}

// Without "Bone_spine1" the egg starts at the monster's own position, with the same offsets.
TEST(M4401, ShotStartsAtPositionWithoutSpineNode) {
  Field f;
  auto* m = f.AddMonster(P(3, 4, 1));
  RunVolley(m, 13);
  ASSERT_EQ(f.eggs.fired.size(), 1u);
  EXPECT_FLOAT_EQ(f.eggs.fired[0].position.x, 3.0f);
  EXPECT_FLOAT_EQ(f.eggs.fired[0].position.y, 3.5f);
  EXPECT_FLOAT_EQ(f.eggs.fired[0].position.z, 2.5f);
}

// With N = 2 a brood of 14 counted members (14 >= 16 - 2) sends the oldest active member to die
// before the shot; 13 does not. The oldest is the smallest appearance time, except that a kept
// time of exactly 1.0 gives way to the next candidate.
TEST(M4401, RecyclesOldestWhenBroodNearlyFull) {
  struct Case {
    const char* what;
    int32_t members;
    std::vector<std::pair<int32_t, float>> born;  // member index, appearance time
    int32_t killed;                                // -1: nobody
  };
  const Case cases[] = {
      {"14 members: the oldest dies", 14, {{5, 2.0f}}, 5},
      {"13 members: nobody", 13, {{5, 2.0f}}, -1},
      {"a kept 1.0 gives way to the next", 14, {{0, 1.0f}, {1, 30.0f}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f;
    auto* m = f.AddMonster();
    std::vector<Brood*> brood;
    for (int32_t i = 0; i < c.members; ++i) {
      brood.push_back(f.AddBrood(P(20.0f + i, 0, 0)));
      MakeActive(brood.back(), 10.0f + i);
    }
    for (const auto& [index, born] : c.born) MSetWorkFloat(brood[index], kM4401WorkBorn, born);
    RunVolley(m, 13);
    ASSERT_EQ(f.eggs.fired.size(), 1u);
    for (int32_t i = 0; i < c.members; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(brood[i]->Named("ANI_DEAD"), i == c.killed);
      EXPECT_EQ(MGetWorkInt(brood[i], kM4401WorkReserved), i == c.killed ? 1 : 0);
    }
  }
}

// A reserved inactive member counts for less than 2 frames of reservation, then is released.
TEST(M4401, ReservedMemberCountsUntilTwoFrames) {
  Field f;
  auto* m = f.AddMonster();
  Brood* b = f.AddBrood(P(20, 0, 0));
  MSetWorkInt(b, kM4401WorkReserved, 1);
  m->AITick();
  EXPECT_EQ(m->m_broodCount, 1);
  EXPECT_FLOAT_EQ(MGetWorkFloat(b, kM4401WorkHeld), 1.0f);
  m->AITick();
  EXPECT_EQ(m->m_broodCount, 0) << "2.0 frames is the end, inclusive";
  EXPECT_EQ(MGetWorkInt(b, kM4401WorkReserved), 0);
  EXPECT_FLOAT_EQ(MGetWorkFloat(b, kM4401WorkHeld), 0.0f);
}

// An egg hatches the first hidden inactive member where it landed, only when the landing point
// touches the map; over a pit the member stays hidden and inactive. A visible inactive member is
// passed over.
TEST(M4401, HatchesOnlyWhereTheEggTouchesTheMap) {
  struct Case {
    const char* what;
    Vec4 landing;
    bool hatches;
  };
  const Case cases[] = {
      {"on the floor", P(10, 2, 0.3f), true},
      {"just within reach of the floor", P(10, 2, 0.44f), true},
      {"over a pit", P(60, 60, -20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f;
    f.w.AddMapMesh("CA_floor", Floor(0, 0, 20, 0));
    f.w.scene()->gameClock = 321.0;
    Brood* visible = f.AddBrood(P(30, 0, 0));
    Brood* hidden = f.AddBrood(P(31, 0, 0));
    auto* m = f.AddMonster();
    visible->m_flags &= ~(kCharFlagHidden | kCharFlagParked);
    hidden->m_baseHp = 0.0f;
    MSetWorkFloat(hidden, kM4401WorkBorn, 7.0f);
    MSetWorkInt(hidden, kM4401WorkReserved, 1);
    m->m_eggHandles[1] = 55;
    f.eggs.states[55] = {2, Vec4{}};
    m->AITick();
    f.eggs.states[55] = {1, c.landing};
    m->AITick();
    EXPECT_FLOAT_EQ(m->m_eggLanding[1].x, c.landing.x);
    f.eggs.states.erase(55);
    m->AITick();
    EXPECT_EQ(m->m_eggHandles[1], 0u);
    EXPECT_FALSE(visible->Named("ANI_APPEAR"));
    EXPECT_EQ(MGetWorkInt(visible, kM4401WorkActive), 0);
    EXPECT_EQ(hidden->Named("ANI_APPEAR"), c.hatches);
    EXPECT_EQ(MGetWorkInt(hidden, kM4401WorkActive), c.hatches ? 1 : 0);
    EXPECT_EQ(MGetWorkInt(hidden, kM4401WorkReserved), 0);
    if (c.hatches) {
      EXPECT_EQ(hidden->m_flags & (kCharFlagHidden | kCharFlagParked), 0u);
      EXPECT_FLOAT_EQ(hidden->GetPos()->x, c.landing.x);
      EXPECT_FLOAT_EQ(hidden->GetPos()->y, c.landing.y);
      EXPECT_GT(hidden->GetHP(), 0.0f);
      EXPECT_FLOAT_EQ(MGetWorkFloat(hidden, kM4401WorkBorn), 321.0f);
    } else {
      EXPECT_NE(hidden->m_flags & kCharFlagHidden, 0u);
      EXPECT_FLOAT_EQ(hidden->GetPos()->x, 31.0f);
      EXPECT_FLOAT_EQ(MGetWorkFloat(hidden, kM4401WorkBorn), 0.0f);
    }
  }
}

// A full bullet pool answers 0: that slot never hatches, the other shot of the volley does.
TEST(M4401, FullBulletPoolLeavesShotUnhatched) {
  Field f;
  f.w.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
  Brood* a = f.AddBrood(P(30, 0, 0));
  Brood* b = f.AddBrood(P(31, 0, 0));
  auto* m = f.AddMonster();
  f.eggs.poolFull = true;
  RunVolley(m, 13);
  f.eggs.poolFull = false;
  for (int32_t i = 0; i < 13; ++i) m->AITick();
  ASSERT_EQ(f.eggs.fired.size(), 2u);
  EXPECT_EQ(m->m_eggHandles[0], 0u);
  ASSERT_NE(m->m_eggHandles[1], 0u);
  f.eggs.states[m->m_eggHandles[1]] = {1, P(4, 4, 0.2f)};
  m->AITick();
  f.eggs.states.clear();
  for (int32_t i = 0; i < 3; ++i) m->AITick();
  EXPECT_EQ(MGetWorkInt(a, kM4401WorkActive), 1) << "the second shot hatched one member";
  EXPECT_EQ(MGetWorkInt(b, kM4401WorkActive), 0) << "the failed shot hatched nobody";
  EXPECT_NE(b->m_flags & kCharFlagHidden, 0u);
}

// "m4400_wall" pieces share the group but are never hidden, parked, listed, counted or hatched.
TEST(M4401, WallPiecesAreNeverTouched) {
  Field f;
  f.w.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
  Brood* wall = f.AddBrood(P(5, 5, 0), "m4400_wall03");
  Brood* hiddenWall = f.AddBrood(P(6, 5, 0), "m4400_wall");
  Brood* child = f.AddBrood(P(30, 0, 0));
  hiddenWall->m_flags |= kCharFlagHidden;
  auto* m = f.AddMonster();
  EXPECT_EQ(wall->m_flags & (kCharFlagHidden | kCharFlagParked), 0u) << "not hidden by the constructor";
  EXPECT_NE(child->m_flags & kCharFlagHidden, 0u);
  MSetWorkInt(wall, kM4401WorkActive, 1);
  Showing(wall, "ANI_DEAD2");
  m->AITick();
  EXPECT_EQ(m->m_broodCount, 0);
  EXPECT_EQ(m->m_broodList[0], child);
  EXPECT_EQ(m->m_broodList[1], nullptr);
  EXPECT_FLOAT_EQ(wall->GetPos()->x, 5.0f) << "a wall in ANI_DEAD2 is not parked";
  m->m_eggHandles[0] = 9;
  f.eggs.states[9] = {1, P(1, 1, 0.2f)};
  m->AITick();
  f.eggs.states.clear();
  m->AITick();
  EXPECT_FALSE(hiddenWall->Named("ANI_APPEAR"));
  EXPECT_TRUE(child->Named("ANI_APPEAR"));
  EXPECT_FLOAT_EQ(hiddenWall->GetPos()->x, 6.0f);
}

// The AI condition counts brood members, hidden or not, walls aside: true from 5 on.
TEST(M4401, ConditionNeedsMoreThanFourMembers) {
  for (int32_t n : {4, 5, 17}) {
    SCOPED_TRACE(n);
    Field f;
    f.AddBrood(P(0, 0, 0), "m4400_wall");
    auto* m = f.AddMonster();
    for (int32_t i = 0; i < n; ++i) f.AddBrood(P(20.0f + i, 0, 0));
    EXPECT_EQ(m->SpecialCondition1(), n > 4 ? 1 : 0);
  }
}

// A brood member's life: placed after the monster it is not hidden (but counts once active),
// dies into ANI_DEAD2 and is parked, then an egg brings it back into play.
TEST(M4401, DeadMemberIsParkedAndHatchesAgain) {
  Field f;
  f.w.AddMapMesh("CA_floor", Floor(0, 0, 50, 0));
  auto* m = f.AddMonster();
  Brood* late = f.AddBrood(P(12, 0, 0));
  EXPECT_EQ(late->m_flags & kCharFlagHidden, 0u);
  MakeActive(late, 3.0f);
  m->AITick();
  EXPECT_EQ(m->m_broodCount, 1);
  Showing(late, "ANI_DEAD2");
  m->AITick();
  EXPECT_EQ(m->m_broodCount, 0);
  EXPECT_NE(late->m_flags & kCharFlagHidden, 0u);
  EXPECT_FLOAT_EQ(late->GetPos()->x, kMParkX);
  EXPECT_FLOAT_EQ(late->m_home.x, kMParkX);
  EXPECT_EQ(MGetWorkInt(late, kM4401WorkActive), 0);
  Showing(late, "ANI_WAIT");
  m->m_eggHandles[2] = 40;
  f.eggs.states[40] = {1, P(7, -3, 0.1f)};
  m->AITick();
  f.eggs.states.clear();
  m->AITick();
  EXPECT_EQ(MGetWorkInt(late, kM4401WorkActive), 1);
  EXPECT_FLOAT_EQ(late->GetPos()->x, 7.0f);
  EXPECT_EQ(late->m_flags & kCharFlagHidden, 0u);
}

// The monster jumps over a brood member 4.5 units ahead (within 2.1 on each axis) while running.
TEST(M4401, JumpsOverBroodInRunningPath) {
  struct Case {
    const char* what;
    const char* motion;
    int32_t move;
    Vec4 member;
    bool jumps;
  };
  const Case cases[] = {
      {"running, straight ahead", "ANI_RUN", 1, P(0, -4.5f, 0), true},
      {"running, command 11, 2.1 to the side", "ANI_RUN", 11, P(2.1f, -4.5f, 0), true},
      {"running, 2.2 to the side", "ANI_RUN", 1, P(2.2f, -4.5f, 0), false},
      {"running, behind", "ANI_RUN", 1, P(0, 4.5f, 0), false},
      {"walking, straight ahead", "ANI_WALK", 1, P(0, -4.5f, 0), false},
      {"running motion, other command", "ANI_RUN", 3, P(0, -4.5f, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f;
    auto* m = f.AddMonster();
    Brood* b = f.AddBrood(c.member);
    MakeActive(b, 1.0f);
    Showing(m, c.motion);
    MoveCommandOf(m) = c.move;
    MoveTimeOf(m) = 0.0f;
    m->AITick();
    EXPECT_EQ(m->Named("ANI_JUMP_START"), c.jumps);
    if (c.jumps) {
      EXPECT_EQ(MoveCommandOf(m), 1);
      EXPECT_FLOAT_EQ(MoveTimeOf(m), 15.0f);
    }
  }
}

}  // namespace
}  // namespace m4401_test
