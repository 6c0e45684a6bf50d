#include "ui/popups/popup_canvas_render.h"

#include <algorithm>

#include "game/current_map.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/text/text_draw.h"
#include "ui/popups/popup_world.h"

namespace {

PopupRenderTargets* Targets(void* user) { return static_cast<PopupRenderTargets*>(user); }

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
float Alpha(uint32_t argb) { return static_cast<float>(argb >> 24) / 255.0f; }

bool Project(void* user, const Vec4& point, const ScreenRect& viewport, bool mapView, float* x, float* y) {
  PopupRenderTargets* t = Targets(user);
  Matrix44 view, projection;
  if (mapView) {
    CurrentMapRecord map{};
    if (!t->scene || !GetCurrentMapRecord(t->scene(), &map)) return false;
    view = map.view;
    projection = map.projection;
  } else if (!t->sceneCamera || !t->sceneCamera(&view, &projection)) {
    return false;
  }
  Vec4 p = point;
  p.w = 1.0f;
  Vec4 s{};
  WorldToScreen(&s, &p, &viewport, &projection, &view, nullptr, 0);
  *x = s.x;
  *y = s.y;
  return s.w > 0.0f;
}

float PopupCanvasRenderMeasure(void* user, const char* text, float size) {
  PopupRenderTargets* t = Targets(user);
  if (!t->text || !text) return 0.0f;
  return MeasureTextRun(t->text, text, size / 16.0f, 0, 0, 1.0f);
}

void Bubble(void* user, float left, float top, float width, float height, float alpha, int32_t style, bool tailUp) {
  PopupRenderTargets* t = Targets(user);
  if (!t->textures) return;
  (void)style;
  // A dark frame with a light border; the tail is a small box on the anchor side.
  DrawColorRect(t->textures, left - 2.0f, top - 2.0f, left + width + 2.0f, top + height + 2.0f, 0xFFFFFF, 0.0f,
                alpha * 0.8f);
  DrawColorRect(t->textures, left, top, left + width, top + height, 0x101010, 0.0f, alpha * 0.75f);
  const float cx = left + width * 0.5f;
  const float ty = tailUp ? top - 12.0f : top + height;
  DrawColorRect(t->textures, cx - 6.0f, ty, cx + 6.0f, ty + 12.0f, 0x101010, 0.0f, alpha * 0.75f);
}

void Text(void* user, float x, float y, const char* text, float size, float scale, uint32_t colour, float alpha) {
  PopupRenderTargets* t = Targets(user);
  if (!t->text || !text) return;
  (void)size;
  DrawString(t->text, x, y, text, 0, 0, 0, 0, Rgb(colour), 0, alpha * (colour >> 24 ? Alpha(colour) : 1.0f), scale,
             1.0f, 0, nullptr);
}

void Plate(void* user, const void* shape, int32_t texture, float alpha) {
  PopupRenderTargets* t = Targets(user);
  if (!t->textures || !shape) return;
  // The plate is the slice shape's 16 words: kind, the 14 values, the orientation.
  const float* f = static_cast<const float*>(shape);
  SliceShape s;
  s.kind = static_cast<int32_t>(f[0]);
  std::copy(f + 1, f + 15, s.values);
  s.orientation = static_cast<int32_t>(f[15]);
  if (s.kind < 0 || s.kind > 2) return;
  DrawShape2D(t->textures, texture, &s, alpha, 1.0f);
}

void Face(void* user, int32_t texture, float x, float y, float width, float height, float alpha) {
  PopupRenderTargets* t = Targets(user);
  if (!t->textures || texture < 0) return;
  DrawTexRect(t->textures, texture, x, y, x + width, y + height, 0.0f, 0.0f, 1.0f, 1.0f, alpha, 0.0f, 0xFFFFFFFFu,
              0xFFFFFFFFu);
}

void Polygon(void* user, const float* xy, int32_t points, uint32_t argb) {
  PopupRenderTargets* t = Targets(user);
  if (!t->textures || !xy || points < 3) return;
  ColorVertex2D v[16];
  const int32_t n = std::min(points, 16);
  for (int32_t i = 0; i < n; ++i) {
    v[i] = ColorVertex2D{};
    v[i].x = xy[2 * i];
    v[i].y = xy[2 * i + 1];
    v[i].r = v[i].g = v[i].b = v[i].a = 255;
  }
  DrawPrimList2D(t->textures, v, n, kPrimTriangleFan, argb);
}

void Box(void* user, float left, float top, float right, float bottom, uint32_t argb) {
  PopupRenderTargets* t = Targets(user);
  if (!t->textures) return;
  DrawColorRect(t->textures, left, top, right, bottom, Rgb(argb), 0.0f, Alpha(argb));
}

}  // namespace

PopupCanvas RenderPopupCanvas(PopupRenderTargets* targets) {
  PopupCanvas c;
  c.user = targets;
  c.project = Project;
  c.measure = PopupCanvasRenderMeasure;
  c.bubble = Bubble;
  c.text = Text;
  c.plate = Plate;
  c.face = Face;
  c.polygon = Polygon;
  c.box = Box;
  return c;
}
