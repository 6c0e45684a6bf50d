// Collision data of model nodes: stored trees in both chunk forms and the checks that drop a
// bad one, the triangle list built from vertex packs, copies for instances, box tightening.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libmisc/heap.h"
#include "model/collision.h"
#include "model/model_fixture.h"
#include "model/node.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "support/capture.h"
#include "support/it3_writer.h"

using namespace modeltest;
using it3::Bytes;

namespace {

// A tree as the file states it; node fields are wide so that bad values can be written.
struct TreeNode {
  int32_t child0, child1, count, first;
  float lo = -1.0f, hi = 1.0f;
};
struct TreeSpec {
  uint32_t triangles = 3;
  std::vector<TreeNode> nodes;
  std::vector<uint32_t> indices;
  int32_t nodeCountOverride = -1;
};

// Root with two leaves: leaf 1 lists triangles 2 and 0, leaf 2 lists triangle 1.
TreeSpec SmallTree() {
  TreeSpec t;
  t.nodes = {{1, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 1, 2}};
  t.indices = {2, 0, 1};
  return t;
}

Bytes Triangles(uint32_t n) {
  it3::Writer w;
  for (uint32_t k = 0; k < n; ++k) {
    const float x = static_cast<float>(k);
    w.F32(0).F32(0).F32(1).F32(-x);                 // plane z = x
    w.F32(x).F32(0).F32(x).F32(x + 1).F32(0).F32(x).F32(x).F32(1).F32(x);
    w.F32(x).F32(0).F32(x).F32(x + 1).F32(1).F32(x);  // box
  }
  return w.Data();
}

Bytes Body(const TreeSpec& t, bool wide) {
  it3::Writer nodes, indices;
  for (const TreeNode& n : t.nodes) {
    nodes.F32(n.lo).F32(n.lo).F32(n.lo).F32(n.hi).F32(n.hi).F32(n.hi);
    if (wide) {
      nodes.I32(n.child0).I32(n.child1).I32(n.count).I32(n.first);
    } else {
      nodes.U16(static_cast<uint16_t>(n.child0)).U16(static_cast<uint16_t>(n.child1));
      nodes.U16(static_cast<uint16_t>(n.count)).U16(static_cast<uint16_t>(n.first));
    }
  }
  for (uint32_t i : t.indices) wide ? indices.U32(i) : indices.U16(static_cast<uint16_t>(i));
  const uint32_t count = t.nodeCountOverride >= 0 ? static_cast<uint32_t>(t.nodeCountOverride)
                                                   : static_cast<uint32_t>(t.nodes.size());
  it3::Writer w;
  w.U32(t.triangles).U32(count).U32(static_cast<uint32_t>(t.indices.size()));
  w.Packed(Triangles(t.triangles)).Packed(nodes.Data()).Packed(indices.Data());
  return w.Data();
}

VPITree* Read(const Bytes& body, bool wide) {
  return VPITreeRead(body.data(), static_cast<int64_t>(body.size()), wide);
}

struct TreeHolder {
  VPITree* tree = nullptr;
  explicit TreeHolder(VPITree* t) : tree(t) {}
  ~TreeHolder() { VPITreeFree(tree); }
};

void ExpectSameTree(const VPITree* a, const VPITree* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->nodeCount, b->nodeCount);
  ASSERT_EQ(a->triangleCount, b->triangleCount);
  ASSERT_EQ(a->indexCount, b->indexCount);
  EXPECT_EQ(std::memcmp(a->triangles, b->triangles, sizeof(VPITreeTri) * a->triangleCount), 0);
  EXPECT_EQ(std::memcmp(a->nodes, b->nodes, sizeof(VPITreeNode) * a->nodeCount), 0);
  EXPECT_EQ(std::memcmp(a->indices, b->indices, 2u * a->indexCount), 0);
}

TEST(CollisionTree, BothChunkFormsGiveTheSameTree) {
  TreeHolder narrow(Read(Body(SmallTree(), false), false));
  // The wide form also stores indices past the leaves' share; they are dropped.
  TreeSpec wide = SmallTree();
  wide.indices.push_back(70000);
  TreeHolder converted(Read(Body(wide, true), true));
  ExpectSameTree(narrow.tree, converted.tree);
  // An internal node is one whose count is below 1; a negative one does not shorten the leaves'
  // share of the indices.
  wide.nodes[0].count = -5;
  TreeHolder negative(Read(Body(wide, true), true));
  ASSERT_NE(negative.tree, nullptr);
  EXPECT_EQ(negative.tree->indexCount, 3);
  EXPECT_EQ(negative.tree->nodes[0].child[1], 2);
  ASSERT_NE(narrow.tree, nullptr);
  const VPITree& t = *narrow.tree;
  EXPECT_EQ(t.nodes[0].child[0], 1);
  EXPECT_EQ(t.nodes[0].child[1], 2);
  EXPECT_EQ(t.nodes[2].first, 2);
  EXPECT_EQ(t.nodes[2].count, 1);
  EXPECT_EQ(t.indices[0], 2);
  EXPECT_FLOAT_EQ(t.triangles[2].d, -2.0f);
  EXPECT_FLOAT_EQ(t.triangles[1].c1[0], 2.0f);
  // Arrays lie in one block in the order triangles, nodes, indices.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(t.nodes), reinterpret_cast<uint8_t*>(t.triangles) + 76 * 3);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(t.indices), reinterpret_cast<uint8_t*>(t.nodes) + 32 * 3);
}

TEST(CollisionTree, BadTreesAreDroppedWithALog) {
  struct Case {
    const char* what;
    bool wide;
    void (*spoil)(TreeSpec*);
    const char* reason;  // part of the log line
  } cases[] = {
      {"child beyond the nodes", false, [](TreeSpec* t) { t->nodes[0].child1 = 3; }, "child 3 hen"},
      {"root as a child", false, [](TreeSpec* t) { t->nodes[0].child1 = 0; }, "child 0 hen"},
      {"child shared by two links", false, [](TreeSpec* t) { t->nodes[0].child1 = 1; }, "child 1 hen"},
      {"node below itself", false,
       [](TreeSpec* t) { t->nodes[2] = {2, 1, 0, 0}; }, "child 2 hen"},
      {"leaf range past the indices", false, [](TreeSpec* t) { t->nodes[2].count = 2; }, "range 2+2 hen"},
      {"negative leaf count", false, [](TreeSpec* t) { t->nodes[2].count = -1; }, "range 2+-1 hen"},
      {"index beyond the triangles", false, [](TreeSpec* t) { t->indices[1] = 3; }, "index 3 hen"},
      {"no nodes", false, [](TreeSpec* t) { t->nodes.clear(); }, "count hen"},
      {"too many nodes", false, [](TreeSpec* t) { t->nodeCountOverride = 65537; }, "count hen"},
      {"too many triangles", false, [](TreeSpec* t) { t->triangles = 65537; }, "count hen"},
      {"node count beyond the data", false, [](TreeSpec* t) { t->nodeCountOverride = 4; }, "ExecUnpack"},
      {"wide leaves list more than stored", true, [](TreeSpec* t) { t->nodes[2].count = 2; }, "index count hen"},
      {"wide child cut to 16 bits", true, [](TreeSpec* t) { t->nodes[0].child1 = 65538; }, "65538 hen"},
      {"wide leaf start cut to 16 bits", true, [](TreeSpec* t) { t->nodes[1].first = 65536; }, "range 65536+2"},
      {"wide index beyond the triangles", true, [](TreeSpec* t) { t->indices[2] = 65536 + 1; }, "index 65537 hen"},
  };
  for (const Case& c : cases) {
    TreeSpec t = SmallTree();
    c.spoil(&t);
    VPITree* tree = nullptr;
    const std::string log = CaptureStdout([&] { tree = Read(Body(t, c.wide), c.wide); });
    EXPECT_EQ(tree, nullptr) << c.what;
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
    VPITreeFree(tree);
  }
}

TEST(CollisionTree, TruncatedBodiesAreDropped) {
  for (bool wide : {false, true}) {
    const Bytes body = Body(SmallTree(), wide);
    for (size_t cut : {size_t{0}, size_t{11}, size_t{12}, body.size() / 2, body.size() - 1}) {
      Bytes part(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
      VPITree* tree = reinterpret_cast<VPITree*>(1);
      CaptureStdout([&] { tree = VPITreeRead(part.data(), static_cast<int64_t>(part.size()), wide); });
      EXPECT_EQ(tree, nullptr) << cut;
    }
  }
  EXPECT_EQ(CaptureStdout([] { EXPECT_EQ(VPITreeRead(nullptr, 100, false), nullptr); }).empty(), false);
}

TEST(CollisionTree, CopyOwnsItsArraysAndCountsMemory) {
  VPITree* source = Read(Body(SmallTree(), false), false);
  ASSERT_NE(source, nullptr);
  TreeHolder copy(VPITreeCopy(source));
  ExpectSameTree(source, copy.tree);
  EXPECT_NE(copy.tree->triangles, source->triangles);
  // 32 + 76 per triangle + 32 per node + 2 per listed index.
  EXPECT_EQ(VPITreeMemorySize(source), 32 + 76 * 3 + 32 * 3 + 2 * 3);
  VPITreeFree(source);
  EXPECT_EQ(copy.tree->indices[2], 1);
  EXPECT_EQ(VPITreeCopy(nullptr), nullptr);
}

// A pack of positions (x, y, z, w) and its 32-bit index list.
void GivePack(CNode* node, const std::vector<Vec4>& positions, const std::vector<uint32_t>& indices) {
  node->m_vpack = node->NewVPacks(1);
  node->m_vpackindex = node->NewVPackIndex(1);
  node->m_vpackcount = 1;
  node->m_vpackset = new (MemAlloc(sizeof(VPackSet))) VPackSet();
  CVPackV100& pack = node->m_vpack[0];
  ASSERT_TRUE(pack.Create(static_cast<int32_t>(positions.size()), kVPackNormal0 | kVPackPosition0, kVPackStorageHeap));
  const int32_t e = pack.FindElement(kVPackPosition0);
  for (size_t v = 0; v < positions.size(); ++v)
    std::memcpy(pack.vertices + v * pack.stride + pack.offsets[e], &positions[v], 16);
  VPackIndex& list = node->m_vpackindex[0];
  ASSERT_TRUE(list.Alloc(static_cast<int32_t>(indices.size()), 0));
  std::memcpy(list.indices, indices.data(), 4 * indices.size());
}

class CollisionList : public testing::Test {
 protected:
  CNode* Node(const char* name, uint32_t flags = 0) {
    CNode* n = m.root.AddChild(name);
    n->m_flags = flags;
    return n;
  }
  Model m;
};

TEST_F(CollisionList, TrianglesCarryPlaneAndWidenedBoxes) {
  CNode* n = Node("CA_floor");
  // The last index of seven is no whole triangle; the second triangle names a vertex that
  // does not exist and is skipped.
  GivePack(n, {{0.5f, 0, 0, 1}, {10.9f, 0, 0, 1}, {-0.5f, 2, 0, 1}, {0, 0, 3, 1}}, {0, 1, 2, 0, 9, 1, 3});
  ASSERT_EQ(n->BuildCollParts(0), 1);
  ASSERT_NE(n->m_collparts, nullptr);
  ASSERT_EQ(n->m_collpartcount, 1);
  const CollPart& part = n->m_collparts[0];
  ASSERT_EQ(part.triangleCount, 1);
  const CollPartTri& tri = part.triangles[0];
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(part.triangles), reinterpret_cast<const uint8_t*>(n->m_collparts + 1));
  ExpectVec(tri.c1, Vec4{10.9f, 0, 0, 1});
  // n = (c0 - c1) x (c2 - c1) = (-10.4, 0, 0) x (-11.4, 2, 0) = (0, 0, -20.8); d = -(n . c1) = 0.
  EXPECT_NEAR(tri.plane[0], 0.0f, 1e-4f);
  EXPECT_NEAR(tri.plane[2], -20.8f, 1e-3f);
  EXPECT_NEAR(tri.plane[3], 0.0f, 1e-4f);
  EXPECT_EQ(tri.boxmin[0], -40);  // trunc(-0.5) = 0
  EXPECT_EQ(tri.boxmax[0], 50);   // trunc(10.9) = 10
  EXPECT_EQ(tri.boxmin[1], -40);
  EXPECT_EQ(tri.boxmax[1], 42);
  ExpectVec(Vec4{part.boxmin.x, part.boxmin.y, part.boxmin.z, 0}, Vec4{-40, -40, -40, 0});
  ExpectVec(Vec4{part.boxmax.x, part.boxmax.y, part.boxmax.z, 0}, Vec4{50, 42, 40, 0});
}

TEST_F(CollisionList, CoordinatesBeyondSixteenBitsSaturate) {
  CNode* n = Node("CT");
  GivePack(n, {{1e9f, 0, 0, 1}, {-1e9f, 0, 0, 1}, {0, 40000, 0, 1}}, {0, 1, 2});
  n->BuildCollParts(0);
  ASSERT_NE(n->m_collparts, nullptr);
  const CollPartTri& tri = n->m_collparts[0].triangles[0];
  EXPECT_EQ(tri.boxmin[0], INT16_MIN);
  EXPECT_EQ(tri.boxmax[0], INT16_MAX);
  EXPECT_EQ(tri.boxmax[1], INT16_MAX);
}

TEST_F(CollisionList, WhichNodesKeepCollisionData) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t backup;
    bool keeps;
  } cases[] = {
      {"CDL123CA_wall", 0, 0, true}, {"OvF1234CS", 0, 0, true}, {"CT_pillar", 0, 0, true},
      {"CX_wall", 0, 0, false},      {"CX_wall", 0x4, 0, true}, {"CX_wall", 0x100, 0, true},
      {"Body", 0x800, 0, true},      {"Body", 0, 0x4, true},    {"ca_lower", 0, 0, false},
  };
  for (const Case& c : cases) {
    Model model;
    CNode* n = model.root.AddChild(c.name);
    n->m_flags = c.flags;
    n->m_flagsbackup = c.backup;
    GivePack(n, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {0, 1, 2});
    n->m_colltree = Read(Body(SmallTree(), false), false);
    n->BuildCollParts(0);
    // A stored tree survives only on collision geometry with packs, and then no list is built.
    EXPECT_EQ(n->m_colltree != nullptr, c.keeps) << c.name;
    EXPECT_EQ(n->m_collparts, nullptr) << c.name;
    VPITreeFree(n->m_colltree);
    n->m_colltree = nullptr;
    n->BuildCollParts(0);
    EXPECT_EQ(n->m_collparts != nullptr, c.keeps) << c.name;
  }
  // Without packs nothing is kept.
  CNode* bare = Node("CA_empty");
  bare->m_colltree = Read(Body(SmallTree(), false), false);
  bare->BuildCollParts(0);
  EXPECT_EQ(bare->m_colltree, nullptr);
}

TEST_F(CollisionList, CopyIsOneRebasedBlockThatOutlivesTheSource) {
  CNode* n = Node("CA");
  GivePack(n, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {5, 5, 5, 1}}, {0, 1, 2, 1, 2, 3});
  n->BuildCollParts(0);
  ASSERT_NE(n->m_collparts, nullptr);
  n->m_collparts[0].reserved = 7.0f;
  CollPart* copy = CollPartsCopy(n->m_collparts, n->m_collpartcount);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0].reserved, 0.0f);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(copy[0].triangles), reinterpret_cast<uint8_t*>(copy + 1));
  const CollPartTri expected = n->m_collparts[0].triangles[1];
  n->Release(0);
  EXPECT_EQ(std::memcmp(&copy[0].triangles[1], &expected, sizeof expected), 0);
  CollPartsFree(copy, 1);
}

TEST_F(CollisionList, TighteningNarrowsEveryBoxOnce) {
  CNode* n = Node("CA");
  GivePack(n, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {0, 1, 2});
  n->BuildCollParts(0);
  m.root.BuildNodeList();
  // On both lists (a mesh and a collision node), it is still narrowed once.
  ASSERT_EQ(m.root.m_collnodecount, 1);
  ASSERT_EQ(m.root.m_meshnodecount, 1);
  m.root.TightenCollBoxes();
  const CollPart& part = n->m_collparts[0];
  EXPECT_EQ(part.triangles[0].boxmin[0], -1);
  EXPECT_EQ(part.triangles[0].boxmax[0], 2);
  EXPECT_FLOAT_EQ(part.boxmin.x, -1.0f);
  EXPECT_FLOAT_EQ(part.boxmax.y, 2.0f);
  // Without lists the tree is walked.
  CNode* other = Node("CS");
  GivePack(other, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {0, 1, 2});
  other->BuildCollParts(0);
  m.root.m_haslists = 0;
  m.root.TightenCollBoxes();
  EXPECT_EQ(other->m_collparts[0].triangles[0].boxmax[2], 1);
}

TEST_F(CollisionList, ResetCollisionPutsBothPositionsWhereTheNodesStandNow) {
  CNode* n = Node("CA");
  GivePack(n, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {0, 1, 2});
  n->BuildCollParts(0);
  m.root.BuildNodeList();
  ASSERT_EQ(m.root.m_collnodecount, 1);
  n->m_collprevpos = Vec4{-9.0f, -9.0f, -9.0f, 1.0f};
  n->m_worldmatrix.m[12] = 3.0f, n->m_worldmatrix.m[13] = 4.0f, n->m_worldmatrix.m[14] = 5.0f;
  m.root.m_worldmatrix.m[12] = 7.0f;
  CNode::ResetCollision(&m.root);
  for (const Vec4* p : {&n->m_collprevpos, &n->m_collcurpos}) {
    EXPECT_EQ(p->x, 3.0f);
    EXPECT_EQ(p->y, 4.0f);
    EXPECT_EQ(p->z, 5.0f);
  }
  EXPECT_EQ(m.root.m_collprevpos.x, 7.0f);
  EXPECT_NE(CaptureStdout([] { CNode::ResetCollision(nullptr); }).find("arien"), std::string::npos);
}

TEST_F(CollisionList, MemorySizeCountsTheTree) {
  CNode* n = Node("CA");
  const int32_t before = m.root.GetMemorySize();
  n->m_colltree = Read(Body(SmallTree(), false), false);
  ASSERT_NE(n->m_colltree, nullptr);
  EXPECT_EQ(m.root.GetMemorySize() - before, 32 + 76 * 3 + 32 * 3 + 2 * 3);
}

}  // namespace
