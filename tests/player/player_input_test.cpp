// The leader's input chain driven tick by tick through the real action step: which motions
// start, which sounds play and which scene requests are set.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "game/game_scene.h"
#include "game/save_members.h"
#include "game/scene_banner.h"
#include "platform/action_bindings.h"
#include "platform/settings.h"
#include "player/player.h"
#include "player/player_area.h"
#include "player/player_targets.h"
#include "support/player_world.h"
#include "support/scripted_input.h"
#include "support/search_world.h"
#include "support/sound_trace.h"
#include "table/item_table.h"

namespace player_input_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;
using Tick = ScriptedInput::Tick;
using Motions = std::vector<std::string>;

constexpr int32_t kAttack = 132, kStep = 133, kJump = 104, kLock = 105, kQuickCure = 146;
constexpr int32_t kDashMotion = 20, kGuardMotion = 30;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

Tick Keys(std::set<int32_t> actions) {
  Tick t;
  t.actions = std::move(actions);
  return t;
}
Tick Button(int32_t button, uint8_t code, std::set<int32_t> actions = {}) {
  Tick t = Keys(std::move(actions));
  t.buttons[button] = code;
  return t;
}
Tick Wheel(int32_t wheel) {
  Tick t;
  t.wheel = wheel;
  return t;
}

std::vector<int32_t> Sounds() { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }

// A leader at the origin facing +y, with the input step installed and controls scripted.
struct InputRig {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  ScriptedInput input{w.context()};
  InputRig() {
    RebuildActionBindings({});
    PlayerInputInstall();
    p->m_yaw = p->m_yawTarget = kPi;
    p->m_motionIndex.dashS = kDashMotion;
    p->m_motionIndex.guard = kGuardMotion;
  }
  void Run(const Tick& t) {
    input.Set(t);
    p->ActionStep();
  }
  void Idle(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) Run({});
  }
};

TEST(PlayerInput, TheAttackPressStartsAPlainDashOrChargedAttack) {
  struct Case {
    int32_t freeTicks;
    int32_t current;  // the motion playing at the press
    const char* expected;
  } const cases[] = {
      {18, -1, "request ANI_ATK0@-1"},
      {19, -1, "request ANI_TAMEATK1@-1"},
      {40, -1, "request ANI_TAMEATK1@-1"},
      {19, kDashMotion, "ANI_DASH_ATK@-1"},
      {5, kDashMotion, "request ANI_ATK0@-1"},
  };
  for (const Case& c : cases) {
    InputRig r;
    r.Idle(c.freeTicks);
    r.p->m_anim[0].currentMotion = c.current;
    r.p->motions.clear();
    r.Run(Keys({kAttack}));
    EXPECT_EQ(r.p->motions, Motions{c.expected}) << c.freeTicks << " " << c.current;
    EXPECT_EQ(r.w.scene()->player.chargeReady, 0) << "an attack uses the charge up";
    const bool charged = std::string(c.expected).find("TAMEATK") != std::string::npos;
    EXPECT_EQ(r.w.scene()->player.combatHoldTime, charged ? 0.0f : 150.0f);
  }
}

// Where fishing may start, the press that starts it is spent: no swing follows; where it may
// not, the press attacks as before.
TEST(PlayerInput, APressThatStartsFishingSwingsNothing) {
  static int32_t asked = 0;
  for (const bool starts : {true, false}) {
    InputRig r;
    r.Idle(5);
    asked = 0;
    GetPlayerArea().steps.fishingStart = starts ? +[](CPlayer*) { return ++asked, true; }
                                                : +[](CPlayer*) { return ++asked, false; };
    r.p->motions.clear();
    r.Run(Keys({kAttack}));
    EXPECT_EQ(asked, 1) << starts;
    EXPECT_EQ(r.p->motions, starts ? Motions{} : Motions{"request ANI_ATK0@-1"}) << starts;
    GetPlayerArea().steps.fishingStart = nullptr;
  }
}

// A plain attack gives a playing boost start or end motion way and lets the gauge run again, and
// the leader's class takes its step after the start; a charged attack does neither.
TEST(PlayerInput, APlainAttackEndsTheBoostMotionAndRunsTheClassStep) {
  for (const int32_t freeTicks : {5, 19}) {
    InputRig r;
    r.Idle(freeTicks);
    r.p->BoostMotionState = 3;
    r.w.scene()->player.boostPause = 1;
    r.Run(Keys({kAttack}));
    const bool plain = freeTicks < 19;
    EXPECT_EQ(r.p->BoostMotionState, plain ? 0 : 3) << freeTicks;
    EXPECT_EQ(r.w.scene()->player.boostPause, plain ? 0 : 1) << freeTicks;
    EXPECT_EQ(r.p->attackStartHooks, plain ? 1 : 0) << freeTicks;
  }
}

TEST(PlayerInput, StepsFollowTheStickAngleAndChainAtMostTwo) {
  struct Case {
    float degrees;  // stick angle from the leader's facing
    const char* motion;
    float yaw;      // the facing afterwards, relative to the stick direction (0 toward it, pi away)
  } const cases[] = {
      {0, "ANI_STEP_F@-1", 0},      {40, "ANI_STEP_F@-1", 0},     {50, "ANI_STEP_F@-1", 0},
      {90, "ANI_STEP_F@-1", 0},     {130, "ANI_STEP_F@-1", 0},    {140, "ANI_STEP_B@-1", kPi},
      {-170, "ANI_STEP_B@-1", kPi}, {180, "ANI_STEP_B@-1", kPi},
  };
  SoundTraceEngine engine;
  for (const Case& c : cases) {
    InputRig r;
    const float a = c.degrees * 0.0174533f;
    Tick t = Keys({kStep});
    t.stickX = static_cast<int32_t>(std::lround(127.0f * std::sin(a)));
    t.stickY = -static_cast<int32_t>(std::lround(127.0f * std::cos(a)));
    ResetSoundCalls();
    r.Run(t);
    EXPECT_EQ(r.p->motions, Motions{c.motion}) << c.degrees;
    // The stick direction as a facing: pi (the leader's facing) plus the stick angle.
    const float toward = std::atan2(static_cast<float>(t.stickX), static_cast<float>(-t.stickY)) + kPi;
    EXPECT_NEAR(std::remainder(r.p->m_yaw - (toward + c.yaw), 2.0f * kPi), 0.0f, 1e-4f) << c.degrees;
    EXPECT_EQ(Sounds(), std::vector<int32_t>{1853}) << c.degrees;
    EXPECT_EQ(r.w.scene()->player.dashTime, 48.0f);
  }

  // Three quick steps: the chain stays at 2 with the shorter recovery, and each one steps.
  InputRig r;
  const float recover[] = {10.0f, 7.0f, 7.0f};
  const int32_t count[] = {1, 2, 2};
  for (int32_t i = 0; i < 3; ++i) {
    r.p->motions.clear();
    r.Run(Keys({kStep}));
    EXPECT_EQ(r.p->StepChainCount, count[i]) << i;
    EXPECT_EQ(r.p->StepRecoverTime, recover[i]) << i;
    EXPECT_EQ(r.p->motions, Motions{"ANI_STEP_F@-1"}) << i;
  }
  // A chain already past its cap plays no step but still counts as the step.
  r.p->StepChainCount = 3;
  r.p->motions.clear();
  ResetSoundCalls();
  r.Run(Keys({kStep}));
  EXPECT_TRUE(r.p->motions.empty());
  EXPECT_EQ(Sounds(), std::vector<int32_t>{1853});
}

TEST(PlayerInput, TheJumpKeyFollowsTheJumpCountTable) {
  struct Case {
    int32_t count;
    int32_t flag539;  // double jump unlocked
    int32_t flag615;  // field-mode word B
    uint32_t noDouble;
    bool jumps;
  } const cases[] = {
      {0, 0, 0, 0, true},  {1, 0, 0, 0, false},          {1, 1, 0, 0, true},
      {1, 1, 1, 0, false}, {1, 1, 0, 0x8000000u, false}, {2, 1, 0, 0, false},
      {-1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    InputRig r;
    r.w.context()->gameFlags[539] = c.flag539;
    r.w.context()->gameFlags[615] = c.flag615;
    r.p->JumpCount = c.count;
    r.p->m_anim[0].actFlags.store(c.noDouble);
    r.input.Set(Keys({kJump}));
    r.p->ProcessActionInput(-1);
    EXPECT_EQ(r.p->motions, c.jumps ? Motions{"ANI_JUMP_START@-1"} : Motions{}) << c.count << c.flag539 << c.flag615;
    if (c.jumps) {
      EXPECT_EQ(r.p->m_airTime, 5.0f);
    }
    // The motion scripts' jump key asks the same table of a party character, through the hook
    // the player installs; a character without a party record may not jump there.
    TargetsInstall();
    PartyMemberRecord record{};
    r.p->PartyRecord = &record;
    EXPECT_EQ(GetCharaArea().motion.canPlayerJump(r.p), c.jumps) << c.count << c.flag539 << c.flag615;
    r.p->PartyRecord = nullptr;
    EXPECT_FALSE(JumpAllowed(r.p));
  }
}

TEST(PlayerInput, TheGuardButtonOpensAFlashGuardUnlessHeldOrCoolingDown) {
  InputRig r;
  r.Run(Button(kBtnR1, kPressNew));
  EXPECT_EQ(r.p->FlashGuardTime, 7.0f);
  EXPECT_EQ(r.p->FlashTimer, -30.0f);
  // During the cooldown a press opens nothing and does not restart it.
  r.Idle(3);
  r.Run(Button(kBtnR1, kPressNew));
  EXPECT_EQ(r.p->FlashGuardTime, 0.0f);
  EXPECT_EQ(r.p->FlashTimer, -26.0f);

  // The guard held long in the guard motion opens no guard; while pad actions 25 and 7 sit on
  // different buttons it also swallows an attack press.
  InputRig held;
  held.p->m_anim[0].currentMotion = kGuardMotion;
  held.Run(Button(kBtnR1, kPressRepeat));
  EXPECT_EQ(held.p->FlashGuardTime, 0.0f);
  EXPECT_EQ(held.p->FlashTimer, 0.0f);
  PadBindings& b = *held.w.context()->padBindings;
  b.rows[0][25] = b.rows[1][25] = 3;  // the south button
  held.p->motions.clear();
  held.Run(Button(kBtnR1, kPressRepeat, {kAttack}));
  EXPECT_TRUE(held.p->motions.empty());
  EXPECT_EQ(held.p->AttackRequest, 0);
  EXPECT_EQ(held.p->FlashGuardTime, 0.0f);
  // Out of the guard motion the same input attacks.
  held.p->m_anim[0].currentMotion = -1;
  held.Run(Button(kBtnR1, kPressRepeat, {kAttack}));
  EXPECT_EQ(held.p->motions, Motions{"request ANI_ATK0@-1"});
}

TEST(PlayerInput, TheMenuButtonAsksForTheWarpMenuWithItsItems) {
  struct Case {
    int32_t item;      // held in the bag, or -1
    int32_t freeMenu;  // game flag 716
    int32_t lock;      // a menu-lock word
    bool shortcutHeld;
    int32_t request;
  } const cases[] = {
      {-1, 0, 0, false, 0}, {579, 0, 0, false, 1}, {581, 0, 0, false, 1}, {-1, 1, 0, false, 1},
      {581, 0, 1, false, 0}, {581, 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    InputRig r;
    if (c.item >= 0) r.w.scene()->save.bag.count[c.item] = 1;
    r.w.context()->gameFlags[716] = c.freeMenu;
    r.w.context()->menuLockWords[2] = c.lock;
    Tick t = Button(kBtnLeft, kPressNew);
    if (c.shortcutHeld) t.buttons[kBtnR2] = 0;
    r.Run(t);
    EXPECT_EQ(r.w.scene()->menuRequests[5], c.request) << c.item << c.freeMenu << c.lock << c.shortcutHeld;
    // The request blocks every action until the menu takes it.
    if (c.request) {
      r.p->motions.clear();
      r.Run(Keys({kAttack}));
      EXPECT_TRUE(r.p->motions.empty());
    }
  }
}

TEST(PlayerInput, QuickCurePicksTheItemForTheStatuses) {
  struct Case {
    std::vector<int32_t> statuses;  // condition kinds 0 poison, 1 panic, 2 stone, 3 weakness, 4 curse
    std::vector<int32_t> owned;
    int32_t used;  // -1: none, the refusal sound plays
  } const cases[] = {
      {{}, {}, -1},
      {{}, {515}, -1},
      {{0}, {510, 515}, 510},
      {{0, 1}, {510, 511, 515}, 515},
      {{0, 1}, {510, 511}, 511},
      {{4, 3}, {513, 514}, 514},
      {{3}, {513}, 513},
      {{2}, {512}, 512},
      {{1}, {515}, 515},
      {{1}, {510}, -1},
  };
  SoundTraceEngine engine;
  for (const Case& c : cases) {
    InputRig r;
    std::vector<ItemEntry> items(kItemCount);
    for (int32_t i = 0; i < kItemCount; ++i) items[i].id = i, items[i].type = 125;
    r.w.context()->items->entries = items.data();
    for (int32_t k : c.statuses) r.p->m_conditions.condTime[k] = 1.0f;
    for (int32_t item : c.owned) r.w.scene()->save.bag.count[item] = 1;
    ResetSoundCalls();
    r.input.Set(Keys({kQuickCure}));
    r.p->QuickCureInput();
    std::vector<int32_t> used;
    const RecentItems& recent = r.w.scene()->services.recent;
    for (int32_t i = 0; i < kRecentItems; ++i)
      if (recent.times[i] > 0.0f) used.push_back(recent.ids[i]);
    EXPECT_EQ(used, c.used >= 0 ? std::vector<int32_t>{c.used} : std::vector<int32_t>{}) << c.used;
    EXPECT_EQ(Sounds(), c.used >= 0 ? std::vector<int32_t>{} : std::vector<int32_t>{1005}) << c.used;
    r.w.context()->items->entries = nullptr;
  }
}

TEST(PlayerInput, LockOnTakesSwitchesAndReleasesWithItsSounds) {
  searchworld::World w;
  TestPlayer leader;
  leader.m_kind = 1;
  leader.m_baseMaxHp = leader.m_baseHp = 100.0f;
  leader.m_frameFactor = 1.0f;
  w.context()->objects->leader = &leader;
  searchworld::FakeChr* ahead = w.Add(4, {0, 10, 0, 1});
  searchworld::FakeChr* right = w.Add(4, {3, 10, 0, 1});
  RebuildActionBindings({});
  ScriptedInput input(w.context());
  SoundTraceEngine engine;
  struct Step {
    Tick tick;
    CCharMgr* locked;
    std::vector<int32_t> sounds;
  } const steps[] = {
      {Keys({kLock}), ahead, {1013}},
      {Tick{}, ahead, {}},
      {Wheel(-1), right, {1015}},
      {Keys({kLock}), nullptr, {1014}},
      {Tick{}, nullptr, {}},
  };
  int32_t n = 0;
  for (const Step& s : steps) {
    ResetSoundCalls();
    input.Set(s.tick);
    leader.ProcessActionInput(-1);
    EXPECT_EQ(w.scene()->lockOnTarget, static_cast<SceneObject*>(s.locked)) << n;
    EXPECT_EQ(Sounds(), s.sounds) << n;
    ++n;
  }
  w.context()->objects->leader = nullptr;
}

}  // namespace
}  // namespace player_input_test
