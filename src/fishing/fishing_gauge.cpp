#include "fishing/fishing_gauge.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "fishing/fishing_draw_internal.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_system.h"
#include "libmisc/literal.h"
#include "party/canvas2d.h"

using namespace fishing_draw;

namespace {

constexpr int32_t kGaugeRow = 2;
constexpr float kBarWidth = 768.0f;
constexpr float kBarHeight = 51.0f;
constexpr float kCellWidth = 480.0f;
constexpr int32_t kPromptText = 484;

CFishingGUIGauge* GaugeOf(FishingSystem* system) {
  return static_cast<CFishingGUIGauge*>(system->screens[kGaugeScreen]);
}

void Retarget(UiTween* tween, float target) {
  if (target != tween->to) Towards(tween, target);
}

int32_t State(const FishingSystem* system) { return system->fishingState.load(std::memory_order_relaxed); }

}  // namespace

CFishingGUIGauge::CFishingGUIGauge(FishingSystem* system)
    : level(0.0f), bigFish(0), goodTween{2, 0, 0, 0, 1, 0.15f}, sweepTween{0, 0, 1, 0, 0, 0.05f}, system_(system) {
  std::snprintf(name, sizeof name, "CFishingGUIGauge[%p]", static_cast<void*>(this));
  contentWidth = kBarWidth;
  contentHeight = kBarHeight;
}

void CFishingGUIGauge::Open(float rate) {
  padLeft = padTop = padRight = padBottom = 0.0f;
  contentWidth = kBarWidth;
  contentHeight = kBarHeight;
  SetPosition(0.0f, 6, -96.0f, 5, 1, 0.0f);
  SetPosition(0.0f, 6, 32.0f, 5, 3, kUiDefaultRate);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  CFishingGUIBase::Open(rate);
}

void CFishingGUIGauge::Close(bool deleteHidden, float rate) {
  SetPosition(0.0f, 6, -96.0f, 5, 2, kUiDefaultRate);
  CFishingGUIBase::Close(deleteHidden, rate);
}

void CFishingGUIGauge::Update(float step) {
  TweenStep(&goodTween, step);
  TweenStep(&sweepTween, step);
  CFishingGUIBase::Update(step);
}

void CFishingGUIGauge::DrawStrip(float f, const uint32_t stops[4], float alphaFactor) {
  const Canvas2D& canvas = GetCanvas2D();
  if (!(f > 0.0f) || !canvas.colorPrims) return;
  const uint32_t alpha = AlphaByte(alphaFactor * drawAlpha);
  uint32_t c[4];
  for (int32_t i = 0; i < 4; ++i) c[i] = WithAlpha(MulRgb(stops[i], drawColor), alpha);
  const float x = drawX, y = drawY, w = BoxWidth(), h = BoxHeight();
  TexturedVertex2D v[8];
  int32_t n = 0;
  auto pair = [&](float q, uint32_t colour) {
    v[n++] = Vertex(x + q * w, y + h, q * kCellWidth, 128.0f, colour);
    v[n++] = Vertex(x + q * w, y, q * kCellWidth, 96.0f, colour);
  };
  const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
  pair(0.0f, c[0]);
  pair(std::fmin(f, third), f >= third ? c[1] : LerpColor(c[0], c[1], std::fmin(3.0f * f, 1.0f)));
  if (f >= third)
    pair(std::fmin(f, twoThirds), f >= twoThirds ? c[2] : LerpColor(c[1], c[2], Clamp01(3.0f * (f - third))));
  if (f >= twoThirds)
    pair(std::fmin(f, 1.0f), f >= 1.0f ? c[3] : LerpColor(c[2], c[3], Clamp01(3.0f * (f - twoThirds))));
  ScaleUv(v, n, SheetScale(system_->uiTexture));
  canvas.colorPrims(system_->uiTexture, v, n - 2, 1, 0xFFFFFFFFu);
}

void CFishingGUIGauge::DrawSweep(float hudAlpha) {
  const float s = sweepTween.current;
  if (s >= 1.0f) {
    sweepTween.current = sweepTween.from = sweepTween.progress = 0.0f;
    return;
  }
  const Canvas2D& canvas = GetCanvas2D();
  const float e = s >= 0.75f ? (1.0f - s) * 4.0f : s * 4.0f / 3.0f;
  const uint32_t a = AlphaByte(e * hudAlpha * drawAlpha);
  if (a == 0 || !canvas.colorPrims) return;
  const float w = BoxWidth(), filled = level * w;
  const float centre = s * filled;
  const float trail = std::fmax(centre - 0.15f * w, 0.0f), lead = std::fmin(centre + 0.05f * w, filled);
  const uint32_t red = ((drawColor >> 16) & 0xFFu) * ((a * 65793u) >> 16) / 510u;
  const uint32_t green = ((drawColor >> 8) & 0xFFu) * a / 255u;
  const uint32_t glow = 0xFF000000u | red << 16 | green << 8;
  const float x = drawX, y = drawY, h = BoxHeight();
  TexturedVertex2D v[6];
  int32_t n = 0;
  const float edges[3] = {trail, centre, lead};
  for (int32_t i = 0; i < 3; ++i) {
    const float at = edges[i];
    const uint32_t colour = i == 1 ? glow : 0xFF000000u;
    v[n++] = Vertex(x + at, y + h, at * kCellWidth / w, 128.0f, colour);
    v[n++] = Vertex(x + at, y, at * kCellWidth / w, 96.0f, colour);
  }
  ScaleUv(v, n, SheetScale(system_->uiTexture));
  CanvasState(0, 1, 0);
  canvas.colorPrims(system_->uiTexture, v, 4, 1, 0xFFFFFFFFu);
  CanvasState(0, 0, 0);
}

void CFishingGUIGauge::DrawEndCap(float x, float y, float hudAlpha) {
  const uint32_t colour = WithAlpha(drawColor, AlphaByte(hudAlpha * drawAlpha));
  const int32_t sheet = system_->uiTexture;
  SheetRect(sheet, x + 4.0f, y, x + 84.0f, y + 56.0f, 400.0f, 32.0f, 448.0f, 64.0f, colour);
  SheetRect(sheet, x, y - 16.0f, x + 64.0f, y + 48.0f, 368.0f, 32.0f, 400.0f, 64.0f, colour);
}

void CFishingGUIGauge::DrawPrompt(float right, float top, float hudAlpha) {
  const FishingPresentServices& services = GetFishingPresentServices();
  const int32_t icon = FishingActionIcon(system_, 0);
  char text[64];
  FormatData(text, sizeof text, LiteralText(kPromptText), {icon});
  const float tw = TextWidth(text, 56.0f);
  const float b = top + 8.0f;
  const float boxAlpha = hudAlpha * 0.5f * drawAlpha;
  const uint32_t box = (drawColor & 0xFF000000u) | (((drawColor >> 8) & 0xFFu) * 33u / 255u) << 8 |
                       (drawColor & 0xFFu) * 58u / 255u;
  SoftRect(7, right - tw + 28.0f, b + 28.0f, right - 28.0f, b + 56.0f, 28.0f, 28.0f, box, boxAlpha);
  SoftRect(5, right - tw + 28.0f, b + 56.0f, right - 28.0f, b + 57.0f, 28.0f, 1.0f, drawColor, boxAlpha);
  const float time = services.sceneTime ? services.sceneTime(system_) : 0.0f;
  const bool lit = (TruncWithin(time, INT32_MIN, INT32_MAX) & 4) != 0;
  const uint32_t blue = (drawColor & 0xFFu) * (lit ? 255u : 128u) / 255u;
  Text(text, right - tw, b, 56.0f, Clamp01(hudAlpha * drawAlpha), (drawColor & 0xFFFFFF00u) | blue);
}

void CFishingGUIGauge::DrawMarker(float hudAlpha) {
  const Canvas2D& canvas = GetCanvas2D();
  if (!canvas.colorPrims) return;
  const FishingPresentServices& services = GetFishingPresentServices();
  float time = services.sceneTime ? services.sceneTime(system_) : 0.0f;
  if (time > 1800000.0f) time -= 1800000.0f;
  const int64_t degrees = TruncWithin(20.0 * static_cast<double>(time), INT64_MIN / 2, INT64_MAX / 2) % 360;
  const float x0 = drawX + level * BoxWidth();
  const float y0 = drawY + 10.0f + 2.0f * std::sin(static_cast<float>(degrees) * 0.017453292f);
  const float theta = -0.3490659f * goodTween.current;
  const float c = std::cos(theta), s = std::sin(theta);
  const uint32_t colour = WithAlpha(drawColor, AlphaByte(hudAlpha * drawAlpha));
  TexturedVertex2D v[12];
  int32_t n = 0;
  // Corners (left, top), (right, top), (left, bottom), (right, bottom) as two triangles.
  auto quad = [&](float l, float t, float r, float b, float u0, float v0, float u1, float v1) {
    auto at = [&](float px, float py, float u, float tv) {
      return Vertex(x0 + c * px - s * py, y0 + s * px + c * py, u, tv, colour);
    };
    const TexturedVertex2D lt = at(l, t, u0, v0), rt = at(r, t, u1, v0), lb = at(l, b, u0, v1), rb = at(r, b, u1, v1);
    v[n++] = lt, v[n++] = rt, v[n++] = lb;
    v[n++] = rt, v[n++] = rb, v[n++] = lb;
  };
  if (bigFish) {
    quad(-42.2f, -27.8f, 42.2f, 27.8f, 449.0f, 33.0f, 495.0f, 63.0f);
    quad(3.0f, -39.0f, 29.0f, -13.0f, 497.0f, 33.0f, 511.0f, 47.0f);
  } else {
    quad(-37.4f, -24.6f, 37.4f, 24.6f, 321.0f, 33.0f, 367.0f, 63.0f);
  }
  ScaleUv(v, n, SheetScale(system_->uiTexture));
  canvas.colorPrims(system_->uiTexture, v, n / 3, 0, 0xFFFFFFFFu);
}

void CFishingGUIGauge::Draw(float hudAlpha) {
  if (!SheetValid(system_->uiTexture)) return;
  const float x = drawX, y = drawY, w = BoxWidth(), h = BoxHeight();
  const uint32_t empty[4] = {0, 0, 0, 0};
  DrawStrip(1.0f, empty, hudAlpha * 0.5f);
  const float g = goodTween.current;
  const uint32_t stops[4] = {LerpColor(0xFFB92D0Fu, 0xFFFF4000u, g), LerpColor(0xFF9C00F6u, 0xFFFF8020u, g),
                             LerpColor(0xFF247FF0u, 0xFFFFC040u, g), LerpColor(0xFF49D7F3u, 0xFFFFFF60u, g)};
  DrawStrip(level, stops, hudAlpha);
  DrawSweep(hudAlpha);
  SheetRect(system_->uiTexture, x, y, x + w, y + h, 0.0f, 64.0f, 480.0f, 96.0f,
            WithAlpha(drawColor, AlphaByte(hudAlpha * drawAlpha)));
  DrawEndCap(x + w + 8.0f, y, hudAlpha);
  DrawPrompt(x + w, y + h + 2.0f, hudAlpha);
  DrawMarker(hudAlpha);
}

void FishingGaugeCreate(FishingSystem* system) {
  CFishingGUIBase*& held = system->screens[kGaugeScreen];
  if (held) {
    held->Close(true, kUiDefaultRate);
    held = nullptr;
  }
  auto* gauge = new (std::nothrow) CFishingGUIGauge(system);
  if (!gauge) return;
  // A refused screen is already released.
  if (!FishingGuiAdd(system, gauge, kGaugeRow)) return;
  held = gauge;
  const FishingBoutView& bout = system->boutView;
  system->reelProgress = 0.5f;
  system->fishPull = 0.0f;
  system->gaugeDrainRate = bout.gaugeDrain;
  const float s = bout.gaugeScale;
  float p = 0.5f;
  if (s >= 0.001f) {
    system->gaugeTotal = s;
    p = 0.2f * s;
    if (p > 0.5f) system->reelProgress = p;
    else p = 0.5f;
  } else {
    system->gaugeTotal = 0.001f;
  }
  system->gaugeTween = UiTween{3, p, p, p, 1.0f, 0.2f};
  FishingGaugeUpdate(system, 0.0f);
  gauge->Open(kUiDefaultRate);
  gauge->bigFish = bout.fish.kind == 3 ? 1 : 0;
}

void FishingGaugeUpdate(FishingSystem* system, float step) {
  CFishingGUIGauge* gauge = GaugeOf(system);
  if (!gauge) return;
  const FishInfo& fish = system->boutView.fish;
  const float t = system->fightTime, ta = fish.values[0], tb = fish.values[1], k = fish.values[2];
  float d = 0.0f;
  if (t >= tb) d = k;
  else if (t >= ta && tb > ta) d = (t - ta) * k / (tb - ta);
  if (t < ta) d = 0.0f;
  const int32_t state = State(system);
  float target = 0.0f;
  if (state == 17 || state == 19) {
    target = system->gaugeTotal - system->fishPull;
  } else if (state >= 14 && state <= 16) {
    system->fishPull -= (1.0f - d) * system->gaugeDrainRate * step;
    target = system->reelProgress;
  }
  Retarget(&system->gaugeTween, target);
  TweenStep(&system->gaugeTween, step);
  int32_t match = 0;
  if ((state == 15 || state == 17) && system->fishDemand != 0 && system->fishDemand == system->playerAction) match = 1;
  else if (state == 16 && system->fishDemand == 7 && system->playerAction == 7) match = 2;
  float level = (system->fishPull + system->gaugeTween.current) / system->gaugeTotal;
  if (!(level > 0.0f)) level = 0.0f;
  if (level > 1.0f) level = 1.0f;
  if (level < 1.0f) {
    const float warm = match == 2 || (match == 1 && level >= gauge->level) ? 1.0f : 0.0f;
    Retarget(&gauge->goodTween, warm);
  }
  gauge->level = level;
}
