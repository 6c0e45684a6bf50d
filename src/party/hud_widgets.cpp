#include "party/hud_widgets.h"

#include <cstdio>
#include <cstring>

#include "libmisc/literal.h"
#include "party/canvas2d.h"
#include "party/party_area.h"
#include "render/draw2d/prim_batch.h"

namespace {

constexpr int32_t kMaxField = 15;

struct AttackKindCell {
  int32_t kind;
  float u0, u1, v0, v1;
};
constexpr AttackKindCell kAttackKindCells[] = {
    {1, 0.265625f, 0.328125f, 0.8671875f, 0.9296875f},
    {2, 0.328125f, 0.390625f, 0.8671875f, 0.9296875f},
    {4, 0.390625f, 0.453125f, 0.8671875f, 0.9296875f},
    {7, 0.46875f, 0.53125f, 0.6875f, 0.75f},
};

void WidgetText(const char* text, float x, float y, float size, uint32_t colour, int32_t align) {
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, 1.0f, 1.0f, colour, align);
}

}  // namespace

void DrawDigitNumber(GameScene*, float x, float y, int32_t value, int32_t digits, float alpha, uint32_t colour,
                     float scale) {
  const int32_t width = digits < 0 ? 0 : (digits > kMaxField ? kMaxField : digits);
  char text[32];
  std::snprintf(text, sizeof text, "%*d", width, value);
  const char* p = text;
  while (*p == ' ') ++p;
  const int32_t n = static_cast<int32_t>(std::strlen(p));
  if (n != width) x += static_cast<float>(width - n) * 8.0f * scale;
  const float a = static_cast<float>(colour >> 24) * alpha;
  const uint8_t byte = static_cast<uint8_t>(a > 0.0f ? (a < 255.0f ? a : 255.0f) : 0.0f);
  const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                b = static_cast<uint8_t>(colour);
  TexturedVertex2D v[2 * 16];
  for (int32_t k = 0; k < n; ++k) {
    const char c = p[k];
    const int32_t d = c == '-' ? 11 : c < '0' ? 0 : c > '9' ? 9 : c - '0';
    const float u = 480.0f + 32.0f * static_cast<float>(d);
    v[2 * k] = TexturedVertex2D{u, 160.0f, r, g, b, byte, x, y, 0xFFFF};
    v[2 * k + 1] = TexturedVertex2D{u + 32.0f, 192.0f, r, g, b, byte, x + 16.0f * scale, y + 16.0f * scale, 0xFFFF};
    x += 8.0f * scale;
  }
  if (auto prims = GetCanvas2D().colorPrims; prims && n > 0)
    prims(GetHudSheets().digits, v, n, kPrimSpriteQuads, 0xFFFFFFFFu);
}

void DrawMarkerSprite(GameScene*, float x, float y, float alpha) {
  CanvasSheetSprite(GetHudSheets().window, x, y - 32.0f, x + 64.0f, y + 32.0f, 224.0f, 384.0f, 352.0f, 512.0f, alpha);
}

void DrawNamePlate(GameScene*, const char* name, float x, float y, float alpha, const char* label) {
  if (!name || !name[0]) return;
  CanvasSheetSprite(GetHudSheets().plates, x, y, x + 584.0f, y + 120.0f, 0.0f, 136.0f, 584.0f, 256.0f, alpha);
  WidgetText(label ? label : LiteralText(kLiteralFloorLabel), x + 120.0f, y + 44.0f, 36.0f, 0xFFFFFFFFu, 0);
  WidgetText(name, x + 360.0f, y + 44.0f, 36.0f, 0xFFFFFFFFu, 1);
}

void DrawFrameBox(GameScene*, float x, float y, float w, float h, float alpha) {
  SliceShape shape;
  SetNineSlice(nullptr, &shape, x, x + 24.0f, x + w - 24.0f, x + w + 24.0f, y, y + 24.0f, y + h - 24.0f,
               y + h + 24.0f, 0.0f, 0.0f, 252.0f, 96.0f);
  if (auto draw = GetCanvas2D().shape) draw(GetHudSheets().window, &shape, alpha);
}

void DrawMapViewBands(GameScene*) {
  const int32_t sheet = GetHudSheets().window;
  CanvasSheetSprite(sheet, 0.0f, 2.0f, 1920.0f, 130.0f, 320.0f, 640.0f, 448.0f, 768.0f, 1.0f);
  CanvasSheetSprite(sheet, 0.0f, 974.0f, 1920.0f, 1102.0f, 320.0f, 640.0f, 448.0f, 768.0f, 1.0f);
}

void DrawNamePlateFrame(GameScene*, float x, float y, float w) {
  const int32_t sheet = GetHudSheets().window;
  const float middle = w - 64.0f > 0.0f ? w - 64.0f : 0.0f;
  CanvasSheetSprite(sheet, x, y, x + 32.0f, y + 32.0f, 0.0f, 752.0f, 32.0f, 784.0f, 1.0f);
  CanvasSheetSprite(sheet, x + 32.0f, y, x + 32.0f + middle, y + 32.0f, 32.0f, 752.0f, 96.0f, 784.0f, 1.0f);
  const float right = x + 32.0f + middle;
  CanvasSheetSprite(sheet, right, y, right + 32.0f, y + 32.0f, 96.0f, 752.0f, 128.0f, 784.0f, 1.0f);
}

void DrawMapCompass(GameScene*, float angle) {
  CanvasSheetSprite(GetHudSheets().battle, 1621.0f, 783.0f, 1829.0f, 991.0f, 816.0f, 816.0f, 1024.0f, 1024.0f, 1.0f,
                    angle);
}

void DrawAttackKindIcon(GameScene*, int32_t kind, float x, float y, float alpha, float scale, uint32_t colour) {
  for (const AttackKindCell& c : kAttackKindCells) {
    if (c.kind != kind) continue;
    CanvasSprite(GetHudSheets().battle, x, y, x + 64.0f * scale, y + 64.0f * scale, c.u0, c.v0, c.u1, c.v1, alpha,
                 0.0f, colour);
    return;
  }
}

void HudDrawTimerMark(float x, float y, int32_t value, float alpha, uint32_t colour) {
  DrawDigitNumber(nullptr, x, y, value, 3, alpha, colour, 1.5f);
}
