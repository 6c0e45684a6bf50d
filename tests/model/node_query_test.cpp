// Tree queries: nearest path point, sub-hit marks, texture protection, shared skins,
// animation records and memory size.
#include "model/material.h"
#include "model/matrix_fixture.h"
#include "model/node_ik.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "render/tex_fixture.h"

using namespace modeltest;

namespace {

class Queries : public testing::Test {
 protected:
  ContextScope context;
  Model m;
  Matrix44 identity = Translation(0, 0, 0);
};

TEST_F(Queries, NearestPathPoint) {
  CNode* n = Child(&m.root, "walker", Translation(1, 2, 3));
  Vec4 out;
  EXPECT_EQ(n->NearestPathPoint(&out, &out), 0.0f);  // no animation: its own place
  ExpectVec(out, Vec4{1, 2, 3, 0});
  CNodeAnim* anim = NewAnim();
  GiveAnim(n, anim);
  Fill(&anim->tracks[kTrackPos], {{4, {5, 5, 0, 0}}});
  const Vec4 anywhere{100, 0, 0, 0};
  EXPECT_EQ(n->NearestPathPoint(&anywhere, &out), 4.0f);
  ExpectVec(out, Vec4{5, 5, 0, 0});
  Fill(&anim->tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {10, {10, 0, 0, 0}}, {20, {10, 10, 0, 0}}});
  struct Case {
    Vec4 point;
    float frame;
  } cases[] = {
      {{5, 1, 0, 0}, 5.0f},      // on the first segment
      {{11, 5, 0, 0}, 15.0f},    // on the second
      {{10, 30, 0, 0}, 20.0f},   // beyond the last key
      {{-5, 0, 0, 0}, 0.0f},     // before the first segment
      {{10, 0, 0, 0}, 10.0f},    // the shared key: the first pair wins the tie
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(n->NearestPathPoint(&k.point, &out), k.frame, 1e-4f);
    EXPECT_NEAR(n->NearestPathPoint(&k.point, nullptr), k.frame, 1e-4f);
  }
  n->NearestPathPoint(&cases[1].point, &out);
  ExpectVec(out, Vec4{10, 5, 0, 0});
}

TEST_F(Queries, MarksOnlyTouchSubHitNodes) {
  CNode* hit = Child(&m.root, "hit", identity);
  CNode* plain = Child(hit, "plain", identity);
  CNode* deep = Child(plain, "deep", identity);
  hit->m_flags |= 0x200;
  deep->m_flags |= 0x800;
  m.root.SetMarkNodeId(7);
  m.root.ResetMarkNodeMask();
  EXPECT_EQ(hit->m_markid, 7);
  EXPECT_EQ(deep->m_markid, 7);
  EXPECT_EQ(plain->m_markid, 255);
  EXPECT_EQ(deep->m_markmask, 15);
  EXPECT_EQ(plain->m_markmask, 255);
}

TEST_F(Queries, SharedSkinsAndAnimationRecords) {
  CNode* hips = Child(&m.root, "Bone_Hips", identity);
  Child(hips, "Bone_Spine", Translation(0, 0, 1));
  CNode* a = Child(&m.root, "meshA", identity);
  CNode* b = Child(&m.root, "meshB", identity);
  CNode* c = Child(&m.root, "meshC", identity);
  GiveSkin(a, "Bone_Hips", {"Bone_Hips", "Bone_Spine"}, "Bone_Hips");
  GiveSkin(b, "Bone_Hips", {"Bone_Hips", "Bone_Spine"}, "Bone_Hips");
  GiveSkin(c, "Bone_Hips", {"Bone_Hips"}, "Bone_Hips");
  m.root.BindBones(nullptr, nullptr, nullptr);
  auto** list = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * 4));
  list[0] = &m.root;
  list[1] = a;
  list[2] = b;
  list[3] = c;
  m.root.m_nodelist = list;
  m.root.m_nodelistcount = 4;
  m.root.m_haslists = 1;
  context.ctx->settings.skinSwitch = 0;
  m.root.LinkSharedSkins();
  EXPECT_EQ(b->m_skin->m_source, nullptr);
  context.ctx->settings.skinSwitch = 1;
  m.root.LinkSharedSkins();
  EXPECT_EQ(a->m_skin->m_source, nullptr);
  EXPECT_EQ(b->m_skin->m_source, a);
  EXPECT_EQ(c->m_skin->m_source, nullptr);  // another bone count

  EXPECT_EQ(hips->CreateAnim(), 1);
  ASSERT_NE(hips->m_animat, nullptr);
  CNodeAnim* anim = hips->m_animat;
  EXPECT_EQ(anim->m_cacheindex, -1);
  for (const CKeyTrack& t : anim->tracks) EXPECT_EQ(t.count, 0);
  EXPECT_EQ(anim->m_hascolor, 0);
  hips->CreateAnim();
  EXPECT_EQ(hips->m_animat, anim);
}

TEST_F(Queries, MemorySizeGrowsWithTheTree) {
  const int32_t empty = m.root.GetMemorySize();
  EXPECT_GE(empty, static_cast<int32_t>(sizeof(CNode)));
  CNode* a = Child(&m.root, "a", identity);
  const int32_t withChild = m.root.GetMemorySize();
  EXPECT_GT(withChild, empty + static_cast<int32_t>(sizeof(CNode)));
  a->CreateIK();
  a->SetConstrain("root", 1);
  const int32_t withRecords = m.root.GetMemorySize();
  EXPECT_GT(withRecords, withChild);
  GiveSkin(a, "x", {"y", "z"}, nullptr);
  EXPECT_GT(m.root.GetMemorySize(), withRecords);
  // A plug length from a file cannot wrap the sum.
  a->m_plugdata[2] = MemAlloc(4);
  const int32_t huge = INT32_MAX;
  std::memcpy(a->m_plugdata[2], &huge, 4);
  EXPECT_EQ(m.root.GetMemorySize(), INT32_MAX);
}

class Protection : public TexFixture {};

TEST_F(Protection, KeepLevels) {
  Model model;
  CNode* n = Child(&model.root, "mesh", Translation(0, 0, 0));
  CNode* child = Child(n, "inner", Translation(0, 0, 0));
  (void)child;
  // Two materials with three names; draw packs use material 0, material 1, and material 5.
  n->m_materialcount = 2;
  n->m_material = static_cast<ModelMaterial*>(MemAlloc(sizeof(ModelMaterial) * 2));
  for (int32_t i = 0; i < 2; ++i) {
    n->m_material[i].Init();
    n->m_material[i].GrowTextures(3);
    std::snprintf(n->m_material[i].textures[0], 32, "t0");
    std::snprintf(n->m_material[i].textures[2], 32, "t2");  // entry 1 is empty
  }
  VPackTexEntry entries[2][3] = {{{{0}, 10}, {{0}, 11}, {{0}, 12}}, {{{0}, 20}, {{0}, 21}, {{0}, 5000}}};
  VPackDrawPack packs[3];
  packs[0].material = 0;
  packs[0].texcount = 3;
  packs[0].textures = entries[0];
  packs[1].material = 1;
  packs[1].texcount = 3;  // its slot 5000 lies outside the table
  packs[1].textures = entries[1];
  packs[2].material = 5;
  VPackSet set;
  set.m_drawpackcount = 3;
  set.m_drawpacks = packs;
  n->m_vpackset = &set;
  CVPackV100 pack;
  pack.Init();
  n->m_vpack = &pack;
  mgr()->keep[10] = 0;
  mgr()->keep[12] = 1;
  mgr()->keep[20] = 2;
  mgr()->keep[21] = 2;
  EXPECT_EQ(model.root.ProtectTextures(), 1);
  EXPECT_EQ(mgr()->keep[10], 2);
  EXPECT_EQ(mgr()->keep[11], 0);  // empty name
  EXPECT_EQ(mgr()->keep[12], 1);  // held by its owner: stays
  EXPECT_EQ(mgr()->keep[20], 2);
  EXPECT_EQ(model.root.UnprotectTextures(), 1);
  EXPECT_EQ(mgr()->keep[10], 0);
  EXPECT_EQ(mgr()->keep[12], 1);
  EXPECT_EQ(mgr()->keep[20], 0);
  EXPECT_EQ(mgr()->keep[21], 2);  // an empty name: not this node's to release
  n->m_vpackset = nullptr;
  n->m_vpack = nullptr;
}

}  // namespace
