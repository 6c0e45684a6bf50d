// The commands that say who takes part in events and battles, run directly on a game context,
// its scene and placed characters, with recording hooks for what later areas do.
#include "field/participant_commands.h"

#include <gtest/gtest.h>

#include "command_scene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/event_area.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/heap.h"
#include "support/script_command_args.h"
#include "support/chara_world.h"
#include "support/combat_bench.h"
#include "support/text_cat.h"

namespace {

constexpr uint16_t kEntry = 0x8094, kEntryOn = 0x8095, kSetEventParam = 0x8096, kSetEventNPC = 0x80D8,
                   kEventAttack = 0x80EC, kEventDamage = 0x80ED, kJoinNPC = 0x8149, kFixPlayerChr = 0x8150,
                   kSetEventDriven = 0x8169, kSetBossHPGauge = 0x81AE, kCountMonsBattleMode = 0x81B9,
                   kEnterMonsBattleMode = 0x81BA, kUpdateStateDriven = 0x822A;

using script_args::Arg;

// Runs one command through the table; every one of them finishes at once and goes on.
void RunCommand(uint16_t opcode, const std::vector<Arg>& given, ScriptTarget* owner = nullptr) {
  ScriptHandler table[kScriptCommandCount] = {};
  InstallParticipantCommands(table);
  ScriptArg args[kScriptArgCount] = {};
  script_args::Fill(given, args);
  ScriptFuncContext context{};
  ScriptRunState run{};
  int32_t done = 0;
  const uint8_t next[2] = {};
  ASSERT_NE(table[opcode - kScriptOpBase], nullptr);
  EXPECT_EQ(table[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, owner), next);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(run.cont, 1);
}

std::vector<std::string>& calls() {
  static std::vector<std::string> log;  // test-only: what the recording hooks saw
  return log;
}

class ParticipantCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(Game()));
    scene_ = commandScene_.scene;
    calls().clear();
  }
  void TearDown() override {
    commandScene_.Close();
  }

  GameContext* Game() { return world_.game; }
  EventParticipants& P() { return scene_->participants; }

  CCharMgr* Place(const char* name, int32_t kind) { return Place(name, kind, new CCharMgr()); }
  template <class T>
  T* Place(const char* name, int32_t kind, T* chr) {
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
    return chr;
  }

  CharaWorld world_;
  CommandScene commandScene_;
  GameScene* scene_ = nullptr;
};

// ---- NPC event slots -------------------------------------------------------------------------

TEST_F(ParticipantCommandTest, SetEventNPCRewritesOnlyTheFirstUsedSlot) {
  struct Case {
    const char* what;
    std::vector<int32_t> usedSlots;  // slots the set-up gave kind 2
    int32_t required, excluding, kind;
    int32_t rewritten;               // -1: no slot changes
    int32_t wantRequired, wantRequiredCount, wantExcluding, wantExcludingCount;
  } cases[] = {
      {"both flags", {1, 4}, 700, 701, 3, 1, 700, 1, 701, 1},
      {"flag 0 needs no flag", {0}, 0, 9, 1, 0, -1, 0, 9, 1},
      {"negative flags give empty lists", {5}, -7, -2, 4, 5, -1, 0, -1, 0},
      {"no used slot: nothing", {}, 700, 701, 3, -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCharMgr* npc = Place("NPC_A", 2);
    for (int32_t s : c.usedSlots) {
      npc->m_eventMarkers[s].kind = 2;
      npc->m_eventMarkers[s].requiredCount = 2;
      npc->m_eventMarkers[s].required[1] = 55;
    }
    RunCommand(kSetEventNPC, {"NPC_A", c.required, c.excluding, c.kind});
    for (int32_t s = 0; s < 16; ++s) {
      const CharEventMarker& m = npc->m_eventMarkers[s];
      if (s == c.rewritten) {
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.required[0], c.wantRequired);
        EXPECT_EQ(m.requiredCount, c.wantRequiredCount);
        EXPECT_EQ(m.forbidden[0], c.wantExcluding);
        EXPECT_EQ(m.forbiddenCount, c.wantExcludingCount);
        EXPECT_EQ(m.required[1], 0) << "the old list is gone";
      } else {
        const bool used = std::find(c.usedSlots.begin(), c.usedSlots.end(), s) != c.usedSlots.end();
        EXPECT_EQ(m.kind, used ? 2 : 0) << s;
        EXPECT_EQ(m.required[1], used ? 55 : 0) << s;
      }
    }
    ReleaseAllArrangeObjects();
  }
}

TEST_F(ParticipantCommandTest, SetEventNPCMinusOneClearsEverySlotForGood) {
  CCharMgr* npc = Place("NPC_A", 2);
  for (int32_t s : {0, 7, 15}) npc->m_eventMarkers[s] = CharEventMarker{{3}, {4}, 1, 1, 2};
  RunCommand(kSetEventNPC, {"NPC_A", -1, 0, 0});
  for (const CharEventMarker& m : npc->m_eventMarkers) {
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(m.requiredCount, 0);
    EXPECT_EQ(m.required[0], 0);
    EXPECT_EQ(m.forbidden[0], 0);
  }
  // With no used slot left a later call finds nothing to rewrite.
  RunCommand(kSetEventNPC, {"NPC_A", 12, 0, 3});
  for (const CharEventMarker& m : npc->m_eventMarkers) EXPECT_EQ(m.kind, 0);
  // A missing character is no error.
  RunCommand(kSetEventNPC, {"NOBODY", -1, 0, 0});
}

TEST_F(ParticipantCommandTest, ASlotWrittenWithFlagZeroIsEnabledWithoutAnyFlag) {
  CCharMgr* npc = Place("NPC_A", 2);
  npc->m_eventMarkers[0].kind = 1;
  RunCommand(kSetEventNPC, {"NPC_A", 0, 0, 1});
  EXPECT_TRUE(EventMarkerActive(&npc->m_eventMarkers[0]));
  RunCommand(kSetEventNPC, {"NPC_A", 900, 0, 1});
  EXPECT_FALSE(EventMarkerActive(&npc->m_eventMarkers[0]));
  Game()->gameFlags[900] = 1;
  EXPECT_TRUE(EventMarkerActive(&npc->m_eventMarkers[0]));
}

// ---- Members ---------------------------------------------------------------------------------

TEST_F(ParticipantCommandTest, JoinNPCSetsAndClearsTheMembersBitOfFlag674) {
  struct Case {
    int32_t member, join;
    uint32_t before, after;
  } cases[] = {{3, 1, 0xFFFFu, 0xFFF7u}, {3, 0, 0u, 0x8u}, {0, 0, 0u, 0x1u}, {19, 0, 0u, 0x80000u},
               {19, 7, 0x80000u, 0u},  {20, 1, 0xFFFFFFFFu, 0xFFFFFFFFu}, {-1, 0, 0u, 0u},
               {32, 0, 0u, 0u}};
  for (const auto& c : cases) {
    Game()->gameFlags[674] = static_cast<int32_t>(c.before);
    RunCommand(kJoinNPC, {c.member, c.join});
    EXPECT_EQ(static_cast<uint32_t>(Game()->gameFlags[674]), c.after) << c.member << "," << c.join;
  }
}

// The fake of the party area: the requested member becomes the leader.
void ControlRequested(GameScene* scene, float) {
  calls().push_back("control " + std::to_string(scene->participants.fixedControlIndex));
  ObjectChannel& ch = *scene->context->objects;
  if (SceneObject* chr = ch.partySlots[scene->participants.fixedControlIndex].character) ch.leader = chr;
}

TEST_F(ParticipantCommandTest, FixPlayerChrFoldsTheMemberToTheLeadersForm) {
  GetSceneHooks().services[kSvcSyncLeaderChr] = [](GameScene*) { calls().push_back("sync"); };
  GetSceneTickHooks().steps[kFrameApplyControlChr] = ControlRequested;
  struct Case {
    const char* what;
    int32_t leaderSlot;
    uint8_t alt0;     // alternate flag of member 0
    int32_t member;
    int32_t control;  // -1: no control change
  } cases[] = {
      {"12 in the normal form", 0, 0, 12, 2},
      {"2 in the alternate form", 0, 1, 2, 12},
      {"leader in its alternate slot", 10, 1, 15, 15},
      {"7 is not folded", 0, 1, 7, 7},
      {"20 goes no further", 0, 0, 20, -1},
      {"negative goes no further", 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectChannel& ch = *Game()->objects;
    CCharMgr* chrs[kPartySlotCount] = {};
    for (int32_t s : {0, 2, 7, 10, 12, 15}) {
      chrs[s] = Place(Cat("P", s).c_str(), 1);
      ch.partySlots[s].character = chrs[s];
    }
    ch.leader = chrs[c.leaderSlot];
    ch.altFlags[0] = c.alt0;
    P().fixedControlIndex = -5;
    for (int32_t& w : P().notControlled) w = 9;
    calls().clear();

    RunCommand(kFixPlayerChr, {c.member});
    if (c.control < 0) {
      EXPECT_EQ(calls(), std::vector<std::string>{"sync"});
      EXPECT_EQ(P().fixedControlIndex, -5);
      EXPECT_EQ(P().notControlled[0], 9);
    } else {
      EXPECT_EQ(calls(), (std::vector<std::string>{"sync", "control " + std::to_string(c.control)}));
      EXPECT_EQ(P().fixedControlIndex, c.control);
      ASSERT_EQ(ch.leader, chrs[c.control]);
      // Every slot's word names whether its character is the new leader; empty slots count too.
      for (int32_t s = 0; s < kPartySlotCount; ++s) EXPECT_EQ(P().notControlled[s], s == c.control ? 0 : 1) << s;
    }
    for (PartySlotRef& slot : ch.partySlots) slot.character = nullptr;
    ch.leader = nullptr;
    ReleaseAllArrangeObjects();
  }
}

// ---- Map entries and event areas -------------------------------------------------------------

TEST_F(ParticipantCommandTest, EntryRequestsTheEntryAndCopiesTheContextWord) {
  Game()->entryWords[0] = 41;
  Game()->entryWords[1] = 0;
  RunCommand(kEntry, {3});
  EXPECT_EQ(P().requestedEntry, 3);
  EXPECT_EQ(P().entryDelay, 12.0f);
  EXPECT_EQ(Game()->gameFlags[506], 1);
  EXPECT_EQ(Game()->entryWords[1], 41);
  EXPECT_EQ(Game()->entryWords[0], 41);
}

TEST_F(ParticipantCommandTest, EntryOnSwitchesOnlyEntriesOfTheMap) {
  P().entryCount = 3;
  struct Case {
    int32_t entry, on;
    std::vector<uint8_t> after;  // entries 0..3
  } cases[] = {{0, 1, {1, 0, 0, 0}}, {2, 5, {1, 0, 1, 0}}, {3, 1, {1, 0, 1, 0}},
               {-1, 1, {1, 0, 1, 0}}, {0, 0, {0, 0, 1, 0}}};
  for (const auto& c : cases) {
    RunCommand(kEntryOn, {c.entry, c.on});
    EXPECT_EQ(std::vector<uint8_t>(P().entryEnabled, P().entryEnabled + 4), c.after) << c.entry << "," << c.on;
  }
  // A map without entry points has nothing to switch.
  P().entryCount = 0;
  RunCommand(kEntryOn, {0, 1});
  EXPECT_EQ(P().entryEnabled[0], 0);
}

TEST_F(ParticipantCommandTest, SetEventParamReachesEveryEventAreaOfTheName) {
  static std::vector<std::pair<CArrangeBase*, std::vector<float>>> seen;  // test-only recorder
  seen.clear();
  GetParticipantHooks().eventAreaGeometry = [](CArrangeBase* area, const float a[3], const float b[3]) {
    seen.push_back({area, {a[0], a[1], a[2], b[0], b[1], b[2]}});
  };
  CEventChrMgr* first = Place("EV_GATE", 0x100, new CEventChrMgr(1));
  Place("EV_OTHER", 0x100, new CEventChrMgr(1));
  CEventChrMgr* second = Place("EV_GATE", 0x4000, new CEventChrMgr(2));
  Place("EV_GATE", 2);  // an NPC of the same name is no event area
  RunCommand(kSetEventParam, {"EV_GATE", 1.0, 2.0, 3.0, -4.0, 5.0, 6.5});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, first);
  EXPECT_EQ(seen[1].first, second);
  EXPECT_EQ(seen[0].second, (std::vector<float>{1.0f, 2.0f, 3.0f, -4.0f, 5.0f, 6.5f}));
}

// ---- Attacks and state events ----------------------------------------------------------------

TEST_F(ParticipantCommandTest, EventAttackStoresTheRecord) {
  struct Case {
    int32_t count, kind, p, q, ms;
    int32_t wantCount;
    float interval, second;
  } cases[] = {{0, 1, 4, 10, 1500, 1, 1.5f, 0.0f},   {-3, 1, 4, 10, 0, 1, 0.0f, 0.0f},
               {2, 1, 4, 10, 250, 2, 0.25f, 0.0f},   {5, 2, 4, 9, 1000, 5, 1.0f, 4.5f}};
  for (const auto& c : cases) {
    P().attack.running[0] = 7.0f;
    P().attack.running[1] = 7.0f;
    RunCommand(kEventAttack, {c.count, c.kind, c.p, c.q, c.ms});
    const EventAttackRecord& r = P().attack;
    EXPECT_EQ(r.count, c.wantCount) << c.count;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.first, c.p);
    EXPECT_EQ(r.second, c.q);
    EXPECT_FLOAT_EQ(r.interval, c.interval) << c.ms;
    EXPECT_EQ(r.running[0], 0.0f);
    EXPECT_EQ(r.running[1], c.second) << c.kind;
  }
}

TEST_F(ParticipantCommandTest, SetEventDrivenArmsAndTakesTheWatchedValue) {
  Game()->gameFlags[812] = 6;
  const std::string longLabel(100, 'x');
  struct Case {
    int32_t kind, index;
    std::string label;
    int32_t wantKind, wantIndex, watched;
    std::string wantLabel;
  } cases[] = {
      {8, 812, "ev:flag", 8, 812, 6, "ev:flag"},
      {3, 812, "ev:other", 3, 812, 0, "ev:other"},
      {8, 20000, "ev:out", 8, 20000, 0, "ev:out"},
      {4, 1, longLabel, 4, 1, 0, std::string(70, 'x')},
      {0, 812, "ev:gone", 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    struct ScriptWait& r = scene_->scriptWait;
    r.armed = 0;
    r.frames = 3.0;
    RunCommand(kSetEventDriven, {c.kind, c.index, c.label.c_str()});
    EXPECT_EQ(r.armed, 1) << c.kind;
    EXPECT_EQ(r.mode, c.wantKind);
    EXPECT_EQ(r.parameter, c.wantIndex);
    EXPECT_EQ(r.count, c.watched) << c.kind;
    EXPECT_EQ(r.frames, 0.0);
    EXPECT_EQ(std::string(r.eventName), c.wantLabel);
  }
}

TEST_F(ParticipantCommandTest, UpdateStateDrivenRefreshesTheFlagsBeforeTheTables) {
  GetSceneTickHooks().steps[kTickBgmStateFlagsUpdate] = [](GameScene*, float) { calls().push_back("flags"); };
  GetParticipantHooks().evaluateStateDriven = [](GameScene*, bool mode) {
    calls().push_back(mode ? "tables 1" : "tables 0");
  };
  RunCommand(kUpdateStateDriven, {0});
  RunCommand(kUpdateStateDriven, {-4});
  EXPECT_EQ(calls(), (std::vector<std::string>{"flags", "tables 0", "flags", "tables 1"}));
}

// ---- Boss gauge and battle mode --------------------------------------------------------------

TEST_F(ParticipantCommandTest, SetBossHPGaugeRegistersOrForgetsTheBoss) {
  CCharMgr* boss = Place("BOSS", 4);
  RunCommand(kSetBossHPGauge, {"BOSS", 2});
  EXPECT_EQ(Game()->registeredBoss, boss);
  EXPECT_EQ(Game()->registeredBossGauge, 2);
  RunCommand(kSetBossHPGauge, {"NOBODY", 5});
  EXPECT_EQ(Game()->registeredBoss, nullptr);
}

TEST_F(ParticipantCommandTest, CountMonsBattleModeFillsTheGaugeUpToItsMaximum) {
  CCharMgr* m = Place("MON", 4);
  m->m_gaugeMax = 100.0f;
  m->m_gaugeRate = 2.0f;
  struct Case {
    float amount, wantValue;
  } cases[] = {{10.0f, 20.0f}, {30.0f, 80.0f}, {15.0f, 100.0f}, {-5.0f, 90.0f}};
  for (const auto& c : cases) {
    m->m_gaugeDelay = 17.0f;
    RunCommand(kCountMonsBattleMode, {"MON", static_cast<double>(c.amount)});
    EXPECT_EQ(m->m_gaugeValue, c.wantValue) << c.amount;
    EXPECT_EQ(m->m_gaugeDelay, 0.0f);
  }
}

TEST_F(ParticipantCommandTest, EnterMonsBattleModeOnlyForMonsters) {
  struct Case {
    int32_t kind;
    uint8_t pending;
    int32_t behaviour, restored;
    uint8_t pendingAfter;
  } cases[] = {{4, 0, 31, 5, 0}, {4, 1, 31, 77, 0}, {2, 1, 1, 5, 1}, {0x104, 1, 1, 5, 1}};
  for (const auto& c : cases) {
    CCharMgr* m = Place("MON", c.kind);
    m->m_battleWords.behaviour = 1;
    m->m_battleWords.battle = 31;
    m->m_battleWords.returnPending = c.pending;
    m->m_battleWords.restored[0] = m->m_battleWords.restored[1] = 5;
    m->m_battleWords.returnWord = 77;
    RunCommand(kEnterMonsBattleMode, {"MON"});
    EXPECT_EQ(m->m_battleWords.behaviour, c.behaviour) << c.kind;
    EXPECT_EQ(m->m_battleWords.restored[0], c.restored);
    EXPECT_EQ(m->m_battleWords.restored[1], c.restored);
    EXPECT_EQ(m->m_battleWords.returnPending, c.pendingAfter);
    ReleaseAllArrangeObjects();
  }
}

// ---- Event damage ----------------------------------------------------------------------------

TEST(EventDamageCommand, PassesTheNoDamageBitAndPutsItBack) {
  for (const uint32_t held : {0u, 1u}) {
    SCOPED_TRACE(held);
    combatbench::Bench b;
    GameContext* c = b.world.context;
    SetSceneRequestContext(c);
    combatbench::Fighter* m = b.Monster();
    c->sceneState = 0x400u | held;
    RunCommand(kEventDamage, {"this", 40.0}, m);
    EXPECT_EQ(m->m_baseHp, 960.0f);
    EXPECT_EQ(c->sceneState.load(), 0x400u | held);
    // Without the command, the bit keeps direct damage out.
    c->sceneState = 0x1u;
    ApplyDamage(m, m->GetPos(), m->GetPos(), 40.0f, -1, 3, nullptr);
    EXPECT_EQ(m->m_baseHp, 960.0f);
    SetSceneRequestContext(nullptr);
  }
}

}  // namespace
