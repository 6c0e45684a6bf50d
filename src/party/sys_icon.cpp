#include "party/sys_icon.h"

#include <cmath>

#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/map_services.h"
#include "party/canvas2d.h"
#include "party/party_area.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/render_state.h"

namespace {

// The gauge bar's pieces on the battle sheet, texels (all rows 102 to 118).
constexpr float kBarTop = 102.0f, kBarBottom = 118.0f;
constexpr float kCapLeft[2] = {968.0f, 972.0f}, kFrameMiddle[2] = {972.0f, 1020.0f}, kCapRight[2] = {1020.0f, 1024.0f};
constexpr float kLevelBands[3][2] = {{916.0f, 964.0f}, {860.0f, 908.0f}, {804.0f, 852.0f}};

void IconTexRect(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             float alpha, uint32_t colour, uint32_t add) {
  const float rect[4] = {x0, y0, x1, y1};
  const float uv[4] = {u0, v0, u1, v1};
  if (auto texRect = GetCanvas2D().texRect) texRect(texture, rect, uv, alpha, 0.0f, colour, add);
}

}  // namespace

void SetSysIconSheets(int32_t first, int32_t second) {
  MapServices& services = GetMapServices();
  services.systemIconSheets[0] = first;
  services.systemIconSheets[1] = second;
}

void DrawSysIcon(int32_t icon, float x, float y, float alpha, float scale, uint32_t colour, uint32_t addColour) {
  if (icon < 0 || icon > 511) return;
  float u0, v0, u1, v1;
  const int32_t sheet = GetIconUV(icon, &u0, &v0, &u1, &v1, 0, 1);
  if (sheet < 0) return;
  const float a = std::trunc(alpha * 255.0f);
  const uint32_t byte = a > 0.0f ? (a < 255.0f ? static_cast<uint32_t>(a) : 255u) : 0u;
  const uint32_t c = colour & (byte << 24 | 0xFFFFFFu);
  const float edge = 16.0f * scale;
  IconTexRect(sheet, x, y, x + edge, y + edge, u0, v0, u1, v1, 1.0f, c, addColour);
}

void DrawSkillIcon(GameScene* scene, int32_t icon, float x, float y, float alpha, float scale, uint32_t colour) {
  float u0, v0, u1, v1;
  const int32_t sheet = GetItemIconUV(scene, icon, &u0, &v0, &u1, &v1);
  if (sheet < 0) return;
  const float edge = 32.0f * scale;
  CanvasSprite(sheet, x, y, x + edge, y + edge, u0, v0, u1, v1, alpha, 0.0f, colour);
}

void DrawCondIcon(GameScene*, int32_t icon, float x, float y, float alpha, float scale, uint32_t colour,
                  uint32_t addColour) {
  const float u0 = static_cast<float>(icon & 3) * 0.25f, v0 = static_cast<float>(icon >> 2) * 0.25f;
  const float edge = 16.0f * scale;
  IconTexRect(GetHudSheets().conditions, x, y, x + edge, y + edge, u0, v0, u0 + 0.25f, v0 + 0.25f, alpha, colour,
          addColour);
}

void DrawGaugeBar(GameScene* scene, int32_t icon, float x, float y, float remaining, float unit, float value,
                  float size, uint32_t colour, float alpha) {
  const float scaled = static_cast<float>(colour >> 24) * alpha;
  const uint8_t a = static_cast<uint8_t>(static_cast<int64_t>(std::isfinite(scaled) ? scaled : 0.0f) & 0xFF);
  const uint32_t tinted = static_cast<uint32_t>(a) << 24 | (colour & 0xFFFFFFu);
  DrawCondIcon(scene, icon, x, y, remaining > 0.0f ? alpha : alpha * 0.65f, size * 0.0625f, tinted, 0);
  if (!(value > 0.0f) && !(remaining > 0.0f)) return;

  int32_t levels = 0;
  float fill = 0.0f;
  if (icon == 6) {
    fill = remaining > 0.0f ? 1.0f : value * 0.001f;
  } else if (remaining > 0.0f && unit >= 0.001f) {
    const float k = std::floor(remaining / unit);
    levels = k + 1.0f < 3.0f ? static_cast<int32_t>(k) + 1 : 3;
    fill = (remaining - static_cast<float>(levels - 1) * unit) / unit;
    fill = fill > 0.0f ? (fill < 1.0f ? fill : 1.0f) : 0.0f;
  }

  TexturedVertex2D v[2 * 6];
  int32_t n = 0;
  const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                b = static_cast<uint8_t>(colour);
  const float top = y + size - 12.0f, bottom = y + size + 4.0f;
  auto piece = [&](float x0, float x1, const float u[2]) {
    v[n++] = TexturedVertex2D{u[0], kBarTop, r, g, b, a, x0, top, 0xFFFF};
    v[n++] = TexturedVertex2D{u[1], kBarBottom, r, g, b, a, x1, bottom, 0xFFFF};
  };
  piece(x, x + 4.0f, kCapLeft);
  piece(x + 4.0f, x + size - 4.0f, kFrameMiddle);
  piece(x + size - 4.0f, x + size, kCapRight);
  for (int32_t i = 0; i <= levels - 2; ++i) piece(x + 4.0f, x + size - 4.0f, kLevelBands[i]);
  const int32_t j = levels - 1 > 0 ? levels - 1 : 0;
  piece(x + 4.0f, x + 4.0f + (size - 8.0f) * fill, kLevelBands[j]);
  if (auto prims = GetCanvas2D().colorPrims) prims(GetHudSheets().battle, v, n / 2, kPrimSpriteQuads, 0xFFFFFFFFu);
}

const IconBillboardVertex kIconBillboardQuad[4] = {
    {0.0039f, 0.0586f, {255, 255, 255, 255}, -0.25f, 0.0f, 0.0f},
    {0.0039f, 0.0039f, {255, 255, 255, 255}, -0.25f, 0.5f, 0.0f},
    {0.0586f, 0.0586f, {255, 255, 255, 255}, 0.25f, 0.0f, 0.0f},
    {0.0586f, 0.0039f, {255, 255, 255, 255}, 0.25f, 0.5f, 0.0f},
};

void DrawIconBillboard(GameScene* scene, int32_t icon, const Vec4* position, float alpha) {
  if (icon < 0 || icon > 511 || !scene || !position) return;
  const Canvas2D& canvas = GetCanvas2D();
  int32_t test = 0, reference = 0;
  if (canvas.getState) canvas.getState(kStateAlphaTest, &test, &reference);
  CanvasState(kStateAlphaTest, 1, 127);
  const int32_t sheet = GetMapServices().systemIconSheets[icon >> 8];
  if (sheet < 0) {
    ErrorLog("TexID \xe5\xa4\x89");
  } else if (canvas.worldMesh3D) {
    // The cell's offset is moved into the quad's texture points.
    const int32_t cell = icon & 255;
    const float du = static_cast<float>(cell & 15) * 0.0625f, dv = static_cast<float>(cell >> 4) * 0.0625f;
    IconBillboardVertex quad[4];
    for (int32_t i = 0; i < 4; ++i) {
      quad[i] = kIconBillboardQuad[i];
      quad[i].u += du, quad[i].v += dv;
    }
    // Facing the camera: the view's turn undone, the quad's origin on the point.
    Matrix44 world = IdentityMatrix;
    const SceneCamera& camera = scene->sceneCamera;
    Matrix3x3Transpose(&world, &camera.view);
    world.m[12] = position->x, world.m[13] = position->y, world.m[14] = position->z;
    const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
    canvas.worldMesh3D(sheet, &world, &camera.view, &camera.projection, quad, 4, kPrimTriangleStrip, colour);
  }
  CanvasState(kStateAlphaTest, 1, reference);
}
