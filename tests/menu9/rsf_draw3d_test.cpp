// The UI scene player's 3D pieces on the recording canvas: folded render-target pictures (their
// panels and where they land on the screen), floor shadows and the model and icon views.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rsf_fixture.h"
#include "support/capture.h"
#include "support/recording_menu9_canvas.h"

namespace rsf_draw3d_test {
namespace {

constexpr int32_t kTarget0 = 40, kShadow = 9;

// Where a vertex lands on the 1920 x 1080 screen through a recorded projection.
struct Screen {
  float x, y, w;
};
Screen Project(const Matrix44& m, const Menu9Vertex& v) {
  const float cx = v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + m.m[12];
  const float cy = v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + m.m[13];
  const float cw = v.x * m.m[3] + v.y * m.m[7] + v.z * m.m[11] + m.m[15];
  return {(cx / cw + 1) * 960, (1 - cy / cw) * 540, cw};
}

void Runtime(RsfRuntime* r) {
  r->targetTexture = [](int32_t t) { return t == 0 ? kTarget0 : -1; };
  r->textureWidth = [](int32_t) { return 1920; };
  r->textureHeight = [](int32_t) { return 1080; };
  r->findTexture = [](const char* name) { return std::string(name) == "menu_001" ? kShadow : -1; };
}

RsbWriter::Element Visible(uint8_t kind) {
  RsbWriter::Element e;
  e.kind = kind;
  e.Float(9, 1).Float(10, 1).Float(11, 1).Float(12, 1).Float(13, 1).Float(14, 1).Float(15, 1);
  e.Int(46, 0).Int(47, 0);
  return e;
}

RsbWriter Scene(std::vector<RsbWriter::Element> elements, std::vector<RsbWriter::Resource> resources = {}) {
  RsbWriter w;
  w.resources.insert(w.resources.end(), resources.begin(), resources.end());
  w.elements = std::move(elements);
  w.timelines[0].length = 100;
  w.timelines[0].keep = 1;
  return w;
}

TEST(RsfFold, PanelWidthsTakeTheirShareOfWhatIsLeft) {
  struct Case {
    float width, angle;
    bool strip;
    int32_t count;
    float first, last;
  };
  const Case cases[] = {
      {1000, 0, true, 7, 450, 0},     // shares of 0.45 until one would be under the radius
      {1000, 90, true, 24, 50, 0},    // shares of 0.05: the 24th takes the rest
      {1000, 30, false, 1, 1000, 1000},
      {10, 0, true, 1, 10, 10},       // narrower than the radius at once
      {0, 0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float w[kRsfFoldPanels];
    const int32_t n = RsfFoldPanelWidths(c.width, c.angle, 16, c.strip, w);
    ASSERT_EQ(n, c.count) << c.width << " " << c.angle;
    if (n == 0) continue;
    EXPECT_NEAR(w[0], c.first, 1e-3) << c.angle;
    if (c.last > 0) {
      EXPECT_NEAR(w[n - 1], c.last, 1e-3);
    }
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += w[i];
    EXPECT_NEAR(sum, c.width, 1e-2) << c.angle;
    for (int32_t i = 0; i + 1 < n; ++i) EXPECT_GE(w[i], 16.0f) << i;
  }
}

TEST(RsfFold, AnUnfoldedPanelCoversItsRectangleOfTheTarget) {
  RsbWriter::Element e = Visible(7);
  e.Float(20, 0).Int(21, 0).Float(22, 0).Float(23, 100);  // single panel, target 0, inset 100
  RecordingMenu9Canvas canvas;
  Played p(Scene({e}), Runtime);
  p.Update();
  p.player.Draw();
  ASSERT_EQ(canvas.quads.size(), 1u);
  const auto& q = canvas.quads[0];
  EXPECT_EQ(q.slot, kTarget0);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const Menu9Vertex& v : q.vertices) {
    const Screen s = Project(q.projection, v);
    minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
    minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
    // Each point samples the full-screen target at its own place, as a fraction of the target.
    EXPECT_NEAR(v.u * 1920, s.x, 0.5f);
    EXPECT_NEAR(v.v * 1080, s.y, 0.5f);
  }
  // 538 + 100 to the right edge, 124 to the bottom, 64 pixels left and up.
  EXPECT_NEAR(minX, 574, 0.5f);
  EXPECT_NEAR(maxX, 1856, 0.5f);
  EXPECT_NEAR(minY, 60, 0.5f);
  EXPECT_NEAR(maxY, 1016, 0.5f);
}

TEST(RsfFold, FoldedPanelsGoDeeperAndAMissingTargetDrawsNothing) {
  RsbWriter::Element strip = Visible(8);
  strip.Float(20, 30).Int(21, 3).Float(22, 0);
  RecordingMenu9Canvas canvas;
  Played p(Scene({strip}), Runtime);
  p.Update();
  p.player.Draw();
  ASSERT_EQ(canvas.quads.size(), 1u);
  const auto& q = canvas.quads[0];
  // The right edge stays on the picture plane; everything else lies behind it.
  float nearest = 1e9f, farthest = 0;
  for (const Menu9Vertex& v : q.vertices) {
    const float w = Project(q.projection, v).w;
    nearest = std::min(nearest, w), farthest = std::max(farthest, w);
  }
  EXPECT_NEAR(nearest, RsfFoldCameraOf().distance, 1e-3);
  EXPECT_GT(farthest, nearest + 0.1f);

  RsbWriter::Element other = strip;
  other.Float(22, 1);  // target 1 has no texture
  RecordingMenu9Canvas none;
  Played q1(Scene({other}), Runtime);
  q1.Update();
  q1.player.Draw();
  EXPECT_TRUE(none.quads.empty());
}

TEST(RsfModelViews, FloorShadowFadesWithTheTilt) {
  const std::pair<float, float> table[] = {{-10, 0}, {-3.5f, 0}, {3.75f, 0.5f}, {11, 1}, {40, 1}};
  for (const auto& [tilt, f] : table) EXPECT_NEAR(RsfShadowFactor(tilt), f, 1e-5) << tilt;
}

// A model drawer that records what it was asked to draw.
struct ModelLog {
  std::vector<int32_t> modes;
  static ModelLog& Get() {
    static ModelLog log;
    return log;
  }
};

void WithModels(RsfRuntime* r) {
  Runtime(r);
  r->drawModel = [](void*, int32_t mode, const Matrix44&, const Matrix44&, const Matrix44&, float) {
    ModelLog::Get().modes.push_back(mode);
  };
}

TEST(RsfModelViews, IconViewsDrawTheirShadowAndModelWhenTheObjectIsThere) {
  RsbWriter::Element icon = Visible(3);
  icon.resource = 1;
  icon.Float(20, 2).Float(23, 1.5f).Float(22, 0.5f);  // shadow half-size 3, tilt about 28.6 degrees
  RsbWriter::Element shadowOnly = icon;
  shadowOnly.Int(47, 0x20000);
  int object = 0;
  struct Case {
    RsbWriter::Element element;
    bool hasObject, pending;
    int32_t shadows;
    std::vector<int32_t> models;
  };
  const Case cases[] = {
      {icon, true, false, 1, {3}},
      {icon, false, false, 0, {}},        // not loaded yet
      {icon, true, true, 0, {}},          // an icon's release is pending
      {shadowOnly, false, false, 1, {}},  // the shadow alone, object or not
  };
  for (const Case& c : cases) {
    ModelLog::Get().modes.clear();
    RecordingMenu9Canvas canvas;
    Played p(Scene({c.element}, {{kRsfIconView, 0, 0}}), WithModels);
    p.player.top->nodes[0].record->resource->object = c.hasObject ? &object : nullptr;
    if (c.pending) std::snprintf(p.runtime->pendingIcon, sizeof p.runtime->pendingIcon, "ICVIEW_x");
    p.Update();
    p.player.Draw();
    ASSERT_EQ(static_cast<int32_t>(canvas.quads.size()), c.shadows);
    EXPECT_EQ(ModelLog::Get().modes, c.models);
    if (c.shadows == 0) continue;
    const auto& q = canvas.quads[0];
    EXPECT_EQ(q.slot, kShadow);
    EXPECT_NEAR(q.multiply[3], 0.7f, 1e-4);  // tilt above 11 degrees: the full 0.7
    EXPECT_FLOAT_EQ(q.vertices[1].x, 3);      // channel 20 x channel 23
    EXPECT_FLOAT_EQ(q.vertices[0].z, 0);      // on the floor
    // The sheet's shadow cell as fractions of the sheet, whatever its size in texels.
    EXPECT_FLOAT_EQ(q.vertices[0].u, 0.004638671875f);
    EXPECT_FLOAT_EQ(q.vertices[3].v, 0.99658203125f);
  }
}

TEST(RsfModelViews, AMissingShadowTextureIsLoggedOnceAndDrawsNoShadow) {
  RsbWriter::Element icon = Visible(3);
  icon.Int(47, 0x20000).Float(20, 1).Float(23, 1);
  RecordingMenu9Canvas canvas;
  Played p(Scene({icon}, {{kRsfIconView, 0, 0}}), [](RsfRuntime* r) {
    Runtime(r);
    r->findTexture = [](const char*) { return -1; };
  });
  p.Update();
  const std::string log = CaptureStdout([&] {
    p.player.Draw();
    p.player.Draw();
  });
  EXPECT_TRUE(canvas.quads.empty());
  size_t count = 0;
  for (size_t at = log.find("TexID \xE5\xA4\x89"); at != std::string::npos; at = log.find("TexID", at + 1)) ++count;
  EXPECT_EQ(count, 1u);
}

TEST(RsfModelViews, ShadedModelViewDrawsItsSquareInsteadOfTheShadow) {
  RsbWriter::Element view = Visible(4);
  view.Int(47, 0x2000000).Float(19, 4).Float(16, 1).Float(17, 0).Float(18, 0);
  ModelLog::Get().modes.clear();
  RecordingMenu9Canvas canvas;
  canvas.defaultTexture = 3;
  int model = 0;
  Played p(Scene({view}), WithModels);
  p.player.top->nodes[0].model = &model;
  p.Update();
  p.player.Draw();
  EXPECT_EQ(ModelLog::Get().modes, std::vector<int32_t>{4});
  ASSERT_EQ(canvas.quads.size(), 1u);
  const auto& v = canvas.quads[0].vertices;
  EXPECT_FLOAT_EQ(v[0].z, 5);
  EXPECT_FLOAT_EQ(v[1].x, 4);
  EXPECT_EQ(v[0].r, 255);  // channels 16-18 at the far corners
  EXPECT_EQ(v[0].g, 0);
  EXPECT_EQ(v[5].g, 255);  // channels 12-14 at the near ones
}

}  // namespace
}  // namespace rsf_draw3d_test
