#include "defence/intercept_draw.h"

#include <cmath>
#include <cstring>

#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/ui_layout.h"

namespace itc {

int32_t BoxSheet() { return GetHudSheets().battle; }
int32_t SecondSheet() { return GetHudSheets().window; }
int32_t DigitSheet() { return GetHudSheets().digits; }
int32_t MarkSheet() { return GetHudSheets().cameraCone; }

bool Loaded(int32_t texture) {
  if (texture < 0) return false;
  float w = 0.0f, h = 0.0f;
  CanvasTextureSize(texture, &w, &h);
  return w > 0.0f && h > 0.0f;
}

float SinQ(float p) { return Clamp01(std::sin(Clamp01(p) * kPi / 2.0f)); }

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

uint8_t AlphaByte(float alpha) { return static_cast<uint8_t>(Clamp01(alpha) * 255.0f); }

void Sprite(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            float alpha, uint32_t rgb) {
  CanvasSheetSprite(texture, x0, y0, x1, y1, u0, v0, u1, v1, alpha, 0.0f, rgb);
}

void Batch::Add(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint8_t alpha,
                uint8_t r, uint8_t g, uint8_t b) {
  TexturedVertex2D a{};
  a.u = u0, a.v = v0, a.x = x0, a.y = y0;
  a.r = r, a.g = g, a.b = b, a.a = alpha;
  TexturedVertex2D c = a;
  c.u = u1, c.v = v1, c.x = x1, c.y = y1;
  if (count_ == kPairs) Draw();
  vertices_[2 * count_] = a;
  vertices_[2 * count_ + 1] = c;
  ++count_;
}

void Batch::Draw() {
  if (count_ == 0) return;
  if (auto draw = GetCanvas2D().colorPrims) draw(texture_, vertices_, count_, 2, 0xFFFFFFFFu);
  count_ = 0;
}

void Strip(int32_t texture, TexturedVertex2D* vertices, int32_t triangles, uint8_t alpha) {
  if (triangles <= 0) return;
  if (auto draw = GetCanvas2D().colorPrims) draw(texture, vertices, triangles, 1, static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
}

void Bar(int32_t texture, float x0, float x1, float x2, float x3, float y0, float y1, float tu0, float tu1,
         float tv0, float tv1, float alpha) {
  SliceShape shape;
  shape.kind = 0;
  const float values[10] = {x0, x1, x2, x3, y0, y1, tu0, tu1, tv0, tv1};
  std::memcpy(shape.values, values, sizeof values);
  if (auto draw = GetCanvas2D().shape) draw(texture, &shape, alpha);
}

void RowPlate(float x, float y, float width, float alpha) {
  Bar(BoxSheet(), x, x + 16.0f, x + width - 16.0f, x + width, y, y + 32.0f, 448.0f, 480.0f, 160.0f, 192.0f, alpha);
}

void SoftBand(float x0, float y0, float x1, float y1, float featherX, float featherY, uint32_t rgb, float alpha) {
  const float r[4] = {x0, y0, x1, y1};
  if (auto draw = GetCanvas2D().softRect) draw(5, r, featherX, featherY, rgb & 0xFFFFFFu, alpha);
}

void Text(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour, int32_t align) {
  if (!text || !text[0]) return;
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, Clamp01(alpha), xScale, colour, align);
}

void Shadowed(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour,
              int32_t align) {
  Text(text, x + 2.0f, y + 2.0f, size, alpha, xScale, 0xFF000000u, align);
  Text(text, x, y, size, alpha, xScale, colour, align);
}

float Width(const char* text, float size, float xScale) { return CanvasTextWidth(text, size) * xScale; }

void Unescape(const char* in, char* out, int32_t size) {
  if (size <= 0) return;
  const size_t n = in ? std::strlen(in) : 0;
  int32_t o = 0;
  for (size_t i = 0; i < n && o + 1 < size; ++i) {
    if (n < 256 && in[i] == '\\' && in[i + 1] == '"') continue;
    out[o++] = in[i];
  }
  out[o] = '\0';
}

namespace {
bool Wide() { return GetUiLayout() && UiLayoutBandDiffers(GetUiLayout()); }
}  // namespace

void Band(int32_t modeX) {
  if (!Wide()) return;
  CanvasRegion(modeX == 0 || modeX == 2 ? 0 : modeX == 1 || modeX == 3 ? 2 : modeX == 6 ? 1 : -1);
}

void RestoreViewport() {
  if (Wide()) CanvasRegion(-1);
}

}  // namespace itc
