// Segment, sphere and capsule tests on small hand-made collision data: a cube and single
// triangles, each as a tree and as a triangle list; bad trees built in memory; a large terrain
// where the tree and the list must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/coll_fixture.h"
#include "model/mesh_hit.h"
#include "model/mesh_hit_cull.h"
#include "model/node.h"
#include "support/capture.h"

using namespace collfix;

namespace {

enum class Form { kTree, kList };

// A node holding the corners in one of the two forms; gives the arrays back at the end.
class Mesh {
 public:
  Mesh(const std::vector<Corners>& corners, Form form, Vec4 at = P(0, 0, 0)) {
    PlaceNode(&node, corners, at);
    if (form == Form::kTree) {
      BuildTree(&tree, corners, 2);  // ties and walk-order cases share one leaf
      GiveTree(&node, &tree);
    } else {
      BuildList(&list, corners);
      GiveList(&node, &list);
    }
  }
  ~Mesh() { TakeBack(&node); }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  CNode node;
  OwnedTree tree;
  OwnedList list;
};

MeshHit NoHit() { return {P(9, 9, 9), P(9, 9, 9), nullptr, -1.0f}; }

int32_t Segment(CNode* n, Vec4 a, Vec4 b, MeshHit* hit, int32_t* done = nullptr, float* bestSq = nullptr) {
  int32_t localDone = 7;
  float localBest = kMeshHitFar;
  return CNode::HitCheckMesh(n, done ? done : &localDone, bestSq ? bestSq : &localBest, kNodeCollidable, &a, &b,
                             hit, 0, 0, 0);
}

void ExpectVec(const Vec4& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

const Corners kUnitTri{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};  // normal (0, 0, -1)

class BothForms : public testing::TestWithParam<Form> {};
INSTANTIATE_TEST_SUITE_P(MeshHit, BothForms, testing::Values(Form::kTree, Form::kList),
                         [](const testing::TestParamInfo<Form>& i) { return i.param == Form::kTree ? "Tree" : "List"; });

TEST_P(BothForms, SegmentAgainstCube) {
  struct Case {
    Vec4 a, b;
    int32_t result;
    Vec4 point, normal;
    float distance;
  };
  const Case cases[] = {
      {P(0, 0, 5), P(0, 0, 0), 1, P(0, 0, 1), P(0, 0, 1), 1.0f},       // enters through the top
      {P(0, 0, 5), P(0, 0, -5), 1, P(0, 0, -1), P(0, 0, -1), 4.0f},    // through: the face nearest b
      {P(-5, 0.5f, 0), P(0, 0.5f, 0), 1, P(-1, 0.5f, 0), P(-1, 0, 0), 1.0f},
      {P(5, 5, 5), P(6, 6, 6), 0, {}, {}, 0},                          // beside the box
      {P(0, 0, 5), P(0, 0, 2), 0, {}, {}, 0},                          // stops short
      {P(3, 0, 3), P(3, 0, -3), 0, {}, {}, 0},                         // passes beside
      {P(0.5f, 0.5f, 0.5f), P(0.5f, 0.5f, 0.5f), 0, {}, {}, 0},        // a point: no direction
  };
  for (const Case& c : cases) {
    Mesh m(Cube(1), GetParam());
    MeshHit hit = NoHit();
    int32_t done = 7;
    float bestSq = kMeshHitFar;
    const int32_t r = Segment(&m.node, c.a, c.b, &hit, &done, &bestSq);
    SCOPED_TRACE(testing::Message() << "a " << c.a.x << "," << c.a.y << "," << c.a.z);
    ASSERT_EQ(r, c.result);
    EXPECT_EQ(done, 0);
    if (r == 0) {
      EXPECT_EQ(hit.node, nullptr);
      EXPECT_EQ(bestSq, kMeshHitFar);
      continue;
    }
    EXPECT_EQ(hit.node, &m.node);
    ExpectVec(hit.point, c.point.x, c.point.y, c.point.z);
    ExpectVec(hit.normal, c.normal.x, c.normal.y, c.normal.z);
    EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
    EXPECT_NEAR(bestSq, c.distance * c.distance, 1e-4f);
    // Without a record, select 0: the first hit ends the query.
    EXPECT_EQ(Segment(&m.node, c.a, c.b, nullptr, &done), 1);
    EXPECT_EQ(done, 1);
  }
}

TEST_P(BothForms, SegmentEdgesEndsAndParallels) {
  struct Case {
    const char* what;
    Vec4 a, b;
    int32_t result;
    float distance;
  };
  const Case cases[] = {
      {"through a corner", P(1, 0, 1), P(1, 0, -1), 1, 1.0f},
      {"through the long edge", P(0.5f, 0.5f, 1), P(0.5f, 0.5f, -1), 1, 1.0f},
      {"just outside the long edge", P(0.51f, 0.51f, 1), P(0.51f, 0.51f, -1), 0, 0},
      {"starts on the triangle (t = 0)", P(0.25f, 0.25f, 0), P(0.25f, 0.25f, -2), 1, 2.0f},
      {"ends on the triangle (t = 1)", P(0.25f, 0.25f, 2), P(0.25f, 0.25f, 0), 1, 0.0f},
      {"lies in the plane across it", P(-1, 0.25f, 0), P(2, 0.25f, 0), 0, 0},
      {"parallel above it", P(-1, 0.25f, 0.5f), P(2, 0.25f, 0.5f), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m({kUnitTri}, GetParam());
    MeshHit hit = NoHit();
    ASSERT_EQ(Segment(&m.node, c.a, c.b, &hit), c.result);
    if (c.result) {
      EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
    }
  }
}

// The same triangle twice with opposite windings: the segment keeps the first found, the sphere
// the later one; a triangle at exactly bestSq does not replace the earlier hit.
TEST_P(BothForms, TiesAtTheSameDistance) {
  const Corners flipped{kUnitTri.c2, kUnitTri.c1, kUnitTri.c0};  // normal (0, 0, 1)
  Mesh m({kUnitTri, flipped}, GetParam());
  MeshHit hit = NoHit();
  ASSERT_EQ(Segment(&m.node, P(0.25f, 0.25f, 1), P(0.25f, 0.25f, -1), &hit), 1);
  ExpectVec(hit.normal, 0, 0, -1);

  int32_t done = 0;
  float bestSq = kMeshHitFar;
  const Vec4 c = P(0.25f, 0.25f, 0.5f);
  hit = NoHit();
  ASSERT_EQ(CNode::HitCheckSphere(&m.node, &done, &bestSq, &c, 1.0f, 1.0f, &hit, 0), 1);
  ExpectVec(hit.normal, 0, 0, 1);
  EXPECT_NEAR(hit.distance, 0.5f, 1e-5f);
  ExpectVec(hit.point, 0.25f, 0.25f, 0);

  // An earlier hit at 1 squared: the same distance is not nearer.
  hit = NoHit();
  done = 0;
  bestSq = 1.0f;
  EXPECT_EQ(Segment(&m.node, P(0.25f, 0.25f, 1), P(0.25f, 0.25f, -1), &hit, &done, &bestSq), 0);
  EXPECT_EQ(hit.node, nullptr);
}

TEST(MeshHit, SelectAndAttributeChooseNodes) {
  struct Case {
    int32_t nodeAttr, select, attr, stopFirst;
    int32_t withoutRecord, withRecord, done;
  };
  const Case cases[] = {
      {3, 0, 0, 0, 0, 0, 0},  // select 0 takes attribute 0 only
      {0, 0, 0, 0, 1, 1, 1},  // without a record the first hit ends the query
      {3, 1, 3, 0, 3, 1, 0},  // the attribute must equal attr
      {3, 1, 2, 0, 0, 0, 0},
      {0, 1, 0, 0, 0, 0, 0},  // bit 0: attribute not 0
      {0, 2, 0, 0, 0, 1, 0},  // bit 0 clear: any node; the result is the attribute
      {5, 2, 0, 1, 5, 1, 1},  // stopFirst ends the query
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attr " << c.nodeAttr << " select " << c.select << " want " << c.attr);
    Mesh m(Cube(1), Form::kTree);
    m.node.m_collattr = c.nodeAttr;
    const Vec4 a = P(0, 0, 5), b = P(0, 0, 0);
    int32_t done = 0;
    float bestSq = kMeshHitFar;
    EXPECT_EQ(CNode::HitCheckMesh(&m.node, &done, &bestSq, 0x24, &a, &b, nullptr, c.select, c.stopFirst, c.attr),
              c.withoutRecord);
    EXPECT_EQ(done, c.done);
    MeshHit hit = NoHit();
    EXPECT_EQ(CNode::HitCheckMesh(&m.node, &done, &bestSq, 0x24, &a, &b, &hit, c.select, c.stopFirst, c.attr),
              c.withRecord);
  }
  // The node flags must share a bit with the mask.
  Mesh m(Cube(1), Form::kList);
  const Vec4 a = P(0, 0, 5), b = P(0, 0, 0);
  int32_t done = 0;
  float bestSq = kMeshHitFar;
  EXPECT_EQ(CNode::HitCheckMesh(&m.node, &done, &bestSq, 0x20, &a, &b, nullptr, 0, 0, 0), 0);
}

// Points go into the node's frame (translation, and rotation with flag 0x8000000) and results
// come back in world space.
TEST_P(BothForms, NodeFrame) {
  Mesh m(Cube(1), GetParam(), P(10, 0, 0));
  MeshHit hit = NoHit();
  ASSERT_EQ(Segment(&m.node, P(15, 0, 0), P(10, 0, 0), &hit), 1);
  ExpectVec(hit.point, 11, 0, 0);
  ExpectVec(hit.normal, 1, 0, 0);
  EXPECT_EQ(Segment(&m.node, P(5, 0, 0.5f), P(0, 0, 0.5f), &hit), 0);

  // A quarter turn about z: the node's +x face looks along world +y. The node box is not
  // checked before the framing, so the rotated query still reaches the tree.
  Mesh turned({kUnitTri}, GetParam(), P(10, 0, 0));
  float* w = turned.node.m_worldmatrix.m;
  w[0] = 0, w[1] = 1, w[4] = -1, w[5] = 0;
  turned.node.m_flags |= kNodeCollRotated;
  // The triangle's point (0.25, 0.5) in node space lies at world (10 - 0.5, 0.25).
  hit = NoHit();
  ASSERT_EQ(Segment(&turned.node, P(9.5f, 0.25f, 3), P(9.5f, 0.25f, -3), &hit), 1);
  ExpectVec(hit.point, 9.5f, 0.25f, 0);
  ExpectVec(hit.normal, 0, 0, -1);
  const Vec4 a = P(9.5f, 0.25f, 1), b = P(9.5f, 0.25f, -1);
  hit = NoHit();
  ASSERT_EQ(CNode::HitCheckCapsule(&turned.node, &a, &b, 0.5f, 0.25f, 0, &hit), 1);
  ExpectVec(hit.point, 9.5f, 0.25f, 0);
  ExpectVec(hit.normal, 0, 0, -1);
}

TEST(MeshHit, ModelTakesTheNearestNodeOfItsLists) {
  Mesh nearB(Cube(1), Form::kTree, P(0, 0, 0));
  Mesh farB(Cube(1), Form::kList, P(0, 0, 4));
  CNode root;
  CNode* nodes[] = {&farB.node, &nearB.node};
  root.m_collnodes = nodes;
  root.m_collnodecount = 2;
  MeshHit hit = NoHit();
  const Vec4 a = P(0, 0, 10), b = P(0, 0, -3);
  // Lists never built: nothing is tested.
  EXPECT_EQ(CNode::HitCheckModel(&root, kNodeCollidable, &a, &b, &hit, 0, 0, 0), 0);
  EXPECT_EQ(hit.node, nullptr);
  root.m_haslists = 1;
  ASSERT_EQ(CNode::HitCheckModel(&root, kNodeCollidable, &a, &b, &hit, 0, 0, 0), 1);
  EXPECT_EQ(hit.node, &nearB.node);
  ExpectVec(hit.point, 0, 0, -1);
  EXPECT_NEAR(hit.distance, 2.0f, 1e-5f);
  // stopFirst: the first node in list order that is hit ends the query.
  hit = NoHit();
  ASSERT_EQ(CNode::HitCheckModel(&root, kNodeCollidable, &a, &b, &hit, 0, 1, 0), 1);
  EXPECT_EQ(hit.node, &farB.node);
  root.m_collnodes = nullptr;
}

TEST_P(BothForms, SphereAgainstCube) {
  struct Case {
    Vec4 centre;
    float radius;
    int32_t result;
    Vec4 point, normal;
    float distance;
  };
  const Case cases[] = {
      {P(0, 0, 1.5f), 1.0f, 1, P(0, 0, 1), P(0, 0, 1), 0.5f},           // over a face
      {P(0, 0, 1.5f), 0.4f, 0, {}, {}, 0},                                // too small
      {P(1.3f, 0, 1.3f), 0.5f, 1, P(1, 0, 1), P(0, 0, 0), 0.4242641f},   // at an edge
      {P(1.4f, 0, 1.4f), 0.5f, 0, {}, {}, 0},                             // beyond the edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << "," << c.centre.z << " r " << c.radius);
    Mesh m(Cube(1), GetParam());
    MeshHit hit = NoHit();
    int32_t done = 7;
    float bestSq = kMeshHitFar;
    ASSERT_EQ(CNode::HitCheckSphere(&m.node, &done, &bestSq, &c.centre, c.radius, c.radius * c.radius, &hit, 0),
              c.result);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(CNode::HitCheckSphere(&m.node, &done, &bestSq, &c.centre, c.radius, c.radius * c.radius, nullptr, 0),
              c.result);
    EXPECT_EQ(done, c.result);
    if (!c.result) continue;
    ExpectVec(hit.point, c.point.x, c.point.y, c.point.z);
    EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
    if (c.normal.x || c.normal.y || c.normal.z) ExpectVec(hit.normal, c.normal.x, c.normal.y, c.normal.z);
  }
  // Attribute 3 is tested only when asked to.
  Mesh m(Cube(1), GetParam());
  m.node.m_collattr = 3;
  const Vec4 c = P(0, 0, 1.5f);
  int32_t done = 0;
  float bestSq = kMeshHitFar;
  EXPECT_EQ(CNode::HitCheckSphere(&m.node, &done, &bestSq, &c, 1.0f, 1.0f, nullptr, 0), 0);
  EXPECT_EQ(CNode::HitCheckSphere(&m.node, &done, &bestSq, &c, 1.0f, 1.0f, nullptr, 1), 1);
}

TEST(MeshHit, SphereWithNanCentreReportsEachBadComponent) {
  Mesh m(Cube(1), Form::kTree);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec4 c{nan, 0, nan, 0};
  MeshHit hit = NoHit();
  int32_t done = 0;
  float bestSq = kMeshHitFar;
  int32_t r = -1;
  const std::string out =
      CaptureStdout([&] { r = CNode::HitCheckSphere(&m.node, &done, &bestSq, &c, 1.0f, 1.0f, &hit, 0); });
  EXPECT_EQ(r, 0);
  size_t count = 0;
  for (size_t at = out.find("nan"); at != std::string::npos; at = out.find("nan", at + 1)) ++count;
  EXPECT_EQ(count, 2u);
}

// A floor found before a wall: the capsule crossing the floor reports it although its end b
// touches the wall; with upward faces skipped the wall answers. Distances stay squared.
TEST_P(BothForms, CapsuleReportsTheFirstContactInWalkOrder) {
  const Corners floor{P(1, 0, 0), P(0, 0, 0), P(0, 1, 0)};  // normal (0, 0, 1)
  const Corners wall{P(0.3f, 1, -0.5f), P(0.3f, 0, -0.5f), P(0.3f, 0, 1.5f)};
  Mesh m({floor, wall}, GetParam());
  const Vec4 a = P(0.2f, 0.2f, 0.5f), b = P(0.2f, 0.2f, -0.05f);
  MeshHit hit = NoHit();
  ASSERT_EQ(CNode::HitCheckCapsule(&m.node, &a, &b, 0.15f, 0.0225f, 0, &hit), 1);
  ExpectVec(hit.normal, 0, 0, 1);
  // The tree crosses first (point on the plane); the list tries the sphere at b first (its foot).
  ExpectVec(hit.point, 0.2f, 0.2f, 0);
  EXPECT_NEAR(hit.distance, GetParam() == Form::kTree ? 0.0f : 0.0025f, 1e-6f);

  hit = NoHit();
  ASSERT_EQ(CNode::HitCheckCapsule(&m.node, &a, &b, 0.15f, 0.0225f, 1, &hit), 1);
  ExpectVec(hit.normal, 1, 0, 0);
  EXPECT_NEAR(hit.distance, 0.01f, 1e-6f);
  EXPECT_EQ(CNode::HitCheckCapsule(&m.node, &a, &b, 0.15f, 0.0225f, 1, nullptr), 1);

  const Vec4 farA = P(0.5f, 5, 2), farB = P(0.5f, 5, 3);
  EXPECT_EQ(CNode::HitCheckCapsule(&m.node, &farA, &farB, 0.15f, 0.0225f, 0, &hit), 0);
  m.node.m_flags = 0x20;
  EXPECT_EQ(CNode::HitCheckCapsule(&m.node, &a, &b, 0.15f, 0.0225f, 0, &hit), 0);
}

TEST(MeshHit, CapsuleSphereEndsAndEdges) {
  struct Case {
    const char* what;
    Vec4 a, b;
    float radius;
    int32_t result;
    Vec4 point;
    float measure;
  };
  const Case cases[] = {
      {"b hovers over the face", P(0.25f, 0.25f, -2), P(0.25f, 0.25f, -0.2f), 0.3f, 1, P(0.25f, 0.25f, 0), 0.04f},
      {"a hovers over the face", P(0.25f, 0.25f, -0.1f), P(5, 5, -3), 0.3f, 1, P(0.25f, 0.25f, 0), 0.01f},
      {"beside the edge", P(-0.1f, 0.5f, -1), P(-0.1f, 0.5f, 1), 0.2f, 1, P(0, 0.5f, 0), 0.01f},
      {"too far from the edge", P(-0.3f, 0.5f, -1), P(-0.3f, 0.5f, 1), 0.2f, 0, {}, 0},
      // In the plane across the triangle: no crossing, and both ends lie beyond the edges.
      {"parallel in the plane", P(-1, 0.25f, 0), P(2, 0.25f, 0), 0.1f, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m({kUnitTri}, Form::kTree);
    MeshHit hit = NoHit();
    ASSERT_EQ(CNode::HitCheckCapsule(&m.node, &c.a, &c.b, c.radius, c.radius * c.radius, 0, &hit), c.result);
    if (!c.result) continue;
    ExpectVec(hit.point, c.point.x, c.point.y, c.point.z);
    EXPECT_NEAR(hit.distance, c.measure, 1e-5f);
  }
}

// Trees made in memory are not checked by the reader: every bad index is skipped, a cycle or a
// node named twice ends the walk, and a chain deeper than the stack ends it as a full stack.
TEST(MeshHit, BadTreesStayInBounds) {
  auto good = [] {
    OwnedTree t;
    BuildTree(&t, Cube(1), 1);
    return t;
  };
  struct Case {
    const char* what;
    void (*spoil)(OwnedTree*);
  };
  const Case cases[] = {
      {"leaf index beyond the triangles",
       [](OwnedTree* t) {
         for (auto& i : t->indices) i = static_cast<uint16_t>(i + 60000);
       }},
      {"leaf range beyond the indices",
       [](OwnedTree* t) {
         for (auto& n : t->nodes)
           if (!n.child[0]) n.first = 65000, n.count = 32000;
       }},
      {"negative leaf count",
       [](OwnedTree* t) {
         for (auto& n : t->nodes)
           if (!n.child[0]) n.count = -5;
       }},
      {"children beyond the nodes",
       [](OwnedTree* t) {
         for (auto& n : t->nodes)
           if (n.child[0]) n.child[1] = 60000;
       }},
      {"a node its own child", [](OwnedTree* t) { t->nodes[1].child[0] = 1, t->nodes[1].child[1] = 1; }},
      {"every node names the next twice",
       [](OwnedTree* t) {
         for (size_t k = 0; k + 1 < t->nodes.size(); ++k)
           t->nodes[k].child[0] = t->nodes[k].child[1] = static_cast<uint16_t>(k + 1);
       }},
      {"no indices at all", [](OwnedTree* t) { t->indices.clear(); }},
      {"no nodes at all", [](OwnedTree* t) { t->nodes.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m(Cube(1), Form::kTree);
    m.tree = good();
    c.spoil(&m.tree);
    m.tree.Bind();
    const Vec4 a = P(0, 0, 5), b = P(0, 0, -5), centre = P(0, 0, 1.2f);
    MeshHit hit = NoHit();
    int32_t done = 0;
    float bestSq = kMeshHitFar;
    const int32_t seg = CNode::HitCheckMesh(&m.node, &done, &bestSq, kNodeCollidable, &a, &b, &hit, 0, 0, 0);
    EXPECT_TRUE(seg == 0 || seg == 1);
    CNode::HitCheckSphere(&m.node, &done, &bestSq, &centre, 0.5f, 0.25f, &hit, 0);
    CNode::HitCheckCapsule(&m.node, &a, &b, 0.5f, 0.25f, 0, &hit);
  }

  // A chain of 70 internal nodes, each with a leaf beside it, the triangles at the bottom.
  OwnedTree deep;
  deep.tris.push_back(TreeTri(kUnitTri));
  deep.indices.push_back(0);
  const int kChain = 70;
  deep.nodes.resize(2 * kChain + 1);
  for (int k = 0; k < kChain; ++k) {
    VPITreeNode& n = deep.nodes[static_cast<size_t>(2 * k)];
    n = {{-1, -1, -1}, {2, 2, 2}, {static_cast<uint16_t>(2 * k + 2), static_cast<uint16_t>(2 * k + 1)}, 0, 0};
    deep.nodes[static_cast<size_t>(2 * k + 1)] = {{-1, -1, -1}, {2, 2, 2}, {0, 0}, 0, 0};
  }
  deep.nodes[static_cast<size_t>(2 * kChain)] = {{-1, -1, -1}, {2, 2, 2}, {0, 0}, 1, 0};
  deep.Bind();
  Mesh m({kUnitTri}, Form::kTree);
  GiveTree(&m.node, &deep);
  const Vec4 a = P(0.25f, 0.25f, 1), b = P(0.25f, 0.25f, -1);
  int32_t done = 0;
  float bestSq = kMeshHitFar;
  EXPECT_EQ(CNode::HitCheckMesh(&m.node, &done, &bestSq, kNodeCollidable, &a, &b, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(done, 1);  // the walk ran out of stack
  const Vec4 c = P(0.25f, 0.25f, 0.1f);
  EXPECT_EQ(CNode::HitCheckSphere(&m.node, &done, &bestSq, &c, 0.5f, 0.25f, nullptr, 0), 0);
  EXPECT_EQ(done, 0);
  TakeBack(&m.node);
}

// The tests' seeded generator, a plain linear congruential one: its next state.
uint32_t NextSeed(uint32_t* seed) { return *seed = *seed * 1664525u + 1013904223u; }

// Seeded values in [0, 1).
struct SeededUnit {
  uint32_t seed;
  float operator()() { return static_cast<float>(NextSeed(&seed) >> 8) / static_cast<float>(1u << 24); }
};

// Past 16,384 triangles the marks come from the heap; the tree answers as the list does.
TEST(MeshHit, LargeTreeAgreesWithTheList) {
  const std::vector<Corners> terrain = Terrain(100, 100);  // 20,000 triangles
  Mesh tree(terrain, Form::kTree);
  Mesh list(terrain, Form::kList);
  SeededUnit next{12345u};
  int hits = 0;
  for (int k = 0; k < 300; ++k) {
    const Vec4 a = P(next() * 100, next() * 100, 2 + next());
    const Vec4 b = P(a.x + next() * 4 - 2, a.y + next() * 4 - 2, -2 - next());
    MeshHit ht = NoHit(), hl = NoHit();
    const int32_t rt = Segment(&tree.node, a, b, &ht);
    ASSERT_EQ(rt, Segment(&list.node, a, b, &hl)) << k;
    if (!rt) continue;
    ++hits;
    ExpectVec(ht.point, hl.point.x, hl.point.y, hl.point.z);
    EXPECT_NEAR(ht.distance, hl.distance, 1e-4f);
  }
  EXPECT_GT(hits, 250);
}

// Wide spheres and capsules test dozens of triangles in one walk, more than the marks keep in
// their short list: the tree still answers as the list does, query after query.
TEST(MeshHit, WideQueriesOnATreeAgreeWithTheList) {
  const std::vector<Corners> terrain = Terrain(40, 40);  // 3,200 triangles
  Mesh tree(terrain, Form::kTree);
  Mesh list(terrain, Form::kList);
  SeededUnit next{777u};
  int hits = 0;
  for (int k = 0; k < 200; ++k) {
    const Vec4 c = P(4 + next() * 32, 4 + next() * 32, next() * 1.5f);
    const float r = 1.5f + next() * 1.5f;
    MeshHit ht = NoHit(), hl = NoHit();
    int32_t dt = 0, dl = 0;
    float bt = kMeshHitFar, bl = kMeshHitFar;
    const int32_t st = CNode::HitCheckSphere(&tree.node, &dt, &bt, &c, r, r * r, &ht, 0);
    ASSERT_EQ(st, CNode::HitCheckSphere(&list.node, &dl, &bl, &c, r, r * r, &hl, 0)) << k;
    if (st) {
      ++hits;
      EXPECT_NEAR(ht.distance, hl.distance, 1e-4f) << k;
    }
    const Vec4 b = P(c.x + next() * 6 - 3, c.y + next() * 6 - 3, c.z);
    MeshHit ct = NoHit(), cl = NoHit();
    // Which contact a sweep keeps depends on the order triangles come in, so only the answer is
    // compared.
    ASSERT_EQ(CNode::HitCheckCapsule(&tree.node, &c, &b, r, r * r, 0, &ct),
              CNode::HitCheckCapsule(&list.node, &c, &b, r, r * r, 0, &cl))
        << k;
  }
  EXPECT_GT(hits, 150);
}

// What the ray-box comparisons draw from: box and origin coordinates and inverse directions
// with touching values, signed zeros, infinities and NaN, picked by a seeded generator.
struct RayBoxEdges {
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  static constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  static constexpr float kCoords[10] = {-2.0f, -1.0f, -0.0f, 0.0f, 0.25f, 1.0f, 3.0f, kInf, -kInf, kNan};
  static constexpr float kInvs[9] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -4.0f, 1e4f, kInf, kNan};
  uint32_t seed;
  int Pick(int n) { return static_cast<int>((NextSeed(&seed) >> 8) % static_cast<uint32_t>(n)); }
  float Coord() { return kCoords[Pick(10)]; }
  float Inv() { return kInvs[Pick(9)]; }
};

// The tree walks' inline ray-box test answers as the library's RayHitsBox for every mix of
// parallel, negative, touching, infinite and NaN components: its boxes come from files.
TEST(MeshHit, InlineRayBoxAgreesWithTheLibraryTest) {
  RayBoxEdges edges{4242};
  int hits = 0, misses = 0;
  for (int k = 0; k < 200000; ++k) {
    float lo[3], hi[3], o[3], inv[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = edges.Coord();
      hi[i] = edges.Coord();
      o[i] = edges.Coord();
      inv[i] = edges.Inv();
    }
    const Vec4 origin{o[0], o[1], o[2], 0.0f}, invDir{inv[0], inv[1], inv[2], 0.0f};
    const bool want = RayHitsBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], &invDir, &origin);
    ASSERT_EQ(RayBoxTest(invDir, origin).Hits(lo, hi), want) << k;
    ++(want ? hits : misses);
  }
  EXPECT_GT(hits, 10000);
  EXPECT_GT(misses, 10000);
}

// Up and down probes use the ray test cut down to z: wherever the walk asks it (the box already
// holds the probe's x and y), it answers as the library's RayHitsBox, for every mix of touching,
// infinite and NaN boxes and origins and every z direction, zero-length probes included.
TEST(MeshHit, RayBoxAlongZAgreesWithTheLibraryTest) {
  RayBoxEdges edges{9191};
  int hits = 0, misses = 0, asked = 0;
  for (int k = 0; k < 800000; ++k) {
    float lo[3], hi[3], o[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = edges.Coord();
      hi[i] = edges.Coord();
      o[i] = edges.Coord();
    }
    // The walk asks only about boxes whose overlap with the probe's x and y passed.
    if (!(lo[0] <= o[0] && o[0] <= hi[0] && lo[1] <= o[1] && o[1] <= hi[1])) continue;
    ++asked;
    const Vec4 origin{o[0], o[1], o[2], 0.0f}, invDir{0.0f, 0.0f, edges.Inv(), 0.0f};
    const bool want = RayHitsBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], &invDir, &origin);
    ASSERT_EQ(RayBoxTest(invDir, origin).HitsAlongZ(lo, hi), want) << k;
    ++(want ? hits : misses);
  }
  EXPECT_GT(asked, 20000);
  EXPECT_GT(hits, 5000);
  EXPECT_GT(misses, 2000);
}

// Vertical probes down and up through a terrain tree, from above, from below, starting or ending
// on the surface and of zero length: the tree gives the list's answer bit for bit (same point,
// normal and distance), so its cut-down box test and its walk skip nothing and keep the order.
TEST(MeshHit, VerticalProbesOnATreeMatchTheListExactly) {
  const std::vector<Corners> terrain = Terrain(30, 20);
  Mesh tree(terrain, Form::kTree);
  Mesh list(terrain, Form::kList);
  SeededUnit next{31337u};
  auto same = [](const Vec4& a, const Vec4& b) { return std::memcmp(&a, &b, sizeof(float) * 3) == 0; };
  int hits = 0;
  for (int k = 0; k < 3000; ++k) {
    const float x = 0.5f + next() * 29.0f, y = 0.5f + next() * 19.0f;
    float za = 2.0f + next(), zb = -2.0f - next();
    switch (k % 5) {
      case 1: std::swap(za, zb); break;             // upwards
      case 2: zb = za - next() * 0.1f; break;       // short, mostly above the surface
      case 3: zb = za; break;                       // zero length
      case 4: za = 0.5f * std::sin(0.37f * std::floor(x)); break;  // near the surface
      default: break;
    }
    const Vec4 a = P(x, y, za), b = P(x, y, zb);
    MeshHit ht = NoHit(), hl = NoHit();
    const int32_t rt = Segment(&tree.node, a, b, &ht);
    ASSERT_EQ(rt, Segment(&list.node, a, b, &hl)) << k;
    if (!rt) continue;
    ++hits;
    EXPECT_TRUE(same(ht.point, hl.point)) << k;
    EXPECT_TRUE(same(ht.normal, hl.normal)) << k;
    EXPECT_EQ(ht.distance, hl.distance) << k;
  }
  EXPECT_GT(hits, 1000);
}

}  // namespace
