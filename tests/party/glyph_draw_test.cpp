#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "party/glyph_draw.h"
#include "party/party_area.h"
#include "party/sys_icon.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d_fixture.h"
#include "render/kernel/draw_command_internal.h"
#include "render/tex_fixture.h"

namespace {

void UseFamily(int32_t prompts, int32_t device) {
  GetSettings().buttonPrompts = prompts;
  GetSettings().autoPrompts = 1;
  GetInputDeviceState()->lastDevice = device;
}

class GlyphDraw : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    ResetButtonGlyphs();
    UseFamily(0, kDevicePad);
    keySheet_ = MakeTexture("key", 1024, 512, std::vector<uint32_t>(1024 * 512, 0xFFFFFFFFu));
    padSheet_ = MakeTexture("pspbtn", 512, 1024, std::vector<uint32_t>(512 * 1024, 0xFFFFFFFFu));
    ASSERT_GE(keySheet_, 0);
    ASSERT_GE(padSheet_, 0);
    SetGlyphSheets(keySheet_, padSheet_);
  }
  void TearDown() override {
    SetGlyphSheets(-1, -1);
    SetGamePadBindings(nullptr);
    SetGlyphDrawers(nullptr, nullptr);
    ResetButtonGlyphs();
    Draw2DFixture::TearDown();
  }

  // The sprite's texture corners (u0, v0, u1, v1) in sheet texels.
  std::vector<float> TexelCorners(float width, float height) const {
    const auto v = Staged<GpuTexVertex>();
    EXPECT_EQ(v.size(), 6u);
    if (v.size() != 6u) return {};
    return {v[0].u * width, v[0].v * height, v[2].u * width, v[2].v * height};
  }

  int32_t keySheet_ = -1;
  int32_t padSheet_ = -1;
};

TEST_F(GlyphDraw, KeyGlyphsSampleTheirCellHalfATexelInside) {
  Open();
  struct Case {
    int32_t code, row, column;
  } cases[] = {{'Q', 0, 13}, {'1', 0, 0}, {191, 2, 14}, {6, 7, 7}, {-1, 4, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Mark();
    DrawKeyGlyph(c.code, 960, 540, 1.0f, 2.0f, -1, 0);
    const float left = 64.0f * static_cast<float>(c.column), top = 64.0f * static_cast<float>(c.row);
    const std::vector<float> expected = {left + 0.5f, top + 0.5f, left + 63.5f, top + 63.5f};
    const std::vector<float> got = TexelCorners(1024, 512);
    ASSERT_EQ(got.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-3f) << i;
  }
  // A square of edge scale x 16 from (x, y), white for colour -1.
  const auto v = Staged<GpuTexVertex>();
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[0].y, 0.0f);
  EXPECT_NEAR(v[2].x, 32.0f / 960.0f, 1e-6f);
  EXPECT_NEAR(v[2].y, -32.0f / 540.0f, 1e-6f);
  EXPECT_EQ(v[0].r, 255);
  EXPECT_EQ(v[0].g, 255);
  EXPECT_EQ(v[0].b, 255);
  EXPECT_EQ(v[0].a, 255);

  // Another colour and alpha reach the vertices.
  Mark();
  DrawKeyGlyph('Q', 0, 0, 0.5f, 1.0f, 0x00FF4020, 0);
  const auto tinted = Staged<GpuTexVertex>();
  ASSERT_EQ(tinted.size(), 6u);
  EXPECT_EQ(tinted[0].r, 0xFF);
  EXPECT_EQ(tinted[0].g, 0x40);
  EXPECT_EQ(tinted[0].b, 0x20);
  EXPECT_EQ(tinted[0].a, 127);
  Close();
}

TEST_F(GlyphDraw, PadGlyphsTakeTheFamilyRows) {
  Open();
  struct Case {
    int32_t prompts, slot, row, column;
  } cases[] = {
      {0, 6, 4 + 3, 2},   // Xbox-style rows 4..7
      {1, 6, 0 + 3, 2},   // DualShock-style rows 0..3
      {3, 0, 8 + 1, 0},   // Nintendo-style rows 8..11
      {4, 28, 12 + 0, 7}, // Stadia-style rows 12..15
      {1, 99, 3, 7},      // unknown slot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "prompts " << c.prompts << " slot " << c.slot);
    UseFamily(c.prompts, kDevicePad);
    Mark();
    DrawPadGlyph(c.slot, 100, 100, 1.0f, 1.0f, -1, 0);
    const float left = 64.0f * static_cast<float>(c.column), top = 64.0f * static_cast<float>(c.row);
    const std::vector<float> expected = {left + 0.5f, top + 0.5f, left + 63.5f, top + 63.5f};
    const std::vector<float> got = TexelCorners(512, 1024);
    ASSERT_EQ(got.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-3f) << i;
  }
  Close();
}

TEST_F(GlyphDraw, ConfirmAndCancelFollowThePadRedirection) {
  Open();
  PadBindings bindings{};
  ResetPadBindings(bindings, nullptr);
  auto drawnCell = [&](int32_t slot) {
    Mark();
    DrawPadGlyph(slot, 0, 0, 1.0f, 1.0f, -1, 0);
    const std::vector<float> t = TexelCorners(512, 1024);
    return t.size() == 4 ? std::vector<int32_t>{static_cast<int32_t>(t[1]) / 64 - 4, static_cast<int32_t>(t[0]) / 64}
                         : std::vector<int32_t>{};
  };
  // No game bindings: the slots' own cells.
  EXPECT_EQ(drawnCell(12), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(drawnCell(13), (std::vector<int32_t>{0, 0}));

  SetGamePadBindings(&bindings);
  // Row 1 filled (a key per slot): row 0 decides. Confirm on the north face, cancel on the west.
  bindings.rows[1][12] = 13;
  bindings.rows[1][13] = 27;
  bindings.rows[0][12] = 1;
  bindings.rows[0][13] = 2;
  EXPECT_EQ(drawnCell(12), (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(drawnCell(13), (std::vector<int32_t>{2, 0}));
  // As the button query does: no key in row 1 reads the spare row, which names no input.
  bindings.rows[1][13] = -1;
  EXPECT_EQ(drawnCell(13), (std::vector<int32_t>{3, 7}));
  // Other slots are never redirected here.
  bindings.rows[0][6] = 0;
  EXPECT_EQ(drawnCell(6), (std::vector<int32_t>{3, 2}));
  Close();
}

// The area's reset forgets both glyph sheets: nothing is drawn until the boot sets them again.
TEST_F(GlyphDraw, TheAreaResetForgetsTheSheets) {
  ResetPartyArea();
  EXPECT_EQ(GetGlyphSheets().keySheet, -1);
  EXPECT_EQ(GetGlyphSheets().padSheet, -1);
  Open();
  DrawKeyGlyph(65, 0.0f, 0.0f, 1.0f, 1.0f, -1, 0);
  EXPECT_TRUE(Staged<GpuTexVertex>().empty());
  Close();
}

TEST_F(GlyphDraw, NonZeroAddColourDrawsATexturedRectangle) {
  Open();
  DrawKeyGlyph('Q', 960, 540, 1.0f, 4.0f, -1, 1);
  const DrawPayload* draw = LastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->primitive, 1);
  const auto v = Staged<GpuTexVertex>();
  ASSERT_EQ(v.size(), 4u);
  // The rectangle path adds its own half texel on top of the cell's.
  EXPECT_NEAR(v[0].u * 1024.0f, 13 * 64 + 0.5f + 0.5f, 1e-3f);
  EXPECT_NEAR(v[3].u * 1024.0f, 14 * 64 - 0.5f + 0.5f, 1e-3f);
  EXPECT_NEAR(v[3].x - v[0].x, 64.0f / 960.0f, 1e-6f);
  const auto constants = Payloads<ShaderConstantsPayload>(kCmdShaderConstants);
  ASSERT_GE(constants.size(), 2u);
  for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(static_cast<const float*>(constants[1]->data)[i], 1.0f) << i;
  Close();
}

TEST_F(GlyphDraw, NothingIsDrawnWithoutTheSheets) {
  Open();
  SetGlyphSheets(-1, -1);
  DrawKeyGlyph('Q', 0, 0, 1.0f, 1.0f, -1, 0);
  DrawPadGlyph(0, 0, 0, 1.0f, 1.0f, -1, 1);
  EXPECT_TRUE(Recorded().empty());
  Close();
}

TEST_F(GlyphDraw, HelpPicturesDrawThroughTheInstalledDrawers) {
  InstallGlyphDrawHooks();
  Open();
  HelpGlyphOverlay& overlay = GetHelpGlyphOverlay(0);
  overlay.picturesInUse[20] = "hp_b02";  // action 133: mouse right, L1
  const HelpGlyphPictureRect rect{0, 0, 1920, 1080, 0, 0, 960, 540};
  DrawHelpGlyphs(overlay, 20, rect, 1.0f);
  std::vector<float> t = TexelCorners(512, 1024);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t[0], 2 * 64 + 0.5f, 1e-3f);  // L1: (1, 2) in the Xbox-style rows
  EXPECT_NEAR(t[1], (4 + 1) * 64 + 0.5f, 1e-3f);
  auto v = Staged<GpuTexVertex>();
  EXPECT_NEAR(v[0].x, 136.0f / 960.0f - 1.0f, 1e-6f);
  EXPECT_NEAR(v[2].x - v[0].x, 25.0f / 960.0f, 1e-6f);  // half of 50

  // Another pad family: the same placement, that family's rows.
  UseFamily(3, kDevicePad);
  Mark();
  DrawHelpGlyphs(GetHelpGlyphOverlay(0), 20, rect, 1.0f);
  t = TexelCorners(512, 1024);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t[1], (8 + 1) * 64 + 0.5f, 1e-3f);

  UseFamily(0, kDeviceKeyboardMouse);
  Mark();
  DrawHelpGlyphs(GetHelpGlyphOverlay(0), 20, rect, 1.0f);
  t = TexelCorners(1024, 512);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t[0], 7 * 64 + 0.5f, 1e-3f);  // mouse right: (6, 7)
  EXPECT_NEAR(t[1], 6 * 64 + 0.5f, 1e-3f);
  Close();
}

class UiTextureLoader : public TexFixture {
 protected:
  void TearDown() override {
    SetGlyphTextureLoader(nullptr);
    ResetButtonGlyphs();
    TexFixture::TearDown();
  }
};

TEST_F(UiTextureLoader, LoadsTheVariantsThroughTheCurrentManager) {
  itp::Options o;
  const itp::Bytes pixels(4 * 4 * 4, 0x80);
  dir_.Write("data/help/hp_b06.itp", itp::Write(o, {pixels}));
  dir_.Write("data/help/hp_b06_mkb.itp", itp::Write(o, {pixels}));
  InstallUiTextureLoader();
  ResetButtonGlyphs();
  UiTextureCache& cache = GetUiTextureCache();
  cache.Register(9, "help/hp_b06.itp");

  UseFamily(1, kDevicePad);
  int32_t pad = -1, keys = -1;
  CaptureStdout([&] { pad = cache.Load(9); });
  ASSERT_GT(pad, 0);
  UseFamily(1, kDeviceKeyboardMouse);
  CaptureStdout([&] { keys = cache.Load(9); });
  ASSERT_GT(keys, 0);
  EXPECT_NE(pad, keys);
  EXPECT_NE(std::string(mgr()->names[keys]).find("hp_b06_mkb"), std::string::npos) << mgr()->names[keys];
  EXPECT_EQ(std::string(mgr()->names[pad]).find("_mkb"), std::string::npos) << mgr()->names[pad];
  EXPECT_EQ(cache.textures.size(), 2u);
}

}  // namespace
