// The glide and insight talents on the real player core: the glide's start rule and its paid
// phase under the motion script's event word, the follower's goal test that ends a glide, and
// insight switched by its button and paid until the talent power runs out, with the event
// scripts recorded in place of the script machine.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_route_trail.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/progress_commands.h"
#include "game/scene_tick_hooks.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "player/glide_charge.h"
#include "player/player.h"
#include "player/player_area.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/scripted_input.h"
#include "support/sound_trace.h"

namespace glide_insight_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

constexpr int32_t kJump = 104;
constexpr int32_t kInsightKey = 157;  // the keyboard side of pad action 36
constexpr int32_t kGlideStart = 60, kGlideLoop = 61, kGlideEnd = 62;
constexpr int32_t kInsightStart = 70, kInsightLoop = 71;
constexpr int32_t kWait = 1;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

void GiveTalentMotions(CPlayer* p) {
  p->MotionIds()[38] = kGlideStart, p->MotionIds()[39] = kGlideLoop, p->MotionIds()[40] = kGlideEnd;
  p->MotionIds()[41] = kInsightStart, p->MotionIds()[42] = kInsightLoop, p->MotionIds()[43] = 72;
}

// A leader in the air with the talents installed, controls scripted and the event scripts
// recorded; "pc:insight_on" starts the insight motion as the real script does.
struct Rig {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 10));
  ScriptedInput input{w.context()};
  std::vector<std::string> scripts;

  static Rig*& Current() {
    static Rig* current = nullptr;  // test-only: where the script recorder writes
    return current;
  }
  Rig() {
    Current() = this;
    RebuildActionBindings({});
    PlayerInputInstall();
    GlideChargeInstall();
    GetPlayerArea().talents.callScript = [](CPlayer* c, const char* function) {
      Current()->scripts.push_back(function);
      if (std::string(function) == "pc:insight_on") c->m_anim[0].currentMotion = kInsightStart;
    };
    GiveTalentMotions(p);
    p->m_onGround = 0;
    p->m_vSpeed = -0.5f;
    w.scene()->gameStep = 1.0f;
    w.context()->gameFlags[602] = 20;
    w.context()->gameFlags[609] = 3;
    SetPower(5000000);
  }
  ~Rig() { Current() = nullptr; }
  void SetPower(int32_t v) { w.context()->percentGauge.store(v); }
  int32_t Power() { return w.context()->percentGauge.load(); }
  int32_t Uses() { return w.context()->gameFlags[587]; }
  // This tick's keys: pressed now, or held since an earlier tick.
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
  void Tick(const std::set<int32_t>& pressed, const std::set<int32_t>& held = {}) {
    Keys(pressed, held);
    p->ActionStep();
  }
};

TEST(Glide, TheLeaderStartsOnlyFallingFastEnoughWithTheJumpKeyHeld) {
  struct Case {
    const char* name;
    float vSpeed;
    bool jumpHeld;
    int32_t allowStart;
    uint8_t grounded;
    int32_t power;
    int32_t noGlideFlag;
    bool inWater;
    bool starts;
  };
  const Case cases[] = {
      {"falling at the limit", -0.2125f, true, 1, 0, 100, 0, false, true},
      {"falling faster", -1.0f, true, 1, 0, 100, 0, false, true},
      {"falling too slowly", -0.2124f, true, 1, 0, 100, 0, false, false},
      {"jump key up", -1.0f, false, 1, 0, 100, 0, false, false},
      {"something else handled", -1.0f, true, 0, 0, 100, 0, false, false},
      {"grounded", -1.0f, true, 1, 1, 100, 0, false, false},
      {"talent power at zero", -1.0f, true, 1, 0, 0, 0, false, true},
      {"talent power drained", -1.0f, true, 1, 0, -1, 0, false, false},
      {"gliding forbidden", -1.0f, true, 1, 0, 100, 1, false, false},
      {"in water", -1.0f, true, 1, 0, 100, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.p->m_vSpeed = c.vSpeed;
    r.p->m_onGround = c.grounded;
    r.SetPower(c.power);
    r.w.context()->gameFlags[619] = c.noGlideFlag;
    if (c.inWater) r.p->m_flags |= kCharFlagAtWaterSurface;
    r.Keys({}, c.jumpHeld ? std::set<int32_t>{kJump} : std::set<int32_t>{});
    EXPECT_EQ(GlideStep(r.p, c.allowStart), c.starts);
    EXPECT_EQ(r.p->GlideState, c.starts ? 1 : 0);
    EXPECT_EQ(r.Uses(), c.starts ? 1 : 0);
    const bool requested = !r.p->motions.empty() && r.p->motions.back() == "request " + std::to_string(kGlideStart);
    EXPECT_EQ(requested, c.starts);
  }
  // A follower never starts one from the input rule.
  Rig r;
  TestPlayer* f = r.w.Add(1, 1, 1, P(3, 0, 10));
  GiveTalentMotions(f);
  f->m_onGround = 0;
  f->m_vSpeed = -1.0f;
  r.Keys({}, {kJump});
  EXPECT_FALSE(GlideStep(f, 1));
  EXPECT_EQ(f->GlideState, 0);
}

// Through the action step: the held jump key starts the glide, the glide phase pays 20 % per
// second, releasing the key asks the motion script for the end, and the end motion ends it.
TEST(Glide, TheHeldJumpKeyGlidesPaysAndTheReleaseEndsThroughTheMotion) {
  Rig r;
  r.Tick({}, {kJump});
  ASSERT_EQ(r.p->GlideState, 1);
  EXPECT_EQ(r.p->motions.back(), "request " + std::to_string(kGlideStart));
  EXPECT_EQ(r.Uses(), 1);

  // The motion script reaches the glide phase.
  r.p->m_anim[0].currentMotion = kGlideLoop;
  r.p->m_motionEventWord = 1;
  const int32_t before = r.Power();
  for (int32_t i = 0; i < 3; ++i) r.Tick({}, {kJump});
  EXPECT_EQ(before - r.Power(), 3 * 66667) << "20 % per second, one frame at a time";
  EXPECT_EQ(r.p->m_motionEventWord, 1);

  // Released: not cut at once; the script is asked for the end and nothing more is paid.
  r.Tick({});
  EXPECT_EQ(r.p->m_motionEventWord, 2);
  EXPECT_EQ(r.p->GlideState, 1);
  const int32_t afterRelease = r.Power();
  r.Tick({});
  EXPECT_EQ(r.Power(), afterRelease);

  r.p->m_anim[0].currentMotion = kGlideEnd;
  r.p->m_motionEventWord = 0;
  r.Tick({});
  EXPECT_EQ(r.p->GlideState, 0);
  EXPECT_EQ(r.Uses(), 1);
}

TEST(Glide, PushingAgainstAnObstacleOrADrainedGaugeAsksForTheEnd) {
  for (int32_t which = 0; which < 2; ++which) {
    Rig r;
    r.p->GlideState = 1;
    r.p->m_anim[0].currentMotion = kGlideLoop;
    r.p->m_motionEventWord = 1;
    r.Keys({}, {kJump});
    EXPECT_TRUE(GlideStep(r.p, 0));
    if (which == 0) r.p->m_blockedTime = 2.5f;
    else r.SetPower(-1);
    EXPECT_FALSE(GlideStep(r.p, 0)) << which;
    EXPECT_EQ(r.p->m_motionEventWord, 2) << which;
  }
}

TEST(Glide, AFollowerWhoseGoalLiesWellBelowAsksForTheEnd) {
  struct Case {
    const char* name;
    float degreesBelow;
    bool below;
  };
  const Case cases[] = {{"20 degrees below", 20.0f, true},
                        {"12 degrees below", 12.0f, true},
                        {"11 degrees below", 11.0f, false},
                        {"level", 0.0f, false},
                        {"above", -20.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    TestPlayer* f = r.w.Add(1, 1, 1, P(0, 0, 10));
    GiveTalentMotions(f);
    TestPlayer* goal = r.w.Add(2, 1, 2, P(0, 0, 0));
    const float a = c.degreesBelow * 0.0174533f;
    const Vec4 at{10.0f * std::cos(a), 0.0f, 10.0f - 10.0f * std::sin(a), 0.0f};
    goal->SetPosV(&at);
    f->m_target = goal;
    EXPECT_EQ(GoalIsBelow(f), c.below);

    f->GlideState = 1;
    f->m_anim[0].currentMotion = kGlideLoop;
    f->m_motionEventWord = 1;
    const int32_t power = r.Power();
    EXPECT_EQ(GlideStep(f, 0), !c.below);
    EXPECT_EQ(f->m_motionEventWord, c.below ? 2 : 1);
    EXPECT_EQ(r.Power(), power) << "followers glide for free";
  }
}

TEST(Glide, WithoutATargetTheFirstTrailPointBeyondFourDecides) {
  Rig r;
  TestPlayer* f = r.w.Add(1, 1, 1, P(0, 0, 10));
  // Only points close by (or none): the goal counts as below.
  f->m_trailHead.point = P(1, 1, 9);
  EXPECT_TRUE(GoalIsBelow(f));
  // The first far point lies level: not below, whatever follows.
  RouteTrailNode far{P(20, 0, 10), 0, &f->m_trailHead, nullptr};
  RouteTrailNode low{P(20, 0, -50), 0, &far, nullptr};
  far.next = &low;
  f->m_trailHead.next = &far;
  EXPECT_FALSE(GoalIsBelow(f));
  far.point = P(10, 0, 10 - 3.64f);  // 20 degrees below
  EXPECT_TRUE(GoalIsBelow(f));
  f->m_trailHead.next = nullptr;
}

// A falling follower glides on its own only with nothing underneath within 4 of the lower of
// its feet and its follow height, and with its goal not below.
TEST(Glide, AFallingFollowerGlidesOnlyOverADropWithItsGoalAhead) {
  struct Case {
    const char* name;
    float floorZ;
    float followHeight;
    float goalZ;
    float vSpeed;
    bool glides;
  };
  const Case cases[] = {
      {"a deep drop", 0.0f, 10.0f, 10.0f, -0.5f, true},
      {"ground 3 below", 7.0f, 10.0f, 10.0f, -0.5f, false},
      {"ground 3 below a low follow height", 3.0f, 6.0f, 10.0f, -0.5f, false},
      {"the goal below", 0.0f, 10.0f, 0.0f, -0.5f, false},
      {"falling too slowly", 0.0f, 10.0f, 10.0f, -0.2f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    mapworld::World map;
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 30, c.floorZ));
    TestPlayer* f = r.w.Add(1, 1, 1, P(0, 0, 10));
    GiveTalentMotions(f);
    f->m_onGround = 0;
    f->m_vSpeed = c.vSpeed;
    f->m_cameraHeight.z = c.followHeight;
    TestPlayer* goal = r.w.Add(2, 1, 2, P(20, 0, c.goalZ));
    f->m_target = goal;
    GlideFollow(f);
    EXPECT_EQ(f->GlideState, c.glides ? 1 : 0);
    EXPECT_EQ(r.Uses(), 0) << "only the leader's glides count";
  }
}

// Insight through the action step: the button switches it on with "pc:insight_on", each input
// tick pays 3 % per second; a power of exactly 0 keeps it on and the payment that makes it
// negative switches it off with "pc:insight_off", once.
TEST(Insight, RunsAtZeroPowerAndTheFirstNegativePaymentSwitchesItOff) {
  Rig r;
  r.p->m_onGround = 1;
  r.SetPower(20000);
  r.Tick({kInsightKey});
  ASSERT_EQ(r.p->InsightState, 1);
  EXPECT_EQ(r.scripts, std::vector<std::string>{"pc:insight_on"});
  EXPECT_EQ(r.Uses(), 1);

  r.Tick({});
  EXPECT_EQ(r.Power(), 10000);
  r.p->m_anim[0].currentMotion = kInsightLoop;
  r.Tick({});
  EXPECT_EQ(r.Power(), 0);
  EXPECT_EQ(r.p->InsightState, 1) << "exactly 0 keeps it on";
  EXPECT_EQ(r.p->InsightLooping, 1u);
  EXPECT_EQ(r.scripts.size(), 1u);

  r.Tick({});
  EXPECT_LT(r.Power(), 0);
  EXPECT_EQ(r.p->InsightState, 0);
  EXPECT_EQ(r.p->InsightLooping, 0u);
  EXPECT_EQ(r.scripts, (std::vector<std::string>{"pc:insight_on", "pc:insight_off"}));
  EXPECT_EQ(r.p->motions.back(), std::to_string(kWait) + "@-1") << "the wait motion comes back";
  for (int32_t i = 0; i < 3; ++i) r.Tick({});
  EXPECT_EQ(r.scripts.size(), 2u) << "switched off once";
}

TEST(Insight, TheButtonSwitchesOffAndTheSceneTickOnlyCountsTime) {
  Rig r;
  SoundTraceEngine sound;
  r.p->m_onGround = 1;
  r.Keys({kInsightKey});
  EXPECT_TRUE(InsightStep(r.p, 1));
  ASSERT_EQ(r.p->InsightState, 1);

  // The scene tick's passive step: time grows to 10, nothing is paid, the button is not read.
  const int32_t power = r.Power();
  r.Keys({kInsightKey});
  for (int32_t i = 0; i < 12; ++i) SceneTickCall(kTickInsightStep, r.w.scene(), 1.0f);
  EXPECT_EQ(r.p->InsightTime, 10.0f);
  EXPECT_EQ(r.Power(), power);
  EXPECT_EQ(r.p->InsightState, 1);

  // The button while it is on answers true so the caller takes the press.
  EXPECT_TRUE(InsightStep(r.p, 1));
  EXPECT_EQ(r.p->InsightState, 0);
  EXPECT_EQ(r.scripts.back(), "pc:insight_off");

  // Off, the time runs down; a press with a drained gauge buzzes and starts nothing.
  SceneTickCall(kTickInsightStep, r.w.scene(), 1.0f);
  EXPECT_EQ(r.p->InsightTime, 9.0f);
  r.SetPower(-1);
  EXPECT_FALSE(InsightStep(r.p, 1));
  EXPECT_EQ(r.p->InsightState, 0);
  EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D), std::vector<int32_t>{1854});
}

TEST(Insight, LeavingTheMotionEndsItQuietlyAndTheScriptSwitchCounts) {
  Rig r;
  SetInsight(r.p, 1);
  EXPECT_EQ(r.p->InsightState, 1);
  EXPECT_EQ(r.Uses(), 1);
  r.p->m_anim[0].currentMotion = 5;  // some other motion took over
  EXPECT_FALSE(InsightStep(r.p, 0));
  EXPECT_EQ(r.p->InsightState, 0);
  EXPECT_EQ(r.scripts, std::vector<std::string>{"pc:insight_on"}) << "no pc:insight_off";

  // The script command reaches it through the installed hook.
  GetProgressCommandHooks().setInsightMode(r.p, true);
  EXPECT_EQ(r.p->InsightState, 1);
  EXPECT_EQ(r.Uses(), 2);
  r.w.context()->gameFlags[620] = 1;
  EXPECT_FALSE(InsightStep(r.p, 1));
  EXPECT_EQ(r.p->InsightState, 0) << "forbidding insight ends it";
}

}  // namespace
}  // namespace glide_insight_test
