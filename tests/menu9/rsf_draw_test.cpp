// The UI scene player's drawing on the recording canvas: plain images, nine-slice frames, the
// clip window's pieces, draw-order keys, the sub-image offset, the render-target passes, and the
// pre-update's script step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script_run_sets.h"
#include "libmisc/heap.h"
#include "rsf_fixture.h"
#include "support/fake_script_machine.h"
#include "support/recording_menu9_canvas.h"

namespace {

constexpr int32_t kSlot = 7;

void Textures(RsfRuntime* runtime) {
  runtime->loadTexture = [](const char*) { return kSlot; };
  runtime->textureWidth = [](int32_t) { return 64; };
  runtime->textureHeight = [](int32_t) { return 32; };
}

// A whole-texture image at (x, y), quad w x h, full alpha.
RsbWriter::Element Picture(float x, float y, float w = 0, float h = 0) {
  RsbWriter::Element e;
  e.kind = 1;
  e.resource = 1;
  e.Float(0, x).Float(1, y).Float(9, 1).Float(10, 1).Float(11, 1);
  e.Float(12, 1).Float(13, 1).Float(14, 1).Float(15, 1).Float(22, 1).Float(23, 1).Float(24, w).Float(25, h);
  e.Int(46, 0).Int(47, 0);
  return e;
}

RsbWriter Scene(std::vector<RsbWriter::Element> elements) {
  RsbWriter w;
  w.resources.push_back({kRsfTexture, 0, 1});
  w.elements = std::move(elements);
  w.timelines[0].length = 100;
  w.timelines[0].keep = 1;
  return w;
}

// Plays one frame and draws it; the quads the canvas received.
std::vector<RecordingMenu9Canvas::Quad> DrawOnce(const RsbWriter& w) {
  RecordingMenu9Canvas canvas;
  Played p(w, Textures);
  EXPECT_NE(p.player.top, nullptr);
  p.Update();
  p.player.Draw();
  return canvas.quads;
}

TEST(RsfDraw, AnImageIsOneQuadAtItsPlace) {
  const auto quads = DrawOnce(Scene({Picture(100, 50, 40, 20)}));
  ASSERT_EQ(quads.size(), 1u);
  const auto& v = quads[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(quads[0].slot, kSlot);
  EXPECT_FLOAT_EQ(v[0].x, 100);
  EXPECT_FLOAT_EQ(v[0].y, 50);
  EXPECT_FLOAT_EQ(v[5].x, 140);
  EXPECT_FLOAT_EQ(v[5].y, 70);
  // The texture window is inset by 0.7 texels.
  EXPECT_NEAR(v[0].u, 0.7f / 64, 1e-6);
  EXPECT_NEAR(v[5].v, 1 - 0.7f / 32, 1e-6);
}

TEST(RsfDraw, HiddenOrClearImagesDrawNothing) {
  RsbWriter::Element clear = Picture(0, 0);
  clear.Float(15, 0.0003f);
  RsbWriter::Element hidden = Picture(0, 0);
  hidden.Int(47, 0x1);
  EXPECT_TRUE(DrawOnce(Scene({clear, hidden})).empty());
}

TEST(RsfDraw, NineSliceWithZeroBordersIsAPlainImage) {
  RsbWriter::Element plain = Picture(0, 0);
  plain.Int(47, 0x1000000);
  const auto flat = DrawOnce(Scene({plain}));
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].vertices.size(), 6u);
  RsbWriter::Element framed = plain;
  framed.Float(30, 8).Float(31, 4);
  const auto frame = DrawOnce(Scene({framed}));
  ASSERT_EQ(frame.size(), 1u);
  ASSERT_EQ(frame[0].vertices.size(), 42u);  // 14 triangles
  int32_t clear = 0, opaque = 0;
  for (const Menu9Vertex& v : frame[0].vertices) {
    const bool inner = v.x > 0 && v.x < 64 && v.y > 0 && v.y < 32;
    EXPECT_EQ(v.a, inner ? 255 : 0) << v.x << "," << v.y;
    (inner ? opaque : clear)++;
  }
  EXPECT_GT(clear, 0);
  EXPECT_GT(opaque, 0);
}

TEST(RsfDraw, ClipWindowCutsAndFadesTheImage) {
  // Window from 100, 200 high, bands of 20; the image 64 x 32 at three heights.
  auto clipped = [](float y) {
    RsbWriter::Element e = Picture(0, y);
    e.Float(42, 100).Float(43, 200).Float(44, 20).Float(45, 20);
    return e;
  };
  EXPECT_TRUE(DrawOnce(Scene({clipped(40)})).empty());   // wholly above
  EXPECT_TRUE(DrawOnce(Scene({clipped(320)})).empty());  // wholly below
  const auto top = DrawOnce(Scene({clipped(90)}));       // straddles the top: cut, then faded in
  ASSERT_EQ(top.size(), 2u);
  EXPECT_FLOAT_EQ(top[0].vertices[0].y, 100);
  EXPECT_EQ(top[0].vertices[0].a, 0);
  EXPECT_FLOAT_EQ(top[0].vertices[5].y, 120);
  EXPECT_EQ(top[0].vertices[5].a, 255);
  EXPECT_FLOAT_EQ(top[1].vertices[5].y, 122);
  // v follows the cut: 10 of 32 pixels down the texture at the window's top.
  EXPECT_NEAR(top[0].vertices[0].v, 0.7f / 32 + (1 - 1.4f / 32) * 10 / 32, 1e-5);
}

TEST(RsfDraw, DrawOrderKeysDrawAfterTheirElement) {
  // Element 0 waits for element 2, element 1 names an index past the end: 2, 0, then 1.
  RsbWriter::Element a = Picture(10, 0), b = Picture(20, 0), c = Picture(30, 0);
  a.Int(46, 2);
  b.Int(46, 9);
  const auto quads = DrawOnce(Scene({a, b, c}));
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[0].vertices[0].x, 30);
  EXPECT_FLOAT_EQ(quads[1].vertices[0].x, 10);
  EXPECT_FLOAT_EQ(quads[2].vertices[0].x, 20);
}

TEST(RsfDraw, SubImageOffsetShowsTheTexturesRightEndFurtherRight) {
  RsbWriter::Element e = Picture(0, 0);
  e.Float(22, 0.5f).Int(47, 0x10000).Float(30, 1.0f);
  const auto quads = DrawOnce(Scene({e}));
  ASSERT_EQ(quads.size(), 1u);
  const auto& v = quads[0].vertices;
  EXPECT_FLOAT_EQ(v[0].x, 32);  // (1 - 0.5) x 64
  EXPECT_FLOAT_EQ(v[5].x, 64);
  EXPECT_NEAR(v[0].u, 0.5f + 0.7f / 64, 1e-6);
  EXPECT_NEAR(v[5].u, 1.0f - 0.7f / 64, 1e-6);
}

// Render-target selections as the player makes them, with the quads drawn before each.
struct TargetLog {
  RecordingMenu9Canvas* canvas = nullptr;
  std::vector<std::pair<int32_t, size_t>> selections;
};
TargetLog& Targets() {
  static TargetLog log;
  return log;
}

void TargetsToo(RsfRuntime* runtime) {
  Textures(runtime);
  runtime->flags |= kRsfFlagRenderToTexture | kRsfFlagWantTarget0 | kRsfFlagWantTarget1;
  runtime->selectTarget = [](int32_t t) { Targets().selections.push_back({t, Targets().canvas->quads.size()}); };
  runtime->targetTexture = [](int32_t t) { return 40 + t; };
}

TEST(RsfDraw, RenderTargetPassesDrawTheirNodesThenTheMainPassWithoutOffset) {
  RsbWriter::Element only0 = Picture(10, 0), both = Picture(20, 0), main = Picture(30, 0), shown = Picture(40, 0);
  only0.Int(47, 0x100000);          // target 0 alone
  both.Int(47, 0x200000 | 0x400000);  // target 1 and the main pass
  shown.Int(47, 0x800000);          // shows the target drawn into last
  RecordingMenu9Canvas canvas;
  Targets() = TargetLog{&canvas, {}};
  Played p(Scene({only0, both, main, shown}), TargetsToo);
  p.draw.offsetX = 5;
  p.Update();
  p.player.Draw();
  using Sel = std::pair<int32_t, size_t>;
  EXPECT_EQ(Targets().selections, (std::vector<Sel>{{0, 0}, {1, 1}, {-1, 2}}));
  ASSERT_EQ(canvas.quads.size(), 5u);
  const float xs[] = {15, 25, 20, 30, 40};  // the target passes keep the offset, the main pass has none
  const int32_t slots[] = {kSlot, kSlot, kSlot, kSlot, 41};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(canvas.quads[i].vertices[0].x, xs[i]) << i;
    EXPECT_EQ(canvas.quads[i].slot, slots[i]) << i;
  }
  EXPECT_FLOAT_EQ(p.draw.offsetX, 5);  // given back after the frame
  // A second frame selects target 0 again: the player was back on the back buffer.
  p.player.Draw();
  EXPECT_EQ(Targets().selections.size(), 6u);
}

TEST(RsfDraw, WithoutRenderToTextureEveryNodeIsDrawnOnce) {
  RsbWriter::Element only0 = Picture(10, 0);
  only0.Int(47, 0x100000);
  RecordingMenu9Canvas canvas;
  Targets() = TargetLog{&canvas, {}};
  Played p(Scene({only0}), [](RsfRuntime* r) {
    TargetsToo(r);
    r->flags &= ~kRsfFlagRenderToTexture;
  });
  p.Update();
  p.player.Draw();
  EXPECT_TRUE(Targets().selections.empty());
  EXPECT_EQ(canvas.quads.size(), 1u);
}

TEST(RsfPlayer, PairReadAndPreUpdate) {
  const int32_t pair[2] = {7, -3};
  int32_t a = 1, b = 1;
  CRsf::ReadPair(pair, &a, &b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -3);
  CRsf::ReadPair(nullptr, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // Without a script the pre-update clears the pointer byte and allows the update.
  Played p(Scene({Picture(0, 0)}), Textures);
  p.draw.pointerByte = 1;
  EXPECT_TRUE(p.player.PreUpdate());
  EXPECT_EQ(p.draw.pointerByte, 0);
}

// The draw record's script runs a step before each update until it has ended; a record without
// a statement left, or whose run flag is clear, is not run.
TEST(RsfPlayer, PreUpdateRunsTheDrawRecordsScript) {
  FakeScriptMachine m;
  m.Install();
  m.Add("menu", "a", {{FakeStatement::kNext}, {FakeStatement::kWait}, {FakeStatement::kReturn}});
  auto* r = static_cast<ScriptCallRecord*>(MemCalloc(1, sizeof(ScriptCallRecord)));
  ASSERT_TRUE(ScriptCallLoad(&r->call, "menu", "a"));
  {
    Played p(Scene({Picture(0, 0)}), Textures);
    p.draw.script = r;
    r->run.cont = 0;
    EXPECT_TRUE(p.player.PreUpdate());
    EXPECT_EQ(m.textExecs, 0);
    r->run.cont = 1;
    EXPECT_TRUE(p.player.PreUpdate());
    EXPECT_EQ(m.textExecs, 2);  // up to the wait
    m.files["menu"]["a"][1] = {FakeStatement::kNext};
    p.player.PreUpdate();
    EXPECT_EQ(r->call.scriptId, -1);  // ended and released
    const int32_t runs = m.textExecs;
    p.player.PreUpdate();
    EXPECT_EQ(m.textExecs, runs);
  }
  SysLockDelete(&r->lock);
  MemFree(r);
  m.Uninstall();
}

}  // namespace
