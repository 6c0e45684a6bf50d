#include "menu9/draw_prims.h"

#include <algorithm>
#include <cmath>

#include "menu9/menu9_area.h"
#include "menu9/menu_text.h"
#include "platform/button_glyphs.h"

namespace {

void Put(Menu9Vertex* v, float x, float y, float z, float u, float t, const uint8_t c[4]) {
  v->u = u;
  v->v = t;
  v->r = c[0];
  v->g = c[1];
  v->b = c[2];
  v->a = c[3];
  v->x = x;
  v->y = y;
  v->z = z;
}

// The edges of a style of the table: four u and four v edges in texels.
struct StyleEdges {
  float u[4];
  float v[4];
};
constexpr StyleEdges kStyleEdges[12] = {
    {{489, 489, 503, 503}, {88, 96, 208, 216}},     {{0, 256, 256, 512}, {1017, 1017, 1023, 1023}},
    {{8, 24, 228, 248}, {8, 24, 72, 88}},           {{0, 56, 56, 112}, {512, 568, 568, 624}},
    {{112, 128, 208, 224}, {512, 528, 608, 624}},   {{224, 240, 320, 336}, {512, 528, 608, 624}},
    {{288, 304, 336, 352}, {16, 32, 64, 80}},       {{392, 400, 432, 440}, {8, 16, 48, 56}},
    {{456, 464, 496, 504}, {8, 16, 48, 56}},        {{288, 296, 312, 320}, {160, 168, 184, 192}},
    {{352, 360, 376, 384}, {160, 168, 184, 192}},   {{356, 376, 424, 444}, {208, 222, 226, 240}},
};

// Appends a sheet quad when the cell is not empty; the vertices written.
int32_t SheetCell(Menu9Vertex* vertices, float left, float top, float right, float bottom, float u0, float v0,
                  float u1, float v1, const float* colour) {
  if (!(right - left > 0.0f) || !(bottom - top > 0.0f)) return 0;
  return Menu9BuildSheetQuad(vertices, left, top, right, bottom, u0, v0, u1, v1, colour);
}

// A 32-high bar of two caps and a stretched middle on one strip of the sheet.
int32_t Bar(Menu9Vertex* vertices, float x, float y, float width, float cap, const float u[4], float v0, float v1,
            const float* colour) {
  if (!vertices) return 18;
  const float middle = std::max(width - 2.0f * cap, 0.0f);
  int32_t n = SheetCell(vertices, x, y, x + cap, y + 32.0f, u[0], v0, u[1], v1, colour);
  n += SheetCell(vertices + n, x + cap, y, x + cap + middle, y + 32.0f, u[1], v0, u[2], v1, colour);
  n += SheetCell(vertices + n, x + cap + middle, y, x + 2.0f * cap + middle, y + 32.0f, u[2], v0, u[3], v1, colour);
  return n;
}

}  // namespace

int32_t Menu9BuildSheetQuad(Menu9Vertex* vertices, float left, float top, float right, float bottom, float u0,
                            float v0, float u1, float v1, const float* colour) {
  return Menu9BuildQuad(vertices, left, top, right, bottom, 0.0f, 0.0f, u0 / kMenu9UiWinWidth,
                        v0 / kMenu9UiWinHeight, u1 / kMenu9UiWinWidth, v1 / kMenu9UiWinHeight, colour);
}

uint8_t Menu9ColorByte(float channel) {
  const float scaled = channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

void Menu9ColorBytes(const float* colour, uint8_t out[4]) {
  const float* c = Menu9OrWhite(colour);
  for (int32_t i = 0; i < 4; ++i) out[i] = Menu9ColorByte(c[i]);
}

void Menu9GetWindowStyle(Menu9WindowStyle* out, int32_t style) {
  *out = Menu9WindowStyle{};
  out->style = style;
  for (float& c : out->colour) c = 1.0f;
  if (style < 0 || style >= kMenu9WindowStyles) return;
  // Styles 12 and 13 keep style 4's cells; the builder layers them.
  const StyleEdges& e = kStyleEdges[style >= 12 ? 4 : style];
  out->texture = kMenu9UiWinSheet;
  const float u[6] = {e.u[0], e.u[1], e.u[1], e.u[2], e.u[2], e.u[3]};
  const float v[6] = {e.v[0], e.v[1], e.v[1], e.v[2], e.v[2], e.v[3]};
  std::copy(u, u + 6, out->u);
  std::copy(v, v + 6, out->v);
  out->textureWidth = kMenu9UiWinWidth;
  out->textureHeight = kMenu9UiWinHeight;
  out->borderLeft = std::fabs(u[1] - u[0]);
  out->borderTop = std::fabs(v[1] - v[0]);
  out->borderRight = std::fabs(u[5] - u[4]);
  out->borderBottom = std::fabs(v[5] - v[4]);
}

int32_t Menu9BuildQuad(Menu9Vertex* vertices, float left, float top, float right, float bottom, float z, float angle,
                       float uLeft, float vTop, float uRight, float vBottom, const float* colour) {
  if (!vertices) return 6;
  uint8_t c[4];
  Menu9ColorBytes(colour, c);
  float xs[4] = {left, right, left, right};
  float ys[4] = {top, top, bottom, bottom};
  if (angle != 0.0f) {
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int32_t i = 0; i < 4; ++i) {
      const float dx = xs[i] - cx, dy = ys[i] - cy;
      xs[i] = cx + dx * cs - dy * sn;
      ys[i] = cy + dx * sn + dy * cs;
    }
  }
  const float us[4] = {uLeft, uRight, uLeft, uRight};
  const float vs[4] = {vTop, vTop, vBottom, vBottom};
  static constexpr int32_t kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t k = kOrder[i];
    Put(vertices + i, xs[k], ys[k], z, us[k], vs[k], c);
  }
  return 6;
}

int32_t Menu9BuildQuad4(Menu9Vertex* vertices, float left, float top, float right, float bottom, float uLeft,
                        float vTop, float uRight, float vBottom, const float* topLeft, const float* topRight,
                        const float* bottomLeft, const float* bottomRight) {
  if (!vertices) return 6;
  uint8_t c[4][4];
  Menu9ColorBytes(topLeft, c[0]);
  Menu9ColorBytes(topRight, c[1]);
  Menu9ColorBytes(bottomLeft, c[2]);
  Menu9ColorBytes(bottomRight, c[3]);
  const float xs[4] = {left, right, left, right};
  const float ys[4] = {top, top, bottom, bottom};
  const float us[4] = {uLeft, uRight, uLeft, uRight};
  const float vs[4] = {vTop, vTop, vBottom, vBottom};
  static constexpr int32_t kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t k = kOrder[i];
    Put(vertices + i, xs[k], ys[k], 0.0f, us[k], vs[k], c[k]);
  }
  return 6;
}

int32_t Menu9BuildWindow(Menu9Vertex* vertices, const Menu9WindowStyle* style, float x, float y, float width,
                         float height, const float* colour) {
  if (!style) return 0;
  if (style->style == 12 || style->style == 13) {
    if (!vertices) return 216;
    Menu9WindowStyle under, over;
    Menu9GetWindowStyle(&under, style->style == 12 ? 4 : 5);
    Menu9GetWindowStyle(&over, 3);
    const int32_t n = Menu9BuildWindow(vertices, &under, x, y, width, height, colour);
    return n + Menu9BuildWindow(vertices + n, &over, x, y, width, height, colour);
  }
  if (!vertices) return 108;
  const float left = style->borderLeft, right = style->borderRight;
  const float top = style->borderTop, bottom = style->borderBottom;
  const float centre = std::max(width, left + right) - left - right;
  const float middle = std::max(height, top + bottom) - top - bottom;
  const float xs[4] = {x, x + left, x + left + centre, x + left + centre + right};
  const float ys[4] = {y, y + top, y + top + middle, y + top + middle + bottom};
  const float tw = style->textureWidth, th = style->textureHeight;
  auto u = [&](int32_t i) { return tw > 0.0f ? style->u[i] / tw : 0.0f; };
  auto v = [&](int32_t i) { return th > 0.0f ? style->v[i] / th : 0.0f; };
  int32_t n = 0;
  for (int32_t row = 0; row < 3; ++row) {
    if (!(ys[row + 1] - ys[row] > 0.0f)) continue;
    for (int32_t column = 0; column < 3; ++column) {
      if (!(xs[column + 1] - xs[column] > 0.0f)) continue;
      n += Menu9BuildQuad(vertices + n, xs[column], ys[row], xs[column + 1], ys[row + 1], 0.0f, 0.0f, u(2 * column),
                          v(2 * row), u(2 * column + 1), v(2 * row + 1), colour);
    }
  }
  return n;
}

int32_t Menu9BuildVerticalSlice(Menu9Vertex* vertices, const Menu9VerticalSlice* slice, float x, float y,
                                float height, const float* colour) {
  if (!vertices) return 18;
  if (!slice || !(slice->width > 0.0f)) return 0;
  const float tw = slice->textureWidth > 0.0f ? slice->textureWidth : 1.0f;
  const float th = slice->textureHeight > 0.0f ? slice->textureHeight : 1.0f;
  const float middle = std::max(height - slice->topHeight - slice->bottomHeight, 0.0f);
  const float ys[4] = {y, y + slice->topHeight, y + slice->topHeight + middle,
                       y + slice->topHeight + middle + slice->bottomHeight};
  int32_t n = 0;
  for (int32_t row = 0; row < 3; ++row) {
    if (!(ys[row + 1] - ys[row] > 0.0f)) continue;
    n += Menu9BuildQuad(vertices + n, x, ys[row], x + slice->width, ys[row + 1], 0.0f, 0.0f, slice->u0 / tw,
                        slice->v[2 * row] / th, slice->u1 / tw, slice->v[2 * row + 1] / th, colour);
  }
  return n;
}

int32_t Menu9BuildFadedLine(Menu9Vertex* vertices, float left, float right, float fadeLeft, float fadeRight,
                            float centreY, float thickness, const float* centreColour, const float* endColour) {
  if (!vertices) return 18;
  const float top = centreY - std::floor(thickness / 2.0f - 0.5f);
  const float bottom = top + thickness;
  const float* mid = Menu9OrWhite(centreColour);
  const float* end = Menu9OrWhite(endColour);
  const float xs[4] = {left, left + fadeLeft, right - fadeRight, right};
  const float* colours[3][2] = {{end, mid}, {mid, mid}, {mid, end}};
  int32_t n = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (!(xs[i + 1] - xs[i] > 0.0f)) continue;
    n += Menu9BuildQuad4(vertices + n, xs[i], top, xs[i + 1], bottom, 0.0f, 0.0f, 0.0f, 0.0f, colours[i][0],
                         colours[i][1], colours[i][0], colours[i][1]);
  }
  return n;
}

int32_t Menu9BuildFadeBand(Menu9Vertex* vertices, const Menu9FadeRect& rect, const Menu9FadeWindow& clip,
                           const Menu9TexelRect& texels, const float* colour) {
  if (!vertices) return 18;
  const float e = clip.fadeInTop, f = clip.fadeInBottom, g = clip.fadeOutTop, h = clip.fadeOutBottom;
  // The band's boundaries: top, end of the fade-in, start of the fade-out, bottom.
  float y[4];
  y[0] = std::max(rect.top, e);
  y[1] = rect.top < f ? std::clamp(rect.bottom, e, std::max(e, f)) : rect.top;
  y[2] = rect.bottom > g ? std::clamp(rect.top, g, std::max(g, h)) : rect.bottom;
  y[3] = std::min(rect.bottom, h);
  for (int32_t i = 1; i < 4; ++i) y[i] = std::max(y[i], y[i - 1]);
  const float span = rect.bottom - rect.top;
  auto vAt = [&](float at) {
    const float t = span != 0.0f ? (at - rect.top) / span : 0.0f;
    return texels.top + (texels.bottom - texels.top) * t;
  };
  constexpr float kShortest = 1.0f / 1024.0f;
  auto factor = [&](float at) {
    float in = 1.0f, out = 1.0f;
    if (f - e >= kShortest) in = std::clamp((at - e) / (f - e), 0.0f, 1.0f);
    if (h - g >= kShortest) out = std::clamp((h - at) / (h - g), 0.0f, 1.0f);
    return in * out;
  };
  const float tw = texels.width > kShortest ? texels.width : 1.0f;
  const float th = texels.height > kShortest ? texels.height : 1.0f;
  const float* base = Menu9OrWhite(colour);
  int32_t n = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (!(y[i + 1] - y[i] > 0.0f)) continue;
    float upper[4] = {base[0], base[1], base[2], base[3] * factor(y[i])};
    float lower[4] = {base[0], base[1], base[2], base[3] * factor(y[i + 1])};
    n += Menu9BuildQuad4(vertices + n, rect.left, y[i], rect.right, y[i + 1], texels.left / tw, vAt(y[i]) / th,
                         texels.right / tw, vAt(y[i + 1]) / th, upper, upper, lower, lower);
  }
  return n;
}

int32_t Menu9BuildPlate(Menu9Vertex* vertices, float x, float y, float width, float height, float* middle) {
  const float d = width - 320.0f;
  const float mid = d >= 0.0f ? 208.0f : std::max(width - 112.0f, 0.0f);
  if (middle) *middle = mid;
  if (!vertices) return 30;
  const float top = y + (height - 32.0f) / 2.0f, bottom = top + 32.0f;
  const float extension = d >= 0.0f ? d / 2.0f : 0.0f;
  const float xs[6] = {x, x + extension, x + extension + 56.0f, x + extension + 56.0f + mid,
                       x + extension + 112.0f + mid, x + 2.0f * extension + 112.0f + mid};
  static constexpr float kU[5][2] = {{0, 64}, {64, 120}, {120, 328}, {328, 384}, {384, 448}};
  int32_t n = 0;
  for (int32_t i = 0; i < 5; ++i)
    n += SheetCell(vertices + n, xs[i], top, xs[i + 1], bottom, kU[i][0], 112.0f, kU[i][1], 144.0f, nullptr);
  return n;
}

int32_t Menu9BuildPadGlyph(Menu9Vertex* vertices, int32_t glyph, float x, float y, float size, const float* colour) {
  if (glyph > 30) return 0;
  if (!vertices) return 6;
  const GlyphCell cell = GetPadGlyphCell(Menu9GlyphAction(glyph));
  const float set = static_cast<float>(GetPadGlyphSet());
  const float column = static_cast<float>(cell.column) * 64.0f;
  const float row = (set + static_cast<float>(cell.row)) * 64.0f;
  return Menu9BuildQuad(vertices, x, y, x + size, y + size, 0.0f, 0.0f, column / 512.0f, row / 1024.0f,
                        (column + 64.0f) / 512.0f, (row + 64.0f) / 1024.0f, colour);
}

int32_t Menu9BuildBar32(Menu9Vertex* vertices, float x, float y, float width, const float* colour) {
  static constexpr float kU[4] = {0, 32, 96, 128};
  return Bar(vertices, x, y, width, 32.0f, kU, 752.0f, 784.0f, colour);
}

int32_t Menu9BuildBar16(Menu9Vertex* vertices, float x, float y, float width, const float* colour) {
  static constexpr float kU[4] = {448, 464, 464, 480};
  return Bar(vertices, x, y, width, 16.0f, kU, 160.0f, 192.0f, colour);
}

namespace {

// A rule of the colour that fades to clear over a quarter of its width (at most 64) at each end.
int32_t FadingRule(Menu9Vertex* vertices, float x, float y, float width, float thickness, const float* colour) {
  const float* c = Menu9OrWhite(colour);
  const float clear[4] = {c[0], c[1], c[2], 0.0f};
  const float fade = std::clamp(width / 4.0f, 0.0f, 64.0f);
  return Menu9BuildFadedLine(vertices, x, x + width, fade, fade, y, thickness, c, clear);
}

}  // namespace

int32_t Menu9BuildDivider(Menu9Vertex* vertices, float x, float y, float width, const float* colour) {
  return FadingRule(vertices, x, y, width, 2.0f, colour);
}

int32_t Menu9BuildHeadingBand(Menu9Vertex* vertices, float x, float y, float width, const float* colour) {
  return FadingRule(vertices, x, y + 15.0f, width, 32.0f, colour);
}

int32_t Menu9BuildUnderline(Menu9Vertex* vertices, float x, float y, float width, const float* colour) {
  if (colour && !(colour[3] > 0.0f)) return 0;
  if (!vertices) return 6;
  return SheetCell(vertices, x, y, x + width, y + 8.0f, 384.0f, 72.0f, 512.0f, 80.0f, colour);
}

int32_t Menu9BuildMark64(Menu9Vertex* vertices, int32_t kind, float x, float y) {
  if (!vertices) return 6;
  static constexpr float kCells[6][2] = {{0, 320}, {0, 352}, {64, 320}, {64, 352}, {128, 320}, {128, 352}};
  const float* cell = kCells[kind >= 0 && kind < 6 ? kind : 0];
  return Menu9BuildSheetQuad(vertices, x, y, x + 64.0f, y + 32.0f, cell[0], cell[1], cell[0] + 64.0f, cell[1] + 32.0f, nullptr);
}

int32_t Menu9BuildMark40(Menu9Vertex* vertices, int32_t kind, float x, float y, const float* colour) {
  if (!vertices) return 6;
  const float top = kind >= 1 && kind <= 5 ? 512.0f + 40.0f * static_cast<float>(kind - 1) : 712.0f;
  return Menu9BuildSheetQuad(vertices, x, y, x + 40.0f, y + 40.0f, 472.0f, top, 512.0f, top + 40.0f, colour);
}

void Menu9DrawQuad(int32_t slot, const Menu9Vertex* vertices, int32_t count, size_t bufferBytes,
                   const float* multiply, const float* add) {
  if (bufferBytes != 0 && count > 0 && bufferBytes < static_cast<size_t>(count) * sizeof(Menu9Vertex))
    count = static_cast<int32_t>(bufferBytes / sizeof(Menu9Vertex));
  if (slot < 0 || count < 1 || !vertices) return;
  static constexpr float kNoAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float* mul = Menu9OrWhite(multiply);
  if (!(mul[3] > 0.0f)) return;
  // Virtual pixels to clip space, y up.
  Matrix44 projection = IdentityMatrix;
  projection.m[0] = 2.0f / 1920.0f;
  projection.m[5] = -2.0f / 1080.0f;
  projection.m[12] = -1.0f;
  projection.m[13] = 1.0f;
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (canvas.drawVertices) canvas.drawVertices(slot, projection, vertices, count, mul, add ? add : kNoAdd);
}
