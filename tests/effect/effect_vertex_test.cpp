// The vertex builders on small hand-made meshes and trails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/effect_packet.h"
#include "effect_events_fixture.h"

namespace {

class EffectVertex : public EffectEventsBase {
 protected:
  void SetUp() override {
    EffectEventsBase::SetUp();
    m()->shaders[0].kind = 1;
    m()->shaders[1].kind = 4;
    inst = Make(1);
  }
  void TearDown() override {
    PyrelReleaseInstance(m(), inst, 0);
    CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
  }
  // A mesh of the given vertices as the element's shape mesh.
  void Mesh(std::vector<EffectMeshVertex> v, int32_t which = 0) {
    meshes[which] = std::move(v);
    E(1).meshes[which] = ElementMesh{reinterpret_cast<uint8_t*>(meshes[which].data()),
                                     static_cast<int32_t>(meshes[which].size()), 1};
  }
  static EffectMeshVertex V(float x, float y, float z, float u = 0, float v = 0) {
    EffectMeshVertex m{};
    m.position[0] = x;
    m.position[1] = y;
    m.position[2] = z;
    for (int32_t k = 0; k < 4; ++k) {
      m.u[k] = u;
      m.v[k] = v;
    }
    m.colour[0] = 10;
    m.colour[1] = 20;
    m.colour[2] = 30;
    m.colour[3] = 40;
    m.normal[0] = 127;
    m.tangent[1] = 127;
    return m;
  }
  // A trail of n points, the newest at x 0 and the oldest at x n - 1; edges at y -1 and 1.
  void Trail(int32_t n) {
    PyrelTrailPoint* newer = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      auto* p = static_cast<PyrelTrailPoint*>(CPyrelMemoryPool::Alloc(&m()->trails, 0));
      ASSERT_NE(p, nullptr);
      std::memset(p, 0, sizeof *p);
      p->edgeA = Vec4{static_cast<float>(i), -1.0f, 0.0f, 0.0f};
      p->edgeB = Vec4{static_cast<float>(i), 1.0f, 0.0f, 0.0f};
      p->colour[3] = 200;
      p->tex[0][0] = p->tex[0][2] = static_cast<float>(i);
      p->tex[0][3] = 1.0f;
      p->newer = newer;
      if (newer)
        newer->older = p;
      else
        inst->trailHead = p;
      inst->trailTail = newer = p;
    }
    inst->trailCount = n;
  }
  std::vector<EffectMeshVertex> meshes[3];
  EffectInstance* inst = nullptr;
};

TEST_F(EffectVertex, StageRectanglesCentredOnlyForRoundShapes) {
  inst->texRects[0][0] = 0.1f;  // left, top, right, bottom
  inst->texRects[0][1] = 0.2f;
  inst->texRects[0][2] = 0.5f;
  inst->texRects[0][3] = 0.9f;
  E(1).texSlots[0].texFlags = 4;
  struct Case {
    int32_t shape;
    float u0, v0, u1, v1;
  };
  for (const Case& c : {Case{1, 0.1f, 0.2f, 0.5f, 0.9f}, Case{7, 0.35f, 0.45f, 0.85f, 0.95f}}) {
    SCOPED_TRACE(c.shape);
    E(1).shapeType = c.shape;
    float u0[4], v0[4], u1[4], v1[4];
    ComputeStageRects(u0, v0, u1, v1, 1, inst);
    EXPECT_FLOAT_EQ(u0[0], c.u0);
    EXPECT_FLOAT_EQ(v0[0], c.v0);
    EXPECT_FLOAT_EQ(u1[0], c.u1);
    EXPECT_FLOAT_EQ(v1[0], c.v1);
  }
}

TEST_F(EffectVertex, MeshVerticesInEachFormat) {
  Mesh({V(1, 2, 3, 0.5f, 1.0f), V(4, 5, 6)});
  inst->texRects[0][2] = 0.5f;  // u runs 0..0.5
  EffectVertex24 v24[2];
  ASSERT_EQ(BuildMeshVertices(nullptr, v24, 2, 1, inst), 2);
  const EffectVertex24 want24{0.25f, 1.0f, {10, 20, 30, 40}, {1, 2, 3}};
  EXPECT_EQ(std::memcmp(&v24[0], &want24, sizeof want24), 0);
  EffectVertex32 v32[2];
  E(1).shaderType = 0;
  ASSERT_EQ(BuildMeshVertices(nullptr, v32, 1, 2, inst), 1);  // the count given is the limit
  const EffectVertex32 want32{0.25f, 1.0f, {10, 20, 30, 40}, {0, 0, 0, 0}, {1, 2, 3}, 0.0f};
  EXPECT_EQ(std::memcmp(&v32[0], &want32, sizeof want32), 0);
  EffectVertex64 v64[2];
  E(1).shaderType = 1;
  ASSERT_EQ(BuildMeshVertices(nullptr, v64, 2, 3, inst), 2);
  EXPECT_FLOAT_EQ(v64[0].uv[0][0], 0.25f);
  EXPECT_FLOAT_EQ(v64[0].uv[3][0], 0.5f);
  EXPECT_EQ(v64[0].normal[0], 127);
  EXPECT_EQ(v64[0].normal[3], 0);
  EXPECT_EQ(v64[0].tangent[1], 127);
  EXPECT_EQ(BuildMeshVertices(nullptr, v64, 2, 4, inst), 0);
  E(1).meshes[0].vertices = nullptr;
  EXPECT_EQ(BuildMeshVertices(nullptr, v64, 2, 3, inst), 0);
}

TEST_F(EffectVertex, TaperKeepsOrCollapsesTheTopRing) {
  E(1).shapeType = 5;
  E(1).pivot[0] = 0.5f;
  E(1).pivot[1] = -0.25f;
  Mesh({V(1, 0, 0), V(0, 1, 0), V(1, 0, 1), V(0, -1, 1)});
  EffectVertex24 v[4];
  ASSERT_EQ(BuildTaperedMeshVertices(nullptr, v, 4, 1, inst, 1.0f), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::memcmp(v[i].position, meshes[0][i].position, sizeof v[i].position), 0) << i;
  ASSERT_EQ(BuildTaperedMeshVertices(nullptr, v, 4, 1, inst, 0.0f), 4);
  EXPECT_FLOAT_EQ(v[0].position[0], 1.0f);  // the bottom ring stays
  for (int32_t i : {2, 3}) {
    EXPECT_FLOAT_EQ(v[i].position[0], -0.5f) << i;
    EXPECT_FLOAT_EQ(v[i].position[1], 0.25f) << i;
    EXPECT_FLOAT_EQ(v[i].position[2], 1.0f) << i;
  }
}

TEST_F(EffectVertex, ANarrowingTubeTiltsItsSideNormalsUp) {
  EffectElement& e = E(1);
  e.shapeType = 5;
  e.shaderType = 1;
  e.shaderFlags = 2;
  EffectMeshVertex side = V(1, 0, 0);
  // V() gives a normal along +x and a horizontal tangent along +y.
  EffectMeshVertex other = side;
  other.normal[0] = 0;
  other.normal[1] = 127;
  other.tangent[0] = -127;
  other.tangent[1] = 0;
  Mesh({side, side, other});
  EffectVertex64 v[3];
  ASSERT_EQ(BuildTaperedMeshVertices(nullptr, v, 3, 3, inst, 0.0f), 3);
  // h = atan(4) - pi/2: the normal leans toward +z by about 14 degrees.
  EXPECT_NEAR(std::atan2(static_cast<float>(v[0].normal[2]), static_cast<float>(v[0].normal[0])), 0.245f, 0.02f);
  EXPECT_EQ(v[0].normal[1], 0);
  EXPECT_EQ(v[0].normal[3], 0);
  EXPECT_EQ(std::memcmp(v[0].normal, v[1].normal, 8), 0);
  EXPECT_NEAR(std::atan2(static_cast<float>(v[2].normal[2]), static_cast<float>(v[2].normal[1])), 0.245f, 0.02f);
  EXPECT_EQ(v[2].normal[0], 0);
  // Without the taper the bytes are copied, w 127.
  ASSERT_EQ(BuildTaperedMeshVertices(nullptr, v, 3, 3, inst, 1.0f), 3);
  EXPECT_EQ(v[0].normal[0], 127);
  EXPECT_EQ(v[0].normal[3], 127);
}

TEST_F(EffectVertex, TrailStripsJoinsAndFadedEdges) {
  Trail(5);
  struct Case {
    int32_t segmentsV;
    uint32_t shapeFlags;
    int32_t count;
  };
  for (const Case& c : {Case{1, 0, 10}, Case{1, 0x100, 24}, Case{3, 0, 38}}) {
    SCOPED_TRACE(c.count);
    E(1).segmentsV = c.segmentsV;
    E(1).shapeFlags = c.shapeFlags;
    EXPECT_EQ(TrailVertexCount(inst), c.count);
    std::vector<EffectVertex24> v(64);
    ASSERT_EQ(BuildTrailVertices24(v.data(), 64, inst), c.count);
    const int32_t strips = TrailStripCount(inst);
    // Per strip: 10 vertices (5 points, two edges), then 4 joins before the next strip.
    for (int32_t j = 0; j < strips; ++j) {
      const int32_t start = j * 14;
      for (int32_t k = 0; k < 10; ++k) {
        const EffectVertex24& x = v[static_cast<size_t>(start + k)];
        const int32_t point = k / 2;
        const float f = static_cast<float>(j + k % 2) / static_cast<float>(strips);
        EXPECT_FLOAT_EQ(x.position[0], static_cast<float>(point));
        EXPECT_FLOAT_EQ(x.position[1], -1.0f + 2.0f * f);
        EXPECT_FLOAT_EQ(x.u, static_cast<float>(point));
        EXPECT_FLOAT_EQ(x.v, f);
        const bool faded = c.shapeFlags && ((j == 0 && k % 2 == 0) || (j == strips - 1 && k % 2 == 1));
        EXPECT_EQ(x.colour[3], faded ? 0 : 200) << j << " " << k;
      }
      if (j + 1 < strips) {
        for (int32_t k = 10; k < 14; ++k) EXPECT_EQ(v[static_cast<size_t>(start + k)].colour[3], 0);
      }
    }
    if (strips > 1) {
      EXPECT_EQ(std::memcmp(v[9].position, v[10].position, 12), 0);
      EXPECT_EQ(std::memcmp(v[12].position, v[14].position, 12), 0);
    }
  }
}

TEST_F(EffectVertex, TrailsOfThe32And64ByteFormatsAndAShortMemory) {
  Trail(3);
  E(1).segmentsV = 1;
  DrawPacket packet{};
  packet.colourAdd[0] = 0.5f;
  packet.colourAdd[1] = 2.0f;
  EffectVertex32 v32[8];
  ASSERT_EQ(BuildTrailVertices32(&packet, v32, 8, inst), 6);
  EXPECT_EQ(v32[0].add[0], 127);
  EXPECT_EQ(v32[0].add[1], 255);
  EXPECT_EQ(v32[0].add[3], 0);
  EffectVertex64 v64[8];
  E(1).shaderType = 1;
  E(1).shaderFlags = 2;
  ASSERT_EQ(BuildTrailVertices64(&packet, v64, 8, inst), 6);
  EXPECT_EQ(v64[0].normal[3], 0);
  E(1).shaderFlags = 0;
  ASSERT_EQ(BuildTrailVertices64(&packet, v64, 8, inst), 6);
  EXPECT_EQ(v64[0].normal[3], 127);
  // Memory for fewer vertices than the trail needs: writing stops there.
  std::vector<EffectVertex24> small(5);
  EXPECT_EQ(BuildTrailVertices24(small.data(), 5, inst), 5);
}

TEST_F(EffectVertex, HitVolumeShapesByKindAndTheViews) {
  EffectElement& e = E(1);
  e.collisionFlags = 1 | 2;
  e.collisionKind = 3;
  int32_t kind = -1;
  const int32_t n = GenerateHitVolumeShape(nullptr, &kind, inst, 1, 2, 3, 90.0f);
  std::vector<EffectMeshVertex> got(static_cast<size_t>(n)), want(static_cast<size_t>(n));
  ASSERT_EQ(GenerateHitVolumeShape(got.data(), &kind, inst, 1, 2, 3, 90.0f), n);
  int32_t wantKind = -1;
  ASSERT_EQ(WireSector(want.data(), &wantKind, 1.5707964f, 255, 0), n);
  EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof got[0]), 0);
  EXPECT_EQ(kind, wantKind);
  e.collisionKind = 6;
  EXPECT_EQ(GenerateHitVolumeShape(nullptr, &kind, inst, 1, 2, 3, -9.0f),
            WireCapsule(nullptr, &wantKind, 1, 4, 255, 0));
  e.collisionKind = 1;
  EXPECT_EQ(GenerateHitVolumeShape(nullptr, &kind, inst, 1, 2, 3, 0), 0);
  e.collisionKind = 3;
  e.collisionFlags = 2;
  EXPECT_EQ(GenerateHitVolumeShape(nullptr, &kind, inst, 1, 2, 3, 90.0f), 0);
  EXPECT_EQ(kind, 4);

  // The views take positions and colours only.
  EffectVertex64 v[3];
  ASSERT_EQ(BuildHitVolumeVertices(v, 3, 3, inst, got.data(), 2), 2);
  EXPECT_EQ(std::memcmp(v[1].position, got[1].position, 12), 0);
  EXPECT_EQ(v[0].normal[2], 127);
  EXPECT_EQ(v[0].normal[3], 127);
  EXPECT_EQ(v[0].tangent[0], 127);
  EXPECT_EQ(v[0].uv[0][0], 0.0f);
  Mesh({V(1, 2, 3, 0.5f, 0.5f)}, 2);
  EffectVertex32 s[1];
  ASSERT_EQ(BuildVibrationVertices(s, 1, 2, inst), 1);
  EXPECT_EQ(s[0].u, 0.0f);
  EXPECT_EQ(s[0].colour[3], 40);
}

}  // namespace
