// Binding characters to object-set rows: sub-hitbox parts, node lists, clip values, standard
// motion indices and rebinding, on a row built with the object-set builders.
#include "chara/char_bind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chara/char_atari.h"
#include "chara/char_model.h"
#include "support/bind_world.h"
#include "support/capture.h"

namespace {

// How many logged lines read exactly the text.
int Lines(const std::string& log, const std::string& text) {
  int n = 0;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.rfind("!Err! ", 0) == 0) line = line.substr(6);
    if (line == text) ++n;
    at = end + 1;
  }
  return n;
}

struct PlayerChr : CCharMgr {
  int32_t IsPlayerClass() override { return 1; }
};

// The shapes of one owner in the pool, by their flags.
std::vector<uint32_t> ShapeFlags(const CCharMgr* owner) {
  std::vector<uint32_t> flags;
  for (int32_t i = 0; i < CharAtariCount(); ++i)
    if (CharAtariAt(i)->owner == owner) flags.push_back(CharAtariAt(i)->flags);
  return flags;
}

CCharMgr* PlacedChar(int32_t row) {
  auto* c = new CCharMgr();
  SetCharName(c, "boss", "Boss", 4);
  EXPECT_NE(AddArrangeObject(c), nullptr);
  c->m_objSetIndex = row;
  return c;
}

}  // namespace

TEST(CharBind, FullBindingMakesPartsListsAndClip) {
  BindWorld w;
  const int32_t row = w.FullRow();
  CCharMgr* c = PlacedChar(row);
  std::string log;
  log = CaptureStdout([&] { EXPECT_EQ(SetMotionIDAndDataLoad_SetData(c, 1, 4), 1); });
  EXPECT_NE(log.find("[hero] SUBATARI(1) is not exist.\n"), std::string::npos) << log;
  ASSERT_NE(c->m_model, nullptr);
  EXPECT_EQ(c->m_hasModel, 1);
  EXPECT_EQ(c->m_motionSetLoaded, 1);  // its motion scripts run from now on
  for (const AnimSlot& a : c->m_anim) EXPECT_EQ(a.noBlend, 1);
  EXPECT_FLOAT_EQ(c->m_clip[0], 1.0f);
  EXPECT_FLOAT_EQ(c->m_clip[1], 2.0f);
  EXPECT_FLOAT_EQ(c->m_clip[2], 3.0f);

  // Parts: slot 1 stays empty; the sphere and the box carry their volumes and shapes.
  ASSERT_EQ(c->m_subPartCount, 3);
  CCharMgr* sphere = c->m_subParts[0];
  CCharMgr* box = c->m_subParts[2];
  EXPECT_EQ(c->m_subParts[1], nullptr);
  ASSERT_NE(sphere, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(sphere->IsSubPart(), 1);
  EXPECT_EQ(sphere->m_owner, c);
  EXPECT_EQ(sphere->m_kind, 4);
  ASSERT_NE(sphere->m_model, nullptr);
  EXPECT_NEAR(sphere->m_model->m_bsphere.w, 17.301037f, 1e-4f);
  EXPECT_EQ(sphere->m_model->m_flags & 0xF80u, 0x400u | 0x80u);
  EXPECT_FLOAT_EQ(sphere->m_partOffset.z, 3.0f);
  EXPECT_STREQ(sphere->m_partNode->m_name, "Bone_head");
  EXPECT_EQ(box->m_model->m_flags & 0xF80u, 0x200u | 0x100u);
  EXPECT_FLOAT_EQ(box->m_model->m_bboxmax.z, 3.0f);
  EXPECT_TRUE(box->m_model->m_state & 0x100u);
  EXPECT_STREQ(box->m_partNode->m_name, "Null_tg_Rhand");  // '@' finds the first by prefix
  EXPECT_EQ(ShapeFlags(sphere), (std::vector<uint32_t>{0x811u | kAtariBody}));
  EXPECT_EQ(ShapeFlags(box), (std::vector<uint32_t>{0x811u + 0x2000u + kAtariHurtbox}));
  EXPECT_NE(sphere->m_objectId, c->m_objectId);
  EXPECT_NE(sphere->m_objectId, box->m_objectId);

  // Node lists resolved against the character's own model.
  const CharNodeLists& l = c->m_nodeLists;
  ASSERT_EQ(l.lightCount, 1);
  ASSERT_NE(l.lights[0].node, nullptr);
  EXPECT_STREQ(l.lights[0].node->m_name, "Null_light");
  EXPECT_EQ(l.lights[0].enabled, 1);
  EXPECT_GE(l.lights[0].time, 0.0f);
  EXPECT_LT(l.lights[0].time, 6.2832f);
  ASSERT_EQ(l.skip.count, 1);
  EXPECT_STREQ(l.skip.nodes[0]->m_name, "Skip1");
  ASSERT_EQ(l.foot.count, 2);
  EXPECT_NE(l.foot.nodes[0], nullptr);
  EXPECT_EQ(l.foot.nodes[1], nullptr);
  EXPECT_STREQ(l.colour.nodes[1]->m_name, "ColB");
  EXPECT_FLOAT_EQ(l.hookShot.positions[0].x, -100000.0f);
  EXPECT_STREQ(l.hookShot.nodes[0]->m_name, "Hook1");
  EXPECT_EQ(l.lod.current, -1);
  EXPECT_EQ(l.lod.levels[1].active, 1);
  EXPECT_FLOAT_EQ(l.lod.levels[1].distance, 40.0f);
  EXPECT_EQ(l.lod.levels[2].active, 0);  // distance 0
  for (const auto& level : {l.lod.levels[0], l.lod.levels[3]}) EXPECT_EQ(level.node, nullptr);

  // The same count again keeps the parts and sets them up anew.
  sphere->m_baseHp = 1.0f;
  EXPECT_EQ(SetMotionIDAndDataLoad_SetData(c, 1, 4), 1);
  EXPECT_EQ(c->m_subParts[0], sphere);
  EXPECT_EQ(c->m_subParts[2], box);
  EXPECT_FLOAT_EQ(sphere->m_baseHp, 999999.0f);
  // Another count destroys them first.
  const int32_t before = ArrangeCount();
  w.SubAtari(row, {"SUBATARI_TYPE(3, 0, 0, 2, 5, 0); SUBATARI_POS(Bone_hip, 0, 0, 0);"});
  EXPECT_EQ(SetMotionIDAndDataLoad_SetData(c, 1, 4), 1);
  ASSERT_EQ(c->m_subPartCount, 1);
  EXPECT_EQ(ArrangeCount(), before - 1);
  EXPECT_EQ(c->m_subParts[0]->m_model->m_flags & 0xE00u, 0x800u);
  EXPECT_FLOAT_EQ(c->m_subParts[0]->m_model->m_bboxmin.w, 2.0f);
  // No SUBATARI at all: no array.
  CreateSubAtariSet(w.table, row, 0);
  EXPECT_EQ(SetMotionIDAndDataLoad_SetData(c, 1, 4), 1);
  EXPECT_EQ(c->m_subParts, nullptr);
  EXPECT_EQ(c->m_subPartCount, 0);
}

TEST(CharBind, APartWhoseVolumeNodeCannotBeMadeGoesOnWithoutShapes) {
  BindWorld w;
  const int32_t row = w.FullRow();
  GetCharaArea().bindHooks.newPartNode = [] { return static_cast<CNode*>(nullptr); };
  CCharMgr* c = PlacedChar(row);
  const std::string log = CaptureStdout([&] { EXPECT_EQ(SetMotionIDAndDataLoad_SetData(c, 1, 4), 1); });
  EXPECT_NE(log.find("---- tarin CSubAtari CNode\n"), std::string::npos);
  ASSERT_EQ(c->m_subPartCount, 3);
  for (int32_t j : {0, 2}) {
    ASSERT_NE(c->m_subParts[j], nullptr);
    EXPECT_EQ(c->m_subParts[j]->m_model, nullptr);
    EXPECT_TRUE(ShapeFlags(c->m_subParts[j]).empty());
    EXPECT_EQ(c->m_subParts[j]->m_owner, c);
  }
  // A rebind after the failure sets the kept parts up again without touching a volume.
  EXPECT_EQ(SetMotionIDAndDataLoad_SetData(c, 1, 4), 1);
}

TEST(CharBind, RowlessAndModelledCharactersLeaveThingsAlone) {
  BindWorld w;
  const int32_t row = w.FullRow();
  CCharMgr c;
  c.m_objSetIndex = -1;
  const std::string log = CaptureStdout([&] { EXPECT_EQ(SetMotionIDAndDataLoad_SetData(&c, 1, 4), 0); });
  EXPECT_EQ(Lines(log, "SetMotionIDAndDataLoad_SetData : motmgrid = -1."), 1);
  EXPECT_EQ(c.m_model, nullptr);
  EXPECT_EQ(ReloadObjectSet(&c), 0);

  // A character whose row already has its model only clears its pending load.
  c.m_objSetIndex = row;
  c.m_hasModel = 1;
  c.m_loadPending = 1;
  EXPECT_EQ(ReloadObjectSet(&c), 1);
  EXPECT_EQ(c.m_loadPending, 0);
  EXPECT_EQ(c.m_model, nullptr);
}

TEST(CharBind, PlacementBindingFindsHandsHeadAndReferenceNodes) {
  BindWorld w;
  const int32_t row = w.FullRow();
  PlayerChr p;
  p.m_objSetIndex = row;
  p.m_kind = 1;
  p.m_attachVisibility = 5;
  ASSERT_EQ(SetMotionIDAndDataLoad_SetData(&p, 1, 0), 1);
  EXPECT_EQ(BindObjectSetParts(&p), 1);
  EXPECT_STREQ(p.m_headNode->m_name, "Bone_head");
  const char* hands[] = {"Null_tg_Rhand", "Null_tg_Lhand", "Null_shield"};
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(p.m_attachNodes[i], nullptr);
    EXPECT_STREQ(p.m_attachNodes[i]->m_name, hands[i]);
    EXPECT_TRUE(p.m_attachNodes[i]->m_flags & 0x20u);
  }
  EXPECT_EQ(p.m_attachVisibility, 0);
  // Shown weapons: the flag is cleared again.
  p.m_attachVisibility = -1;
  BindObjectSetParts(&p);
  EXPECT_FALSE(p.m_attachNodes[0]->m_flags & 0x20u);
  EXPECT_EQ(p.m_attachVisibility, -1);
  EXPECT_EQ(p.m_motionIndex.wait, 0);
  // Rebinding keeps the lists and the standard motions usable.
  p.m_moveSpeedPending = 2.5f;
  EXPECT_EQ(RebindObjectSet(&p), 1);
  EXPECT_FLOAT_EQ(p.m_moveSpeed, 2.5f);
  EXPECT_FLOAT_EQ(p.m_moveSpeedPending, 0.0f);
  EXPECT_EQ(p.m_nodeLists.lightCount, 1);
  ReleaseAllArrangeObjects();
}

// The model's set-up alone binds the reference nodes the row names: the top point is the row's
// node raised by its height, and a later model set-up finds them in the new model.
TEST(CharBind, TheModelSetUpBindsTheRowsReferenceNodes) {
  BindWorld w;
  const int32_t row = w.FullRow();
  ObjectSetRow& r = w.Row(row);
  std::strcpy(r.balloonNode, "Bone_head");
  r.balloonValue = 0.5f;
  PlayerChr p;
  p.m_objSetIndex = row;
  p.m_kind = 1;
  ASSERT_EQ(SetMotionIDAndDataLoad_SetData(&p, 1, 0), 1);
  ASSERT_NE(p.m_topNode, nullptr);
  EXPECT_STREQ(p.m_topNode->m_name, "Bone_head");
  const float* head = p.m_topNode->m_worldmatrix.m;
  Vec4 top{};
  p.GetRowNodePoint(&top);
  EXPECT_FLOAT_EQ(top.x, head[12]);
  EXPECT_FLOAT_EQ(top.z, head[14] + 0.5f);
  ASSERT_EQ(SetMotionIDAndDataLoad_SetData(&p, 1, 0), 1);
  int32_t counter = 0;
  EXPECT_EQ(p.m_topNode, p.m_model->FindNode("Bone_head", &counter)) << "the new model's node";
}

TEST(CharBind, StandardMotionIndicesWithFallbacks) {
  BindWorld w;
  struct Case {
    const char* what;
    std::vector<std::string> motions;
    bool player;
    // expected: {slot pointer offset, value}
    std::vector<std::pair<int32_t MotionSlotIndex::*, int32_t>> expect;
  };
  using M = MotionSlotIndex;
  const Case cases[] = {
      {"wait run walk only",
       {"ANI_WAIT", "ANI_RUN", "ANI_WALK"},
       false,
       {{&M::init, 0}, {&M::sleep, 0}, {&M::runR, 1}, {&M::runB, 1}, {&M::walkL, 2}, {&M::walkB, 2},
        {&M::damageF, -1}, {&M::damageR, -1}, {&M::knockdownB, -1}, {&M::weakDamage, -1}}},
      {"general damage",
       {"ANI_DAMAGE"},
       false,
       {{&M::damageF, 0}, {&M::damageR, 0}, {&M::damageL, 0}, {&M::damageB, 0}}},
      {"front and general damage",
       {"ANI_DAMAGE_F", "ANI_DAMAGE"},
       false,
       {{&M::damageF, 0}, {&M::damageR, 1}, {&M::damageB, 1}}},
      {"front only",
       {"ANI_DAMAGE_F", "ANI_KNOCKDOWN_F"},
       false,
       {{&M::damageR, 0}, {&M::damageB, 0}, {&M::knockdownL, 1}, {&M::weakDamage, 1}}},
      {"player talents",
       {"ANI_RUN", "ANI_WAIT", "ANI_TALENT1_END", "ANI_TALENT6_END"},
       true,
       {{&M::talent2EndNg, 0}, {&M::slide, 1}, {&M::airLanding, 1}, {&M::talent1Cancel, 2},
        {&M::talent6End2, 3}, {&M::guard, -1}}},
      {"player with TALENT2_END",
       {"ANI_RUN", "ANI_TALENT2_END"},
       true,
       {{&M::talent2EndNg, 1}}},
  };
  for (const Case& k : cases) {
    const int32_t row = w.NewRow(k.what);
    w.Motions(row, k.motions);
    PlayerChr player;
    CCharMgr other;
    CCharMgr* c = k.player ? static_cast<CCharMgr*>(&player) : &other;
    c->m_motionIndex.guard = 77;
    c->m_objSetIndex = row;
    FillStandardMotionIndices(c);
    for (const auto& [slot, value] : k.expect) EXPECT_EQ(c->m_motionIndex.*slot, value) << k.what;
    if (!k.player) {
      EXPECT_EQ(c->m_motionIndex.guard, 77) << "group 2 untouched";
    }
  }
  // Without a row every filled slot is -1.
  CCharMgr none;
  none.m_objSetIndex = -1;
  FillStandardMotionIndices(&none);
  EXPECT_EQ(none.m_motionIndex.init, -1);
  EXPECT_EQ(none.m_motionIndex.damageB, -1);
  EXPECT_EQ(none.m_ani.wait, -1);
}
