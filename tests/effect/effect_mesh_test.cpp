// Element meshes: counts per shape, what the vertices hold, the wire views, the shared runs of
// a data set and the segment cap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "support/capture.h"

namespace {

std::unique_ptr<EffectElement> Element(int32_t shape, int32_t u = 1, int32_t v = 1, bool soft = false) {
  auto e = std::make_unique<EffectElement>();
  EffectElement::SetDefaults(e.get());
  e->shapeType = shape;
  e->segmentsU = u;
  e->segmentsV = v;
  if (soft) e->shapeFlags |= 0x100u;
  return e;
}

// Builds the mesh and checks that building writes what counting said.
std::vector<EffectMeshVertex> Build(const EffectElement& e, int32_t which, int32_t* kind) {
  int32_t countedKind = -1;
  const int32_t n = BuildElementMesh(nullptr, &countedKind, &e, which);
  std::vector<EffectMeshVertex> v(static_cast<size_t>(n) + 1);
  std::memset(v.data(), 0xCD, sizeof(EffectMeshVertex) * v.size());
  const int32_t built = BuildElementMesh(v.data(), kind, &e, which);
  EXPECT_EQ(built, n);
  EXPECT_EQ(*kind, countedKind);
  EXPECT_EQ(v[static_cast<size_t>(n)].colour[0], 0xCD) << "wrote past its count";
  v.resize(static_cast<size_t>(n));
  return v;
}

TEST(EffectMesh, VertexCountsByShape) {
  struct Case {
    const char* what;
    int32_t shape, u, v;
    bool soft;
    int32_t count, kind;
  };
  const Case cases[] = {
      {"axis cross", 0, 1, 1, false, 12, 4},
      {"plane", 1, 1, 1, false, 6, 0},
      {"soft plane: a 2 x 2 grid", 1, 1, 1, true, 16, 1},
      {"plane 3 x 2", 3, 3, 2, false, 2 * 5 * 2 - 2, 1},
      {"crossed planes", 4, 1, 1, false, 12, 0},
      {"crossed planes 2 x 2", 4, 2, 2, false, 2 * 14 + 4, 1},
      {"tube 8 x 4", 5, 8, 4, false, 78, 1},
      {"tube below its minimum", 5, 1, 1, false, 1 * 5 * 2 - 2, 1},
      {"half tube 4 x 2", 6, 4, 2, false, 2 * 7 * 2 - 4, 1},
      {"faded half tube, soft", 12, 4, 2, true, 2 * 7 * 2 - 4 + 8, 1},
      {"faded half tube", 12, 4, 2, false, 2 * 7 * 2 - 4, 1},
      {"sphere 6 x 4", 7, 6, 4, false, 4 * 8 * 2 - 2, 1},
      {"dome 6 x 3", 8, 6, 3, false, 3 * 8 * 2 - 2, 1},
      {"model", 2, 4, 4, false, 0, 0},
      {"trail", 9, 4, 4, false, 0, 0},
      {"other trail", 10, 4, 4, false, 0, 0},
      {"beyond the table", 13, 4, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Element(c.shape, c.u, c.v, c.soft);
    int32_t kind = -1;
    const std::vector<EffectMeshVertex> v = Build(*e, 0, &kind);
    EXPECT_EQ(static_cast<int32_t>(v.size()), c.count);
    if (c.count) { EXPECT_EQ(kind, c.kind); }
  }
  int32_t kind = 0;
  EXPECT_EQ(WireSphere(nullptr, &kind, 1, 2, 3), 109);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(WireCylinder(nullptr, &kind, 1, 2), 48);
  EXPECT_EQ(WireCapsule(nullptr, &kind, 0.5f, 2.0f, 1, 2), 144);
  EXPECT_EQ(WireSector(nullptr, &kind, 1.0f, 1, 2), 60);
  EXPECT_EQ(WireTorus(nullptr, &kind, 2.0f, 0.5f, 1, 2), 288);
  EXPECT_EQ(kind, 4);
}

TEST(EffectMesh, LargeSegmentCountsAreScaledToAboutTwoHundredFiftySix) {
  auto e = Element(1, 100, 100);
  int32_t kind = 0;
  // 100 x 100 becomes 16 x 16.
  EXPECT_EQ(BuildElementMesh(nullptr, &kind, e.get(), 0), 16 * 18 * 2 - 2);
  auto huge = Element(7, 100000, -5);
  EXPECT_LT(BuildElementMesh(nullptr, &kind, huge.get(), 0), 65536);
}

TEST(EffectMesh, ThePlaneSpansTheUnitSquareAndSoftEdgesFadeItsBorder) {
  auto e = Element(1);
  e->pivot[0] = 0.25f;
  int32_t kind = 0;
  for (const EffectMeshVertex& v : Build(*e, 0, &kind)) {
    const float x = v.position[0] + 0.25f;  // the pivot was taken off
    EXPECT_EQ(std::fabs(x), 0.5f);
    EXPECT_EQ(std::fabs(v.position[1]), 0.5f);
    EXPECT_EQ(v.u[3], x + 0.5f);
    EXPECT_EQ(v.v[0], 0.5f - v.position[1]);
    EXPECT_EQ(v.normal[2], 127);
    EXPECT_EQ(v.tangent[0], 127);
    EXPECT_EQ(v.colour[3], 255);
  }
  auto soft = Element(1, 2, 2, true);
  int32_t interior = 0;
  for (const EffectMeshVertex& v : Build(*soft, 0, &kind)) {
    const bool border = std::fabs(v.position[0]) == 0.5f || std::fabs(v.position[1]) == 0.5f;
    EXPECT_EQ(v.colour[3], border ? 0 : 255);
    interior += border ? 0 : 1;
  }
  EXPECT_GT(interior, 0);
}

TEST(EffectMesh, SolidsFaceOutwardsAndStayInTheUnitBox) {
  for (int32_t shape : {5, 6, 7, 8, 12}) {
    SCOPED_TRACE(shape);
    auto e = Element(shape, 8, 4);
    int32_t kind = 0;
    for (const EffectMeshVertex& v : Build(*e, 0, &kind)) {
      const bool around = shape == 5 || shape == 6 || shape == 12;
      const float cz = around ? v.position[2] : 0.0f;  // the axis point, or the centre
      const float d[3] = {v.position[0], v.position[1], v.position[2] - cz};
      const float dot = d[0] * v.normal[0] + d[1] * v.normal[1] + d[2] * v.normal[2];
      EXPECT_GT(dot, 0.0f);
      for (int32_t k = 0; k < 2; ++k) EXPECT_LE(std::fabs(v.position[k]), 0.5f + 1e-6f);
      EXPECT_EQ(v.colour[0], 255);
      if (shape == 6 || shape == 12) { EXPECT_LE(v.position[1], 0.0f); }
    }
  }
}

TEST(EffectMesh, PolarMappingAndTheUvSwap) {
  auto e = Element(5, 8, 2);
  e->texSlots[1].texFlags = 4;  // polar
  e->texSlots[2].texFlags = 2;  // swapped
  int32_t kind = 0;
  for (const EffectMeshVertex& v : Build(*e, 0, &kind)) {
    const float a = std::atan2(v.position[1], v.position[0]);
    const float z = v.position[2];
    EXPECT_NEAR(v.u[1], 0.5f + 0.5f * z * std::cos(a), 1e-5f);
    EXPECT_NEAR(v.v[1], 0.5f + 0.5f * z * std::sin(a), 1e-5f);
    EXPECT_EQ(v.v[0], 1.0f - z);      // straight
    EXPECT_EQ(v.u[2], 1.0f - z);      // straight, swapped
  }
}

TEST(EffectMesh, WireViewsAreColouredByWhatTheyTest) {
  struct Case {
    uint32_t flags;
    int32_t kind;
    float vibRange;
    int32_t count;
    uint8_t red, green, blue;
  };
  auto e = Element(1);
  int32_t primitive = 0;
  e->collisionKind = 1;
  e->collisionFlags = 0x3;
  std::vector<EffectMeshVertex> v = Build(*e, 1, &primitive);
  ASSERT_EQ(v.size(), 48u);
  EXPECT_EQ(primitive, 4);
  EXPECT_EQ(v[0].colour[0], 255);
  EXPECT_EQ(v[0].colour[1], 0);
  e->collisionKind = 0;
  e->collisionFlags = 0x9;
  v = Build(*e, 1, &primitive);
  ASSERT_EQ(v.size(), 109u);
  EXPECT_EQ(v[0].colour[0], 0);
  EXPECT_EQ(v[0].colour[1], 255);
  e->collisionKind = 3;
  EXPECT_EQ(Build(*e, 1, &primitive).size(), 0u);
  v = Build(*e, 2, &primitive);
  ASSERT_EQ(v.size(), 109u);
  EXPECT_EQ(v[5].colour[1], 208);  // the default radius
  EXPECT_EQ(v[5].colour[2], 255);
  e->vibRange = 4.0f;
  EXPECT_EQ(Build(*e, 2, &primitive)[5].colour[1], 48);
  for (const EffectMeshVertex& w : v) EXPECT_EQ(w.colour[3], 255);
}

TEST(EffectMesh, PackNormalTangentNormalisesAndCrosses) {
  EffectMeshVertex v{};
  const float n[3] = {0, 0, 2};
  const float a[3] = {0, 3, 0};
  PackNormalTangent(&v, n, a);
  EXPECT_EQ(v.normal[2], 127);
  EXPECT_EQ(v.tangent[0], 127);
  EXPECT_EQ(v.tangent[1], 0);
  const float zero[3] = {0, 0, 0};
  PackNormalTangent(&v, zero, a);
  EXPECT_EQ(v.normal[2], 0);
  EXPECT_EQ(v.tangent[0], 0);
}

// A data set whose elements are laid out in the test (as the reader leaves them).
class MeshSet {
 public:
  explicit MeshSet(int32_t n) {
    EffectDataSet::Clear(&set);
    set.elements = static_cast<EffectElement*>(EffectAlloc(sizeof(EffectElement) * static_cast<size_t>(n)));
    set.elementCount = n;
    for (int32_t i = 0; i < n; ++i) {
      EffectElement::SetDefaults(&set.elements[i]);
      set.elements[i].owner = &set;
    }
  }
  ~MeshSet() { EffectDataSet::Release(&set, nullptr, nullptr); }
  EffectElement& operator[](int32_t i) { return set.elements[i]; }
  EffectDataSet set;
};

TEST(EffectMeshSet, IdenticalElementsShareOneRunAndTheBlockIsExact) {
  MeshSet s(3);
  for (int32_t i = 0; i < 3; ++i) {
    s[i].shapeType = 1;
    s[i].segmentsU = 2;
    s[i].segmentsV = 2;
  }
  s[1].vibFlags = 1;
  s[2].pivot[2] = 0.5f;  // moved: its own run
  const std::string log = CaptureStdout([&] { EXPECT_TRUE(EffectDataSet::BuildMeshes(&s.set)); });
  EXPECT_EQ(log, "");
  EXPECT_TRUE(s.set.meshesBuilt);
  EXPECT_EQ(s[0].meshes[0].vertices, s[1].meshes[0].vertices);
  EXPECT_NE(s[0].meshes[0].vertices, s[2].meshes[0].vertices);
  EXPECT_EQ(s[0].meshes[0].count, 14);
  EXPECT_EQ(s[1].meshes[2].count, 109);
  EXPECT_EQ(s[0].meshes[2].vertices, nullptr);
  EXPECT_EQ(s.set.vertexCount, 14 + 109 + 14);
  const uint8_t* begin = s.set.vertexBuffer;
  const uint8_t* end = begin + kElementMeshVertexBytes * s.set.vertexCount;
  for (int32_t i = 0; i < 3; ++i)
    for (const ElementMesh& m : s[i].meshes)
      if (m.vertices) {
        EXPECT_GE(m.vertices, begin);
        EXPECT_LE(m.vertices + kElementMeshVertexBytes * m.count, end);
      }
  // Built once: a second call changes nothing.
  const uint8_t* block = s.set.vertexBuffer;
  EXPECT_TRUE(EffectDataSet::BuildMeshes(&s.set));
  EXPECT_EQ(s.set.vertexBuffer, block);
}

TEST(EffectMeshSet, AFailedAllocationLeavesTheSetWithoutMeshesAndRetries) {
  MeshSet s(2);
  s[0].shapeType = 5;
  s[1].shapeType = 7;
  GetEffectArea().allocHook = [](size_t, void*) -> void* { return nullptr; };
  EXPECT_FALSE(EffectDataSet::BuildMeshes(&s.set));
  GetEffectArea().allocHook = nullptr;
  EXPECT_FALSE(s.set.meshesBuilt);
  EXPECT_EQ(s.set.vertexBuffer, nullptr);
  EXPECT_TRUE(EffectDataSet::BuildMeshes(&s.set));
  EXPECT_GT(s[1].meshes[0].count, 0);
}

}  // namespace
