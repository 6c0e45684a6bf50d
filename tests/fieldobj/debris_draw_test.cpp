// The vertices the debris draws hand to the renderer: the icon quad that faces the camera from
// any side, and the shadow disc's triangle list with its texture mapping and colour bytes.
#include "fieldobj/debris_draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace debris_draw_test {
namespace {

float Dot(const Vec4& a, float x, float y, float z) { return a.x * x + a.y * y + a.z * z; }

TEST(DebrisDraw, TheIconQuadFacesTheCameraFromEverySide) {
  struct Case {
    const char* what;
    Vec4 eye;
  };
  const Vec4 at{3.0f, 4.0f, 1.0f, 1.0f};
  const Case cases[] = {
      {"level, from the south", {3.0f, -6.0f, 1.0f, 0.0f}},
      {"oblique, from above", {10.0f, 10.0f, 8.0f, 0.0f}},
      {"straight down", {3.0f, 4.0f, 20.0f, 0.0f}},
  };
  const float uv[4] = {0.25f, 0.5f, 0.375f, 0.625f};
  for (const Case& c : cases) {
    AmbientVertex q[6];
    BuildItemIconQuad(c.eye, at, at, 0.5f, uv, 0.5f, q);
    Vec4 view{c.eye.x - at.x, c.eye.y - at.y, c.eye.z - at.z, 0.0f};
    const float l = std::sqrt(Dot(view, view.x, view.y, view.z));
    float sum[3] = {0, 0, 0};
    for (const AmbientVertex& v : q) {
      const float dx = v.x - at.x, dy = v.y - at.y, dz = v.z - at.z;
      EXPECT_NEAR(Dot(view, dx, dy, dz) / l, 0.0f, 1e-5f) << c.what;  // in the plane across the view
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.5f * std::sqrt(2.0f), 1e-5f) << c.what;
      EXPECT_EQ(v.rgba, 0x7FFFFFFFu) << c.what;
    }
    // The six vertices are two triangles over the four corners: each corner's texture point
    // is one of the rectangle's, and the corners average to the centre.
    const int32_t corners[4] = {0, 1, 2, 5};
    for (int32_t k : corners) sum[0] += q[k].x, sum[1] += q[k].y, sum[2] += q[k].z;
    EXPECT_NEAR(sum[0] / 4, at.x, 1e-5f) << c.what;
    EXPECT_NEAR(sum[1] / 4, at.y, 1e-5f) << c.what;
    EXPECT_NEAR(sum[2] / 4, at.z, 1e-5f) << c.what;
    EXPECT_EQ(q[0].u, 0.25f);
    EXPECT_EQ(q[0].v, 0.5f);
    EXPECT_EQ(q[5].u, 0.375f);
    EXPECT_EQ(q[5].v, 0.625f);
    // The top edge is above the bottom one on screen: up points away from the view's down.
    if (std::fabs(view.z) < 0.9f * l) { EXPECT_GT(q[0].z, q[5].z) << c.what; }
  }
}

TEST(DebrisDraw, TheShadowDiscMapsItsTextureAcrossTheOuterRing) {
  DebrisShadowVertex disc[17];
  disc[0] = {1.0f, 2.0f, 0.5f, 0x808080FFu};
  for (int32_t i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.7853982f;
    disc[1 + i] = {1.0f + std::cos(a) * 0.14625f, 2.0f + std::sin(a) * 0.14625f, 0.5f, 0x808080FFu};
    disc[9 + i] = {1.0f + std::cos(a) * 0.325f, 2.0f + std::sin(a) * 0.325f, 0.5f, 0xFFFFFF00u};
  }
  AmbientVertex out[kDebrisShadowDrawVertices];
  BuildDebrisShadowDraw(disc, out);
  // The first triangle is the centre, then inner vertices 1 and 2.
  EXPECT_FLOAT_EQ(out[0].u, 0.5f);
  EXPECT_FLOAT_EQ(out[0].v, 0.5f);
  EXPECT_EQ(out[0].rgba, 0xFF808080u);  // bytes R, G, B, A
  EXPECT_FLOAT_EQ(out[1].x, disc[1].x);
  // The band's first triangle: inner 1, outer 9 (east, at the texture's right edge), inner 2.
  EXPECT_FLOAT_EQ(out[25].u, 1.0f);
  EXPECT_FLOAT_EQ(out[25].v, 0.5f);
  EXPECT_EQ(out[25].rgba, 0x00FFFFFFu);  // white, transparent
  EXPECT_FLOAT_EQ(out[25].z, 0.5f);
  for (const AmbientVertex& v : out) {
    EXPECT_NEAR(v.u, 0.5f, 0.5f + 1e-5f);
    EXPECT_NEAR(v.v, 0.5f, 0.5f + 1e-5f);
  }
}

}  // namespace
}  // namespace debris_draw_test
