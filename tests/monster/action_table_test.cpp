#include "monster/action_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "game/game_scene.h"
#include "monster/field_monsters.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"
#include "support/capture.h"
#include "support/sab_writer.h"
#include "table/calc_text.h"

namespace action_table_test {
namespace {

// A field monster that records the motions its act commands ask for.
class TableMonster : public CMonsSAI {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override {
    named.emplace_back(name);
    return 1;
  }
  std::vector<std::string> named;
};

// A field monster in battle at the origin facing -y, its home where it stands, the leader as
// its target; the table's entries are kept by the fixture.
class ActionTable : public testing::Test {
 protected:
  void SetUp() override {
    ResetMonsterArea();
    leader_ = world_.AddLeader(P(0, -2, 0));
    mon_ = new TableMonster();
    TCMemMgr::Add(&GamePool(kPoolArgBs), mon_);
    mon_->m_kind = 4;
    mon_->m_registered = 1;
    mon_->m_frameFactor = 1.0f;
    mon_->m_baseMaxHp = mon_->m_baseHp = 100.0f;
    mon_->m_aiState = 6;
    mon_->m_target = leader_;
    mon_->m_tuning[4] = 50.0f;  // leash radius
    mon_->m_mon.lastExecuted = kLastEntryNone;
    mon_->m_mon.currentCell = -1;
    hal::CrtSrand(11);
    Target(2.0f);
  }
  void TearDown() override {
    delete mon_;
    ResetMonsterArea();
  }

  static Vec4 P(float x, float y, float z) { return Vec4{x, y, z, 0.0f}; }

  // The target straight ahead at a distance, as the behaviour step stored it.
  void Target(float distance, float height = 0.0f) {
    leader_->SetPos(0.0f, -distance, height);
    mon_->m_toRef = Vec4{0.0f, -distance, height, 0.0f};
    mon_->m_refDistXY2 = distance * distance;
    mon_->m_refDist2 = distance * distance + height * height;
    mon_->m_refBearing = 0.0f;
  }

  void Give(const sab::Table& t) {
    const std::vector<uint8_t> file = t.Build();
    ASSERT_TRUE(ApplyActionTableFile(mon_, file.data(), file.size(), entries_.data()));
  }

  int32_t Tick() { return RunMonsterActionTable(mon_); }
  int32_t Last() const { return mon_->m_mon.lastExecuted; }

  aiworld::World world_;
  aiworld::AiChr* leader_ = nullptr;
  TableMonster* mon_ = nullptr;
  std::vector<MonsterActEntry> entries_ = std::vector<MonsterActEntry>(kActTableEntries);
};

// A table whose roots all fail until the test opens some.
sab::Table Closed() {
  sab::Table t;
  for (sab::Entry& e : t.roots) e.probability = 0;
  for (sab::Entry& e : t.cells) e.probability = 0;
  return t;
}

TEST(FollowUpCodes, SelectCellsColumnByColumn) {
  const struct {
    int32_t code, cell;
  } cases[] = {{1, 0}, {2, 8}, {8, 56}, {9, 1}, {10, 9}, {64, 63}, {0, -1}, {65, -1}, {255, -1}};
  for (const auto& c : cases) EXPECT_EQ(FollowUpCellOfCode(c.code), c.cell) << c.code;
  for (int32_t cell = 0; cell < 64; ++cell) EXPECT_EQ(FollowUpCellOfCode(sab::CodeOfCell(cell)), cell);
}

// Melee root, then a step back in cell 8 (code 2), then a follow-up in cell 1 (code 9), then the
// roots again where the ranged root takes the target that has moved away.
TEST_F(ActionTable, RootThenFollowUpChainFiresInOrder) {
  sab::Table t = Closed();
  t.roots[0] = sab::Entry{};
  t.roots[0].maxDist = 3.0f, t.roots[0].actKind = 1, t.roots[0].onSuccess = 2;
  t.roots[1] = sab::Entry{};
  t.roots[1].minDist = 5.0f, t.roots[1].maxDist = 10.0f, t.roots[1].actKind = 3;
  t.cells[8] = sab::Entry{};
  t.cells[8].actKind = 129, t.cells[8].onSuccess = 9;
  t.cells[1] = sab::Entry{};
  t.cells[1].actKind = 2;
  Give(t);

  const struct {
    float distance;
    int32_t fired;
    int32_t cellAfter;
  } script[] = {{2.0f, ~0, 8}, {2.0f, 8, 1}, {2.0f, 1, -1}, {7.0f, ~1, -1}};
  for (const auto& s : script) {
    Target(s.distance);
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(Last(), s.fired);
    EXPECT_EQ(mon_->m_mon.currentCell, s.cellAfter);
    if (s.cellAfter >= 0) EXPECT_EQ(mon_->m_mon.currentEntry, &entries_[static_cast<size_t>(8 + s.cellAfter)]);
    else EXPECT_EQ(mon_->m_mon.currentEntry, nullptr);
  }
}

// A failed follow-up takes its failure code; 0 goes back to the roots in the same tick.
TEST_F(ActionTable, FailedFollowUpFallsBackInTheSameTick) {
  sab::Table t = Closed();
  t.roots[0] = sab::Entry{};
  t.roots[0].cooldown = 50, t.roots[0].actKind = 1, t.roots[0].onSuccess = sab::CodeOfCell(5);
  t.roots[1] = sab::Entry{};
  t.roots[1].actKind = 2;
  t.cells[5].onFailure = 0;  // closed: fails
  Give(t);
  Tick();
  EXPECT_EQ(mon_->m_mon.currentCell, 5);
  Tick();
  EXPECT_EQ(Last(), ~1) << "cell 5 failed, root 0 cools down, root 1 fired in the same tick";
  EXPECT_EQ(mon_->m_mon.currentEntry, nullptr);
}

TEST_F(ActionTable, FollowUpCode255TurnsTheTableOff) {
  sab::Table t = Closed();
  t.roots[2] = sab::Entry{};
  t.roots[2].actKind = 1, t.roots[2].onSuccess = sab::CodeOfCell(3), t.roots[2].varCode = 1, t.roots[2].varValue = 127;
  t.cells[3] = sab::Entry{};
  t.cells[3].actKind = 1, t.cells[3].onSuccess = 255;
  Give(t);
  Tick();
  Tick();
  EXPECT_EQ(Last(), 3);
  EXPECT_EQ(mon_->m_ms.settings.ownAi, 1);
  EXPECT_EQ(mon_->m_mon.currentEntry, nullptr);
  EXPECT_EQ(mon_->m_mon.currentCell, 3) << "the cell index is kept";
  // The behaviour step no longer runs the table: the counting root stays at one.
  for (int32_t i = 0; i < 5; ++i) mon_->Behave();
  EXPECT_EQ(mon_->m_mon.workVars[0], 1);
}

// An armed cooldown waits while the action runs and counts down once the monster is idle.
TEST_F(ActionTable, ArmedCooldownStaysNegativeUntilIdle) {
  sab::Table t = Closed();
  t.roots[0] = sab::Entry{};
  t.roots[0].actKind = 1, t.roots[0].cooldown = 3;
  Give(t);
  Tick();
  EXPECT_EQ(Last(), ~0);
  EXPECT_EQ(mon_->m_mon.rootCooldowns[0], -3.0f);
  mon_->m_action = 1;  // the attack's move runs
  for (int32_t i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(mon_->m_mon.rootCooldowns[0], -3.0f);
  mon_->m_ms.busy = 1;
  mon_->m_action = 0;
  Tick();
  EXPECT_EQ(mon_->m_mon.rootCooldowns[0], -3.0f) << "busy is not idle";
  mon_->m_ms.busy = 0;
  mon_->m_mon.lastExecuted = kLastEntryNone;
  const float expected[] = {2.0f, 1.0f};
  for (float e : expected) {
    Tick();
    EXPECT_EQ(mon_->m_mon.rootCooldowns[0], e);
    EXPECT_EQ(Last(), kLastEntryNone);
  }
  Tick();
  EXPECT_EQ(Last(), ~0) << "ready again";
}

// A root of act kind 0 ends the tick; a follow-up of kind 0 lets the next pass run, where the
// next root fires in the same tick.
TEST_F(ActionTable, ActKindZeroEndsARootButNotAFollowUp) {
  for (bool followUp : {false, true}) {
    SCOPED_TRACE(followUp ? "follow-up" : "root");
    mon_->m_mon = MonsterBlock{};
    mon_->m_mon.currentCell = -1;
    sab::Table t = Closed();
    t.roots[0] = sab::Entry{};
    t.roots[0].cooldown = 100, t.roots[0].varCode = 1, t.roots[0].varValue = 127;
    t.roots[0].actKind = followUp ? 1 : 0;
    t.roots[0].onSuccess = followUp ? sab::CodeOfCell(0) : 0;
    t.roots[1] = sab::Entry{};
    t.roots[1].actKind = 1, t.roots[1].cooldown = 100, t.roots[1].varCode = 2, t.roots[1].varValue = 127;
    t.cells[0] = sab::Entry{};
    t.cells[0].actKind = 0, t.cells[0].varCode = 3, t.cells[0].varValue = 127;
    Give(t);
    Tick();
    EXPECT_EQ(mon_->m_mon.workVars[0], 1);
    EXPECT_EQ(mon_->m_mon.workVars[1], 0) << "the first tick ends with root 0";
    if (followUp) {
      Tick();
      EXPECT_EQ(mon_->m_mon.workVars[2], 1) << "cell 0 fired";
      EXPECT_EQ(mon_->m_mon.workVars[1], 1) << "and root 1 in the same tick";
    }
  }
}

// Target switches and hold flags let the next root fire in the same pass.
TEST_F(ActionTable, QuickRootsLetTheNextRootFire) {
  sab::Table t = Closed();
  t.roots[0] = sab::Entry{};
  t.roots[0].actKind = 168, t.roots[0].cooldown = 10, t.roots[0].varCode = 1, t.roots[0].varValue = 4;
  t.roots[1] = sab::Entry{};
  t.roots[1].actKind = 1, t.roots[1].cooldown = 10;
  Give(t);
  Tick();
  EXPECT_EQ(mon_->m_mon.workVars[0], 4);
  EXPECT_EQ(Last(), ~1);
}

// The root start index comes from the file as a signed byte: kept inside 0-7, logged once.
TEST_F(ActionTable, RootStartIsClampedAndLoggedOnce) {
  const struct {
    int8_t start;
    int32_t fired;
    bool logged;
  } cases[] = {{-3, ~0, true}, {-128, ~0, true}, {0, ~0, false}, {3, ~3, false}, {7, ~7, false},
               {8, kLastEntryNone, true}, {127, kLastEntryNone, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.start));
    mon_->m_mon.lastExecuted = kLastEntryNone;
    mon_->m_mon.rootCooldowns[0] = mon_->m_mon.rootCooldowns[3] = mon_->m_mon.rootCooldowns[7] = 0.0f;
    sab::Table t;
    t.rootStart = c.start;
    for (sab::Entry& e : t.roots) e.actKind = 1;
    const std::string log = CaptureStdout([&] { Give(t); });
    EXPECT_EQ(log.find("root start") != std::string::npos, c.logged) << log;
    const std::string ticks = CaptureStdout([&] {
      for (int32_t i = 0; i < 3; ++i) Tick();
    });
    EXPECT_EQ(ticks.find("root start"), std::string::npos) << "no log per tick";
    EXPECT_EQ(Last(), c.fired);
  }
}

TEST_F(ActionTable, EntryConditions) {
  struct Case {
    const char* what;
    float distance, height;
    sab::Entry entry;
    bool fires;
  };
  auto with = [](auto set) {
    sab::Entry e;
    e.actKind = 1;
    set(e);
    return e;
  };
  const Case cases[] = {
      {"inside the range", 4.0f, 0.0f, with([](sab::Entry& e) { e.minDist = 3, e.maxDist = 5; }), true},
      {"too near", 2.0f, 0.0f, with([](sab::Entry& e) { e.minDist = 3, e.maxDist = 5; }), false},
      {"too far", 6.0f, 0.0f, with([](sab::Entry& e) { e.minDist = 3, e.maxDist = 5; }), false},
      {"both height limits 0 ignore height", 2.0f, 30.0f, with([](sab::Entry&) {}), true},
      {"above the height band", 2.0f, 3.0f, with([](sab::Entry& e) { e.minHeight = -1, e.maxHeight = 2; }), false},
      {"inside the height band", 2.0f, 1.5f, with([](sab::Entry& e) { e.minHeight = -1, e.maxHeight = 2; }), true},
      {"probability 0", 2.0f, 0.0f, with([](sab::Entry& e) { e.probability = 0; }), false},
      {"facing limit 0", 2.0f, 0.0f, with([](sab::Entry& e) { e.facingLimit = 0; }), false},
      {"self condition never", 2.0f, 0.0f, with([](sab::Entry& e) { e.selfCond = 13; }), false},
      {"target at full HP", 2.0f, 0.0f, with([](sab::Entry& e) { e.targetCond = 1; }), true},
      {"target below a quarter", 2.0f, 0.0f, with([](sab::Entry& e) { e.targetCond = 4; }), false},
      {"work variable 1 is 0", 2.0f, 0.0f, with([](sab::Entry& e) { e.varCode = 17, e.varValue = 0; }), true},
      {"work variable 1 is not 5", 2.0f, 0.0f, with([](sab::Entry& e) { e.varCode = 17, e.varValue = 5; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mon_->m_mon.lastExecuted = kLastEntryNone;
    sab::Table t = Closed();
    t.roots[0] = c.entry;
    Give(t);
    Target(c.distance, c.height);
    Tick();
    EXPECT_EQ(Last() == ~0, c.fires);
  }
}

TEST_F(ActionTable, ConditionKinds) {
  const struct {
    int32_t kind;
    float hp;  // of the subject, of 100
    bool expected;
  } cases[] = {{0, 100, true},  {1, 100, true},  {1, 99, false},  {2, 75, true},   {2, 76, false}, {3, 50, true},
               {4, 26, false},  {5, 75, true},   {5, 74, false},  {6, 50, true},   {7, 24, false}, {13, 100, false},
               {24, 100, false}, {25, 100, false}, {35, 100, false}, {-1, 100, false}, {31, 100, false},
               {32, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    leader_->m_baseHp = c.hp;
    EXPECT_EQ(TestActCondition(mon_, c.kind, leader_) != 0, c.expected);
  }
  // Once per life, and the report byte's hand-shake.
  EXPECT_EQ(TestActCondition(mon_, 8, nullptr), 1);
  EXPECT_EQ(TestActCondition(mon_, 8, nullptr), 0);
  EXPECT_EQ(TestActCondition(mon_, 15, nullptr), 1);
  EXPECT_EQ(mon_->m_ms.reportByte, 1);
  EXPECT_EQ(TestActCondition(mon_, 15, nullptr), 0);
  // The angle to the target, only with a target.
  mon_->m_refBearing = 0.5f;
  EXPECT_EQ(TestActCondition(mon_, 31, nullptr), 1);
  EXPECT_EQ(TestActCondition(mon_, 32, nullptr), 0);
  mon_->m_target = nullptr;
  EXPECT_EQ(TestActCondition(mon_, 31, nullptr), 0);
  // The game-wide battle word and party timer; the timer only for a party character.
  EXPECT_EQ(TestActCondition(mon_, 11, nullptr), 0);
  GetMonsterArea().gameWords.battleWord = 1;
  EXPECT_EQ(TestActCondition(mon_, 11, nullptr), 1);
  GetMonsterArea().gameWords.partyTimer = 29.5f;
  EXPECT_EQ(TestActCondition(mon_, 14, leader_), 0);
  GetMonsterArea().gameWords.partyTimer = 30.0f;
  EXPECT_EQ(TestActCondition(mon_, 14, leader_), 1);
  EXPECT_EQ(TestActCondition(mon_, 14, nullptr), 0) << "the monster is no party character";
  // Condition timers and the subject's movement.
  leader_->m_conditions.condTime[6] = 5.0f;
  EXPECT_EQ(TestActCondition(mon_, 26, leader_), 1);
  EXPECT_EQ(TestActCondition(mon_, 26, nullptr), 0) << "null is the monster itself";
  leader_->m_prevPos = leader_->m_pos;
  EXPECT_EQ(TestActCondition(mon_, 34, leader_), 0);
  leader_->m_prevPos.x += 0.5f;
  EXPECT_EQ(TestActCondition(mon_, 34, leader_), 1);
}

// The camera tests: the view cone (condition 33) and the facing dot product (variable code 68).
TEST_F(ActionTable, CameraConditions) {
  SceneCamera& cam = world_.scene()->sceneCamera;
  cam.finishedEye = Vec4{0.0f, 10.0f, 0.0f, 0.0f};
  cam.viewDirection = Vec4{0.0f, -1.0f, 0.0f, 0.0f};
  cam.fovMul = cam.focusMul = cam.fovDamping = 1.0f;
  cam.pose.fov = 0.5f;  // cos 0.5 = 0.878
  mon_->m_radius = 0.5f;
  const struct {
    float x;
    bool inCone;
    int32_t percent;  // of the facing dot product
    bool facing;
  } cases[] = {{0.0f, true, 100, true}, {4.0f, true, 90, true}, {9.0f, false, 74, true}, {9.0f, false, 75, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    mon_->SetPos(c.x, 0.0f, 0.0f);
    EXPECT_EQ(TestActCondition(mon_, 33, nullptr) != 0, c.inCone);
    EXPECT_EQ(TestActVariable(mon_, 68, c.percent) != 0, c.facing);
  }
}

TEST_F(ActionTable, ActVariables) {
  MonsterGameWords& g = GetMonsterArea().gameWords;
  SetActVariable(mon_, 1, 5);
  SetActVariable(mon_, 1, 127);
  SetActVariable(mon_, 8, -128);
  SetActVariable(mon_, 9, 127);
  SetActVariable(mon_, 16, 7);
  SetActVariable(mon_, 52, 127);  // act words store the value as it is
  SetActVariable(mon_, 67, -128);
  EXPECT_EQ(mon_->m_mon.workVars[0], 6);
  EXPECT_EQ(mon_->m_mon.workVars[7], -1);
  EXPECT_EQ(g.vars[0], 1);
  EXPECT_EQ(g.vars[7], 7);
  EXPECT_EQ(mon_->m_ms.actWords[0], 127);
  EXPECT_EQ(mon_->m_ms.actWords[15], -128);
  const struct {
    int32_t code, value;
    bool expected;
  } tests[] = {{17, 6, true}, {17, 5, false}, {24, -1, true}, {25, 1, true}, {32, 7, true}, {33, 127, true},
               {36, 0, true}, {51, -128, true}, {40, 1, false}, {37, 999, true}, {0, 999, true}, {69, 999, true}};
  for (const auto& t : tests) EXPECT_EQ(TestActVariable(mon_, t.code, t.value) != 0, t.expected) << t.code;
  SetActVariable(mon_, 38, 0);
  EXPECT_EQ(mon_->m_mon.workVars[0], 0);
  EXPECT_EQ(g.vars[0], 1);
  SetActVariable(mon_, 1, 3);
  SetActVariable(mon_, 39, 0);
  EXPECT_EQ(g.vars[7], 0);
  EXPECT_EQ(mon_->m_mon.workVars[0], 3);
  SetActVariable(mon_, 9, 2);
  SetActVariable(mon_, 37, 0);
  EXPECT_EQ(mon_->m_mon.workVars[0], 0);
  EXPECT_EQ(g.vars[0], 0);
}

// Far from home with the target out of reach, the monster turns back instead of attacking.
TEST_F(ActionTable, LeashSendsTheMonsterBack) {
  sab::Table t;
  for (sab::Entry& e : t.roots) e.actKind = 1;
  Give(t);
  mon_->m_home = Vec4{0.0f, 60.0f, 0.0f, 0.0f};  // 60 from home, leash 50
  Target(20.0f);
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(mon_->m_action, 5);
  EXPECT_EQ(mon_->m_aiTimer, 15.0f);
  EXPECT_EQ(Last(), kLastEntryNone);
  // Within reach (Q = clamp(0.2 x range - 5, 1, 10) = 1 at the least) it fights on.
  mon_->m_action = 0;
  Target(0.5f);
  Tick();
  EXPECT_EQ(Last(), ~0);
}

TEST_F(ActionTable, OutsideBattleOrInactiveNothingRuns) {
  sab::Table t;
  for (sab::Entry& e : t.roots) e.actKind = 1;
  Give(t);
  mon_->m_aiState = 3;
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(Last(), kLastEntryNone);
  mon_->m_aiState = 6;
  mon_->m_ms.inactiveTime = 31.0f;
  mon_->m_home = Vec4{4.0f, 5.0f, 6.0f, 0.0f};
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(mon_->m_pos.x, 4.0f);
  EXPECT_EQ(Last(), kLastEntryNone);
}

// The inline expressions come from the compiler: expression 1 of an attack is the limit of
// attacking monsters, and the three values reach the act command.
TEST_F(ActionTable, ExpressionsGiveTheAttackerLimitAndTheCommandsValues) {
  CalcText calc;
  const struct {
    const char* limit;
    int32_t engaged;
    bool fires;
  } cases[] = {{"2", 1, true}, {"2", 2, false}, {"0", 3, true}, {"-1", 3, true}, {"3", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + " with " + std::to_string(c.engaged));
    std::vector<aiworld::AiChr*> others;
    for (int32_t i = 0; i < c.engaged; ++i) {
      others.push_back(world_.Add(4, P(10.0f + static_cast<float>(i), 0, 0)));
      others.back()->m_engagement = 1;
    }
    mon_->m_mon.lastExecuted = kLastEntryNone;
    sab::Table t = Closed();
    t.roots[0] = sab::Entry{};
    t.roots[0].actKind = 1;
    t.roots[0].expr[0] = sab::Expr(calc, c.limit);
    Give(t);
    Tick();
    EXPECT_EQ(Last() == ~0, c.fires);
    for (aiworld::AiChr* o : others) o->m_engagement = 0;
  }
  // A move of mode 1 takes its distance from expression 1.
  mon_->m_mon.lastExecuted = kLastEntryNone;
  sab::Table t = Closed();
  t.roots[0] = sab::Entry{};
  t.roots[0].actKind = 133;
  t.roots[0].duration = 40;
  t.roots[0].expr[0] = sab::Expr(calc, "2.5");
  Give(t);
  Tick();
  EXPECT_EQ(Last(), ~0);
  EXPECT_EQ(mon_->m_action, 1);
  EXPECT_FLOAT_EQ(mon_->m_actionRange, 2.5f);
}

TEST_F(ActionTable, FilesOfOtherSizesAndOwnAiTables) {
  sab::Table t;
  std::vector<uint8_t> file = t.Build();
  const std::string log = CaptureStdout([&] {
    EXPECT_FALSE(ApplyActionTableFile(mon_, file.data(), file.size() - 1, entries_.data()));
  });
  EXPECT_NE(log.find("ApplyActionTableFile"), std::string::npos);
  EXPECT_EQ(mon_->m_ms.actionTable, nullptr);
  t.ownAi = 1;
  t.targeting = 2;
  file = t.Build();
  ASSERT_TRUE(ApplyActionTableFile(mon_, file.data(), file.size(), entries_.data()));
  EXPECT_EQ(mon_->m_ms.actionTable, nullptr) << "an own-AI table is not copied";
  EXPECT_EQ(mon_->m_ms.settings.targetingMode, 2);
  EXPECT_EQ(mon_->m_ms.settings.settingsWord, -1);
}

}  // namespace
}  // namespace action_table_test
