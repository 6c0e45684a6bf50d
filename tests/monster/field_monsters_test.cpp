#include "monster/field_monsters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "monster/action_table.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"
#include "support/sab_writer.h"
#include "table/object_set.h"

namespace field_monsters_test {
namespace {

using mapworld::Floor;
using mapworld::P;

// A species that records the motions set by name and can be given a playing motion by name
// from the fixture's one-row motion set.
template <class Base>
class Recorded : public Base {
 public:
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    named.emplace_back(name);
    return 1;
  }
  std::vector<std::string> named;
};

class FieldMonsters : public testing::Test {
 protected:
  void SetUp() override {
    ResetMonsterArea();
    hal::CrtSrand(5);
  }
  void TearDown() override {
    for (CCharMgr* c : mons_) delete c;
    ObjectSetRow* row = ObjectSetRowAt(world_.context()->objectSets.get(), 0);
    if (row) *row = ObjectSetRow{};
    ResetMonsterArea();
  }

  template <class T>
  T* Add(Vec4 pos, int32_t typeId = 0x100001) {
    T* m = new T();
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    mons_.push_back(m);
    m->m_kind = 4;
    m->m_registered = 1;
    m->m_typeId = typeId;
    m->m_frameFactor = 1.0f;
    m->m_baseMaxHp = m->m_baseHp = 100.0f;
    m->SetPosV(&pos);
    m->m_home = pos;
    return m;
  }

  // Motions 0 "ANI_WAIT" and 1 "ANI_ATK1" in row 0, which the character is bound to.
  void GiveMotionSet(CCharMgr* c) {
    ObjectSetRow* row = ObjectSetRowAt(world_.context()->objectSets.get(), 0);
    ASSERT_NE(row, nullptr);
    std::strcpy(row->name, "mons");
    std::strcpy(anims_[0].name, "ANI_WAIT");
    std::strcpy(anims_[1].name, "ANI_ATK1");
    row->animations = anims_;
    row->animationCount = 2;
    c->m_objSetIndex = 0;
  }

  aiworld::World world_;
  std::vector<CCharMgr*> mons_;
  AnimationEntry anims_[2]{};
};

// Ceiling hangers hang below a ceiling within 20 units, lowered by their height scale; without
// one they stay where they were placed and never answer the resting mode.
TEST_F(FieldMonsters, CeilingHangersWithAndWithoutACeiling) {
  struct Case {
    const char* what;
    bool m4300;
    float ceiling;  // 0: none
    float expectedZ;
    bool hangs;
  };
  const Case cases[] = {
      {"4200 under a ceiling", false, 10.0f, 10.0f - 3.3f * 2.0f, true},
      {"4300 under a ceiling", true, 10.0f, 10.0f - 2.65f * 2.0f, true},
      {"4200 ceiling out of reach", false, 25.0f, 0.0f, false},
      {"4300 no ceiling", true, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    aiworld::World world;
    if (c.ceiling != 0.0f) world.AddMapMesh("CA_ceiling", Floor(0, 0, 10, c.ceiling, false));
    CMonster* m = c.m4300 ? static_cast<CMonster*>(Add<Recorded<CMonsM4300>>(P(0, 0, 0), 0x100043))
                          : static_cast<CMonster*>(Add<Recorded<CMonsM4200>>(P(0, 0, 0), 0x10003E));
    m->m_scaleZ = 2.0f;
    m->m_aiState = 3;
    EXPECT_EQ(m->GetAIMode(), 5) << "not yet placed";
    m->Update(0, 0, 1);
    EXPECT_NEAR(m->m_pos.z, c.expectedZ, 1e-4f);
    EXPECT_EQ(m->m_ms.actWords[1], c.hangs ? 1 : 0);
    EXPECT_EQ(m->GetAIMode(), c.hangs ? 5 : 1);
    m->m_ms.aiModeWord = 3;
    EXPECT_EQ(m->GetAIMode(), c.hangs ? 5 : 3);
    m->m_aiState = 6;
    EXPECT_EQ(m->GetAIMode(), 3) << "in battle";
    // The placement runs once: a second update leaves the position alone. The stance follows
    // the hanging word from then on (the first update copies the table's stance over it).
    const float z = m->m_pos.z;
    m->Update(0, 0, 1);
    EXPECT_NEAR(m->m_pos.z, z, 1e-4f);
    EXPECT_EQ(m->m_ms.stance, c.hangs ? 1 : 0);
    const auto& named = c.m4300 ? static_cast<Recorded<CMonsM4300>*>(m)->named
                                : static_cast<Recorded<CMonsM4200>*>(m)->named;
    EXPECT_EQ(!named.empty() && named[0] == "ANI_WAIT", c.hangs);
  }
}

TEST_F(FieldMonsters, RestingSpeciesAnswerMode5BeforeBattleWhileActWord2IsSet) {
  struct Case {
    int32_t actWord2, phase, modeWord, expected;
  };
  const Case cases[] = {{1, 3, 0, 5}, {1, 5, 7, 5}, {1, 6, 7, 7}, {0, 3, 0, 1}, {0, 3, 4, 4}, {0, 6, 0, 1}};
  CMonster* species[] = {Add<CMonsM3101>(P(0, 0, 0), 0x10002E), Add<CMonsM4303>(P(0, 0, 0), 0x100046)};
  for (CMonster* m : species) {
    for (const Case& c : cases) {
      m->m_ms.actWords[1] = c.actWord2;
      m->m_aiState = c.phase;
      m->m_ms.aiModeWord = c.modeWord;
      EXPECT_EQ(m->GetAIMode(), c.expected) << c.actWord2 << " " << c.phase << " " << c.modeWord;
    }
  }
}

TEST_F(FieldMonsters, ReviverEndsAtOnceWithoutADeadCompanion) {
  auto* reviver = Add<Recorded<CMonsM4304>>(P(0, 0, 0), 0x100047);
  reviver->m_kindAux = 3;
  // Companions that do not qualify: alive, another group, a script name, another type.
  auto* alive = Add<CMonsSAI>(P(5, 0, 0), 0x100045);
  alive->m_kindAux = 3;
  auto* otherGroup = Add<CMonsSAI>(P(5, 0, 0), 0x100045);
  otherGroup->m_kindAux = 4;
  otherGroup->m_baseHp = 0.0f, otherGroup->m_dyingTime = 20.0f, otherGroup->m_deathFade = 0.0f;
  auto* scripted = Add<CMonsSAI>(P(5, 0, 0), 0x1000E5);
  scripted->m_kindAux = 3;
  scripted->m_baseHp = 0.0f, scripted->m_dyingTime = 20.0f, scripted->m_deathFade = 0.0f;
  std::strcpy(scripted->m_placeText1, "talk");
  auto* otherType = Add<CMonsSAI>(P(5, 0, 0), 0x100046);
  otherType->m_kindAux = 3;
  otherType->m_baseHp = 0.0f, otherType->m_dyingTime = 20.0f, otherType->m_deathFade = 0.0f;
  EXPECT_EQ(reviver->SpecialAction(1), 0);
  EXPECT_TRUE(reviver->named.empty());
  EXPECT_EQ(reviver->SpecialAction(2), 0) << "the other special actions are the base's";
}

TEST_F(FieldMonsters, ReviverBringsACompanionBackAndVanishesOnlyAtFrame100) {
  auto* reviver = Add<Recorded<CMonsM4304>>(P(1, 2, 3), 0x1000E6);
  reviver->m_kindAux = 3;
  std::strcpy(reviver->m_placeText2, "-after");
  auto* dead = Add<Recorded<CMonsSAI>>(P(9, 9, 0), 0x1000E5);
  dead->m_kindAux = 3;
  dead->m_baseHp = 0.0f, dead->m_dyingTime = 20.0f, dead->m_deathFade = 0.0f;
  LevelStatus s = BaseStatus(dead);
  s.attack = 40.0f, s.defence = 20.0f, s.exp = 8.0f;
  StoreBaseStatus(dead, s);

  EXPECT_EQ(reviver->SpecialAction(1), 1);
  ASSERT_EQ(reviver->named.size(), 1u);
  EXPECT_EQ(reviver->named[0], "ANI_ATK1");
  ASSERT_FALSE(dead->named.empty());
  EXPECT_EQ(dead->named.back(), "ANI_UNI1");
  EXPECT_STREQ(dead->m_placeText2, "-after");
  EXPECT_FLOAT_EQ(dead->m_scale, 0.65f);
  EXPECT_FLOAT_EQ(dead->m_scaleZ, 0.65f);
  EXPECT_FLOAT_EQ(BonusStatus(dead).attack, -10.0f);
  EXPECT_FLOAT_EQ(BonusStatus(dead).defence, -5.0f);
  EXPECT_FLOAT_EQ(GetStatusValue(dead, 25), 6.0f);
  EXPECT_EQ(dead->m_spinLock.load(), 0) << "the companion's lock is released";

  // While "ANI_ATK1" plays the action goes on until frame 100 exactly.
  GiveMotionSet(reviver);
  reviver->m_anim[0].currentMotion = 1;
  const struct {
    float frame;
    int32_t answer;
  } frames[] = {{0.0f, 1}, {99.5f, 1}, {100.5f, 1}, {100.0f, 0}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.frame);
    reviver->m_anim[0].outputFrame = f.frame;
    EXPECT_EQ(reviver->SpecialAction(1), f.answer);
  }
  EXPECT_EQ(reviver->m_pos.x, -100000.0f);
  EXPECT_LT(ShownHp(reviver), 1.0f);
}

// The factory's classes: CMonsSAI stands for every monster id without a class of its own.
TEST_F(FieldMonsters, InstallRegistersEveryClassByName) {
  static std::vector<std::string> names;
  names.clear();
  InstallFieldMonsters([](const char* name, CArrangeBase* (*create)()) {
    names.emplace_back(name);
    CArrangeBase* object = create();
    const bool monster = AsCharMgr(object) && AsCharMgr(object)->IsMonsterClass();
    delete object;
    return monster;
  });
  const std::vector<std::string> expected{"CMonsSAI",   "CMonsM4200", "CMonsM4300",
                                          "CMonsM3101", "CMonsM4303", "CMonsM4304"};
  EXPECT_EQ(names, expected);
}

// A plain monster whose own-AI byte is 1 runs only the character core's behaviour.
TEST_F(FieldMonsters, OwnAiByteKeepsTheTableFromRunning) {
  std::vector<MonsterActEntry> entries(kActTableEntries);
  for (uint8_t ownAi : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(ownAi));
    auto* m = Add<CMonsSAI>(P(0, 0, 0));
    m->m_aiState = 6;
    m->m_mon.lastExecuted = kLastEntryNone;
    sab::Table t;
    for (sab::Entry& e : t.roots) e.actKind = 1, e.varCode = 1, e.varValue = 9;
    const std::vector<uint8_t> file = t.Build();
    ASSERT_TRUE(ApplyActionTableFile(m, file.data(), file.size(), entries.data()));
    m->m_ms.settings.ownAi = ownAi;
    m->m_ms.actionTable = entries.data();
    m->Behave();
    EXPECT_EQ(m->m_mon.aiStarted, 1);
    EXPECT_EQ(m->m_mon.workVars[0], ownAi ? 0 : 9);
  }
}

// Without a dead companion the reviver's special action ends in the same behaviour step, and
// its table entry fires again once its cooldown has run down.
TEST_F(FieldMonsters, ReviverEntryFiresAgainAfterItsCooldown) {
  aiworld::AiChr* leader = world_.AddLeader(P(0, -2, 0));
  auto* m = Add<CMonsM4304>(P(0, 0, 0), 0x100047);
  m->m_aiState = 6;
  m->m_target = leader;
  m->m_tuning[2] = 100.0f, m->m_tuning[3] = 360.0f;  // the leader stays in sight
  m->m_mon.lastExecuted = kLastEntryNone;
  m->m_mon.currentCell = -1;
  sab::Table t;
  for (sab::Entry& e : t.roots) e.probability = 0;
  t.roots[0] = sab::Entry{};
  t.roots[0].actKind = 170, t.roots[0].cooldown = 3, t.roots[0].varCode = 1, t.roots[0].varValue = 127;
  std::vector<MonsterActEntry> entries(kActTableEntries);
  const std::vector<uint8_t> file = t.Build();
  ASSERT_TRUE(ApplyActionTableFile(m, file.data(), file.size(), entries.data()));
  std::vector<int32_t> fired;
  for (int32_t tick = 1; tick <= 9; ++tick) {
    const int32_t before = m->m_mon.workVars[0];
    m->Behave();
    if (m->m_mon.workVars[0] != before) fired.push_back(tick);
    EXPECT_EQ(m->m_specialAction, 0) << tick;
  }
  EXPECT_EQ(fired, (std::vector<int32_t>{1, 4, 7}));
}

// A monster alive again while its final death motion still plays goes back to waiting.
TEST_F(FieldMonsters, ALiveMonsterLeavesItsFinalDeathMotion) {
  for (float hp : {100.0f, 0.0f}) {
    SCOPED_TRACE(hp);
    auto* m = Add<Recorded<CMonsSAI>>(P(0, 0, 0));
    m->m_ms.settings.ownAi = 1;
    m->m_motionIndex.dead2 = 7;
    m->m_anim[0].currentMotion = 7;
    m->m_baseHp = hp;
    m->Behave();
    const bool waits = !m->named.empty() && m->named[0] == "ANI_WAIT";
    EXPECT_EQ(waits, hp > 0.0f);
  }
}

// A running wave-defence battle holds plain field monsters in their wait motion only while the
// scene's wave-defence byte is set: the battle's own monsters are such monsters and must walk and
// fight. Rows: the byte, the battle running in a wave, whether the table runs.
TEST_F(FieldMonsters, TheBattleHoldsFieldMonstersOnlyWithTheScenesDefenceByte) {
  struct Running : DefenceSideMode {
    bool inWave = true;
    DefenceView View(const GameScene*) const override {
      DefenceView v;
      v.exists = v.active = true;
      v.activeInWave = inWave;
      v.waveNumber = 0;
      v.waveState = 0;
      return v;
    }
  } battle;
  DefenceSideMode* saved = GetGameArea().defenceMode;
  GetGameArea().defenceMode = &battle;
  struct Row {
    uint8_t byte;
    bool inWave;
    bool runs;
  };
  for (const Row r : {Row{0, true, true}, Row{1, true, false}, Row{1, false, true}}) {
    SCOPED_TRACE(testing::Message() << int(r.byte) << " " << r.inWave);
    battle.inWave = r.inWave;
    world_.scene()->waveDefenceByte = r.byte;
    auto* m = Add<Recorded<CMonsSAI>>(P(0, 0, 0));
    m->m_aiState = 6;
    m->m_mon.lastExecuted = kLastEntryNone;
    sab::Table t;
    for (sab::Entry& e : t.roots) e.actKind = 1, e.varCode = 1, e.varValue = 9;
    std::vector<MonsterActEntry> entries(kActTableEntries);
    const std::vector<uint8_t> file = t.Build();
    ASSERT_TRUE(ApplyActionTableFile(m, file.data(), file.size(), entries.data()));
    m->m_ms.actionTable = entries.data();
    m->Behave();
    EXPECT_EQ(m->m_mon.workVars[0], r.runs ? 9 : 0);
  }
  world_.scene()->waveDefenceByte = 0;
  GetGameArea().defenceMode = saved;
}

}  // namespace
}  // namespace field_monsters_test
