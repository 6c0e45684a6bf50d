// The percent gauge with stocks on the HUD: its per-frame animation (delay, spark burst,
// count-up, stock effects, moon), its drawing (moon disc and shadow, frame, half-circle fill,
// stock slots, rolling counter) and the scene update's visibility and moon-phase effects.
#include <algorithm>
#include <cmath>

#include "effect/effect_api.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hud_orbs.h"
#include "game/game_checks.h"
#include "game/hud_anchor.h"
#include "game/ombrix_gauge.h"
#include "game/side_modes.h"
#include "party/sprite_digits.h"
#include "render/draw2d/ui_layout.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/hud_parts.h"

namespace {

using namespace hud;

constexpr int32_t kCountSound = 2180;
constexpr uint32_t kStockFilled = 1120000, kStockEmptied = 1120100;
constexpr int32_t kSparkKind = 8;

float UiScale() { return GetUiLayout() ? GetUiLayout()->scale : 1.0f; }

EffectHandle PlaySystemEffect(GameScene* scene, uint32_t id, float x, float y, float scale) {
  CPyrelManager* effects = scene && scene->context ? scene->context->effects : nullptr;
  if (!effects) return 0;
  return EffectBridge::PlayEffect2D(effects, 0, ResolveEffectSet("SYSTEM", static_cast<int32_t>(id), nullptr),
                                    id, x, y, 0.0f, scale, 1.0f, 1.0f);
}

bool EffectAlive(GameScene* scene, EffectHandle handle) {
  CPyrelManager* effects = scene && scene->context ? scene->context->effects : nullptr;
  if (!effects || !handle) return false;
  EffectState state{};
  return EffectBridge::GetEffectState(effects, handle, &state) != 0;
}

struct PhaseRows {
  BalanceRowId start, loop;
};
bool PhaseRowsOf(int32_t mode, PhaseRows* rows) {
  if (mode == 5 || mode == 6)
    *rows = {BalanceRowId::SYSEFX_OMBRIX_FULLMOON_STARTEFX, BalanceRowId::SYSEFX_OMBRIX_FULLMOON_LOOPEFX};
  else if (mode >= 7 && mode <= 10)
    *rows = {BalanceRowId::SYSEFX_OMBRIX_LASTMOON_STARTEFX, BalanceRowId::SYSEFX_OMBRIX_LASTMOON_LOOPEFX};
  else if (mode >= 11 && mode <= 14)
    *rows = {BalanceRowId::SYSEFX_OMBRIX_FINALMOON_STARTEFX, BalanceRowId::SYSEFX_OMBRIX_FINALMOON_LOOPEFX};
  else if (mode >= 15 && mode <= 18)
    *rows = {BalanceRowId::SYSEFX_OMBRIX_LOSTMOON_STARTEFX, BalanceRowId::SYSEFX_OMBRIX_LOSTMOON_LOOPEFX};
  else
    return false;
  return true;
}
float Cell(BalanceRowId row, int32_t column) { return GetBalanceValue(static_cast<int32_t>(row), column); }

void Sprite(int32_t sheet, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, float a) {
  CanvasSheetSprite(sheet, x0, y0, x1, y1, u0, v0, u1, v1, a);
}

void MoonShadow(const OmbrixGauge& g, float X, float Y, uint8_t A) {
  const float cx = X + 103.5f, cy = Y + 24.5f;
  const float l = 43.5f * std::cos(g.moonShown * kHudHalfTurn / 100.0f);
  TexturedVertex2D v[32];
  int32_t n = 0;
  const auto put = [&](float x, float y, float u, float w) { v[n++] = TexturedVertex2D{u, w, 255, 255, 255, A, x, y, 0xFFFF}; };
  put(cx - 50, cy - 47.5f, 0, 626.5f);
  put(cx - 5, cy - 47.5f, 45, 626.5f);
  for (int32_t i = 1; i <= 14; ++i) {
    const float phi = static_cast<float>(i) * 0.20943955f;
    const float t = 43.5f * std::cos(phi), u = l * std::sin(phi), o = 5.0f * std::cos(phi);
    put(cx - 50, cy - t + 0.1f * u, 0, 674.0f - t + 0.1f * u);
    put(cx - o - u, cy - t + 0.1f * u, 50.0f - o - u, 674.0f - t + 0.1f * u);
  }
  put(cx - 50, cy + 47.403927f, 0, 721.40393f);
  put(cx + 4.9039264f, cy + 47.403927f, 54.903927f, 721.40393f);
  Blend(1);
  Prims(GetHudSheets().battle, v, 30, kPrimTriangleStrip);
  Blend(0);
}

void Fill(const OmbrixGauge& g, float X, float Y, uint8_t A) {
  const float a = g.percentShown * kHudHalfTurn / 100.0f;
  const auto fan = [&](float cx, float cy, float tu, float tv) {
    TexturedVertex2D v[40];
    int32_t n = 0;
    const auto put = [&](float dx, float dy) {
      v[n++] = TexturedVertex2D{tu + dx, tv + dy, 255, 255, 255, A, cx + dx, cy + dy, 0xFFFF};
    };
    const auto rim = [&](float theta) { put(-103.5f * std::cos(theta), 103.5f * std::sin(theta)); };
    rim(a);
    for (int32_t k = std::clamp(static_cast<int32_t>(std::floor(a * 8.0f / kHudHalfTurn)), 0, 15); k >= 1; --k) {
      put(0, 0);
      rim(static_cast<float>(k) * kHudHalfTurn / 8.0f);
    }
    put(0, 0);
    put(X - cx, 0);
    Prims(GetHudSheets().battle, v, n - 2, kPrimTriangleStrip);
  };
  Blend(1);
  fan(X + 103.5f, Y + 22.5f, 103.5f, 390.5f);
  Blend(0);
  fan(X + 103.5f, Y + 23.5f, 103.5f, 519.5f);
}

void Counter(GameScene* scene, OmbrixGauge& g, float x, float y, float a) {
  const int32_t window = GetHudSheets().window, sheet = GetHudSheets().battle;
  Sprite(window, x - 131, y + 41, x + 59, y + 56, 22, 752, 105, 783, a);
  Sprite(window, x + 54, y + 34, x + 73, y + 62, 106, 752, 128, 783, a);
  Sprite(sheet, x - 10, y + 20, x + 62, y + 52, 64, 724, 136, 756, a);
  // Points are kept unclamped: the float is held to the counter's range before the cast.
  const int32_t value = static_cast<int32_t>(std::clamp(g.pointsShown, 0.0f, 9999.0f));
  const int32_t digits = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
  int32_t target[4];
  for (int32_t k = 0, v = value; k < 4; ++k, v /= 10) target[k] = v % 10;
  int32_t higher = 0;  // the roll of the wheels above: 0 none, 1 down, 2 up
  for (int32_t k = 3; k >= 0; --k) {
    if (k >= digits) {
      g.wheel[k] = 0, g.wheelDir[k] = 0;
      continue;
    }
    g.wheelDir[k] = 0;
    if (g.wheel[k] != target[k]) {
      if (higher == 2)
        g.wheel[k] = 0;
      else if (higher == 1)
        g.wheel[k] = 9;
      if (g.wheel[k] < target[k]) {
        ++g.wheel[k];
        g.wheelDir[k] = 2;
      } else if (g.wheel[k] > target[k]) {
        --g.wheel[k];
        g.wheelDir[k] = 1;
      }
    }
    if (g.wheelDir[k] == 2 || (g.wheelDir[k] == 1 && higher != 2)) higher = g.wheelDir[k];
  }
  const uint8_t A = AlphaByte(a);
  const uint32_t colour = uint32_t{A} * 0x01010101u;
  for (int32_t k = 0; k < digits; ++k)
    DrawSheetNumber(scene->context, sheet, g.wheel[k], x - 35.0f * static_cast<float>(k), y, 48, 48, 35, 0, 976, 48, 2,
                    colour);
}

}  // namespace

void GaugeStep(GameScene* scene, OmbrixGauge* g, float dt, bool showEffects, float x, float y, int32_t anchorX,
               int32_t anchorY) {
  if (!g) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, anchorX, anchorY, &X, &Y);
  if (g->delay <= 0.0f && g->animLength <= 0.0f) {
    g->pointsShown = g->points;
    g->stocksShown = g->stocks;
  } else {
    g->delay -= dt;
    if (g->delay <= 0.0f && !g->burstDone) {
      if (!g->burstWanted) {
        g->counting = 1;
      } else {
        const int32_t n = static_cast<int32_t>(std::clamp((g->points - g->pointsFrom) * 2.0f, -1.0f, 15.0f));
        const float ox = 960.0f + (2.0f * RandomUnitFloat() - 1.0f) * 200.0f * UiScale();
        const float oy = 540.0f + (2.0f * RandomUnitFloat() - 1.0f) * 200.0f;
        HudOrbModule& orbs = GetFieldObjArea().hud.orbs;
        orbs.target[0] = g->tipX, orbs.target[1] = g->tipY;
        orbs.arrived = 0;
        for (int32_t i = 0; i < n; ++i) {
          float dx = 2.0f * RandomUnitFloat() - 1.0f, dy = 2.0f * RandomUnitFloat() - 1.0f;
          const float len = std::sqrt(dx * dx + dy * dy);
          if (len > 0.0f) dx /= len, dy /= len;
          SpawnHudOrb(ox, oy, dx, dy, kSparkKind);
        }
        g->burstDone = 1;
        if (n < 1) g->counting = 1;
      }
    }
    // The sparks start the count when the first reaches the tip.
    if (g->burstDone && !g->counting && GetFieldObjArea().hud.orbs.arrived) g->counting = 1;
    if (g->counting) {
      const float r = g->animLength > 0.0f ? g->animTime / g->animLength : 1.0f;
      const float k = 1.0f - (1.0f - r) * (1.0f - r);
      if (g->points != g->pointsFrom && static_cast<int32_t>(g->animTime) % 2 == 0) PlaySE3D(kCountSound, 100);
      g->animTime = std::min(g->animTime + dt, g->animLength);
      g->pointsShown = g->pointsFrom + (g->points - g->pointsFrom) * k;
      if (g->animTime >= g->animLength) {
        g->pointsShown = g->points;
        g->delay = 0.0f;
        g->animLength = 0.0f;
      }
    }
  }
  const int32_t c =
      std::min(static_cast<int32_t>(std::clamp(std::max(g->percentShown, g->pointsShown), 0.0f, 1.0e6f) * 0.01f),
               g->stockMax);
  if (c != g->stocksShown) {
    const bool up = c > g->stocksShown;
    g->stocksShown = c;
    if (showEffects)
      g->stockEffect = PlaySystemEffect(scene, up ? kStockFilled : kStockEmptied,
                                        X + (up ? 158.0f : 184.0f) + 26.0f * static_cast<float>(c), Y + 42.0f - 1080.0f,
                                        1.0f);
  }
  g->percentShown = std::min(g->pointsShown, 100.0f);
  if (g->stockEffect && !EffectAlive(scene, g->stockEffect)) g->stockEffect = 0;
  if (g->moonAnimate)
    g->moonShown += (g->moonTarget - g->moonShown) * dt * 0.16f;
  else
    g->moonShown = g->moonTarget;
  const float a = g->percentShown * 0.03141593f;
  g->tipX = X + 103.5f - 64.0f * std::cos(a);
  g->tipY = Y + 23.5f + 64.0f * std::sin(a);
}

void GaugeDraw(GameScene* scene, OmbrixGauge* g, float x, float y, int32_t anchorX, int32_t anchorY, float alpha) {
  if (!g) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, anchorX, anchorY, &X, &Y);
  const float a = std::clamp(alpha * g->alpha, 0.0f, 1.0f);
  const uint8_t A = static_cast<uint8_t>(a * 255.0f + 0.5f);
  g->stocks = std::clamp(g->stocks, 0, std::max(g->stockMax, 0));
  g->points = std::clamp(g->points, 0.0f, 999.0f);
  g->moonShown = std::clamp(g->moonShown, 0.0f, 100.0f);
  g->moonTarget = std::clamp(g->moonTarget, 0.0f, 100.0f);
  g->percentShown = std::clamp(g->percentShown, 0.0f, 100.0f);
  const int32_t sheet = GetHudSheets().battle;
  Sprite(sheet, X + 53.5f, Y - 25.5f, X + 153.5f, Y + 74.5f, 100, 624, 200, 724, a);
  MoonShadow(*g, X, Y, A);
  Sprite(sheet, X, Y, X + 207, Y + 127, 0, 240, 207, 367, a);
  Fill(*g, X, Y, A);
  for (int32_t i = 0; i < g->stockMax && i < 64; ++i) {
    const float sx = X + 169 + 26.0f * static_cast<float>(i), sy = Y + 26;
    if (i < g->stocksShown)
      Sprite(sheet, sx, sy, sx + 32, sy + 32, 32, 724, 64, 756, a);
    else
      CanvasSprite(sheet, sx, sy, sx + 32, sy + 32, 0.0f, 0.70703125f, 0.030273438f, 0.7373047f, a);
  }
  Counter(scene, *g, X + 282, Y - 26, a);
}

void UpdateOmbrixGauge(GameScene* scene, float dt) {
  if (!scene || !scene->context) return;
  SceneUiHolders& ui = scene->ui;
  const int32_t mode = Flag(scene, 743);
  bool visible = false;
  if (mode != 1) {
    const DefenceView v = scene->interceptBattle ? SideDefence().View(scene) : DefenceView{};
    if (v.exists && v.stageKind != 9 && v.activeInWave) {
      visible = false;
    } else if (ui.gaugeHold > 0.0f) {
      visible = true;
    } else {
      visible = !((scene->context->sceneState.load() & 0x401u) || IsBossPhase(scene));
    }
  }
  if (mode == 3 || mode == 4 || mode == 5 || mode == 6 || mode == 9 || mode == 10 || mode == 13 || mode == 14 ||
      mode == 17 || mode == 18)
    visible = true;
  ui.gaugeVisibility = visible ? std::min(1.0f, ui.gaugeVisibility + dt * 0.1f) : std::max(0.0f, ui.gaugeVisibility - dt * 0.1f);
  if (ui.gaugeHold > 0.0f) ui.gaugeHold = std::max(0.0f, ui.gaugeHold - dt);
  const HudLayoutRow row = ReadHudLayoutRow("BTLIF_OMBRIXGAUGE");
  PhaseRows rows{};
  if (visible && PhaseRowsOf(mode, &rows)) {
    const float startId = std::min(Cell(rows.start, 0), 1.0e9f), loopId = std::min(Cell(rows.loop, 0), 1.0e9f);
    const float interval = Cell(rows.loop, 1);
    if (startId <= -1.0f && loopId <= -1.0f) {
      ui.gaugeEffectTimer = 0.0f;
    } else {
      float ax = 0.0f, ay = 0.0f;
      HudAnchor(row.x + 104.0f, row.y + 25.0f, row.modeX, row.modeY, &ax, &ay);
      const float sx = GetUiLayout() ? UiLayoutMapX(GetUiLayout(), ax, row.modeX) : ax, sy = ay - 1080.0f;
      const float old = ui.gaugeEffectTimer;
      ui.gaugeEffectTimer += dt;
      if (old <= 0.0f && startId >= 0.0f) {
        PlaySystemEffect(scene, static_cast<uint32_t>(startId), sx, sy, UiScale());
      } else if (loopId >= 0.0f) {
        const int32_t n = std::max(1, static_cast<int32_t>(std::clamp(interval, 0.0f, 1.0e6f)));
        const int32_t i = static_cast<int32_t>(std::min(old, 1.0e9f)), j = static_cast<int32_t>(std::min(ui.gaugeEffectTimer, 1.0e9f));
        if (i != j && (n == 1 || j - i >= n || j % n < i % n)) {
          PlaySystemEffect(scene, static_cast<uint32_t>(loopId), sx, sy, UiScale());
          if (ui.gaugeEffectTimer >= 2.0f * static_cast<float>(n)) ui.gaugeEffectTimer -= static_cast<float>(n);
        }
      }
    }
  } else {
    ui.gaugeEffectTimer = 0.0f;
  }
  GaugeStep(scene, &ui.gauge, dt, ui.gaugeVisibility > 0.0f, row.x, row.y, row.modeX, row.modeY);
}

void DrawSceneGauge(GameScene* scene) {
  if (!scene || scene->ui.gaugeVisibility <= 0.0f) return;
  const HudLayoutRow row = ReadHudLayoutRow("BTLIF_OMBRIXGAUGE");
  GaugeDraw(scene, &scene->ui.gauge, row.x, row.y, row.modeX, row.modeY, scene->ui.gaugeVisibility);
}
