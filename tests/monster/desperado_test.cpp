#include "monster/desperado.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/progress_commands.h"
#include "hal/crt_rand.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/csv_text.h"
#include "support/fake_char_loader.h"
#include "support/monster_world.h"
#include "table/table_file.h"

namespace desperado_test {
namespace {

using fakeloader::FakeCharLoader;
using fakeloader::Mood;
using fakeloader::RoamMonster;

int RollZero(void*) { return 0; }
int RollHigh(void*) { return 0x7FFF; }

// A data row: key, id, required, forbidden, chance, interval, limit, spread, engage, leash,
// x, y, z, marker, marker interval, start event, end event, then the monster cells.
std::string Row(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + cells[i];
  return out + "\n";
}

struct Recorded {
  std::vector<std::string> events;
  std::vector<CCharMgr*> released;
  std::vector<int32_t> markers;
  int32_t stops = 0;
};

class RoamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetDesperadoState() = DesperadoState{};
    GetGameArea().roaming = RoamingEnemySwitches{};
    balance_.Set(static_cast<int32_t>(BalanceRowId::DESPERADO_SPAWN_RADIUSM), {2500.0f});
    balance_.Set(static_cast<int32_t>(BalanceRowId::DESPERADO_NOSPAWN_RADIUSM), {4.0f});
    leader_ = world_.AddLeader(Vec4{0.0f, 0.0f, 0.0f, 1.0f});
    UseLoader(Mood::kCompletes);
    hal::CrtRandOverride(RollZero, nullptr);
  }
  void TearDown() override {
    ReleaseDesperados();
    loader_.reset();
    hal::CrtRandOverride(nullptr, nullptr);
    GetDesperadoState() = DesperadoState{};
    GetGameArea().roaming = RoamingEnemySwitches{};
    Current() = nullptr;
  }

  static Recorded*& Current() {
    static Recorded* current = nullptr;  // test-only: where the recording hooks write
    return current;
  }

  void UseLoader(Mood mood) {
    loader_.reset();
    loader_ = std::make_unique<FakeCharLoader>(mood);
    Current() = &rec_;
    DesperadoHooks& h = GetMonsterArea().roam.hooks;
    h.postEvent = [](const char* text, CCharMgr*) { Current()->events.emplace_back(text); };
    h.release = [](CCharMgr* m) { Current()->released.push_back(m); };
    h.spawnMarker = [](int32_t id, const Vec4*) { Current()->markers.push_back(id); };
    h.stopEffects = [](CCharMgr*) { ++Current()->stops; };
  }

  void Load(const std::string& text, const char* area) {
    CsvTextReader csv = CsvFromText(text);
    LoadDesperadoTableFrom(&Table(), csv, nullptr);
    TableFree(&csv);
    SelectDesperadoArea(&Table(), area);
  }
  static DesperadoTable& Table() { return GetMonsterArea().roam.table; }
  static const DesperadoBattle& Battle() { return GetMonsterArea().roam.battle; }

  void Clock(int32_t prev, int32_t now) {
    world_.scene()->prevFrameCount = prev;
    world_.scene()->frameCount = now;
  }
  void Flag(int32_t n, int32_t v) { world_.context()->gameFlags[n] = v; }
  void Update(float step = 1.0f, int32_t appear = 0) { DesperadoUpdate(step, appear); }
  RoamMonster* Monster(int32_t i) { return static_cast<RoamMonster*>(Battle().monsters[i].load()); }

  // A forced symbol of the row with that id, active once its models loaded.
  CDesSym* ActiveSymbol(int32_t id) {
    EXPECT_EQ(CreateDesperadoById(id), 1);
    loader_->Service();
    Update();
    CDesSym* s = DesperadoSymbolAt(DesperadoLiveCount() - 1);
    EXPECT_EQ(s->state, 1);
    return s;
  }

  // Walks a battle of row id 5 (two monsters, engage 4, leash 10) to the fight.
  void FightRowFive() {
    Load(Row({"field", "5", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0", "40", "30", "ev_go", "ev_won",
              "m0", "1", "100", "s0:a", "m1", "2", "100", "s1:b"}),
         "field");
    leader_->SetPos(20.0f, 0.0f, 0.0f);
    ActiveSymbol(5);
    leader_->SetPos(1.0f, 0.0f, 0.0f);
    Update();
    ASSERT_EQ(DesperadoBattleState(), 1);
    loader_->Service();
    Update();
    ASSERT_EQ(DesperadoBattleState(), 2);
    Update();
    ASSERT_EQ(DesperadoBattleState(), 3);
    for (int32_t i = 0; i < 6 && DesperadoBattleState() == 3; ++i) Update();
    ASSERT_EQ(DesperadoBattleState(), 4);
  }

  monworld::World world_;
  aiworld::AiChr* leader_ = nullptr;
  ScopedBalanceRows balance_;
  std::unique_ptr<FakeCharLoader> loader_;
  Recorded rec_;
};

// ---- Table -----------------------------------------------------------------------------------

TEST(DesperadoKeyHashTest, SumsShiftedSignedCharactersWrapping) {
  const std::string longKey(40, 'z');
  int64_t expect = 0;
  for (size_t i = 0; i < longKey.size(); ++i) expect += int64_t{'z'} << (i % 25);
  struct Case {
    std::string key;
    int32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 97 + 98 * 2},
      {"\xE9", -23},  // characters count signed
      {longKey, static_cast<int32_t>(static_cast<uint32_t>(expect))},
      {std::string(26, '\x7F'), static_cast<int32_t>(0xFE000000u)},  // shifts 0 to 24, then 0 again
  };
  for (const Case& c : cases) EXPECT_EQ(DesperadoKeyHash(c.key.c_str()), c.hash) << c.key.size();
}

TEST_F(RoamTest, TableLoadsRowsWithDefaultsAndOneRunPerMap) {
  const std::string longEvent = "start_event_text_longer_than_thirty_one";
  const std::string longFlag = "0000000000000000000000000000000012";  // cut to 31 characters: 0
  std::string csv;
  csv += Row({"// map", "id", "required", "forbidden"});
  csv += Row({"fieldA", "7", "\"100\n200\"", "\"300\r400\"", "50", "10", "2", "12", "5", "40", "10", "20", "0", "55",
              "5", "ev_start", "-none", "mons_a", "3", "100", "b001:v1"});
  csv += Row({"fieldB", "1"});
  csv += Row({"fieldA", "8", "25000", longFlag, "100", "1", "4", "30", "4", "100", "-30", "0", "0", "56", "30", "", "",
              "m1", "1", "50", "x:1", "m2", "2", "50", "x:2", "m3", "3", "50", "x:3", "m4", "4", "50", "x:4"});
  csv += Row({"fieldC", "10"});
  csv += Row({"fieldA", "9", "", "", "", "", "", "", "", "", "", "", "", "", "", longEvent, "", "m5", "5", "100",
              "nocolon"});
  std::string log;
  log = CaptureStdout([&] { Load(csv, "fieldA"); });
  EXPECT_NE(log.find("lists no monster"), std::string::npos);
  EXPECT_EQ(Table().count, 5);

  ASSERT_EQ(Table().selected, 3);
  const DesperadoEntry* byId[10] = {};
  for (int32_t i = 0; i < Table().selected; ++i) byId[Table().selection[i]->symbolId] = Table().selection[i];
  ASSERT_TRUE(byId[7] && byId[8] && byId[9]);

  const DesperadoEntry& a = *byId[7];
  EXPECT_EQ(std::vector<int32_t>(a.required, a.required + a.requiredCount), (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(std::vector<int32_t>(a.forbidden, a.forbidden + a.forbiddenCount), (std::vector<int32_t>{300, 400}));
  EXPECT_EQ(a.chance, 50.0f);
  EXPECT_EQ(a.interval, 10);
  EXPECT_EQ(a.symbolLimit, 2);
  EXPECT_EQ(a.engageRadius2, 25.0f);
  EXPECT_EQ(a.leashRadius2, 1600.0f);
  EXPECT_EQ(a.spot[1], 20.0f);
  EXPECT_STREQ(a.startEvent, "ev_start");
  EXPECT_STREQ(a.endEvent, "");
  ASSERT_EQ(a.monsterCount, 1);
  EXPECT_STREQ(a.monsters[0].model, "b001:v1");

  const DesperadoEntry& four = *byId[8];
  EXPECT_EQ(std::vector<int32_t>(four.required, four.required + four.requiredCount), std::vector<int32_t>{0});
  EXPECT_EQ(std::vector<int32_t>(four.forbidden, four.forbidden + four.forbiddenCount), std::vector<int32_t>{0});
  ASSERT_EQ(four.monsterCount, 4);
  EXPECT_STREQ(four.monsters[3].name, "m4");
  EXPECT_EQ(four.monsters[3].number, 4);
  EXPECT_EQ(four.monsters[3].chance, 50.0f);

  EXPECT_STREQ(byId[9]->startEvent, longEvent.c_str());
  EXPECT_STREQ(byId[9]->monsters[0].model, "nocolon");

  SelectDesperadoArea(&Table(), "fieldB");
  ASSERT_EQ(Table().selected, 1);
  const DesperadoEntry& d = *Table().selection[0];
  EXPECT_EQ(d.requiredCount + d.forbiddenCount + d.monsterCount, 0);
  EXPECT_EQ(d.chance, 1.0f);
  EXPECT_EQ(d.interval, 300);
  EXPECT_EQ(d.symbolLimit, 4);
  EXPECT_EQ(d.spread, 30.0f);
  EXPECT_EQ(d.engageRadius2, 16.0f);
  EXPECT_EQ(d.leashRadius2, 10000.0f);
  EXPECT_EQ(d.markerEffect, -1);
  EXPECT_EQ(d.markerInterval, 30);

  SelectDesperadoArea(&Table(), "fieldZ");
  EXPECT_EQ(Table().selected, 0);
  SelectDesperadoArea(&Table(), "fieldC");
  EXPECT_EQ(Table().selected, 1);
}

TEST_F(RoamTest, EmptyTableSelectsNothing) {
  Load("// only a comment\n", "fieldA");
  EXPECT_EQ(Table().count, 0);
  EXPECT_EQ(Table().selected, 0);
  SelectDesperadoArea(&Table(), nullptr);
  Update(1.0f, 1);
  EXPECT_EQ(DesperadoLiveCount(), 0);
}

// ---- Appearance ------------------------------------------------------------------------------

TEST_F(RoamTest, AppearanceGates) {
  struct Case {
    const char* what;
    std::string chance = "100", interval = "10", limit = "4", required = "", forbidden = "";
    float x = 30.0f;
    int32_t prev = 5, now = 11;
    std::vector<int32_t> flags;
    bool highRoll = false;
    int32_t forcedOthers = 0;
    bool appears = true;
  };
  std::vector<Case> cases(16);
  cases[0].what = "crossing a multiple of the interval";
  cases[1].what = "clock unchanged", cases[1].prev = 11, cases[1].appears = false;
  cases[2].what = "no multiple crossed", cases[2].prev = 1, cases[2].now = 9, cases[2].appears = false;
  cases[3].what = "a whole interval passed", cases[3].prev = 1, cases[3].now = 11;
  cases[4].what = "interval 1: any change", cases[4].interval = "1", cases[4].prev = 3, cases[4].now = 4;
  cases[5].what = "roll above the chance", cases[5].chance = "50", cases[5].highRoll = true, cases[5].appears = false;
  cases[6].what = "roll within the chance", cases[6].chance = "100", cases[6].highRoll = true;
  cases[7].what = "inside the no-spawn radius", cases[7].x = 1.0f, cases[7].appears = false;
  cases[8].what = "beyond the spawn radius", cases[8].x = 60.0f, cases[8].appears = false;
  cases[9].what = "on the spawn radius", cases[9].x = 50.0f;
  cases[10].what = "required flag clear", cases[10].required = "100", cases[10].appears = false;
  cases[11].what = "required flag set", cases[11].required = "100", cases[11].flags = {100};
  cases[12].what = "forbidden flag set", cases[12].forbidden = "300", cases[12].flags = {300}, cases[12].appears = false;
  cases[13].what = "flag 721", cases[13].flags = {721}, cases[13].appears = false;
  cases[14].what = "symbol limit reached", cases[14].limit = "1", cases[14].forcedOthers = 1, cases[14].appears = false;
  cases[15].what = "below the symbol limit", cases[15].limit = "2", cases[15].forcedOthers = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseDesperados();
    for (int32_t f : {100, 300, 721}) Flag(f, 0);
    Load(Row({"map", "1", c.required, c.forbidden, c.chance, c.interval, c.limit, "12", "4", "10", std::to_string(c.x),
              "0", "0", "40", "30", "", "", "m", "1", "100", "s:a"}) +
             Row({"map", "2", "", "", "0", "", "", "", "", "", "0", "90", "0", "", "", "", "", "m", "1", "100", "s:a"}),
         "map");
    for (int32_t i = 0; i < c.forcedOthers; ++i) CreateDesperadoById(2);
    for (int32_t f : c.flags) Flag(f, 1);
    hal::CrtRandOverride(c.highRoll ? RollHigh : RollZero, nullptr);
    Clock(c.prev, c.now);
    const int32_t before = DesperadoLiveCount();
    Update(1.0f, 1);
    EXPECT_EQ(DesperadoLiveCount() - before, c.appears ? 1 : 0);
  }
}

TEST_F(RoamTest, FlagSevenTwentyOneKeepsOnlyForcedSymbols) {
  Load(Row({"map", "1", "", "", "100", "1", "4", "12", "4", "10", "30", "0", "0", "40", "30", "", "", "m", "1", "100",
            "s:a"}) +
           Row({"map", "2", "", "", "0", "1", "4", "12", "4", "10", "0", "60", "0", "41", "30", "", "", "m", "1", "100",
                "s:a"}),
       "map");
  Clock(0, 1);
  Update(1.0f, 1);  // row 1 appears on its own
  ASSERT_EQ(DesperadoLiveCount(), 1);
  ASSERT_EQ(CreateDesperadoById(2), 1);
  loader_->Service();
  Update();
  ASSERT_EQ(DesperadoLiveCount(), 2);
  Flag(721, 1);
  Update(1.0f, 1);
  ASSERT_EQ(DesperadoLiveCount(), 1);
  EXPECT_EQ(DesperadoSymbolAt(0)->entry->symbolId, 2);
  // Once ordinary again, the symbol goes too.
  RebuildDesperados(0);
  Update();
  EXPECT_EQ(DesperadoLiveCount(), 0);
}

TEST_F(RoamTest, SymbolCommandsAndMarker) {
  Load(Row({"map", "3", "", "", "0", "", "", "", "", "", "30", "0", "0", "44", "2", "", "", "m", "1", "100", "s:a"}) +
           Row({"map", "3", "", "", "0", "", "", "", "", "", "0", "30", "0", "45", "2", "", "", "m", "1", "100", "s:b"}),
       "map");
  EXPECT_EQ(CreateDesperadoById(3), 2);  // one symbol per row of the id
  EXPECT_EQ(CreateDesperadoById(3), 0);  // existing ones are only kept
  EXPECT_EQ(loader_->pending.size(), 2u);
  Vec4 at{};
  EXPECT_FALSE(DesperadoSymbolPosition(0, &at));  // still preloading
  loader_->Service();
  Update();
  ASSERT_TRUE(DesperadoSymbolPosition(0, &at));
  EXPECT_EQ(at.x, 30.0f);
  EXPECT_FALSE(DesperadoSymbolPosition(2, &at));
  // Every second whole time unit the marker repeats.
  Update(1.0f);
  Update(1.0f);
  EXPECT_EQ(rec_.markers, (std::vector<int32_t>{44, 45}));
  DeleteDesperadoById(3);
  Update();
  EXPECT_EQ(DesperadoLiveCount(), 0);
}

// ---- Battle ----------------------------------------------------------------------------------

TEST_F(RoamTest, BattleWalksToVictoryAndRemovesTheSymbol) {
  FightRowFive();
  EXPECT_EQ(DesperadoSymbolCount(), 0);  // no symbol on the minimap during a battle
  ASSERT_EQ(loader_->all.size(), 4u);    // two preloads, two monsters
  EXPECT_EQ(loader_->all[2].name, "__Desperado_00");
  EXPECT_EQ(loader_->all[3].name, "__Desperado_01");
  EXPECT_EQ(loader_->all[3].options, "API");
  EXPECT_EQ(loader_->all[3].cls, "m1");
  EXPECT_NE(loader_->all[3].path.find("/chr/enemy/s1/s1.mtd"), std::string::npos);
  EXPECT_EQ(rec_.events, std::vector<std::string>{"ev_go"});
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(Monster(i)->Requested("ANI_RESURRECT"));
    EXPECT_EQ(Monster(i)->m_flags & kCharFlagParked, 0u);
    EXPECT_EQ(Monster(i)->m_mon.waitTime, 30.0f);
  }
  Monster(0)->m_baseHp = Monster(1)->m_baseHp = 0.0f;
  Update();
  EXPECT_EQ(DesperadoBattleState(), 5);
  EXPECT_EQ(rec_.events, (std::vector<std::string>{"ev_go", "ev_won"}));
  Update();
  EXPECT_TRUE(Monster(0)->Requested("ANI_DEAD"));
  Monster(0)->Play("ANI_DEAD2");
  Monster(1)->Play("ANI_DEAD2");
  Monster(0)->m_fadeAlpha = Monster(1)->m_fadeAlpha = 0.0f;
  Update();
  EXPECT_EQ(DesperadoBattleState(), 6);
  Update();
  EXPECT_EQ(DesperadoBattleState(), 7);
  Update();
  EXPECT_EQ(DesperadoBattleState(), 8);
  EXPECT_EQ(rec_.released.size(), 2u);
  for (int32_t i = 0; i < 11 && DesperadoBattleState() == 8; ++i) Update();
  EXPECT_EQ(DesperadoBattleState(), 0);
  EXPECT_EQ(DesperadoLiveCount(), 0);
}

TEST_F(RoamTest, MonstersAppearThreeTimeUnitsApart) {
  Load(Row({"field", "5", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0", "40", "30", "", "", "m0", "1", "100",
            "s0:a", "m1", "2", "100", "s1:b"}),
       "field");
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ActiveSymbol(5);
  leader_->SetPos(1.0f, 0.0f, 0.0f);
  Update();
  loader_->Service();
  Update();
  Update();
  ASSERT_EQ(DesperadoBattleState(), 3);
  std::vector<int32_t> shownAt(2, -1);
  for (int32_t t = 1; t <= 6; ++t) {
    Update(1.0f);
    for (int32_t i = 0; i < 2; ++i)
      if (shownAt[i] < 0 && !(Monster(i)->m_flags & kCharFlagParked)) shownAt[i] = t;
    if (t < 6) {
      EXPECT_EQ(DesperadoBattleState(), 3) << t;
    }
  }
  EXPECT_EQ(shownAt, (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(DesperadoBattleState(), 4);
}

TEST_F(RoamTest, LeavingTheLeashSendsThemAwayAndKeepsTheSymbol) {
  FightRowFive();
  Monster(1)->has.erase("ANI_DISAPPEAR");
  leader_->SetPos(20.0f, 0.0f, 0.0f);  // 400 > 10²
  Update();
  EXPECT_EQ(DesperadoBattleState(), 5);
  EXPECT_TRUE(Monster(0)->Requested("ANI_DISAPPEAR"));
  EXPECT_EQ(Monster(1)->m_fadeOutReq, 1);
  Update();
  EXPECT_EQ(DesperadoBattleState(), 5);  // still disappearing
  Monster(0)->Play("ANI_DISAPPEAR2");
  Monster(1)->m_fadeAlpha = 0.0f;
  Update();
  EXPECT_EQ(DesperadoBattleState(), 6);
  for (int32_t i = 0; i < 14 && DesperadoBattleState() != 0; ++i) Update();
  EXPECT_EQ(DesperadoBattleState(), 0);
  EXPECT_EQ(rec_.events, std::vector<std::string>{"ev_go"});
  ASSERT_EQ(DesperadoLiveCount(), 1);
  EXPECT_EQ(DesperadoSymbolAt(0)->state, 1);
  EXPECT_EQ(rec_.released.size(), 2u);
}

TEST_F(RoamTest, EndRequestEndsWithoutVictory) {
  FightRowFive();
  RequestDesperadoBattleEnd();
  Update();
  EXPECT_EQ(DesperadoBattleState(), 5);
  Update();  // with the end request every monster is hidden at once
  EXPECT_EQ(DesperadoBattleState(), 6);
  EXPECT_NE(Monster(0)->m_flags & kCharFlagParked, 0u);
  for (int32_t i = 0; i < 14 && DesperadoBattleState() != 0; ++i) Update();
  EXPECT_EQ(DesperadoBattleState(), 0);
  EXPECT_EQ(rec_.events, std::vector<std::string>{"ev_go"});
  EXPECT_EQ(DesperadoLiveCount(), 1);
}

TEST_F(RoamTest, ARollThatPicksNoneStillSpawnsTheFirst) {
  std::vector<std::string> cells = {"field", "6", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0", "", "", "",
                                    ""};
  for (int32_t i = 1; i <= 4; ++i)
    for (const std::string& c : {"m" + std::to_string(i), std::to_string(i), std::string("50"), "s" + std::to_string(i) + ":v"})
      cells.push_back(c);
  Load(Row(cells), "field");
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ActiveSymbol(6);
  hal::CrtRandOverride(RollHigh, nullptr);
  leader_->SetPos(1.0f, 0.0f, 0.0f);
  Update();
  ASSERT_EQ(DesperadoBattleState(), 1);
  EXPECT_EQ(Battle().count, 1);
  EXPECT_EQ(loader_->pending.size(), 1u);
  EXPECT_EQ(loader_->pending[0].cls, "m1");
  // The lone monster stands near the spot (an empty map: the fallback place), facing the leader.
  const fakeloader::Request& r = loader_->pending[0];
  EXPECT_LE(std::hypot(r.pos[0], r.pos[1]), 0.1001f);
  EXPECT_FLOAT_EQ(r.pos[2], 1.0f);
}

TEST_F(RoamTest, MonstersStandOnTheGroundInSightOfTheSpot) {
  world_.AddMapMesh("CA_ground", mapworld::Floor(0.0f, 0.0f, 100.0f, 0.0f));
  Load(Row({"field", "6", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0", "", "", "", "", "m1", "1", "100",
            "s1:v"}),
       "field");
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ActiveSymbol(6);
  leader_->SetPos(1.0f, 0.0f, 0.0f);
  Update();
  ASSERT_EQ(loader_->pending.size(), 1u);
  // A roll of 0: the far edge of the spread, at the left end of the fan before the camera.
  fakeloader::Request r = loader_->pending[0];
  EXPECT_NEAR(std::hypot(r.pos[0], r.pos[1]), 12.0f, 1e-3f);
  EXPECT_NEAR(r.pos[0], 12.0f * std::sin(0.78539824f), 1e-3f);
  EXPECT_NEAR(r.pos[2], 0.0f, 1e-3f);
  // Facing the leader: the yaw points from the place toward (1, 0).
  EXPECT_NEAR(r.yaw, SafeAtan2(1.0f - r.pos[0], -r.pos[1]) + 3.141593f, 1e-5f);

  // A wall between the spot and every candidate: the place falls back beside the spot.
  FlushDesperados();
  world_.AddMapMesh("CT_wall", mapworld::WallX(4.0f, -50.0f, 50.0f, 0.0f, 20.0f));
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ActiveSymbol(6);
  leader_->SetPos(1.0f, 0.0f, 0.0f);
  Update();
  ASSERT_EQ(loader_->pending.size(), 1u);
  r = loader_->pending[0];
  EXPECT_LE(std::hypot(r.pos[0], r.pos[1]), 0.1001f);
  EXPECT_FLOAT_EQ(r.pos[2], 1.0f);
}

TEST_F(RoamTest, RowsWithoutAPlaceableMonster) {
  // No monster cell: never a battle, the symbol goes when walked into. Only a model without
  // ':': a battle without monsters, which counts as won.
  Load(Row({"field", "1", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0"}) +
           Row({"field", "2", "", "", "100", "1", "4", "12", "4", "10", "50", "0", "0", "", "", "", "won", "m", "1",
                "100", "nocolon"}),
       "field");
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ActiveSymbol(1);
  leader_->SetPos(0.5f, 0.0f, 0.0f);
  Update();
  EXPECT_EQ(DesperadoBattleState(), 0);
  EXPECT_EQ(DesperadoLiveCount(), 0);

  leader_->SetPos(30.0f, 0.0f, 0.0f);
  ActiveSymbol(2);  // nothing to preload: active at once
  leader_->SetPos(50.5f, 0.0f, 0.0f);
  for (int32_t i = 0; i < 20 && DesperadoLiveCount() > 0; ++i) Update();
  EXPECT_EQ(rec_.events, std::vector<std::string>{"won"});
  EXPECT_EQ(DesperadoLiveCount(), 0);
  EXPECT_TRUE(loader_->all.empty());
}

TEST_F(RoamTest, FailedLoadsEndTheBattleWithoutVictory) {
  Load(Row({"field", "5", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0", "", "", "go", "won", "m0", "1",
            "100", "s0:a"}),
       "field");
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ActiveSymbol(5);
  loader_->mood = Mood::kFails;
  leader_->SetPos(1.0f, 0.0f, 0.0f);
  Update();
  loader_->Service();
  for (int32_t i = 0; i < 20 && DesperadoBattleState() != 0; ++i) Update();
  EXPECT_EQ(DesperadoBattleState(), 0);
  EXPECT_TRUE(rec_.events.empty());
  EXPECT_EQ(DesperadoLiveCount(), 1);
}

TEST_F(RoamTest, BattleZoneLevel) {
  struct Case {
    int32_t state;
    uint8_t hold, end;
    float from, to;
  } cases[] = {
      {0, 0, 0, 0.5f, 0.45f}, {0, 1, 0, 0.5f, 0.55f}, {4, 0, 0, 0.98f, 1.0f}, {4, 0, 1, 0.5f, 0.45f},
      {8, 0, 0, 0.02f, 0.0f}, {2, 0, 0, 0.5f, 0.45f}, {3, 0, 0, 0.5f, 0.55f},
  };
  for (const Case& c : cases) {
    GetMonsterArea().roam.battle.state = c.state;
    GetDesperadoState().endRequest = c.end;
    DesperadoValues block{};
    block.flag = c.hold;
    block.countdown = c.from;
    UpdateDesperadoBattleZone(&block, 1.0f);
    EXPECT_NEAR(block.countdown, c.to, 1e-6f) << c.state << " " << int(c.hold) << int(c.end);
  }
  GetMonsterArea().roam.battle.state = 0;
}

// ---- Flush -----------------------------------------------------------------------------------

TEST_F(RoamTest, FlushReturnsWithALoaderThatNeverCompletes) {
  UseLoader(Mood::kNeverCompletes);
  Load(Row({"field", "5", "", "", "100", "1", "4", "12", "4", "10", "0", "0", "0", "", "", "", "", "m0", "1", "100",
            "s0:a"}) +
           Row({"field", "6", "", "", "100", "1", "4", "12", "4", "10", "9", "0", "0", "", "", "", "", "m0", "1",
                "100", "s9:a"}),
       "field");
  // One symbol still preloading, and a battle waiting on its monster.
  ASSERT_EQ(CreateDesperadoById(6), 1);
  loader_->loadedSets.insert("s0:a");
  leader_->SetPos(20.0f, 0.0f, 0.0f);
  ASSERT_EQ(CreateDesperadoById(5), 1);
  Update();
  leader_->SetPos(1.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < 3; ++i) Update();
  ASSERT_EQ(DesperadoBattleState(), 1);
  ASSERT_EQ(loader_->pending.size(), 2u);
  FlushDesperados();
  EXPECT_EQ(DesperadoBattleState(), 0);
  EXPECT_EQ(GetDesperadoState().busy, 0);
  EXPECT_EQ(DesperadoLiveCount(), 0);
  EXPECT_TRUE(loader_->pending.empty());
  EXPECT_EQ(Battle().monsters, nullptr);
}

TEST_F(RoamTest, FlushReleasesTheMonstersOfARunningBattle) {
  FightRowFive();
  RoamMonster* first = Monster(0);
  GetGameArea().roaming.suspend = 1;
  FlushDesperados();
  EXPECT_EQ(rec_.released.size(), 2u);
  EXPECT_NE(first->m_flags & kCharFlagParked, 0u);
  EXPECT_EQ(DesperadoLiveCount(), 0);
  EXPECT_EQ(Battle().symbol, nullptr);
  EXPECT_EQ(GetGameArea().roaming.suspend, 0);
  // A flush with nothing running does nothing.
  FlushDesperados();
  EXPECT_EQ(rec_.released.size(), 2u);
}

}  // namespace
}  // namespace desperado_test
