// The combined animation and matrix pass against animation followed by the matrix pass, the
// world matrix at a time, and the post-load tree update.
#include <vector>

#include "model/matrix_fixture.h"
#include "support/fake_motion_hook.h"

using namespace modeltest;

namespace {

class Combined : public testing::Test {
 protected:
  ContextScope context;
  Matrix44 identity = Translation(0, 0, 0);
};

CNodeAnim* Keyed(CNode* n, float phase) {
  CNodeAnim* anim = NewAnim();
  const Vec4 axis{0.3f, 0.2f, 1.0f, 0};
  Vec4 q0, q1;
  QuatFromAxisAngle(&q0, &axis, phase);
  QuatFromAxisAngle(&q1, &axis, phase + 0.8f);
  const Vec4 at = Position(n->m_matrix);
  Fill(&anim->tracks[kTrackPos], {{0, {at.x, at.y, at.z, 0}}, {10, {at.x + 0.5f, at.y, at.z - phase, 0}}});
  Fill(&anim->tracks[kTrackRot], {{0, q0}, {10, q1}});
  GiveAnim(n, anim);
  return anim;
}

// A skinned character: a mesh, a five-bone skeleton with a scaled spine, and a keyed prop.
struct Character {
  Model model;
  CNode* mesh;
  CNode* prop;
  std::vector<CNode*> nodes;
  CSkinBind* skin;

  Character() {
    CNode* root = &model.root;
    mesh = Child(root, "body", Translation(0, 0, 0.5f));
    CNode* hips = Child(root, "Bone_Hips", Translation(0, 0, 1));
    CNode* spine = Child(hips, "Bone_Spine", Translation(0, 0, 0.5f));
    CNode* head = Child(spine, "Bone_Head", Translation(0, 0.2f, 0.6f));
    CNode* leg = Child(hips, "Bone_Leg", Translation(0.2f, 0, -0.5f));
    CNode* foot = Child(leg, "Bone_Foot", Translation(0, 0, -0.5f));
    prop = Child(root, "prop", Translation(1, 0, 0));
    CNode* charm = Child(prop, "charm", Translation(0, 0.5f, 0));
    nodes = {mesh, hips, spine, head, leg, foot, prop, charm};
    float phase = 0.1f;
    for (CNode* n : {hips, spine, head, leg, foot, prop}) {
      Keyed(n, phase);
      phase += 0.2f;
    }
    Fill(&spine->m_animat->tracks[kTrackScale], {{0, {1.5f, 1, 1, 0}}, {10, {2, 1.2f, 1, 0}}});
    skin = GiveSkin(mesh, "Bone_Hips", {"Bone_Hips", "Bone_Spine", "Bone_Head", "Bone_Leg", "Bone_Foot"},
                    "Bone_Hips");
    root->BindBones(nullptr, nullptr, nullptr);
    root->SetupMatrix(0);
  }
};

struct Snapshot {
  std::vector<Matrix44> worlds;
  std::vector<Matrix44> palette;
};

Snapshot Take(const Character& c) {
  Snapshot s;
  for (const CNode* n : c.nodes) s.worlds.push_back(n->m_worldmatrix);
  for (int32_t i = 0; i < c.skin->m_bonecount; ++i) s.palette.push_back(*c.skin->BoneMatrix(i));
  return s;
}

TEST_F(Combined, SameMatricesAsAnimationThenMatrixPass) {
  Character c;
  const Matrix44 base = Translation(3, -2, 1);
  for (float t : {0.0f, 3.5f, 7.25f, 12.0f}) {
    SCOPED_TRACE(t);
    c.model.root.AnimateAndCalc(&base, nullptr, t, 0);
    const Snapshot separate = Take(c);
    for (CNode* n : c.nodes) n->m_worldmatrix = identity;
    c.model.root.ResetColor();
    c.model.root.AnimateMatrix(&base, nullptr, nullptr, t, 0, 0, nullptr, 0.0f);
    const Snapshot combined = Take(c);
    for (size_t i = 0; i < separate.worlds.size(); ++i) {
      SCOPED_TRACE(c.nodes[i]->m_name);
      ExpectMatrix(combined.worlds[i], separate.worlds[i], 2e-4f);
      EXPECT_TRUE(c.nodes[i]->m_state & kStateFinal);
    }
    for (size_t i = 0; i < separate.palette.size(); ++i) ExpectMatrix(combined.palette[i], separate.palette[i], 2e-4f);
  }
}

TEST_F(Combined, WorldMatrixAtATimeMatchesThePass) {
  Character c;
  const Matrix44 base = Translation(3, -2, 1);
  c.model.root.ResetColor();
  c.model.root.AnimateMatrix(&base, nullptr, nullptr, 4.5f, 0, 0, nullptr, 0.0f);
  for (CNode* n : {c.prop, c.prop->m_children[0], c.nodes[1]}) {
    SCOPED_TRACE(n->m_name);
    Matrix44 out;
    EXPECT_EQ(n->GetWorldMatrix(&base, 4.5f, &out, 1, 0), 1);
    ExpectMatrix(out, n->m_worldmatrix, 2e-4f);
  }
}

TEST_F(Combined, HistoryIndicesAndParentOverride) {
  Model model;
  CNode* parent = Child(&model.root, "parent", Translation(0, 0, 1));
  CNode* n = Child(parent, "n", Translation(0, 5, 0));
  n->m_matrixhist = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * kNodeHistory));
  for (int32_t i = 0; i < kNodeHistory; ++i) n->m_matrixhist[i] = Translation(static_cast<float>(i), 0, 0);
  struct Case {
    float t;
    float x, y;
  } cases[] = {{-1.0f, 0, 0}, {-1.5f, 1, 0}, {-20.0f, 15, 0}, {-1.25f, 1, 0}, {3.0f, 0, 5}};
  for (const Case& k : cases) {
    Matrix44 out;
    n->GetWorldMatrix(&identity, k.t, &out, 1, 0);
    ExpectPosition(out, k.x, k.y, 1);
  }
  // The parent's override replaces everything above it; the node's own matrix applies to it.
  Matrix44 over = Translation(7, 7, 7);
  parent->m_overridematrix = &over;
  parent->m_state |= kStateOverride;
  Matrix44 out;
  n->GetWorldMatrix(&identity, 3.0f, &out, 1, 0);
  ExpectPosition(out, 7, 12, 7);
  parent->GetWorldMatrix(&identity, 3.0f, &out, 1, 0);
  EXPECT_EQ(std::memcmp(&out, &over, sizeof(over)), 0);
  parent->m_overridematrix = nullptr;
}

TEST_F(Combined, TimeSourceFinalNodesAndSiblingTargets) {
  Model model;
  CNode* a = Child(&model.root, "a", identity);
  CNode* b = Child(&model.root, "b", Translation(0, 1, 0));
  CNode* c = Child(b, "c", identity);
  CNode* d = Child(c, "d", Translation(1, 0, 0));
  Fill(&Keyed(c, 0.0f)->tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {10, {10, 0, 0, 0}}});
  c->m_animat->tracks[kTrackRot].Free();
  // a follows c, which lies in a later sibling subtree: it sees c's place of this frame.
  a->SetConstrain("c", 1);
  model.root.ResolveAttach(&model.root);
  model.root.ResetColor();
  model.root.AnimateMatrix(&identity, nullptr, nullptr, 5.0f, 0, 0, nullptr, 0.0f);
  ExpectPosition(a->m_worldmatrix, 5, 1, 0);

  // A time source drives the node and everything below it.
  float held = 2.0f;
  b->m_timesrc = &held;
  model.root.ResetColor();
  model.root.AnimateMatrix(&identity, nullptr, nullptr, 9.0f, 0, 0, nullptr, 0.0f);
  ExpectPosition(c->m_worldmatrix, 2, 1, 0);
  ExpectPosition(d->m_worldmatrix, 3, 1, 0);
  EXPECT_EQ(c->m_frame, 2.0f);

  // A node already final keeps its matrix; its children are still computed.
  model.root.ResetColor();
  b->m_state |= kStateFinal;
  b->m_worldmatrix = Translation(0, 0, 4);
  held = 6.0f;
  model.root.AnimateMatrix(&identity, nullptr, nullptr, 9.0f, 0, 0, nullptr, 0.0f);
  ExpectPosition(b->m_worldmatrix, 0, 0, 4);
  EXPECT_TRUE(c->m_state & kStateFinal);
  b->m_timesrc = nullptr;
}

TEST_F(Combined, UpdateNodeTreeSamplesTheCurrentFrame) {
  Model model;
  CNode* a = Child(&model.root, "a", identity);
  CNode* b = Child(a, "b", identity);
  Fill(&Keyed(a, 0.0f)->tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {10, {10, 0, 0, 0}}});
  Fill(&Keyed(b, 0.0f)->tracks[kTrackPos], {{0, {0, 1, 0, 0}}, {10, {0, 11, 0, 0}}});
  b->m_animat->m_hascolor = 1;
  Fill(&b->m_animat->tracks[kTrackColor], {{0, {0.2f, 0.2f, 0.2f, 1}}, {10, {1, 1, 1, 1}}});
  a->m_frame = 4.0f;
  b->m_frame = 6.0f;
  UpdateNodeTree(&model.root);
  ExpectVec(a->m_pos, Vec4{4, 0, 0, 0});
  ExpectVec(b->m_pos, Vec4{0, 7, 0, 0});
  EXPECT_NEAR(b->m_color.x, 0.68f, 1e-5f);
  UpdateNodeTree(nullptr);
}

}  // namespace

namespace {

TEST_F(Combined, MotionListHookMayChangeTheTime) {
  Model model;
  CNode* a = Child(&model.root, "a", identity);
  CNode* b = Child(a, "b", Translation(0, 1, 0));
  Fill(&Keyed(a, 0.0f)->tracks[kTrackPos], {{0, {0, 0, 0, 0}}, {10, {10, 0, 0, 0}}});
  a->m_animat->tracks[kTrackRot].Free();
  a->m_plugtag[6] = 11;  // any tag goes to the hook
  a->m_plugtag[7] = kMotionListTag;
  FakeMotionHook hook(context.ctx);
  hook.replaceTime = true;
  hook.newTime = 8.0f;
  model.root.ResetColor();
  model.root.AnimateMatrix(&identity, nullptr, nullptr, 3.0f, 0, 0, nullptr, 0.0f);
  ASSERT_EQ(hook.calls.size(), 2u);
  EXPECT_EQ(hook.calls[0].tag, 11);
  EXPECT_EQ(hook.calls[0].timeIn, 3.0f);
  EXPECT_EQ(hook.calls[1].tag, kMotionListTag);
  EXPECT_EQ(hook.calls[1].timeIn, 8.0f);
  ExpectPosition(a->m_worldmatrix, 8, 0, 0);
  EXPECT_EQ(b->m_frame, 8.0f);
  // Slot 7 alone is not looked at.
  a->m_plugtag[6] = 0;
  hook.calls.clear();
  model.root.ResetColor();
  model.root.AnimateMatrix(&identity, nullptr, nullptr, 3.0f, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(hook.calls.empty());
  ExpectPosition(a->m_worldmatrix, 3, 0, 0);
}

}  // namespace
