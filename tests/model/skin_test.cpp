// Binding skins to bones by name: bone names, the shortening search, the bone block, the IK
// records made by node flags, and binding data that does not fit.
#include "model/matrix_fixture.h"
#include "model/node_ik.h"

using namespace modeltest;

namespace {

class Skin : public testing::Test {
 protected:
  ContextScope context;
  Model m;
  Matrix44 identity = Translation(0, 0, 0);
};

TEST_F(Skin, BoneNames) {
  struct Case {
    const char* name;
    bool bone;
  } cases[] = {{"Bip01", true}, {"bIPod", true}, {"BONE_arm", true}, {"bone", true},
               {"bi", false},   {"bon", false},  {"mesh_bone", false}};
  for (const Case& k : cases) {
    Model model;
    CNode* n = Child(&model.root, k.name, identity);
    model.root.BindBones(nullptr, nullptr, nullptr);
    EXPECT_EQ(n->m_isbone != 0, k.bone) << k.name;
    if (k.bone) {
      ASSERT_NE(n->m_skin, nullptr);
      EXPECT_EQ(n->m_skin->m_nobones, 1);
    } else {
      EXPECT_EQ(n->m_skin, nullptr);
    }
  }
}

TEST_F(Skin, ShorteningSearch) {
  CNode* arm = Child(&m.root, "Bone_Arm", identity);
  CNode* longer = Child(&m.root, "Bone_Arm_Long", identity);
  CNode* hip = Child(&m.root, "hip_joint", identity);
  CNode* mesh = Child(&m.root, "mesh", identity);
  CSkinBind* skin = GiveSkin(mesh, "Bone_ArmXY", {"Bone_ArmXY", "Bone_Arm_", "@hip", "nothing"}, "Bone_Arm");
  m.root.BindBones(nullptr, nullptr, nullptr);
  EXPECT_EQ(skin->m_bones[0], arm);     // two characters dropped
  EXPECT_EQ(skin->m_bones[1], longer);  // the prefix search finds it before any drop
  EXPECT_EQ(skin->m_bones[2], hip);     // "@" asks for the prefix search
  EXPECT_EQ(skin->m_bones[3], nullptr);
  EXPECT_TRUE(hip->m_isbone);  // a bound node becomes a bone whatever its name
  EXPECT_EQ(hip->m_skin->m_used, 1);
  EXPECT_EQ(hip->m_skin->m_rootbone, arm);
  EXPECT_FALSE(mesh->m_isbone);
  // An unbound slot's matrix is left alone.
  m.root.SetupMatrix(0);
  *skin->BoneMatrix(3) = Translation(9, 9, 9);
  MatrixFrame(&m.root, identity);
  ExpectPosition(*skin->BoneMatrix(3), 9, 9, 9);
}

TEST_F(Skin, BlockLayout) {
  CSkinBind* skin = CSkinBind::NewFull(3);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->m_slotcount, 3);
  EXPECT_EQ(skin->m_nobones, 0);
  const auto* block = static_cast<const uint8_t*>(skin->m_bonematrices);
  const size_t bytes = static_cast<size_t>(kSkinSlotBytes) * (3 + kSkinSpareSlots);
  for (int32_t i = 0; i < 3 + kSkinSpareSlots; ++i) {
    for (char* name : {skin->m_names[i], skin->m_names2[i]}) {
      const auto* p = reinterpret_cast<const uint8_t*>(name);
      EXPECT_GE(p, block);
      EXPECT_LE(p + kSkinNameBytes, block + bytes);
    }
    ExpectMatrix(*skin->BoneMatrix(i), identity);
  }
  EXPECT_FALSE(CSkinBind::Setup(skin, -1));
  EXPECT_FALSE(CSkinBind::Setup(skin, 0x8000));
  CSkinBind::Free(skin);
}

TEST_F(Skin, BoneCountBeyondTheSlotsStaysInside) {
  CNode* mesh = Child(&m.root, "mesh", identity);
  Child(&m.root, "bone_a", identity);
  CSkinBind* skin = GiveSkin(mesh, "bone_a", {"bone_a"}, "bone_a");
  skin->m_bonecount = 500;  // damaged data: more bones than slots
  m.root.BindBones(nullptr, nullptr, nullptr);
  m.root.SetupMatrix(0);
  MatrixFrame(&m.root, identity);
  m.root.ResetColor();
  m.root.AnimateMatrix(&identity, nullptr, nullptr, 0.0f, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(mesh->m_state & kStateFinal);
}

// The skeleton's top hangs below bones where the combined pass stops its walk: each walk from
// the root gets one level further until its parent is final.
TEST_F(Skin, SecondaryBelowAStoppedWalkEnds) {
  CNode* top = Child(&m.root, "bone_top", identity);
  CNode* x = Child(top, "bone_x", Translation(1, 0, 0));
  CNode* y = Child(x, "bone_y", Translation(1, 0, 0));
  CNode* z = Child(y, "bone_z", Translation(1, 0, 0));
  CNode* sec = Child(z, "sec", Translation(0, 1, 0));
  CNode* mesh = Child(&m.root, "mesh", identity);
  GiveSkin(mesh, "zzz", {"bone_top"}, "sec");  // no root bone: the walk stops at each bone
  m.root.BindBones(nullptr, nullptr, nullptr);
  ASSERT_EQ(mesh->m_skin->m_secondary[0], sec);
  m.root.SetupMatrix(0);
  m.root.ResetColor();
  m.root.AnimateMatrix(&identity, nullptr, nullptr, 0.0f, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(top->m_state & kStateFinal);
  EXPECT_TRUE(sec->m_state & kStateFinal);
  // Reached level by level, so it hangs where its parent is now.
  ExpectPosition(sec->m_worldmatrix, 3, 1, 0);
}

TEST_F(Skin, FlagsMakeIkRecords) {
  CNode* look = Child(&m.root, "look", identity);
  CNode* chain = Child(&m.root, "chain", identity);
  CNode* link = Child(chain, "link", identity);
  CNode* reset1 = Child(&m.root, "reset1", identity);
  CNode* reset2 = Child(link, "reset2", identity);
  look->m_flags |= kNodeLookAt;
  chain->m_flags |= kNodeSwingChain;
  link->m_flags |= kNodeSwingChain;
  reset1->m_flags |= kNodeIkReset;
  reset2->m_flags |= kNodeIkReset;
  CNode* out[4] = {};
  int32_t count = 0;
  EXPECT_EQ(m.root.BindBones(nullptr, out, &count), 1);
  EXPECT_NE(look->m_swing, nullptr);
  ASSERT_NE(link->m_swing, nullptr);
  EXPECT_EQ(chain->m_swing->chainRoot, chain);
  EXPECT_EQ(link->m_swing->chainRoot, chain);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0], reset2);  // depth first: the chain's subtree comes before reset1
  EXPECT_EQ(out[1], reset1);
}

}  // namespace
