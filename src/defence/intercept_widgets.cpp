#include "defence/intercept_widgets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "defence/intercept_battle.h"
#include "defence/intercept_draw.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_params.h"
#include "defence/intercept_score.h"
#include "defence/intercept_stage.h"
#include "defence/intercept_tally.h"
#include "defence/intercept_waves.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "party/canvas2d.h"
#include "party/sprite_digits.h"
#include "table/npc_param_table.h"

using namespace itc;

namespace {

constexpr uint32_t kLabelColour = 0xFFE4E1B8u;
constexpr uint32_t kOrange = 0xFFFFAE00u;
constexpr uint32_t kGrey = 0xFF7F7F7Fu;
constexpr uint32_t kUnlit = 0xFFCFCFCFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kLiteralAmount = 1310;

// A text whose right end is at x.
void RightText(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour,
               bool shadow = false) {
  const float left = x - Width(text, size, xScale);
  if (shadow)
    Shadowed(text, left, y, size, alpha, xScale, colour);
  else
    Text(text, left, y, size, alpha, xScale, colour);
}

struct WaveBonus {
  bool (*check)(InterceptBattle*);
  int32_t parameter;
};
constexpr WaveBonus kWaveBonuses[5] = {{CheckBonusFlashMove, 6}, {CheckBonusFlashGuard, 7},
                                       {CheckBonusExtraSkill, 8}, {CheckBonusAllKill, 9},
                                       {CheckBonusNoDamage, 10}};

// The shown rate of a panel row: orange at 1000, else white.
void PanelRate(int32_t rate, float x, float y, float alpha) {
  char text[24];
  FormatRate(text, sizeof text, rate);
  RightText(text, x + 354.0f, y, 32.0f, alpha, 0.9f, rate == 1000 ? kOrange : kWhite);
}

void BoardValue(const char* text, float x, float y, float alpha, uint32_t colour) {
  RightText(text, x + 395.0f, y + 1.0f, 30.0f, alpha, 1.0f, colour, true);
}

float BoardShownScore(const InterceptBattle* battle) {
  return static_cast<float>(std::max(RoundHalfAway(std::max(battle->events.shown, 0.0f)), 0));
}

}  // namespace

// ---- Formatters -------------------------------------------------------------------------------

namespace {

// The HUD writes several numbers every frame: digits without a format call. Writes as much of
// text as fits before end (keeping room for the zero) and returns where it stopped.
char* Put(char* at, char* end, const char* text, size_t n) {
  const size_t room = static_cast<size_t>(end - at);
  const size_t kept = std::min(n, room);
  std::memcpy(at, text, kept);
  return at + kept;
}

char* PutInt(char* at, char* end, int32_t v, int32_t width = 0) {
  char digits[16];
  const auto made = std::to_chars(digits, digits + sizeof digits, v);
  const int32_t n = static_cast<int32_t>(made.ptr - digits);
  for (int32_t pad = n; pad < width; ++pad) at = Put(at, end, "0", 1);
  return Put(at, end, digits, static_cast<size_t>(n));
}

}  // namespace

void FormatRate(char* out, size_t size, int32_t r) {
  if (!out || size == 0) return;
  char* end = out + size - 1;
  char* at = PutInt(out, end, r / 10);
  at = Put(at, end, ".", 1);
  at = PutInt(at, end, r % 10);
  at = Put(at, end, "%", 1);
  *at = '\0';
}

void FormatGrouped(char* out, size_t size, int32_t value) {
  if (!out || size == 0) return;
  // Digits without a format call: the HUD groups several numbers every frame.
  char digits[16];
  const int64_t wide = value;
  const uint64_t magnitude = wide < 0 ? static_cast<uint64_t>(-wide) : static_cast<uint64_t>(wide);
  const auto made = std::to_chars(digits, digits + sizeof digits, magnitude);
  const int32_t n = static_cast<int32_t>(made.ptr - digits);
  char grouped[24];
  int32_t o = 0;
  if (wide < 0) grouped[o++] = '-';
  for (int32_t i = 0; i < n; ++i) {
    grouped[o++] = digits[i];
    const int32_t behind = n - 1 - i;
    if (behind > 0 && behind % 3 == 0) grouped[o++] = ',';
  }
  const size_t kept = std::min(static_cast<size_t>(o), size - 1);
  std::memcpy(out, grouped, kept);
  out[kept] = '\0';
}

void FormatAmount(char* out, size_t size, int32_t value) {
  char grouped[24];
  FormatGrouped(grouped, sizeof grouped, value);
  const size_t limit = std::min<size_t>(size, 32);
  const char* format = LiteralText(kLiteralAmount);
  // The usual literal is a plain "%s" between two texts: put together directly when it fits,
  // else (or for any other format) through the checked formatter.
  const char* mark = format ? std::strchr(format, '%') : nullptr;
  if (mark && mark[1] == 's' && !std::strchr(mark + 2, '%')) {
    const size_t before = static_cast<size_t>(mark - format), digits = std::strlen(grouped),
                 after = std::strlen(mark + 2);
    if (before + digits + after < limit) {
      std::memcpy(out, format, before);
      std::memcpy(out + before, grouped, digits);
      std::memcpy(out + before + digits, mark + 2, after + 1);
      return;
    }
  }
  CheckedFormat(out, limit, format, {grouped});
}

void FormatTime(char* out, size_t size, int32_t t) {
  if (!out || size == 0) return;
  t = std::clamp(t, 0, 99 * 60 + 59);
  char* end = out + size - 1;
  char* at = PutInt(out, end, t / 60);
  at = Put(at, end, ":", 1);
  at = PutInt(at, end, t % 60, 2);
  *at = '\0';
}

int32_t DefeatRate(int32_t kills, int32_t missed) {
  const int64_t sum = static_cast<int64_t>(kills) + missed;
  return sum <= 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(kills) * 1000 / sum);
}

int32_t LifeRate(float meanMax, float damage) {
  if (!(meanMax > 0.0f)) return 0;
  const float raw = (meanMax - damage) * 1000.0f / meanMax;
  int32_t r = std::max(RoundHalfAway(std::min(raw, 1000.0f)), 0);
  // 100.0% only without damage.
  if (r == 1000 && raw < 1000.0f) r = 999;
  return r;
}

PartyLife PartyLifeSum(InterceptBattle* battle) {
  PartyLife out{0, 0.0f, 0.0f};
  float maxSum = 0.0f;
  for (int32_t p = 0; p < 4; ++p) {
    CCharMgr* c = BattlePartyMember(battle, p);
    if (!c) continue;
    const float m = MaximumLife(c);  // also lowers a life above it
    const float life = std::min(GetStatusValue(c, 2), c->Kind() == 1 ? 9999.0f : 1e30f);
    ++out.members;
    maxSum += m;
    out.sum += life;
  }
  if (out.members > 0) out.meanMax = maxSum / static_cast<float>(out.members);
  return out;
}

int32_t InterceptParSeconds(const InterceptBattle* battle) {
  const int32_t kind = InterceptStageKind(battle);
  const int32_t a = kind == 5 ? 630 : kind == 6 ? 330 : kind == 7 ? 0 : 240;
  int64_t frames = 0;
  if (kind == 7) {
    const int32_t n = std::min(battle->waveScript.waveCount, kInterceptTimeBonusWaves);
    for (int32_t i = 0; i < n; ++i) frames += static_cast<int64_t>(battle->waveTimeBonus[i]);
  }
  const int32_t total = GetWaveTotal(battle);
  for (int32_t k = 0; k < total; ++k)
    frames += a + (IsBossStage(battle) ? 1350 : GetWaveDuration(&battle->waveScript, k));
  return static_cast<int32_t>(std::clamp<int64_t>(frames / 30, 0, INT32_MAX));
}

int32_t SupporterRank(const TallySupporter* list, int32_t i) {
  int32_t r = i;
  while (r > 0 && list[r - 1].points == list[i].points) --r;
  return r;
}

int32_t BuildSupporterRanking(const InterceptBattle* battle, TallySupporter list[kTallySupporters]) {
  int32_t count = 0;
  for (int32_t id = 0; id < kSupporters && count < kTallySupporters; ++id) {
    if (!SupporterJoined(battle, id) || id == kSupporterOne || (id >= 13 && id <= 18)) continue;
    list[count++] = TallySupporter{battle->supportPoints[id], id, 0};
  }
  std::stable_sort(list, list + count,
                   [](const TallySupporter& a, const TallySupporter& b) { return a.points > b.points; });
  return count;
}

void RankStampCell(int32_t tier, float* u, float* v) {
  const int32_t f = tier + 2;
  if (f >= 2) {
    *u = 256.0f * static_cast<float>(5 - std::min(f, 5));
    *v = 0.0f;
  } else {
    *u = 768.0f;
    *v = 256.0f;
  }
}

// ---- Panel rows -------------------------------------------------------------------------------

void ResultRowPlate(float x, float y, float width, float alpha) { RowPlate(x, y, width, alpha); }

void DrawPanelLabel(const char* text, float x, float y, float alpha) {
  Text(text, x + 20.0f, y, 32.0f, alpha, 0.9f, kLabelColour);
}

void DrawWaveDefeatRateRow(InterceptBattle* battle, float x, float y, float alpha) {
  ResultRowPlate(x, y, 372.0f, alpha);
  DrawPanelLabel(LiteralText(1289), x, y, alpha);
  PanelRate(DefeatRate(battle->waveKills, battle->waveMissed), x, y, alpha);
}

void DrawWaveLifeRateRow(InterceptBattle* battle, float x, float y, float alpha) {
  ResultRowPlate(x, y, 372.0f, alpha);
  DrawPanelLabel(LiteralText(1290), x, y, alpha);
  const PartyLife life = PartyLifeSum(battle);
  if (life.members == 0) return;
  PanelRate(LifeRate(life.meanMax, battle->damageTaken[1]), x, y, alpha);
}

void DrawBonusHeadingRow(InterceptBattle*, float x, float y, float alpha) {
  ResultRowPlate(x, y, 372.0f, alpha);
  DrawPanelLabel(LiteralText(1291), x, y, alpha);
}

void DrawWaveBonusName(InterceptBattle* battle, int32_t n, float x, float y, float alpha, bool lit) {
  if (n < 1 || n > 5) return;
  uint32_t colour = kUnlit;
  if (lit) colour = kWaveBonuses[n - 1].check(battle) ? kWhite : kGrey;
  Text(LiteralText(1291 + n), x, y, 32.0f, alpha, 0.9f, colour);
}

void DrawWaveBonusPoints(InterceptBattle* battle, int32_t n, float x, float y, float alpha) {
  if (n < 1 || n > 5) return;
  const WaveBonus& bonus = kWaveBonuses[n - 1];
  const bool holds = bonus.check(battle);
  char text[32];
  FormatAmount(text, sizeof text, holds ? GetInterceptValue(battle, bonus.parameter) : 0);
  RightText(text, x, y, 32.0f, alpha, 0.9f, holds ? kOrange : kGrey);
}

void DrawBossLifeRow(InterceptBattle* battle, float x, float y, float alpha) {
  CCharMgr* boss = BattleChr(battle->objects[kInterceptBossSlot]);
  if (!boss) return;
  const float cap = boss->Kind() == 1 ? 9999.0f : 1e30f;
  float life = std::min(GetStatusValue(boss, 2), cap);
  if (life < 1.0f) life = 0.0f;
  const float maximum = std::min(MaximumLife(boss), cap);
  float fill = maximum > 0.0f ? life / maximum * 72.0f : 0.0f;
  if (life >= 1.0f) fill = std::max(fill, 1.0f);
  const uint8_t a = AlphaByte(alpha);
  const uint8_t g = life >= 1.0f ? 255 : 95;
  Batch batch(battle->texBoard);
  batch.Add(x, y, x + 120.0f, y + 48.0f, 368.0f, 384.0f, 488.0f, 432.0f, a);
  batch.Add(x + 132.0f, y - 34.0f, x + 228.0f, y + 62.0f, 544.0f, 928.0f, 638.0f, 1024.0f, a, g, g, g);
  batch.Add(x + 132.0f, y - 34.0f, x + 228.0f, y + 62.0f, 832.0f, 928.0f, 928.0f, 1024.0f, a, g, g, g);
  batch.Add(x + 141.0f, y + 51.0f, x + 157.0f, y + 67.0f, 576.0f, 912.0f, 592.0f, 928.0f, a);
  batch.Add(x + 157.0f, y + 51.0f, x + 205.0f, y + 67.0f, 592.0f, 912.0f, 624.0f, 928.0f, a);
  batch.Add(x + 205.0f, y + 51.0f, x + 221.0f, y + 67.0f, 624.0f, 912.0f, 640.0f, 928.0f, a);
  batch.Add(x + 145.0f, y + 51.0f, x + 145.0f + fill, y + 67.0f, 608.0f, 896.0f, 608.0f, 912.0f, a);
  batch.Draw();
  DrawSheetNumber(battle->game, DigitSheet(), static_cast<int32_t>(life), x + 183.0f, y + 40.0f, 14.0f, 21.0f, 9.0f,
                  672.0f, 80.0f, 32.0f, 1, static_cast<uint32_t>(a) << 24 | 0xFFFFFFu);
}

void DrawDominationRateRow(InterceptBattle* battle, float x, float y, float alpha) {
  Shadowed("Domination Rate", x, y, 35.0f, alpha, 1.0f, kWhite);
  const int32_t r = GetDominationRate(battle);
  char text[24];
  SafeFormat(text, sizeof text, "%d.%d %%", r / 10, r % 10);
  RightText(text, x + 420.0f, y, 35.0f, alpha, 1.0f, r == 1000 ? 0xFFE79E48u : kWhite);
}

void DrawDominationBonusPoints(InterceptBattle* battle, float x, float y, float alpha) {
  const bool earned = GetDominationRate(battle) >= 750;
  char text[32];
  FormatAmount(text, sizeof text, earned ? GetInterceptValue(battle, 12) : 0);
  RightText(text, x, y, 32.0f, alpha, 1.0f, earned ? kOrange : kGrey);
}

void DrawSupporterRanking(InterceptBattle* battle, float x, float y, float alpha, float e, float j) {
  TallySupporter list[kTallySupporters] = {};
  const int32_t count = BuildSupporterRanking(battle, list);
  float scroll = static_cast<float>(count - 1);
  if (e > 30.0f) {
    const float q = Clamp01((j - 60.0f) / 120.0f);
    scroll *= 0.5f * std::cos(kPi + kPi * q) + 0.5f;
  }
  DrawSupporterList(battle, x, y, alpha, scroll, 144, 510.0f, 0.7f, list, count);
}

// ---- Board rows -------------------------------------------------------------------------------

void DrawBoardLabel(const char* text, float x, float y, float alpha, float xScale) {
  Text(text, x + 24.0f, y + 1.0f, 30.0f, alpha, xScale, kLabelColour);
}

namespace {
const char* FirstStageText(const CInterceptStage& table);
}  // namespace

void DrawStageNameWidget(InterceptBattle* battle, float x, float y, float alpha) {
  const StageEntry* entry = InterceptStageEntry(battle);
  const char* name = entry ? StageText(&battle->stageTable, entry->texts[0]) : FirstStageText(battle->stageTable);
  Text(name, x, y, 44.0f, alpha, 1.0f, 0xFFFFEABDu, 1);
}

void DrawClearTimeRow(InterceptBattle* battle, float x, float y, float alpha) {
  ResultRowPlate(x, y, 418.0f, alpha);
  DrawBoardLabel(LiteralText(1298), x, y, alpha, 0.9f);
  const int32_t seconds = static_cast<int32_t>(battle->battleClock / 30.0f);
  char text[16];
  FormatTime(text, sizeof text, seconds);
  BoardValue(text, x, y, alpha, seconds <= InterceptParSeconds(battle) ? kOrange : kWhite);
}

void DrawTimeLeftRow(InterceptBattle* battle, float x, float y, float alpha) {
  ResultRowPlate(x, y, 418.0f, alpha);
  DrawBoardLabel(LiteralText(1399), x, y, alpha, 0.9f);
  const int32_t left = std::max(InterceptParSeconds(battle) - static_cast<int32_t>(battle->battleClock / 30.0f), 0);
  char text[16];
  FormatTime(text, sizeof text, left);
  BoardValue(text, x, y, alpha, kOrange);
}

void DrawDefeatRateRow(InterceptBattle* battle, float x, float y, float alpha) {
  ResultRowPlate(x, y, 418.0f, alpha);
  DrawBoardLabel(LiteralText(1289), x, y, alpha);
  char text[24];
  FormatRate(text, sizeof text, DefeatRate(battle->battleKills, battle->battleMissed));
  BoardValue(text, x, y, alpha, battle->battleMissed != 0 ? kWhite : kOrange);
}

void DrawLifeRateRow(InterceptBattle* battle, float x, float y, float alpha) {
  ResultRowPlate(x, y, 418.0f, alpha);
  DrawBoardLabel(LiteralText(1290), x, y, alpha);
  const PartyLife life = PartyLifeSum(battle);
  char text[24];
  FormatRate(text, sizeof text, life.members == 0 ? 0 : LifeRate(life.meanMax, battle->damageTaken[0]));
  BoardValue(text, x, y, alpha, battle->battleMissed != 0 ? kWhite : kOrange);
}

void DrawBonusHeadingBoardRow(InterceptBattle*, float x, float y, float alpha) {
  ResultRowPlate(x, y, 418.0f, alpha);
  DrawBoardLabel(LiteralText(1301), x, y, alpha);
}

void DrawRankLabelRow(InterceptBattle*, float x, float y, float alpha) {
  ResultRowPlate(x, y, 418.0f, alpha);
  DrawBoardLabel(LiteralText(1309), x, y, alpha);
}

void DrawDamageRateBonusName(InterceptBattle* battle, float x, float y, float alpha, bool lit) {
  if (IsBossStage(battle)) y -= 54.0f;
  uint32_t colour = kUnlit;
  if (lit) colour = CheckBonusDamageRate(battle) != 0 ? kWhite : kGrey;
  Shadowed(LiteralText(1306), x, y, 29.0f, alpha, IsStageKind(battle, 7) ? 0.91f : 1.0f, colour);
}

void DrawDamageRateBonusPoints(InterceptBattle* battle, float x, float y, float alpha) {
  if (IsBossStage(battle)) y -= 54.0f;
  const int32_t amount = CheckBonusDamageRate(battle);
  char text[32];
  FormatAmount(text, sizeof text, amount);
  RightText(text, x, y, 29.0f, alpha, 0.9f, amount != 0 ? kOrange : kGrey, true);
}

void DrawScoreRow(InterceptBattle* battle, float x, float y, float alpha, int32_t form) {
  ResultRowPlate(x, y, 416.0f, alpha);
  DrawBoardLabel(LiteralText(form != 0 ? 1307 : 1308), x, y, alpha);
  const float shown = BoardShownScore(battle);
  const int32_t value = form != 0 ? static_cast<int32_t>(shown)
                                  : std::max(static_cast<int32_t>(shown) - battle->events.battleScore, 0);
  char text[24];
  FormatGrouped(text, sizeof text, value);
  RightText(text, x + 403.0f, y - 5.0f, 42.0f, alpha, 0.9f, form != 0 ? kOrange : kUnlit, true);
}

void DrawRankStamp(InterceptBattle* battle, float x, float y, float alpha) {
  if (alpha <= 0.0f) return;
  // The tally's own reward computation, so that the stamp and the rewards handed over agree.
  InterceptTallyComputeRewards(battle);
  float u = 0.0f, v = 0.0f;
  RankStampCell(battle->tally.tallyRank, &u, &v);
  const float su = battle->texBoardScaleU, sv = battle->texBoardScaleV;
  // The scales are the board's texel size: the cell in texture fractions.
  CanvasSprite(battle->texBoard, x, y, x + 256.0f, y + 256.0f, u * su, v * sv, (u + 256.0f) * su, (v + 256.0f) * sv,
               alpha);
}

// ---- Supporter list ---------------------------------------------------------------------------

namespace {

// Two thin lines under a row: black one pixel lower and to the right, then grey, each 546 s
// long, opaque over its middle 350 s; one strip of 17 triangles whose joins are degenerate.
void Underline(float x, float top, float s, float a) {
  TexturedVertex2D v[19] = {};
  int32_t n = 0;
  auto line = [&](float left, float y0, uint8_t grey) {
    const float xs[4] = {left, left + 98.0f * s, left + 448.0f * s, left + 546.0f * s};
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t row = 0; row < 2; ++row) {
        TexturedVertex2D& p = v[n++];
        p.x = xs[i], p.y = y0 + (row ? 2.0f : 0.0f);
        p.r = p.g = p.b = grey;
        p.a = (i == 0 || i == 3) ? 0 : 255;
      }
  };
  line(x - 312.0f * s + 1.0f, top + 34.0f * s + 1.0f, 0);
  v[n] = v[n - 1], ++n;
  const int32_t join = n++;
  v[n] = v[n - 1], ++n;
  line(x - 312.0f * s, top + 34.0f * s, 0xA0);
  v[join] = v[join + 2];
  v[join + 1] = v[join + 2];
  Strip(-1, v, n - 2, AlphaByte(a));
}

// The string area's first text when some field points at it, else the empty text.
const char* FirstStageText(const CInterceptStage& table) {
  for (int32_t i = 0; table.strings && i < table.count; ++i) {
    const StageEntry& e = table.entries[i];
    for (int32_t offset : {e.texts[0], e.texts[1], e.texts[2], e.waveScript, e.text6, e.text7, e.picture})
      if (offset == 1) return table.strings + 1;
  }
  return "";
}

}  // namespace

void DrawSupporterList(InterceptBattle* battle, float x, float y, float alpha, float scroll, int32_t, float bottom,
                       float s, const TallySupporter* list, int32_t count) {
  if (!(scroll >= 0.0f)) scroll = 0.0f;
  const int32_t first = static_cast<int32_t>(scroll);
  if (first >= count) return;
  float Y = 144.0f - (scroll - static_cast<float>(first)) * 46.0f * s;
  const NpcParamTable* npc = battle->game ? battle->game->npcParams.get() : nullptr;
  const bool board = Loaded(battle->texBoard);
  for (int32_t i = first; i < count; ++i) {
    float a = 1.0f;
    if (Y < 144.0f)
      a = std::max((Y - 144.0f) / (35.0f * s) + 1.0f, 0.0f);
    else if (Y >= bottom - 67.0f * s)
      a = std::max((bottom - 32.0f * s - Y) / (35.0f * s), 0.0f);
    a = Clamp01(a * alpha);
    const float T = y + Y;
    Underline(x, T, s, a);
    const int32_t R = SupporterRank(list, i);
    if (R <= 2) {
      const float v0 = 256.0f + 48.0f * static_cast<float>(R);
      Sprite(battle->texBoard, x - 320.0f * s, T - 12.0f * s, x - 256.0f * s, T + 36.0f * s, 608.0f, v0, 672.0f,
             v0 + 48.0f, a);
    } else if (R > 20 && R % 10 <= 2) {
      static const char* const kSuffix[3] = {"%2dst", "%2dnd", "%2drd"};
      char text[16];
      SafeFormat(text, sizeof text, "%2d%s", R + 1, kSuffix[R % 10] + 3);
      Text(text, x - 316.0f * s, T, 35.0f * s, a, 1.0f, kWhite);
    } else {
      Sprite(battle->texBoard, x - 290.0f * s, T + 3.0f * s, x - 258.0f * s, T + 35.0f * s, 320.0f, 568.0f, 352.0f,
             600.0f, a);
      char digits[16];
      SafeFormat(digits, sizeof digits, "%d", R + 1);
      float dx = x - 313.0f * s;
      for (int32_t k = static_cast<int32_t>(std::strlen(digits)) - 1; k >= 0; --k, dx -= 18.0f * s) {
        const float u0 = 32.0f * static_cast<float>(digits[k] - '0');
        Sprite(battle->texBoard, dx, T + 4.0f * s, dx + 32.0f * s, T + 36.0f * s, u0, 568.0f, u0 + 32.0f, 600.0f, a);
      }
    }
    const int32_t id = list[i].id;
    if (board && id >= 0) {
      const float u0 = 96.0f * static_cast<float>(id % 5), v0 = 656.0f + 48.0f * static_cast<float>(id / 5);
      Sprite(battle->texBoard, x - 236.0f * s, T - 8.0f * s, x - 140.0f * s, T + 40.0f * s, u0, v0, u0 + 96.0f,
             v0 + 48.0f, a);
    }
    if (const NpcParamRow* row = FindNpcParam(npc, id)) {
      char name[256];
      Unescape(NpcParamText(npc, row->name), name, sizeof name);
      Text(name, x - 132.0f * s, T, 35.0f * s, a, 1.0f, kWhite);
    }
    char points[24];
    FormatGrouped(points, sizeof points, list[i].points);
    Text(points, x + 160.0f * s + 4.0f - Width(points, 35.0f * s), T, 35.0f * s, a, 1.0f, kWhite);
    Text("pts.", x + 160.0f * s + 12.0f, T, 35.0f * s, a, 1.0f, 0xFF8B92AEu);
    Y += 46.0f * s;
    if (Y >= bottom - 32.0f * s) break;
  }
}
