// World matrices of the matrix pass: chains, bone-length correction, parent scale
// compensation, overrides, list mode, camera facing, bone palettes and the swing tip step.
#include "model/matrix_fixture.h"
#include "model/node_ik.h"

using namespace modeltest;

namespace {

class MatrixPass : public testing::Test {
 protected:
  ContextScope context;
  Model m;
  Matrix44 identity = Translation(0, 0, 0);
};

TEST_F(MatrixPass, ThreeBoneChainMatchesHandValues) {
  Matrix44 turn = Translation(1, 0, 0);  // a quarter turn about z: x -> y
  turn.m[0] = 0;
  turn.m[1] = 1;
  turn.m[4] = -1;
  turn.m[5] = 0;
  CNode* a = Child(&m.root, "Bone_A", turn);
  CNode* b = Child(a, "Bone_B", Translation(0, 2, 0));
  CNode* c = Child(b, "Bone_C", Translation(0, 0, 3));
  m.root.BindBones(nullptr, nullptr, nullptr);
  ASSERT_TRUE(a->m_isbone && b->m_isbone && c->m_isbone);
  m.root.SetupMatrix(0);
  MatrixFrame(&m.root, Translation(10, 0, 0));
  ExpectPosition(a->m_worldmatrix, 11, 0, 0);
  ExpectPosition(b->m_worldmatrix, 9, 0, 0);  // (0, 2, 0) turned to (-2, 0, 0)
  ExpectPosition(c->m_worldmatrix, 9, 0, 3);
  EXPECT_NEAR(c->m_worldmatrix.m[1], 1.0f, 1e-5f);  // the turn reaches the end of the chain
  EXPECT_TRUE(c->m_state & kStateFinal);
}

// Rest length 2 (the bone's own matrix at set-up) against a frame-0 length of 1 or nearly 2.
TEST_F(MatrixPass, BoneLengthRatioScalesAnimatedTranslation) {
  struct Case {
    float restX;
    float expectX;  // animated translation 2 at frame 5
  } cases[] = {{2.0f, 4.0f}, {1.0005f, 2.0f}};
  for (const Case& k : cases) {
    Model model;
    CNode* bone = Child(&model.root, "bone_len", Translation(k.restX, 0, 0));
    CNodeAnim* anim = NewAnim();
    Fill(&anim->tracks[kTrackPos], {{0, {1, 0, 0, 0}}, {10, {3, 0, 0, 0}}});
    GiveAnim(bone, anim);
    model.root.BindBones(nullptr, nullptr, nullptr);
    bone->m_state |= kStateOwnMatrix;  // rest from m_matrix
    model.root.SetupMatrix(0);
    bone->m_state &= ~kStateOwnMatrix;
    EXPECT_NEAR(bone->m_skin->m_restlen, k.restX, 1e-5f);
    EXPECT_NEAR(bone->m_skin->m_curlen, 1.0f, 1e-5f);
    EXPECT_EQ((bone->m_unitscale & 1) != 0, k.restX < 1.001f);
    model.root.AnimateAndCalc(&identity, nullptr, 5.0f, 0);
    ExpectPosition(bone->m_worldmatrix, k.expectX, 0, 0);
  }
}

TEST_F(MatrixPass, ParentXScaleIsCompensated) {
  CNode* parent = Child(&m.root, "bone_parent", Scaling(2, 1, 1));
  CNode* still = Child(parent, "bone_still", Translation(1, 1, 1));
  CNode* moving = Child(parent, "bone_moving", Translation(0, 0, 0));
  CNodeAnim* anim = NewAnim();
  Fill(&anim->tracks[kTrackPos], {{0, {1, 1, 1, 0}}, {10, {1, 1, 1, 0}}});
  GiveAnim(moving, anim);
  m.root.BindBones(nullptr, nullptr, nullptr);
  m.root.SetupMatrix(0);
  m.root.AnimateAndCalc(&identity, nullptr, 2.0f, 0);
  // The inherited x scale is divided out: unit axes on both children.
  EXPECT_NEAR(still->m_worldmatrix.m[0], 1.0f, 1e-5f);
  EXPECT_NEAR(moving->m_worldmatrix.m[0], 1.0f, 1e-5f);
  ExpectPosition(still->m_worldmatrix, 2, 2, 2);
  ExpectPosition(moving->m_worldmatrix, 2, 1, 1);
  ExpectVec(parent->m_skin->m_axislen, Vec4{2, 1, 1, 0});
}

TEST_F(MatrixPass, OverrideRules) {
  const Matrix44 over = Translation(1, 0, 0);
  Matrix44 local = Translation(3, 0, 0);  // a quarter turn about z at (3, 0, 0)
  local.m[0] = 0;
  local.m[1] = 1;
  local.m[4] = -1;
  local.m[5] = 0;
  struct Case {
    uint32_t state;
    Vec4 position;
  } cases[] = {
      {kStateOverride, {1, 0, 0, 0}},       // exactly the override
      {kStateOverrideInner, {4, 0, 0, 0}},  // between the node's turn and its position
      {0, {3, 1, 0, 0}},                    // the override first, then the node's turn
  };
  for (const Case& k : cases) {
    Model model;
    CNode* n = Child(&model.root, "over", local);
    n->m_overridematrix = const_cast<Matrix44*>(&over);
    n->m_state |= k.state;
    model.root.SetupMatrix(0);
    MatrixFrame(&model.root, identity);
    ExpectPosition(n->m_worldmatrix, k.position.x, k.position.y, k.position.z);
    if (k.state == kStateOverride)
      EXPECT_EQ(std::memcmp(&n->m_worldmatrix, &over, sizeof(over)), 0);
    else
      EXPECT_NEAR(n->m_worldmatrix.m[1], 1.0f, 1e-5f);
    n->m_overridematrix = nullptr;
  }
}

TEST_F(MatrixPass, ListModeSkipsANodeWhoseParentIsNotFinal) {
  CNode* parent = Child(&m.root, "p", Translation(1, 0, 0));
  CNode* child = Child(parent, "c", Translation(0, 1, 0));
  auto** list = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * 3));
  list[0] = &m.root;
  list[1] = child;  // before its parent
  list[2] = parent;
  m.root.m_nodelist = list;
  m.root.m_nodelistcount = 3;
  m.root.m_haslists = 1;
  const Matrix44 before = child->m_worldmatrix;
  MatrixFrame(&m.root, identity);
  EXPECT_FALSE(child->m_state & kStateFinal);
  EXPECT_EQ(std::memcmp(&child->m_worldmatrix, &before, sizeof(before)), 0);
  ExpectPosition(parent->m_worldmatrix, 1, 0, 0);
  // The next pass over the same list reaches it once the parent is final.
  m.root.CalcMatrix(&identity, nullptr);
  ExpectPosition(child->m_worldmatrix, 1, 1, 0);
}

TEST_F(MatrixPass, FullFacingNodeOnTheViewAxisTakesTheViewTurn) {
  Matrix44 view = Translation(0, 0, 10);
  view.m[0] = 0;  // a quarter turn about z
  view.m[1] = 1;
  view.m[4] = -1;
  view.m[5] = 0;
  CNode* upright = Child(&m.root, "facing", Scaling(3, 3, 3));
  upright->m_flags |= kNodeFaceCamera | kNodeFaceKeepScale;
  m.root.SetupMatrix(0);
  MatrixFrame(&m.root, identity, &view);
  // The transpose of the view's turn, the node's own scale kept.
  EXPECT_NEAR(upright->m_worldmatrix.m[0], 0.0f, 1e-5f);
  EXPECT_NEAR(upright->m_worldmatrix.m[1], -3.0f, 1e-5f);
  EXPECT_NEAR(upright->m_worldmatrix.m[4], 3.0f, 1e-5f);
  EXPECT_NEAR(upright->m_worldmatrix.m[10], 3.0f, 1e-5f);
  ExpectPosition(upright->m_worldmatrix, 0, 0, 0);
}

TEST_F(MatrixPass, BonePaletteIsWorldTimesInverseMesh) {
  CNode* mesh = Child(&m.root, "mesh", Translation(0, 0, 5));
  CNode* hips = Child(&m.root, "Bone_Hips", Translation(0, 0, 1));
  CNode* spine = Child(hips, "Bone_Spine", Translation(0, 1, 0));
  CSkinBind* skin = GiveSkin(mesh, "Bone_Hips", {"Bone_Spine", "Bone_Hips"}, "Bone_Hips");
  m.root.BindBones(nullptr, nullptr, nullptr);
  ASSERT_EQ(skin->m_bones[0], spine);
  ASSERT_EQ(skin->m_bones[1], hips);
  EXPECT_EQ(skin->m_secondary[0], hips);
  // The hips come first in evaluation order and parent the spine.
  EXPECT_EQ(skin->m_order[0], 1);
  EXPECT_EQ(skin->m_orderparent[0], -1);
  EXPECT_EQ(skin->m_order[1], 0);
  EXPECT_EQ(skin->m_orderparent[1], 1);
  m.root.SetupMatrix(0);
  EXPECT_EQ(hips->m_skin->m_rootbone, nullptr);  // its own root bone is cleared
  EXPECT_EQ(spine->m_skin->m_rootbone, hips);
  EXPECT_TRUE(spine->m_skin->m_attachvalid);

  spine->m_matrix = Translation(0, 2, 0);  // moved away from its rest place
  MatrixFrame(&m.root, Translation(4, 0, 0));
  Matrix44 invMesh, want, temp;
  MatrixInverseAffine(&invMesh, &mesh->m_worldmatrix);
  MatrixMultiply(&hips->m_worldmatrix, &want, &invMesh);
  ExpectMatrix(*skin->BoneMatrix(1), want);
  // The spine carries its bind offset to the hips: rest place (0, 1, 0) below them, so the
  // palette moves the rest spine by the one unit it moved.
  MatrixMultiply(&spine->m_worldmatrix, &temp, &invMesh);
  MatrixMultiply(&spine->m_skin->m_attachmatrix, &want, &temp);
  ExpectMatrix(*skin->BoneMatrix(0), want);
  ExpectPosition(*skin->BoneMatrix(0), 0, 1, -4);

  // Called from outside a pass: the tree is brought up to date first.
  m.root.ResetColor();
  *skin->BoneMatrix(0) = identity;
  const Matrix44 base = Translation(4, 0, 0);
  SkinRequest request{&base, nullptr, true, true, &m.root, nullptr, 0.0f};
  EXPECT_EQ(mesh->UpdateSkin(&request), 1);
  EXPECT_TRUE(spine->m_state & kStateFinal);
  ExpectPosition(*skin->BoneMatrix(0), 0, 1, -4);
  // A skin drawn from another node's bones is left to that node.
  skin->m_source = hips;
  *skin->BoneMatrix(0) = identity;
  m.root.ResetColor();
  EXPECT_EQ(mesh->UpdateSkin(&request), 1);
  ExpectPosition(*skin->BoneMatrix(0), 0, 0, 0);
  skin->m_source = nullptr;

  // With the skin switch off nothing is written.
  context.ctx->settings.skinSwitch = 0;
  *skin->BoneMatrix(1) = Translation(9, 9, 9);
  MatrixFrame(&m.root, identity);
  ExpectPosition(*skin->BoneMatrix(1), 9, 9, 9);
}

// The tip moves by its velocity only above the pass's threshold: 0.01 here, 2 in the
// combined pass.
TEST_F(MatrixPass, SwingTipVelocityThreshold) {
  struct Case {
    bool combined;
    Vec4 velocity;
    float expectX, expectY;
  } cases[] = {
      {false, {0.5f, 0.5f, 0, 0}, 1.5f, 0.5f},
      {true, {0.5f, 0.5f, 0, 0}, 1.0f, 0.0f},
      {false, {0.05f, 0.05f, 0, 0}, 1.0f, 0.0f},  // at its target: the velocity only decays
  };
  for (const Case& k : cases) {
    Model model;
    CNode* hair = Child(&model.root, "hair", Translation(0, 0, 0));
    Child(hair, "tip", Translation(1, 0, 0));
    hair->m_flags |= kNodeSwingChain | kNodeSwingNoGravity;
    model.root.SetupMatrix(0);
    hair->CreateIK();
    CNodeIK* ik = hair->m_swing;
    ik->state = 1;
    ik->vecB = Vec4{1, 0, 0, 0};
    ik->vecA = k.velocity;
    if (k.combined) {
      model.root.ResetColor();
      model.root.AnimateMatrix(&identity, nullptr, nullptr, 0.0f, 0, 0, nullptr, 0.0f);
    } else {
      MatrixFrame(&model.root, identity);
    }
    EXPECT_NEAR(ik->vecB.x, k.expectX, 1e-5f);
    EXPECT_NEAR(ik->vecB.y, k.expectY, 1e-5f);
    EXPECT_NEAR(ik->vecA.x, k.velocity.x * 0.9f, 1e-6f);
  }
}

TEST_F(MatrixPass, ConstraintCyclesInATreeEnd) {
  // Each node's target lies in the other's subtree and neither is final: the catch-up must not
  // recurse without end.
  CNode* a = Child(&m.root, "a", Translation(1, 0, 0));
  CNode* b = Child(&m.root, "b", Translation(0, 1, 0));
  a->SetConstrain("b", 1);
  b->SetConstrain("a", 1);
  m.root.ResolveAttach(&m.root);
  MatrixFrame(&m.root, identity);
  EXPECT_TRUE(a->m_state & kStateFinal);
  EXPECT_TRUE(b->m_state & kStateFinal);
  // A target inside the node's own subtree cannot be brought forward either.
  CNode* inner = Child(a, "inner", Translation(0, 0, 1));
  a->SetConstrain("inner", 1);
  m.root.ResolveAttach(&m.root);
  MatrixFrame(&m.root, identity);
  EXPECT_TRUE(inner->m_state & kStateFinal);
}

}  // namespace
