// Whole models from the writer's model helpers, read back by the loader: node trees, skinned
// packs, pose tracks and collision trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "it3_fixture.h"
#include "model/matrix_fixture.h"
#include "model/model_fixture.h"
#include "model/collision.h"
#include "model/mesh_hit.h"
#include "model/node_anim.h"
#include "model/skin_bind.h"

namespace {

using namespace it3test;

class WriterModels : public It3Env {
 protected:
  // Matrix passes read the published render context.
  modeltest::ContextScope context_;
  CNode* Load(const Bytes& bytes) {
    CNode* root = NewNode();
    Read(root, bytes);
    return root;
  }
  static CNode* Find(CNode* root, const char* name) {
    int32_t counter = 0;
    return root->FindNode(name, &counter);
  }
};

TEST_F(WriterModels, NodeTreeKeepsNamesParentsMatricesAndFlags) {
  std::vector<it3::NodeSpec> nodes(4);
  nodes[0].name = "Top";
  nodes[0].children = {"Arm", "Leg"};
  nodes[1].name = "Arm";
  nodes[1].children = {"Hand"};
  nodes[1].matrix[12] = 1.5f;
  nodes[1].flags = it3::kFlagCollision | it3::kFlagHidden;
  nodes[1].collattr = 7;
  nodes[2].name = "Hand";
  nodes[2].matrix[14] = -2.0f;
  nodes[3].name = "Leg";
  CNode* root = Load(it3::ModelBytes(nodes));
  EXPECT_EQ(log_, "");
  ASSERT_EQ(CountNodes(root), 4);
  CNode* arm = Find(root, "Arm");
  CNode* hand = Find(root, "Hand");
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(arm->m_parent, root);
  EXPECT_EQ(hand->m_parent, arm);
  EXPECT_EQ(Find(root, "Leg")->m_parent, root);
  EXPECT_EQ(arm->m_matrix.m[12], 1.5f);
  EXPECT_EQ(hand->m_matrix.m[14], -2.0f);
  EXPECT_EQ(arm->m_flags & 0xff, it3::kFlagCollision | it3::kFlagHidden);
  EXPECT_EQ(hand->m_flags & 0xff, 0u);
  EXPECT_EQ(arm->m_collattr, 7);
  DeleteNode(root);
}

TEST_F(WriterModels, SkinBytesSumTo255AndKeepTheFourHeaviest) {
  struct Case {
    std::vector<it3::Influence> in;
    uint8_t bones[4];
    uint8_t weights[4];
  } cases[] = {
      {{}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{{2, 1.0f}}, {3, 0, 0, 0}, {255, 0, 0, 0}},
      {{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}, {1, 2, 3, 0}, {85, 85, 85, 0}},
      // Rounding leaves 256: the heaviest gives a step back.
      {{{0, 0.5f}, {1, 0.5f}}, {1, 2, 0, 0}, {127, 128, 0, 0}},
      // Five influences: the lightest goes, the rest are scaled to the whole.
      {{{0, 0.1f}, {1, 0.4f}, {2, 0.2f}, {3, 0.2f}, {4, 0.1f}}, {2, 3, 4, 1}, {113, 57, 57, 28}},
      // Zero and negative weights and bones out of range count for nothing.
      {{{5, 0.0f}, {6, -1.0f}, {300, 1.0f}, {1, 2.0f}}, {2, 0, 0, 0}, {255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t bones[4], weights[4];
    it3::SkinBytes(c.in, bones, weights);
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(bones[k], c.bones[k]) << k;
      EXPECT_EQ(weights[k], c.weights[k]) << k;
      sum += weights[k];
    }
    EXPECT_TRUE(sum == 255 || sum == 0) << sum;
  }
}

TEST_F(WriterModels, SkinnedPackAndBonesReadBack) {
  it3::VertexBuilder v(it3::kSkinMask);
  uint8_t bones[4], weights[4];
  it3::SkinBytes({{0, 0.25f}, {1, 0.75f}}, bones, weights);
  for (int i = 0; i < 3; ++i)
    v.Next()
        .Floats(it3::kElemPosition, static_cast<float>(i), 0, 0, 1)
        .Bytes4(it3::kElemColor, 255, 255, 255, 255)
        .Bytes4(it3::kElemWeights, weights[0], weights[1], weights[2], weights[3])
        .Bytes4(it3::kElemIndices, bones[0], bones[1], bones[2], bones[3]);
  std::vector<it3::NodeSpec> nodes(4);
  nodes[0].name = "Model";
  nodes[0].children = {"mesh", "Bone_a"};
  nodes[1].name = "mesh";
  nodes[1].chunks = {{"VP11", it3::Vp11Body({{v.Block(0), {0, 1, 2}}})},
                     {"BON3", it3::Bon3Body("Bone_a", {"Bone_a", "Bone_b"}, {"Bone_a", "Bone_b"})}};
  nodes[2].name = "Bone_a";
  nodes[2].children = {"Bone_b"};
  nodes[3].name = "Bone_b";
  nodes[3].matrix[14] = 1.0f;
  CNode* root = Load(it3::ModelBytes(nodes));
  EXPECT_EQ(log_, "");
  CNode* mesh = Find(root, "mesh");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->m_vpackcount, 1);
  const CVPackV100& pack = mesh->m_vpack[0];
  ASSERT_EQ(pack.vertexcount, 3);
  // Position (16), colour (4), texture coordinate (16), weights (4), indices (4).
  ASSERT_EQ(pack.stride, 44);
  EXPECT_EQ(std::memcmp(pack.vertices + 2 * 44 + 36, weights, 4), 0);
  EXPECT_EQ(std::memcmp(pack.vertices + 2 * 44 + 40, bones, 4), 0);
  ASSERT_NE(mesh->m_skin, nullptr);
  EXPECT_EQ(mesh->m_skin->m_bonecount, 2);
  EXPECT_STREQ(mesh->m_skin->m_names[1], "Bone_b");
  EXPECT_STREQ(mesh->m_skin->m_rootname, "Bone_a");
  root->BindBones(root, nullptr, nullptr);
  EXPECT_EQ(mesh->m_skin->m_bones[1], Find(root, "Bone_b"));
  DeleteNode(root);
}

// A pose track's keys come back as poses: translation and scale as written, and the rotation
// key of RotationKey turns the node's axes as a row matrix turned by that angle would.
TEST_F(WriterModels, PoseTracksSampleAsWritten) {
  const float axis[3] = {0, 0, 1};
  std::vector<it3::TrsKey> keys(3);
  for (int i = 0; i < 3; ++i) {
    keys[i].frame = i * 10;
    keys[i].translation[0] = static_cast<float>(i);
    keys[i].scale[2] = 1.0f + static_cast<float>(i);
    it3::RotationKey(axis, 0.5f * static_cast<float>(i), keys[i].rotation);
  }
  std::vector<it3::NodeSpec> nodes(2);
  nodes[0].name = "Model";
  nodes[0].children = {"Bone_x"};
  nodes[1].name = "Bone_x";
  nodes[1].flags = it3::kFlagKeyAnimated;
  nodes[1].chunks = {{"KAN5", it3::Kan5Body(it3::TrsTracks(keys, true))}};
  CNode* root = Load(it3::ModelBytes(nodes));
  EXPECT_EQ(log_, "");
  CNode* bone = Find(root, "Bone_x");
  ASSERT_NE(bone, nullptr);
  ASSERT_NE(bone->m_animat, nullptr);
  // The loop wraps at the last key: its pose is the first key's.
  for (const float frame : {0.0f, 5.0f, 10.0f, 15.0f}) {
    NodePose pose;
    CNodeAnim::SamplePose(bone->m_animat, frame, &pose, nullptr);
    Matrix44 m;
    CNodeAnim::PoseMatrix(bone->m_animat, &m, &pose);
    const float t = frame / 10.0f, angle = 0.5f * t;
    EXPECT_NEAR(m.m[12], t, 1e-4f) << frame;
    // The x row turned by +angle about z: (cos, sin, 0).
    EXPECT_NEAR(m.m[0], std::cos(angle), 1e-3f) << frame;
    EXPECT_NEAR(m.m[1], std::sin(angle), 1e-3f) << frame;
    EXPECT_NEAR(m.m[10], 1.0f + t, 1e-3f) << frame;
  }
  EXPECT_NE(bone->m_animat->tracks[1].flags & 0x80, 0) << "the first key carries the loop bits";
  DeleteNode(root);
}

// A tree over a row of unit squares: the written boxes and leaves pass the loader's checks in
// both forms, and a segment through every square hits it at its height.
TEST_F(WriterModels, CollisionTreesLoadInBothFormsAndAreHit) {
  std::vector<it3::CollTri> tris;
  for (int i = 0; i < 9; ++i) {
    const float x = static_cast<float>(i), z = 0.25f * static_cast<float>(i);
    tris.push_back({{{x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z}}});
    tris.push_back({{{x, 0, z}, {x + 1, 1, z}, {x, 1, z}}});
  }
  for (const bool wide : {false, true}) {
    const Bytes body = it3::CollisionTreeBody(tris, wide, 3);
    VPITree* tree = nullptr;
    const std::string log = CaptureStdout([&] { tree = VPITreeRead(body.data(), static_cast<int64_t>(body.size()), wide); });
    ASSERT_NE(tree, nullptr) << log;
    EXPECT_EQ(tree->triangleCount, 18);
    int32_t listed = 0;
    for (int32_t n = 0; n < tree->nodeCount; ++n) {
      const VPITreeNode& node = tree->nodes[n];
      if (node.child[0] != 0) continue;
      EXPECT_LE(node.count, 3);
      listed += node.count;
      for (int32_t k = node.first; k < node.first + node.count; ++k) {
        const VPITreeTri& t = tree->triangles[tree->indices[k]];
        for (int a = 0; a < 3; ++a) {
          EXPECT_GE(t.boxmin[a], node.boxmin[a]);
          EXPECT_LE(t.boxmax[a], node.boxmax[a]);
        }
      }
    }
    EXPECT_EQ(listed, 18);
    VPITreeFree(tree);
  }
  std::vector<it3::NodeSpec> nodes(2);
  nodes[0].name = "Map";
  nodes[0].children = {"CA_steps"};
  nodes[1].name = "CA_steps";
  nodes[1].flags = it3::kFlagCollision | it3::kFlagHidden;
  // The loader keeps a tree only on a node with packs: the same triangles as a pack.
  it3::VertexBuilder v(it3::kElemPosition);
  std::vector<uint32_t> indices;
  for (const it3::CollTri& t : tris)
    for (const auto& c : t.c) {
      indices.push_back(static_cast<uint32_t>(v.Count()));
      v.Next().Floats(it3::kElemPosition, c[0], c[1], c[2], 1);
    }
  nodes[1].chunks = {{"VP11", it3::Vp11Body({{v.Block(0), indices}})}, {"ATRE", it3::CollisionTreeBody(tris)}};
  CNode* root = Load(it3::ModelBytes(nodes));
  EXPECT_EQ(log_, "");
  ASSERT_NE(Find(root, "CA_steps")->m_colltree, nullptr);
  root->BuildNodeList();
  Matrix44 identity;
  MatrixIdentity(&identity);
  modeltest::MatrixFrame(root, identity);
  for (int i = 0; i < 9; ++i) {
    const Vec4 a{static_cast<float>(i) + 0.3f, 0.6f, -10, 1}, b{static_cast<float>(i) + 0.3f, 0.6f, 10, 1};
    MeshHit hit{};
    ASSERT_EQ(CNode::HitCheckModel(root, kNodeCollidable, &a, &b, &hit, 0, 0, 0), 1) << i;
    EXPECT_NEAR(hit.point.z, 0.25f * static_cast<float>(i), 1e-4f) << i;
  }
  DeleteNode(root);
}

// A square (0..1 in x and y) at height z, as two collision triangles.
std::vector<it3::CollTri> Square(float z) {
  return {{{{0, 0, z}, {1, 0, z}, {1, 1, z}}}, {{{0, 0, z}, {1, 1, z}, {0, 1, z}}}};
}

// An instance placed turned, scaled and moved: the segment is tested in model space and the hit
// comes back in world space, nearest the near point; a hidden mesh and a miss give nothing.
TEST_F(WriterModels, RayHitsInstanceInWorldSpace) {
  std::vector<it3::NodeSpec> nodes(4);
  nodes[0].name = "Crate";
  nodes[0].children = {"Low", "High", "Ghost"};
  nodes[1].name = "Low";
  nodes[1].flags = it3::kFlagCollision;
  nodes[1].chunks = it3::CollisionMeshChunks(Square(0.0f));
  nodes[2].name = "High";
  nodes[2].flags = it3::kFlagCollision;
  nodes[2].chunks = it3::CollisionMeshChunks(Square(1.0f));
  nodes[3].name = "Ghost";  // above both, but not shown
  nodes[3].flags = it3::kFlagCollision | it3::kFlagHidden;
  nodes[3].chunks = it3::CollisionMeshChunks(Square(1.5f));
  CNode* root = Load(it3::ModelBytes(nodes));
  EXPECT_EQ(log_, "");
  root->BuildNodeList();
  Matrix44 identity;
  MatrixIdentity(&identity);
  modeltest::MatrixFrame(root, identity);

  // Model x turns to world y (90 degrees about z), sizes double, then it moves to (10, 20, 3).
  Matrix44 placement{};
  placement.m[1] = 2.0f;
  placement.m[4] = -2.0f;
  placement.m[10] = 2.0f;
  placement.m[12] = 10.0f;
  placement.m[13] = 20.0f;
  placement.m[14] = 3.0f;
  placement.m[15] = 1.0f;
  // Model point (0.25, 0.5) lies at world (10 - 1, 20 + 0.5).
  const Vec4 above{9.0f, 20.5f, 50.0f, 1.0f}, below{9.0f, 20.5f, -50.0f, 1.0f};
  Vec4 hit{};
  ASSERT_TRUE(RayHitsInstance(placement, root, above, below, &hit));
  EXPECT_NEAR(hit.x, 9.0f, 1e-4f);
  EXPECT_NEAR(hit.y, 20.5f, 1e-4f);
  EXPECT_NEAR(hit.z, 5.0f, 1e-4f);  // the high square, twice its height above 3
  ASSERT_TRUE(RayHitsInstance(placement, root, below, above, &hit));
  EXPECT_NEAR(hit.z, 3.0f, 1e-4f);  // from below the low one is nearer
  // Where the unturned instance would be, and short of the squares.
  EXPECT_FALSE(RayHitsInstance(placement, root, Vec4{10.5f, 21.0f, 50, 1}, Vec4{10.5f, 21.0f, -50, 1}, &hit));
  EXPECT_FALSE(RayHitsInstance(placement, root, above, Vec4{9.0f, 20.5f, 6.0f, 1.0f}, &hit));
  EXPECT_FALSE(RayHitsInstance(placement, nullptr, above, below, &hit));
  DeleteNode(root);
}

}  // namespace
