// A character's model set-up on code-built trees: named nodes and their fall-backs, the
// display flag letters, slot and sub-motion bindings, swing chains and the object-set choice.
#include "chara/char_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/chara_install.h"
#include "chara/char_flags.h"
#include "game/char_icon.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "support/chara_world.h"
#include "support/object_set_fixture.h"
#include "table/object_set.h"

namespace {

// A character whose model is a code-built tree: root > Bone_hip > (Bone_head > mesh_eyes,
// hair1 > hair2 > hair3), Null_piyo.
struct ModelChar {
  CharaWorld world;
  CCharMgr c;
  ObjectSetRow* row;
  CNode* hip;
  CNode* head;
  CNode* eyes;
  CNode* hair[3];
  CNode* piyo;
  ModelChar() {
    c.m_model = new CNode();
    c.m_model->Init();
    std::strcpy(c.m_model->m_name, "root");
    hip = c.m_model->AddChild("Bone_hip");
    head = hip->AddChild("Bone_head");
    eyes = head->AddChild("mesh_eyes");
    hair[0] = hip->AddChild("hair1");
    hair[1] = hair[0]->AddChild("hair2");
    hair[2] = hair[1]->AddChild("hair3");
    piyo = c.m_model->AddChild("Null_piyo");
    row = &world.game->objectSets->rows[3];
    std::strcpy(row->name, "chr");
    c.m_objSetIndex = 3;
  }
  ~ModelChar() {
    c.ReleaseModel();
    std::memset(static_cast<void*>(row), 0, sizeof *row);
  }
};

}  // namespace

TEST(CharModel, NamedNodesUseTheRowThenTheFallbacks) {
  ModelChar m;
  FindNamedNodes(&m.c);
  EXPECT_EQ(m.c.m_headNode, m.head);
  EXPECT_EQ(m.c.m_eyeNode, m.eyes);
  EXPECT_EQ(m.c.m_stunNode, m.piyo);
  EXPECT_EQ(m.c.m_conditionNode, m.c.m_model);    // no "Null_condtion": the root
  EXPECT_EQ(m.c.m_upperBodyNode, m.c.m_model);    // no "Bone_upperbody" or "Null_all"
  EXPECT_EQ(m.c.m_emotionNode, nullptr);
  EXPECT_EQ(m.c.m_extraNodeC, m.c.m_model);
  EXPECT_TRUE(m.c.m_headNode->m_flags & 0x10000);  // kept in the matrix lists

  // A row name "@Bone" finds the first node whose name begins with Bone.
  std::strcpy(m.row->headNode, "@Bone");
  std::strcpy(m.row->piyoNode, "hair2");
  FindNamedNodes(&m.c);
  EXPECT_EQ(m.c.m_headNode, m.hip);
  EXPECT_EQ(m.c.m_stunNode, m.hair[1]);

  // Without Bone_head and Null_head the head is the root.
  std::strcpy(m.row->headNode, "");
  std::strcpy(m.head->m_name, "skull");
  FindNamedNodes(&m.c);
  EXPECT_EQ(m.c.m_headNode, m.c.m_model);
}

void At(CNode* n, float x, float y, float z) {
  n->m_worldmatrix.m[12] = x, n->m_worldmatrix.m[13] = y, n->m_worldmatrix.m[14] = z;
}

// The installed anchor places a marker at the first point the character has, plus its offset:
// the emotion node, the dizzy node's icon point, the head raised by 0.2, the position raised by 2
// (option D: half a unit before it and 0.5 up).
TEST(CharModel, EmotionMarkersSitAtTheCharactersEmotionPointPlusTheirOffset) {
  ModelChar m;
  CharIconHooksInstall();
  m.c.m_pos = Vec4{10.0f, 20.0f, 30.0f, 1.0f};
  m.c.m_yaw = 0.0f;
  At(m.head, 1.0f, 2.0f, 3.0f);
  At(m.piyo, 4.0f, 5.0f, 6.0f);
  At(m.c.m_model->AddChild("Null_Emotion"), 7.0f, 8.0f, 9.0f);
  FindNamedNodes(&m.c);
  ASSERT_NE(m.c.m_emotionNode, nullptr);
  struct Case {
    const char* what;
    void (*change)(CCharMgr* c);
    float expected[3];
  } const cases[] = {
      {"emotion node", [](CCharMgr*) {}, {7.0f, 8.0f, 9.0f}},
      {"dizzy node", [](CCharMgr* c) { c->m_emotionNode = nullptr; }, {4.0f, 5.0f, 6.0f}},
      {"head", [](CCharMgr* c) { c->m_stunNode = nullptr; }, {1.0f, 2.0f, 3.2f}},
      {"position", [](CCharMgr* c) { c->m_headNode = nullptr; }, {10.0f, 20.0f, 32.0f}},
      {"option D", [](CCharMgr* c) { c->m_flags = kCharFlagOptionD; }, {10.0f, 20.5f, 30.5f}},
  };
  auto pool = std::make_unique<CharIconPool>();
  const float eye[3] = {0.0f, 0.0f, 0.0f}, along[3] = {1.0f, 0.0f, 0.0f};
  for (const Case& k : cases) {
    k.change(&m.c);
    CharIconClearAll(pool.get());
    CharIcon* icon = CharIconAdd(pool.get(), &m.c, 24, 0.25f, -0.5f, 1.0f, 0.0f, 0, false, true, false, false, false);
    ASSERT_NE(icon, nullptr);
    CharIconUpdate(pool.get(), 1.0f, eye, along, nullptr, 1.0f);
    EXPECT_NEAR(icon->matrix.m[12], k.expected[0] + 0.25f, 1e-5f) << k.what;
    EXPECT_NEAR(icon->matrix.m[13], k.expected[1], 1e-5f) << k.what;
    EXPECT_NEAR(icon->matrix.m[14], k.expected[2] - 0.5f, 1e-5f) << k.what;
  }
  CharIconClearAll(pool.get());
  GetCharIconHooks() = CharIconHooks{};
}

TEST(CharModel, ACharacterWithoutARowIsSetUpWithNoNames) {
  ModelChar m;
  std::strcpy(m.row->headNode, "hair3");
  std::strcpy(m.row->setInfo, "SF");
  m.c.m_objSetIndex = -1;
  m.c.m_objFlags = 0xFFFF;
  FindNamedNodes(&m.c);
  ParseObjSetFlags(&m.c);
  SetupSwingNodes(&m.c);
  EXPECT_EQ(m.c.m_headNode, m.head);  // the row's name is not used
  EXPECT_EQ(m.c.m_objFlags, 0u);
  EXPECT_EQ(m.c.m_flags & kCharFlagKnockImmune, 0u);
  // An index outside the table reads no row either.
  m.c.m_objSetIndex = 500;
  EXPECT_EQ(CharObjectSetRow(&m.c), nullptr);
  FindNamedNodes(&m.c);
  EXPECT_EQ(m.c.m_headNode, m.head);
}

TEST(CharModel, FlagLettersSetTheirBits) {
  struct Case {
    const char* text;
    uint32_t objFlags, objFlags2, flags;
  } const cases[] = {
      {"S", 0x1, 0, 0},   {"P", 0x2, 0, 0},    {"N", 0x8, 0, 0},   {"G", 0x10, 0, 0}, {"U", 0x20, 0, 0},
      {"L", 0x40, 0, 0},  {"R", 0x100, 0, 0},  {"F", 0x80, 0, 0x1}, {"X", 0, 0x2, 0},  {"Z", 0, 0x1, 0},
      {"QSs!", 0x1, 0, 0}, {"", 0, 0, 0},
  };
  for (const Case& k : cases) {
    ModelChar m;
    std::strcpy(m.row->setInfo, k.text);
    m.c.m_objFlags = 0x8000;  // cleared first
    ParseObjSetFlags(&m.c);
    EXPECT_EQ(m.c.m_objFlags, k.objFlags) << k.text;
    EXPECT_EQ(m.c.m_objFlags2, k.objFlags2) << k.text;
    EXPECT_EQ(m.c.m_flags & kCharFlagKnockImmune, k.flags) << k.text;
  }
  // The second word is not cleared by a later parse.
  ModelChar m;
  std::strcpy(m.row->setInfo, "X");
  ParseObjSetFlags(&m.c);
  std::strcpy(m.row->setInfo, "Z");
  ParseObjSetFlags(&m.c);
  EXPECT_EQ(m.c.m_objFlags2, static_cast<uint32_t>(kCharObjFlag2LetterZ | kCharObjFlag2LetterX));
}

TEST(CharModel, SlotsBindToNodesByName) {
  ModelChar m;
  AttachSlotNode(&m.c, "@hair", 5);
  EXPECT_EQ(m.c.m_anim[5].subMotionNode, m.hair[0]);
  EXPECT_EQ(m.c.m_slotBind[5].depth, 2);
  EXPECT_EQ(m.c.m_slotBind[5].type, 1);
  EXPECT_EQ(m.c.m_slotBind[5].linked, m.hair[0]);
  AttachSlotNode(&m.c, "nothing", 5);
  EXPECT_EQ(m.c.m_anim[5].subMotionNode, nullptr);
  EXPECT_EQ(m.c.m_slotBind[5].depth, 0);
  AttachSlotNode(&m.c, "Bone_head", kAnimSlotCount);  // no such slot: nothing happens
}

TEST(CharModel, SubMotionsBindClearAndKeepAnIdenticalBinding) {
  ModelChar m;
  SetSubMotion(&m.c, "hair2", 1, 2);
  AnimSlot& slot = m.c.m_anim[3];
  CCharMgr::SlotBinding& bind = m.c.m_slotBind[3];
  EXPECT_EQ(slot.subMotionNode, m.hair[1]);
  EXPECT_EQ(bind.type, 2);
  EXPECT_EQ(bind.link, 2);
  EXPECT_EQ(bind.depth, 3);

  // The same node and type again changes nothing, not even what the slot plays.
  slot.currentMotion = 7;
  m.hair[1]->m_blendmode = 5;
  SetSubMotion(&m.c, "hair2", 1, 2);
  EXPECT_EQ(slot.currentMotion, 7);
  EXPECT_EQ(m.hair[1]->m_blendmode, 5);

  // Another type resets the slot and zeroes the old node's blend word.
  SetSubMotion(&m.c, "hair2", 1, 1);
  EXPECT_EQ(slot.currentMotion, -1);
  EXPECT_EQ(slot.set.speedGain, 99999.0f);
  EXPECT_EQ(m.hair[1]->m_blendmode, 0);
  EXPECT_EQ(bind.type, 1);
  EXPECT_EQ(bind.link, 1);

  // An empty name clears it: type 3 only when 3 was asked.
  SetSubMotion(&m.c, "", 1, 3);
  EXPECT_EQ(slot.subMotionNode, nullptr);
  EXPECT_EQ(bind.type, 3);
  SetSubMotion(&m.c, "missing", 1, 2);
  EXPECT_EQ(slot.subMotionNode, nullptr);
  EXPECT_EQ(bind.type, 0);
  // Every sub slot 0-7 binds its animation slot 2-9; 8 is outside.
  SetSubMotion(&m.c, "hair1", 7, 1);
  EXPECT_EQ(m.c.m_anim[9].subMotionNode, m.hair[0]);
  SetSubMotion(&m.c, "hair1", 8, 1);
  SetSubMotion(&m.c, "hair1", -1, 1);
  EXPECT_EQ(m.c.m_anim[0].subMotionNode, nullptr);
}

TEST(CharModel, SwingNodesFromTheRowFormChains) {
  ModelChar m;
  SIKSet sets[4] = {};
  auto set = [&](int32_t i, const char* name, int32_t type) {
    std::strcpy(sets[i].name, name);
    sets[i].type = type;
    sets[i].reverb = 0.1f;
    sets[i].remainPower = 0.2f;
    sets[i].continuePower = 0.4f;
    sets[i].limitRotOneTime = 0.5f;
    sets[i].gravityPower = 0.6f;
  };
  set(0, "hair1", 0x1);
  set(1, "hair2", 0x1 | 0x100);
  set(2, "hair3", 0x1);      // kind A needs children: skipped
  set(3, "Bone_head", 0x4);
  sets[3].limitOn[1] = 1;
  sets[3].limit[1][0] = -0.5f;
  sets[3].limit[1][1] = 0.25f;
  m.row->ikSets = sets;
  m.row->ikSetCount = 4;
  SetupSwingNodes(&m.c);
  ASSERT_NE(m.hair[0]->m_swing, nullptr);
  ASSERT_NE(m.hair[1]->m_swing, nullptr);
  EXPECT_EQ(m.hair[2]->m_swing, nullptr);
  EXPECT_EQ(m.hair[1]->m_swing->chainRoot, m.hair[0]);
  EXPECT_EQ(m.hair[0]->m_swing->chainRoot, m.hair[0]);
  EXPECT_TRUE(m.hair[1]->m_flags & 0x2000000);
  EXPECT_FLOAT_EQ(m.hair[1]->m_swing->damping, (1.0f - 0.4f) * 0.5f + 0.4f);
  EXPECT_FLOAT_EQ(m.hair[0]->m_swing->damping, 0.4f);
  EXPECT_FLOAT_EQ(m.hair[0]->m_swing->minAngle.x, -6.283185f);
  ASSERT_NE(m.head->m_swing, nullptr);
  EXPECT_TRUE(m.head->m_flags & 0x2000);
  EXPECT_FLOAT_EQ(m.head->m_swing->minAngle.y, -0.5f);
  EXPECT_FLOAT_EQ(m.head->m_swing->maxAngle.y, 0.25f);

  // The remove bit takes the record and the swing flags away.
  set(0, "hair2", 0x10000000);
  m.row->ikSetCount = 1;
  SetupSwingNodes(&m.c);
  EXPECT_EQ(m.hair[1]->m_swing, nullptr);
  EXPECT_EQ(m.hair[1]->m_flags & 0x1000u, 0u);
  m.row->ikSets = nullptr;
  m.row->ikSetCount = 0;
}

namespace {

// The standard motion indices: zero when marked, each -1 after a refresh or a clear (the fake
// rows name no motion).
void MarkMotionIds(CCharMgr* c) { std::memset(&c->m_motionIndex, 0, sizeof c->m_motionIndex); }
bool MotionIdsRefreshed(const CCharMgr* c) { return c->m_motionIndex.run == -1 && c->m_motionIndex.dead == -1; }

}  // namespace

TEST(CharModel, ObjectSetsAreChosenByNameAndVariant) {
  CharaWorld world;
  ObjectSetFixture sets(world.game);
  const int32_t bad = sets.Empty("bad");
  const int32_t chr = sets.Reader("chr", {"walk", "run", "0123456789abcde"});
  ASSERT_GE(bad, 0);
  ASSERT_GE(chr, 0);
  CCharMgr c;
  MarkMotionIds(&c);

  EXPECT_EQ(SetObjectSet(&c, "chr:walk"), 1);
  EXPECT_EQ(c.m_objSetSub, chr);
  const int32_t walk = sets.Row("chr", "walk");
  ASSERT_GE(walk, 0);
  EXPECT_EQ(c.m_objSetIndex, walk);
  EXPECT_EQ(sets.RowAt(walk)->hasModel, 1);  // built whole
  EXPECT_TRUE(MotionIdsRefreshed(&c));

  ParseCharOptions(&c, "L");
  EXPECT_TRUE(c.m_flags & kCharFlagObjSetMode);
  EXPECT_EQ(SetObjectSet(&c, "chr:run"), 1);
  const int32_t run = sets.Row("chr", "run");
  ASSERT_GE(run, 0);
  EXPECT_EQ(c.m_objSetIndex, run);
  EXPECT_EQ(sets.RowAt(run)->hasModel, 0);  // built without its files

  struct Case {
    const char* text;
    int32_t result, index, sub;
  } const cases[] = {
      {"-", 1, -1, -1},
      {nullptr, 1, -1, -1},
      {"chr", 0, -1, -1},                                  // no colon: no set name
      {"other:a", 0, -1, -1},                              // no such set
      {"bad:a", 0, -1, bad},                               // the row could not be built
      {"0123456789012345678901234567890123:a", 0, 7, 7},   // set name over 31: refused, unchanged
      {"chr:0123456789abcdef", 0, 7, 7},                   // variant over 15: refused, unchanged
  };
  int32_t cleared = 0;
  for (const Case& k : cases) {
    c.m_objSetIndex = c.m_objSetSub = 7;
    MarkMotionIds(&c);
    EXPECT_EQ(SetObjectSet(&c, k.text), k.result) << (k.text ? k.text : "null");
    EXPECT_EQ(c.m_objSetIndex, k.index) << (k.text ? k.text : "null");
    EXPECT_EQ(c.m_objSetSub, k.sub) << (k.text ? k.text : "null");
    // Each failed look-up or build clears the motion ids; a built row names them afresh.
    if (k.result == 0 && k.index != 7) {
      ++cleared;
      EXPECT_TRUE(MotionIdsRefreshed(&c)) << k.text;
    }
  }
  EXPECT_EQ(cleared, 3);

  // 15 characters fit.
  EXPECT_EQ(SetObjectSet(&c, "chr:0123456789abcde"), 1);
  EXPECT_GE(c.m_objSetIndex, 0);
  EXPECT_EQ(c.m_objSetIndex, sets.Row("chr", "0123456789abcde"));
  EXPECT_EQ(c.m_objSetSub, chr);
}

TEST(CharModel, SetupCopiesTheSourceAndFindsItsNodes) {
  CharaWorld world;
  CNode source;
  source.Init();
  std::strcpy(source.m_name, "src");
  CNode* body = source.AddChild("Bone_head");
  body->AddChild("_RBB");
  CCharMgr c;
  SetupCharModel(&c, &source, 0);
  ASSERT_NE(c.m_model, nullptr);
  EXPECT_NE(c.m_model, &source);
  ASSERT_NE(c.m_headNode, nullptr);
  EXPECT_STREQ(c.m_headNode->m_name, "Bone_head");
  ASSERT_NE(c.m_boundsNode, nullptr);
  EXPECT_STREQ(c.m_boundsNode->m_name, "_RBB");
  EXPECT_TRUE(c.m_model->m_state & 0x40);
  // A second set-up releases the first tree.
  SetupCharModel(&c, nullptr, 0);
  EXPECT_EQ(c.m_model->m_childcount, 0);
  EXPECT_EQ(c.m_boundsNode, c.m_model);
  c.ReleaseModel();
  source.Release(0);
}

// A placed character sharing a row's model copies the loaded tree of the party member of that
// row (its equipment and all); without such a member it copies the row's model.
TEST(CharModel, ReusedModelComesFromThePartyMemberOfTheRow) {
  ModelChar m;  // m.c: the party member, its loaded tree root > Bone_hip ...
  CNode rowModel;
  rowModel.Init();
  rowModel.AddChild("row_only");
  m.row->model = &rowModel;
  GetCharaArea().modelHooks.partyModelFor = PartyModelFor;
  PartySlotRef& slot = m.world.game->objects->partySlots[2];
  CCharMgr npc;
  npc.m_objSetIndex = 3;
  int32_t counter = 0;
  npc.ReuseCharModel();
  EXPECT_NE(npc.m_model->FindNode("row_only", &counter), nullptr);
  slot.character = &m.c;
  npc.ReuseCharModel();
  counter = 0;
  EXPECT_NE(npc.m_model->FindNode("Bone_hip", &counter), nullptr);
  counter = 0;
  EXPECT_EQ(npc.m_model->FindNode("row_only", &counter), nullptr);
  EXPECT_NE(npc.m_model, m.c.m_model);
  // A member of another row lends nothing.
  m.row->model = nullptr;
  npc.m_objSetIndex = 3;
  EXPECT_EQ(PartyModelFor(&rowModel), nullptr);
  slot.character = nullptr;
  npc.ReleaseModel();
  rowModel.Release(0);
  GetCharaArea().modelHooks.partyModelFor = nullptr;
}
