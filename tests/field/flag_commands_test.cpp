// The commands that write game flags, characters' switch words and work values, and the scene
// values set by index, run directly on a game context, its scene and placed characters.
#include "field/flag_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "field/field_map.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/script_command_args.h"
#include "support/capture.h"
#include "support/chara_world.h"

namespace {

constexpr uint16_t kSetChrInfoFlag = 0x802A, kResetChrInfoFlag = 0x802B, kSetFlag = 0x802C, kSetChrWork = 0x802D,
                   kSetWork = 0x802E, kSetChrInfoFlagStr = 0x8175, kSetChrAtariFlag = 0x817C, kSetChrID = 0x817E,
                   kSetChrWorkGroup = 0x8190, kSetChrName = 0x8191, kCheckChrIt3Name = 0x8220;

// An argument slot: an integer, a float or a text.
using script_args::Arg;

class FlagCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(FieldSceneAttach(scene_, Game()));
    scene_->context = Game();
    Game()->scene = scene_;
    for (int32_t& entry : Game()->achievements) entry = -1;
    SetSceneRequestContext(Game());
    InstallFlagCommands(table_);
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    Game()->scene = nullptr;
    FieldSceneDetach(scene_);
    MemFree(scene_);
  }

  GameContext* Game() { return world_.game; }

  CCharMgr* Place(const char* name, int32_t kind, CCharMgr* chr = nullptr) {
    if (!chr) chr = new CCharMgr();
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = kind;
    chr->m_registered = 1;
    return chr;
  }

  // Runs the command with the arguments; the done flag.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given, const char* function = "main",
              ScriptTarget* owner = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptFuncContext context{};
    std::snprintf(context.name, sizeof context.name, "%s", function);
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, owner), next);
    EXPECT_EQ(run.cont, 1);
    return done;
  }

  int32_t Queued(int32_t id) {
    int32_t n = 0;
    for (int32_t entry : Game()->achievements) n += entry == id ? 1 : 0;
    return n;
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
};

int32_t WorkInt(CCharMgr* chr, int32_t code) {
  ScriptValue v{};
  chr->GetChrWork(&v, code);
  return v.isFloat ? static_cast<int32_t>(v.f) : v.i;
}

TEST_F(FlagCommandTest, SetFlagStoresInsideTheFlagsAndLogsOutside) {
  const struct {
    int32_t n;
    bool stored;
  } cases[] = {{0, true}, {19999, true}, {20000, false}, {-1, false}, {INT_MIN, false}};
  for (const auto& c : cases) {
    const std::string log = CaptureStdout([&] { EXPECT_EQ(Run(kSetFlag, {c.n, 77}), 1); });
    if (c.stored) {
      EXPECT_EQ(Game()->gameFlags[c.n], 77) << c.n;
      EXPECT_EQ(log, "") << c.n;
    } else {
      EXPECT_NE(log.find("CSOC_GetFlag flagno over"), std::string::npos) << c.n;
    }
  }
  // Nothing next to the ends was touched by the refused numbers.
  EXPECT_EQ(Game()->gameFlags[1], 0);
  EXPECT_EQ(Game()->gameFlags[19998], 0);
}

// The last of the twelve flags earns achievement 16 once; it is handed to the main thread
// through the queue, so no platform call happens on the script's thread.
TEST_F(FlagCommandTest, TheTwelfthShrineFlagQueuesAchievement16Once) {
  for (int32_t f = 4991; f <= 5001; ++f) Game()->gameFlags[f] = 1;
  Run(kSetFlag, {5002, 1});
  Run(kSetFlag, {5002, 1});
  EXPECT_EQ(Queued(16), 1);
  EXPECT_EQ(Game()->unlocked[16], 0);
  // Once the main thread has unlocked and marked it, a further write queues nothing.
  Game()->achievements[0] = -1;
  Game()->unlocked[16] = 1;
  Run(kSetFlag, {4991, 2});
  EXPECT_EQ(Queued(16), 0);
  // One flag still 0, or the post-load hold, queues nothing.
  Game()->unlocked[16] = 0;
  Run(kSetFlag, {4995, 0});
  EXPECT_EQ(Queued(16), 0);
  Game()->unlockBlocked = 1;
  Run(kSetFlag, {4995, 1});
  EXPECT_EQ(Queued(16), 0);
}

TEST_F(FlagCommandTest, ShrineFlagsWrittenFromManyWorkersQueueTheAchievementOnce) {
  for (int round = 0; round < 20; ++round) {
    for (int32_t f = 4991; f <= 5002; ++f) Game()->gameFlags[f] = 0;
    for (int32_t& entry : Game()->achievements) entry = -1;
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < 4; ++t)
      workers.emplace_back([this, t] {
        for (int32_t f = 4991 + t; f <= 5002; f += 4) ScriptSetFlag(Game(), f, 1);
        // Every worker writes again after all are set, as repeated event writes do.
        for (int32_t f = 4991 + t; f <= 5002; f += 4) ScriptSetFlag(Game(), f, 1);
      });
    for (std::thread& w : workers) w.join();
    ASSERT_EQ(Queued(16), 1) << round;
  }
}

// The note ranges queue their achievement when their rate is complete; only the 5301-5321 set
// ignores the post-load hold.
TEST_F(FlagCommandTest, CompletedNoteRangesQueueTheirAchievements) {
  const struct {
    int32_t first, last, value, achievement;
    bool blocked;
    int32_t queued;
  } cases[] = {
      {4301, 4340, 98, 3, false, 1}, {4301, 4340, 1, 3, false, 0},  {9101, 9220, 1, 10, false, 1},
      {5101, 5144, 1, 11, false, 1}, {5051, 5083, 1, 13, true, 0},  {5051, 5083, 1, 13, false, 1},
      {5301, 5321, 1, 12, true, 1},
  };
  for (const auto& c : cases) {
    for (int32_t& entry : Game()->achievements) entry = -1;
    Game()->unlockBlocked = c.blocked;
    for (int32_t f = c.first; f < c.last; ++f) Game()->gameFlags[f] = c.value;
    Run(kSetFlag, {c.last, c.value});
    EXPECT_EQ(Queued(c.achievement), c.queued) << c.first << " blocked " << c.blocked;
    // A range one short of complete queues nothing.
    for (int32_t& entry : Game()->achievements) entry = -1;
    Run(kSetFlag, {c.first, 0});
    EXPECT_EQ(Queued(c.achievement), 0) << c.first;
    for (int32_t f = c.first; f <= c.last; ++f) Game()->gameFlags[f] = 0;
  }
}

TEST_F(FlagCommandTest, SetWorkWritesTheValueOfItsIndex) {
  FieldScene* field = SceneField(scene_);
  const auto flag = [this](int32_t n) { return static_cast<uint32_t>(Game()->gameFlags[n]); };
  const struct {
    int32_t index;
    Arg value;
    uint32_t start9850;  // the packed word before the command
    std::function<bool()> check;
  } cases[] = {
      {10, 3, 0, [&] { return flag(504) == 1; }},
      {10, 7, 0, [&] { return flag(504) == 2; }},
      {10, 1, 0, [&] { return flag(504) == 4; }},
      {10, 2.0, 0, [&] { return flag(504) == 0; }},
      // A float is compared exactly: 1.6 is no 2.
      {10, 1.6, 0, [&] { return flag(504) == 2; }},
      {47, 12, 0xEu, [&] { return flag(9850) == 0x81u; }},
      {47, -3, 0xF0u, [&] { return flag(9850) == 0x1u; }},
      {47, INT_MIN, 0xF0u, [&] { return flag(9850) == 0x1u; }},
      {49, 5, 0, [&] { return flag(9850) == 0x44000u; }},
      {48, 0, 0xF0000u, [&] { return flag(9850) == 0x88000u; }},
      {51, 3, 0x70000000u, [&] { return flag(9850) == 0x41000000u; }},
      {52, 9, 0x02000000u, [&] { return flag(9850) == 0x41000000u; }},
      {52, 0, 0, [&] { return flag(9850) == 0; }},
      {45, 250, 0, [&] { return scene_->scriptWork.factorA == 2.0f; }},
      {45, 50, 0, [&] { return scene_->scriptWork.factorA == 0.5f; }},
      {46, -10, 0, [&] { return field->frame.workValue == 0.0f; }},
      {46, 150, 0, [&] { return field->frame.workValue == 1.0f; }},
      {11, 0x103, 0, [&] { return scene_->musicDuck == 3; }},
      {13, 2, 0, [&] { return GetGameArea().roaming.suspend == 1; }},
      {69, 1, 0, [&] { return GetGameArea().roaming.skipWait == 1; }},
      {66, 0.25, 0, [&] { return field->secondLightColour[1] == 0.25f; }},
      {68, 7, 0, [&] { return scene_->scriptWork.switchC == 1; }},
      {72, 1, 0, [&] { return scene_->stopMode == 2; }},
      {72, 3, 0, [&] { return scene_->stopMode == 1; }},
      {80, 1234.5, 0, [&] { return scene_->save.totalPlayTime == 1234.5; }},
      {85, 2.5, 0, [&] { return scene_->scriptWork.counters[4] == 2.5; }},
      {60, 12, 0, [&] { return field->areaId == 12 && field->sealId == -1; }},
      // Money goes through the money rule: floor 0, even from the lowest integer.
      {0, 250, 0, [&] { return scene_->save.money == 250u; }},
      {0, INT_MIN, 0, [&] { return scene_->save.money == 0u; }},
  };
  for (const auto& c : cases) {
    Game()->gameFlags[9850] = static_cast<int32_t>(c.start9850);
    scene_->save.money = 1000;
    EXPECT_EQ(Run(kSetWork, {c.index, c.value}), 1);
    EXPECT_TRUE(c.check()) << "index " << c.index << " value " << (c.value.kind == Arg::kFloat ? c.value.f : c.value.i)
                           << " flag 9850 " << std::hex << flag(9850);
  }
  // An index without a value changes nothing.
  Game()->gameFlags[9850] = 0;
  Run(kSetWork, {53, 9});
  EXPECT_EQ(flag(9850), 0u);
}

// Outside a scene the scene's values are left alone; the flag values are still written.
TEST_F(FlagCommandTest, SetWorkWithoutASceneWritesOnlyTheFlags) {
  Game()->scene = nullptr;
  for (int32_t index : {0, 11, 45, 46, 47, 60, 65, 68, 72, 80, 81, 10}) EXPECT_EQ(Run(kSetWork, {index, 3}), 1) << index;
  EXPECT_EQ(Game()->gameFlags[504], 1);
  EXPECT_EQ(Game()->gameFlags[9850], 0x21);
  EXPECT_EQ(scene_->musicDuck, 0);
  EXPECT_EQ(scene_->scriptWork.factorA, 0.0f);
  EXPECT_EQ(scene_->save.totalPlayTime, 0.0);
}

TEST_F(FlagCommandTest, TheSecondPackedWordTakesItsOwnFields) {
  const struct {
    int32_t index, value;
    uint32_t before, after;
  } cases[] = {
      {54, 1, 0x00F00000u, 0x00410000u}, {55, 3, 0x00030000u, 0x00210000u},
      {57, 0, 0x00000F70u, 0x00000400u}, {58, 99, 0u, 0x00000400u},
  };
  for (const auto& c : cases) {
    Game()->gameFlags[9851] = static_cast<int32_t>(c.before);
    Run(kSetWork, {c.index, c.value});
    EXPECT_EQ(static_cast<uint32_t>(Game()->gameFlags[9851]), c.after) << c.index;
  }
}

TEST_F(FlagCommandTest, SwitchWordsAreSetClearedAndRebuiltFromLetters) {
  CCharMgr* npc = Place("NPC", 2);
  npc->m_flags = 0xFFFFFFFFu;
  Run(kSetChrInfoFlagStr, {"NPC", "AT"});
  EXPECT_EQ(npc->m_flags, 0x8400u);
  Run(kSetChrInfoFlag, {"NPC", 0x20005});
  EXPECT_EQ(npc->m_flags, 0x28405u);
  Run(kResetChrInfoFlag, {"NPC", 0x8001});
  EXPECT_EQ(npc->m_flags, 0x20404u);
  // A missing character: nothing, and the command still finishes.
  EXPECT_EQ(Run(kSetChrInfoFlag, {"NOBODY", 1}), 1);
}

// Hiding the first player inside a "Present_" function hides the leader as well.
TEST_F(FlagCommandTest, HidingThePlayerInAPresentFunctionHidesTheLeader) {
  CCharMgr* first = Place("P1", 1);
  CCharMgr* leader = Place("LEAD", 1);
  Game()->objects->partySlots[0].character = first;
  scene_->save.partyOrder.member[0] = 0;
  Game()->objects->leader = leader;
  const struct {
    const char* function;
    const char* text;
    int32_t bits;
    uint32_t leaderFlags;
  } cases[] = {{"Present_01", "PLAYER1", 4, 4}, {"Present", "PLAYER1", 4, 0}, {"Present_01", "P1", 4, 0},
               {"Present_01", "PLAYER1", 5, 0}, {"ev_Present_01", "PLAYER1", 4, 0}};
  for (const auto& c : cases) {
    first->m_flags = leader->m_flags = 0;
    Run(kSetChrInfoFlag, {c.text, c.bits}, c.function);
    EXPECT_EQ(first->m_flags, static_cast<uint32_t>(c.bits)) << c.function << " " << c.text;
    EXPECT_EQ(leader->m_flags, c.leaderFlags) << c.function << " " << c.text << " " << c.bits;
  }
}

TEST_F(FlagCommandTest, SetChrWorkWritesTheCharacterOrTheNamedMembersRecords) {
  CCharMgr* npc = Place("NPC", 2);
  Run(kSetChrWork, {"NPC", 50, 7});
  EXPECT_EQ(WorkInt(npc, 50), 7);
  // No such object, index 9: every party slot of that name keeps the value less one.
  std::snprintf(Game()->objects->partySlots[3].name, 32, "GUEST");
  std::snprintf(Game()->objects->partySlots[11].name, 32, "GUEST");
  std::snprintf(Game()->objects->partySlots[4].name, 32, "OTHER");
  scene_->save.members[4].orderWord = 9;
  Run(kSetChrWork, {"GUEST", 9, 3});
  EXPECT_EQ(scene_->save.members[3].orderWord, 2);
  EXPECT_EQ(scene_->save.members[11].orderWord, 2);
  EXPECT_EQ(scene_->save.members[4].orderWord, 9);
  // Another index reaches no record.
  Run(kSetChrWork, {"GUEST", 8, 6});
  EXPECT_EQ(scene_->save.members[3].orderWord, 2);
}

class SubPartChr : public CCharMgr {
 public:
  int32_t IsSubPart() override { return 1; }
};

TEST_F(FlagCommandTest, SetChrWorkGroupWritesEveryCharacterOfTheKinds) {
  CCharMgr* party = Place("A", 1);
  CCharMgr* npc = Place("B", 2);
  CCharMgr* monster = Place("C", 4);
  CCharMgr* object = Place("D", 8);
  CCharMgr* part = Place("E", 4, new SubPartChr());
  Run(kSetChrWorkGroup, {0xD, 47, 5});  // party characters and monsters; 8 is no group kind
  EXPECT_EQ(WorkInt(party, 47), 5);
  EXPECT_EQ(WorkInt(npc, 47), 0);
  EXPECT_EQ(WorkInt(monster, 47), 5);
  EXPECT_EQ(WorkInt(object, 47), 0);
  EXPECT_EQ(WorkInt(part, 47), 0);
}

TEST_F(FlagCommandTest, CheckChrIt3NameComparesTheModelNameIntoATemporaryValue) {
  CCharMgr* npc = Place("NPC", 2);
  CCharMgr* bare = Place("BARE", 2);
  npc->m_model = new CNode();
  npc->m_model->Init();
  std::snprintf(npc->m_model->m_name, sizeof npc->m_model->m_name, "npc_a01");
  const struct {
    const char* chr;
    int32_t index;
    const char* name;
    int32_t expected;
  } cases[] = {{"NPC", 46, "npc_a01", 1}, {"NPC", 61, "NPC_A01", 0}, {"NPC", 50, "npc_a0", 0}, {"BARE", 46, "", 0}};
  for (const auto& c : cases) {
    CCharMgr* chr = std::string(c.chr) == "NPC" ? npc : bare;
    ScriptValue seed{};
    seed.i = 9;
    chr->SetChrWork(&seed, c.index);
    Run(kCheckChrIt3Name, {c.index, c.chr, c.name});
    EXPECT_EQ(WorkInt(chr, c.index), c.expected) << c.chr << " " << c.index << " " << c.name;
  }
  // Outside the temporary values: logged, nothing written.
  ScriptValue seed{};
  seed.i = 9;
  npc->SetChrWork(&seed, 45);
  const std::string log = CaptureStdout([&] { Run(kCheckChrIt3Name, {45, "NPC", "npc_a01"}); });
  EXPECT_NE(log.find("CheckChrIt3Name is CWK_TEMP_ only."), std::string::npos);
  EXPECT_EQ(WorkInt(npc, 45), 9);
  npc->m_model->Release(1);
  delete npc->m_model;
  npc->m_model = nullptr;
}

TEST_F(FlagCommandTest, RenamedCharactersAreFoundByTheirNewName) {
  CCharMgr* npc = Place("OLD", 2);
  Run(kSetChrID, {"OLD", "NEW"});
  EXPECT_EQ(ParseObjectRef(Game(), "NEW", nullptr, 0), npc);
  EXPECT_EQ(ParseObjectRef(Game(), "OLD", nullptr, 0), nullptr);
  const std::string longName(80, 'n');
  Run(kSetChrID, {"NEW", longName.c_str()});
  EXPECT_EQ(std::string(npc->m_name), longName.substr(0, 31));
  Run(kSetChrName, {longName.substr(0, 31).c_str(), longName.c_str()});
  EXPECT_EQ(std::string(npc->m_text), longName.substr(0, 63));
}

TEST_F(FlagCommandTest, SetChrAtariFlagReplacesTheFlagsOfTheOwnShapes) {
  CCharMgr* npc = Place("NPC", 2);
  CharAtariShape a{}, b{};
  a.flags = 0xF0F0u;
  b.flags = 0x1u;
  CharAtariShape* own[2] = {&a, &b};
  npc->m_ownShapes = own;
  npc->m_ownShapeCount = 2;
  Run(kSetChrAtariFlag, {"NPC", 0x2800});
  EXPECT_EQ(a.flags, 0x2800u);
  EXPECT_EQ(b.flags, 0x2800u);
  npc->m_ownShapes = nullptr;
  npc->m_ownShapeCount = 0;
}

}  // namespace
