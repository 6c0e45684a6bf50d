#include "monster/boss_b020.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_hit.h"
#include "chara/char_status.h"
#include "hal/crt_rand.h"
#include "support/fake_arena_fx.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace boss_b020_test {
namespace {

using namespace BOSS_B020;
using mapworld::P;

class Boss : public CMonsB020 {
 public:
  void Showing(const char* name) { m_anim[0].currentMotion = mspecies::MotionId(name); }
  void Process(int32_t p) { (m_anim[1].subMotionNode ? m_anim[1] : m_anim[0]).script.processNo = p; }
  int32_t ProcessNow() { return (m_anim[1].subMotionNode ? m_anim[1] : m_anim[0]).script.processNo; }
};

// Steps of one frame until a half-second clock reaches 1.0 (or passes it, when strictly).
int32_t HalfSecondSteps(bool strictly) {
  float t = 0.0f;
  int32_t n = 0;
  while (strictly ? t <= 1.0f : t < 1.0f) {
    t += 1.0f * (1.0f / 30.0f);
    ++n;
  }
  return n;
}

void Show(CCharMgr* c, const char* name) { c->m_anim[0].currentMotion = mspecies::MotionId(name); }

struct Fixture {
  mspecies::World w;
  FakeArenaFx fx;
  mspecies::Species<Boss>* b = nullptr;
  aiworld::AiChr* hero = nullptr;
  CCharMgr* centre = nullptr;

  explicit Fixture(int32_t difficultyBits = 0, Vec4 centreAt = P(0, 0, 0)) {
    w.SetDifficultyBits(difficultyBits);
    b = w.AddSpecies<Boss>(P(0, 0, 0), kB020TypeId);
    b->m_fx = FakeArenaFx::Hooks();
    b->m_yaw = 0.0f;
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    centre = w.Add(8, centreAt);
    std::snprintf(centre->m_name, sizeof centre->m_name, "centerpoint");
    hero = w.AddMember(0, 0, P(0, -5, 0));
    GetCharaArea().moveHooks.leader = hero;
    b->SetupAfterLoad();
  }
  // A dormant monster of the arena's reserve.
  monworld::TestMonster* Reserve(const char* name, Vec4 at = P(-100000, 0, 0)) {
    monworld::TestMonster* m = w.AddMonster(at);
    std::snprintf(m->m_name, sizeof m->m_name, "%s", name);
    m->m_charGroup = kB020ReserveGroup;
    m->m_typeId = 0x200000;
    return m;
  }
  void Hp(float hp) { b->m_baseHp = hp; }
  void Step(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) b->AITick();
  }
  template <class F>
  int32_t StepUntil(F done, int32_t most) {
    for (int32_t i = 1; i <= most; ++i) {
      Step();
      if (done()) return i;
    }
    return -1;
  }
  int32_t Progress() { return MGetWorkInt(b, kB020ProgressWork); }
  void ArmGrab() {
    b->Showing("ANI_ATK20");
    b->Process(1000);
  }
  static AttackEffectView Hit(int32_t attackId) {
    AttackEffectView v{};
    v.attackId = attackId;
    return v;
  }
};

// ---- Phases, the centre and the milestones ----

TEST(B020, PhasesForceTheMoveToTheCentreByDistance) {
  struct Case {
    float hp, centreY;
    int32_t phase, forced;
  } const cases[] = {
      {100, 0, 0, -1}, {67, 0, 0, -1}, {66, 0, 1, kB020ActPhaseMove}, {66, 20, 1, kB020ActToCentre},
      {33, 0, 2, kB020ActPhaseMove}, {33, 15, 2, kB020ActPhaseMove}, {33, 15.5f, 2, kB020ActToCentre},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hp " << c.hp << " centre " << c.centreY);
    Fixture f(0, P(0, c.centreY, 0));
    f.Hp(c.hp);
    f.Step();
    EXPECT_EQ(f.b->m_phase, c.phase);
    EXPECT_EQ(f.b->m_forcedAction, c.forced);
  }
}

TEST(B020, AwayTimeOpensTheWalkBackAndSignal600ResetsIt) {
  Fixture f(0, P(0, 40, 0));
  f.Step(301);  // a little over 10 half-seconds beyond 35 units
  EXPECT_GT(f.b->m_awayTime, 10.0f);
  f.b->Think();
  EXPECT_EQ(f.b->m_actions.enabled[kB020ActToCentre], 1);
  f.b->Process(600);
  f.Step();
  EXPECT_FLOAT_EQ(f.b->m_pos.y, 40.0f);
  EXPECT_FLOAT_EQ(f.b->m_awayTime, 0.0f);
  EXPECT_EQ(f.b->ProcessNow(), 0);
}

// Two hide-and-return cycles publish 0x02/0x04 together on hiding, 0x08 on coming back, then
// 0x10/0x20 and 0x40; the second period takes the second guardian group.
TEST(B020, MilestonesThroughTwoHiddenPeriods) {
  Fixture f;
  monworld::TestMonster* first[3] = {f.Reserve("M4921"), f.Reserve("M4922"), f.Reserve("M4922")};
  monworld::TestMonster* second[3] = {f.Reserve("M4924"), f.Reserve("M4923"), f.Reserve("M4923")};
  auto cycle = [&](monworld::TestMonster* const (&guards)[3], float hp, int32_t hiddenBits, int32_t backBits) {
    f.Hp(hp);
    f.Step();
    ASSERT_EQ(f.b->m_forcedAction, kB020ActPhaseMove);
    f.b->Think();
    EXPECT_EQ(f.b->named.back(), "ANI_ATK14");
    f.b->Process(300);
    f.Step();
    EXPECT_EQ(f.b->m_inHiding, 1);
    f.Step();
    EXPECT_EQ(f.Progress(), hiddenBits);
    // While hidden every gain is 0 and only the move stays open.
    EXPECT_EQ(f.b->m_forcedAction, -1);
    f.b->Think();
    for (int32_t i = 0; i < kB020Actions; ++i) {
      EXPECT_EQ(f.b->m_actions.gain[i], 0) << "action " << i;
      EXPECT_EQ(f.b->m_actions.enabled[i], i == 4 ? 1 : 0) << "action " << i;
    }
    ASSERT_GT(f.StepUntil([&] { return f.b->m_guardianState == 2; }, 40), 0);
    EXPECT_EQ(f.b->m_guardianCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(f.b->m_guardians[i], guards[i]);
      EXPECT_EQ(guards[i]->Revivals(), 1);
      Show(guards[i], "ANI_DEAD2");
    }
    f.Step();
    EXPECT_EQ(f.b->m_guardianCount, 0);
    EXPECT_EQ(f.b->m_forcedAction, kB020ActReturn);
    for (monworld::TestMonster* g : guards) EXPECT_TRUE(g->IsParked());
    f.b->Think();
    EXPECT_EQ(f.b->named.back(), "ANI_ATK15");
    f.b->Process(400);
    f.Step(2);
    EXPECT_EQ(f.b->m_inHiding, 0);
    EXPECT_EQ(f.Progress(), backBits);
    // The move to the centre is not forced again after the return.
    EXPECT_EQ(f.b->m_forcedAction, -1);
  };
  cycle(first, 60, 0x07, 0x0F);
  cycle(second, 30, 0x3F, 0x7F);
}

TEST(B020, HideClearsTheLockOnAndAHiddenStandIsAniOff) {
  Fixture f;
  f.w.scene()->lockOnTarget = f.b;
  f.b->Process(300);
  f.Step();
  EXPECT_EQ(f.w.scene()->lockOnTarget, nullptr);
  EXPECT_EQ(f.b->m_inHiding, 1);
  EXPECT_EQ(f.b->ProcessNow(), 0);
  f.b->Think();
  EXPECT_EQ(f.b->m_currentAction, 0);
  EXPECT_EQ(f.b->named.back(), "ANI_OFF");
  f.b->Process(400);
  f.Step();
  EXPECT_EQ(f.b->m_inHiding, 0);
  // Other signals are left for the scripts.
  f.b->Process(500);
  f.Step();
  EXPECT_EQ(f.b->ProcessNow(), 500);
}

TEST(B020, HookShotTargetsGoOffAndComeBack) {
  Fixture f;
  f.b->Process(200);
  f.Step();
  ASSERT_EQ(f.fx.hooks.size(), 12u);
  for (int32_t i = 0; i < 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "@hok%02d", i);
    EXPECT_EQ(f.fx.hooks[i].first, name);
    EXPECT_EQ(f.fx.hooks[i].second, 0);
  }
  EXPECT_EQ(f.b->m_hookOff, 1);
  const int32_t steps = f.StepUntil([&] { return f.fx.hooks.size() > 12; }, 400);
  EXPECT_GE(steps, 299);  // 10 half-seconds at one frame a step
  ASSERT_EQ(f.fx.hooks.size(), 24u);
  for (int32_t i = 12; i < 24; ++i) EXPECT_EQ(f.fx.hooks[i].second, 1);
  EXPECT_EQ(f.b->m_hookOff, 0);
}

// ---- Grabs ----

TEST(B020, GrabHitsRecordOnlyTheGrabAttackAndHoldByLevel) {
  const struct {
    int32_t bits;
    float hold;
  } levels[] = {{4, 350.0f}, {0, 500.0f}, {1, 650.0f}, {2, 800.0f}};
  for (const auto& l : levels) {
    Fixture f(l.bits);
    f.ArmGrab();
    const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
    CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
    EXPECT_EQ(f.b->m_grabs[0].held, f.hero);
    EXPECT_FLOAT_EQ(f.b->m_grabs[0].holdTime, l.hold);
    EXPECT_FLOAT_EQ(f.hero->m_work.timer209, 30.0f);
  }
  struct Case {
    const char* what;
    int32_t attack, process;
    const char* motion;
    float hp;
  } const refused[] = {
      {"another attack", 25000, 1000, "ANI_ATK20", 100},
      {"another signal", kB020GrabAttack, 900, "ANI_ATK20", 100},
      {"another motion", kB020GrabAttack, 1000, "ANI_ATK21", 100},
      {"a fallen character", kB020GrabAttack, 1000, "ANI_ATK20", 0},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.b->Showing(c.motion);
    f.b->Process(c.process);
    f.hero->m_baseHp = c.hp;
    const AttackEffectView hit = Fixture::Hit(c.attack);
    CMonsB020::GrabHitCallback(f.b, f.hero, &hit);
    EXPECT_EQ(f.b->m_grabs[0].held, nullptr);
    CMonsB020::GrabHitCallback(f.b, f.hero, nullptr);
    EXPECT_EQ(f.b->m_grabs[0].held, nullptr);
  }
}

TEST(B020, GrabsFillInOrderAndAHeldCharacterKeepsItsEntry) {
  Fixture f;
  aiworld::AiChr* mate = f.w.AddMember(1, 1, P(3, -5, 0));
  monworld::TestMonster* other = f.w.AddMonster(P(-3, -5, 0));
  f.ArmGrab();
  const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
  CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
  CMonsB020::GrabHitCallback(f.b, other, &grab);
  f.b->m_grabs[0].holdTime = 20.0f;
  CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
  CMonsB020::GrabHitCallback(f.b, mate, &grab);
  EXPECT_EQ(f.b->m_grabs[0].held, f.hero);
  EXPECT_FLOAT_EQ(f.b->m_grabs[0].holdTime, 500.0f);
  EXPECT_EQ(f.b->m_grabs[1].held, other);
  EXPECT_EQ(f.b->m_grabs[2].held, mate);
  EXPECT_EQ(f.b->m_grabs[3].held, nullptr);
  EXPECT_EQ(f.b->FindGrabEntry(true), 0);
  EXPECT_EQ(f.b->FindGrabEntry(false), -1);
}

// Two living members held while the third is down: everyone held is marked at once, the next
// choice is the throw, and its signal leaves each member at 1 HP half the throw away, at the
// angle of its entry (three marked entries: the odd pattern).
TEST(B020, HoldingTheWholeLivingPartyForcesTheThrow) {
  Fixture f;
  aiworld::AiChr* mate = f.w.AddMember(1, 1, P(3, -5, 0));
  aiworld::AiChr* down = f.w.AddMember(2, 2, P(-3, -5, 0), 0.0f);
  monworld::TestMonster* other = f.w.AddMonster(P(-3, -5, 0));
  f.ArmGrab();
  const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
  CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
  f.b->Process(0);
  f.Step();
  EXPECT_EQ(f.b->m_grabs[0].release, 0);  // the mate is still free
  f.ArmGrab();
  CMonsB020::GrabHitCallback(f.b, other, &grab);
  CMonsB020::GrabHitCallback(f.b, mate, &grab);
  f.b->Process(0);
  f.Step();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(f.b->m_grabs[i].release, 1) << "entry " << i;
  f.b->Think();
  EXPECT_EQ(f.b->named.back(), "ANI_ATK21");
  const Vec4 otherAt = *other->GetPos();
  f.b->Process(1100);
  f.Step();
  for (const GrabEntry& g : f.b->m_grabs) EXPECT_EQ(g.held, nullptr);
  const float facing = 0.0f;
  const struct {
    CCharMgr* c;
    float theta;
  } thrown[] = {{f.hero, kPi - facing - kPi / 2.0f}, {mate, kPi - facing - 3.0f * kPi / 4.0f}};
  for (const auto& t : thrown) {
    EXPECT_FLOAT_EQ(t.c->GetHP(), 1.0f);
    EXPECT_FLOAT_EQ(t.c->m_work.timer209, 0.0f);
    EXPECT_NEAR(t.c->m_pos.x, -5.0f * std::cos(t.theta), 1e-4f);
    EXPECT_NEAR(t.c->m_pos.y, -5.0f * std::sin(t.theta), 1e-4f);
  }
  EXPECT_EQ(f.fx.SpawnedOf(41000), 2);
  // A held monster is only let go.
  EXPECT_FLOAT_EQ(other->m_pos.x, otherAt.x);
  EXPECT_FLOAT_EQ(other->GetHP(), 100.0f);
  EXPECT_FLOAT_EQ(other->m_work.timer209, 0.0f);
  EXPECT_EQ(f.b->m_releaseCount, 0);
  EXPECT_EQ(f.b->m_sameEfxUid.load(), 0u);
  EXPECT_FLOAT_EQ(down->GetHP(), 0.0f);
}

// The throw goes 5 units, or half the way to a wall in the way.
TEST(B020, AThrowStopsHalfWayToAWall) {
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "wall at 4" : "open");
    Fixture f;
    if (wall) f.w.AddMapMesh("CA_wall", mapworld::Box(P(-20, -6, -5), P(20, -4, 5)));
    f.hero->SetPos(7.0f, 7.0f, 0.0f);
    f.ArmGrab();
    const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
    CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
    f.b->m_grabs[0].release = 1;
    f.b->ReleaseGrabs(true, false);
    // One marked entry, an odd count: pi - facing - pi/2, straight ahead along -y.
    EXPECT_NEAR(f.hero->m_pos.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.hero->m_pos.y, wall ? -2.0f : -5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(f.hero->GetHP(), 1.0f);
  }
}

TEST(B020, AHoldThatRunsOutMarksItsEntryAndDeathLetsGoUnthrown) {
  Fixture f;
  f.w.AddMember(1, 1, P(3, -5, 0));
  f.ArmGrab();
  const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
  CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
  f.b->m_grabs[0].holdTime = 1.5f;
  f.Step();
  EXPECT_EQ(f.b->m_grabs[0].release, 0);
  f.Step();
  EXPECT_EQ(f.b->m_grabs[0].release, 1);
  EXPECT_FLOAT_EQ(f.b->m_grabs[0].holdTime, 0.0f);
  f.b->m_baseHp = 0.0f;
  f.b->Die();
  EXPECT_EQ(f.b->m_grabs[0].held, nullptr);
  EXPECT_FLOAT_EQ(f.hero->GetHP(), 100.0f);  // let go, not thrown
}

TEST(B020, StartingToSwoonLetsTheHeldGoUnthrown) {
  Fixture f;
  f.ArmGrab();
  const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
  CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
  f.b->Update(0, 1, 1);
  EXPECT_EQ(f.b->m_grabs[0].held, f.hero);
  f.b->Showing("ANI_SWOON_S");
  f.b->Update(0, 1, 1);
  EXPECT_EQ(f.b->m_grabs[0].held, nullptr);
  EXPECT_FLOAT_EQ(f.hero->m_work.timer209, 0.0f);
  EXPECT_FLOAT_EQ(f.hero->GetHP(), 100.0f);
  EXPECT_EQ(f.fx.SpawnedOf(41000), 1);
}

// ---- Waves ----

TEST(B020, AWaveLaunchesOnTheScheduleWithTheRoomLeft) {
  struct Case {
    int32_t limit, count, wisps;
  } const cases[] = {{12, 0, 6}, {8, 5, 3}, {16, 15, 1}, {12, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << " count " << c.count);
    Fixture f;
    for (int32_t i = 0; i < 12; ++i) {
      CCharMgr* marker = f.w.Add(8, P(static_cast<float>(i), 30, 0));
      std::snprintf(marker->m_name, sizeof marker->m_name, "targetobj%02d", i);
    }
    f.b->m_summonLimit = c.limit;
    f.b->m_summonCount = c.count;
    f.b->StartWave();
    std::vector<int32_t> launchedAt;
    for (int32_t frame = 0; frame < 40 && f.b->m_waveState == 1; ++frame) {
      const size_t before = f.fx.fired.size();
      f.b->UpdateWispWave();
      for (size_t k = before; k < f.fx.fired.size(); ++k) launchedAt.push_back(frame);
    }
    const std::vector<int32_t> schedule = {0, 0, 10, 10, 20, 20};
    EXPECT_EQ(launchedAt, std::vector<int32_t>(schedule.begin(), schedule.begin() + c.wisps));
    EXPECT_EQ(f.b->m_waveState, 2);
    for (int32_t i = 0; i < c.wisps; ++i) {
      const FireBulletParam& p = f.fx.fired[static_cast<size_t>(i)];
      EXPECT_EQ(p.effectId, 19200);
      EXPECT_NEAR(p.direction.z, 0.9848077f, 1e-6f);
      // Markers 12..23 are missing: those wisps do not home.
      const bool marked = f.b->m_wispTargetIndex[i] < 12;
      EXPECT_EQ(p.target != nullptr, marked) << "wisp " << i;
      EXPECT_FLOAT_EQ(p.homingStart, marked ? 30.0f : 0.0f);
    }
  }
}

TEST(B020, AWaveSignalWithoutRoomEndsTheWaveAtOnce) {
  Fixture f;
  f.b->m_summonLimit = 8;
  f.b->m_summonCount = 8;
  f.b->m_battleClock = 7.5f;
  f.b->StartWave();
  f.b->UpdateWispWave();
  EXPECT_EQ(f.b->m_waveState, 0);
  EXPECT_FLOAT_EQ(f.b->m_lastWaveTime, 7.5f);
  EXPECT_TRUE(f.fx.fired.empty());
}

TEST(B020, WaveActionGainGrowsWithTimeAndRoomAndNeedsAFullWaveOfRoom) {
  Fixture f;
  f.b->m_battleClock = 3.9f;
  f.b->m_lastWaveTime = 1.0f;
  f.b->Think();
  EXPECT_EQ(f.b->m_actions.gain[kB020ActWave], 2 * 20 * 12);
  EXPECT_EQ(f.b->m_actions.enabled[kB020ActWave], 1);
  f.b->m_summonCount = 7;
  f.b->Think();
  EXPECT_EQ(f.b->m_actions.enabled[kB020ActWave], 0);
  f.b->m_summonCount = 0;
  f.b->m_inHiding = 1;
  f.b->Think();
  EXPECT_EQ(f.b->m_actions.gain[kB020ActWave], 0);
}

// A wisp's last reported position is where it summons, one half-second after it ended.
TEST(B020, AWispEndsAndSummonsAtItsLastKnownPosition) {
  Fixture f;
  monworld::TestMonster* reserve[4] = {f.Reserve("M4901"), f.Reserve("M4902"), f.Reserve("M4903"),
                                       f.Reserve("M4911")};
  f.b->m_summonLimit = 12;
  f.b->m_summonCount = 11;
  f.b->StartWave();
  f.b->UpdateWispWave();
  ASSERT_EQ(f.fx.fired.size(), 1u);
  const EffectHandle wisp = f.b->m_wispBullet[0];
  f.fx.Move(wisp, P(4, 6, 2));
  f.b->UpdateWispWave();
  f.fx.Move(wisp, P(5, 7, 3));
  f.b->UpdateWispWave();
  f.fx.End(wisp);
  int32_t steps = 0;
  while (f.b->m_waveState == 2 && steps < 60) {
    f.b->UpdateWispWave();
    ++steps;
  }
  EXPECT_EQ(steps, HalfSecondSteps(false) + 1);  // the clock reaches 1.0, then the summon
  EXPECT_EQ(f.b->m_waveState, 0);
  EXPECT_EQ(f.b->m_wispTargetIndex[0], -1);
  CCharMgr* summoned = f.b->m_wispSummons[0];
  ASSERT_NE(summoned, nullptr);
  int32_t revivals = 0;
  for (monworld::TestMonster* r : reserve) revivals += r->Revivals();
  EXPECT_EQ(revivals, 1);
  // Without ground below, 30 above the point.
  EXPECT_FLOAT_EQ(summoned->m_pos.x, 5.0f);
  EXPECT_FLOAT_EQ(summoned->m_pos.y, 7.0f);
  EXPECT_FLOAT_EQ(summoned->m_pos.z, 33.0f);
  EXPECT_EQ(f.b->m_summonCount, 12);
}

TEST(B020, SummonNamesFollowTheFirstReturnAndNeedAFreeReserve) {
  Fixture f;
  monworld::TestMonster* early = f.Reserve("M4901");
  monworld::TestMonster* late = f.Reserve("M4951");
  for (int32_t round = 0; round < 2; ++round) {
    f.b->m_progressBits = round == 0 ? 0x07 : 0x0F;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
      hal::CrtSrand(seed);
      f.b->SummonAtWisp(0);
    }
  }
  // Each reserve object stands for one summon at a time.
  EXPECT_EQ(early->Revivals(), 1);
  EXPECT_EQ(late->Revivals(), 1);
  EXPECT_EQ(f.b->m_wispSummons[0], early);
  EXPECT_EQ(f.b->m_wispSummons[1], late);
  EXPECT_EQ(f.b->m_wispSummons[2], nullptr);
}

// ---- Summons and souls ----

TEST(B020, FallenSummonsLeavePlayAndOnlyTheBossesSoulsFlyBack) {
  Fixture f;
  monworld::TestMonster* own = f.Reserve("M4901", P(5, 5, 0));
  monworld::TestMonster* stranger = f.Reserve("M4902", P(6, 5, 0));
  // CHRWORK[84]: the type id of the character that struck the last blow.
  own->m_killerTypeId = kB020TypeId;
  stranger->m_killerTypeId = 0x100001;
  f.b->m_wispSummons[2] = own;
  f.b->m_wispSummons[5] = stranger;
  f.b->UpdateSummons();
  EXPECT_EQ(f.b->m_summonCount, 2);
  Show(own, "ANI_DEAD2");
  Show(stranger, "ANI_DEAD2");
  f.b->UpdateSummons();
  EXPECT_EQ(f.b->m_summonCount, 0);
  EXPECT_EQ(f.b->m_wispSummons[2], nullptr);
  EXPECT_EQ(f.b->m_wispSummons[5], nullptr);
  EXPECT_TRUE(own->IsParked());
  EXPECT_TRUE(stranger->IsParked());
  ASSERT_EQ(f.fx.FiredOf(20200), 1);
  EXPECT_EQ(f.fx.fired[0].target, f.b);
  EXPECT_FLOAT_EQ(f.fx.fired[0].position.x, 5.0f);
  EXPECT_NE(f.b->m_soulBullet[2], 0u);
  EXPECT_EQ(f.b->m_soulBullet[5], 0u);
}

TEST(B020, SoulAbsorbGivesTheTimedBuffAndTheAuraOnce) {
  Fixture f;
  f.w.GiveModel(f.b, {{"Bone_root", P(0, 0, 2)}});
  f.b->m_radius = 2.0f;
  LevelStatus s = BaseStatus(f.b);
  s.attack = 40.0f;
  s.defence = 20.0f;
  StoreBaseStatus(f.b, s);
  const EffectHandle soul1 = f.fx.New(20200), soul2 = f.fx.New(20200);
  f.b->m_soulBullet[0] = soul1;
  f.b->m_soulBullet[1] = soul2;
  // At the origin (no position yet) and far away: not absorbed.
  f.b->UpdateSoulAbsorb();
  f.fx.Move(soul1, P(0, 3, 2));
  f.b->UpdateSoulAbsorb();
  EXPECT_EQ(f.fx.SpawnedOf(20300), 0);
  f.fx.Move(soul1, P(0.5f, -1.0f, 2.9f));
  f.b->UpdateSoulAbsorb();
  ASSERT_EQ(f.fx.SpawnedOf(20300), 1);
  EXPECT_TRUE(f.fx.Stopped(soul1));
  f.fx.End(f.b->m_soulAbsorbEffect[0]);
  f.b->UpdateSoulAbsorb();
  EXPECT_NEAR(f.b->m_soulBuffTime, 10.0f - 1.0f / 30.0f, 1e-5f);
  EXPECT_EQ(f.fx.SpawnedOf(10500), 1);
  EXPECT_FLOAT_EQ(BonusStatus(f.b).attack, 20.0f);
  EXPECT_FLOAT_EQ(BonusStatus(f.b).defence, 10.0f);
  f.Step();
  EXPECT_EQ(f.Progress() & kB020SoulBuff, kB020SoulBuff);
  // A second soul restarts the buff; the aura still lives, so none is added.
  f.b->m_soulBuffTime = 4.0f;
  f.fx.Move(soul2, P(0, 0, 2));
  f.b->UpdateSoulAbsorb();
  f.fx.End(f.b->m_soulAbsorbEffect[1]);
  f.b->UpdateSoulAbsorb();
  EXPECT_NEAR(f.b->m_soulBuffTime, 10.0f - 1.0f / 30.0f, 1e-5f);
  EXPECT_EQ(f.fx.SpawnedOf(10500), 1);
  // Hiding cancels it.
  f.b->m_inHiding = 1;
  f.b->UpdateSoulAbsorb();
  EXPECT_FLOAT_EQ(f.b->m_soulBuffTime, 0.0f);
  EXPECT_FLOAT_EQ(BonusStatus(f.b).attack, 0.0f);
  f.b->m_inHiding = 0;
  f.Step();
  EXPECT_EQ(f.Progress() & kB020SoulBuff, 0);
}

// ---- Guardians ----

TEST(B020, GuardiansArePlacedRevivedTogetherAndWatched) {
  struct Case {
    const char* what;
    std::vector<const char*> reserve;
    int32_t found;
  } const cases[] = {
      {"all three", {"M4921", "M4922", "M4922"}, 3},
      {"one missing", {"M4921", "M4922"}, 2},
      {"only the second name", {"M4922"}, 1},
      {"none at all", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    std::vector<monworld::TestMonster*> guards;
    for (const char* name : c.reserve) guards.push_back(f.Reserve(name));
    f.b->m_inHiding = 1;
    f.b->UpdateGuardians();
    EXPECT_EQ(f.b->m_guardianState, 1);
    EXPECT_EQ(f.fx.SpawnedOf(20400), c.found);
    int32_t steps = 0;
    while (f.b->m_guardianState == 1 && steps < 100) {
      f.b->UpdateGuardians();
      ++steps;
    }
    // The empty slots are skipped: the period never hangs on a missing guardian.
    EXPECT_EQ(f.b->m_guardianState, 2);
    EXPECT_EQ(steps, c.found ? HalfSecondSteps(true) : 1);
    EXPECT_EQ(f.b->m_guardianCount, c.found);
    for (monworld::TestMonster* g : guards) EXPECT_EQ(g->Revivals(), 1);
    f.b->UpdateGuardians();
    EXPECT_EQ(f.b->m_guardianCount, c.found);
    EXPECT_EQ(f.b->m_forcedAction, c.found ? -1 : kB020ActReturn);
  }
}

TEST(B020, GuardianPlacesTurnWithTheBoss) {
  Fixture f;
  f.Reserve("M4921");
  f.Reserve("M4922");
  f.Reserve("M4922");
  f.w.AddMapMesh("CA_floor", mapworld::Box(P(-50, -50, -2), P(50, 50, 1)));
  f.b->m_yaw = kPi / 2.0f;
  f.b->m_inHiding = 1;
  f.b->UpdateGuardians();
  // Local (0, -10) turned by a quarter turn: (10, 0); the ground under it at height 1.
  EXPECT_NEAR(f.b->m_guardianPos[0].x, 10.0f, 1e-4f);
  EXPECT_NEAR(f.b->m_guardianPos[0].y, 0.0f, 1e-4f);
  EXPECT_NEAR(f.b->m_guardianPos[0].z, 1.0f, 1e-4f);
  EXPECT_NEAR(f.b->m_guardianPos[1].x, -5.0f, 1e-4f);
  EXPECT_NEAR(f.b->m_guardianPos[1].y, -5.0f, 1e-4f);
}

TEST(B020, DeathKillsTheLiveSummons) {
  Fixture f;
  monworld::TestMonster* live = f.Reserve("M4901", P(5, 5, 0));
  monworld::TestMonster* away = f.Reserve("M4902");
  f.b->m_wispSummons[0] = live;
  f.b->m_wispSummons[3] = away;
  f.b->Die();
  EXPECT_FLOAT_EQ(live->GetHP(), 0.0f);
  EXPECT_FLOAT_EQ(away->GetHP(), 100.0f);  // out of play: left alone
  for (CCharMgr* s : f.b->m_wispSummons) EXPECT_EQ(s, nullptr);
}

TEST(B020, RemovedObjectsLeaveTheSlots) {
  Fixture f;
  monworld::TestMonster* m = f.Reserve("M4901");
  f.b->m_wispSummons[4] = m;
  f.b->m_guardians[1] = m;
  f.b->m_target = m;
  f.b->OnObjectRemoved(m);
  EXPECT_EQ(f.b->m_wispSummons[4], nullptr);
  EXPECT_EQ(f.b->m_guardians[1], nullptr);
  EXPECT_EQ(f.b->m_target, nullptr);
}

TEST(B020, RegisteredUnderItsClassName) {
  std::vector<std::string> names;
  static std::vector<std::string>* seen = nullptr;
  seen = &names;
  InstallBossB020([](const char* name, CArrangeBase* (*create)()) {
    seen->emplace_back(name);
    CArrangeBase* made = create();
    EXPECT_NE(dynamic_cast<CMonsB020*>(made), nullptr);
    delete made;
    return true;
  });
  EXPECT_EQ(names, std::vector<std::string>{"CMonsB020"});
}

// ---- Threads ----

// The grab callback runs on another worker while a third holds the hit character's lock and
// the boss steps its grabs under its own lock, as its update does: the callback never holds
// both locks, so nothing waits for ever.
TEST(B020Threads, GrabCallbackWhileTheHitCharacterIsLockedElsewhere) {
  Fixture f;
  f.ArmGrab();
  std::atomic<bool> stop{false};
  std::thread holder([&] {
    while (!stop.load()) {
      ArrangeLockGuard hold(f.hero);
      f.hero->m_work.timer209 += 1.0f;
      SetCurrentHp(f.hero, 100.0f);
    }
  });
  std::thread boss([&] {
    for (int32_t i = 0; i < 4000; ++i) {
      ArrangeLockGuard hold(f.b);
      f.b->UpdateGrabs();
      if (f.b->m_grabs[0].held) f.b->m_grabs[0].holdTime = 500.0f;
    }
  });
  const AttackEffectView grab = Fixture::Hit(kB020GrabAttack);
  for (int32_t i = 0; i < 4000; ++i) CMonsB020::GrabHitCallback(f.b, f.hero, &grab);
  boss.join();
  stop.store(true);
  holder.join();
  ArrangeLockGuard hold(f.b);
  EXPECT_EQ(f.b->m_grabs[0].held, f.hero);
  EXPECT_EQ(f.b->m_grabs[1].held, nullptr);
}

}  // namespace
}  // namespace boss_b020_test
