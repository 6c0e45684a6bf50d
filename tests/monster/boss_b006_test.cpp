#include "monster/boss_b006.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_work.h"
#include "game/game_context.h"
#include "hal/crt_rand.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace boss_b006_test {
namespace {

using mapworld::P;

constexpr int32_t kWork47 = kChrWorkIntRegs + 1;
constexpr int32_t kLeapAllowed = 69;

// Motion names the boss's own set has beyond the harness's.
int32_t B006MotionId(const char* name) {
  static const char* const own[] = {"ANI_KNOCKDOWN_F", "ANI_ATK6_1", "ANI_INIT"};
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(own[i], name) == 0) return 2000 + i;
  return mspecies::MotionId(name);
}

// The boss with helpers for the motion shown and the process its scripts mark.
class Boss : public CMonsB006 {
 public:
  void Showing(const char* name) { m_anim[0].currentMotion = B006MotionId(name); }
  void Process(int32_t p) { m_anim[0].script.processNo = p; }
  int32_t ProcessNow() const { return m_anim[0].script.processNo; }
};

struct Fixture {
  mspecies::World w;
  mspecies::Species<Boss>* b = nullptr;  // records the motion starts by name
  CCharMgr* hero = nullptr;

  Fixture() {
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return B006MotionId(name); };
    b = w.AddSpecies<Boss>(P(0, 0, 0), kB006TypeId);
    b->m_yaw = 0.0f;  // facing -y
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    hero = w.AddMember(0, 0, P(0, -5, 0));
    GetCharaArea().moveHooks.leader = hero;
  }
  // The geometry the behaviour step keeps toward the target (or the leader without one).
  void Aim(float dist, float degrees, bool withTarget = true) {
    b->m_target = withTarget ? hero : nullptr;
    b->m_refDistXY2 = dist * dist;
    b->m_refBearing = degrees / 57.29578f;
  }
  void Hp(float hp) { b->m_baseHp = hp; }
  // One AI step that only updates the phase (no reaction is ready).
  void PhaseStep() {
    b->m_mon.waitTime = 50.0f;
    b->AITick();
  }
  std::vector<int32_t> Eligible() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < kB006Actions; ++i)
      if (b->m_actions.enabled[i]) out.push_back(i);
    return out;
  }
};

// ---- Phases and eligibility ----

TEST(B006, PhaseFollowsHpAndNeverGoesBack) {
  Fixture f;
  const struct {
    float hp;
    int32_t phase;
  } steps[] = {{100, 0}, {67, 0}, {66, 1}, {34, 1}, {33, 2}, {100, 2}};
  for (const auto& s : steps) {
    f.Hp(s.hp);
    f.PhaseStep();
    EXPECT_EQ(f.b->m_phase, s.phase) << "hp " << s.hp;
  }
}

TEST(B006, EligibilityByPhaseDistanceAngleWallAndLastAction) {
  struct Case {
    const char* what;
    float hp;
    float dist, degrees;
    bool target;
    int32_t last;
    bool wallAhead;
    std::vector<int32_t> eligible;
    bool wallBehind = false;
  };
  const Case cases[] = {
      {"full HP, close ahead", 100, 5, 0, true, 0, false, {2, 3, 4, 5, 7, 12}},
      {"full HP, exactly 8 away", 100, 8, 0, true, 0, false, {2, 3, 4, 5, 7, 12}},
      {"full HP, beyond 8", 100, 8.1f, 0, true, 0, false, {2, 5, 7, 12}},
      {"close at 100 degrees", 100, 5, 100, true, 0, false, {2, 3, 4, 5, 12}},
      {"close at 111 degrees", 100, 5, 111, true, 0, false, {2, 4, 5, 12}},
      {"phase 1 unlocks ATK4 and ATK6", 60, 30, 45, true, 0, false, {2, 6, 8, 10, 11, 12}},
      {"phase 2 unlocks ATK7 within 12", 30, 11, 119, true, 0, false, {2, 5, 9, 10, 11, 12}},
      {"phase 2 close ahead", 30, 11, 80, true, 0, false, {2, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"after ATK9: no ATK3, no ATK9", 100, 15, 0, true, 11, false, {2, 7, 10, 12}},
      {"after ATK8: no ATK5, ATK6, ATK8", 60, 15, 0, true, 10, false, {2, 5, 6, 11, 12}},
      {"after ATK10: no ATK10", 100, 5, 0, true, 12, false, {2, 3, 4, 5, 7}},
      {"a wall ahead blocks ATK10", 100, 5, 0, true, 0, true, {2, 3, 4, 5, 7}},
      {"a wall behind does not", 100, 5, 0, true, 0, false, {2, 3, 4, 5, 7, 12}, true},
      {"no target: only the ranged reactions", 30, 15, 0, false, 0, false, {2, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.wallAhead) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -5, -1), P(5, -3, 5)));
    if (c.wallBehind) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, 3, -1), P(5, 5, 5)));
    f.Hp(c.hp);
    f.PhaseStep();
    f.Aim(c.dist, c.degrees, c.target);
    f.b->m_lastAction = c.last;
    f.b->Think();
    EXPECT_EQ(f.Eligible(), c.eligible);
    EXPECT_EQ(f.b->m_prevAction, c.last);
  }
}

// Only the approach can be drawn here: it runs the approach command with the level's time.
TEST(B006, ApproachIsTheOnlyChoiceWithoutTargetsInReach) {
  Fixture f;
  f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -5, -1), P(5, -3, 5)));
  f.Aim(5, 0, false);
  f.b->Think();
  EXPECT_EQ(f.b->m_lastAction, 2);
  EXPECT_EQ(MoveCommandOf(f.b), 1);
  EXPECT_FLOAT_EQ(MoveTimeOf(f.b), static_cast<float>((3 - f.b->m_bossLevel) * 15));
  EXPECT_TRUE(f.b->named.empty());
}

// Forced and queued actions start their motions; the dodge waits are 0 or 5 by one draw, 5 in
// phase 2.
TEST(B006, ForcedAndQueuedActionsAndTheDodgeWait) {
  {
    Fixture f;
    f.Aim(15, 0);
    f.b->m_forcedAction = 10;
    f.b->Think();
    EXPECT_EQ(f.b->m_lastAction, 10);
    EXPECT_EQ(f.b->named, std::vector<std::string>{"ANI_ATK8"});
    EXPECT_EQ(MoveCommandOf(f.b), 1);
    EXPECT_FLOAT_EQ(MoveTimeOf(f.b), 10.0f);
    EXPECT_EQ(f.b->m_forcedAction, -1);
  }
  {
    Fixture f;
    f.Aim(15, 0);
    f.b->m_actionQueue[0] = 11;
    f.b->m_actionQueue[1] = 12;
    f.b->m_actionQueueCount = 2;
    f.b->Think();
    EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 0.0f);  // more queued: no wait
    f.b->Think();
    EXPECT_EQ(f.b->named, (std::vector<std::string>{"ANI_ATK9", "ANI_ATK10"}));
    EXPECT_EQ(f.b->m_actionQueueCount, 0);
    EXPECT_EQ(f.b->m_prevAction, 11);
  }
  bool sawZero = false, sawFive = false;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    for (float hp : {100.0f, 30.0f}) {
      Fixture f;
      f.Hp(hp);
      f.PhaseStep();
      f.Aim(5, 0);
      hal::CrtSrand(seed);
      const int32_t first = hal::CrtRand();
      hal::CrtSrand(seed);
      f.b->Think();
      const int32_t want = (first & 1) && hp > 50 ? 0 : 5;
      for (int32_t i = 10; i <= 12; ++i) EXPECT_EQ(f.b->m_waitTable[i], want) << "seed " << seed << " hp " << hp;
      (want ? sawFive : sawZero) = true;
    }
  }
  EXPECT_TRUE(sawZero && sawFive);
}

// ---- Reactions ----

// A step that may react: nothing moving, a wait running, reactions armed.
void ArmReactions(Fixture& f) {
  MoveCommandOf(f.b) = 0;
  f.b->m_mon.waitTime = 20.0f;
  f.b->m_readyToReact = 1;
  f.b->m_farReactDone = 0;
  f.b->m_nearReactDone = 0;
}

TEST(B006, FarReactionForcesAtk8OrAtk9OnceBetweenChoices) {
  bool seen[3] = {};
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    Fixture f;
    f.Aim(15, 0);
    ArmReactions(f);
    MSetWorkInt(f.b, kWork47, 7);
    hal::CrtSrand(seed);
    const int32_t r1 = hal::CrtRand(), r2 = hal::CrtRand();
    hal::CrtSrand(seed);
    f.b->AITick();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_EQ(f.b->m_farReactDone, 1);
    if (r1 & 1) {
      EXPECT_EQ(f.b->m_forcedAction, -1);
      EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 20.0f);
      seen[0] = true;
      continue;
    }
    EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 0.0f);
    EXPECT_EQ(f.b->m_forcedAction, (r2 & 1) ? 11 : 10);
    EXPECT_EQ(MGetWorkInt(f.b, kWork47), (r2 & 1) ? 0 : 7);
    seen[(r2 & 1) ? 2 : 1] = true;
    // Not again before the next choice; the choice then starts the forced motion.
    f.b->m_forcedAction = -1;
    f.b->m_mon.waitTime = 20.0f;
    f.b->AITick();
    EXPECT_EQ(f.b->m_forcedAction, -1);
    f.b->m_forcedAction = (r2 & 1) ? 11 : 10;
    f.b->Think();
    EXPECT_EQ(f.b->named.back(), (r2 & 1) ? "ANI_ATK9" : "ANI_ATK8");
    EXPECT_EQ(f.b->m_farReactDone, 0);
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(B006, NearReactionAfterADodge) {
  struct Case {
    const char* what;
    int32_t last, prev;
    bool wallAhead;
    int32_t forced;
  };
  const Case cases[] = {
      {"after ATK9, path clear: ATK10", 11, 2, false, 12},
      {"after ATK9, wall ahead: stand", 11, 2, true, 0},
      {"after ATK10: ATK9", 12, 3, false, 11},
      {"third dodge in a row: none", 11, 12, false, -1},
      {"third dodge in a row (10 then 9): none", 12, 11, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.wallAhead) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -5, -1), P(5, -3, 5)));
    f.Aim(3, 0);
    ArmReactions(f);
    f.b->m_lastAction = c.last;
    f.b->m_prevAction = c.prev;
    f.b->AITick();
    EXPECT_EQ(f.b->m_forcedAction, c.forced);
    EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 0.0f);
    EXPECT_EQ(f.b->m_nearReactDone, 1);
  }
}

TEST(B006, NearReactionDrawsAtk9StandOrAtk10) {
  bool seen[3] = {};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    for (bool wall : {false, true}) {
      Fixture f;
      if (wall) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-5, -5, -1), P(5, -3, 5)));
      f.Aim(3, 0);
      ArmReactions(f);
      hal::CrtSrand(seed);
      const int32_t r = hal::CrtRand() % (wall ? 6 : 11);
      hal::CrtSrand(seed);
      f.b->AITick();
      SCOPED_TRACE(testing::Message() << "seed " << seed << " wall " << wall);
      const int32_t want = r < 6 ? 11 : r == 6 ? 0 : 12;
      EXPECT_EQ(f.b->m_forcedAction, want);
      EXPECT_EQ(MGetWorkInt(f.b, kWork47), want == 11 ? -1 : 0);
      if (wall) {
        EXPECT_EQ(want, 11);
      }
      seen[want == 11 ? 0 : want == 0 ? 1 : 2] = true;
    }
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// Outside 4 units the near reaction waits; no reaction before the first wait has run out.
TEST(B006, NoReactionInTheMiddleDistanceOrBeforeReady) {
  Fixture f;
  f.Aim(6, 0);
  ArmReactions(f);
  f.b->AITick();
  EXPECT_EQ(f.b->m_forcedAction, -1);
  EXPECT_EQ(f.b->m_nearReactDone, 0);
  EXPECT_EQ(MoveModeOf(f.b), 2);

  Fixture g;
  g.Aim(3, 0);
  ArmReactions(g);
  g.b->m_readyToReact = 0;
  g.b->AITick();
  EXPECT_EQ(g.b->m_forcedAction, -1);
  g.b->m_mon.waitTime = 0.0f;
  g.b->AITick();
  EXPECT_EQ(g.b->m_readyToReact, 1);
}

// While knocked down (or grabbing) the boss stands and the next choice waits 10 every step.
TEST(B006, KnockDownHoldsTheNextChoice) {
  for (const char* motion : {"ANI_KNOCKDOWN_F", "ANI_ATK6_1"}) {
    SCOPED_TRACE(motion);
    Fixture f;
    f.Aim(3, 0);
    ArmReactions(f);
    f.b->Showing(motion);
    for (int32_t step = 0; step < 3; ++step) {
      MoveCommandOf(f.b) = 0;
      f.b->m_mon.waitTime = 1.0f;
      f.b->AITick();
      EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 10.0f);
      EXPECT_EQ(MoveCommandOf(f.b), 2);
      EXPECT_FLOAT_EQ(MoveTimeOf(f.b), 30.0f);
      EXPECT_EQ(f.b->m_forcedAction, -1);
    }
  }
}

// ---- Motion-script hooks ----

TEST(B006, LeapLandsSixAboveTheGroundUnderTheTarget) {
  struct Case {
    const char* what;
    float fade;
    int32_t allowed;
    bool floor;
    Vec4 want;
  };
  const Case cases[] = {
      {"hidden, allowed, floor at 2", 0.0f, 1, true, P(10, 5, 8)},
      {"no ground: 6 above the target", 0.0f, 1, false, P(10, 5, 9)},
      {"still shown: no leap", 0.5f, 1, true, P(0, 0, 0)},
      {"not allowed: no leap", 0.0f, 0, true, P(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.floor) f.w.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 100, 2.0f));
    const Vec4 at = P(10, 5, 3);
    f.hero->SetPosV(&at);
    f.b->m_target = f.hero;
    f.b->m_fadeAlpha = c.fade;
    // CHRWORK[69] reads 1 while the boss rises in the air.
    f.b->m_onGround = c.allowed ? 0 : 1;
    f.b->m_vSpeed = c.allowed ? 0.5f : 0.0f;
    ASSERT_EQ(MGetWorkInt(f.b, kLeapAllowed), c.allowed);
    f.b->Process(100);
    f.b->HandleMotionProcess();
    const Vec4& p = *f.b->GetPos();
    EXPECT_NEAR(p.x, c.want.x, 1e-3f);
    EXPECT_NEAR(p.y, c.want.y, 1e-3f);
    EXPECT_NEAR(p.z, c.want.z, 1e-3f);
    const bool leapt = c.fade == 0.0f && c.allowed;
    EXPECT_EQ(f.b->ProcessNow(), leapt ? 0 : 100);
  }
}

// The camera looks along +x: the boss lands past the target within 30 degrees of the view, at
// the process's distance, or 1 short of a wall, at its own height.
TEST(B006, RepositionPastTheTargetAsTheCameraSeesIt) {
  struct Case {
    int32_t process;
    float distance;
    bool wall;
  };
  const Case cases[] = {{310, 7, false}, {350, 5, false}, {360, 15, false}, {360, 15, true}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "process " << c.process << " wall " << c.wall << " seed " << seed);
      Fixture f;
      hal::CrtSrand(seed);
      // The wall stands 4 past the target, across the view.
      if (c.wall) f.w.AddMapMesh("CA_wall", mapworld::WallX(14.0f, -50.0f, 50.0f, -10.0f, 10.0f));
      f.w.context()->drawViews[0].direction = P(1, 0, 0);
      const Vec4 at = P(10, 0, 0);
      f.hero->SetPosV(&at);
      f.b->m_target = f.hero;
      const Vec4 from = P(0, 0, 3);
      f.b->SetPosV(&from);
      f.b->m_fadeAlpha = 0.0f;
      f.b->m_mon.waitTime = 40.0f;
      f.b->Process(c.process);
      f.b->HandleMotionProcess();
      const Vec4 p = *f.b->GetPos();
      const float dx = p.x - 10.0f, dy = p.y;
      const float a = std::atan2(dy, dx);
      EXPECT_LE(std::fabs(a), 0.5235988f + 1e-4f);
      const float want = c.wall ? 4.0f / std::cos(a) - 1.0f : c.distance;
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), want, 1e-3f);
      EXPECT_FLOAT_EQ(p.z, 3.0f);
      EXPECT_EQ(f.b->ProcessNow(), 0);
      EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, c.process == 310 ? 0.0f : 40.0f);
    }
  }
}

// Knock-down by a recent hit; the grab motion when the leader's kind hit it last.
TEST(B006, KnockDownAndGrabProcesses) {
  static int32_t recordType = 0;
  struct Case {
    const char* what;
    int32_t process;
    float sinceHit;
    uint32_t actFlags;
    int32_t lastAttacker;  // type id, -1 none
    bool named;            // the leader's name has a status record
    const char* motion;    // null: none
  };
  const Case cases[] = {
      {"200, hit this step", 200, 0.5f, 0, -1, true, "ANI_KNOCKDOWN_F"},
      {"200, hit earlier", 200, 1.0f, 0, -1, true, nullptr},
      {"220, hit within 2", 220, 1.5f, 1, 77, true, "ANI_KNOCKDOWN_F"},
      {"220, the leader's kind hit it", 220, 5.0f, 1, 77, true, "ANI_ATK6_1"},
      {"220, another kind", 220, 5.0f, 1, 78, true, nullptr},
      {"220, act flag clear", 220, 5.0f, 0, 77, true, nullptr},
      {"220, no attacker and no record", 220, 5.0f, 1, -1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    std::strcpy(f.hero->m_name, "hero");
    recordType = 77;
    MonsterServices& s = GetMonsterArea().services;
    s.findStatusRecord = [](const char* name) -> const void* {
      return std::strcmp(name, "hero") == 0 ? &recordType : nullptr;
    };
    s.statusRecordType = [](const void* r) { return *static_cast<const int32_t*>(r); };
    f.b->m_hit.timeSinceHit.store(c.sinceHit);
    f.b->m_anim[0].actFlags.store(c.actFlags);
    if (c.lastAttacker >= 0) {
      CCharMgr* attacker = f.w.AddMember(1, 1, P(0, -3, 0));
      attacker->m_typeId = c.lastAttacker;
      f.b->m_lastAttacker = attacker;
    }
    if (!c.named) f.hero->m_name[0] = 0;
    ASSERT_EQ(MGetWorkInt(f.b, kChrWorkLastAttackerType), c.lastAttacker);
    f.b->Process(c.process);
    f.b->HandleMotionProcess();
    const std::vector<std::string> want = c.motion ? std::vector<std::string>{c.motion} : std::vector<std::string>{};
    EXPECT_EQ(f.b->named, want);
  }
}

TEST(B006, DashProcessesAndLookMode) {
  Fixture f;
  f.b->m_speedMulDefault = 1.5f;
  f.b->Process(300);
  f.b->HandleMotionProcess();
  EXPECT_EQ(MoveCommandOf(f.b), 1);
  EXPECT_FLOAT_EQ(f.b->m_actionRange, 7.0f);
  EXPECT_FLOAT_EQ(MoveTimeOf(f.b), 30.0f);
  EXPECT_EQ(f.b->ProcessNow(), 305);
  EXPECT_FLOAT_EQ(f.b->m_speedMul, 6.0f);
  f.b->m_speedMul = 1.0f;
  f.b->HandleMotionProcess();
  EXPECT_FLOAT_EQ(f.b->m_speedMul, 6.0f);
  f.b->Process(10);
  f.b->HandleMotionProcess();
  EXPECT_FLOAT_EQ(MoveTimeOf(f.b), 0.0f);

  for (const char* m : {"ANI_WAIT", "ANI_WALK", "ANI_INIT", "ANI_ATK1"}) {
    f.b->Showing(m);
    f.b->HandleMotionProcess();
    EXPECT_EQ(MGetWorkInt(f.b, kMLookModeWork), std::strcmp(m, "ANI_ATK1") == 0 ? 2 : 0) << m;
  }
}

// ---- Hurt voice ----

TEST(B006, HurtVoiceNeverRepeatsItsIndex) {
  Fixture f;
  for (int32_t hit = 0; hit < 40; ++hit) {
    f.b->m_hurtVoiceTimer = 3.0f;
    ++f.b->m_hitCount;
    f.b->PlayHurtVoice();
  }
  const std::vector<int32_t>& v = f.w.rec.sounds;
  ASSERT_EQ(v.size(), 40u);
  EXPECT_NE(v[0], 7301);  // the last index starts at 2
  bool seen[3] = {};
  for (size_t i = 0; i < v.size(); ++i) {
    ASSERT_GE(v[i], 7299);
    ASSERT_LE(v[i], 7301);
    seen[v[i] - 7299] = true;
    if (i > 0) {
      EXPECT_NE(v[i], v[i - 1]) << i;
    }
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// Only above 2.0 half-seconds; hits inside the gap are absorbed, not answered later.
TEST(B006, HurtVoiceGate) {
  Fixture f;
  f.b->m_frameFactor = 0.0f;
  f.b->m_hurtVoiceTimer = 2.0f;
  f.b->m_hitCount = 1;
  f.b->PlayHurtVoice();
  EXPECT_TRUE(f.w.rec.sounds.empty());
  EXPECT_EQ(f.b->m_hurtVoiceHitsSeen, 1);

  f.b->m_frameFactor = 1.0f;
  f.b->m_hitCount = 2;
  f.b->PlayHurtVoice();  // 2.0 + 1/30
  ASSERT_EQ(f.w.rec.sounds.size(), 1u);
  EXPECT_FLOAT_EQ(f.b->m_hurtVoiceTimer, 0.0f);

  // A hit every step: the next voice comes only after 60 more steps.
  int32_t next = -1;
  for (int32_t step = 1; step <= 70 && next < 0; ++step) {
    ++f.b->m_hitCount;
    f.b->PlayHurtVoice();
    if (f.w.rec.sounds.size() == 2) next = step;
  }
  EXPECT_GE(next, 60);
  EXPECT_LE(next, 61);

  // A hit inside the gap, then quiet: no late voice.
  f.b->m_hurtVoiceTimer = 1.0f;
  ++f.b->m_hitCount;
  f.b->PlayHurtVoice();
  for (int32_t step = 0; step < 90; ++step) f.b->PlayHurtVoice();
  EXPECT_EQ(f.w.rec.sounds.size(), 2u);
}

// ---- Set-up, look-at and registration ----

TEST(B006, SetupBindsNeckHeadAndTeeth) {
  Fixture f;
  f.w.GiveModel(f.b, {{"Bone_neck", P(0, 0, 4)},
                      {"Bone_head", P(0, -1, 5)},
                      {"Bone_tooth_up_top", P(0, -2, 5)},
                      {"Bone_Tooth_up", P(0, -2, 4.5f)}});
  f.b->SetupAfterLoad();
  EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 90.0f);
  ASSERT_NE(f.b->m_headChain[0].node, nullptr);
  ASSERT_NE(f.b->m_headChain[1].node, nullptr);
  EXPECT_EQ(f.b->m_headChain[0].next, &f.b->m_headChain[1]);
  EXPECT_NEAR(f.b->m_headChain[0].tiltMin, -0.5235988f, 1e-6f);
  EXPECT_NEAR(f.b->m_headChain[0].tiltMax, 0.13962634f, 1e-6f);
  EXPECT_NEAR(f.b->m_headChain[1].turnMin, -0.17453292f, 1e-6f);
  EXPECT_NEAR(f.b->m_headChain[1].turnMax, 0.34906584f, 1e-6f);
  EXPECT_TRUE(f.b->m_headChain[0].node->m_state & kStateOverrideInner);
  EXPECT_NE(f.b->m_toothNodes[0], nullptr);
  EXPECT_NE(f.b->m_toothNodes[1], nullptr);

  // Tracking the party target turns the chain on; released, it only eases back.
  f.Aim(5, 0);
  MSetWorkInt(f.b, kMLookModeWork, 0);
  f.b->PostStep();
  EXPECT_EQ(f.b->m_headChain[0].active, 1);
  MSetWorkInt(f.b, kMLookModeWork, 2);
  f.b->PostStep();
  EXPECT_EQ(f.b->m_headChain[0].active, 0);
}

TEST(B006, RegistersItsClassName) {
  static std::vector<std::string> names;
  names.clear();
  InstallBossB006([](const char* name, CArrangeBase* (*create)()) {
    names.emplace_back(name);
    CArrangeBase* made = create();
    const bool ok = dynamic_cast<CMonsB006*>(made) != nullptr;
    delete made;
    return ok;
  });
  EXPECT_EQ(names, std::vector<std::string>{"CMonsB006"});
}

}  // namespace
}  // namespace boss_b006_test
