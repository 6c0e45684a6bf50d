// Constraints: creation and resolution, list ordering, and evaluation of the seven types.
#include "model/constraint.h"

#include <string>
#include <vector>

#include "model/matrix_fixture.h"
#include "support/capture.h"

using namespace modeltest;

namespace {

class Constraints : public testing::Test {
 protected:
  ContextScope context;
  Model m;
  Matrix44 identity = Translation(0, 0, 0);
};

Matrix44 TargetMatrix() {
  // Scale 2, a quarter turn about z, at (4, 0, 0).
  Matrix44 t = Translation(4, 0, 0);
  t.m[0] = 0;
  t.m[1] = 2;
  t.m[4] = -2;
  t.m[5] = 0;
  t.m[10] = 2;
  return t;
}

float XAxisAngle(const Matrix44& w) { return std::atan2(w.m[1], w.m[0]); }

TEST_F(Constraints, EveryTypeByWeight) {
  constexpr float kHalfTurn = 0.7853982f;
  const float aimAngle = std::atan2(-2.0f, 4.0f);  // from (0, 2, 0) towards (4, 0, 0)
  struct Case {
    int32_t type;
    float data[8];
    float weight;
    Vec4 position;
    float angle;  // of the node's x axis about z
    float scale;
    float colour = -1.0f;  // colour types: the node's 0.6 against the target's 0.8
  } cases[] = {
      {1, {1, 0, 0, 0}, 0.0f, {0, 2, 0, 0}, 0, 1},
      {1, {1, 0, 0, 0}, 0.5f, {2.5f, 1, 0, 0}, 0, 1},
      {1, {1, 0, 0, 0}, 1.0f, {5, 0, 0, 0}, 0, 1},
      {2, {0, 0, 0, 0, 1, 0, 0, 0}, 0.0f, {0, 2, 0, 0}, 0, 1},
      {2, {0, 0, 0, 0, 1, 0, 0, 0}, 0.5f, {0, 2, 0, 0}, aimAngle / 2, 1},
      {2, {0, 0, 0, 0, 1, 0, 0, 0}, 1.0f, {0, 2, 0, 0}, aimAngle, 1},
      {3, {0, 0, 0, 0}, 0.0f, {0, 2, 0, 0}, 0, 1},
      {3, {0, 0, 0, 0}, 0.5f, {0, 2, 0, 0}, kHalfTurn, 1},
      {3, {0, 0, 0, 0}, 1.0f, {0, 2, 0, 0}, 2 * kHalfTurn, 1},
      {4, {1, 1, 1, 0}, 0.0f, {0, 2, 0, 0}, 0, 1},
      {4, {1, 1, 1, 0}, 0.5f, {0, 2, 0, 0}, 0, 1.5f},
      {4, {1, 1, 1, 0}, 1.0f, {0, 2, 0, 0}, 0, 2},
      {5, {1, 0, 0, 0}, 0.0f, {0, 2, 0, 0}, 0, 1},
      {5, {1, 0, 0, 0}, 0.5f, {2, 2, 0, 0}, kHalfTurn, 1},
      {5, {1, 0, 0, 0}, 1.0f, {4, 2, 0, 0}, 2 * kHalfTurn, 1},
      {6, {0}, 0.0f, {0, 2, 0, 0}, 0, 1, 0.6f},  // mode 0: a blend
      {6, {0}, 0.5f, {0, 2, 0, 0}, 0, 1, 0.7f},
      {6, {0}, 1.0f, {0, 2, 0, 0}, 0, 1, 0.8f},
      {7, {1}, 0.0f, {0, 2, 0, 0}, 0, 1, 0.6f},  // mode 1: added, clamped at 1
      {7, {1}, 0.5f, {0, 2, 0, 0}, 0, 1, 1.0f},
      {7, {1}, 1.0f, {0, 2, 0, 0}, 0, 1, 1.0f},
      {8, {1, 0, 0, 0}, 1.0f, {0, 2, 0, 0}, 0, 1},  // no such type: nothing changes
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " weight " << k.weight);
    Model model;
    CNode* target = Child(&model.root, "target", TargetMatrix());
    CNode* n = Child(&model.root, "node", Translation(0, 2, 0));
    ASSERT_EQ(n->SetConstrain("target", k.type), 1);
    n->m_constrain->SetWeight(k.weight);
    if (k.type == 6 || k.type == 7) {
      const int32_t mode = static_cast<int32_t>(k.data[0]);
      std::memcpy(n->m_constrain->m_data, &mode, 4);
    } else {
      std::memcpy(n->m_constrain->m_data, k.data, sizeof(k.data));
    }
    model.root.ResolveAttach(&model.root);
    ASSERT_NE(n->m_constrain, nullptr);
    model.root.ResetColor();
    Vec4& own = k.type == 7 ? n->m_coloradd : n->m_color;
    (k.type == 7 ? target->m_coloradd : target->m_color) = Vec4{0.8f, 0.8f, 0.8f, 0.8f};
    own = Vec4{0.6f, 0.6f, 0.6f, 0.6f};
    model.root.CalcMatrix(&identity, nullptr);
    if (k.colour >= 0.0f) ExpectVec(own, Vec4{k.colour, k.colour, k.colour, k.colour});
    ExpectPosition(n->m_worldmatrix, k.position.x, k.position.y, k.position.z);
    EXPECT_NEAR(XAxisAngle(n->m_worldmatrix), k.angle, 1e-4f);
    ExpectVec(AxisLen(n->m_worldmatrix), Vec4{k.scale, k.scale, k.scale, 0});
  }
}

TEST_F(Constraints, ColourModes) {
  struct Case {
    int32_t type, mode;
    float own, target, weight, expect;
  } cases[] = {
      {6, 1, 0.6f, 0.8f, 0.5f, 1.0f},   // 1.0
      {6, 1, 0.9f, 0.8f, 1.0f, 1.0f},   // 1.7 clamped
      {6, 2, 0.6f, 0.8f, 0.5f, 0.2f},
      {6, 3, 0.6f, 0.8f, 0.5f, 0.54f},
      {6, 3, 0.6f, 0.0f, 0.5f, 0.3f},   // target 0 halves the colour
      {7, 4, 0.6f, 0.8f, 0.5f, 0.34f},
      {7, 0, 0.6f, 0.8f, 0.5f, 0.7f},
      {7, 2, 0.1f, 0.8f, 1.0f, 0.0f},   // clamped at 0
      {6, 3, 0.6f, 0.0f, 0.0f, 0.6f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " mode " << k.mode);
    Model model;
    CNode* target = Child(&model.root, "target", identity);
    CNode* n = Child(&model.root, "node", Translation(0, 2, 0));
    n->SetConstrain("target", k.type);
    n->m_constrain->SetWeight(k.weight);
    SetConstrainData(n->m_constrain, k.type, &k.mode);
    model.root.ResolveAttach(&model.root);
    Vec4& own = k.type == 6 ? n->m_color : n->m_coloradd;
    Vec4& other = k.type == 6 ? target->m_color : target->m_coloradd;
    own = Vec4{k.own, k.own, k.own, k.own};
    other = Vec4{k.target, k.target, k.target, k.target};
    const Matrix44 before = n->m_worldmatrix;
    n->ApplyConstrain();
    ExpectVec(own, Vec4{k.expect, k.expect, k.expect, k.expect});
    EXPECT_EQ(std::memcmp(&n->m_worldmatrix, &before, sizeof(before)), 0);
  }
}

TEST_F(Constraints, AimAlongZUsesTheXAxisAsReference) {
  CNode* target = Child(&m.root, "target", Translation(0, 0, 5));
  CNode* n = Child(&m.root, "node", Translation(3, 0, 0));
  n->SetConstrain("target", kConstrainAim);
  const float data[8] = {0, 0, 0, 0, 0, 0, 1, 0};  // aim axis z
  SetConstrainData(n->m_constrain, kConstrainAim, data);
  m.root.ResolveAttach(&m.root);
  MatrixFrame(&m.root, identity);
  // The node's z axis points at the target.
  Vec4 z{n->m_worldmatrix.m[8], n->m_worldmatrix.m[9], n->m_worldmatrix.m[10], 0};
  Vec4 want = Sub3(Position(target->m_worldmatrix), Position(n->m_worldmatrix));
  Vec3Normalize(&want);
  ExpectVec(z, want);
}

TEST_F(Constraints, ResolveFindAndData) {
  CNode* a = Child(&m.root, "alpha", identity);
  CNode* target = Child(&m.root, "targetNode", identity);
  CNode* b = Child(&m.root, "beta", identity);
  a->SetConstrain("@target", kConstrainPosition);
  b->SetConstrain("missing", kConstrainPosition);
  m.root.ResolveAttach(&m.root);
  ASSERT_NE(a->m_constrain, nullptr);
  EXPECT_EQ(a->m_constrain->m_node, target);
  EXPECT_EQ(b->m_constrain, nullptr);  // no such node: dropped silently
  EXPECT_EQ(m.root.FindConstrainer(target), a);
  EXPECT_EQ(m.root.FindConstrainer(b), nullptr);

  // Reuse keeps the record, resets it and cuts the name.
  const std::string longName(80, 'x');
  CNodeConstrain* record = a->m_constrain;
  EXPECT_EQ(a->SetConstrain(longName.c_str(), kConstrainColor), 1);
  EXPECT_EQ(a->m_constrain, record);
  EXPECT_EQ(std::string(record->m_target), longName.substr(0, 63));
  EXPECT_EQ(record->m_node, nullptr);
  EXPECT_EQ(record->m_weight, 1.0f);

  uint8_t data[32];
  std::memset(data, 0x11, sizeof(data));
  std::memset(record->m_data, 0x55, sizeof(record->m_data));
  EXPECT_EQ(CaptureStdout([&] { SetConstrainData(record, kConstrainColor, data); }), "");
  EXPECT_EQ(record->m_data[3], 0x11);
  for (int32_t i = 4; i < 32; ++i) EXPECT_EQ(record->m_data[i], 0) << i;
  // A different type logs and still stores; a bad type logs and stores nothing.
  EXPECT_NE(CaptureStdout([&] { SetConstrainData(record, kConstrainAim, data); }).find("m_eType is not type"),
            std::string::npos);
  EXPECT_EQ(record->m_data[31], 0x11);
  std::memset(record->m_data, 0, sizeof(record->m_data));
  EXPECT_NE(CaptureStdout([&] { SetConstrainData(record, 9, data); }).find("type error"), std::string::npos);
  EXPECT_EQ(record->m_data[0], 0);
  EXPECT_EQ(a->DeleteConstrain(), 1);
  EXPECT_EQ(a->DeleteConstrain(), 0);
}

// Node lists by name; "~x" marks x as constrained to the named target.
struct OrderCase {
  const char* name;
  std::vector<std::string> list;
  std::vector<std::string> expect;
  std::vector<std::string> kept;  // nodes whose constraint survives
};

TEST_F(Constraints, OrderingMovesOrDrops) {
  const OrderCase cases[] = {
      // The target comes later: the node's run goes to the end and the constraint holds.
      {"moved", {"root", "a", "a1", "b", "c"}, {"root", "b", "c", "a", "a1"}, {"a"}},
      // The target is the node's own child and the run is last: dropped.
      {"own child", {"root", "b", "a", "a1"}, {"root", "b", "a", "a1"}, {}},
      {"own child moved first", {"root", "a", "a1", "b"}, {"root", "b", "a", "a1"}, {}},
      // Two nodes aimed at each other: one gives way, the walk ends.
      {"cycle", {"root", "a", "b", "c"}, {"root", "c", "b", "a"}, {"a"}},
  };
  for (const OrderCase& k : cases) {
    SCOPED_TRACE(k.name);
    Model model;
    CNode* a = Child(&model.root, "a", identity);
    CNode* a1 = Child(a, "a1", identity);
    CNode* b = Child(&model.root, "b", identity);
    Child(&model.root, "c", identity);
    const std::string which = k.name;
    if (which == "moved") {
      a->SetConstrain("c", 1);
    } else if (which == "cycle") {
      a->SetConstrain("b", 1);
      b->SetConstrain("a", 1);
    } else {
      a->SetConstrain("a1", 1);
    }
    (void)a1;
    model.root.ResolveAttach(&model.root);
    auto** list = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * k.list.size()));
    for (size_t i = 0; i < k.list.size(); ++i) {
      int32_t counter = 0;
      list[i] = model.root.FindNode(k.list[i].c_str(), &counter);
    }
    model.root.m_nodelist = list;
    model.root.m_nodelistcount = static_cast<int32_t>(k.list.size());
    model.root.m_haslists = 1;
    model.root.OrderConstraints();
    std::vector<std::string> got;
    for (size_t i = 0; i < k.list.size(); ++i) got.emplace_back(list[i]->m_name);
    EXPECT_EQ(got, k.expect);
    std::vector<std::string> kept;
    for (const char* name : {"a", "b"}) {
      int32_t counter = 0;
      if (model.root.FindNode(name, &counter)->m_constrain) kept.emplace_back(name);
    }
    EXPECT_EQ(kept, k.kept);
  }
}

}  // namespace
