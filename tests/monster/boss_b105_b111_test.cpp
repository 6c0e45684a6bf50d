#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "monster/boss_b111.h"
#include "player/camera.h"
#include "support/boss_fixture.h"
#include "support/boss_y_world.h"
#include "support/monster_world.h"

namespace boss_b105_b111_test {
namespace {

using bossfix::Recording;
using monworld::P;

using B105 = Recording<CMonsB105>;
using B111 = Recording<CMonsB111>;
using Target = Recording<CCharMgr>;

// A boss at the origin facing yaw 0 (ahead is -y) with 100 HP and a party target on the
// monster world; the map is empty, so every probe misses.
class Bosses : public testing::Test {
 protected:
  void TearDown() override {
    for (CCharMgr* c : chars_) delete c;
  }

  template <class T>
  T* Add(int32_t kind, Vec4 pos) {
    T* c = new T();
    TCMemMgr::Add(&GamePool(kPoolArgBs), c);
    chars_.push_back(c);
    c->m_kind = kind;
    c->m_registered = 1;
    c->SetPosV(&pos);
    c->m_frameFactor = 1.0f;
    c->m_baseMaxHp = c->m_baseHp = 100.0f;
    return c;
  }

  template <class T>
  T* Boss(int32_t difficulty = 0) {
    T* b = Add<T>(4, P(0, 0, 0));
    b->m_mon.aiStarted = 1;
    b->SetupAfterLoad();
    b->m_difficulty = difficulty;
    return b;
  }

  // The target straight ahead at a squared distance (or at an angle off the facing).
  void Place(CCharMgr* boss, float dist2, float angle = 0.0f) {
    if (!target_) target_ = Add<Target>(1, P(0, 0, 0));
    const float r = std::sqrt(dist2);
    const Vec4 at = P(-std::sin(angle) * r, -std::cos(angle) * r, 0);
    target_->SetPosV(&at);
    bossfix::Aim(boss, target_);
    boss->m_refDist2 = dist2;  // exact, for the boundary cases
    boss->m_refBearing = angle;
  }

  bossyworld::World w_;  // the monster world with camera and shape helpers
  Target* target_ = nullptr;
  std::vector<CCharMgr*> chars_;
};

// ---- B105 ----

// The low-health attack starts once each time the health falls below half, and waits while
// the boss swoons.
TEST_F(Bosses, B105LowHealthStartsBelowHalfOnceEachFall) {
  B105* b = Boss<B105>();
  Place(b, 200.0f);
  struct Case {
    float hp, swoon;
    int32_t lowHealth;
    bool attack;  // state 11 entered this think
  };
  const Case cases[] = {
      {50.0f, 0.0f, 0, false},  // exactly half: not low
      {49.0f, 5.0f, 0, false},  // swooning: waits
      {49.0f, 0.0f, 1, true},   // swoon over: starts
      {40.0f, 0.0f, 1, false},  // still low: not again
      {60.0f, 0.0f, 0, false},  // back above half: cleared
      {30.0f, 0.0f, 1, true},   // a second fall starts it again
  };
  for (const Case& c : cases) {
    b->m_baseHp = c.hp;
    b->m_stunTime = c.swoon;
    b->m_state = BOSS_B105::kB105Decide;
    b->Think();
    EXPECT_EQ(b->m_lowHealth, c.lowHealth) << c.hp << " " << c.swoon;
    EXPECT_EQ(b->m_state == BOSS_B105::kB105LowHealth, c.attack) << c.hp << " " << c.swoon;
  }
}

// The low-health attack: a turn when the target is off to the side, then the focus pulse on
// sub-part 19 with the boss as the homing target, then "ANI_UNI3" with a rest of 50.
TEST_F(Bosses, B105LowHealthAttackTurnsPulsesAndQueues) {
  B105* b = Boss<B105>();
  Place(b, 200.0f, 1.0f);
  b->m_baseHp = 40.0f;
  b->Think();
  EXPECT_EQ(b->m_state, BOSS_B105::kB105Turn);
  EXPECT_EQ(b->m_returnState, BOSS_B105::kB105LowHealth);
  EXPECT_EQ(b->m_turnFactor, 2.0f);
  b->m_state = BOSS_B105::kB105LowHealth;  // the turn has ended
  b->Think();
  EXPECT_EQ(b->m_stepValue, 2);
  EXPECT_EQ(w_.scene()->lockOnTarget, b);
  b->Think();
  ASSERT_EQ(b->m_mon.comboCount, 1);
  EXPECT_EQ(b->m_mon.combo[0].record.actKind, 102);
  EXPECT_EQ(b->m_mon.combo[0].idleModeOverride, 0);
  EXPECT_EQ(b->m_mon.restAfterCombo, 50);
  EXPECT_EQ(b->m_state, BOSS_B105::kB105Decide);
}

// Actions 6 to 8 are drawn only in low health; the others stay drawable in both.
TEST_F(Bosses, B105Actions6To8OnlyInLowHealth) {
  B105* b = Boss<B105>();
  Place(b, 240.0f);  // within reach of every action but 9
  for (int32_t low = 0; low <= 1; ++low) {
    std::set<int32_t> drawn;
    for (int32_t i = 0; i < 300; ++i) {
      for (float& c : b->m_cooldown) c = 0.0f;
      b->m_lowHealth = low;
      b->m_state = BOSS_B105::kB105Decide;
      b->Decide(0);
      drawn.insert(b->m_lastAction);
    }
    for (int32_t a : {6, 7, 8}) EXPECT_EQ(drawn.count(a), static_cast<size_t>(low)) << "action " << a;
    for (int32_t a : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(drawn.count(a), 1u) << "action " << a;
    EXPECT_EQ(drawn.count(9), 0u);
  }
}

// Desires near the cap make the sum exceed rand()'s range: every candidate can still be drawn,
// not only those whose running total starts below 32768.
TEST_F(Bosses, B105LargeDesiresReachEveryCandidate) {
  B105* b = Boss<B105>();
  Place(b, 240.0f);
  std::set<int32_t> drawn;
  for (int32_t i = 0; i < 300; ++i) {
    for (float& c : b->m_cooldown) c = 0.0f;
    for (int32_t& v : b->m_desire) v = 99000;
    b->m_lowHealth = 1;
    b->m_state = BOSS_B105::kB105Decide;
    b->Decide(0);
    drawn.insert(b->m_lastAction);
  }
  EXPECT_EQ(drawn, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Action 9 (the move toward the target) is a candidate only from a squared distance of 360;
// with no candidate at all the boss approaches, or turns when the target is close.
TEST_F(Bosses, B105Action9FromDistance360AndApproachWithoutCandidate) {
  struct Case {
    float dist2;
    int32_t desire9;  // 25: drawn (100 >> 2); 100: added but not a candidate
    int32_t action;   // the action mode the approach state leaves
  };
  const Case cases[] = {
      {359.0f, 100, 1},
      {360.0f, 25, 1},
      {2000.0f, 37, 1},  // 150 >> 2 beyond 1230
      {10.0f, 100, 9},   // close: a turn instead of a move
  };
  for (const Case& c : cases) {
    B105* b = Boss<B105>();
    Place(b, c.dist2);
    for (int32_t i = 0; i < 9; ++i) b->m_cooldown[i] = 999.0f;
    b->m_state = BOSS_B105::kB105Decide;
    b->Think();
    EXPECT_EQ(b->m_desire[9], c.desire9) << c.dist2;
    EXPECT_EQ(b->m_lastAction, 9) << c.dist2;
    EXPECT_EQ(b->m_state, BOSS_B105::kB105Decide) << c.dist2;
    EXPECT_EQ(b->m_action, c.action) << c.dist2;
    if (c.action == 1) {
      EXPECT_EQ(b->m_aiTimer, 60.0f);
    }
    EXPECT_EQ(b->m_mon.comboCount, 0) << c.dist2;
  }
}

// A chosen attack queues its act kind with the wait drawn at the choice; at half health the
// wait is shortened by the difficulty, and the cooldown always is (not on difficulty -1).
TEST_F(Bosses, B105ChosenAttackQueuesWithShiftedWaitAndCooldown) {
  struct Case {
    int32_t difficulty;
    float hp;
  };
  for (const Case& c : {Case{0, 100.0f}, Case{0, 50.0f}, Case{2, 50.0f}, Case{-1, 50.0f}}) {
    B105* b = Boss<B105>(c.difficulty);
    Place(b, 500.0f);  // block every action but 3 ("ANI_ATK4")
    for (float& cd : b->m_cooldown) cd = 999.0f;
    b->m_cooldown[3] = 0.0f;
    b->m_baseHp = c.hp;
    hal::CrtSrand(11);
    const int32_t d = c.difficulty;
    (void)hal::CrtRand();  // the choice's draw
    const int32_t w = hal::CrtRand() % 30 + (2 - d) * 10;
    const int32_t cd = hal::CrtRand() % 30 + (2 - d) * 20;
    const int32_t shift = d < 0 ? 0 : d + 1;
    hal::CrtSrand(11);
    b->Decide(0);
    ASSERT_EQ(b->m_mon.comboCount, 1);
    EXPECT_EQ(b->m_mon.combo[0].record.actKind, 4);
    EXPECT_EQ(b->m_mon.restAfterCombo, c.hp <= 50.0f ? w >> shift : w) << d << " " << c.hp;
    EXPECT_EQ(b->m_cooldown[3], static_cast<float>(cd >> shift)) << d;
    EXPECT_EQ(b->m_desire[3], 230 >> 2);
    EXPECT_EQ(b->m_waitOverride, -1);
    EXPECT_EQ(b->m_lookKind, 3);
  }
}

// The camera override comes from the character's camera request, which is consumed; the
// gameplay camera eases toward it while the boss is the registered boss.
TEST_F(Bosses, B105CameraOverrideFromTheCameraRequest) {
  SceneCamera* cam = SceneCameraOf(w_.scene());
  ASSERT_NE(cam, nullptr);
  cam->scene = w_.scene();
  cam->play.basePitch = 20.0f;
  cam->play.lookHeightMax = 5.0f;
  cam->play.lookHeightMin = 4.0f;
  w_.scene()->frameStep = 1.0f;
  B105* b = Boss<B105>();
  EXPECT_EQ(b->m_camera.defaults.pitch, 20.0f);
  b->m_cameraRequest = ZCameraRequest{10.0f, 30.0f, 1.0f, 2.0f};
  b->Update(0, 0, 1);
  EXPECT_EQ(b->m_cameraRequest.time, 10.0f) << "not the registered boss: the request waits";
  EXPECT_EQ(cam->play.basePitch, 20.0f);
  w_.context()->registeredBoss = b;
  b->Update(0, 0, 1);
  EXPECT_EQ(b->m_cameraRequest.time, 0.0f);
  EXPECT_FLOAT_EQ(b->m_camera.override.time, 9.0f);
  EXPECT_EQ(b->m_camera.override.values.pitch, 30.0f);
  EXPECT_FLOAT_EQ(cam->play.basePitch, 20.0f + 10.0f * 0.15f);
  EXPECT_FLOAT_EQ(cam->play.lookHeightMax, 5.0f + (3.5f - 5.0f) * 0.03f);
  EXPECT_FLOAT_EQ(cam->play.lookHeightMin, 4.0f + (4.2f - 4.0f) * 0.03f);
  // Without a new request the override runs on.
  b->Update(0, 0, 1);
  EXPECT_FLOAT_EQ(b->m_camera.override.time, 8.0f);
}

// The model fades out while the camera's probe point lies inside a shape (flags 0x101) of one of
// the sub-parts, and back in otherwise; the boss's own shapes do not count.
TEST_F(Bosses, B105FadesWhileTheCameraIsInsideASubPart) {
  struct Case {
    uint32_t partFlags, ownFlags;
    float alpha;
  };
  const Case cases[] = {
      {0x101, 0x000, 0.3f},
      {0x301, 0x000, 0.3f},
      {0x100, 0x000, 0.7f},
      {0x001, 0x000, 0.7f},
      {0x000, 0x101, 0.7f},
  };
  for (const Case& c : cases) {
    B105* b = Boss<B105>();
    w_.Camera(P(0, 20, 3), P(0, 0, 3));
    CCharMgr* part = w_.Add(4, P(0, 0, 0));
    CCharMgr* own = w_.Add(4, P(0, 0, 0));
    w_.GiveSpheres(part, {P(50, 50, 0), P(0, 20, 3)}, 1.0f, c.partFlags);
    w_.GiveSpheres(own, {P(0, 20, 3)}, 1.0f, c.ownFlags);
    b->m_ownShapes = own->m_ownShapes;
    b->m_ownShapeCount = own->m_ownShapeCount;
    CCharMgr* parts[1] = {part};
    b->m_subParts = parts;
    b->m_subPartCount = 1;
    b->m_fadeAlpha = 0.5f;
    b->PreStep();
    EXPECT_FLOAT_EQ(b->m_fadeAlpha, c.alpha) << std::hex << c.partFlags << " " << c.ownFlags;
    b->m_subParts = nullptr;
    b->m_subPartCount = 0;
    b->m_ownShapes = nullptr;
    b->m_ownShapeCount = 0;
  }
}

// ---- B111 ----

// The boss starts with an empty gauge: the first hit answers with the counter, which fills
// the gauge and holds it for 500.
TEST_F(Bosses, B111FirstHitAnswersWithTheCounter) {
  B111* b = Boss<B111>();
  Place(b, 400.0f);
  EXPECT_EQ(b->CounterGauge(), 0.0f);
  b->m_hit.stats.total.store(5.0f);
  b->m_hit.stats.last.store(5.0f);
  b->Think();
  ASSERT_EQ(b->m_mon.comboCount, 1);
  EXPECT_EQ(b->m_mon.combo[0].record.actKind, 9);
  EXPECT_EQ(b->m_mon.combo[0].idleModeOverride, 1);
  EXPECT_EQ(b->CounterGauge(), 1500.0f);
  EXPECT_EQ(b->CounterHoldTime(), 500.0f);
  EXPECT_EQ(b->m_counterHold, 1);
  EXPECT_EQ(b->m_state, BOSS_B111::kB111Decide);
}

// Each new hit of at least 1 % of the maximum HP drains 150 from the gauge; a gauge drained to
// 0 by the hit answers with the counter at once.
TEST_F(Bosses, B111HitsDrainTheGauge) {
  struct Case {
    float gauge, total, last;
    float after;
    bool counter;
  };
  const Case cases[] = {
      {1500.0f, 10.0f, 1.0f, 1350.0f, false},   // exactly 1 %
      {1500.0f, 10.0f, 0.99f, 1500.0f, false},  // below 1 %
      {1500.0f, 0.0f, 5.0f, 1500.0f, false},    // no new damage since the mark
      {100.0f, 10.0f, 5.0f, 1500.0f, true},     // drained to 0: the counter refills
  };
  for (const Case& c : cases) {
    B111* b = Boss<B111>();
    Place(b, 400.0f);
    b->CounterGauge() = c.gauge;
    b->m_hit.stats.total.store(c.total);
    b->m_hit.stats.last.store(c.last);
    b->Think();
    EXPECT_EQ(b->CounterGauge(), c.after) << c.gauge << " " << c.last;
    EXPECT_EQ(b->m_counterHold == 1, c.counter) << c.gauge << " " << c.last;
    if (c.total != 0.0f && c.last >= 1.0f) {
      EXPECT_EQ(b->m_damageMark, c.total);
    }
  }
}

// While the counter hold lasts, the wait of a chosen action grows by 30 - 10 x d; the hold
// ends at the decide after its time has run out.
TEST_F(Bosses, B111WaitsGrowUnderTheCounterHold) {
  for (int32_t d = -1; d <= 2; ++d) {
    int32_t rest[2] = {};
    for (int32_t hold = 0; hold <= 1; ++hold) {
      B111* b = Boss<B111>(d);
      Place(b, 400.0f);  // actions 1, 2 and 6 reach, 9 is held back
      b->m_cooldown[9] = 999.0f;
      b->m_counterHold = static_cast<uint8_t>(hold);
      b->CounterHoldTime() = 100.0f;
      b->CounterGauge() = 1500.0f;
      hal::CrtSrand(5);
      b->Think();
      ASSERT_EQ(b->m_mon.comboCount, 1);
      rest[hold] = b->m_mon.restAfterCombo;
    }
    EXPECT_EQ(rest[1] - rest[0], 30 - 10 * d) << "difficulty " << d;
  }
  B111* b = Boss<B111>();
  Place(b, 400.0f);
  b->m_counterHold = 1;
  b->CounterHoldTime() = 0.0f;
  b->Think();
  EXPECT_EQ(b->m_counterHold, 0);
}

// Action 8 (the counter attack) is never drawn by the weighted choice.
TEST_F(Bosses, B111CounterOnlyThroughAHit) {
  B111* b = Boss<B111>();
  Place(b, 50.0f);
  b->CounterGauge() = 1500.0f;
  for (int32_t i = 0; i < 300; ++i) {
    for (float& c : b->m_cooldown) c = 0.0f;
    b->m_state = BOSS_B111::kB111Decide;
    b->Think();
    ASSERT_NE(b->m_lastAction, 8);
  }
}

// The side steps start their motion at once; the wait (rand() & 1) + 4 - 2 x d is set only when
// it is above 0, then the boss decides again.
TEST_F(Bosses, B111SideStepsStartAtOnceWithTheirWait) {
  struct Case {
    int32_t state;
    const char* motion;
  };
  const Case cases[] = {{16, "ANI_STEP_R"}, {17, "ANI_STEP_L"}, {18, "ANI_STEP_B"}};
  for (const Case& c : cases) {
    for (int32_t d : {0, 2}) {
      for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        B111* b = Boss<B111>(d);
        Place(b, 400.0f);
        b->m_state = c.state;
        b->m_mon.waitTime = 77.0f;
        hal::CrtSrand(seed);
        const int32_t e = (hal::CrtRand() & 1) + 4 - 2 * d;
        hal::CrtSrand(seed);
        b->Think();
        EXPECT_EQ(b->Current(), c.motion);
        EXPECT_EQ(b->m_mon.waitTime, e > 0 ? static_cast<float>(e) : 77.0f) << d << " " << seed;
        EXPECT_EQ(b->m_state, BOSS_B111::kB111Decide);
        EXPECT_EQ(b->m_lookKind, 3);
      }
    }
  }
}

struct Marker {
  int32_t kind, value;
  float x, y, z, scale;
  const Vec4* anchor;
};

std::vector<Marker>*& Markers() {
  static std::vector<Marker>* markers = nullptr;  // test-only: the recorder the hook writes
  return markers;
}

// The drain heals from the target's new damage while "ANI_ATK4" plays at motion signal 10: the
// amount is rand() % 40 + h - 20 with h at most 1 % of M, never below 0, and the marker of
// kind 8 shows it over the boss. At full health nothing happens.
TEST_F(Bosses, B111DrainNeverLowersHpAndShowsTheHeal) {
  std::vector<Marker> markers;
  Markers() = &markers;
  GetBossMarkerHooks().setCharMarker = [](CharMarkerTable*, int32_t kind, int32_t value, float x, float y, float z,
                                          float scale, const Vec4* anchor, CCharMgr*) {
    Markers()->push_back(Marker{kind, value, x, y, z, scale, anchor});
  };
  B111* b = Boss<B111>();
  Place(b, 50.0f);
  b->Play("ANI_ATK4");
  target_->m_hit.stats.total.store(40.0f);

  // Full health: nothing, the signal stays.
  b->m_motionSignal = 10;
  target_->m_hit.stats.last.store(5.0f);
  b->AITick();
  EXPECT_EQ(b->m_baseHp, 100.0f);
  EXPECT_TRUE(markers.empty());
  EXPECT_TRUE(w_.rec.effects.empty());
  EXPECT_EQ(b->m_motionSignal, 10);

  int32_t zeroHeals = 0;
  for (const float h : {0.0f, 0.5f, 30.0f}) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      markers.clear();
      b->m_baseHp = 50.0f;
      b->m_motionSignal = 10;
      target_->m_hit.stats.last.store(h);
      hal::CrtSrand(seed);
      const float expected = std::max(static_cast<float>(hal::CrtRand() % 40) + std::min(h, 1.0f) - 20.0f, 0.0f);
      hal::CrtSrand(seed);
      b->AITick();
      ASSERT_GE(b->m_baseHp, 50.0f) << "h " << h << " seed " << seed;
      EXPECT_FLOAT_EQ(b->m_baseHp - 50.0f, expected);
      EXPECT_LE(b->m_baseHp - 50.0f, 1.0f + 19.0f);
      ASSERT_EQ(markers.size(), 1u);
      EXPECT_EQ(markers[0].kind, 8);
      EXPECT_EQ(markers[0].value, static_cast<int32_t>(std::lround(expected)));
      EXPECT_EQ(markers[0].z, 3.0f);
      EXPECT_EQ(markers[0].scale, 0.375f);
      EXPECT_EQ(markers[0].anchor, &b->m_pos);
      EXPECT_EQ(b->m_motionSignal, 20);
      zeroHeals += expected == 0.0f;
    }
  }
  EXPECT_GT(zeroHeals, 0) << "the seeds must reach a negative raw amount";

  // The same damage as when the drain was queued heals nothing.
  b->m_baseHp = 50.0f;
  b->m_motionSignal = 10;
  b->m_targetDamageMark = 40.0f;
  markers.clear();
  b->AITick();
  EXPECT_EQ(b->m_baseHp, 50.0f);
  EXPECT_TRUE(markers.empty());
  EXPECT_EQ(b->m_motionSignal, 20);
  GetBossMarkerHooks() = BossMarkerHooks{};
  Markers() = nullptr;
}

}  // namespace
}  // namespace boss_b105_b111_test
