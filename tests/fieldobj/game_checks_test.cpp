// The per-update game checks: the party pinch rule, the named states on a small state list, the
// waiting event of every mode, the mission caption and the lock-on target.
#include "fieldobj/game_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/state_driven.h"
#include "game/game_checks.h"
#include "game/game_time.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "platform/settings.h"
#include "support/csv_text.h"
#include "table/table_file.h"
#include "support/status_world.h"

namespace game_checks_test {
namespace {

using statusworld::TestChr;

int32_t Posted(GameContext* c, const char* text) {
  const ObjectEventRing& ring = c->objects->ring;
  int32_t n = 0;
  for (int32_t i = 0, r = ring.read; i < ring.count; ++i, r = (r + 1) % kObjectEventRingSize)
    if (std::strcmp(ring.texts[r], text) == 0) ++n;
  return n;
}

// A party of members at the given HP percentages (of a maximum of 1000).
struct Party : statusworld::World {
  TestChr* Member(int32_t m, int32_t place, float percent) {
    return last = AddMember(m, place, percent * 10.0f, 1000.0f);
  }
  TestChr* Monster(float hp, float maxHp) { return last = Add(4, hp, maxHp); }
  TestChr* Last() const { return last; }
  TestChr* last = nullptr;
};

TEST(GameChecks, PinchRule) {
  const struct {
    const char* what;
    float hp[3];  // -1: no member at that place
    bool pinch;
  } cases[] = {
      {"one member at 10 %", {10, -1, -1}, true},
      {"25 % and 32 %: none below 15, mean 28.5", {25, 32, -1}, true},
      {"25 % and 40 %: mean 32.5", {25, 40, -1}, false},
      {"one member at 15 %", {15, -1, -1}, true},
      {"full party", {100, 80, 60}, false},
  };
  for (const auto& k : cases) {
    Party w;
    for (int32_t i = 0; i < 3; ++i)
      if (k.hp[i] >= 0.0f) w.Member(i, i, k.hp[i]);
    EXPECT_EQ(PartyInPinch(w.scene), k.pinch) << k.what;
  }
  // No member with a character: pinch.
  Party empty;
  empty.scene->save.partyOrder.member[0] = 3;
  EXPECT_TRUE(PartyInPinch(empty.scene));
  // HP above the maximum (an equipment change lowered it) is written back.
  Party over;
  TestChr* m = over.Member(0, 0, 50.0f);
  m->SetHp(1500.0f, 1000.0f);
  EXPECT_FALSE(PartyInPinch(over.scene));
  EXPECT_EQ(m->m_baseHp, 1000.0f);
}

// The named states land on the state list, derived states follow, a name the list lacks is
// skipped and a state the list has but the checks do not set is left alone.
TEST(GameChecks, NamedStatesOnTheStateList) {
  Party w;
  w.Member(0, 0, 10.0f);
  auto& system = GetFieldObjArea().stateDriven;
  system = std::make_unique<StateDrivenSystem>();
  CsvTextReader csv = CsvFromText(
      "STATE_GAME_PINCH\nSTATE_GAME_MENU\nSTATE_GAMESUB_VEXARI\nSTATE_GAMESUB_BOSS\nOTHER\n"
      "PINCH_IN_MENU,\"STATE_GAME_PINCH\nSTATE_GAME_MENU\"\n");
  LoadStateListFrom(&system->states, csv);
  TableFree(&csv);
  const auto on = [&](const char* name) {
    const int32_t i = FindStateIndex(&system->states, name);
    return i >= 0 && system->states.records[i].on != 0;
  };
  SetState(&system->states, FindStateIndex(&system->states, "OTHER"), true);
  w.scene->menuHandle = &w;
  BgmStateFlagsUpdate(w.scene);
  EXPECT_TRUE(on("STATE_GAME_PINCH"));
  EXPECT_TRUE(on("STATE_GAME_MENU"));
  EXPECT_TRUE(on("PINCH_IN_MENU"));
  EXPECT_TRUE(on("STATE_GAMESUB_VEXARI"));  // the leader is in its true form
  EXPECT_FALSE(on("STATE_GAMESUB_BOSS"));
  EXPECT_TRUE(on("OTHER"));
  EXPECT_EQ(FindStateIndex(&system->states, "STATE_GAME_BATTLE"), -1);
  w.scene->menuHandle = nullptr;
  w.context->gameFlags[633] = 1;
  BgmStateFlagsUpdate(w.scene);
  EXPECT_FALSE(on("STATE_GAME_MENU"));
  EXPECT_FALSE(on("PINCH_IN_MENU"));
  EXPECT_TRUE(on("STATE_GAMESUB_BOSS"));
  // Without a leader the true-form state still holds.
  w.context->objects->leader = nullptr;
  BgmStateFlagsUpdate(w.scene);
  EXPECT_TRUE(on("STATE_GAMESUB_VEXARI"));
  system.reset();
}

// Every mode of the waiting event: what makes it fire, and that firing starts the event once,
// re-arms the record and clears it.
TEST(GameChecks, ScriptWaitModes) {
  struct Case {
    int32_t mode, parameter;
    void (*setUp)(Party& w);
    bool fires;
  };
  const Case cases[] = {
      {1, 2, [](Party& w) { w.scene->menuHandle = &w; w.scene->menuType = 1; }, true},
      {1, 3, [](Party& w) { w.scene->menuHandle = &w; w.scene->menuType = 1; }, false},
      {1, 2, [](Party& w) { w.scene->menuHandle = &w; w.scene->menuType = 2; }, false},
      {2, -1, [](Party& w) { w.context->eventNotice[0] = 5; }, true},
      {2, 4, [](Party& w) { w.context->eventNotice[0] = 5; }, false},
      {2, 5, [](Party&) {}, false},
      {3, 2, [](Party& w) { w.context->gameFlags[545] = 200000; }, true},
      {3, 3, [](Party& w) { w.context->gameFlags[545] = 299999; }, false},
      {3, 30000, [](Party& w) { w.context->gameFlags[545] = 2147483647; }, false},  // no overflow
      {4, 50, [](Party& w) { w.Monster(400.0f, 1000.0f); w.context->registeredBoss = w.Last(); }, true},
      {4, 40, [](Party& w) { w.Monster(400.0f, 1000.0f); w.context->registeredBoss = w.Last(); }, false},
      {5, 7, [](Party& w) { w.scene->save.bag.count[7] = 2; }, true},   // armed with 0
      {5, 7, [](Party&) {}, false},
      {6, 9, [](Party& w) { w.scene->party.bonusItems[2] = 9; w.scene->save.bag.count[9] = 1; }, true},
      {6, 9, [](Party& w) { w.scene->party.bonusItems[2] = 9; }, false},
      {6, 9, [](Party& w) { w.scene->party.bonusItems[2] = 9; w.scene->save.bag.count[9] = 1;
                            w.context->gameFlags[582] = 1; }, false},
      {8, 812, [](Party& w) { w.context->gameFlags[812] = 1; }, true},
      {8, 812, [](Party&) {}, false},
      {8, 20000, [](Party&) {}, false},  // logged, reads 0
      {9, 0, [](Party&) {}, false},
      {10, -1, [](Party& w) { w.context->eventNotice[1] = 3; }, true},
      {12, 0, [](Party& w) { w.Monster(400.0f, 1000.0f); w.context->registeredBoss = w.Last();
                            w.Last()->m_stunTime = 5.0f; }, true},
      {12, 0, [](Party& w) { w.Monster(400.0f, 1000.0f); w.context->registeredBoss = w.Last(); }, false},
      {13, 0, [](Party& w) { w.Monster(400.0f, 1000.0f); w.context->registeredBoss = w.Last(); }, true},
      {13, 0, [](Party&) {}, false},
      {14, 0, [](Party&) {}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " parameter " << k.parameter);
    Party w;
    w.Member(0, 0, 100.0f);
    GetFieldObjArea().checkHooks.menuChoice = [](GameScene*, int32_t* state, int32_t* selected) {
      *state = 0;
      *selected = 2;
      return true;
    };
    struct ScriptWait& s = w.scene->scriptWait;
    s = {};
    s.mode = k.mode;
    s.parameter = k.parameter;
    std::strcpy(s.eventName, "ev:waited");
    k.setUp(w);
    ScriptWaitCheck(w.scene);
    EXPECT_EQ(Posted(w.context, "ev:waited"), k.fires ? 1 : 0);
    EXPECT_EQ(s.mode, k.fires ? 0 : k.mode);
    if (k.fires) {
      EXPECT_EQ(s.armed, 1);
      EXPECT_EQ(s.eventName[0], 0);
      // A notice word is used up.
      EXPECT_EQ(w.context->eventNotice[0], 0);
      EXPECT_EQ(w.context->eventNotice[1], 0);
    }
    GetFieldObjArea().checkHooks = GameCheckHooks{};
  }
}

// Mode 7: armed, the first check loads the steps to wait; the play-time tick counts them down by
// the frame step, so 180 steps pass after 360 updates at 60 per second.
TEST(GameChecks, ScriptWaitTimesOutAfterItsSteps) {
  Party w;
  w.Member(0, 0, 100.0f);
  struct ScriptWait& s = w.scene->scriptWait;
  s = {};
  s.mode = 7;
  s.parameter = 180;
  s.armed = 1;
  std::strcpy(s.eventName, "ev:later");
  w.scene->frameStep = 0.5f;
  int32_t updates = 0;
  while (s.mode == 7 && updates < 1000) {
    ScriptWaitCheck(w.scene);
    if (s.mode != 7) break;
    GameTimeTick(w.context, 1, 1);
    ++updates;
  }
  EXPECT_EQ(updates, 360);  // checked before each update: fires after the 360th
  EXPECT_EQ(Posted(w.context, "ev:later"), 1);
  // FireScriptWait of another mode does nothing.
  s.mode = 9;
  FireScriptWait(w.scene, 14);
  EXPECT_EQ(s.mode, 9);
  FireScriptWait(w.scene, 9);
  EXPECT_EQ(s.mode, 0);
}

TEST(GameChecks, MissionCaption) {
  const Settings saved = GetSettings();
  const struct {
    int32_t flag, glyphs, shown;
  } cases[] = {
      {513, 4, 401}, {514, 4, 402}, {516, 4, 403}, {515, 4, 515}, {514, 0, 514},
  };
  for (const auto& k : cases) {
    Party w;
    w.scene->gameStep = 1.0f;
    w.context->gameFlags[649] = k.flag;
    GetSettings().autoPrompts = 0;
    GetSettings().buttonPrompts = k.glyphs == 4 ? 2 : 0;
    UpdateMissionCaption(w.scene);
    EXPECT_EQ(w.scene->checks.missionCaptionId, k.shown) << k.flag;
    UpdateMissionCaption(w.scene);
    EXPECT_EQ(w.scene->checks.missionCaptionTimer, 1.0f);
  }
  GetSettings() = saved;
  // A new caption waits until the old one has faded out; a menu fades it.
  Party w;
  w.scene->gameStep = 2.0f;
  w.scene->checks.missionCaptionId = 10;
  w.scene->checks.missionCaptionTimer = 3.0f;
  w.context->gameFlags[649] = 11;
  UpdateMissionCaption(w.scene);
  EXPECT_EQ(w.scene->checks.missionCaptionId, 10);
  UpdateMissionCaption(w.scene);
  EXPECT_EQ(w.scene->checks.missionCaptionId, 11);
  for (int32_t i = 0; i < 5; ++i) UpdateMissionCaption(w.scene);
  EXPECT_EQ(w.scene->checks.missionCaptionTimer, 7.0f);
  w.scene->menuHandle = &w;
  UpdateMissionCaption(w.scene);
  EXPECT_EQ(w.scene->checks.missionCaptionTimer, 5.0f);
  // Its play-time limit ends it.
  w.context->gameFlags[648] = 100;
  w.scene->save.totalPlayTime = 100.0;
  UpdateMissionCaption(w.scene);
  EXPECT_EQ(w.context->gameFlags[648], -1);
  EXPECT_EQ(w.context->gameFlags[649], -1);
}

// A lock-on target that is parked is dropped the same update with the lock-lost flag, unless
// game option 3 is set; a target of no lockable kind is dropped without it.
TEST(GameChecks, LockTargetDroppedWhenGone) {
  for (int32_t option : {0, 1}) {
    Party w;
    w.Member(0, 0, 100.0f);
    TestChr* t = w.Add(4, 100.0f, 100.0f);
    t->m_unseenTime = 10.0f;
    t->SetPos(-100000.0f, 0.0f, 0.0f);
    w.context->gameOptions[3] = static_cast<uint8_t>(option);
    w.scene->lockOnTarget = t;
    UpdateLockTarget(w.scene);
    EXPECT_EQ(w.scene->lockOnTarget, nullptr);
    EXPECT_EQ(w.scene->lockOnTargetLost, option ? 0 : 1);
    EXPECT_EQ(w.scene->checks.lockPanelHeight, 0.0f);
  }
  Party w;
  TestChr* npc = w.Add(1, 100.0f, 100.0f);
  npc->m_unseenTime = 10.0f;
  w.scene->lockOnTarget = npc;
  UpdateLockTarget(w.scene);
  EXPECT_EQ(w.scene->lockOnTarget, nullptr);
  EXPECT_EQ(w.scene->lockOnTargetLost, 0);
  // The glow timers rise while asked for, and fall once the request goes.
  w.scene->gameStep = 2.0f;
  w.scene->checks.glowRequest[4] = 1;
  for (int32_t i = 0; i < 3; ++i) {
    UpdateLockTarget(w.scene);
    w.scene->checks.glowRequest[4] = 1;
  }
  EXPECT_EQ(w.scene->checks.glowTimer[4], 5.0f);
  w.scene->checks.glowRequest[4] = 0;
  UpdateLockTarget(w.scene);
  EXPECT_EQ(w.scene->checks.glowTimer[4], 3.0f);
}

TEST(GameChecks, FlagCountdowns) {
  Party w;
  const struct {
    int32_t from, to;
  } cases[] = {{0x500, 0x400}, {0x501, 0x501}, {0x100, 0}, {0, 0}, {-0x100, -0x200}};
  for (const auto& k : cases) {
    w.context->gameFlags[8990] = k.from;
    w.context->gameFlags[8991] = k.from;
    EXPECT_EQ(TickFlagCountdowns(w.scene), 1);
    EXPECT_EQ(w.context->gameFlags[8990], k.to) << k.from;
    EXPECT_EQ(w.context->gameFlags[8991], k.to) << k.from;
  }
}

}  // namespace
}  // namespace game_checks_test
