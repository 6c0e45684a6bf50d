#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/boss_b010.h"
#include "monster/family_m_hooks.h"
#include "support/family_m_monsters.h"

namespace boss_b010_test {
namespace {

using mapworld::P;
using B010 = mspecies::Species<CMonsB010>;

constexpr float kHalfPi = 1.5707963f;

// A boss with its AI started and a party target; the target geometry is kept by hand.
struct Fight {
  mspecies::World w;
  B010* boss = nullptr;
  CCharMgr* target = nullptr;

  explicit Fight(float hp = 100.0f, float yaw = 0.0f) {
    w.scene()->timeScale = 1.0f;
    boss = w.AddSpecies<CMonsB010>(P(0, 0, 0), CMonsB010::kTypeId);
    boss->m_baseHp = hp;
    boss->m_yaw = boss->m_yawTarget = boss->m_yawGoal = yaw;
    boss->m_mon.aiStarted = 1;
    target = w.AddLeader(P(0, -8, 0));
    Aim(P(0, -8, 0));
  }
  // Moves the target and sets the distance and angle the behaviour step would.
  void Aim(Vec4 at) {
    target->SetPosV(&at);
    boss->m_target = target;
    const float dx = at.x - boss->m_pos.x, dy = at.y - boss->m_pos.y, dz = at.z - boss->m_pos.z;
    boss->m_refDist2 = dx * dx + dy * dy + dz * dz;
    boss->m_refDistXY2 = dx * dx + dy * dy;
    boss->m_refBearing = 0.0f;
  }
  // The phase follows HP at each step; one step sets it.
  void Step() { boss->AITick(); }
};

// The first slot shows a motion without a recorded start.
void Show(CCharMgr* b, const char* name) { b->m_anim[0].currentMotion = mspecies::MotionId(name); }

std::vector<int32_t> Enabled(CMonsB010* b) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < CMonsB010::kActions; ++i)
    if (b->m_table.enabled[i]) out.push_back(i);
  return out;
}

// ---- Eligibility ----

enum Map { kOpen, kWallNear, kWallBehind, kWallFarBehind, kLowCeiling };

void Build(mspecies::World& w, Map map) {
  switch (map) {
    case kOpen:
      break;
    case kWallNear:  // within the probe sphere to the +x side
      w.AddMapMesh("CA_wall", mapworld::WallX(6.0f, -30.0f, 30.0f, -5.0f, 40.0f));
      break;
    case kWallBehind:  // 20 behind a boss facing -x
      w.AddMapMesh("CA_wall", mapworld::WallX(20.0f, -30.0f, 30.0f, -5.0f, 40.0f));
      break;
    case kWallFarBehind:  // 40 behind: beyond the landing range
      w.AddMapMesh("CA_wall", mapworld::WallX(40.0f, -30.0f, 30.0f, -5.0f, 40.0f));
      break;
    case kLowCeiling:
      w.AddMapMesh("CA_ceiling", mapworld::Floor(0.0f, 0.0f, 30.0f, 15.0f, false));
      break;
  }
}

struct EligibilityCase {
  const char* what;
  float hp;  // of 100
  float dist;  // target straight ahead (none when negative)
  Map map;
  float dashTimer;
  uint8_t wallDash;
  std::vector<int32_t> enabled;
};

TEST(B010Choice, EligibilityByPhaseDistanceAndWalls) {
  const EligibilityCase cases[] = {
      {"full HP, target at 8", 100, 8, kOpen, 0, 0, {5, 6, 10, 11, 14}},
      {"full HP, target at 6.9 is too near for action 14", 100, 6.9f, kOpen, 0, 0, {5, 6, 10, 11}},
      {"full HP, target at 8.5 is past action 6", 100, 8.5f, kOpen, 0, 0, {5, 10, 11, 14}},
      {"full HP, target at 10", 100, 10, kOpen, 0, 0, {10, 11, 14}},
      {"full HP, target at 24", 100, 24, kOpen, 0, 0, {11, 14}},
      {"full HP, target at 36", 100, 36, kOpen, 0, 0, {}},
      {"phase 1 unlocks action 15 within 13", 60, 13, kOpen, 0, 0, {11, 14, 15}},
      {"phase 2 in the open: null attack and leap, no landing spot", 30, 13, kOpen, 0, 0, {11, 13, 14, 15, 16}},
      {"phase 2, a wall 20 behind gives the back-jump", 30, 30, kWallBehind, 0, 0, {11, 12, 13, 16}},
      {"phase 2, a wall 40 behind is out of range", 30, 30, kWallFarBehind, 0, 0, {11, 13, 16}},
      {"phase 2 under a low ceiling: no leap", 30, 30, kLowCeiling, 0, 0, {11, 13}},
      {"no target: the target-gated actions are out", 30, -1, kWallBehind, 0, 0, {}},
      {"a wall near after 5 half-seconds: wall dash, not yet the approach", 100, 36, kWallNear, 5.0f, 0, {1}},
      {"after more than 5 half-seconds the approach too", 100, 36, kWallNear, 5.5f, 0, {1, 2}},
      {"no wall dash while one runs", 100, 36, kWallNear, 6.0f, 1, {2}},
      {"no wall, no wall dash", 100, 36, kOpen, 6.0f, 0, {2}},
  };
  for (const EligibilityCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fight f(c.hp, kHalfPi);  // facing -x: behind is +x
    Build(f.w, c.map);
    if (c.dist >= 0) f.Aim(P(-c.dist, 0, 0));
    else f.boss->m_target = nullptr;
    f.Step();
    f.boss->m_dashTimer = c.dashTimer;
    f.boss->m_wallDash = c.wallDash;
    f.boss->FillChoice();
    EXPECT_EQ(Enabled(f.boss), c.enabled);
  }
}

TEST(B010Choice, AfterALeapTheWaitsOfFourActionsAre30Shorter) {
  const int32_t shorter[] = {10, 11, 12, 15};
  for (int32_t level : {0, 1}) {
    Fight f;
    f.boss->m_bossLevel = level;
    f.boss->m_prevAction = 5;
    f.boss->FillChoice();
    int32_t before[CMonsB010::kActions];
    for (int32_t i = 0; i < CMonsB010::kActions; ++i) before[i] = f.boss->m_waits[i];
    f.boss->m_prevAction = CMonsB010::kActLeap;
    f.boss->FillChoice();
    for (int32_t i = 0; i < CMonsB010::kActions; ++i) {
      const bool isShorter = std::find(std::begin(shorter), std::end(shorter), i) != std::end(shorter);
      EXPECT_EQ(f.boss->m_waits[i], before[i] - (isShorter ? 30 : 0)) << "level " << level << " action " << i;
    }
    EXPECT_EQ(before[13], 150 - 15 * level);
  }
}

TEST(B010Choice, ForcedAndQueuedPicks) {
  struct Case {
    const char* what;
    float hp;
    Map map;
    int32_t forced, queued;
    int32_t last;
    const char* motion;  // nullptr: none started
    int32_t moveCommand;
  };
  const Case cases[] = {
      {"a forced leap with headroom", 30, kOpen, 16, -1, 16, "ANI_ATK9", 0},
      {"a forced leap under a low ceiling is cancelled", 30, kLowCeiling, 16, -1, -1, nullptr, -1},
      {"a queued null attack", 30, kOpen, -1, 13, 13, "ANI_ATK6", 1},
      {"a queued back-jump moves with command 7", 30, kOpen, -1, 12, 12, "ANI_ATK5", 7},
      {"a forced attack 2 variant", 100, kOpen, 8, -1, 8, "ANI_ATK2_3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fight f(c.hp);
    Build(f.w, c.map);
    f.Step();
    f.boss->m_forcedAction = c.forced;
    if (c.queued >= 0) {
      f.boss->m_actionQueue[0] = c.queued;
      f.boss->m_actionQueueCount = 1;
    }
    f.boss->Think();
    if (c.last >= 0) {
      EXPECT_EQ(f.boss->m_lastAction, c.last);
      if (c.motion) {
        ASSERT_FALSE(f.boss->named.empty());
        EXPECT_EQ(f.boss->named.back(), c.motion);
      }
      EXPECT_EQ(MoveCommandOf(f.boss), c.moveCommand);
      EXPECT_GE(MoveTimeOf(f.boss), c.moveCommand ? 5.0f : 0.0f);
    } else {
      EXPECT_NE(f.boss->m_lastAction, CMonsB010::kActLeap);
    }
    EXPECT_EQ(f.boss->m_forcedAction, -1);
  }
}

TEST(B010Choice, ApproachByDistanceAndDraw) {
  // Phase 0: below 10 a close-in (command 12), above 20 a run-in (command 1), else the approach
  // (command 10) unless rand() mod 3 is 2 with more than 5 to go.
  struct Case {
    float h;
    int32_t near, mid;  // command without / with the draw of 2
  };
  const Case cases[] = {{4, 12, 12}, {8, 12, 1}, {15, 10, 1}, {25, 1, 1}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed < 12; ++seed) {
      Fight f;
      f.Aim(P(0, -c.h, 0));
      hal::CrtSrand(seed);
      const bool drawn2 = hal::CrtRand() % 3 == 2;
      hal::CrtSrand(seed);
      f.boss->m_forcedAction = CMonsB010::kActApproach;
      f.boss->Think();
      EXPECT_EQ(MoveCommandOf(f.boss), drawn2 ? c.mid : c.near) << "h " << c.h << " seed " << seed;
      EXPECT_EQ(f.boss->m_dashTimer, 0.0f);
    }
  }
}

TEST(B010Choice, ASecondLeapIsForcedOnlyAfterALeapThatFollowedNoLeap) {
  int32_t forcedAfterFirst = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    for (int32_t prev : {5, static_cast<int32_t>(CMonsB010::kActLeap)}) {
      Fight f;
      hal::CrtSrand(seed);
      const bool odd = hal::CrtRand() & 1;
      hal::CrtSrand(seed);
      f.boss->m_lastAction = CMonsB010::kActLeap;
      f.boss->m_prevAction = prev;
      f.boss->m_forceCheckDone = 0;
      f.Step();
      const bool forced = f.boss->m_forcedAction == CMonsB010::kActLeap;
      EXPECT_EQ(forced, prev != CMonsB010::kActLeap && odd) << seed;
      forcedAfterFirst += forced;
      // Once per choice.
      f.boss->m_forcedAction = -1;
      f.Step();
      EXPECT_EQ(f.boss->m_forcedAction, -1);
    }
  }
  EXPECT_GT(forcedAfterFirst, 0);
}

// ---- Wall dash ----

TEST(B010WallDash, LeavesTheContact) {
  Fight f;
  Build(f.w, kWallNear);  // the wall at x = 6
  f.Aim(P(0, -40, 0));
  f.boss->m_dashTimer = 6.0f;
  f.boss->m_speedMulDefault = 1.5f;
  f.boss->m_forcedAction = CMonsB010::kActWallDash;
  f.boss->Think();
  ASSERT_EQ(f.boss->m_wallDash, 1);
  EXPECT_EQ(f.boss->m_dashTimer, 0.0f);
  f.Step();
  EXPECT_EQ(MoveCommandOf(f.boss), 7);
  EXPECT_EQ(f.boss->m_dashStarted, 1);
  EXPECT_LT(f.boss->m_wallNormal.x, -0.9f);  // away from the wall
  EXPECT_LT(f.boss->m_moveInput.x, -0.9f);
  EXPECT_FLOAT_EQ(f.boss->m_speedMul, 6.0f);
  // The target point lies 25 from the wall point, on the far side of the boss.
  EXPECT_NEAR(f.boss->m_actionPoint.x, 6.0f - 25.0f, 0.05f);
  EXPECT_EQ(mspecies::GetWorkInt(f.boss, 46), 0);  // no walk blend while the dash runs
  // Past 25 units from the wall point the dash ends.
  const Vec4 away = P(-20, 0, 0);
  f.boss->SetPosV(&away);
  f.Step();
  EXPECT_EQ(f.boss->m_wallDash, 0);
}

TEST(B010WallDash, StartedThirtyFromTheWallEndsAtOnce) {
  Fight f;
  f.boss->m_wallDash = 1;
  f.boss->m_wallPoint = P(30, 0, 5);
  f.boss->m_wallNormal = P(-1, 0, 0);
  f.Step();
  EXPECT_EQ(f.boss->m_wallDash, 0);
  EXPECT_EQ(f.boss->m_dashStarted, 0);
  EXPECT_NE(MoveCommandOf(f.boss), 7);
  // A dash without a contact ends too.
  f.boss->m_wallDash = 1;
  f.boss->m_wallPoint = Vec4{};
  f.Step();
  EXPECT_EQ(f.boss->m_wallDash, 0);
}

// ---- Back-jump ----

TEST(B010BackJump, MovesInThirtyFifthsToTheRayHitBehind) {
  Fight f(30, kHalfPi);  // facing -x
  Build(f.w, kWallBehind);
  f.Step();
  ASSERT_TRUE(f.boss->HasLandingSpot());
  EXPECT_NEAR(f.boss->m_backJumpTarget.x, 20.0f, 1e-4f);
  Show(f.boss, "ANI_ATK5");
  f.boss->Process(200);
  std::vector<float> xs;
  for (int32_t step = 0; step < 50; ++step) {
    f.Step();
    xs.push_back(f.boss->m_pos.x);
  }
  // Step 0 sets up (frame 0); frames 10 to 43 move, one thirty-fifth of the way each.
  const float share = 20.0f / 35.0f;
  EXPECT_EQ(xs[9], 0.0f);
  EXPECT_NEAR(xs[10], share, 1e-4f);
  EXPECT_NEAR(xs[26], 17 * share, 1e-3f);
  EXPECT_NEAR(xs[43], 34 * share, 1e-3f);
  EXPECT_FLOAT_EQ(xs[49], xs[43]);
  EXPECT_NEAR(f.boss->m_pos.y, 0.0f, 1e-4f);
  // Frame 45 ends it: process back to 0, CHRWORK[49] = 2.
  EXPECT_EQ(f.boss->m_jumping, 0);
  EXPECT_EQ(MMotionProcess(f.boss), 0);
  EXPECT_FLOAT_EQ(MoveTimeOf(f.boss), 130.0f);
  EXPECT_EQ(mspecies::GetWorkInt(f.boss, 49), 2);
}

TEST(B010BackJump, WithoutALandingPointOnlyReports) {
  Fight f(30, kHalfPi);
  f.Step();
  EXPECT_FALSE(f.boss->HasLandingSpot());
  Show(f.boss, "ANI_ATK5");
  f.boss->Process(200);
  f.Step();
  EXPECT_EQ(mspecies::GetWorkInt(f.boss, 49), 2);
  for (int32_t i = 0; i < 20; ++i) f.Step();
  EXPECT_EQ(f.boss->m_jumping, 0);
  EXPECT_FLOAT_EQ(f.boss->m_pos.x, 0.0f);
  // Outside the back-jump motion and process the word reads 0 again.
  Show(f.boss, "ANI_WAIT");
  f.boss->Process(0);
  f.Step();
  EXPECT_EQ(mspecies::GetWorkInt(f.boss, 49), 0);
}

// ---- The sixteen-null attack ----

struct NullFight : Fight {
  NullFight() : Fight(30) {
    // Every null at the origin with its x axis along +x; the target straight along +y.
    std::vector<std::pair<const char*, Vec4>> nodes;
    w.GiveModel(boss, {{"Null_Latk1", P(0, 0, 0)}, {"Null_Latk2", P(0, 0, 0)}, {"Null_Latk3", P(0, 0, 0)},
                       {"Null_Latk4", P(0, 0, 0)}, {"Null_Latk5", P(0, 0, 0)}, {"Null_Latk6", P(0, 0, 0)},
                       {"Null_Latk7", P(0, 0, 0)}, {"Null_Latk8", P(0, 0, 0)}, {"Null_Ratk1", P(0, 0, 0)},
                       {"Null_Ratk2", P(0, 0, 0)}, {"Null_Ratk3", P(0, 0, 0)}, {"Null_Ratk4", P(0, 0, 0)},
                       {"Null_Ratk5", P(0, 0, 0)}, {"Null_Ratk6", P(0, 0, 0)}, {"Null_Ratk7", P(0, 0, 0)},
                       {"Null_Ratk8", P(0, 0, 0)}});
    Aim(P(0, 10, -1));  // raised by 1: level with the nulls
  }
  void Hit(int32_t n) { boss->m_hit.stats.count.fetch_add(n); }
};

TEST(B010NullAttack, SetUpGivesEachNullARateAndARandomTurn) {
  NullFight f;
  f.boss->m_speedMulDefault = 1.25f;
  f.boss->Process(310);
  f.Step();
  EXPECT_EQ(MMotionProcess(f.boss), 320);
  EXPECT_FLOAT_EQ(f.boss->m_savedSpeedBase, 1.25f);
  for (int32_t i = 0; i < CMonsB010::kNulls; ++i) {
    CNode* n = f.boss->m_nullNodes[i];
    ASSERT_NE(n, nullptr) << B010NullName(i);
    EXPECT_EQ(n->m_overridematrix, &f.boss->m_nullRecords[i]);
    EXPECT_TRUE(n->m_state & kStateOverrideInner);
    EXPECT_GE(f.boss->m_nullTurnRate[i], 0.5f);
    EXPECT_LE(f.boss->m_nullTurnRate[i], 3.5f);
    // Still a rotation.
    const Matrix44& m = f.boss->m_nullRecords[i];
    EXPECT_NEAR(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2], 1.0f, 1e-4f);
  }
  EXPECT_NE(f.boss->m_nullRecords[0].m[0], f.boss->m_nullRecords[1].m[0]);
}

TEST(B010NullAttack, TurnsByTheSmallerOfTheAngleAndTheRate) {
  struct Case {
    float frameStep, rate, turned;
  };
  const Case cases[] = {
      {1.0f, 2.0f, 2.0f * 5.817765e-05f},   // the rate limits
      {4.0f, 3.0f, 12.0f * 5.817765e-05f},  // the step scales it
      {100000.0f, 1.0f, kHalfPi},           // the angle to the target limits
  };
  for (const Case& c : cases) {
    NullFight f;
    f.Step();
    f.boss->m_frameFactor = c.frameStep;
    for (float& r : f.boss->m_nullTurnRate) r = c.rate;
    f.boss->Process(320);
    f.Step();
    for (int32_t i = 0; i < CMonsB010::kNulls; ++i) {
      const Matrix44& m = f.boss->m_nullRecords[i];
      EXPECT_NEAR(std::acos(std::clamp(m.m[0], -1.0f, 1.0f)), c.turned, 2e-4f) << i;
      EXPECT_NEAR(m.m[2], 0.0f, 1e-5f);  // about the z axis only
    }
  }
}

TEST(B010NullAttack, EndsAfterMoreThanThreeCountedHits) {
  NullFight f;
  f.w.scene()->timeScale = 0.5f;  // slowed: hits count
  f.boss->m_speedMulDefault = 1.25f;
  f.boss->Process(310);
  f.Step();
  f.boss->m_speedMulDefault = 0.3f;
  // Three hits in one step count once.
  f.Hit(3);
  f.Step();
  EXPECT_EQ(f.boss->m_atk6Hits, 1);
  f.Step();
  EXPECT_EQ(f.boss->m_atk6Hits, 1);
  for (int32_t k = 0; k < 2; ++k) {
    f.Hit(1);
    f.Step();
  }
  EXPECT_EQ(f.boss->m_atk6Hits, 3);
  EXPECT_FALSE(f.boss->Named("ANI_ATK6_END"));
  f.Hit(1);
  f.Step();
  EXPECT_TRUE(f.boss->Named("ANI_ATK6_END"));
  EXPECT_EQ(f.boss->m_atk6Hits, 0);
  EXPECT_FLOAT_EQ(f.boss->m_speedMulDefault, 1.25f);
  // Back to identity, then this step's small turn toward the target.
  for (const Matrix44& m : f.boss->m_nullRecords) EXPECT_GT(m.m[0], 0.9999f);
}

TEST(B010NullAttack, HitsCountOnlyWhenSlowedOrTheLeaderIsEngaged) {
  struct Case {
    const char* what;
    float timeScale;
    bool engaged;
    int32_t counted;
  };
  const Case cases[] = {
      {"normal speed, leader idle", 1.0f, false, 0},
      {"slowed", 0.5f, false, 1},
      {"normal speed, leader engaged", 1.0f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NullFight f;
    f.w.scene()->timeScale = c.timeScale;
    if (c.engaged) f.boss->m_leaderEngaged = [](CCharMgr*) { return true; };
    f.boss->Process(300);
    f.Step();
    f.Hit(1);
    f.Step();
    EXPECT_EQ(f.boss->m_atk6Hits, c.counted);
  }
}

// ---- Per-step words and the hurt voice ----

TEST(B010Step, PhaseAndWalkWords) {
  struct Case {
    float hp;
    int32_t command;
    int32_t phase, walk;
  };
  const Case cases[] = {{100, 0, 0, 1}, {66, 3, 1, 1}, {40, 10, 1, 1}, {33, 12, 2, 1}, {10, 1, 2, 0}, {100, 7, 0, 0}};
  for (const Case& c : cases) {
    Fight f(c.hp);
    MoveCommandOf(f.boss) = c.command;
    f.Step();
    EXPECT_EQ(f.boss->m_phase, c.phase) << c.hp;
    EXPECT_EQ(mspecies::GetWorkInt(f.boss, 47), c.phase) << c.hp;
    EXPECT_EQ(mspecies::GetWorkInt(f.boss, 46), c.walk) << c.command;
  }
  // The phase falls back when HP rises.
  Fight f(10);
  f.Step();
  f.boss->m_baseHp = 90;
  f.Step();
  EXPECT_EQ(f.boss->m_phase, 0);
}

TEST(B010Step, LookModeAndCloseInProcess) {
  const struct {
    const char* motion;
    int32_t lookMode;
  } cases[] = {{"ANI_WAIT", 0}, {"ANI_WALK", 0}, {"ANI_ATK1", 2}, {"ANI_ATK6", 2}};
  for (const auto& c : cases) {
    Fight f;
    Show(f.boss, c.motion);
    f.Step();
    EXPECT_EQ(mspecies::GetWorkInt(f.boss, 60), c.lookMode) << c.motion;
  }
  Fight f;
  f.boss->Process(100);
  f.Step();
  EXPECT_EQ(MoveCommandOf(f.boss), 3);
  EXPECT_FLOAT_EQ(MoveTimeOf(f.boss), 30.0f);
  EXPECT_EQ(MMotionProcess(f.boss), 0);
}

TEST(B010Step, NullHoldPaceFollowsTheTargetDistance) {
  // Near (under 5): the pace falls to 0.29 of itself each step and the turn eases toward 0.05;
  // far (over 8): both ease back toward 1.0 and 0.2.
  NullFight f;
  f.Aim(P(0, 3, 0));
  f.boss->m_turnSpeed = 0.2f;
  f.boss->Process(300);
  f.Step();
  EXPECT_NEAR(f.boss->m_pace, 0.29289317f, 1e-6f);
  EXPECT_FLOAT_EQ(f.boss->m_speedMul, f.boss->m_pace);
  EXPECT_FLOAT_EQ(f.boss->m_speedMulDefault, f.boss->m_pace);
  EXPECT_NEAR(f.boss->m_turnSpeed, 0.2f + 0.7071068f * (0.05f - 0.2f), 1e-6f);
  const float pace = f.boss->m_pace, turn = f.boss->m_turnSpeed;
  f.Aim(P(0, 10, 0));
  f.Step();
  EXPECT_NEAR(f.boss->m_pace, pace + 0.29289305f * (1.0f - pace), 1e-6f);
  EXPECT_NEAR(f.boss->m_turnSpeed, turn + 0.29289305f * (0.2f - turn), 1e-6f);
  // Between 5 and 8 nothing moves.
  f.Aim(P(0, 6, 0));
  const float held = f.boss->m_pace;
  f.Step();
  EXPECT_FLOAT_EQ(f.boss->m_pace, held);
}

TEST(B010Step, HurtVoiceWaitsFiveHalfSecondsAndNeverRepeats) {
  Fight f;
  std::vector<int32_t>& sounds = f.w.rec.sounds;
  f.boss->m_hit.stats.count.fetch_add(1);
  f.Step();  // the timer starts at 5.0: the first hit is answered at once
  ASSERT_EQ(sounds.size(), 1u);
  // Hits within 150 frames are absorbed.
  for (int32_t i = 0; i < 149; ++i) {
    f.boss->m_hit.stats.count.fetch_add(1);
    f.Step();
  }
  EXPECT_EQ(sounds.size(), 1u);
  for (int32_t round = 0; round < 20; ++round) {
    for (int32_t i = 0; i < 151; ++i) f.Step();
    f.boss->m_hit.stats.count.fetch_add(1);
    f.Step();
  }
  ASSERT_EQ(sounds.size(), 21u);
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_TRUE(sounds[i] >= 7316 && sounds[i] <= 7321 && sounds[i] != 7319) << sounds[i];
    if (i > 0) {
      EXPECT_NE(sounds[i], sounds[i - 1]);
    }
  }
}

TEST(B010Class, SetUpBindsTheSpineAndHeadAndClearsTheMoves) {
  Fight f;
  f.w.GiveModel(f.boss, {{"Bone_spine2", P(0, 0, 5)}, {"Bone_head", P(0, -1, 6)}});
  f.boss->m_speedMulDefault = 1.5f;
  f.boss->m_wallDash = 1;
  f.boss->m_jumping = 1;
  f.boss->m_dashTimer = 7.0f;
  mspecies::SetWorkInt(f.boss, 60, 3);
  f.boss->SetupAfterLoad();
  EXPECT_FLOAT_EQ(f.boss->m_mon.waitTime, 90.0f);
  EXPECT_EQ(mspecies::GetWorkInt(f.boss, 60), 0);
  const LookAtJoint* j = f.boss->m_headChain;
  ASSERT_NE(j[0].node, nullptr);
  ASSERT_NE(j[1].node, nullptr);
  EXPECT_STREQ(j[0].node->m_name, "Bone_spine2");
  EXPECT_EQ(j[0].next, &j[1]);
  EXPECT_NEAR(j[0].tiltMax, 0.017453294f, 1e-6f);
  EXPECT_NEAR(j[1].tiltMin, -0.7853982f, 1e-6f);
  EXPECT_NEAR(j[1].tiltMax, 0.43633235f, 1e-6f);
  EXPECT_NEAR(j[1].turnMax, 1.1344641f, 1e-6f);
  EXPECT_EQ(j[1].node->m_overridematrix, &j[1].matrix);
  EXPECT_FLOAT_EQ(f.boss->m_savedSpeedBase, 1.5f);
  EXPECT_EQ(f.boss->m_wallDash, 0);
  EXPECT_EQ(f.boss->m_jumping, 0);
  EXPECT_EQ(f.boss->m_dashTimer, 0.0f);
}

TEST(B010Class, RegistersForItsTypeName) {
  static std::vector<std::string> names;  // test-only recorder
  names.clear();
  InstallBossB010([](const char* name, CArrangeBase* (*create)()) {
    names.emplace_back(name);
    CArrangeBase* made = create();
    EXPECT_NE(dynamic_cast<CMonsB010*>(made), nullptr);
    delete made;
    return true;
  });
  EXPECT_EQ(names, std::vector<std::string>{"CMonsB010"});
}

}  // namespace
}  // namespace boss_b010_test
