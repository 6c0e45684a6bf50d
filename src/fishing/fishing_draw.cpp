#include "fishing/fishing_draw_internal.h"

#include "party/canvas2d.h"
#include "render/texture/tex_mgr.h"

namespace fishing_draw {

uint32_t MulRgb(uint32_t rgb, uint32_t by) {
  uint32_t out = rgb & 0xFF000000u;
  for (int32_t shift = 0; shift < 24; shift += 8)
    out |= (((rgb >> shift) & 0xFFu) * ((by >> shift) & 0xFFu) / 255u) << shift;
  return out;
}

TexturedVertex2D Vertex(float x, float y, float u, float v, uint32_t argb) {
  TexturedVertex2D out{};
  out.u = u;
  out.v = v;
  out.r = static_cast<uint8_t>(argb >> 16);
  out.g = static_cast<uint8_t>(argb >> 8);
  out.b = static_cast<uint8_t>(argb);
  out.a = static_cast<uint8_t>(argb >> 24);
  out.x = x;
  out.y = y;
  return out;
}

float SheetScale(int32_t texture) {
  float w = 0.0f, h = 0.0f;
  CanvasTextureSize(texture, &w, &h);
  return w > 0.0f ? w / 512.0f : 1.0f;
}

void ScaleUv(TexturedVertex2D* vertices, int32_t count, float scale) {
  if (scale == 1.0f) return;
  for (int32_t i = 0; i < count; ++i) {
    vertices[i].u *= scale;
    vertices[i].v *= scale;
  }
}

bool SheetValid(int32_t texture) { return texture >= 0 && texture < TexSlotCount; }

void SheetRect(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
               uint32_t argb) {
  const Canvas2D& canvas = GetCanvas2D();
  if (!canvas.colorPrims) return;
  TexturedVertex2D corners[2] = {Vertex(x0, y0, u0, v0, argb), Vertex(x1, y1, u1, v1, argb)};
  ScaleUv(corners, 2, SheetScale(texture));
  canvas.colorPrims(texture, corners, 1, 2, 0xFFFFFFFFu);
}

void Text(const char* text, float x, float y, float size, float alpha, uint32_t colour) {
  const Canvas2D& canvas = GetCanvas2D();
  if (canvas.text) canvas.text(text, x, y, size, alpha, 1.0f, colour, 0);
}

float TextWidth(const char* text, float size) { return CanvasTextWidth(text, size); }

void SoftRect(int32_t kind, float x0, float y0, float x1, float y1, float featherX, float featherY, uint32_t colour,
              float alpha) {
  const Canvas2D& canvas = GetCanvas2D();
  const float rect[4] = {x0, y0, x1, y1};
  if (canvas.softRect) canvas.softRect(kind, rect, featherX, featherY, colour, Clamp01(alpha));
}

void FormatData(char* buffer, size_t size, const char* format, std::initializer_list<FormatValue> values) {
  const FormatValue* v = values.begin();
  for (size_t n = values.size() < 4 ? values.size() : 4; n > 0; --n) {
    bool takes = false;
    switch (n) {
      case 1: takes = FormatTakes(format, {v[0]}); break;
      case 2: takes = FormatTakes(format, {v[0], v[1]}); break;
      case 3: takes = FormatTakes(format, {v[0], v[1], v[2]}); break;
      default: takes = FormatTakes(format, {v[0], v[1], v[2], v[3]}); break;
    }
    if (!takes) continue;
    switch (n) {
      case 1: CheckedFormat(buffer, size, format, {v[0]}); break;
      case 2: CheckedFormat(buffer, size, format, {v[0], v[1]}); break;
      case 3: CheckedFormat(buffer, size, format, {v[0], v[1], v[2]}); break;
      default: CheckedFormat(buffer, size, format, {v[0], v[1], v[2], v[3]}); break;
    }
    return;
  }
  CheckedFormat(buffer, size, format, {});
}

}  // namespace fishing_draw
