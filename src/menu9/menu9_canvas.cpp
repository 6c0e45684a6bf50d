#include "menu9/menu9_canvas.h"

#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_flags.h"
#include "party/glyph_draw.h"
#include "party/sys_icon.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "render/text/text_renderer.h"
#include "render/texture/tex_mgr.h"

namespace {

const Menu9DrawState& Draw() { return GetMenu9Area().draw; }

RenderContext* Kernel() {
  const GameContext* context = GetMenu9Area().game;
  return context && context->kernel ? context->kernel : GetRenderContext();
}
FontRenderer* Font() {
  const GameContext* context = GetMenu9Area().game;
  return context ? context->font : nullptr;
}
CPyrelManager* Effects() {
  const GameContext* context = GetMenu9Area().game;
  return context && context->effects ? context->effects : GetEffectArea().manager;
}

ClipFadeRect ClipOf(const float* clip) {
  return ClipFadeRect{clip[0], clip[1], clip[2], clip[3], 0.0f, 0.0f, 0.0f, 0.0f};
}

void DrawVertices(int32_t slot, const Matrix44& projection, const Menu9Vertex* vertices, int32_t count,
                  const float multiply[4], const float add[4]) {
  RenderContext* kernel = Kernel();
  if (!kernel || !kernel->textureManager) return;
  // Refuses and logs outside a recording frame, without a draw list or while it is drawn.
  DrawTex3D(kernel->textureManager, slot, &IdentityMatrix, &IdentityMatrix, &projection, vertices, count,
            kPrimTriangleList, multiply, add, nullptr, 0);
}

int32_t FrameNumber() {
  const RenderContext* kernel = Kernel();
  return kernel ? static_cast<int32_t>(kernel->frame.frameSerial.load()) : 0;
}

int32_t GetState(int32_t id, int32_t* a, int32_t* b) {
  RenderContext* kernel = Kernel();
  return kernel ? GetStateValue(kernel, id, a, b) : -1;
}

void PutState(int32_t id, int32_t a, int32_t b) {
  if (RenderContext* kernel = Kernel()) SetState(kernel, id, a, b);
}

bool FontReady() {
  const FontRenderer* font = Font();
  return font && font->fonts && font->currentFont >= 0;
}

void SetSpacing(int32_t percent) {
  FontRenderer* font = Font();
  if (!font) return;
  for (int32_t i = 0; i < font->fontCount; ++i) SetFontSpacing(font, i, percent);
}

float MeasureLine(const char* text, float size, float xScale) {
  FontRenderer* font = Font();
  return font ? MeasureTextWidth(font, text, size, xScale) : 0.0f;
}

float DrawLine(float x, float y, const char* text, uint32_t argb, float alpha, float size, float xScale, float option,
               const float* clip) {
  FontRenderer* font = Font();
  if (!font) return 0.0f;
  const ClipFadeRect rect = clip ? ClipOf(clip) : ClipFadeRect{};
  return DrawFontText(font, x, y, text, argb, 0, alpha, size, xScale, option, clip ? &rect : nullptr);
}

void MeasureFormatted(const char* text, float size, float* width, int32_t* lines) {
  if (!Draw().text) return;
  float lineHeight = 0.0f;
  DrawPlainText(Draw().text, text, size, 1.0f, width, lines, &lineHeight, nullptr, 0, 0);
}

void DrawFormatted(float x, float y, const char* text, float size, float alpha, float xScale, int32_t limit,
                   uint32_t argb, int32_t flag, const float* clip) {
  if (!Draw().text) return;
  const ClipFadeRect rect = clip ? ClipOf(clip) : ClipFadeRect{};
  DrawFormattedText(Draw().text, x, y, text, size, alpha, xScale, limit, 0, argb, flag, 0, clip ? &rect : nullptr);
}

void StatusIcon(int32_t kind, float x, float y, float time, float step, float value, float size, uint32_t argb,
                float alpha) {
  DrawGaugeBar(Menu9Scene(), kind, x, y, time, step, value, size, argb, alpha);
}

void KeepPadGlyphs(bool on) {
  if (Draw().text) Draw().text->forcePadGlyphs = on ? 1 : 0;
}

void KeyGlyph(int32_t code, float x, float y, float alpha, float scale, uint32_t argb) {
  DrawKeyGlyph(code, x, y, alpha, scale, static_cast<int32_t>(argb), 0);
}
void PadGlyph(int32_t slot, float x, float y, float alpha, float scale, uint32_t argb) {
  DrawPadGlyph(slot, x, y, alpha, scale, static_cast<int32_t>(argb), 0);
}

EffectHandle PlayMenuEffect(int32_t group, EffectDataHandle data, uint32_t effectId, const Vec4& position,
                            const Matrix44* transform, bool, void* owner) {
  // The bridge has no follow flag of its own: the node's mark makes its release detach it.
  return EffectBridge::PlayEffect(Effects(), group, data, effectId, &position, nullptr, nullptr, transform, nullptr,
                                  nullptr, owner, 0, 1.0f, 0, 1.0f);
}

void DrawEffectLayer(int32_t group, int32_t subLayer) {
  RenderContext* kernel = Kernel();
  if (!kernel) return;
  const GameContext* context = GetMenu9Area().game;
  const GameScene* scene = context ? context->scene : nullptr;
  const Matrix44& view = scene ? scene->sceneCamera.view : IdentityMatrix;
  const Matrix44& projection = scene ? scene->sceneCamera.projection : IdentityMatrix;
  const int32_t w = kernel->picture.renderWidth, h = kernel->picture.renderHeight;
  EffectBridge::DrawLayer2D(Effects(), group, subLayer, &view, &projection, 0, -1, -1, w / 4, h / 4, w, h);
}

int32_t DefaultTexture() {
  const RenderContext* kernel = Kernel();
  return kernel ? kernel->whiteTexture : -1;
}

bool Letterboxed() {
  const UiLayout* layout = GetUiLayout();
  return layout && UiLayoutBandDiffers(layout);
}

void OutputViewport() {
  RenderContext* kernel = Kernel();
  if (!kernel) return;
  const int32_t* v = Draw().outputViewport;
  if (v[0] || v[1] || v[2] || v[3]) {
    SetViewport(kernel, v[0], v[1], v[2], v[3]);
    return;
  }
  const Settings& settings = GetSettings();
  SetViewport(kernel, 0, 0, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height));
}

void LayoutViewport() {
  RenderContext* kernel = Kernel();
  const UiLayout* layout = GetUiLayout();
  if (!kernel || !layout) return;
  SetViewport(kernel, layout->viewport[0], layout->viewport[1], layout->viewport[2], layout->viewport[3]);
}

}  // namespace

Menu9Canvas RendererMenu9Canvas() {
  Menu9Canvas c;
  c.frameNumber = FrameNumber;
  c.getState = GetState;
  c.setState = PutState;
  c.drawVertices = DrawVertices;
  c.fontReady = FontReady;
  c.setFontSpacing = SetSpacing;
  c.measureLine = MeasureLine;
  c.drawLine = DrawLine;
  c.measureFormatted = MeasureFormatted;
  c.drawFormatted = DrawFormatted;
  c.keyGlyph = KeyGlyph;
  c.padGlyph = PadGlyph;
  c.keepPadGlyphs = KeepPadGlyphs;
  c.statusIcon = StatusIcon;
  c.playEffect = PlayMenuEffect;
  c.drawEffectLayer = DrawEffectLayer;
  c.defaultTexture = DefaultTexture;
  c.letterboxed = Letterboxed;
  c.outputViewport = OutputViewport;
  c.layoutViewport = LayoutViewport;
  return c;
}
