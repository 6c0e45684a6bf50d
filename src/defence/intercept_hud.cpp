#include "defence/intercept_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_draw.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_panels.h"
#include "defence/intercept_params.h"
#include "defence/intercept_waves.h"
#include "fieldobj/defence_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/object_refs.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "party/canvas2d.h"
#include "sound/sound.h"
#include "table/npc_param_table.h"

using namespace itc;

namespace {

constexpr int32_t kGameFlagSupportHidden = 646;
constexpr int32_t kLiteralScore = 1254;

// An event script runs in the context (its main call holds a script and a statement).
bool EventScriptRuns(const GameContext* game) {
  if (!game || !game->objects.get()) return false;
  const ScriptCall& main = game->objects->main;
  return main.scriptId >= 0 && main.statement != nullptr;
}

// A balance-placed panel: its band, then its anchor point.
HudLayoutRow Placed(const char* key, float* x, float* y) {
  const HudLayoutRow row = ReadHudLayoutRow(key);
  Band(row.modeX);
  HudAnchor(row.x, row.y, row.modeX, row.modeY, x, y);
  return row;
}

bool KindShowsCounters(const InterceptBattle* b) {
  const int32_t kind = InterceptStageKind(b);
  return kind != 4 && kind != 9;
}

// The slide (the row offset), fade and pop values of a call slot that the support-call step
// moves.
struct SupportCallMotion {
  float slide, fade, pop;
};
SupportCallMotion SupportCallMotionOf(const SupportCall& call) {
  SupportCallMotion m{call.rowOffset, call.fade, call.pop};
  if (!std::isfinite(m.slide)) m.slide = 0.0f;
  if (!std::isfinite(m.fade)) m.fade = 0.0f;
  if (!std::isfinite(m.pop)) m.pop = 0.0f;
  return m;
}

struct AlertKind {
  int32_t text;
  int32_t sound;
};
constexpr AlertKind kAlerts[5] = {{474, 1414}, {1339, 1414}, {1340, 2161}, {1348, 2161}, {1407, 2161}};

}  // namespace

bool IsWaveBannerTime(const InterceptBattle* b) {
  if (!KindShowsCounters(b)) return false;
  return b->waveStartClock >= 0.0f && b->waveStartClock < 110.0f && !IsWavesExhausted(b, b->waveNumber);
}

void DrawInterceptScorePanel(InterceptBattle* b, float alpha) {
  if (!KindShowsCounters(b)) return;
  float x = 0.0f, y = 0.0f;
  Placed("BTLIF_INTBTL_SCORE", &x, &y);
  Shadowed(LiteralText(kLiteralScore), x, y - 1.0f, 30.0f, alpha, 0.9f, 0xFFE4E1B8u);
  const float shown = std::min(std::max(b->events.shown, 0.0f), 999999999.0f);
  const int32_t score = std::min(RoundHalfAway(shown), 999999999);
  char text[16];
  SafeFormat(text, sizeof text, "%03d,%03d,%03d", score / 1000000, score / 1000 % 1000, score % 1000);
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  int32_t grey = 0;
  while (grey < length - 1 && (text[grey] == '0' || text[grey] == ',')) ++grey;
  char lead[16];
  std::memcpy(lead, text, static_cast<size_t>(grey));
  lead[grey] = '\0';
  Shadowed(lead, x + 66.0f, y - 12.0f, 44.0f, alpha, 0.878f, 0xFF7F7F7Fu);
  Shadowed(text + grey, x + 66.0f + Width(lead, 44.0f, 0.878f), y - 12.0f, 44.0f, alpha, 0.878f, 0xFFFFAE00u);
}

void DrawInterceptPointPopups(InterceptBattle* b, float x, float y, float alpha) {
  for (const PointPopup& p : b->popups) {
    if (!(p.slide > 0.0f) || !p.shown || p.labelKind < 0 || p.labelKind > 4) continue;
    const float left = x - (1.0f - p.slide) * 218.0f;
    SoftBand(left + 48.0f, y + p.offset + 2.0f, left + 264.0f, y + p.offset + 28.0f, 0.0f, 0.0f, 0x3F3F3F,
             0.75f * p.slide * alpha);
    char points[32];
    SafeFormat(points, sizeof points, "+%d Pts.", p.points);
    const float w = Width(points, 30.0f);
    const float squeeze = w > 112.0f ? 112.0f / w : 1.0f;
    Text(points, x + 308.0f - w * squeeze, y + p.offset, 30.0f, p.slide * alpha, squeeze, 0xFFFFD200u);
  }
}

void PlaceInterceptPointPopups(InterceptBattle* b) {
  if (!KindShowsCounters(b)) return;
  float x = 0.0f, y = 0.0f;
  Placed("BTLIF_INTBTL_BONUSLOG", &x, &y);
  DrawInterceptPointPopups(b, x, y, b->scene ? std::clamp(b->scene->status.hudOpacity, 0.0f, 1.0f) : 1.0f);
}

void DrawWaveCounter(InterceptBattle* b, float alpha) {
  if (!KindShowsCounters(b)) return;
  float x = 0.0f, y = 0.0f;
  Placed("BTLIF_INTBTL_WAVEINFO", &x, &y);
  const uint8_t A = AlphaByte(Clamp01(alpha * b->waveInfoFade));
  const int32_t n = b->waveTimer <= 0.0f ? b->waveNumber + 1 : b->waveNumber;
  const bool last = n >= 1 && IsLastWave(b);
  const int32_t shown = n < 1 ? 1 : std::min(n, 99);
  char digits[4];
  SafeFormat(digits, sizeof digits, "%d", shown);
  const int32_t count = static_cast<int32_t>(std::strlen(digits));
  const float w = last ? 102.0f : 70.0f + 12.0f * static_cast<float>(count - 1);
  const float y0 = y - 90.0f;
  float pen = x - w;
  Batch batch(b->texBoard);
  batch.Add(pen - 24.0f, y0, pen, y0 + 40.0f, 640.0f, 528.0f, 664.0f, 568.0f, A);
  if (last) {
    batch.Add(pen, y0, pen + 96.0f, y0 + 40.0f, 536.0f, 528.0f, 632.0f, 568.0f, A);
    pen += 96.0f;
  }
  batch.Add(pen, y0, pen + 108.0f, y0 + 40.0f, 320.0f, 528.0f, 428.0f, 568.0f, A);
  pen += 108.0f;
  if (last) {
    pen -= 6.0f;
  } else {
    for (int32_t i = 0; i < count; ++i, pen += 24.0f) {
      const float u = 32.0f * static_cast<float>(digits[i] - '0');
      batch.Add(pen, y0, pen + 32.0f, y0 + 32.0f, u, 528.0f, u + 32.0f, 560.0f, A);
    }
    pen += 8.0f;
  }
  batch.Add(pen, y0, pen + 24.0f, y0 + 40.0f, 640.0f, 528.0f, 664.0f, 568.0f, A);
  batch.Draw();
}

void DrawInterceptAlertBanner(InterceptBattle* b, float alpha) {
  InterceptHudState& hud = b->hud;
  const int32_t kind = b->hintKind;
  const float t = b->hintTime;
  if (kind >= 1 && kind <= 5 && t > 30.0f && t < 240.0f) {
    const AlertKind& alert = kAlerts[kind - 1];
    if (!b->hintShown) {
      PlaySE3D(alert.sound, 100, 0, 1.0f, 0);
      b->hintShown = 1;
    }
    const float f = std::min(t < 40.0f ? (t - 30.0f) * 0.1f : (240.0f - t) * 0.1f, 1.0f);
    const float a = f * alpha;
    float x = 0.0f, y = 0.0f;
    Placed("BTLIF_INTBTL_WAVEINFO", &x, &y);
    const char* text = LiteralText(alert.text);
    const float width = Width(text, 45.0f);
    SoftBand(x - width / 2.0f - 60.0f, y + 63.0f, x + width / 2.0f + 60.0f, y + 112.0f, 56.0f, 0.0f, 0x000000,
             0.65f * a);
    Shadowed(text, x - width / 2.0f, y + 64.0f, 45.0f, a, 1.0f, 0xFFFF5F3Fu);
    if (b->eventsEnabled) {
      if (kind == 2 && !hud.bossTutorialShown) {
        PostObjectEvent(b->game, "system:TU_ITC_BOSS", nullptr);
        hud.bossTutorialShown = 1;
      } else if (kind == 3 && !hud.surpriseTutorialShown) {
        PostObjectEvent(b->game, "system:TU_ITC_SURPRISE_ATTACK", nullptr);
        hud.surpriseTutorialShown = 1;
      }
    }
  }
  if (t > 240.0f) {
    b->hintKind = 0;
    b->hintTime = b->hintTimePrev = -1.0f;
    b->hintShown = 0;
  }
}

void DrawMomentumGauge(InterceptBattle* b, float alpha) {
  float x = 0.0f, y = 0.0f;
  Placed("BTLIF_INTBTL_LASTFENCE", &x, &y);
  const float e = b->momentumShown / 1000.0f;
  const uint8_t A = AlphaByte(alpha);
  const float end = x - 304.0f + 16.0f + 580.0f * e;
  Batch gauge(b->texBoard);
  gauge.Add(x - 304.0f, y, x + 304.0f, y + 48.0f, 0.0f, 256.0f, 608.0f, 304.0f, A);
  if (e >= 1.0f) {
    gauge.Add(x - 304.0f, y, x + 304.0f, y + 48.0f, 0.0f, 304.0f, 608.0f, 352.0f, A);
  } else {
    gauge.Add(x - 304.0f, y, end, y + 48.0f, 0.0f, 304.0f, 24.0f + 560.0f * e, 352.0f, A);
    gauge.Add(end, y, x + 304.0f, y + 48.0f, 24.0f + 560.0f * e, 352.0f, 608.0f, 400.0f, A);
  }
  gauge.Draw();
  Bar(BoxSheet(), x - 286.0f, x - 254.0f, x + 254.0f, x + 286.0f, y - 9.0f, y + 23.0f, 0.0f, 128.0f, 752.0f, 784.0f,
      alpha);
  const float r = (b->momentum - b->momentumShown) / 100.0f;
  const float trend = r > 0.0f ? 0.25f * std::sqrt(std::min(r, 1.0f)) : r < 0.0f ? -0.25f * std::sqrt(std::min(-r, 1.0f)) : 0.0f;
  const float xe = std::min(end, x + 304.0f), yc = y + 18.0f;
  CanvasState(0, 1, 0);
  Batch marks(SecondSheet());
  const float s = (RandomUnitFloat() * 0.3f + 1.0f) * (0.75f + trend);
  marks.Add(xe - 18.0f, yc - 80.0f * s, xe + 14.0f, yc + 80.0f * s, 480.0f, 896.0f, 512.0f, 976.0f, A);
  marks.Add(xe - 18.0f, yc - 16.0f, xe + 14.0f, yc + 16.0f, 176.0f, 756.0f, 208.0f, 788.0f, A);
  if (GetWaveTotal(b) - b->waveNumber > 0) {
    const float s2 = (RandomUnitFloat() * 0.3f + 1.0f) * (0.75f - trend);
    marks.Add(xe - 15.0f, yc - 80.0f * s2, xe + 17.0f, yc + 80.0f * s2, 512.0f, 896.0f, 544.0f, 976.0f, A, 255, 175,
              175);
    marks.Add(xe - 14.0f, yc - 16.0f, xe + 18.0f, yc + 16.0f, 208.0f, 756.0f, 240.0f, 788.0f, A);
  }
  marks.Draw();
  CanvasState(0, 0, 0);
}

void DrawSupportQueue(InterceptBattle* b, float alpha) {
  const int32_t deck = b->supportDeckCount;
  if (deck <= 1) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(-159.0f, 238.0f, 1, 0, &x, &y);
  const float bannerT = b->supportBannerTime;
  const float fade = alpha * (1.0f - std::min((35.0f - std::fabs(bannerT - 35.0f)) / 15.0f, 1.0f));
  const InterceptHudState& hud = b->hud;
  const int32_t start = std::clamp(hud.supportAnnouncePos, 0, deck - 1);
  const int32_t maxCards = hud.supportAnnounceTimer > 0.0f ? 6 : 5;
  const float v = std::min(hud.supportAnnounceTimer / 30.0f, 1.0f);
  struct Card {
    int32_t id;
    float sum;
  } cards[6];
  int32_t n = 0;
  float sum = start == b->supportDeckPos ? std::max(b->supportTimerA, b->supportTimerB) : 0.0f;
  bool previousCard = false;
  for (int32_t k = 0; k < deck - 1 && n < maxCards && k < 63; ++k) {
    if (k > 0) sum += previousCard ? 450.0f : 135.0f;
    if (sum >= 2475.0f) break;
    const int32_t id = b->supportDeck[(start + k) % deck];
    previousCard = SupporterJoined(b, id);
    if (previousCard) cards[n++] = Card{id, sum};
  }
  // All cards in one batch of corner pairs, the last card first.
  Batch batch(b->texBoard3);
  for (int32_t i = n - 1; i >= 0; --i) {
    const Card& c = cards[i];
    float cardAlpha = Clamp01((2475.0f - c.sum) / 30.0f);
    float cx = x - 64.0f * static_cast<float>(i);
    if (hud.supportAnnounceTimer > 0.0f) {
      cx += 64.0f - 64.0f * v;
      if (i == 0) cardAlpha *= v;
      if (i == 5) cardAlpha *= 1.0f - v;
    }
    const uint8_t a = AlphaByte(std::min(c.sum / 30.0f, 1.0f) * cardAlpha * fade);
    const float share = c.sum / 2475.0f;
    const float g = share < 0.01f ? 0.0f : 90.0f * share;
    batch.Add(cx, y, cx + 96.0f, y + 96.0f, 288.0f, 384.0f, 384.0f, 480.0f, a);
    batch.Add(cx, y + g, cx + 96.0f, y + 96.0f, 384.0f, 384.0f + g, 480.0f, 480.0f, a);
    const float u = 96.0f * static_cast<float>(c.id % 5), vv = 96.0f * static_cast<float>(c.id / 5);
    if (g > 0.0f) batch.Add(cx, y, cx + 96.0f, y + g, u, vv, u + 95.0f, vv + g * 95.0f / 96.0f, a, 127, 127, 127);
    batch.Add(cx, y + g, cx + 96.0f, y + 96.0f, u, vv + g * 95.0f / 96.0f, u + 95.0f, vv + 95.0f, a);
  }
  batch.Draw();
}

void DrawSupportCallIcons(InterceptBattle* b, float alpha) {
  if (b->supportCalls[0].supporter < 0) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(-120.0f, 326.0f, 1, 0, &x, &y);
  Batch batch(b->texBoard2);
  for (int32_t i = kSupportCalls - 1; i >= 0; --i) {
    const SupportCall& call = b->supportCalls[i];
    if (call.supporter < 0 || !(call.remaining > 0.0f)) continue;
    const SupportCallMotion m = SupportCallMotionOf(call);
    const float used = call.duration > 0.0f ? (1.0f - call.remaining / call.duration) * 60.0f + 2.0f : 2.0f;
    const uint8_t a = AlphaByte(std::min(std::min(call.remaining / 30.0f, 1.0f) * m.fade * 4.0f, 1.0f) * alpha);
    const float u = 64.0f * static_cast<float>(((call.level % 8) + 8) % 8), v = 64.0f * static_cast<float>(std::max(call.level, 0) / 8);
    const float ix = x + m.slide, iy = y + m.pop, split = used / 63.0f * 52.0f;
    batch.Add(ix, iy, ix + 52.0f, iy + split, u, v, u + 63.0f, v + used, a, 95, 95, 95);
    batch.Add(ix, iy + split, ix + 52.0f, iy + 52.0f, u, v + used, u + 63.0f, v + 63.0f, a);
  }
  batch.Draw();
}

void DrawSupportCallBanner(InterceptBattle* b) {
  const int32_t id = b->supportBanner;
  if (!(b->supportBannerTime > 0.0f) || id < 0) return;
  const NpcParamTable* table = b->game ? b->game->npcParams.get() : nullptr;
  const NpcParamRow* row = FindNpcParam(table, id);
  const int32_t level = row ? SupporterLevel(b->game, id) : 0;
  const int32_t variant = id == kSupporterOne ? b->supportVariant : id == 6 ? (IsStageKind(b, 8) ? 0 : 1) : 0;
  const int32_t textLevel = level >= 4 ? 0 : level;
  const int32_t v = std::clamp(variant, 0, kNpcParamGroups - 1);
  const int32_t icon = row ? row->values[NpcParamEntry(v, std::clamp(level, 0, 3))] : 0;
  const char* name = row ? NpcParamText(table, row->texts[NpcParamEntry(v, textLevel)]) : "";
  const char* call = row ? NpcParamText(table, row->secondTexts[NpcParamEntry(v, textLevel)]) : "";
  const float t = b->supportBannerTime;
  const float m = std::max(std::min((35.0f - std::fabs(t - 35.0f)) / 15.0f, 1.0f), 0.0f);
  float ax = 0.0f, y = 0.0f;
  HudAnchor(-425.0f, 266.0f, 1, 0, &ax, &y);
  const float x = 1920.0f + (ax - 1920.0f) * std::sin(m * kPi / 2.0f);
  Sprite(b->texBoard, x, y, x + 528.0f, y + 64.0f, 0.0f, 400.0f, 528.0f, 464.0f, m);
  const float u = 64.0f * static_cast<float>(((icon % 8) + 8) % 8), vv = 64.0f * static_cast<float>(std::max(icon, 0) / 8);
  Sprite(b->texBoard2, x + 7.0f, y + 6.0f, x + 59.0f, y + 58.0f, u, vv, u + 64.0f, vv + 64.0f, m);
  char unescaped[256];
  Unescape(name, unescaped, sizeof unescaped);
  if (unescaped[0]) {
    const float w = Width(unescaped, 34.0f);
    Shadowed(unescaped, x + 74.0f, y + 3.0f, 34.0f, m, w > 335.0f ? 335.0f / w : 1.0f, 0xFFFFFFFFu);
  }
  if (call[0]) {
    const float w = Width(call, 22.0f);
    Text(call, x + 241.5f, y + 36.0f, 22.0f, m, w > 335.0f ? 335.0f / w : 1.0f, 0xFFFFB200u, 1);
  }
}

namespace {

// What the gauges read of an object: its ratio, whether it is down, and its shake.
struct GaugeLook {
  float ratio;
  bool down;
  bool hit;  // within 7 clock units of its last drop
};

GaugeLook LookAt(InterceptBattle* b, int32_t slot, CCharMgr* c) {
  const float maximum = MaximumLife(c);
  const float shown = EffectiveLife(c);
  GaugeLook look{shown >= 1.0f && maximum > 0.0f ? shown / maximum : 0.0f, shown < 1.0f, false};
  const double clock = b->scene ? b->scene->gameClock : 0.0;
  if (shown < b->savedLife[slot]) {
    b->savedLife[slot] = shown;
    b->hud.damageTime[slot] = clock;
  }
  look.hit = b->hud.damageTime[slot] > 0.0 && clock - b->hud.damageTime[slot] < 7.0;
  return look;
}

// The icon's colour and its shake.
void IconTint(const GaugeLook& look, float* dx, float* dy, uint8_t* r, uint8_t* g, uint8_t* bl) {
  *dx = *dy = 0.0f;
  *r = *g = *bl = look.down ? 127 : 255;
  if (look.hit) {
    *dx = RandomUnitFloat() * 4.0f - 2.0f;
    *dy = RandomUnitFloat() * 4.0f - 2.0f;
    *g = static_cast<uint8_t>(*g / 2);
    *bl = static_cast<uint8_t>(*bl / 2);
  }
}

int32_t BaseDamageStage(SceneObject* object) {
  auto* base = dynamic_cast<CItcObj_Base*>(object);
  return base ? std::clamp(base->m_stage, 0, 2) : 0;
}

}  // namespace

void DrawBaseGauges(InterceptBattle* b, float x, float y, float alpha, float dy, bool small) {
  const uint8_t A = AlphaByte(alpha);
  Batch batch(b->texBoard);
  float pen = x;
  for (int32_t slot = 0; slot < kInterceptBases; ++slot) {
    CCharMgr* c = BattleChr(b->objects[slot]);
    if (!c) continue;
    const GaugeLook look = LookAt(b, slot, c);
    float sx = 0.0f, sy = 0.0f;
    uint8_t r = 255, g = 255, bl = 255;
    IconTint(look, &sx, &sy, &r, &g, &bl);
    if (small)
      batch.Add(pen + sx, y + sy, pen + sx + 32.0f, y + sy + 32.0f, 704.0f, 256.0f, 736.0f, 288.0f, A, r, g, bl);
    else
      batch.Add(pen + sx, y + sy, pen + sx + 32.0f, y + sy + 48.0f, 672.0f, 304.0f, 704.0f, 352.0f, A, r, g, bl);
    batch.Add(pen + 30.0f, y + 31.0f + dy, pen + 250.0f, y + 47.0f + dy, 772.0f, 512.0f, 994.0f, 528.0f, A);
    const float share = look.ratio >= 1.0f ? 1.0f : look.ratio;
    const float k = 16.0f * static_cast<float>(BaseDamageStage(b->objects[slot]));
    batch.Add(pen + 33.0f, y + 31.0f + dy, pen + 33.0f + 210.0f * share, y + 47.0f + dy, 775.0f, 544.0f + k,
              775.0f + 210.0f * share, 560.0f + k, A);
    batch.Add(pen + 30.0f, y + 31.0f + dy, pen + 250.0f, y + 47.0f + dy, 772.0f, 528.0f, 994.0f, 544.0f, A);
    pen += 32.0f;
  }
  batch.Draw();
}

void DrawDecoyGauges(InterceptBattle* b, float x, float y, float alpha, float dy) {
  const uint8_t A = AlphaByte(alpha);
  Batch batch(b->texBoard);
  float pen = x;
  for (int32_t slot = kInterceptDecoyFirst; slot < kInterceptDecoyEnd; ++slot) {
    CCharMgr* c = BattleChr(b->objects[slot]);
    if (!c) continue;
    const GaugeLook look = LookAt(b, slot, c);
    float sx = 0.0f, sy = 0.0f;
    uint8_t r = 255, g = 255, bl = 255;
    IconTint(look, &sx, &sy, &r, &g, &bl);
    batch.Add(pen + sx, y + sy, pen + sx + 32.0f, y + sy + 32.0f, 736.0f, 256.0f, 768.0f, 288.0f, A, r, g, bl);
    batch.Add(pen, y + 24.0f + dy, pen + 32.0f, y + 40.0f + dy, 672.0f, 272.0f, 704.0f, 288.0f, A);
    const float fill = 26.0f * (look.ratio >= 1.0f ? 1.0f : look.ratio);
    batch.Add(pen + 3.0f, y + 24.0f + dy, pen + 3.0f + fill, y + 40.0f + dy, 675.0f, 256.0f, 675.0f + fill, 272.0f, A);
    pen += 32.0f;
  }
  batch.Draw();
}

void DrawObjectGauges(InterceptBattle* b, float alpha) {
  if (!Loaded(b->texBoard) || !KindShowsCounters(b)) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(32.0f, 48.0f, 0, 0, &x, &y);
  DrawBaseGauges(b, x, y, alpha, 0.0f, false);
  DrawDecoyGauges(b, x, y + 52.0f, alpha, 0.0f);
}

void DrawTideGauge(InterceptBattle* b, float alpha) {
  if (!Loaded(b->texBoard)) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(-334.0f, 134.0f, 1, 0, &x, &y);
  const uint8_t A = AlphaByte(alpha);
  Batch frame(b->texBoard);
  frame.Add(x, y, x + 16.0f, y + 16.0f, 528.0f, 880.0f, 544.0f, 896.0f, A);
  frame.Add(x + 16.0f, y, x + 278.0f, y + 16.0f, 544.0f, 880.0f, 560.0f, 896.0f, A);
  frame.Add(x + 278.0f, y, x + 294.0f, y + 16.0f, 560.0f, 880.0f, 576.0f, 896.0f, A);
  frame.Draw();
  // The fill: a stretched one-texel column, pulsing white once the gauge is full.
  const float w = std::max(0.284f * b->tideShown, 0.0f);
  const float rect[4] = {x + 5.0f, y, x + 5.0f + w, y + 16.0f};
  const float column[4] = {0.5078125f, 0.890625f, 0.5078125f, 0.90625f};
  auto texRect = GetCanvas2D().texRect;
  if (b->tide >= 1000.0f && b->tideShown > 999.5f) {
    const float clock = b->scene ? static_cast<float>(b->scene->frameCount) : 0.0f;
    const uint32_t grey = static_cast<uint32_t>((std::sin(clock * kPi / 30.0f) + 1.0f) * 63.75f) & 0xFFu;
    if (texRect) texRect(b->texBoard, rect, column, alpha, 0.0f, 0xFFFFFFFFu, grey << 16 | grey << 8 | grey);
  } else if (texRect) {
    texRect(b->texBoard, rect, column, alpha, 0.0f, 0xFFAFAFAFu, 0);
  }
  CanvasSprite(b->texBoard, x, y - 30.0f, x + 200.0f, y + 10.0f, 0.6796875f, 0.7734375f, 0.875f, 0.8125f, alpha);
  CanvasSprite(b->texBoard, x + 246.0f, y - 40.0f, x + 294.0f, y + 8.0f, 0.625f, 0.765625f, 0.671875f, 0.8125f, alpha);
}

void DrawCrystalCounter(InterceptBattle* b, float x, float y, float alpha) {
  int32_t index = b->waveNumber - (b->waveTimer > 0.0f ? 1 : 0);
  index = std::min(index, GetWaveTotal(b) - 1);
  if (index < 0) return;
  Sprite(b->texBoard, x, y, x + 64.0f, y + 64.0f, 704.0f, 288.0f, 768.0f, 352.0f, alpha);
  char text[16];
  SafeFormat(text, sizeof text, "%d", SumFallenCrystalValue());
  Text(text, x + 118.0f - Width(text, 48.0f, 0.9f), y + 16.0f, 48.0f, alpha, 0.9f, 0xFFFFAE00u);
  const StageEntry* entry = InterceptStageEntry(b);
  SafeFormat(text, sizeof text, "/%d", entry ? entry->crystalTarget : 0);
  Text(text, x + 118.0f, y + 26.0f, 36.0f, alpha, 1.0f, 0xFFE5E0BAu);
}

void TimeLimitDigits(float f, int32_t* minutes, int32_t* tens, int32_t* ones) {
  // A negative time left shows 0:00.
  if (!(f > 0.0f)) f = 0.0f;
  int32_t m = static_cast<int32_t>(f / 1800.0f);
  int32_t s = static_cast<int32_t>(std::ceil((f - 1800.0f * static_cast<float>(m)) / 30.0f));
  if (s >= 60) {
    s -= 60;
    ++m;
  }
  m = std::min(m, 9);
  *minutes = m;
  *tens = s / 10;
  *ones = s % 10;
}

void DrawTimeLimit(InterceptBattle* b, float alpha) {
  float x = 0.0f, y = 0.0f;
  HudAnchor(-158.0f, 34.0f, 6, 4, &x, &y);
  float frames = 0.0f;
  const int32_t n = std::min(b->waveScript.waveCount, kInterceptTimeBonusWaves);
  for (int32_t i = 0; i < n; ++i) {
    const WaveRecord* w = WaveAt(&b->waveScript, i);
    frames += static_cast<float>(w ? w->length : 0) + b->waveTimeBonus[i];
  }
  int32_t m = 0, tens = 0, ones = 0;
  TimeLimitDigits(frames - b->battleClock, &m, &tens, &ones);
  const int32_t board = b->texBoard;
  Sprite(board, x, y, x + 88.0f, y + 24.0f, 672.0f, 488.0f, 760.0f, 512.0f, alpha);
  auto digit = [&](int32_t d, float left) {
    const float u = 64.0f * static_cast<float>(d);
    Sprite(board, left, y - 28.0f, left + 64.0f, y + 28.0f, u, 472.0f, u + 64.0f, 528.0f, alpha);
  };
  digit(m, x + 94.0f);
  Sprite(board, x + 142.0f, y + 2.0f, x + 174.0f, y + 26.0f, 640.0f, 504.0f, 672.0f, 528.0f, alpha);
  digit(tens, x + 158.0f);
  digit(ones, x + 200.0f);
}

namespace {

void DrawPreparationMark(InterceptBattle* b, float alpha) {
  float x = 0.0f, y = 0.0f;
  HudAnchor(-120.0f, 0.0f, 1, 0, &x, &y);
  const int32_t sheet = MarkSheet();
  CanvasSprite(sheet, x, y, x + 128.0f, y + 128.0f, 0.75f, 0.3125f, 0.875f, 0.4375f, alpha);
  const float v0 = b->prepareValue > 1 ? 0.1875f : 0.3125f;
  CanvasSprite(sheet, std::trunc(x), std::trunc(y), std::trunc(x + 128.0f), std::trunc(y + 128.0f), 0.875f, v0, 1.0f,
               v0 + 0.125f, alpha);
}

}  // namespace

void DrawInterceptHud(GameScene* scene, InterceptBattle* b) {
  if (!scene || !b || EventScriptRuns(b->game)) return;
  const float alpha = std::clamp(scene->status.hudOpacity, 0.0f, 1.0f);
  const int32_t state = b->state;
  if (state == 2 || state == 3 || state == 4 || state == 9 || (state == 5 && b->waveNumber >= 0)) {
    if (!Loaded(b->texBoard) || !Loaded(b->texBoard2) || !Loaded(b->texBoard3)) return;
    const int32_t kind = InterceptStageKind(b);
    // Each panel draws in its band; the whole window comes back after it.
    auto panel = [&](void (*draw)(InterceptBattle*, float)) {
      draw(b, alpha);
      RestoreViewport();
    };
    panel(DrawInterceptScorePanel);
    PlaceInterceptPointPopups(b);
    RestoreViewport();
    panel(DrawInterceptAlertBanner);
    if (kind != 7) panel(DrawWaveCounter);
    if (BattleFlag(b, kGameFlagSupportHidden) == 0 && kind != 4) {
      DrawSupportQueue(b, alpha);
      DrawSupportCallIcons(b, alpha);
      DrawSupportCallBanner(b);
    }
    switch (kind) {
      case 5:
        panel(DrawMomentumGauge);
        DrawTideGauge(b, alpha);
        DrawBossResultPanel(b, alpha);
        break;
      case 6:
        panel(DrawMomentumGauge);
        DrawDominationResultPanel(b, alpha);
        break;
      case 7: {
        panel(DrawMomentumGauge);
        float x = 0.0f, y = 0.0f;
        HudAnchor(40.0f, 42.0f, 0, 0, &x, &y);
        DrawCrystalCounter(b, x, y, alpha);
        DrawTimeLimit(b, alpha);
        DrawQuotaResultPanel(b, alpha);
        break;
      }
      case 9:
        break;
      default:
        DrawObjectGauges(b, alpha);
        panel(DrawMomentumGauge);
        DrawWaveResultPanel(b, alpha);
        break;
    }
    DrawWaveBanner(b, alpha);
    RestoreViewport();
    return;
  }
  if ((state == 0 || state == 1) && BattleFlag(b, 716) == 0 && BattleFlag(b, 556) == 0 && b->prepareFade > 0.0f)
    DrawPreparationMark(b, alpha * b->prepareFade);
}

void DrawAreaTitlePanel(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY, float alpha) {
  DrawAreaTitlePanel(scene, &GetDefenceArea().titlePanel, x, y, modeX, modeY, alpha);
}
