#include "menu9/menu9_renderer.h"

#include "menu9/menu9_area.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "render/text/text_renderer.h"
#include "render/texture/tex_mgr.h"

namespace {

const Menu9Renderer& R() { return GetMenu9Area().renderer; }

}  // namespace

void Menu9UseRenderer(RenderContext* kernel, CTexMgr* textures, TextRenderer* text) {
  Menu9Renderer& r = GetMenu9Area().renderer;
  r = Menu9Renderer{};
  r.kernel = kernel;
  r.textures = textures;
  r.text = text;
  r.frameNumber = [] {
    RenderContext* k = R().kernel;
    return k ? static_cast<int32_t>(k->frame.frameSerial.load()) : 0;
  };
  r.getState = [](int32_t id, int32_t* a, int32_t* b) {
    RenderContext* k = R().kernel;
    return k ? GetStateValue(k, id, a, b) : -1;
  };
  r.setState = [](int32_t id, int32_t a, int32_t b) {
    if (RenderContext* k = R().kernel) SetState(k, id, a, b);
  };
  r.customDraw = [](int32_t slot, const Matrix44* projection, const Matrix44* view, const void* vertices,
                    int32_t stride, int32_t count, int32_t kind, const float multiply[4], const float add[4]) {
    RenderContext* k = R().kernel;
    CTexBase* texture = R().textures ? ReadyTexSlot(R().textures, slot) : nullptr;
    if (!k || !texture) return 0;
    return Draw3DBuffCustom(k, texture, &IdentityMatrix, view, projection, vertices, stride, count, kind, multiply,
                            add, nullptr, 0);
  };
  r.colorPrims = [](int32_t slot, TexturedVertex2D* vertices, int32_t count, int32_t kind, uint32_t multiply,
                    uint32_t add) {
    return R().textures ? DrawColorPrims(R().textures, slot, vertices, count, kind, multiply, add) : 0;
  };
  r.shape2D = [](int32_t slot, const SliceShape* shape, float alpha, float scale) {
    return R().textures ? DrawShape2D(R().textures, slot, shape, alpha, scale) : 0;
  };
  r.colorRect = [](float left, float top, float right, float bottom, uint32_t argb, float alpha) {
    return R().textures ? DrawColorRect(R().textures, left, top, right, bottom, argb & 0xFFFFFFu, 0.0f, alpha) : 0;
  };
  r.sprite = [](int32_t slot, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                float alpha, uint32_t argb) {
    return R().textures
               ? DrawSprite2D(R().textures, slot, x0, y0, x1, y1, u0, v0, u1, v1, 0.0f, alpha, 0.0f, argb & 0xFFFFFFu, 0)
               : 0;
  };
  r.formattedText = [](float x, float y, const char* text, float size, float alpha, float xScale, int32_t limit,
                       uint32_t argb, int32_t noShadow, int32_t align, const ClipFadeRect* clip) {
    return R().text ? DrawFormattedText(R().text, x, y, text, size, alpha, xScale, limit, 0, argb, noShadow, align, clip)
                    : 0;
  };
  r.measureText = [](const char* text, float size, float xScale, int32_t* lines, float* lineHeight) {
    if (!R().text) return 0.0f;
    float width = 0.0f;
    DrawPlainText(R().text, text, size, xScale, &width, lines, lineHeight, nullptr, 0, 0);
    return width;
  };
  r.fontWidth = [](const char* text, float size, float xScale) {
    FontRenderer* font = R().text ? R().text->font : nullptr;
    return font ? MeasureTextWidth(font, text, size, xScale) : 0.0f;
  };
  r.fontText = [](float x, float y, const char* text, uint32_t argb, float alpha, float size, float xScale,
                  const ClipFadeRect* clip) {
    FontRenderer* font = R().text ? R().text->font : nullptr;
    return font ? DrawFontText(font, x, y, text, argb, 0, alpha, size, xScale, 0.0f, clip) : 0.0f;
  };
  r.fontSpacing = [](int32_t font, int32_t percent) {
    FontRenderer* f = R().text ? R().text->font : nullptr;
    return f ? SetFontSpacing(f, font, percent) : 0;
  };
  r.viewport = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (RenderContext* k = R().kernel) SetViewport(k, x0, y0, x1, y1);
  };
}
