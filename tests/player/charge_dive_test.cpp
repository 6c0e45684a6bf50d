// The charge strike and the shadow dive on the real player core: the held frames and the
// release with the strike's motion and costs, the interval test the effects repeat by, the dive
// that waits under a ceiling before it surfaces, and a reset that ends the dive at once.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "player/glide_charge.h"
#include "player/player.h"
#include "player/player_area.h"
#include "support/balance_rows.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/scripted_input.h"
#include "support/sound_trace.h"
#include "table/balance.h"

namespace charge_dive_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

constexpr int32_t kAttack = 132, kDive = 155;
constexpr int32_t kStrike = 80, kDiveStart = 81, kDiveLoop = 82, kDiveEnd = 83, kDiveEnd2 = 84;
constexpr int32_t kWait = 1;
constexpr int32_t kMaxFx = 101, kChargingFx = 102, kAfterFx = 103, kDiveFx = 104, kDiveHitFx = 105;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

// A party character whose motions switch as they are set (on both main slots), so the strike's
// "did the motion change" test and the dive's motion checks see them.
class MovingPlayer : public TestPlayer {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t index, int32_t reset) override {
    TestPlayer::SetMainMotion(motion, index, reset);
    if (motion >= 0) m_anim[0].currentMotion = motion;
    return motion >= 0;
  }
  int32_t RequestMainMotion(int32_t motion, int32_t index, int32_t priority) override {
    TestPlayer::RequestMainMotion(motion, index, priority);
    if (motion >= 0) m_anim[0].currentMotion = motion;
    return motion >= 0;
  }
};

struct Effect {
  int32_t id;
  bool atCharacter;
};

// The leader on a floor with the two talents installed, balance rows for their effects and
// the effects recorded.
struct Rig {
  World w;
  MovingPlayer leader;
  ScriptedInput input{w.context()};
  ScopedBalanceRows rows;
  std::vector<Effect> effects;
  std::vector<uint64_t> attacks;
  std::vector<int32_t> stops;

  static Rig*& Current() {
    static Rig* current = nullptr;  // test-only: where the effect recorders write
    return current;
  }
  Rig() {
    Current() = this;
    RebuildActionBindings({});
    PlayerInputInstall();
    GlideChargeInstall();
    TalentServices& s = GetPlayerArea().talents;
    s.spawnSystemEffect = [](CPlayer* p, int32_t id, const Matrix44* at) {
      Current()->effects.push_back({id, at == &p->m_world || at == &p->DiveMatrix});
    };
    s.spawnAttack = [](CPlayer*, const AttackEffectDesc* d, uint64_t owner) {
      Current()->attacks.push_back(owner);
      EXPECT_EQ(d->effectId, kDiveHitFx);
      EXPECT_EQ(d->attackFlags, 0x20100u);
    };
    s.stopSystemEffect = [](CPlayer*, int32_t id) { Current()->stops.push_back(id); };
    rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_CHARGE_MAX), {kMaxFx, 0}, {nullptr, "@R_hand"});
    rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_CHARGING), {kChargingFx, 5, 0});
    rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_CHARGE_AFTER), {kAfterFx, 10, 0});
    rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_SHADOWDIVE), {kDiveFx});
    rows.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_SHADOWDIVE_AB), {kDiveHitFx, 4, 50});
    rows.Set(static_cast<int32_t>(BalanceRowId::BOOST_REDUCE_TENSION), {2, 2, 2, 2});
    rows.Set(static_cast<int32_t>(BalanceRowId::BOOST_REDUCE_NORMALATK), {3, 3, 3, 3});

    // Placed as the world places its own characters.
    CPlayer* p = &leader;
    p->m_kind = 1;
    p->m_frameFactor = 1.0f;
    p->m_baseMaxHp = p->m_baseHp = 100.0f;
    p->m_onGround = 1;
    const Vec4 at = P(0, 0, 0);
    p->SetPosV(&at);
    p->m_ani.wait = kWait;
    p->PartySlot = 0;
    w.context()->objects->partySlots[0].character = p;
    w.scene()->save.memberState[0] = 2;
    w.scene()->save.partyOrder.member[0] = 0;
    w.context()->objects->leader = p;
    p->MotionIds()[44] = kStrike;
    p->MotionIds()[45] = kDiveStart, p->MotionIds()[46] = kDiveLoop;
    p->MotionIds()[47] = kDiveEnd, p->MotionIds()[48] = kDiveEnd2;

    w.context()->gameFlags[607] = 50;
    w.context()->gameFlags[608] = 40;
    Power(5000000);
  }
  ~Rig() {
    w.context()->objects->partySlots[0].character = nullptr;
    w.context()->objects->leader = nullptr;
    Current() = nullptr;
  }
  void Power(int32_t v) { w.context()->percentGauge.store(v); }
  int32_t Power() { return w.context()->percentGauge.load(); }
  int32_t Uses() { return w.context()->gameFlags[587]; }
  int32_t Count(int32_t id) {
    int32_t n = 0;
    for (const Effect& e : effects) n += e.id == id;
    return n;
  }
  void Keys(const std::set<int32_t>& pressed, const std::set<int32_t>& held = {}) {
    std::set<int32_t> all = pressed;
    all.insert(held.begin(), held.end());
    ScriptedInput::Tick t;
    t.actions = all;
    input.Set(t);
    for (int32_t a : held) {
      GetKeyboardInput()->held[ActionBindingsKey1(a)] = 2;
      GetKeyboardInput()->heldPrev[ActionBindingsKey1(a)] = 1;
    }
  }
  // One scene tick of the clock and one dive step.
  bool DiveTick(bool held) {
    Keys({}, held ? std::set<int32_t>{kDive} : std::set<int32_t>{});
    GameScene* s = w.scene();
    s->prevFrameCount = s->frameCount;
    ++s->frameCount;
    return DiveStep(&leader);
  }
};

TEST(TalentInterval, PassesWhenTheClockCrossesAMultiple) {
  struct Case {
    int32_t p, q, n;
    bool passes;
  };
  const Case cases[] = {
      {5, 5, 1, false},  {5, 5, 4, false},   // a clock that did not move never passes
      {5, 6, 1, true},   {5, 6, 0, true},    // an interval of 1 (or less) passes every move
      {0, 3, 3, true},   {1, 9, 3, true},    // a difference of at least n passes
      {2, 4, 3, true},   {3, 5, 3, false},   // 4 mod 3 = 1 < 2; 5 mod 3 = 2 is not below 0
      {7, 8, 4, true},   {8, 9, 4, false},
      {-2, -1, 3, false},                    // a negative remainder never counts
      {-1, 0, 3, false},                    // nor a remainder below a negative one
  };
  for (const Case& c : cases)
    EXPECT_EQ(TalentIntervalPassed(c.p, c.q, c.n), c.passes) << c.p << " " << c.q << " " << c.n;
}

// Held for 29, 30 or 45 frames, then released: the effects while charging, and on a release
// from 30 frames the strike's motion, its talent-power cost and (with the boost) its EX cost.
TEST(ChargeStrike, HeldFramesDecideTheReleaseWithMotionAndCosts) {
  struct Case {
    int32_t frames;
    bool boost;
    bool strikes;
    int32_t charging, max, after;
  };
  const Case cases[] = {
      {29, false, false, 3, 0, 0},
      {30, false, true, 4, 1, 0},
      {45, false, true, 4, 1, 1},
      {45, true, true, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + (c.boost ? " boost" : ""));
    Rig r;
    r.w.scene()->boostActive = c.boost ? 1 : 0;
    r.w.context()->tensionGauge().store(5000000);
    r.leader.m_anim[0].currentMotion = kWait;
    for (int32_t i = 0; i < c.frames; ++i) EXPECT_FALSE(ChargeStrikeStep(&r.leader, 1, 0));
    EXPECT_EQ(r.Count(kChargingFx), c.charging);
    EXPECT_EQ(r.Count(kMaxFx), c.max);
    EXPECT_EQ(r.Count(kAfterFx), c.after);
    for (const Effect& e : r.effects) EXPECT_TRUE(e.atCharacter) << "no model: at the character";

    r.leader.AttackPowerScale = 1.65f;
    EXPECT_EQ(ChargeStrikeStep(&r.leader, 0, 0), c.strikes);
    EXPECT_EQ(r.leader.ChargeTime, 0.0f);
    EXPECT_EQ(r.leader.m_anim[0].currentMotion, c.strikes ? kStrike : kWait);
    // 40 % of the talent power; the boost halves what the gauge loses.
    EXPECT_EQ(r.Power(), !c.strikes ? 5000000 : c.boost ? 3000000 : 1000000);
    EXPECT_EQ(r.w.context()->tensionGaugeValue(), c.boost ? 5000000 - 600000 : 5000000);
    EXPECT_EQ(r.w.scene()->player.chargeStrikeWord, c.strikes ? 1 : 0);
    EXPECT_EQ(r.leader.AttackPowerScale, c.strikes ? 1.0f : 1.65f);
    EXPECT_EQ(r.Uses(), c.strikes ? 1 : 0);
  }
}

TEST(ChargeStrike, ARunningSkillDelaysTheReleaseAndBlocksResetTheCharge) {
  Rig r;
  for (int32_t i = 0; i < 31; ++i) ChargeStrikeStep(&r.leader, 1, 0);
  r.leader.m_anim[0].actFlags.store(0x20);  // a skill runs
  EXPECT_FALSE(ChargeStrikeStep(&r.leader, 0, 0));
  EXPECT_EQ(r.leader.ChargeTime, 31.0f) << "kept for the next tick";
  r.leader.m_anim[0].actFlags.store(0);
  EXPECT_TRUE(ChargeStrikeStep(&r.leader, 0, 0));

  // An action handled this tick, a drained gauge or a disguise start the charge over.
  for (int32_t which = 0; which < 3; ++which) {
    Rig b;
    for (int32_t i = 0; i < 20; ++i) ChargeStrikeStep(&b.leader, 1, 0);
    if (which == 1) b.Power(-1);
    if (which == 2) b.leader.Disguised = 1;
    EXPECT_FALSE(ChargeStrikeStep(&b.leader, 1, which == 0 ? 1 : 0));
    EXPECT_EQ(b.leader.ChargeTime, 0.0f) << which;
  }
}

// Through the input step: the attack button held past its first press charges, and letting it
// go releases the strike.
TEST(ChargeStrike, TheInputStepHandsTheHeldAttackButtonOver) {
  Rig r;
  r.leader.m_anim[0].currentMotion = kWait;
  r.Keys({kAttack});
  r.leader.ProcessActionInput(kWait);  // the press itself asks for a plain attack
  for (int32_t i = 0; i < 34; ++i) {
    r.Keys({}, {kAttack});
    r.leader.ProcessActionInput(r.leader.m_anim[0].currentMotion);
  }
  EXPECT_GE(r.leader.ChargeTime, 30.0f);
  r.Keys({});
  r.leader.ProcessActionInput(r.leader.m_anim[0].currentMotion);
  EXPECT_EQ(r.leader.m_anim[0].currentMotion, kStrike);
  EXPECT_EQ(r.w.scene()->player.chargeStrikeWord, 1);
}

TEST(ShadowDive, StartsOnlyForTheGroundedLeaderAndBuzzesOncePerPress) {
  {
    Rig r;
    SoundTraceEngine sound;
    r.leader.m_onGround = 0;
    r.Keys({}, {kDive});
    EXPECT_FALSE(DiveStep(&r.leader));
    EXPECT_EQ(r.leader.DiveState, 0);
    EXPECT_TRUE(SoundTraceEngine::Numbers(kSoundCallPlaySE3D).empty()) << "in the air: no buzzer";
  }
  Rig r;
  SoundTraceEngine sound;
  r.Power(-1);
  r.Keys({kDive});
  EXPECT_FALSE(DiveStep(&r.leader));
  r.Keys({}, {kDive});
  EXPECT_FALSE(DiveStep(&r.leader));
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D), std::vector<int32_t>{1854});
  EXPECT_EQ(r.leader.DiveState, 0);

  r.Power(100);
  const uint64_t before = r.leader.DiveEffectOwnerId;
  r.leader.m_yaw = 0.5f;
  EXPECT_TRUE(DiveStep(&r.leader));
  EXPECT_EQ(r.leader.DiveState, 1);
  EXPECT_EQ(r.leader.m_anim[0].currentMotion, kDiveStart);
  EXPECT_NE(r.leader.DiveEffectOwnerId, before);
  EXPECT_EQ(r.leader.DiveEffectOwnerId >> 47, 0x1FFFFu);
  EXPECT_NEAR(r.leader.DiveMatrix.m[1], -std::sin(0.5f), 1e-6);
  EXPECT_EQ(r.Uses(), 1);
}

// Under a low ceiling the released dive stays in its loop, still paying, until the leader
// leaves the cover; then it surfaces, and the next step ends the dive.
TEST(ShadowDive, SurfacingWaitsForHeadroomUnderACeiling) {
  Rig r;
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 30, 0.0f));
  map.AddMapMesh("CA_ceiling", mapworld::Floor(0, 0, 3, 1.5f, false));
  r.Keys({}, {kDive});
  ASSERT_TRUE(DiveStep(&r.leader));
  EXPECT_TRUE(r.DiveTick(true)) << "sinking";
  r.leader.m_anim[0].currentMotion = kDiveLoop;  // the start motion's script went on

  const int32_t paid = r.Power();
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(r.DiveTick(true));
  EXPECT_EQ(r.Count(kDiveFx), 1) << "the ground effect starts once";
  EXPECT_EQ(r.attacks.size(), 1u) << "one hit per 4 frames";
  for (uint64_t owner : r.attacks) EXPECT_EQ(owner, r.leader.DiveEffectOwnerId);
  EXPECT_EQ(paid - r.Power(), 4 * 58333) << "0.35 x 50 % per 30 frames";

  // Released under the ceiling: stays down and keeps paying.
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(r.DiveTick(false));
  EXPECT_EQ(r.leader.m_anim[0].currentMotion, kDiveLoop);
  EXPECT_EQ(paid - r.Power(), 7 * 58333);

  // Out from under it: the end motion, then the dive is over.
  const Vec4 open = P(10, 0, 0);
  r.leader.SetPosV(&open);
  EXPECT_TRUE(r.DiveTick(false));
  EXPECT_EQ(r.leader.m_anim[0].currentMotion, kDiveEnd);
  EXPECT_FALSE(IsInDiveMotion(&r.leader, 0));
  EXPECT_FALSE(r.DiveTick(false));
  EXPECT_EQ(r.leader.DiveState, 0);
  EXPECT_EQ(r.stops, std::vector<int32_t>{kDiveFx});
  EXPECT_EQ(r.leader.DiveMatrix.m[12], 0.0f);
  EXPECT_EQ(r.leader.DiveMatrix.m[0], 1.0f);
}

TEST(ShadowDive, AResetEndsTheDiveAtOnce) {
  Rig r;
  r.Keys({}, {kDive});
  ASSERT_TRUE(DiveStep(&r.leader));
  r.leader.m_anim[0].currentMotion = kDiveLoop;
  EXPECT_TRUE(r.DiveTick(true));
  EXPECT_TRUE(IsInDiveMotion(&r.leader, 0));

  r.leader.ResetActionState();
  EXPECT_EQ(r.leader.DiveState, 0);
  EXPECT_EQ(r.leader.DiveEffectShown, 0);
  EXPECT_EQ(r.leader.m_anim[0].currentMotion, kWait);
  EXPECT_EQ(r.stops, std::vector<int32_t>{kDiveFx});
  EXPECT_FALSE(IsInDiveMotion(&r.leader, 0));
  EXPECT_FALSE(r.DiveTick(false)) << "nothing left to step";
}

TEST(ShadowDive, OnlyTheLeadersLoopCountsAsUnderGroundButAnyEnd2Does) {
  Rig r;
  TestPlayer* f = r.w.Add(1, 1, 1, P(3, 0, 0));
  f->MotionIds()[46] = kDiveLoop, f->MotionIds()[48] = kDiveEnd2;
  f->DiveState = 1;
  f->m_anim[0].currentMotion = kDiveLoop;
  EXPECT_FALSE(IsInDiveMotion(f, 0));
  f->m_anim[0].currentMotion = kDiveEnd2;
  EXPECT_TRUE(IsInDiveMotion(f, 0));
  EXPECT_FALSE(IsInDiveMotion(f, 1));
  f->DiveState = 0;
  r.Keys({}, {kDive});
  f->m_anim[0].currentMotion = kWait;
  EXPECT_FALSE(DiveStep(f)) << "a follower never dives";
  EXPECT_EQ(f->DiveState, 0);
}

}  // namespace
}  // namespace charge_dive_test
