// The animation, face and head commands run directly on characters bound to a hand-made
// motion set (motions with their priorities), so the real motion requests and sets decide.
#include "field/anim_commands.h"

#include <gtest/gtest.h>

#include "command_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/save_members.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "model/material.h"
#include "model/node.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "table/object_set.h"

namespace anim_commands_test {
namespace {

constexpr uint16_t kChangeAnimation = 0x8006, kResetMotion = 0x807E, kChangeFace = 0x8066, kHeadYes = 0x8067,
                   kHeadNo = 0x8068, kWaitAnimation = 0x80EE, kChangeSubAnimation = 0x8120,
                   kSubAnimationMode = 0x8121, kWaitAniProcess = 0x8124, kSetMotSpd = 0x813E,
                   kWaitAnimation2 = 0x8144, kSetCancelAnimationLerp = 0x822C;
constexpr int32_t kRow = 1;

using script_args::Arg;

// The motions of the row, by index, with their priorities.
enum Motion { kWait, kRun, kTalk, kAttack, kDisarm, kMotionCount };
const char* const kNames[kMotionCount] = {"ANI_WAIT", "ANI_RUN", "ANI_TALK", "ANI_ATTACK", "ANI_DISARM"};
const int32_t kPriorities[kMotionCount] = {1, 1, 0, 5, 1};

// A character with a level record: the groups pass over characters without HP.
class LivingChr : public CCharMgr {
 public:
  LevelStatus level{};
  LevelStatus* LevelRecord() override { return &level; }
};

struct Outcome {
  int32_t done, cont;
};

class AnimCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(commandScene_.Open(Game()));
    scene_ = commandScene_.scene;
    ObjectSetRow& row = Game()->objectSets->rows[kRow];
    std::strcpy(row.name, "anim");
    for (int32_t i = 0; i < kMotionCount; ++i) {
      std::strcpy(entries_[i].name, kNames[i]);
      entries_[i].nameSum = NameSum(kNames[i]);
      entries_[i].priority = kPriorities[i];
    }
    row.animations = entries_;
    row.animationCount = kMotionCount;
    InstallAnimCommands(table_);
  }
  void TearDown() override {
    ReleaseAllArrangeObjects();
    ObjectSetRow& row = Game()->objectSets->rows[kRow];
    row.animations = nullptr;
    row.animationCount = 0;
    std::memset(row.name, 0, sizeof row.name);
    commandScene_.Close();
  }

  GameContext* Game() { return world_.game; }

  // A character on the row, both main records playing `motion`.
  CCharMgr* Place(const char* name, Motion motion = kWait) {
    auto* c = new LivingChr();
    c->level.hp = 10.0f;
    AddArrangeObject(c);
    std::snprintf(c->m_name, sizeof c->m_name, "%s", name);
    c->m_kind = 2;
    c->m_registered = 1;
    c->m_objSetIndex = kRow;
    c->m_motionIndex.wait = kWait;
    EXPECT_EQ(c->SetMainMotion(motion, -1, 1), 1);
    return c;
  }

  Outcome Run(uint16_t opcode, const std::vector<Arg>& given, ScriptRunState* run) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptFuncContext context{};
    int32_t done = 0;
    run->cont = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, run, nullptr, args, nullptr), next);
    return {done, run->cont};
  }
  // A statement that finishes at once and lets the thread go on.
  void RunFinished(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptRunState run{};
    const Outcome o = Run(opcode, given, &run);
    EXPECT_EQ(o.done, 1);
    EXPECT_EQ(o.cont, 1);
  }
  // One frame of a statement that may wait: the runner adds the frame step when it did.
  Outcome Frame(uint16_t opcode, const std::vector<Arg>& given, ScriptRunState* run) {
    const Outcome o = Run(opcode, given, run);
    if (!o.done) run->timer += 1.0f;
    return o;
  }

  CharaWorld world_;
  CommandScene commandScene_;
  GameScene* scene_ = nullptr;
  AnimationEntry entries_[kMotionCount] = {};
  ScriptHandler table_[kScriptCommandCount] = {};
};

// ---- ChangeAnimation -------------------------------------------------------------------------

TEST_F(AnimCommandsTest, ChangeAnimationRequestsWithTheHoldAndPriorityTestOrSetsDirectly) {
  struct Case {
    const char* what;
    Motion playing;
    const char* asked;
    int32_t direct;
    Motion after;
    bool restarted;  // the motion's script starts again
  } const cases[] = {
      {"a request of equal priority is taken", kWait, "ANI_RUN", 0, kRun, true},
      {"a request of the playing motion does not restart it", kWait, "ANI_WAIT", 0, kWait, false},
      {"the direct form restarts the playing motion", kWait, "ANI_WAIT", 1, kWait, true},
      {"a lower priority than the playing motion's is refused", kAttack, "ANI_TALK", 0, kAttack, false},
      {"the direct form takes it whatever plays", kAttack, "ANI_TALK", 1, kTalk, true},
      {"a motion the set lacks changes nothing", kWait, "ANI_SWIM", 1, kWait, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharMgr* c = Place("K", k.playing);
    for (int32_t r = 0; r < 2; ++r) c->m_anim[r].script.commandTime = 7.0f;
    RunFinished(kChangeAnimation, {"K", k.asked, -1, k.direct});
    for (int32_t r = 0; r < 2; ++r) {
      EXPECT_EQ(c->m_anim[r].currentMotion, k.after) << "record " << r;
      EXPECT_EQ(c->m_anim[r].script.commandTime, k.restarted ? 0.0f : 7.0f) << "record " << r;
    }
    ReleaseAllArrangeObjects();
  }
}

// With record 1 playing on its own, a request for both main records is refused for both when
// either refuses; one for record 0 alone leaves record 1 as it was.
TEST_F(AnimCommandsTest, ARequestOnBothMainRecordsIsRefusedWhenEitherRefuses) {
  CNode layer;
  CCharMgr* c = Place("K", kWait);
  c->m_anim[1].subMotionNode = &layer;
  ASSERT_EQ(c->SetMainMotion(kAttack, 1, 1), 1);
  RunFinished(kChangeAnimation, {"K", "ANI_RUN", -1, 0});
  EXPECT_EQ(c->m_anim[0].currentMotion, kWait);
  EXPECT_EQ(c->m_anim[1].currentMotion, kAttack);
  EXPECT_EQ(c->m_anim[0].pendingMotion, kRun) << "the refused request is still noted";
  RunFinished(kChangeAnimation, {"K", "ANI_RUN", 0, 0});
  EXPECT_EQ(c->m_anim[0].currentMotion, kRun);
  EXPECT_EQ(c->m_anim[1].currentMotion, kAttack);
  c->m_anim[1].subMotionNode = nullptr;
}

TEST_F(AnimCommandsTest, ResetMotionLowersTheWeaponOnlyFromTheBattleStanceAtModeZero) {
  struct Case {
    uint8_t stance;
    int32_t mode;
    bool hasDisarm;
    Motion after;
  } const cases[] = {{1, 0, true, kDisarm}, {1, 0, false, kWait}, {1, 1, true, kWait}, {0, 0, true, kWait}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "stance " << int{k.stance} << " mode " << k.mode << " disarm " << k.hasDisarm);
    if (!k.hasDisarm) entries_[kDisarm].name[0] = '\0';
    CCharMgr* c = Place("K", kAttack);
    c->m_battleMode = k.stance;
    RunFinished(kResetMotion, {"K", k.mode});
    EXPECT_EQ(c->m_anim[0].currentMotion, k.after);
    std::strcpy(entries_[kDisarm].name, kNames[kDisarm]);
    ReleaseAllArrangeObjects();
  }
}

TEST_F(AnimCommandsTest, ResetMotionActsOnEveryCharacterOfAGroup) {
  CCharMgr* a = Place("A", kAttack);
  CCharMgr* b = Place("B", kAttack);
  CCharMgr* monster = Place("M", kAttack);
  monster->m_kind = 4;
  CCharMgr* down = Place("D", kAttack);
  down->LevelRecord()->hp = 0.0f;
  RunFinished(kResetMotion, {"NPCALL", 1});
  EXPECT_EQ(a->m_anim[0].currentMotion, kWait);
  EXPECT_EQ(b->m_anim[0].currentMotion, kWait);
  EXPECT_EQ(monster->m_anim[0].currentMotion, kAttack);
  EXPECT_EQ(down->m_anim[0].currentMotion, kAttack) << "a character that is down is passed over";
}

// ---- Waiting for motions ---------------------------------------------------------------------

// The first run notes the watched id; the command ends in the frame after another set.
TEST_F(AnimCommandsTest, WaitAnimationEndsTheFrameAfterANewSet) {
  CCharMgr* c = Place("K", kWait);
  ScriptRunState run{};
  for (int32_t frame = 0; frame < 5; ++frame) EXPECT_EQ(Frame(kWaitAnimation, {"K", 0, 0}, &run).done, 0);
  RunFinished(kChangeAnimation, {"K", "ANI_RUN", -1, 0});
  const Outcome o = Frame(kWaitAnimation, {"K", 0, 0}, &run);
  EXPECT_EQ(o.done, 1);
  EXPECT_EQ(o.cont, 1);
  (void)c;
}

// In a paused scene the frame step is 0 and the timer stays at 0: a set made then still ends
// the wait.
TEST_F(AnimCommandsTest, WaitAnimationSeesASetMadeWhileTheTimerStands) {
  Place("K", kWait);
  ScriptRunState run{};
  EXPECT_EQ(Run(kWaitAnimation, {"K", 0, 0}, &run).done, 0);
  RunFinished(kChangeAnimation, {"K", "ANI_RUN", -1, 0});
  EXPECT_EQ(Run(kWaitAnimation, {"K", 0, 0}, &run).done, 1);
}

// which != 0 watches the last set motion, which every set writes; 0 the current one, which
// only a set with the bookkeeping flag does. Indices other than -1, 0 and 1 end at once.
TEST_F(AnimCommandsTest, WaitAnimationWatchesTheChosenRecordAndId) {
  struct Case {
    const char* what;
    int32_t index, which;
    bool layered;         // record 1 plays on its own
    int32_t setRecord;    // the record a set without bookkeeping changes
    bool ends;            // after that set
  } const cases[] = {
      {"last set id of record 0 sees a plain set", 0, 1, false, 0, true},
      {"current id of record 0 does not", 0, 0, false, 0, false},
      {"-1 watches record 0 while record 1 follows it", -1, 1, false, 0, true},
      {"-1 watches record 1 once it plays on its own", -1, 1, true, 0, false},
      {"1 watches record 1 once it plays on its own", 1, 1, true, 1, true},
      {"1 falls back to record 0 otherwise", 1, 1, false, 0, true},
  };
  CNode layer;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharMgr* c = Place("K", kWait);
    if (k.layered) c->m_anim[1].subMotionNode = &layer;
    ScriptRunState run{};
    EXPECT_EQ(Frame(kWaitAnimation, {"K", k.index, k.which}, &run).done, 0);
    ASSERT_EQ(c->SetMainMotion(kRun, k.setRecord, 0), 1);
    EXPECT_EQ(Frame(kWaitAnimation, {"K", k.index, k.which}, &run).done, k.ends ? 1 : 0);
    c->m_anim[1].subMotionNode = nullptr;
    ReleaseAllArrangeObjects();
  }
  Place("K", kWait);
  for (int32_t index : {2, -2, 9}) {
    SCOPED_TRACE(index);
    RunFinished(kWaitAnimation, {"K", index, 0});
    RunFinished(kWaitAnimation2, {"K", index, 0, "ANI_WAIT", 1});
  }
  RunFinished(kWaitAnimation, {"NOBODY", 0, 0});
  RunFinished(kWaitAnimation2, {"NOBODY", 0, 0, "ANI_WAIT", 1});
}

TEST_F(AnimCommandsTest, WaitAnimation2EndsWhenTheMotionLeavesOrBecomesTheNamedOne) {
  struct Case {
    const char* what;
    const char* named;
    int32_t mode;
    bool endsAtOnce;
  } const cases[] = {
      {"mode 1 on the motion that plays", "ANI_WAIT", 1, true},
      {"mode 1 on another motion", "ANI_RUN", 1, false},
      {"mode 0 on the motion that plays", "ANI_WAIT", 0, false},
      {"mode 0 on another motion", "ANI_RUN", 0, true},
      {"mode 0 on a motion the set lacks", "ANI_SWIM", 0, true},
      {"mode 2 never ends", "ANI_WAIT", 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Place("K", kWait);
    ScriptRunState run{};
    EXPECT_EQ(Frame(kWaitAnimation2, {"K", 0, 0, k.named, k.mode}, &run).done, k.endsAtOnce ? 1 : 0);
    ReleaseAllArrangeObjects();
  }
  // Mode 1 waits until the named motion plays.
  CCharMgr* c = Place("K", kWait);
  ScriptRunState run{};
  EXPECT_EQ(Frame(kWaitAnimation2, {"K", 0, 0, "ANI_TALK", 1}, &run).done, 0);
  ASSERT_EQ(c->SetMainMotion(kTalk, -1, 1), 1);
  EXPECT_EQ(Frame(kWaitAnimation2, {"K", 0, 0, "ANI_TALK", 1}, &run).done, 1);
}

// ---- Sub records and speed ---------------------------------------------------------------------

TEST_F(AnimCommandsTest, SubAnimationCommandsActOnOneSubRecordAndIgnoreOtherIndices) {
  CCharMgr* c = Place("K", kWait);
  RunFinished(kChangeSubAnimation, {"K", 3, "ANI_ATTACK", 0});
  EXPECT_EQ(c->m_anim[kAnimMainSlots + 3].currentMotion, kAttack);
  RunFinished(kChangeSubAnimation, {"K", 3, "ANI_TALK", 0});
  EXPECT_EQ(c->m_anim[kAnimMainSlots + 3].currentMotion, kAttack) << "refused by priority";
  RunFinished(kChangeSubAnimation, {"K", 3, "ANI_TALK", 1});
  EXPECT_EQ(c->m_anim[kAnimMainSlots + 3].currentMotion, kTalk);
  EXPECT_EQ(c->m_anim[0].currentMotion, kWait);
  RunFinished(kSubAnimationMode, {"K", 7, 2});
  EXPECT_EQ(c->m_anim[kAnimMainSlots + 7].subMode, 2);

  std::vector<int32_t> before;
  for (const AnimSlot& s : c->m_anim) before.push_back(s.startedMotion * 100 + s.subMode);
  for (int32_t index : {8, -1, 100}) {
    SCOPED_TRACE(index);
    RunFinished(kChangeSubAnimation, {"K", index, "ANI_RUN", 1});
    RunFinished(kSubAnimationMode, {"K", index, 4});
  }
  for (int32_t r = 0; r < kAnimSlotCount; ++r)
    EXPECT_EQ(c->m_anim[r].startedMotion * 100 + c->m_anim[r].subMode, before[r]) << "record " << r;
}

TEST_F(AnimCommandsTest, SetMotSpdSetsBothMainRecordsASubRecordOrNothing) {
  struct Case {
    int32_t index;
    std::vector<int32_t> changed;  // records at the new speed
  } const cases[] = {{-1, {0, 1}}, {-7, {0, 1}}, {0, {2}}, {7, {9}}, {8, {}}, {99, {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.index);
    CCharMgr* c = Place("K", kWait);
    for (AnimSlot& s : c->m_anim) s.speed = 1.0f;
    RunFinished(kSetMotSpd, {"K", k.index, 0.25});
    for (int32_t r = 0; r < kAnimSlotCount; ++r) {
      const bool changed = std::find(k.changed.begin(), k.changed.end(), r) != k.changed.end();
      EXPECT_EQ(c->m_anim[r].speed, changed ? 0.25f : 1.0f) << "record " << r;
    }
    ReleaseAllArrangeObjects();
  }
}

TEST_F(AnimCommandsTest, FlagsOfTheProcessAndTheBlendAreSet) {
  CCharMgr* c = Place("K", kWait);
  RunFinished(kWaitAniProcess, {"K"});
  EXPECT_EQ(c->m_work.animWait, 1);
  for (AnimSlot& s : c->m_anim) s.noBlend = 0;
  RunFinished(kSetCancelAnimationLerp, {"K"});
  for (const AnimSlot& s : c->m_anim) EXPECT_EQ(s.noBlend, 1);
}

// ---- Face and head -------------------------------------------------------------------------------

// The face texture is found by the file's base name among the loaded textures; its slot goes
// into the node's draw packs of the named material, and the face override is set.
TEST_F(AnimCommandsTest, ChangeFacePutsTheLoadedTexturesSlotIntoTheNode) {
  CTexMgr textures;
  std::strcpy(textures.names[7], "face_b");
  textures.hashes[7] = TexNameHash("face_b");
  Game()->textures = &textures;

  CNode* model = new CNode();
  CNode* head = model->AddChild("Head_01");
  ModelMaterial materials[1];
  materials[0].Init();
  std::snprintf(materials[0].name, kMaterialNameBytes, "eye");
  head->m_material = materials;
  head->m_materialcount = 1;
  VPackTexEntry entries[1] = {};
  VPackDrawPack packs[1];
  packs[0].material = 0;
  packs[0].texcount = 1;
  packs[0].textures = entries;
  VPackSet set;
  set.m_drawpacks = packs;
  set.m_drawpackcount = 1;
  head->m_vpackset = &set;

  CCharMgr* c = Place("K", kWait);
  c->m_model = model;
  struct Case {
    const char* what;
    const char* node;
    const char* file;
    int32_t slot, lock;
  } const cases[] = {
      {"a texture not loaded changes nothing", "Head_01", "chr/face_c.dds", -1, 0},
      {"the base name finds the slot", "Head_01", "chr/pc01/Face_B.dds", 7, 1},
      {"a prefix names the node", "@Head", "face_b.dds", 7, 1},
      {"a node the model lacks changes nothing", "Hand", "face_b.dds", -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    entries[0].slot = -1;
    c->m_faceLock = 0;
    RunFinished(kChangeFace, {"K", k.node, "eye", k.file});
    EXPECT_EQ(entries[0].slot, k.slot);
    EXPECT_EQ(c->m_faceLock, k.lock);
  }
  // An empty reference finds an unnamed character; its face override goes off.
  CCharMgr* unnamed = Place("");
  unnamed->m_faceLock = 1;
  entries[0].slot = -1;
  RunFinished(kChangeFace, {"", "Head_01", "eye", "face_b.dds"});
  EXPECT_EQ(unnamed->m_faceLock, 0);
  EXPECT_EQ(entries[0].slot, -1) << "no texture is put in";
  c->m_model = nullptr;
  head->m_vpackset = nullptr;
  head->m_material = nullptr;
  head->m_materialcount = 0;
  model->Release(0);
  delete model;
  Game()->textures = nullptr;
}

TEST_F(AnimCommandsTest, HeadYesAndHeadNoStartANodOrAShake) {
  CCharMgr* c = Place("K", kWait);
  c->m_nodTime = 5.0f;
  RunFinished(kHeadYes, {"K", 3, 20});
  EXPECT_EQ(c->m_nodCount, 3);
  EXPECT_EQ(c->m_nodLength, 20);
  EXPECT_EQ(c->m_nodShake, 0);
  EXPECT_EQ(c->m_nodTime, 0.0f);
  RunFinished(kHeadNo, {"K", 2, 10});
  EXPECT_EQ(c->m_nodCount, 2);
  EXPECT_EQ(c->m_nodLength, 10);
  EXPECT_EQ(c->m_nodShake, 1);
}

// A reference that finds no character leaves every command finished without effect.
TEST_F(AnimCommandsTest, CommandsOnAMissingCharacterFinishAtOnce) {
  for (uint16_t op : {kChangeAnimation, kResetMotion, kChangeSubAnimation, kSubAnimationMode, kWaitAniProcess,
                      kSetMotSpd, kSetCancelAnimationLerp, kChangeFace, kHeadYes, kHeadNo}) {
    SCOPED_TRACE(op);
    RunFinished(op, {"NOBODY", 0, "ANI_WAIT", 1});
  }
}

}  // namespace
}  // namespace anim_commands_test
