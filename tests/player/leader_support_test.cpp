#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "player/player.h"
#include "player/player_area.h"
#include "support/balance_rows.h"
#include "support/player_world.h"

namespace leader_support_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The leader's world as the support steps see it: a list of enemies the searches pick the
// nearest from, a screen point for the target, a floor profile along the jump probe, a scripted
// stick and a recorder of the effects.
struct Fakes {
  std::vector<CCharMgr*> enemies;
  float screenX = 240.0f, screenY = 136.0f;
  float lastScale = 0.0f;
  // Floor height by the probe's distance from the leader; NAN: no floor.
  float (*floorAt)(float distance) = nullptr;
  float floorNormalZ = 1.0f;  // of the floors nearer than 4 units
  uint32_t floorAttr = 1;
  int32_t stickX = 0, stickY = 0;
  bool pressed = false;
  std::vector<std::string> effects;
  std::vector<Vec4> spawnedAt;

  static Fakes*& Current() {
    static Fakes* current = nullptr;  // test-only: where the fake services read and record
    return current;
  }
  static CCharMgr* Nearest(CCharMgr* leader, float range) {
    CCharMgr* best = nullptr;
    float bestD = range * range;
    for (CCharMgr* e : Current()->enemies) {
      const float dx = e->m_pos.x - leader->m_pos.x, dy = e->m_pos.y - leader->m_pos.y;
      if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = e;
    }
    return best;
  }

  explicit Fakes(World& w) : world(w) {
    Current() = this;
    LeaderSupportInstall();
    LeaderSupportServices& s = GetPlayerArea().support;
    s.findInCone = [](CCharMgr* leader, float range, float, uint32_t) { return Nearest(leader, range); };
    s.findNearestEnemy = Nearest;
    s.canKeepTarget = [](CCharMgr*, CCharMgr*) { return true; };
    s.projectFrom = [](const Vec4*, const Vec4*, float scale, float* x, float* y) {
      Current()->lastScale = scale;
      *x = Current()->screenX, *y = Current()->screenY;
      return true;
    };
    s.floorBelow = [](CCharMgr* c, const Vec4* from, float, Vec4* point, Vec4* normal, uint32_t* attr) {
      const float d = std::hypot(from->x - c->m_pos.x, from->y - c->m_pos.y);
      const float z = Current()->floorAt ? Current()->floorAt(d) : NAN;
      if (std::isnan(z)) return false;
      const bool nearFloor = d < 4.0f;
      *point = P(from->x, from->y, z);
      *normal = P(0, 0, nearFloor ? Current()->floorNormalZ : 1.0f);
      *attr = nearFloor ? Current()->floorAttr : 1u;
      return true;
    };
    s.segmentClear = [](CCharMgr*, const Vec4*, const Vec4*) { return true; };
    s.mashInput = [](int32_t* x, int32_t* y, bool* pressed) {
      *x = Current()->stickX, *y = Current()->stickY, *pressed = Current()->pressed;
    };
    s.spawnEffect = [](CPlayer*, const char* set, int32_t id, const Vec4* at, CCharMgr*) {
      Current()->effects.push_back(std::string(set) + " " + std::to_string(id));
      Current()->spawnedAt.push_back(*at);
    };
    s.stopSystemEffect = [](CPlayer*, int32_t id) { Current()->effects.push_back("stop " + std::to_string(id)); };
  }
  ~Fakes() { Current() = nullptr; }
  Fakes(const Fakes&) = delete;
  Fakes& operator=(const Fakes&) = delete;

  // One tick of the scene clocks, then the leader's action step.
  void Tick(CPlayer* p) {
    ++world.context()->frameCounter;
    world.scene()->prevFrameCount = world.scene()->frameCount;
    ++world.scene()->frameCount;
    p->ActionStep();
  }
  World& world;
};

struct Enemy : CCharMgr {
  explicit Enemy(Vec4 at) {
    m_kind = 4;
    m_baseHp = 100.0f;
    SetPosV(&at);
  }
};

TEST(LeaderAutoTarget, TheNearestEnemyIsTakenWithinRangeWhenItShowsNearTheScreenMiddle) {
  struct Case {
    const char* name;
    float distance;
    bool boss;
    float screenX, screenY;
    bool taken;
  };
  const Case cases[] = {
      {"ahead at 29", 29.0f, false, 240.0f, 136.0f, true},
      {"ahead at 31", 31.0f, false, 240.0f, 136.0f, false},
      {"at 31 in a boss battle", 31.0f, true, 240.0f, 136.0f, true},
      {"left of the window", 29.0f, false, 95.0f, 136.0f, false},
      {"on the window's left edge", 29.0f, false, 96.0f, 136.0f, true},
      {"right of the window", 29.0f, false, 385.0f, 136.0f, false},
      {"below the window", 29.0f, false, 240.0f, 169.0f, false},
      {"above the window", 29.0f, false, 240.0f, 47.0f, false},
      {"left of the window in a boss battle", 29.0f, true, 50.0f, 190.0f, true},
      {"outside the boss window", 29.0f, true, 47.0f, 136.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Fakes f(w);
    TestPlayer* p = w.AddLeader(P(0, 0, 0));
    Enemy enemy(P(0, -c.distance, 0));  // straight ahead of a leader facing yaw 0
    f.enemies = {&enemy};
    f.screenX = c.screenX, f.screenY = c.screenY;
    if (c.boss) w.context()->registeredBoss = &enemy;
    // Frame 3: the nearest-enemy search with its screen check runs, the cone search does not.
    w.context()->frameCounter = 2;
    f.Tick(p);
    EXPECT_EQ(p->m_target, c.taken ? &enemy : nullptr);
    // The screen check builds its view at the battle's scale (not reached without a candidate).
    if (c.boss || c.distance < 30.0f) {
      EXPECT_FLOAT_EQ(f.lastScale, c.boss ? 0.5f : 0.78f);
    }
  }
}

TEST(LeaderAutoTarget, AClearlyNearerEnemyInTheConeReplacesTheTargetAndADeadOneIsDropped) {
  World w;
  Fakes f(w);
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  Enemy far(P(0, -20, 0)), near(P(0, -19.95f, 0)), nearer(P(0, -10, 0));
  f.enemies = {&far};
  w.context()->frameCounter = 4;  // frame 5: the cone search
  f.Tick(p);
  EXPECT_EQ(p->m_target, &far);
  // Barely nearer (its squared distance within 4 of the target's): the target stays.
  f.enemies = {&far, &near};
  w.context()->frameCounter = 9;
  f.Tick(p);
  EXPECT_EQ(p->m_target, &far);
  f.enemies = {&far, &near, &nearer};
  w.context()->frameCounter = 14;
  f.Tick(p);
  EXPECT_EQ(p->m_target, &nearer);
  // A target without HP goes at once (frame 16: no search runs).
  nearer.m_baseHp = 0.0f;
  w.context()->frameCounter = 15;
  f.Tick(p);
  EXPECT_EQ(p->m_target, nullptr);
}

TEST(LeaderStruggle, FullStickCirclesRaiseTheMashByThreeAndReleasingHalvesIt) {
  World w;
  Fakes f(w);
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  p->m_flags |= 0x100000u;             // held
  p->m_conditions.condTime[12] = 100;  // the bind time
  PlayerSceneState& s = w.scene()->player;
  const int32_t circle[][2] = {{127, 0}, {0, 127}, {-127, 0}, {0, -127}, {127, 0}, {0, 127}};
  std::vector<float> strengths;
  for (const auto& at : circle) {
    f.stickX = at[0], f.stickY = at[1];
    f.Tick(p);
    strengths.push_back(s.mashStrength);
  }
  // The first tick moves the stick from rest by exactly 127: no mash yet.
  EXPECT_EQ(strengths, (std::vector<float>{0, 3, 6, 9, 12, 15}));
  EXPECT_FLOAT_EQ(p->m_conditions.condTime[12], 100.0f - (3 + 6 + 9 + 12 + 15));
  strengths.clear();
  f.stickX = f.stickY = 0;
  for (int32_t i = 0; i < 3; ++i) {
    f.Tick(p);
    strengths.push_back(s.mashStrength);
  }
  EXPECT_EQ(strengths, (std::vector<float>{7.5f, 3.75f, 1.875f}));
  // A pad press mashes too; free of the hold the strength is 0 again.
  f.pressed = true;
  f.Tick(p);
  EXPECT_FLOAT_EQ(s.mashStrength, 4.875f);
  p->m_flags &= ~0x100000u;
  f.Tick(p);
  EXPECT_FLOAT_EQ(s.mashStrength, 0.0f);
}

// A pit in front of the leader (from 4 units on) and level ground up to it: sampling from the
// probe back toward the leader finds the ground past the pit's rim.
float PitAhead(float d) { return d >= 4.0f ? -3.0f : 0.0f; }
float NoFloor(float) { return NAN; }

TEST(LeaderAssistJumpMarker, ShowsTheLandingOnTheGroundOnlyAndStopsItsEffectWhenNoneIsFound) {
  ScopedBalanceRows rows;
  rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_ASSIST_JUMP_TARGET), {7001.0f, 1.0f});
  World w;
  Fakes f(w);
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  w.context()->gameOptions[97] = 0x10;
  f.floorAt = PitAhead;

  p->m_onGround = 0;
  f.Tick(p);
  EXPECT_EQ(p->MarkerShown, 0);
  EXPECT_TRUE(f.effects.empty());

  p->m_onGround = 1;
  f.Tick(p);
  EXPECT_EQ(p->MarkerShown, 1);
  EXPECT_EQ(f.effects, (std::vector<std::string>{"SYSTEM 7001"}));
  const float d = std::hypot(p->MarkerPosition.x, p->MarkerPosition.y);
  EXPECT_GT(d, 0.0f);  // eased a tenth of the way toward the landing
  EXPECT_LT(d, 0.4f);
  EXPECT_FLOAT_EQ(p->MarkerMatrix.m[12], p->MarkerPosition.x);

  // In the air the marker stays as it is.
  f.effects.clear();
  p->m_onGround = 0;
  f.floorAt = NoFloor;
  f.Tick(p);
  EXPECT_EQ(p->MarkerShown, 1);
  EXPECT_TRUE(f.effects.empty());

  p->m_onGround = 1;
  f.Tick(p);
  EXPECT_EQ(p->MarkerShown, 0);
  EXPECT_EQ(f.effects, (std::vector<std::string>{"stop 7001"}));
  EXPECT_FLOAT_EQ(p->MarkerPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(p->MarkerMatrix.m[15], 0.0f);

  // The option off: nothing.
  f.effects.clear();
  f.floorAt = PitAhead;
  w.context()->gameOptions[97] = 0;
  f.Tick(p);
  EXPECT_EQ(p->MarkerShown, 0);
  EXPECT_TRUE(f.effects.empty());
}

float FlatGround(float) { return 0.0f; }
float LedgeAhead(float d) { return d >= 4.0f ? 1.0f : 0.0f; }

TEST(LeaderAssistJumpMarker, TheLandingIsTheFirstStandableFloorPastARise) {
  struct Case {
    const char* name;
    float (*floor)(float);
    float normalZ;
    uint32_t attr;
    bool found;
  };
  const Case cases[] = {
      {"the ground past a pit", PitAhead, 1.0f, 1u, true},
      {"flat ground", FlatGround, 1.0f, 1u, false},
      {"a ledge within a step's height", LedgeAhead, 1.0f, 1u, false},
      {"a steep slope past the pit", PitAhead, 0.4f, 1u, false},
      {"a surface that is no landing", PitAhead, 1.0f, 0x2000000u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Fakes f(w);
    TestPlayer* p = w.AddLeader(P(0, 0, 0));
    f.floorAt = c.floor, f.floorNormalZ = c.normalZ, f.floorAttr = c.attr;
    const Vec4 start = P(0, -6, 2), at = p->m_pos;
    Vec4 landing{};
    EXPECT_EQ(FindAssistJumpLanding(p, &start, &at, &landing, 2.1f), c.found);
    // Sampled from the probe back toward the leader: 1, 1.75, 2.5 and 3.25 units in.
    if (c.found) {
      EXPECT_NEAR(landing.y, -2.75f, 1e-5f);
      EXPECT_FLOAT_EQ(landing.z, 0.0f);
    }
  }
}

TEST(LeaderPlatformRide, TheLeaderMovesWithTheNodeAndIsDroppedWhenItJumpsFiveUnits) {
  struct Case {
    const char* name;
    Matrix44 moved;
    bool kept;
    Vec4 shift;
  };
  Matrix44 by4 = IdentityMatrix, by5 = IdentityMatrix, turned = IdentityMatrix;
  by4.m[12] = 4.0f;
  by5.m[13] = 5.0f;
  // A quarter turn about z at the origin carries the point (1, 0, 0) to (0, 1, 0).
  turned.m[0] = 0.0f, turned.m[1] = 1.0f, turned.m[4] = -1.0f, turned.m[5] = 0.0f;
  const Case cases[] = {
      {"four units along x", by4, true, P(4, 0, 0)},
      {"five units along y", by5, false, P(0, 0, 0)},
      {"a quarter turn", turned, true, P(-1, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Fakes f(w);
    TestPlayer* p = w.AddLeader(P(1, 0, 0));
    CNode node;
    node.m_worldmatrix = IdentityMatrix;
    p->PlatformNode = &node;
    p->PlatformFlag = 1;
    p->PlatformMatrix = IdentityMatrix;
    p->PlatformLocalPoint = P(1, 0, 0);
    node.m_worldmatrix = c.moved;
    f.Tick(p);
    EXPECT_EQ(p->PlatformNode, c.kept ? &node : nullptr);
    EXPECT_EQ(p->PlatformFlag, c.kept ? 1 : 0);
    const Vec4 shift = p->m_extShift;
    EXPECT_NEAR(shift.x, c.shift.x, 1e-5f);
    EXPECT_NEAR(shift.y, c.shift.y, 1e-5f);
    EXPECT_NEAR(shift.z, c.shift.z, 1e-5f);
    // The leader still stands on the same spot of the platform.
    if (c.kept) {
      EXPECT_NEAR(p->PlatformLocalPoint.x, 1.0f, 1e-5f);
      EXPECT_NEAR(p->PlatformLocalPoint.y, 0.0f, 1e-5f);
    }
  }
}

TEST(LeaderDistanceCounter, CountsHundredthsOfTheLeadersMoveAndStopsAtTheCap) {
  struct Case {
    const char* name;
    int32_t before;
    Vec4 move;
    uint32_t sceneState;
    bool leader;
    int32_t after;
  };
  const Case cases[] = {
      {"a 3-4-5 step", 0, P(3, 4, 0), 0u, true, 500},
      {"height does not count", 10, P(0, 0, 2), 0u, true, 10},
      {"the cap", 999999950, P(1, 0, 0), 0u, true, 999999999},
      {"at the cap", 999999999, P(1, 0, 0), 0u, true, 999999999},
      {"stopped play", 0, P(1, 0, 0), 0x1u, true, 0},
      {"a follower", 0, P(1, 0, 0), 0u, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Fakes f(w);
    TestPlayer* p = c.leader ? w.AddLeader(P(0, 0, 0)) : w.Add(1, 1, 1, P(0, 0, 0));
    w.context()->distanceCounter = c.before;
    w.context()->sceneState = c.sceneState;
    p->m_onGround = 0;
    p->m_extShift = c.move;
    p->HorizontalStep(0, 0);
    EXPECT_EQ(w.context()->distanceCounter, c.after);
  }
}

TEST(LeaderWallRunSway, FollowsTheRunAndStaysOffWithoutACameraDistanceRow) {
  for (bool withRow : {true, false}) {
    SCOPED_TRACE(withRow ? "with the row" : "without the row");
    ScopedBalanceRows rows;
    if (withRow) rows.Set(static_cast<int32_t>(BalanceRowId::CAMERA_DEFAULT_PARAM), {10.0f});
    World w;
    Fakes f(w);
    TestPlayer* p = w.AddLeader(P(0, 0, 0));
    w.scene()->sceneCamera.eye = P(0, 10, 5);
    w.scene()->sceneCamera.target = P(0, 0, 5);
    p->WallRunState = 1;
    p->WallRunTime = 40.0f;
    for (int32_t i = 0; i < 30; ++i) {
      p->m_prevPos = P(0, 0, p->m_pos.z - 0.5f);  // climbing half a unit a tick
      f.Tick(p);
    }
    const float* sway = w.scene()->player.cameraSway;
    for (int32_t k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(sway[k])) << k;
    EXPECT_TRUE(std::isfinite(p->SwayAmplitude));
    if (withRow) {
      EXPECT_GT(p->SwayAmplitude, 0.0f);
      EXPECT_GT(sway[2], 0.0f);
    } else {
      EXPECT_EQ(p->SwayAmplitude, 0.0f);
      EXPECT_EQ(sway[2], 0.0f);
      EXPECT_EQ(GetPlayerArea().swayRowLogged, 1);
    }
    EXPECT_EQ(w.scene()->player.swayBase[0], 0.0001f);
  }
}

TEST(LeaderGuardFire, BurnsOnEveryOtherTickAtTheWeaponNodesInTurn) {
  ScopedBalanceRows rows;
  rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_FGFIRE), {6001.0f});
  World w;
  Fakes f(w);
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  CNode a, b;
  a.m_worldmatrix = IdentityMatrix, b.m_worldmatrix = IdentityMatrix;
  a.m_worldmatrix.m[12] = 1.0f, b.m_worldmatrix.m[12] = 2.0f;
  p->GuardFireNodes[1] = &a;  // the empty slots are skipped
  p->GuardFireNodes[3] = &b;
  for (int32_t i = 0; i < 8; ++i) f.Tick(p);
  // Without guard fire nothing burns.
  EXPECT_TRUE(f.effects.empty());
  p->GuardFireCount = 1;
  for (int32_t i = 0; i < 8; ++i) f.Tick(p);
  EXPECT_EQ(f.effects, std::vector<std::string>(4, "THIS 6001"));
  std::vector<float> xs;
  for (const Vec4& at : f.spawnedAt) xs.push_back(at.x);
  // Frames 10, 12, 14 and 16: the node at (frame / 2) mod 2.
  EXPECT_EQ(xs, (std::vector<float>{2, 1, 2, 1}));
}

TEST(LeaderGroundContact, KeepsTheLastGroundPositionWhileGrounded) {
  World w;
  TestPlayer* p = w.AddLeader(P(2, 3, 4));
  p->OnUpdateHook();
  EXPECT_EQ(p->LastGroundFlag, 1);
  EXPECT_FLOAT_EQ(p->LastGroundPosition.y, 3.0f);
  p->m_onGround = 0;
  const Vec4 up = P(2, 3, 9);
  p->SetPosV(&up);
  p->OnUpdateHook();
  EXPECT_EQ(p->LastGroundFlag, 0);
  EXPECT_FLOAT_EQ(p->LastGroundPosition.z, 4.0f);
}

}  // namespace
}  // namespace leader_support_test
