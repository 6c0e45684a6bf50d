#include "field/autosave_indicator.h"

#include <algorithm>
#include <cmath>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kAutosaveGrowEnd = 30.0f;
constexpr float kAutosaveCycle = 120.0f;
constexpr float kAutosaveWaveStart = 45.0f;
constexpr float kAutosaveWaveEnd = 105.0f;
constexpr float kAutosaveHalfPi = 1.5707965f;

// Position from the anchor, size, and the sheet rectangle in pixels.
struct AutosaveSegment {
  float x, y, w, h;
  float left, top, right, bottom;
};
constexpr AutosaveSegment kAutosaveSegments[12] = {
    {110, 0, 64, 64, 448, 0, 512, 64}, {0, 0, 32, 64, 176, 0, 208, 64},  {10, 0, 32, 64, 208, 0, 240, 64},
    {20, 0, 32, 64, 240, 0, 272, 64},  {31, 0, 32, 64, 272, 0, 304, 64}, {45, 0, 32, 64, 304, 0, 336, 64},
    {55, 0, 32, 64, 336, 0, 368, 64},  {66, 0, 32, 64, 368, 0, 400, 64}, {77, 0, 32, 64, 400, 0, 432, 64},
    {93, 0, 16, 64, 432, 0, 448, 64},  {98, 0, 16, 64, 432, 0, 448, 64}, {103, 0, 16, 64, 432, 0, 448, 64},
};

bool AutosaveShown(const AutosaveIndicator& a) { return a.active || a.growTime > 0.0f || a.failedTime > 0.0f; }
float AutosaveClamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

void AutosaveIndicatorStep(AutosaveIndicator* a, float step) {
  if (!a || !AutosaveShown(*a)) return;
  // The mode is the one the step starts in.
  const bool growing = a->growTime < kAutosaveGrowEnd;
  const bool shrinking = !growing && a->shrinkTime > 0.0f;
  a->phase += step;
  if (a->phase >= kAutosaveCycle) a->phase -= kAutosaveCycle;
  // A failed save keeps the label up, red, for its hold; it folds as usual after it.
  const bool failed = a->failedTime > 0.0f;
  if (failed) a->failedTime = std::max(a->failedTime - step, 0.0f);
  if (growing) {
    a->growTime = std::min(a->growTime + step, kAutosaveGrowEnd);
  } else if (shrinking) {
    a->shrinkTime += step;
    if (a->shrinkTime >= kAutosaveGrowEnd) a->growTime = a->phase = a->shrinkTime = 0.0f;
  } else if (!a->active && !failed && (a->phase < kAutosaveWaveStart || a->phase >= kAutosaveWaveEnd)) {
    // A wave under way finishes before the label folds.
    a->shrinkTime = 0.0001f;
  }
}

float AutosaveSegmentScale(const AutosaveIndicator& a, int32_t i) {
  const float n = static_cast<float>(i);
  if (a.growTime < kAutosaveGrowEnd)
    return std::cos(AutosaveClamp01((a.growTime * 0.5f - n) / 3.0f) * kAutosaveHalfPi + 4.7123895f);
  if (a.shrinkTime > 0.0f) return std::cos(AutosaveClamp01((a.shrinkTime * 0.5f - n) / 3.0f) * kAutosaveHalfPi);
  if (i == 0) return 1.0f;
  const float e = a.phase > kAutosaveWaveStart && a.phase < kAutosaveWaveEnd
                      ? (a.phase - kAutosaveWaveStart) / (kAutosaveWaveEnd - kAutosaveWaveStart)
                      : 0.0f;
  return std::cos(AutosaveClamp01((15.0f * e - n) / 3.0f) * 6.283186f);
}

int32_t BuildAutosaveStrip(const AutosaveIndicator& a, float sheetWidth, float sheetHeight, TexturedVertex2D* out) {
  float ax = 0.0f, ay = 0.0f;
  HudAnchor(-186.0f, -60.0f, 1, 1, &ax, &ay);
  int32_t n = 0;
  for (int32_t i = 0; i < 12; ++i) {
    const AutosaveSegment& g = kAutosaveSegments[i];
    const float s = AutosaveSegmentScale(a, i);
    const float cx = ax + g.x + g.w * 0.5f;
    const float cy = ay + g.y + g.h * 0.5f;
    const float hw = g.w * 0.5f;
    const float hh = g.h * 0.5f * s;
    const float u0 = g.left / sheetWidth, u1 = g.right / sheetWidth;
    const float v0 = g.top / sheetHeight, v1 = g.bottom / sheetHeight;
    // Corners top-left, bottom-left, top-right, bottom-right; a negative height turns the glyph
    // upside down, so the two rows swap to keep the quad's winding.
    float x[4] = {cx - hw, cx - hw, cx + hw, cx + hw};
    float y[4] = {cy - hh, cy + hh, cy - hh, cy + hh};
    const float u[4] = {u0, u0, u1, u1};
    const float v[4] = {v0, v1, v0, v1};
    int32_t order[4] = {0, 1, 2, 3};
    if (s < 0.0f) order[0] = 1, order[1] = 0, order[2] = 3, order[3] = 2;
    if (i == 0) {
      // The icon turns about its centre, once every 30 frames.
      const float angle = a.phase * 0.20943955f;
      const float c = std::cos(angle), sn = std::sin(angle);
      for (int32_t k = 0; k < 4; ++k) {
        const float dx = x[k] - cx, dy = y[k] - cy;
        x[k] = cx + dx * c - dy * sn;
        y[k] = cy + dx * sn + dy * c;
      }
    }
    TexturedVertex2D quad[4];
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t c = order[k];
      // Red while it tells of a save that could not be written.
      const uint8_t gb = a.failedTime > 0.0f ? 64 : 255;
      quad[k] = TexturedVertex2D{u[c], v[c], 255, gb, gb, 255, x[c], y[c], 0xFFFF};
    }
    // Quads are joined by repeating the last vertex of one and the first of the next.
    if (n > 0) {
      out[n] = out[n - 1];
      out[n + 1] = quad[0];
      n += 2;
    }
    for (const TexturedVertex2D& q : quad) out[n++] = q;
  }
  return n;
}

void AutosaveIndicatorDraw(GameContext* context, const AutosaveIndicator& a) {
  if (!context || !AutosaveShown(a) || a.texture < 0) return;
  const float w = static_cast<float>(TexWidth(context->textures, a.texture));
  const float h = static_cast<float>(TexHeight(context->textures, a.texture));
  if (w <= 0.0f || h <= 0.0f) return;
  TexturedVertex2D strip[kAutosaveStripVertices];
  const int32_t n = BuildAutosaveStrip(a, w, h, strip);
  DrawColorPrims(context->textures, a.texture, strip, n - 2, kPrimTriangleStrip, 0xFFFFFFFFu, 0);
}
