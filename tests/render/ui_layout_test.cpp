#include "draw2d_fixture.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/draw_command_internal.h"

namespace {

class UiLayoutWide : public Draw2DFixture {
 protected:
  UiLayoutWide() : Draw2DFixture(2560, 1080) {}
  std::vector<ViewportPayload> Viewports() const {
    std::vector<ViewportPayload> out;
    for (const ViewportPayload* v : Payloads<ViewportPayload>(kCmdViewport)) out.push_back(*v);
    return out;
  }
};

class UiLayoutPlain : public UiLayoutWide {
 protected:
  UiLayoutPlain() { ResizeTo(1920); }
  void ResizeTo(uint32_t width) { SettingsWorkArea(GetSettings(), width, 1080); }
};

TEST_F(UiLayoutWide, BandsByAnchor) {
  struct Case {
    int32_t type;
    int32_t band[4];
  } cases[] = {
      {0, {0, 0, 1920, 1080}}, {2, {0, 0, 1920, 1080}}, {1, {640, 0, 2560, 1080}},
      {3, {640, 0, 2560, 1080}}, {6, {320, 0, 2240, 1080}},
  };
  UiLayout* layout = GetUiLayout();
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Mark();
    UiLayoutSetViewport(layout, c.type);
    const auto v = Viewports();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].left, c.band[0]);
    EXPECT_EQ(v[0].right, c.band[2]);
    EXPECT_EQ(v[0].bottom, c.band[3]);
    EXPECT_EQ(layout->viewport[0], c.band[0]);
    EXPECT_EQ(layout->viewport[2], c.band[2]);
  }
  // Keep: queued, not stored. Whole picture: the kernel's saved viewport.
  Mark();
  UiLayoutSetViewportKeep(layout, 2, true);
  ASSERT_EQ(Viewports().size(), 1u);
  EXPECT_EQ(Viewports()[0].left, 640);
  EXPECT_EQ(layout->viewport[0], 320);
  Mark();
  UiLayoutSetViewport(layout, 7);
  EXPECT_TRUE(Recorded().empty());
  Mark();
  UiLayoutSetViewport(layout, -1);
  ASSERT_EQ(Viewports().size(), 1u);
  EXPECT_EQ(Viewports()[0].right, 2560);
  EXPECT_EQ(layout->viewport[2], 2560);
  Close();
}

TEST_F(UiLayoutWide, MapXAndSideBars) {
  UiLayout* layout = GetUiLayout();
  struct Case {
    float scale, x;
    int32_t type;
    float expected;
  } cases[] = {
      {1.0f, 1900, 1, 1900}, {0.5f, 1900, 1, 1910}, {0.5f, 100, 0, 50}, {0.5f, 100, 2, 50},
      {0.5f, 1000, 6, 980},  {0.5f, 1000, 4, 1000}, {0.5f, 1000, -1, 1000}, {0.5f, 1000, 7, 1.0f},
  };
  for (const Case& c : cases) {
    layout->scale = c.scale;
    EXPECT_FLOAT_EQ(UiLayoutMapX(layout, c.x, c.type), c.expected) << c.type;
  }
  layout->scale = 1.0f;

  Open();
  UiLayoutFrame(layout);  // bars off: nothing
  EXPECT_EQ(LastDraw(), nullptr);
  UiLayoutSetBars(layout, 1);
  UiLayoutFrame(layout);
  const auto draws = Payloads<DrawPayload>(kCmdDraw);
  ASSERT_EQ(draws.size(), 2u);
  const auto* left = reinterpret_cast<const GpuTexVertex*>(kernel()->gpu.vertexStaging + draws[0]->offset);
  const auto* right = reinterpret_cast<const GpuTexVertex*>(kernel()->gpu.vertexStaging + draws[1]->offset);
  EXPECT_FLOAT_EQ((left[2].x + 1.0f) * 960.0f, 240.0f);
  EXPECT_FLOAT_EQ((right[0].x + 1.0f) * 960.0f, 1680.0f);
  EXPECT_EQ(left[0].a, 255);
  EXPECT_EQ(Payloads<BindTexturePayload>(kCmdBindTexture)[0]->view, mgr()->records[kernel()->blackTexture].view);
  Close();
}

// A 16:9 picture of any size is one band: the virtual screen is scaled onto it whole, and no
// viewport, bar or band is needed.
TEST_F(UiLayoutPlain, NothingActsOnASixteenByNinePicture) {
  UiLayout* layout = GetUiLayout();
  for (const uint32_t height : {1080u, 720u, 360u, 1440u}) {
    SCOPED_TRACE(height);
    SettingsWorkArea(GetSettings(), height * 16 / 9, height);
    EXPECT_FALSE(UiLayoutBandDiffers(layout));
    UiLayoutSetBars(layout, 1);
    layout->barAlpha = 0.5f;
    Open();
    for (int32_t type = -1; type <= 6; ++type) UiLayoutSetViewport(layout, type);
    UiLayoutApply(layout, true);
    UiLayoutApply(layout, false);
    UiLayoutFrame(layout);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_FLOAT_EQ(UiLayoutMapX(layout, 1900, 1), 1900.0f);
    EXPECT_FLOAT_EQ(UiLayoutMapX(layout, 7, 7), 1.0f);
    Close();
    UiLayoutSetBars(layout, 0);
  }
}

// A wide picture of another height than 1080 gets the band of its own height: 1280 x 540 has a
// 960-pixel band, centred 160 pixels in.
TEST_F(UiLayoutPlain, AWidePictureGetsTheBandOfItsHeight) {
  UiLayout* layout = GetUiLayout();
  SettingsWorkArea(GetSettings(), 1280, 540);
  EXPECT_EQ(UiLayoutBandWidth(layout, 540), 960);
  EXPECT_TRUE(UiLayoutBandDiffers(layout));
  Open();
  UiLayoutSetViewport(layout, 6);
  const auto v = Viewports();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].left, 160);
  EXPECT_EQ(v[0].right, 1120);
  EXPECT_EQ(v[0].bottom, 540);
  Close();
}

TEST_F(UiLayoutPlain, FrameHooksDrawSpritesAndRectangles) {
  InstallSprite2DFrameHooks();
  const FrameHooks* hooks = GetFrameHooks();
  ASSERT_NE(hooks, nullptr);
  Open();
  hooks->drawSprite(kernel(), kernel()->whiteTexture, 0, 0, 960, 540, 0x808080, 0.5f);
  auto v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].r, 0x80);
  EXPECT_EQ(v[0].a, 127);
  EXPECT_FLOAT_EQ(v[2].x, 0.0f);
  Mark();
  hooks->fillRect(kernel(), 0, 0, 960, 540, 0x40FF0000);
  const auto c = Staged<GpuColorVertex>();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].r, 255);
  EXPECT_EQ(c[0].a, 64);
  Close();
  SetFrameHooks(nullptr);
}

}  // namespace
