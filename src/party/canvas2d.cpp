#include "party/canvas2d.h"

#include "party/party_area.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "render/texture/tex_mgr.h"

namespace {

CTexMgr* CanvasTextures() {
  CTexMgr* mgr = GetCanvas2D().textures;
  return mgr ? mgr : CurrentTexMgr();
}

RenderContext* CanvasKernel() {
  CTexMgr* mgr = CanvasTextures();
  return mgr ? mgr->kernel : nullptr;
}

}  // namespace

Canvas2D RendererCanvas2D(CTexMgr* textures, TextRenderer* text) {
  Canvas2D c;
  c.textures = textures;
  c.textRenderer = text;
  c.sprite = [](int32_t texture, const float r[4], const float uv[4], float alpha, float angle, uint32_t rgb,
                bool snapped) {
    CTexMgr* m = CanvasTextures();
    if (!m) return;
    auto draw = snapped ? DrawSprite2DSnapped : DrawSprite2D;
    draw(m, texture, r[0], r[1], r[2], r[3], uv[0], uv[1], uv[2], uv[3], 0.0f, alpha, angle, rgb & 0xFFFFFFu, 0);
  };
  c.texRect = [](int32_t texture, const float r[4], const float uv[4], float alpha, float angle, uint32_t argb,
                 uint32_t add) {
    if (CTexMgr* m = CanvasTextures()) DrawTexRect(m, texture, r[0], r[1], r[2], r[3], uv[0], uv[1], uv[2], uv[3], alpha, angle, argb, add);
  };
  c.colorPrims = [](int32_t texture, TexturedVertex2D* v, int32_t count, int32_t type, uint32_t argb) {
    CTexMgr* m = CanvasTextures();
    if (!m || count <= 0) return;
    // An untextured list samples the kernel's white texture.
    if (texture < 0 && m->kernel) texture = m->kernel->whiteTexture;
    DrawColorPrims(m, texture, v, count, type, argb, 0);
  };
  c.primList = [](ColorVertex2D* v, int32_t count, int32_t type, uint32_t argb) {
    if (CTexMgr* m = CanvasTextures(); m && count > 0) DrawPrimList2D(m, v, count, type, argb);
  };
  c.shape = [](int32_t texture, const SliceShape* shape, float alpha) {
    if (CTexMgr* m = CanvasTextures()) DrawShape2D(m, texture, shape, alpha, 1.0f);
  };
  c.softRect = [](int32_t kind, const float r[4], float fx, float fy, uint32_t rgb, float alpha) {
    if (CTexMgr* m = CanvasTextures()) DrawPrim2D(m, kind, r[0], r[1], r[2], r[3], fx, fy, rgb, alpha);
  };
  c.mesh3D = [](int32_t texture, const Matrix44* view, const Matrix44* projection, const void* vertices, int32_t count,
                int32_t type, const float scale[4], const float offset[4]) {
    if (CTexMgr* m = CanvasTextures())
      DrawTex3D(m, texture, &IdentityMatrix, view, projection, vertices, count, type, scale, offset, nullptr, 0);
  };
  c.worldMesh3D = [](int32_t texture, const Matrix44* world, const Matrix44* view, const Matrix44* projection,
                     const void* vertices, int32_t count, int32_t type, const float scale[4]) {
    if (CTexMgr* m = CanvasTextures())
      DrawTex3D(m, texture, world, view, projection, vertices, count, type, scale, nullptr, nullptr, 0);
  };
  c.text = [](const char* s, float x, float y, float size, float alpha, float xScale, uint32_t colour, int32_t align) {
    if (TextRenderer* t = GetCanvas2D().textRenderer)
      DrawFormattedText(t, x, y, s, size, alpha, xScale, -1, 0, colour, 0, align, nullptr);
  };
  c.measure = [](const char* s, float size, int32_t line, int32_t* lines, float* lineHeight) {
    float width = 0.0f;
    if (lines) *lines = 0;
    if (lineHeight) *lineHeight = 0.0f;
    if (TextRenderer* t = GetCanvas2D().textRenderer) DrawPlainText(t, s, size, 1.0f, &width, lines, lineHeight, nullptr, 0, line);
    return width;
  };
  c.state = [](int32_t id, int32_t a, int32_t b) {
    if (RenderContext* k = CanvasKernel()) SetState(k, id, a, b);
  };
  c.getState = [](int32_t id, int32_t* a, int32_t* b) {
    *a = *b = 0;
    if (RenderContext* k = CanvasKernel()) GetStateValue(k, id, a, b);
  };
  c.region = [](int32_t type) {
    UiLayout* layout = GetUiLayout();
    if (!layout || !CanvasKernel()) return;
    if (type < 0)
      UiLayoutApply(layout, false);
    else
      UiLayoutSetViewportKeep(layout, type, false);
  };
  c.textureSize = [](int32_t texture, float* w, float* h) {
    CTexMgr* m = CanvasTextures();
    *w = m && texture >= 0 ? static_cast<float>(TexWidth(m, texture)) : 0.0f;
    *h = m && texture >= 0 ? static_cast<float>(TexHeight(m, texture)) : 0.0f;
  };
  return c;
}

Canvas2D& GetCanvas2D() { return GetPartyArea().canvas; }

void CanvasSprite(int32_t texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  float alpha, float angle, uint32_t rgb) {
  const float rect[4] = {x0, y0, x1, y1};
  const float uv[4] = {u0, v0, u1, v1};
  if (auto sprite = GetCanvas2D().sprite) sprite(texture, rect, uv, alpha, angle, rgb, false);
}

void CanvasSheetSprite(int32_t texture, float x0, float y0, float x1, float y1, float tx0, float ty0, float tx1,
                       float ty1, float alpha, float angle, uint32_t rgb) {
  float w = 0.0f, h = 0.0f;
  CanvasTextureSize(texture, &w, &h);
  // An unloaded sheet has no size: its fractions stay 0 and the renderer refuses the slot.
  const float iw = w > 0.0f ? 1.0f / w : 0.0f, ih = h > 0.0f ? 1.0f / h : 0.0f;
  CanvasSprite(texture, x0, y0, x1, y1, tx0 * iw, ty0 * ih, tx1 * iw, ty1 * ih, alpha, angle, rgb);
}

void CanvasTextureSize(int32_t texture, float* width, float* height) {
  *width = *height = 0.0f;
  if (auto size = GetCanvas2D().textureSize) size(texture, width, height);
}

void CanvasState(int32_t id, int32_t a, int32_t b) {
  if (auto state = GetCanvas2D().state) state(id, a, b);
}

void CanvasRegion(int32_t type) {
  if (auto region = GetCanvas2D().region) region(type);
}

float CanvasTextWidth(const char* text, float size) {
  auto measure = GetCanvas2D().measure;
  return measure && text ? measure(text, size, 0, nullptr, nullptr) : 0.0f;
}

uint32_t ScaleAlphaByte(uint32_t argb, float factor) {
  const float a = static_cast<float>(argb >> 24) * factor;
  const uint32_t byte = a > 0.0f ? (a < 255.0f ? static_cast<uint32_t>(a) : 255u) : 0u;
  return byte << 24 | (argb & 0xFFFFFFu);
}
