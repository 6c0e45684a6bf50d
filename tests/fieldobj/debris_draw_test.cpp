// The vertices the debris draws hand to the renderer: the shadow disc's triangle list with its
// texture mapping and colour bytes (the icon's billboard is the shared item icon drawer's, tested
// with the HUD drawers).
#include "fieldobj/debris_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "party/sys_icon.h"
#include "render/kernel/render_state.h"
#include "support/recording_canvas2d.h"

namespace debris_draw_test {
namespace {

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

// A 2D debris' item icon is the item's own cell of the two item icon sheets (16 x 16 cells of
// 256 icons each), drawn with the plain blend: item 100 is not the skill sheet's icon 0.
TEST(DebrisDraw, TheIconHookDrawsTheItemsCellOfTheItemSheets) {
  RecordingCanvas2D rec;
  rec.Size(40, 256, 256);
  rec.Size(41, 256, 256);
  SetSysIconSheets(40, 41);
  auto context = std::make_unique<GameContext>();
  auto scene = std::make_unique<GameScene>();
  context->scene = scene.get();
  scene->context = context.get();
  GameContext* const saved = GetCharaArea().game;
  GetCharaArea().game = context.get();
  const DebrisHooks savedHooks = GetFieldObjArea().debris.hooks;
  DebrisDrawInstall();
  const Vec4 at{1.0f, 2.0f, 3.0f, 1.0f};
  struct Case {
    int32_t icon, sheet;
    float u, v;  // the cell's corner
  };
  const Case cases[] = {{100, 40, 4 * 0.0625f, 6 * 0.0625f}, {257, 41, 0.0625f, 0.0f}};
  for (const Case& c : cases) {
    rec.ops.clear();
    GetFieldObjArea().debris.hooks.drawIcon(c.icon, &at, 1.0f, 0.5f);
    const std::vector<RecordingCanvas2D::Op> meshes = rec.Of('w');
    ASSERT_EQ(meshes.size(), 1u) << c.icon;
    EXPECT_EQ(meshes[0].texture, c.sheet) << c.icon;
    IconBillboardVertex first;
    std::memcpy(&first, meshes[0].mesh.data(), sizeof first);
    EXPECT_NEAR(first.u, c.u + 0.0039f, 1e-5f) << c.icon;
    EXPECT_NEAR(first.v, c.v + 0.0586f, 1e-5f) << c.icon;
    EXPECT_FLOAT_EQ(meshes[0].colourScale[3], 0.5f);
    ASSERT_FALSE(rec.ops.empty());
    EXPECT_EQ(RecordingCanvas2D::LineOf(rec.ops[0]), "g " + std::to_string(kStateBlend) + " 0 0");
  }
  GetFieldObjArea().debris.hooks = savedHooks;
  GetCharaArea().game = saved;
  SetSysIconSheets(-1, -1);
}

}  // namespace
}  // namespace debris_draw_test
