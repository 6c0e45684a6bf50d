// The party membership, HP, condition, level and experience commands, run directly on a game
// context and scene with party characters, with recording hooks for the party operations and
// the menus of later areas.
#include "field/party_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "chara/char_work.h"
#include "field/field_area.h"
#include "game/context_services.h"
#include "game/member_records.h"
#include "game/scene_requests.h"
#include "support/deferred_releases.h"
#include "support/script_command_args.h"
#include "support/status_world.h"
#include "table/skill_equip.h"

namespace partycmd {

constexpr uint16_t kJoinParty = 0x802F, kSeparateParty = 0x8031, kSetPartyMember = 0x80A2,
                   kSavePartyMember = 0x80A3, kRestorePartyMember = 0x80A4, kSetEventPartyChr = 0x80A5,
                   kCopyStatus = 0x80C1, kClearGuestMember = 0x8228, kAddGuestMember = 0x8229, kHpHeal = 0x8055,
                   kHpRecover = 0x8056, kSpRecover = 0x8058, kHpORecover = 0x80E6, kSetCondition = 0x810D,
                   kCureAll = 0x810C, kAddStatus = 0x80D0, kSetLevel = 0x808F, kUseFood = 0x8166,
                   kGetPowerUpItem = 0x81C2, kAddEX = 0x80A1, kCurePoison = 0x808D,
                   kCure = 0x80CB, kReleaseEventPartyChr = 0x80A7;

using script_args::Arg;
using statusworld::TestChr;

std::vector<std::string>& calls() {
  static std::vector<std::string> log;  // test-only: what the recording hooks saw
  return log;
}

class PartyCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    SetSceneRequestContext(world_.context);
    calls().clear();
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    ResetFieldArea();
  }

  // Runs one command through the table: it always finishes; the result is its go-on flag.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given, ScriptTarget* owner = nullptr) {
    ScriptHandler table[kScriptCommandCount] = {};
    InstallPartyCommands(table);
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptFuncContext function{};
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table[opcode - kScriptOpBase](next, &done, &function, &run, nullptr, args, owner), next);
    EXPECT_EQ(done, 1);
    return run.cont;
  }

  GameContext* Game() { return world_.context; }
  GameScene* Scene() { return world_.scene; }
  int32_t Flag(int32_t n) { return GetFlag(Game(), n); }
  TestChr* Member(int32_t m, int32_t pos, float hp = 100.0f) { return world_.AddMember(m, pos, hp, 100.0f); }
  void Key(int32_t m, const char* name) {
    std::snprintf(Game()->objects->partySlots[m].name, sizeof Game()->objects->partySlots[m].name, "%s", name);
  }
  static bool Parked(const CCharMgr* chr) { return chr->m_pos.x == -100000.0f; }

  statusworld::World world_;
};

// ---- Membership ------------------------------------------------------------------------------------

TEST_F(PartyCommandTest, GuestListAppendsNewNumbersUntilEightAndClearEmptiesIt) {
  struct Case {
    const char* what;
    std::vector<int32_t> before;  // flags 9540, 9541, ...
    int32_t number;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {"into an empty list", {0}, 5, {1, 5}},
      {"after two", {2, 3, 4}, 6, {3, 3, 4, 6}},
      {"already listed", {2, 3, 6}, 6, {2, 3, 6, 0}},
      {"a negative count reads as none", {-3, 9}, 4, {1, 4}},
      {"a full list", {8, 1, 2, 3, 4, 5, 6, 7, 8}, 9, {8, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t n = 9540; n <= 9549; ++n) SetFlag(Game(), n, 0);
    for (size_t k = 0; k < c.before.size(); ++k) SetFlag(Game(), 9540 + static_cast<int32_t>(k), c.before[k]);
    EXPECT_EQ(Run(kAddGuestMember, {c.number}), 1);
    for (size_t k = 0; k < c.after.size(); ++k) EXPECT_EQ(Flag(9540 + static_cast<int32_t>(k)), c.after[k]) << k;
  }

  for (int32_t n = 9540; n <= 9548; ++n) SetFlag(Game(), n, 7);
  SetFlag(Game(), 9549, 7);
  Run(kClearGuestMember, {});
  for (int32_t n = 9540; n <= 9548; ++n) EXPECT_EQ(Flag(n), 0) << n;
  EXPECT_EQ(Flag(9549), 7);
  Run(kAddGuestMember, {5});
  EXPECT_EQ(Flag(9540), 1);
  EXPECT_EQ(Flag(9541), 5);

  // Without a scene nothing is written.
  Game()->scene = nullptr;
  Run(kAddGuestMember, {6});
  Run(kClearGuestMember, {});
  Game()->scene = Scene();
  EXPECT_EQ(Flag(9540), 1);
  EXPECT_EQ(Flag(9542), 0);
}

TEST_F(PartyCommandTest, SetEventPartyChrMatchesKeysWithoutCaseAndOnlyTakesUnsetMembers) {
  Key(3, "Rhen");
  Key(4, "Mira");
  Key(7, "mira");
  Scene()->save.memberState[4] = 0;
  Scene()->save.memberState[7] = 0;
  Scene()->save.memberState[3] = 5;
  Run(kSetEventPartyChr, {"MIRA"});
  EXPECT_EQ(Scene()->save.memberState[4], 4);
  EXPECT_EQ(Scene()->save.memberState[7], 0);  // only the first match
  Run(kSetEventPartyChr, {"rhen"});
  EXPECT_EQ(Scene()->save.memberState[3], 5);
  Run(kSetEventPartyChr, {"Mir"});
  EXPECT_EQ(Scene()->save.memberState[7], 0);
}

// The rebuild as the party operations would do it: order places 0-2 from the members.
void RecordingFormationHooks(GameScene* scene) {
  PartyCommandHooks& h = GetPartyCommandHooks();
  (void)scene;
  h.rebuildParty = [](GameScene* s, const int32_t members[3], int32_t, int32_t placeAll) {
    for (int32_t k = 0; k < 3; ++k) s->save.partyOrder.member[k] = members[k];
    calls().push_back("rebuild " + std::to_string(members[0]) + " " + std::to_string(members[1]) + " " +
                      std::to_string(members[2]) + " place " + std::to_string(placeAll));
  };
  h.updatePartyChrs = [](GameScene*, int32_t, int32_t mode) { calls().push_back("update " + std::to_string(mode)); };
  h.resetActionState = [](CCharMgr* chr) { calls().push_back("reset " + std::to_string(chr->m_typeId - 1)); };
}

TEST_F(PartyCommandTest, EmptyFormationParksEveryPartyCharacterButTheGuest) {
  RecordingFormationHooks(Scene());
  TestChr* leader = Member(0, 0);
  TestChr* second = Member(1, 1);
  TestChr* guest = Member(2, 3);
  TestChr* away = Member(5, -1);
  TestChr* npc = Member(6, -1);
  npc->m_kind = 2;  // not a party character
  second->m_target = leader;
  second->m_fadeAlpha = 0.25f;

  EXPECT_EQ(Run(kSetPartyMember, {-1, -1, -1}), 0);
  EXPECT_TRUE(Parked(leader));
  EXPECT_TRUE(Parked(second));
  EXPECT_TRUE(Parked(away));
  EXPECT_FALSE(Parked(guest));
  EXPECT_FALSE(Parked(npc));
  EXPECT_EQ(second->m_target, nullptr);
  EXPECT_EQ(second->m_fadeAlpha, 1.0f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"rebuild -1 -1 -1 place 1", "reset 0", "reset 1", "reset 2",
                                               "reset 5", "update 1"}));
}

TEST_F(PartyCommandTest, RestoreUsesTheSavedOrderOrTheSceneStartOne) {
  RecordingFormationHooks(Scene());
  Run(kRestorePartyMember, {});  // before any save: the zero-filled saved order
  Scene()->save.partyOrder = PartyOrder{{3, 1, 4, 9}};
  Run(kSavePartyMember, {});
  Scene()->save.partyOrder = PartyOrder{{0, -1, -1, 9}};
  EXPECT_EQ(Run(kRestorePartyMember, {}), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"rebuild 0 0 0 place 1", "update 1", "rebuild 3 1 4 place 1",
                                               "update 1"}));
}

TEST_F(PartyCommandTest, SeparatePartyResolvesSymbolsCharactersAndNumbers) {
  static std::vector<int32_t> removed;
  removed.clear();
  GetPartyCommandHooks().separatePartyMember = [](GameScene*, int32_t m) {
    removed.push_back(m);
    return 1;
  };
  TestChr* owner = Member(4, 1);
  EXPECT_EQ(Run(kSeparateParty, {"PARTY_NOSUCH"}, owner), 0);  // the symbol lookup's answer, never "this"
  Run(kSeparateParty, {"this"}, owner);
  Run(kSeparateParty, {"12"}, owner);
  EXPECT_EQ(removed, (std::vector<int32_t>{0, 4, 12}));
}

TEST_F(PartyCommandTest, JoinWithoutSceneDoesNothing) {
  static int32_t joins = 0;
  joins = 0;
  GetPartyCommandHooks().joinPartyMember = [](GameScene*, int32_t, int32_t) { return ++joins; };
  Run(kJoinParty, {3});
  Game()->scene = nullptr;
  Run(kJoinParty, {3});
  Game()->scene = Scene();
  EXPECT_EQ(joins, 1);
}

// ---- Copying a member --------------------------------------------------------------------------------

TEST_F(PartyCommandTest, CopyStatusRefusesIndicesOutsideTheMembers) {
  Scene()->save.members[1].equipment[0] = 40;
  for (const auto& [d, s] : {std::pair{-1, 1}, std::pair{1, 20}, std::pair{25, 1}, std::pair{1, -2147483647 - 1}}) {
    SCOPED_TRACE(std::to_string(d) + " " + std::to_string(s));
    EXPECT_EQ(Run(kCopyStatus, {d, s}), 1);
    EXPECT_EQ(Scene()->save.members[1].equipment[0], 40);
  }
}

TEST_F(PartyCommandTest, CopyStatusCopiesStoredRecordsAndStripsTheSource) {
  SceneSaveArea& save = Scene()->save;
  save.levelStatus[2].level = 33;
  save.levelStatusExtra[2].attack = 7.0f;
  save.members[2].equipment[0] = 40;
  save.members[2].equipment[4] = 41;
  save.members[2].skillSlots[3].skillId = 99;
  for (int16_t k = 0; k < 4; ++k) save.costumes.slot[2][k] = static_cast<int16_t>(60 + k);
  save.costumeBanks.slot[2][1][1] = 70;

  EXPECT_EQ(Run(kCopyStatus, {1, 2}), 0);
  EXPECT_EQ(save.levelStatus[1].level, 33);
  EXPECT_EQ(save.levelStatusExtra[1].attack, 7.0f);
  EXPECT_EQ(save.members[1].equipment[0], 40);
  EXPECT_EQ(save.members[1].skillSlots[3].skillId, 99);
  EXPECT_EQ(save.costumes.slot[1][1], 61);
  EXPECT_EQ(save.costumeBanks.slot[1][1][1], 70);
  for (int16_t item : save.members[2].equipment) EXPECT_EQ(item, -1);
  EXPECT_EQ(save.costumes.slot[2][0], 60);
  EXPECT_EQ(save.costumes.slot[2][1], -1);
  EXPECT_EQ(save.costumeBanks.slot[2][0][1], -1);
  EXPECT_EQ(save.costumeBanks.slot[2][1][1], -1);
  EXPECT_EQ(save.members[2].skillSlots[3].skillId, 99);

  // Onto itself: copied, then stripped.
  save.members[5].equipment[1] = 12;
  Run(kCopyStatus, {5, 5});
  EXPECT_EQ(save.members[5].equipment[1], -1);
}

// Member refreshes queued as deferred requests of kind 31, by member.
std::vector<intptr_t> QueuedRefreshes(const DeferredReleases& queue) {
  std::vector<intptr_t> out;
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (queue.record->types[g][i] == 31) out.push_back(reinterpret_cast<intptr_t>(queue.record->objects[g][i]));
  return out;
}

TEST_F(PartyCommandTest, CopyStatusRefreshesOnlyMembersWhoseModelsChange) {
  // Weapon item 50 has a model for member types 2 and 3; item 51 has none.
  static char texts[] = "\0wpn_a\0wpn_b";
  EquipEntry entries[2] = {};
  entries[0] = EquipEntry{50, 2, kEquipAddon, 0, 0, {}, 0, 1};
  entries[1] = EquipEntry{50, 3, kEquipAddon, 0, 0, {}, 0, 7};
  Game()->equip->entries = entries;
  Game()->equip->texts = texts;
  Game()->equip->count = 2;
  Game()->equip->textSize = sizeof texts;
  DeferredReleases queue;
  static int32_t panels = 0;
  panels = 0;
  GetPartyCommandHooks().refreshFacesAndPanel = [](GameContext*) { ++panels; };
  Member(1, 0);
  Member(2, 1);

  struct Case {
    const char* what;
    int16_t sourceWeapon;
    std::vector<intptr_t> refreshed;
  };
  const Case cases[] = {
      {"no model either way", 51, {}},
      {"the destination gains the model, the source loses it", 50, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    queue.Clear();
    Scene()->save.members[1].equipment[0] = -1;
    Scene()->save.members[2].equipment[0] = c.sourceWeapon;
    Run(kCopyStatus, {1, 2});
    EXPECT_EQ(QueuedRefreshes(queue), c.refreshed);
  }
  EXPECT_EQ(panels, 2);
  Game()->equip->entries = nullptr;
  Game()->equip->texts = nullptr;
  Game()->equip->count = 0;
  Game()->equip->textSize = 0;
}

// ---- HP and SP --------------------------------------------------------------------------------------

TEST_F(PartyCommandTest, SpRecoverGainsAndLosses) {
  struct Case {
    const char* what;
    int32_t blockGains;  // flag 575
    int32_t limit;       // flag 551
    int32_t start;
    int32_t amount;
    int32_t sp;
    int32_t limitAfter;
  };
  const Case cases[] = {
      {"a gain", 0, 150, 1000, 3, 1300, 150},
      {"a gain stops at the limit", 0, 150, 14000, 20, 15000, 150},
      {"a limit of 50 reads as 100", 0, 50, 0, 300, 10000, 100},
      {"a limit above 200 reads as 200", 0, 900, 19000, 50, 20000, 200},
      {"gains blocked", 1, 150, 1000, 3, 1000, 150},
      {"a zero amount counts as a gain", 1, 50, 1000, 0, 1000, 50},
      {"losses pass while gains are blocked", 1, 150, 1000, -3, 700, 150},
      {"a loss stops at 0", 0, 150, 100, -3, 0, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlag(Game(), 575, c.blockGains);
    SetFlag(Game(), 551, c.limit);
    Scene()->save.skillPoints = c.start;
    Run(kSpRecover, {c.amount});
    EXPECT_EQ(Scene()->save.skillPoints, c.sp);
    EXPECT_EQ(Flag(551), c.limitAfter);
  }
}

TEST_F(PartyCommandTest, HealNumbersFollowTheStateBitsAndHiddenMembers) {
  struct Case {
    const char* what;
    uint16_t opcode;
    double amount;
    uint32_t state;
    int32_t kind;
    int32_t hidden;
    std::vector<std::pair<int32_t, int32_t>> numbers;
  };
  const Case cases[] = {
      {"a heal", kHpHeal, 5.0, 0, 1, 0, {{8, 5}}},
      {"rounded half away", kHpHeal, 2.5, 0, 1, 0, {{8, 3}}},
      {"below one heals without a number", kHpHeal, 0.5, 0, 1, 0, {}},
      {"recover shows any amount", kHpRecover, 0.5, 0, 1, 0, {{8, 1}}},
      {"numbers off", kHpHeal, 5.0, 0x1, 1, 0, {}},
      {"a hidden member", kHpHeal, 5.0, 0, 1, 1, {}},
      {"a hidden member with numbers for hidden ones", kHpORecover, 5.0, 0x1000000, 1, 1, {{8, 5}}},
      {"a hidden character that is not a plain party one", kHpHeal, 5.0, 0, 3, 1, {{8, 5}}},
  };
  TestChr* chr = Member(2, 0, 50.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.numbers.clear();
    chr->SetHp(50.0f, 100.0f);
    chr->m_kind = c.kind;
    Game()->sceneState.store(c.state);
    Scene()->save.members[2].fixedHidden = c.hidden;
    if (c.opcode == kHpRecover) Run(c.opcode, {c.amount});
    else Run(c.opcode, {"this", c.amount}, chr);
    EXPECT_FLOAT_EQ(ShownHp(chr), 50.0f + static_cast<float>(c.amount));
    EXPECT_EQ(world_.numbers, c.numbers);
  }
}

TEST_F(PartyCommandTest, HealLeavesTheDeadAloneAndRecoverRevives) {
  TestChr* chr = Member(2, 0, 0.0f);
  Run(kHpHeal, {"this", 30.0}, chr);
  EXPECT_EQ(ShownHp(chr), 0.0f);
  EXPECT_TRUE(world_.numbers.empty());
  Run(kHpORecover, {"this", 30.0}, chr);
  EXPECT_GE(ShownHp(chr), 30.0f);
  EXPECT_EQ(world_.numbers.size(), 1u);
}

TEST_F(PartyCommandTest, MembersWithoutCharactersHealThroughTheirStoredRecords) {
  Key(7, "Olm");
  Key(8, "Olm");
  LevelStatus& a = Scene()->save.levelStatus[7];
  LevelStatus& b = Scene()->save.levelStatus[8];
  a.maxHp = b.maxHp = 100.0f;
  a.hp = 90.0f;
  b.hp = 0.0f;
  Run(kHpHeal, {"Olm", 25.0});
  EXPECT_FLOAT_EQ(a.hp, 100.0f);  // capped at the maximum
  EXPECT_FLOAT_EQ(b.hp, 0.0f);    // down: not healed
  Run(kHpORecover, {"Olm", 25.0});
  EXPECT_FLOAT_EQ(b.hp, 25.0f);
  Run(kHpHeal, {"olm", 25.0});   // exact keys only
  EXPECT_FLOAT_EQ(b.hp, 25.0f);
  Run(kHpRecover, {-40.0});       // no floor
  EXPECT_FLOAT_EQ(b.hp, -15.0f);
  EXPECT_FLOAT_EQ(a.hp, 60.0f);
}

// ---- Conditions and work values ------------------------------------------------------------------

TEST_F(PartyCommandTest, SetConditionTakesTheBalanceDurationAndCureAllClearsEverything) {
  world_.Balance(BalanceRowId::STATUS_PANIC, {0.0f, 240.7f});
  TestChr* chr = Member(2, 0);
  Key(9, "Away");
  Scene()->save.levelStatus[9].hp = 10.0f;
  Run(kSetCondition, {"this", 1}, chr);
  EXPECT_GT(chr->m_conditions.condTime[1], 0.0f);  // the character's own condition steps apply
  Run(kSetCondition, {"Away", 1});
  EXPECT_EQ(Scene()->save.members[9].conditionTimes[1], 240.0f);
  Run(kSetCondition, {"Away", 5});  // kinds above 4: nothing
  EXPECT_EQ(Scene()->save.members[9].conditionWords[0], 0);

  chr->m_conditions.condBuild[7] = 3.0f;
  Scene()->save.members[9].conditionWords[2] = 4;
  Run(kCureAll, {});
  EXPECT_EQ(chr->m_conditions.condTime[1], 0.0f);
  EXPECT_EQ(chr->m_conditions.condBuild[7], 0.0f);
  EXPECT_EQ(Scene()->save.members[9].conditionTimes[1], 0.0f);
  EXPECT_EQ(Scene()->save.members[9].conditionWords[2], 0);
}

TEST_F(PartyCommandTest, CurePoisonReachesTheOrderAndCureOnlyScriptKinds) {
  TestChr* leader = Member(0, 0);
  TestChr* guest = Member(3, 3);
  TestChr* away = Member(6, -1);
  for (TestChr* chr : {leader, guest, away}) {
    chr->m_conditions.condTime[0] = 50.0f;
    chr->m_conditions.condTime[5] = 50.0f;
  }
  Run(kCurePoison, {});
  EXPECT_EQ(leader->m_conditions.condTime[0], 0.0f);
  EXPECT_EQ(guest->m_conditions.condTime[0], 0.0f);
  EXPECT_EQ(away->m_conditions.condTime[0], 50.0f);
  Run(kCure, {"this", 5}, away);  // kinds above 4 are not the scripts' to cure
  Run(kCure, {"this", -1}, away);
  EXPECT_EQ(away->m_conditions.condTime[5], 50.0f);
  Run(kCure, {"this", 0}, away);
  EXPECT_EQ(away->m_conditions.condTime[0], 0.0f);
}

TEST_F(PartyCommandTest, ReleaseEventPartyChrParksSeparatedMembersThenDropsEffects) {
  static int32_t drops = 0;
  drops = 0;
  GetPartyCommandHooks().dropUnusedPartyEffects = [](GameScene*) { ++drops; };
  TestChr* inParty = Member(0, 0);
  TestChr* separated = Member(4, -1);
  TestChr* eventChr = Member(5, -1);
  Scene()->save.memberState[0] = 2;
  Scene()->save.memberState[4] = 5;
  Scene()->save.memberState[5] = 4;
  EXPECT_EQ(Run(kReleaseEventPartyChr, {}), 0);
  EXPECT_FALSE(Parked(inParty));
  EXPECT_TRUE(Parked(separated));
  EXPECT_FALSE(Parked(eventChr));
  EXPECT_EQ(drops, 1);
}

TEST_F(PartyCommandTest, AddStatusChangesWorkValuesOfTheMembersForm) {
  TestChr* base = Member(2, 0);
  TestChr* other = Member(12, -1);
  const auto work = [](TestChr* chr, int32_t code) {
    ScriptValue v{};
    chr->GetChrWork(&v, code);
    return v;
  };
  Run(kAddStatus, {2, kChrWorkIntRegs, 5});
  Run(kAddStatus, {2, kChrWorkFloatRegs, 1.5});
  EXPECT_EQ(work(base, kChrWorkIntRegs).i, 5);
  EXPECT_FLOAT_EQ(work(base, kChrWorkFloatRegs).f, 1.5f);
  Game()->objects->altFlags[2] = 1;  // member 2 is in its other form
  Run(kAddStatus, {2, kChrWorkIntRegs, 5});
  EXPECT_EQ(work(other, kChrWorkIntRegs).i, 5);
  EXPECT_EQ(work(base, kChrWorkIntRegs).i, 5);
  // Out of range on either side: nothing, and nothing read outside the members.
  for (int32_t member : {25, 20, -1, -2147483647 - 1}) {
    SCOPED_TRACE(member);
    Run(kAddStatus, {member, kChrWorkIntRegs, 5});
  }
  EXPECT_EQ(work(base, kChrWorkIntRegs).i, 5);
  EXPECT_EQ(work(other, kChrWorkIntRegs).i, 5);
}

// ---- Levels ----------------------------------------------------------------------------------------

TEST_F(PartyCommandTest, SetLevelGoesDownOnlyWithFlag670) {
  GrowthRow rows[2] = {};
  rows[0].key = 2;  // member 1
  rows[1].key = 4;  // member 3
  for (GrowthRow& r : rows) {
    r.hpLow = 100.0f;
    r.hpHigh = 9000.0f;
    r.expA = 10.0f;
    r.expB = 1.0f;
  }
  Game()->party->growth = GrowthTable{rows, 2};
  TestChr* chr = Member(1, 0);
  Key(1, "Hero");
  Key(3, "Sage");
  const auto chrLevel = [&] { return BaseStatus(chr).level; };
  const auto setLevel = [&](int32_t level) {
    LevelStatus s = BaseStatus(chr);
    s.level = static_cast<int16_t>(level);
    StoreBaseStatus(chr, s);
    Scene()->save.levelStatus[3].level = static_cast<int16_t>(level);
  };

  struct Case {
    const char* what;
    int32_t flag670;
    int32_t from;
    int32_t to;
    int32_t expected;
  };
  const Case cases[] = {
      {"up", 0, 10, 20, 20},
      {"down refused", 0, 10, 5, 10},
      {"same refused", 0, 10, 10, 10},
      {"down with the flag", 1, 10, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlag(Game(), 670, c.flag670);
    setLevel(c.from);
    Run(kSetLevel, {"Hero", c.to});
    Run(kSetLevel, {"Sage", c.to});
    EXPECT_EQ(chrLevel(), c.expected);
    EXPECT_EQ(Scene()->save.levelStatus[3].level, c.expected);
  }
  Game()->party->growth = GrowthTable{};
}

TEST_F(PartyCommandTest, AddEXScalesByOneHundredThousandAndRounds) {
  Game()->tensionGauge().store(1000);
  Run(kAddEX, {0.5});
  EXPECT_EQ(Game()->tensionGauge().load(), 51000);
  Run(kAddEX, {0.0000152587890625});  // 1.53 units: rounded, not cut
  EXPECT_EQ(Game()->tensionGauge().load(), 51002);
  Run(kAddEX, {-0.0000152587890625});
  EXPECT_EQ(Game()->tensionGauge().load(), 51000);
}

// ---- Food and power-ups -----------------------------------------------------------------------------

TEST_F(PartyCommandTest, UseFoodSetsSlotZeroAndClearsItForUnknownKinds) {
  world_.Balance(BalanceRowId::FOODEFFID_CURE1, {0.0f, 100.0f});
  Game()->items->entries[100].value5 = 2;
  Game()->items->entries[100].value7 = 9;
  Run(kUseFood, {1});
  const FoodBuffSlot& slot = Scene()->party.food[0];
  EXPECT_EQ(slot.type, 1);
  EXPECT_EQ(slot.icon, 9);
  EXPECT_FLOAT_EQ(slot.time, 60.0f);
  for (int32_t kind : {0, 13}) {
    SCOPED_TRACE(kind);
    Scene()->party.food[0] = FoodBuffSlot{3, 4, 50.0f};
    Run(kUseFood, {kind});
    EXPECT_EQ(slot.type, 0);
    EXPECT_EQ(slot.icon, 0);
    EXPECT_EQ(slot.time, 0.0f);
  }
}

TEST_F(PartyCommandTest, PowerUpsAddRatioUpToTheCapAndAlwaysRefillTheTime) {
  world_.Balance(BalanceRowId::POWERUPITEM_MAXTIME, {600.0f});
  world_.Balance(BalanceRowId::POWERUPITEM_MAXRATIO, {2.0f});
  world_.Balance(BalanceRowId::POWERUPITEM_ADDRATIO, {0.25f});
  struct Case {
    const char* what;
    int32_t kind;
    PowerUpSlot before;
    double amount;
    PowerUpSlot after;
  };
  const Case cases[] = {
      {"an add", 1, {10.0f, 0.5f}, 2.0, {600.0f, 1.0f}},
      {"stops at the cap", 4, {10.0f, 1.9f}, 2.0, {600.0f, 2.0f}},
      {"at the cap the time still refills", 0, {3.0f, 2.0f}, 1.0, {600.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene()->party.powerUps[c.kind] = c.before;
    Run(kGetPowerUpItem, {c.kind, c.amount});
    EXPECT_FLOAT_EQ(Scene()->party.powerUps[c.kind].time, c.after.time);
    EXPECT_FLOAT_EQ(Scene()->party.powerUps[c.kind].ratio, c.after.ratio);
  }
  PowerUpSlot before[kPowerUpSlots];
  std::copy(std::begin(Scene()->party.powerUps), std::end(Scene()->party.powerUps), before);
  Run(kGetPowerUpItem, {5, 1.0});
  Run(kGetPowerUpItem, {-1, 1.0});
  for (int32_t k = 0; k < kPowerUpSlots; ++k) {
    EXPECT_EQ(Scene()->party.powerUps[k].time, before[k].time) << k;
    EXPECT_EQ(Scene()->party.powerUps[k].ratio, before[k].ratio) << k;
  }
}

}  // namespace partycmd
