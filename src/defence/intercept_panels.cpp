#include "defence/intercept_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "defence/intercept_battle.h"
#include "defence/intercept_draw.h"
#include "defence/intercept_hud.h"
#include "defence/intercept_params.h"
#include "defence/intercept_score.h"
#include "defence/intercept_widgets.h"
#include "game/hud_anchor.h"
#include "game/object_refs.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"

using namespace itc;

namespace {

// The slide of the banner's lines in their last 20 frames.
float SlideOut(float a) { return 216.0f - 216.0f * Clamp01(std::cos(Clamp01(a) * kPi / 2.0f - kPi) + 1.0f); }

// The banner's opening curve: eased in over 20 frames from `from`, held, and closed over the
// frames 90 to 110.
float Opening(float t, float from) {
  if (t < 90.0f) {
    const float k = 1.0f - std::min(0.05f * (t - from), 1.0f);
    return 1.0f - k * k;
  }
  return (110.0f - t) * (110.0f - t) * 0.0025f;
}

int32_t Digits(int32_t n) { return n >= 10 ? 2 : 1; }

// One row of a panel's table.
struct PanelRow {
  float dx, dy;
  int32_t t1, t2;  // t1 below 0: never drawn
  int32_t widget;
};

enum PanelWidget : int32_t {
  kPanelNone,
  kPanelTitle,
  kPanelBaseGaugeRow,
  kPanelDecoyGaugeRow,
  kPanelCrystalRow,
  kPanelDefeat,
  kPanelLife,
  kPanelHeading,
  kPanelName1, kPanelName2, kPanelName3, kPanelName4, kPanelName5,
  kPanelPoints1, kPanelPoints2, kPanelPoints3, kPanelPoints4, kPanelPoints5,
  kPanelBossLife,
  kPanelDominationRate,
  kPanelDominationLabel,
  kPanelDominationPoints,
};

struct PanelRun {
  InterceptBattle* battle;
  float px, py;
  float e, j;
  float alpha;            // the HUD alpha
  const float* lit;       // thresholds of names 1-5 (below 0: none)
  float domLit;           // the domination label's threshold
};

void PanelWidgetDraw(const PanelRun& run, int32_t widget, float x, float y, float a) {
  InterceptBattle* b = run.battle;
  auto lit = [&](int32_t n) { return run.e > run.lit[n - 1]; };
  switch (widget) {
    case kPanelTitle: DrawWaveClearTitle(b, x, y, a); break;
    case kPanelBaseGaugeRow:
      ResultRowPlate(x, y, 372.0f, a);
      DrawPanelLabel(LiteralText(1287), x, y, a);
      DrawBaseGauges(b, x + 104.0f, y, a, -22.0f, true);
      break;
    case kPanelDecoyGaugeRow:
      ResultRowPlate(x, y, 372.0f, a);
      DrawPanelLabel(LiteralText(1288), x, y, a);
      DrawDecoyGauges(b, x + 104.0f, y, a, -6.0f);
      break;
    case kPanelCrystalRow:
      ResultRowPlate(x, y, 372.0f, a);
      DrawPanelLabel(LiteralText(1297), x, y, a);
      DrawCrystalCounter(b, x + 104.0f, y, a);
      break;
    case kPanelDefeat: DrawWaveDefeatRateRow(b, x, y, a); break;
    case kPanelLife: DrawWaveLifeRateRow(b, x, y, a); break;
    case kPanelHeading: DrawBonusHeadingRow(b, x, y, a); break;
    case kPanelName1: case kPanelName2: case kPanelName3: case kPanelName4: case kPanelName5: {
      const int32_t n = widget - kPanelName1 + 1;
      DrawWaveBonusName(b, n, x, y, a, lit(n));
      break;
    }
    case kPanelPoints1: case kPanelPoints2: case kPanelPoints3: case kPanelPoints4: case kPanelPoints5:
      DrawWaveBonusPoints(b, widget - kPanelPoints1 + 1, x, y, a);
      break;
    case kPanelBossLife: DrawBossLifeRow(b, x, y, a); break;
    case kPanelDominationRate: DrawDominationRateRow(b, x, y, a); break;
    case kPanelDominationPoints: DrawDominationBonusPoints(b, x, y, a); break;
    case kPanelDominationLabel: {
      uint32_t colour = 0xFFCFCFCFu;
      if (run.e > run.domLit) {
        if (GetDominationRate(b) < 750) {
          colour = 0xFF7F7F7Fu;
        } else {
          colour = 0xFFFFFFFFu;
          // Added once per wave, like the wave bonuses that their checks add.
          if (!b->hud.waveDominationAwarded) {
            b->hud.waveDominationAwarded = 1;
            AddInterceptEvent(&b->events, GetInterceptValue(b, 12), 5, 12);
          }
        }
      }
      Text("Domination Bonus", x, y, 32.0f, a, 1.0f, colour);
      break;
    }
    default: break;
  }
}

// The rows of a table; `shiftFrom` and up are moved down by `shift`.
void PanelRows(const PanelRun& run, const PanelRow* rows, int32_t count, int32_t shiftFrom, float shift) {
  for (int32_t i = 0; i < count; ++i) {
    const PanelRow& row = rows[i];
    if (row.t1 < 0 || row.widget == kPanelNone) continue;
    float f = 0.0f, dx = 0.0f;
    if (!TimedRow(run.e, run.j, row.t1, row.t2, &f, &dx)) continue;
    const float y = run.py + row.dy + (i >= shiftFrom ? shift : 0.0f);
    PanelWidgetDraw(run, row.widget, run.px + row.dx + dx, y, f * run.alpha);
  }
}

float WaveTimer(const InterceptBattle* b) { return b->waveTimer; }

}  // namespace

bool TimedRow(float e, float j, int32_t t1, int32_t t2, float* factor, float* dx) {
  const float T1 = static_cast<float>(t1), T2 = static_cast<float>(t2);
  if (!(e > T1) || !(j >= T2)) return false;
  if (e < T1 + 7.0f) {
    const float p = Clamp01((e - T1) / 7.0f);
    *dx = 128.0f * SinQ(p) - 128.0f;
    *factor = p;
  } else if (j >= T2 + 7.0f) {
    *dx = 0.0f;
    *factor = 1.0f;
  } else {
    const float q = Clamp01((j - T2) / 7.0f);
    *dx = 128.0f - 128.0f * SinQ(q);
    *factor = q;
  }
  return true;
}

void DrawWaveBanner(InterceptBattle* battle, float alpha) {
  if (!IsWaveBannerTime(battle)) return;
  const float t = battle->waveStartClock;
  Band(6);
  float cx = 0.0f, cy = 0.0f;
  HudAnchor(0.0f, -284.0f, 6, 6, &cx, &cy);
  const int32_t n = std::clamp(battle->waveNumber + 1, 1, 99);
  const bool kind7 = IsStageKind(battle, 7);
  // The band.
  const float a = Opening(t, 0.0f);
  const float s = SinQ(a);
  SoftBand(cx - 240.0f * s, cy, cx + 240.0f * s, cy + 128.0f, 720.0f * s, 0.0f, 0x000000u,
           (1.0f - (1.0f - a) * (1.0f - a)) * 0.75f * alpha);
  const bool last = IsLastWave(battle);
  const float w = last ? 102.0f : 70.0f + 12.0f * static_cast<float>(Digits(n) - 1);
  if (!kind7) {
    const float a2 = Opening(t, 0.0f);
    const float d = t < 90.0f ? 216.0f * SinQ(a2) - 216.0f : SlideOut(a2);
    const uint8_t A = static_cast<uint8_t>(Clamp01(a2 * alpha) * 255.0f);
    const float X = cx - w + d, Y = cy + 11.0f;
    Batch batch(battle->texBoard);
    if (last) {
      batch.Add(X, Y, X + 96.0f, Y + 40.0f, 536.0f, 528.0f, 632.0f, 568.0f, A);
      batch.Add(X + 96.0f, Y, X + 204.0f, Y + 40.0f, 320.0f, 528.0f, 428.0f, 568.0f, A);
    } else {
      batch.Add(X, Y, X + 108.0f, Y + 40.0f, 320.0f, 528.0f, 428.0f, 568.0f, A);
      char digits[4];
      SafeFormat(digits, sizeof digits, "%d", n);
      float pen = X + 108.0f;
      for (const char* c = digits; *c; ++c, pen += 24.0f) {
        const float u = 32.0f * static_cast<float>(*c - '0');
        batch.Add(pen, Y, pen + 32.0f, Y + 40.0f, u, 528.0f, u + 32.0f, 568.0f, A);
      }
    }
    batch.Draw();
    InterceptHudState& hud = battle->hud;
    if (t < 110.0f && !hud.supportTutorialShown && battle->stageId == 2 && battle->waveNumber + 1 == 2) {
      PostObjectEvent(battle->game, "system:TU_ITC_SUPPORT_SKILL", nullptr);
      hud.supportTutorialShown = 1;
    }
  }
  if (t > 40.0f) {
    float a3 = 0.0f, d3 = 0.0f, g = 0.0f;
    if (t < 90.0f) {
      a3 = Opening(t, 40.0f);
      d3 = 216.0f * SinQ(a3) - 216.0f;
      g = t < 60.0f ? 0.05f * (60.0f - t) : 0.0f;
    } else {
      a3 = Opening(t, 40.0f);
      d3 = SlideOut(a3);
    }
    if (a3 > 0.0f) {
      const float B = std::trunc(Clamp01(a3 * alpha) * 255.0f);
      const float X2 = cx - 112.0f + d3, Y2 = cy + (kind7 ? 36.0f : 61.0f);
      Batch batch(battle->texBoard);
      batch.Add(X2, Y2, X2 + 224.0f, Y2 + 56.0f, 528.5f, 408.5f, 751.5f, 463.5f, static_cast<uint8_t>(B));
      if (g != 0.0f) {
        const float e = Clamp01(std::cos(Clamp01(g) * kPi / 2.0f - kPi) + 1.0f);
        const float mx = 56.0f - 56.0f * e, my = 14.0f - 14.0f * e;
        batch.Add(X2 - mx, Y2 - my, X2 + 224.0f + mx, Y2 + 56.0f + my, 528.5f, 408.5f, 751.5f, 463.5f,
                  static_cast<uint8_t>(std::trunc(B * Clamp01(g))));
      }
      batch.Draw();
    }
  }
  RestoreViewport();
}

void DrawWaveClearTitle(InterceptBattle* battle, float x, float y, float alpha) {
  const int32_t n = std::clamp(battle->waveNumber, 1, 99);
  const uint8_t A = AlphaByte(alpha);
  const bool boss = IsBossStage(battle);
  const float w = boss ? 80.0f : 108.0f, h = boss ? 48.0f : 40.0f;
  const float cu0 = boss ? 560.0f : 428.0f, cv1 = boss ? 576.0f : 568.0f, cu1 = boss ? 640.0f : 536.0f;
  Batch batch(battle->texBoard);
  float pen = 0.0f;
  if (battle->waveNumber == GetWaveTotal(battle)) {
    const float X = x - 102.0f - w / 2.0f;
    batch.Add(X, y, X + 96.0f, y + 40.0f, 536.0f, 528.0f, 632.0f, 568.0f, A);
    batch.Add(X + 96.0f, y, X + 204.0f, y + 40.0f, 320.0f, 528.0f, 428.0f, 568.0f, A);
    pen = X + 204.0f;
  } else {
    const float X = x - (w + (n < 10 ? 140.0f : 164.0f)) / 2.0f;
    batch.Add(X, y, X + 108.0f, y + 40.0f, 320.0f, 528.0f, 428.0f, 568.0f, A);
    char digits[4];
    SafeFormat(digits, sizeof digits, "%d", n);
    pen = X + 108.0f;
    for (const char* c = digits; *c; ++c) {
      const float u = 32.0f * static_cast<float>(*c - '0');
      batch.Add(pen, y, pen + 32.0f, y + 32.0f, u, 528.0f, u + 32.0f, 560.0f, A);
      pen += c[1] ? 24.0f : 32.0f;
    }
  }
  batch.Add(pen, y, pen + w, y + h, cu0, 528.0f, cu1, cv1, A);
  batch.Draw();
}

namespace {

// The dark band and the header bar of the ordinary and the crystal panels.
void OrdinaryFrame(float px, float py, float v, float alpha) {
  const float s = std::sin(v * kPi / 2.0f);
  SoftBand(px - 198.0f * s, py, px + 198.0f * s, py + 480.0f, 64.0f * s, 0.0f, 0x2F2F2F, 0.9f * v * alpha);
  Bar(BoxSheet(), px - 221.0f * s, px - 221.0f * s + 32.0f, px + 221.0f * s - 32.0f, px + 221.0f * s, py + 40.0f,
      py + 72.0f, 0.0f, 128.0f, 752.0f, 784.0f, v * alpha);
}

// The right-hand anchor of the boss and domination panels (1824, 158.4).
void RightPanelAnchor(float* px, float* py) { HudAnchor(0.0f, 116.0f, 5, 4, px, py); }

// A 2-pixel separator with ends fading over `feather`.
void Line(float x0, float x1, float y, float feather, float alpha) {
  SoftBand(x0, y, x1, y + 2.0f, feather, 0.0f, 0x8F8F8F, alpha);
}

// The boss and domination panels' backdrop at the right, its half-width opening with the panel;
// gives the opening's sine, which the panels' lines widen by.
float RightPanelFrame(float v, float alpha, float* px, float* py) {
  Band(-1);
  RightPanelAnchor(px, py);
  const float s = std::sin(v * kPi / 2.0f);
  SoftBand(*px - 432.0f * s, *py, *px + 432.0f * s, *py + 510.0f, 320.0f * s, 0.0f, 0x00213A, 0.75f * v * alpha);
  return s;
}

}  // namespace

void DrawWaveResultPanel(InterceptBattle* battle, float alpha) {
  const float v = battle->resultPanelOpen;
  if (!(v > 0.0f)) return;
  const HudLayoutRow place = ReadHudLayoutRow("BTLIF_INTBTL_SRESULT");
  Band(place.modeX);
  float px = 0.0f, py = 0.0f;
  HudAnchor(place.x, place.y, place.modeX, place.modeY, &px, &py);
  OrdinaryFrame(px, py, v, alpha);
  static const PanelRow kRows[] = {
      {0, 15, 0, 5, kPanelTitle},          {-190, 62, 3, 32, kPanelBaseGaugeRow}, {-190, 98, 6, 29, kPanelDecoyGaugeRow},
      {-190, 170, 9, 26, kPanelDefeat},    {-190, 206, 12, 23, kPanelLife},       {-190, 242, 15, 20, kPanelHeading},
      {-190, 278, 18, 17, kPanelName1},    {-190, 314, 21, 14, kPanelName2},      {-190, 350, 24, 11, kPanelName3},
      {-190, 386, 27, 8, kPanelName4},     {-190, 422, 30, 5, kPanelName5},       {164, 278, 50, 17, kPanelPoints1},
      {164, 314, 70, 14, kPanelPoints2},   {164, 350, 90, 11, kPanelPoints3},     {164, 386, 110, 8, kPanelPoints4},
      {164, 422, 130, 5, kPanelPoints5}};
  static const float kLit[5] = {50, 70, 90, 110, 130};
  const PanelRun run{battle, px, py, 340.0f - WaveTimer(battle), WaveTimer(battle) - 100.0f, alpha, kLit, 0.0f};
  PanelRows(run, kRows, 16, 99, 0.0f);
  RestoreViewport();
}

void DrawBossResultPanel(InterceptBattle* battle, float alpha) {
  const float v = battle->resultPanelOpen;
  if (!(v > 0.0f)) return;
  float px = 0.0f, py = 0.0f;
  const float s = RightPanelFrame(v, alpha, &px, &py);
  Line(px - 368.0f * s, px + 368.0f * s, py + 111.0f, 192.0f * s, v * alpha);
  const bool boss = battle->objects[kInterceptBossSlot] != nullptr;
  const float w = std::min((WaveTimer(battle) - 330.0f) / 7.0f, 1.0f) * s * 192.0f;
  const float S = boss ? 236.0f : 177.0f;
  if (w > 0.0f) {
    if (boss) Line(px - 176.0f - w, px - 176.0f + w, py + 236.0f, w, v * alpha);
    Line(px - 176.0f - w, px - 176.0f + w, py + S + 46.0f, w, v * alpha);
  }
  static const PanelRow kRows[] = {
      {-233, 20, 0, 5, kPanelTitle},    {-440, 160, 3, 26, kPanelBossLife}, {0, 0, -1, 0, kPanelNone},
      {0, 0, -1, 0, kPanelNone},        {-440, 6, 6, 23, kPanelLife},       {-440, 57, 9, 20, kPanelHeading},
      {-402, 93, 12, 17, kPanelName1},  {-402, 125, 15, 14, kPanelName2},   {-402, 157, 18, 11, kPanelName3},
      {-402, 189, 21, 8, kPanelNone},   {-402, 221, 24, 5, kPanelName5},    {-20, 93, 49, 17, kPanelPoints1},
      {-20, 125, 74, 14, kPanelPoints2}, {-20, 157, 99, 11, kPanelPoints3}, {-20, 189, 124, 8, kPanelNone},
      {-20, 221, 149, 5, kPanelPoints5}};
  static const float kLit[5] = {49, 74, 99, -1, 149};
  const float t = WaveTimer(battle);
  const PanelRun run{battle, px, py, 570.0f - t, t - 330.0f, alpha, kLit, 0.0f};
  PanelRows(run, kRows, 16, 2, S);
  if (320.0f - t > 0.0f) DrawSupporterRanking(battle, px - 244.0f, py, alpha, 320.0f - t, t - 110.0f);
  RestoreViewport();
}

void DrawDominationResultPanel(InterceptBattle* battle, float alpha) {
  const float v = battle->resultPanelOpen;
  if (!(v > 0.0f)) return;
  float px = 0.0f, py = 0.0f;
  const float s = RightPanelFrame(v, alpha, &px, &py);
  const float t = WaveTimer(battle);
  const float k = std::min((t - 330.0f) / 7.0f, 1.0f) * s;
  if (k > 0.0f) {
    Line(px - 368.0f * k, px + 368.0f * k, py + 111.0f, 192.0f * k, v * alpha);
    Line(px - 176.0f - 192.0f * k, px - 176.0f + 192.0f * k, py + 223.0f, 192.0f * k, v * alpha);
  }
  static const PanelRow kRows[] = {
      {-233, 20, 0, 5, kPanelTitle},          {-325, 53, 0, 5, kPanelNone},          {-300, 53, -1, 0, kPanelNone},
      {-440, 128, 3, 26, kPanelDominationRate}, {-440, 0, 6, 23, kPanelLife},        {-440, 57, 9, 20, kPanelHeading},
      {-422, 93, 12, 17, kPanelName1},        {-422, 125, 15, 14, kPanelName2},      {-422, 157, 18, 11, kPanelName3},
      {-422, 189, 21, 8, kPanelName5},        {-422, 221, 24, 5, kPanelDominationLabel}, {-1, 93, 49, 17, kPanelPoints1},
      {-1, 125, 74, 14, kPanelPoints2},       {-1, 157, 99, 11, kPanelPoints3},      {-1, 189, 124, 8, kPanelPoints5},
      {-1, 221, 149, 5, kPanelDominationPoints}};
  // Name 5 stands in the fourth row here and lights after 124.
  static const float kLit[5] = {49, 74, 99, -1, 124};
  const PanelRun run{battle, px, py, 570.0f - t, t - 330.0f, alpha, kLit, 149.0f};
  PanelRows(run, kRows, 16, 4, 177.0f);
  RestoreViewport();
}

void DrawQuotaResultPanel(InterceptBattle* battle, float alpha) {
  const float v = battle->resultPanelOpen;
  if (!(v > 0.0f)) return;
  Band(-1);
  float px = 0.0f, py = 0.0f;
  HudAnchor(-288.0f, 234.0f, 5, 4, &px, &py);
  OrdinaryFrame(px, py, v, alpha);
  static const PanelRow kRows[] = {
      {-233, 20, 0, 5, kPanelTitle},      {-190, 62, 3, 29, kPanelCrystalRow}, {-190, 170, 6, 26, kPanelDefeat},
      {-190, 206, 9, 23, kPanelLife},     {-190, 242, 12, 20, kPanelHeading},  {-190, 278, 15, 17, kPanelName1},
      {-190, 314, 18, 14, kPanelName2},   {-190, 350, 21, 11, kPanelName3},    {-190, 386, 24, 8, kPanelName4},
      {-190, 422, 27, 5, kPanelName5},    {164, 278, 47, 17, kPanelPoints1},   {164, 314, 67, 14, kPanelPoints2},
      {164, 350, 87, 11, kPanelPoints3},  {164, 386, 107, 8, kPanelPoints4},   {164, 422, 127, 5, kPanelPoints5}};
  static const float kLit[5] = {47, 67, 87, 107, 127};
  const float t = WaveTimer(battle);
  const PanelRun run{battle, px, py, 570.0f - t, t - 330.0f, alpha, kLit, 0.0f};
  PanelRows(run, kRows, 15, 99, 0.0f);
  RestoreViewport();
}
