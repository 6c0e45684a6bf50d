#include "render/draw2d/wire_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "render/draw2d_fixture.h"
#include "render/kernel/draw_command_internal.h"

namespace {

struct WireV {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

struct WireDrawn {
  int32_t primitive;
  std::vector<WireV> vertices;
};

class WireShapes : public Draw2DFixture {
 protected:
  std::vector<WireDrawn> Draws() const {
    std::vector<WireDrawn> out;
    for (const DrawPayload* d : Payloads<DrawPayload>(kCmdDraw)) {
      EXPECT_EQ(d->stride, 24);
      const auto* v = reinterpret_cast<const WireV*>(kernel()->gpu.vertexStaging + d->offset);
      out.push_back({d->primitive, std::vector<WireV>(v, v + d->indexCount)});
    }
    return out;
  }
  std::vector<WireDrawn> Draw(int32_t type, Vec4 p0, Vec4 p1) {
    Mark();
    EXPECT_EQ(DrawWireShape(kernel(), type, &p0, &p1, &IdentityMatrix, nullptr, nullptr), 0);
    return Draws();
  }
  static bool Same(const WireV& a, const WireV& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

void ExpectWhite(const std::vector<WireDrawn>& draws) {
  for (const WireDrawn& d : draws)
    for (const WireV& v : d.vertices) {
      EXPECT_EQ(v.colour, 0xFFFFFFFFu);
      EXPECT_EQ(v.u, 0.0f);
      EXPECT_EQ(v.v, 0.0f);
    }
}

TEST_F(WireShapes, SphereIsThreeClosedCircles) {
  Open();
  auto draws = Draw(kWireSphere, {1, 1, 0, 0}, {});
  ASSERT_EQ(draws.size(), 3u);
  ExpectWhite(draws);
  for (int32_t ring = 0; ring < 3; ++ring) {
    SCOPED_TRACE(ring);
    const WireDrawn& d = draws[ring];
    EXPECT_EQ(d.primitive, kPrimLineStrip);
    ASSERT_EQ(d.vertices.size(), 17u);
    EXPECT_TRUE(Same(d.vertices.front(), d.vertices.back()));
    for (const WireV& v : d.vertices) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-6f);
    const float plane[3] = {d.vertices[5].z, d.vertices[5].x, d.vertices[5].y};  // XY, YZ, ZX planes
    EXPECT_EQ(plane[ring], 0.0f);
  }
  // p0.x goes with the cosine, p0.y with the sine: an ellipse 2 by 0.5.
  draws = Draw(kWireSphere, {2, 0.5f, 0, 0}, {});
  ASSERT_EQ(draws.size(), 3u);
  const WireV& start = draws[0].vertices[0];
  EXPECT_EQ(start.x, 2.0f);
  EXPECT_EQ(start.y, 0.0f);
  EXPECT_NEAR(draws[0].vertices[4].x, 0.0f, 1e-6f);
  EXPECT_NEAR(draws[0].vertices[4].y, 0.5f, 1e-6f);
  EXPECT_EQ(draws[1].vertices[0].y, 2.0f);
  EXPECT_NEAR(draws[1].vertices[4].z, 0.5f, 1e-6f);
  EXPECT_EQ(draws[2].vertices[0].z, 2.0f);
  EXPECT_NEAR(draws[2].vertices[4].x, 0.5f, 1e-6f);
  Close();
}

TEST_F(WireShapes, BoxCoversItsTwelveEdges) {
  Open();
  const auto draws = Draw(kWireBox, {0, 0, 0, 0}, {1, 2, 3, 0});
  ASSERT_EQ(draws.size(), 2u);
  ExpectWhite(draws);
  EXPECT_EQ(draws[0].primitive, kPrimLineStrip);
  EXPECT_EQ(draws[1].primitive, kPrimLineList);
  ASSERT_EQ(draws[0].vertices.size(), 10u);
  ASSERT_EQ(draws[1].vertices.size(), 6u);
  using P = std::array<float, 3>;
  auto p = [](const WireV& v) { return P{v.x, v.y, v.z}; };
  std::set<std::pair<P, P>> edges;
  auto add = [&](const WireV& a, const WireV& b) {
    const P pa = p(a), pb = p(b);
    if (pa != pb) edges.insert(std::minmax(pa, pb));
  };
  for (size_t i = 0; i + 1 < draws[0].vertices.size(); ++i) add(draws[0].vertices[i], draws[0].vertices[i + 1]);
  for (size_t i = 0; i < draws[1].vertices.size(); i += 2) add(draws[1].vertices[i], draws[1].vertices[i + 1]);
  std::set<std::pair<P, P>> box;
  for (float x : {0.0f, 1.0f})
    for (float y : {0.0f, 2.0f})
      for (float z : {0.0f, 3.0f}) {
        const P a{x, y, z};
        for (int32_t axis = 0; axis < 3; ++axis) {
          P b = a;
          b[axis] = axis == 0 ? 1.0f - x : axis == 1 ? 2.0f - y : 3.0f - z;
          box.insert(std::minmax(a, b));
        }
      }
  ASSERT_EQ(box.size(), 12u);
  EXPECT_EQ(edges, box);
  // The corners in order round the rectangle, first at z = p0.z.
  const float order[5][2] = {{0, 0}, {0, 2}, {1, 2}, {1, 0}, {0, 0}};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p(draws[0].vertices[i]), (P{order[i][0], order[i][1], 0.0f})) << i;
    EXPECT_EQ(p(draws[0].vertices[5 + i]), (P{order[i][0], order[i][1], 3.0f})) << i;
  }
  Close();
}

TEST_F(WireShapes, CylinderRingsAndSides) {
  Open();
  const auto draws = Draw(kWireCylinder, {0, 0, 0, 0}, {2, 2, 4, 0});
  ASSERT_EQ(draws.size(), 4u);
  ExpectWhite(draws);
  const float levels[3] = {0, 2, 4};
  for (int32_t ring = 0; ring < 3; ++ring) {
    SCOPED_TRACE(ring);
    EXPECT_EQ(draws[ring].primitive, kPrimLineStrip);
    ASSERT_EQ(draws[ring].vertices.size(), 17u);
    EXPECT_TRUE(Same(draws[ring].vertices.front(), draws[ring].vertices.back()));
    for (const WireV& v : draws[ring].vertices) {
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 1.0f, 1e-6f);  // 2 sqrt(2) x 0.35355338
      EXPECT_EQ(v.z, levels[ring]);
    }
  }
  const WireDrawn& sides = draws[3];
  EXPECT_EQ(sides.primitive, kPrimLineList);
  ASSERT_EQ(sides.vertices.size(), 16u);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const WireV& bottom = sides.vertices[2 * i];
    const WireV& top = sides.vertices[2 * i + 1];
    EXPECT_EQ(bottom.z, 0.0f);
    EXPECT_EQ(top.z, 4.0f);
    EXPECT_EQ(bottom.x, top.x);
    EXPECT_EQ(bottom.y, top.y);
    // Every second point of the rings.
    EXPECT_EQ(bottom.x, draws[0].vertices[2 * i].x);
    EXPECT_EQ(bottom.y, draws[0].vertices[2 * i].y);
  }
  Close();
}

TEST_F(WireShapes, BoneStripAroundItsAxis) {
  Open();
  // Along X with size 1: the tail one unit behind p0, the side points a unit away from the axis.
  auto draws = Draw(kWireBone, {1, 0, 0, 0}, {3, 0, 0, 1});
  ASSERT_EQ(draws.size(), 1u);
  ExpectWhite(draws);
  EXPECT_EQ(draws[0].primitive, kPrimLineStrip);
  std::vector<WireV> v = draws[0].vertices;
  ASSERT_EQ(v.size(), 25u);
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_TRUE(Same(v[0], v[24]));
  EXPECT_EQ(v[1].x, 1.0f);  // q0 = d turned about Z: (0, 1, 0)
  EXPECT_EQ(v[1].y, 1.0f);
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const WireV* six = &v[6 * k];
    EXPECT_TRUE(Same(six[0], v[0]));
    for (int32_t i = 2; i <= 4; ++i) EXPECT_TRUE(Same(six[i], WireV{0, 0, 0, 3, 0, 0}));
    // p0 + q_k and p0 - q_k: mirror images through p0, a unit from the axis, k x 45 degrees apart.
    EXPECT_NEAR(six[1].x, 1.0f, 1e-6f);
    EXPECT_NEAR(six[1].x + six[5].x, 2.0f, 1e-6f);
    EXPECT_NEAR(six[1].y + six[5].y, 0.0f, 1e-6f);
    EXPECT_NEAR(six[1].z + six[5].z, 0.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(six[1].y, six[1].z), 1.0f, 1e-6f);
    EXPECT_NEAR(six[1].y, std::cos(0.78539816f * static_cast<float>(k)), 1e-6f);
  }

  // Pointing up, the side vector comes from the turn about X.
  draws = Draw(kWireBone, {0, 0, 0, 0}, {0, 0, 2, 0.5f});
  ASSERT_EQ(draws.size(), 1u);
  v = draws[0].vertices;
  EXPECT_TRUE(Same(v[0], WireV{0, 0, 0, 0, 0, -0.5f}));
  EXPECT_NEAR(v[1].x, 0.0f, 1e-7f);
  EXPECT_NEAR(v[1].y, 0.5f, 1e-7f);
  EXPECT_NEAR(v[1].z, 0.0f, 1e-7f);

  // No length: every vertex at p0.
  draws = Draw(kWireBone, {1, 2, 3, 0}, {1, 2, 3, 0.5f});
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].vertices.size(), 25u);
  for (const WireV& p : draws[0].vertices) EXPECT_TRUE(Same(p, WireV{0, 0, 0, 1, 2, 3}));
  Close();
}

TEST_F(WireShapes, DrawsCarryThePlainTextureAndTheCallersMatrices) {
  Open();
  Matrix44 world = IdentityMatrix, view = IdentityMatrix, projection = IdentityMatrix;
  world.m[12] = 5.0f;
  view.m[13] = 6.0f;
  projection.m[14] = 7.0f;
  const Vec4 p0{0, 0, 0, 0}, p1{1, 1, 1, 0};
  EXPECT_EQ(DrawWireShape(kernel(), kWireBox, &p0, &p1, &world, &view, &projection), 0);
  const auto binds = Payloads<BindTexturePayload>(kCmdBindTexture);
  ASSERT_EQ(binds.size(), 2u);
  for (const BindTexturePayload* b : binds) EXPECT_EQ(b->view, mgr()->records[kernel()->whiteTexture].view);
  const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
  ASSERT_FALSE(constants.empty());
  const auto* words = static_cast<const float*>(constants[0]->data);
  EXPECT_EQ(words[12], 5.0f);
  EXPECT_EQ(words[16 + 13], 6.0f);
  EXPECT_EQ(words[32 + 14], 7.0f);

  // Unknown types draw nothing.
  Mark();
  for (int32_t type : {2, 5, -1}) EXPECT_EQ(DrawWireShape(kernel(), type, &p0, &p1, &world, nullptr, nullptr), 0);
  EXPECT_TRUE(Recorded().empty());
  Close();
}

TEST_F(WireShapes, EveryStripIsCheckedOnItsOwnInOrder) {
  const Vec4 p0{1, 1, 0, 0};
  std::string log;
  int32_t result = -1;
  // No plain texture: reported first, whatever the recording state.
  const int32_t white = kernel()->whiteTexture;
  kernel()->whiteTexture = -1;
  log = CaptureStdout([&] { result = DrawWireShape(kernel(), kWireSphere, &p0, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log, "!Err! TexID 変\n");  // once, not once per strip
  kernel()->whiteTexture = white;

  // No frame open, then no row set, then the row already started: every strip is refused, and
  // each refusal is logged once.
  log = CaptureStdout([&] { result = DrawWireShape(kernel(), kWireSphere, &p0, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log, "!Err! lock shitenai\n\n");
  ASSERT_EQ(MessagePump(kernel()), 1);
  Mark();
  log = CaptureStdout([&] { DrawWireShape(kernel(), kWireSphere, &p0, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(log, "!Err! set shitenai\n\n");
  SetState(kernel(), SS_DMA_SET, 0, 0);
  SetState(kernel(), SS_DMA_START, 0, 0);
  Mark();
  log = CaptureStdout([&] { DrawWireShape(kernel(), kWireSphere, &p0, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(log, "!Err! now drawing\n\n");
  EXPECT_TRUE(Recorded().empty());
  SetState(kernel(), 34, 0, 0);
  EndFrame(kernel());
}

}  // namespace
