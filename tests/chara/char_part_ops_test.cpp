// Multi-part monster operations, the character-hook list across a rebind, the own script call,
// the condition-icon point and the party-or-monster test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "support/bind_world.h"
#include "support/capture.h"
#include "support/fake_script_machine.h"

namespace {

CCharMgr* BoundBoss(BindWorld& w) {
  auto* c = new CCharMgr();
  SetCharName(c, "boss", "Boss", 4);
  EXPECT_NE(AddArrangeObject(c), nullptr);
  c->m_objSetIndex = w.FullRow();
  CaptureStdout([&] { SetMotionIDAndDataLoad_SetData(c, 1, 4); });
  return c;
}

// Every damage factor of the character's own shapes, row by row.
std::vector<float> Factors(const CCharMgr* c) {
  std::vector<float> out;
  for (int32_t r = 0; r < c->m_ownShapeCount; ++r)
    for (float f : c->m_ownShapes[r]->factors) out.push_back(f);
  return out;
}

std::vector<float> Filled(size_t n, float v) { return std::vector<float>(n, v); }

void CharPartOpsPlaceNode(CNode* n, float x, float y, float z) {
  n->m_worldmatrix = IdentityMatrix;
  n->m_worldmatrix.m[12] = x;
  n->m_worldmatrix.m[13] = y;
  n->m_worldmatrix.m[14] = z;
}

}  // namespace

TEST(CharPartOps, MarksReachTheNamedPartsOnly) {
  BindWorld w;
  CCharMgr* c = BoundBoss(w);
  ASSERT_EQ(c->m_subPartCount, 3);
  CCharMgr* a = c->m_subParts[0];
  CCharMgr* b = c->m_subParts[2];
  ASSERT_EQ(c->m_subParts[1], nullptr);

  SubPartsSetMarkValues(c, -1, 1.0f, 2.0f, 3.0f);
  for (CCharMgr* p : {a, b}) {
    EXPECT_EQ(std::vector<float>(p->m_markValues, p->m_markValues + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(p->m_markTimers[0], 90.0f);
  }
  // An empty slot and indices outside the list change nothing.
  for (int32_t index : {1, 3, -2}) SubPartsSetMarkValues(c, index, 9.0f, 9.0f, 9.0f);
  EXPECT_FLOAT_EQ(a->m_markValues[0], 1.0f);
  EXPECT_FLOAT_EQ(b->m_markValues[0], 1.0f);
  SubPartsSetMarkValues(c, 2, 4.0f, 5.0f, 6.0f);
  EXPECT_FLOAT_EQ(b->m_markValues[2], 6.0f);
  EXPECT_FLOAT_EQ(a->m_markValues[2], 3.0f);

  SubPartsRestartMark(c, 0);
  EXPECT_FLOAT_EQ(a->m_markTimers[0], 0.0f);
  EXPECT_FLOAT_EQ(a->m_markTimers[1], 90.0f);
  EXPECT_FLOAT_EQ(b->m_markTimers[0], 90.0f);
  EXPECT_FLOAT_EQ(b->m_markTimers[1], 0.0f);
  // A character without parts is left alone.
  CCharMgr lone;
  SubPartsSetMarkValues(&lone, -1, 1.0f, 1.0f, 1.0f);
  SubPartsRestartMark(&lone, 0);
  EXPECT_FLOAT_EQ(lone.m_markTimers[1], 0.0f);
}

TEST(CharPartOps, ShapeCooldownLowersExistingColumnsAndRows) {
  BindWorld w;
  CCharMgr* c = BoundBoss(w);
  CCharMgr* a = c->m_subParts[0];
  CCharMgr* b = c->m_subParts[2];
  ASSERT_EQ(a->m_ownShapeCount, 1);
  ASSERT_EQ(b->m_ownShapeCount, 1);
  std::vector<float> expect = Filled(8, 1.0f);

  SetShapeCooldown(b, 0, 3);
  expect[3] = 0.115f;
  EXPECT_EQ(Factors(b), expect);
  // Rows and columns outside the shapes change nothing.
  const std::pair<int32_t, int32_t> outside[] = {{1, 3}, {0, 8}, {-2, 0}, {0, -2}};
  for (auto [row, column] : outside) SetShapeCooldown(b, row, column);
  EXPECT_EQ(Factors(b), expect);
  EXPECT_EQ(Factors(a), Filled(8, 1.0f));

  SubPartsSetShapeCooldown(c, 0, 5);
  std::vector<float> five = Filled(8, 1.0f);
  five[5] = 0.115f;
  EXPECT_EQ(Factors(a), five);
  SubPartsSetShapeCooldown(c, -1, -1);
  EXPECT_EQ(Factors(a), Filled(8, 0.115f));
  EXPECT_EQ(Factors(b), Filled(8, 0.115f));
  // The owner's own shapes are not the parts'.
  for (float f : Factors(c)) EXPECT_FLOAT_EQ(f, 1.0f);
}

TEST(CharPartOps, HookRecordsSurviveARebindButNotADetach) {
  BindWorld w;
  CCharMgr* c = BoundBoss(w);
  struct Record {
    CCharMgr* chr;
    int32_t value;
  } mine{c, 7}, other{nullptr, 1};
  CCharMgr stranger;
  other.chr = &stranger;
  ASSERT_TRUE(AddCharHook(&mine.chr));
  ASSERT_TRUE(AddCharHook(&other.chr));
  EXPECT_TRUE(AddCharHook(&mine.chr));  // once only
  EXPECT_EQ(GetCharaArea().charHooks.count, 2);

  EXPECT_EQ(RebindObjectSet(c), 1);
  EXPECT_EQ(mine.chr, c);
  EXPECT_EQ(other.chr, &stranger);
  CharacterDetach(c);
  EXPECT_EQ(mine.chr, nullptr);
  EXPECT_EQ(other.chr, &stranger);

  RemoveCharHook(&mine.chr);
  RemoveCharHook(&other.chr);
  EXPECT_EQ(GetCharaArea().charHooks.count, 0);
}

TEST(CharPartOps, OwnScriptCallLoadsSplitsAndReleases) {
  CharaWorld world;
  FakeScriptMachine machine;
  machine.Add("npc.scp", "talk", {FakeStatement{}});
  machine.Install();
  CCharMgr c;
  const ScriptValue one{0.0f, 1, 0}, two{2.5f, 0, 1};
  const ScriptValue* list[] = {&one, &two, nullptr, &one};
  c.CallOwnScript("npc.scp:talk", list);
  ASSERT_GE(c.m_scriptB.scriptId, 0);
  EXPECT_NE(c.m_scriptB.statement, nullptr);
  EXPECT_EQ(c.m_scriptB.args[0].i, 1);
  EXPECT_FLOAT_EQ(c.m_scriptB.args[1].f, 2.5f);
  EXPECT_EQ(c.m_scriptB.args[2].i, 0);  // the list ends at its first empty entry
  EXPECT_EQ(c.m_scriptB.args[3].i, 0);
  EXPECT_EQ(machine.loaded, 1);

  // Each of these releases the call before it; a missing function releases its file again.
  for (const char* text : {"npc.scp", "npc.scp:nothing", "gone.scp:talk", ""}) {
    c.CallOwnScript(text, nullptr);
    EXPECT_EQ(c.m_scriptB.scriptId, -1) << text;
    EXPECT_EQ(machine.loaded, 0) << text;
    EXPECT_EQ(machine.liveFunctions, 0) << text;
  }
  machine.Uninstall();
}

TEST(CharPartOps, ConditionIconPointByNode) {
  CharaWorld world;
  CCharMgr c;
  c.m_pos = Vec4{1, 2, 3, 1};
  c.m_yaw = 1.5707964f;
  Vec4 p;
  // Neither node: the position, with the offset (1, 0, 2) turned by pi/2.
  c.m_conditionOffset = Vec4{1, 0, 2, 0};
  c.GetConditionIconPoint(&p);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
  EXPECT_FLOAT_EQ(p.w, 0.0f);
  CNode head, dizzy;
  head.Init();
  dizzy.Init();
  CharPartOpsPlaceNode(&head, 10, 0, 4);
  CharPartOpsPlaceNode(&dizzy, 20, 0, 8);
  c.m_conditionOffset = Vec4{};
  c.m_headNode = &head;
  c.GetConditionIconPoint(&p);
  EXPECT_FLOAT_EQ(p.x, 10.0f);
  EXPECT_FLOAT_EQ(p.z, 4.2f);  // the head raised by 0.2
  c.m_stunNode = &dizzy;
  c.GetConditionIconPoint(&p);
  EXPECT_FLOAT_EQ(p.x, 20.0f);
  EXPECT_FLOAT_EQ(p.z, 8.0f);
  c.m_conditionOffset = Vec4{std::nanf(""), 0, 0, 0};
  const std::string log = CaptureStdout([&] { c.GetConditionIconPoint(&p); });
  EXPECT_NE(log.find("nan"), std::string::npos);
  c.m_headNode = c.m_stunNode = nullptr;
}

TEST(CharPartOps, PartyOrMonsterAndTheOptionWord) {
  CharaWorld world;
  CCharMgr monster, member, npc, flagged;
  monster.m_kind = 4;
  member.m_kind = 1;
  npc.m_kind = 2;
  flagged.m_kind = 2;
  flagged.m_work.scriptFlag[8] = 1;  // script flag I
  world.game->objects->partySlots[5].character = &member;
  EXPECT_TRUE(monster.IsPartyOrMonster());
  EXPECT_TRUE(member.IsPartyOrMonster());
  EXPECT_TRUE(flagged.IsPartyOrMonster());
  EXPECT_FALSE(npc.IsPartyOrMonster());
  world.game->objects->partySlots[5].character = nullptr;
  EXPECT_FALSE(member.IsPartyOrMonster());

  npc.m_objFlags = kCharObjFlagOwnShapes | kCharObjFlagFirstLight;
  EXPECT_EQ(GetObjectSetOptionWord(&npc), static_cast<uint32_t>(kCharObjFlagOwnShapes | kCharObjFlagFirstLight));
  EXPECT_EQ(GetObjectSetOptionWord(nullptr), 0u);
}
