// The end-of-battle result board: its frame, the timed rows of the ordinary and the crystal
// stage boards, the confirm prompt, the supporter list and the dimming under the reward
// messages. It keeps nothing; the rows that show the standard bonuses call their checks.
#include <algorithm>
#include <cmath>

#include "defence/intercept_battle.h"
#include "defence/intercept_draw.h"
#include "defence/intercept_hud.h"
#include "defence/intercept_score.h"
#include "defence/intercept_widgets.h"
#include "game/game_context.h"
#include "game/hud_anchor.h"
#include "libmisc/literal.h"
#include "party/canvas2d.h"

using namespace itc;

namespace {

enum BoardWidget : int32_t {
  kBoardStageName,
  kBoardBaseRow,
  kBoardDecoyRow,
  kBoardClearTime,
  kBoardTimeLeft,
  kBoardDefeat,
  kBoardLife,
  kBoardHeading,
  kBoardBonusLabel,   // literal text, flag, check
  kBoardDamageName,
  kBoardScore1,
  kBoardBonusAmount,  // check
  kBoardDamagePoints,
  kBoardScore0,
  kBoardRankLabel,
  kBoardRankStamp,
};

using Check = int32_t (*)(InterceptBattle*);

struct BoardRow {
  float dx, dy;
  int32_t t1, t2;
  int32_t widget;
  int32_t text;  // bonus labels
  int32_t flag;  // 1-4, the lit flag 5
  Check check;
  bool standard;  // one of the four standard bonuses: not on kind-5 stages
};

const BoardRow kOrdinary[] = {
    {0, 6, 0, 0, kBoardStageName, 0, 0, nullptr, false},
    {-472, 70, 3, 3, kBoardBaseRow, 0, 0, nullptr, false},
    {-472, 142, 6, 6, kBoardDecoyRow, 0, 0, nullptr, false},
    {-472, 178, 9, 9, kBoardClearTime, 0, 0, nullptr, true},
    {-472, 214, 12, 12, kBoardDefeat, 0, 0, nullptr, true},
    {-472, 250, 15, 15, kBoardLife, 0, 0, nullptr, false},
    {-472, 322, 18, 18, kBoardHeading, 0, 0, nullptr, false},
    {-472, 358, 21, 21, kBoardBonusLabel, 1303, 1, CheckBonusSaveBase, true},
    {-472, 394, 24, 24, kBoardBonusLabel, 1304, 2, CheckBonusSaveTrap, true},
    {-472, 430, 27, 27, kBoardBonusLabel, 1302, 3, CheckBonusTimeSpeed, true},
    {-472, 466, 30, 30, kBoardBonusLabel, 1305, 4, CheckBonusKillRate, true},
    {-472, 502, 33, 33, kBoardDamageName, 0, 5, nullptr, false},
    {64, 70, 36, 36, kBoardScore1, 0, 0, nullptr, false},
    {-72, 358, 56, 21, kBoardBonusAmount, 0, 0, CheckBonusSaveBase, true},
    {-72, 394, 76, 24, kBoardBonusAmount, 0, 0, CheckBonusSaveTrap, true},
    {-72, 430, 96, 27, kBoardBonusAmount, 0, 0, CheckBonusTimeSpeed, true},
    {-72, 466, 116, 30, kBoardBonusAmount, 0, 0, CheckBonusKillRate, true},
    {-72, 502, 136, 33, kBoardDamagePoints, 0, 0, nullptr, false},
    {64, 106, 158, 36, kBoardScore0, 0, 0, nullptr, false},
    {64, 178, 290, 40, kBoardRankLabel, 0, 0, nullptr, false},
    {100, 268, 320, 46, kBoardRankStamp, 0, 0, nullptr, false},
};

const BoardRow kCrystal[] = {
    {0, 6, 0, 0, kBoardStageName, 0, 0, nullptr, false},
    {-472, 70, 3, 3, kBoardTimeLeft, 0, 0, nullptr, false},
    {-472, 142, 9, 9, kBoardLife, 0, 0, nullptr, false},
    {-472, 214, 15, 15, kBoardHeading, 0, 0, nullptr, false},
    {-472, 250, 18, 18, kBoardBonusLabel, 1400, 1, CheckBonusTime180, false},
    {-472, 286, 21, 21, kBoardBonusLabel, 1401, 2, CheckBonusTime120, false},
    {-472, 322, 24, 24, kBoardBonusLabel, 1402, 3, CheckBonusTime60, false},
    {-472, 358, 27, 27, kBoardBonusLabel, 1403, 4, CheckBonusTime30, false},
    {-472, 394, 30, 30, kBoardDamageName, 0, 5, nullptr, false},
    {64, 70, 36, 36, kBoardScore1, 0, 0, nullptr, false},
    {-72, 250, 56, 21, kBoardBonusAmount, 0, 0, CheckBonusTime180, false},
    {-72, 286, 76, 24, kBoardBonusAmount, 0, 0, CheckBonusTime120, false},
    {-72, 322, 96, 27, kBoardBonusAmount, 0, 0, CheckBonusTime60, false},
    {-72, 358, 116, 30, kBoardBonusAmount, 0, 0, CheckBonusTime30, false},
    {-72, 394, 136, 33, kBoardDamagePoints, 0, 0, nullptr, false},
    {64, 106, 158, 36, kBoardScore0, 0, 0, nullptr, false},
    {64, 178, 290, 40, kBoardRankLabel, 0, 0, nullptr, false},
    {100, 268, 320, 46, kBoardRankStamp, 0, 0, nullptr, false},
};

// Bonus flag n (1-4, 5 the lit flag) of the tally's phase 3, or on in every other phase.
bool FlagOn(const InterceptHudState& hud, int32_t n) {
  if (hud.tallyPhase != 3) return true;
  static const float kAfter[6] = {0, 56, 76, 96, 116, 136};
  return hud.tallyTimer > kAfter[std::clamp(n, 1, 5)];
}

void BoardRowDraw(InterceptBattle* b, const BoardRow& row, float x, float y, float p, bool kind7) {
  const InterceptHudState& hud = b->hud;
  const bool kind5 = IsBossStage(b);
  switch (row.widget) {
    case kBoardStageName: DrawStageNameWidget(b, x, y, p); break;
    case kBoardBaseRow:
      ResultRowPlate(x, y, 418.0f, p);
      DrawBoardLabel(LiteralText(1287), x, y, p);
      DrawBaseGauges(b, x + 140.0f, y + 1.0f, p, -22.0f, true);
      break;
    case kBoardDecoyRow:
      ResultRowPlate(x, y, 418.0f, p);
      DrawBoardLabel(LiteralText(1288), x, y, p);
      DrawDecoyGauges(b, x + 140.0f, y + 1.0f, p, -6.0f);
      break;
    case kBoardClearTime: DrawClearTimeRow(b, x, y, p); break;
    case kBoardTimeLeft: DrawTimeLeftRow(b, x, y, p); break;
    case kBoardDefeat: DrawDefeatRateRow(b, x, y, p); break;
    case kBoardLife: DrawLifeRateRow(b, x, y, p); break;
    case kBoardHeading: DrawBonusHeadingBoardRow(b, x, y, p); break;
    case kBoardBonusLabel: {
      // Kind-5 stages keep the four flags off.
      const bool on = !kind5 && FlagOn(hud, row.flag);
      uint32_t colour = 0xFFCFCFCFu;
      if (on) colour = row.check(b) != 0 ? 0xFFFFFFFFu : 0xFF7F7F7Fu;
      Shadowed(LiteralText(row.text), x, y, 29.0f, p, kind7 ? 0.91f : 1.0f, colour);
      break;
    }
    case kBoardDamageName: DrawDamageRateBonusName(b, x, y, p, FlagOn(hud, 5)); break;
    case kBoardScore1: DrawScoreRow(b, x, y, p, 1); break;
    case kBoardScore0: DrawScoreRow(b, x, y, p, 0); break;
    case kBoardBonusAmount: {
      const int32_t amount = row.check(b);
      char text[32];
      FormatAmount(text, sizeof text, amount);
      Shadowed(text, x - Width(text, 29.0f, 0.9f), y, 29.0f, p, 0.9f, amount != 0 ? 0xFFFFAE00u : 0xFF7F7F7Fu);
      break;
    }
    case kBoardDamagePoints: DrawDamageRateBonusPoints(b, x, y, p); break;
    case kBoardRankLabel: DrawRankLabelRow(b, x, y, p); break;
    case kBoardRankStamp: DrawRankStamp(b, x, y, p); break;
    default: break;
  }
}

void BoardRows(InterceptBattle* b, const BoardRow* rows, int32_t count, float bx, float by, bool kind7) {
  const InterceptHudState& hud = b->hud;
  const int32_t phase = hud.tallyPhase;
  if (phase < 3) return;
  const bool kind5 = IsBossStage(b);
  for (int32_t i = 0; i < count; ++i) {
    const BoardRow& row = rows[i];
    if (kind5 && row.standard) continue;
    const float T1 = static_cast<float>(row.t1), T2 = static_cast<float>(row.t2);
    float p = 0.0f, dx = 0.0f;
    if (phase == 3) {
      const float t = hud.tallyTimer;
      if (hud.tallyStep == 0 && !(t > T1)) continue;
      p = Clamp01((t - T1) / 7.0f);
      dx = 128.0f * SinQ(p) - 128.0f;
    } else if (phase <= 6) {
      p = 1.0f;
    } else {
      const float J = 52.0f - hud.tallyTimer;
      if (!(J <= T2 + 7.0f)) continue;
      p = 1.0f - Clamp01((J - T2) / 7.0f);
      dx = 128.0f - 128.0f * SinQ(p);
    }
    if (p <= 0.0f && phase != 3) continue;
    BoardRowDraw(b, row, bx + row.dx + dx, by + row.dy, p, kind7);
  }
}

void BoardFrame(InterceptBattle* b, float bx, float by, float A) {
  const float H = SinQ(A);
  if (Loaded(b->texPicture)) {
    float w = 0.0f, h = 0.0f;
    CanvasTextureSize(b->texPicture, &w, &h);
    // A picture smaller than the screen sits centred at its size; a larger one shows its
    // top-left 1920 x 1080 texels over the whole screen.
    float x0 = 0.0f, y0 = 0.0f, x1 = 1920.0f, y1 = 1080.0f, u1 = 1920.0f, v1 = 1080.0f;
    if (w < 1920.0f) {
      x0 = std::trunc((1920.0f - w) / 2.0f), x1 = x0 + w, u1 = w;
    }
    if (h < 1080.0f) {
      y0 = std::trunc((1080.0f - h) / 2.0f), y1 = y0 + h, v1 = h;
    }
    Sprite(b->texPicture, x0, y0, x1, y1, 0.0f, 0.0f, u1, v1, A);
  }
  SoftBand(bx - 450.0f * H, by, bx + 450.0f * H, by + 544.0f, 180.0f * H, 0.0f, 0x1F1F1F, 0.85f * A);
  Sprite(b->texBoard, bx - 202.0f, by - 182.0f, bx + 206.0f, by - 126.0f, 0.0f, 600.0f, 408.0f, 656.0f, A);
  Bar(BoxSheet(), bx - 458.0f * H, bx - 458.0f * H + 32.0f * H, bx + 458.0f * H - 32.0f * H, bx + 458.0f * H,
      by + 40.0f, by + 72.0f, 0.0f, 128.0f, 752.0f, 784.0f, A);
}

void Prompt(InterceptBattle* b, float bx, float by) {
  const InterceptHudState& hud = b->hud;
  if (hud.tallyPhase != 3 || (hud.tallyStep != 1 && hud.tallyStep != 3)) return;
  const float frame = b->game ? static_cast<float>(b->game->frameCounter % 32u) : 0.0f;
  const float x = bx + 450.0f, y = by + 518.0f + 4.0f * std::sin(frame * 2.0f * kPi / 31.0f);
  TexturedVertex2D v[4] = {};
  const float xs[4] = {x, x + 32.0f, x, x + 32.0f}, ys[4] = {y, y, y + 32.0f, y + 32.0f};
  const float us[4] = {432.0f, 464.0f, 432.0f, 464.0f}, vs[4] = {512.0f, 512.0f, 544.0f, 544.0f};
  for (int32_t i = 0; i < 4; ++i) {
    v[i].x = xs[i], v[i].y = ys[i], v[i].u = us[i], v[i].v = vs[i];
    v[i].r = v[i].g = v[i].b = v[i].a = 255;
  }
  Strip(BoxSheet(), v, 2, 255);
}

void Supporters(InterceptBattle* b, float bx, float by) {
  const InterceptHudState& hud = b->hud;
  const float t = hud.tallyTimer;
  const int32_t count = std::clamp(hud.supporterBoardCount, 0, kTallySupporters);
  if (hud.tallyPhase != 3 || !(t > 160.0f && t <= 287.0f) || count == 0) return;
  const float a = t < 280.0f ? std::min((t - 160.0f) / 7.0f, 1.0f) : std::max(1.0f - (t - 280.0f) / 7.0f, 0.0f);
  const float f = Clamp01((t - 160.0f) / 120.0f);
  const float scroll = (0.5f - 0.5f * std::cos(kPi * (1.0f + f))) * static_cast<float>(count - 1);
  DrawSupporterList(b, bx + 304.0f, by + 12.0f, a, scroll, 0, 540.0f, 1.0f, hud.supporterBoard, count);
}

void Dimming(const InterceptBattle* b) {
  const int32_t phase = b->hud.tallyPhase;
  if (phase < 4 || phase > 7) return;
  for (int32_t state : {0, 9, 5, 7}) CanvasState(state, 0, 0);
  const uint8_t a = static_cast<uint8_t>(Clamp01(b->hud.rewardDim) * 127.5f);
  TexturedVertex2D v[2] = {};
  v[1].x = 1920.0f, v[1].y = 1080.0f;
  v[0].a = v[1].a = a;
  if (auto draw = GetCanvas2D().colorPrims) draw(-1, v, 1, 2, 0xFFFFFFFFu);
}

// The frame, one of the row tables, the prompt and the supporter list.
void Board(InterceptBattle* b, bool kind7) {
  const InterceptHudState& hud = b->hud;
  float bx = 0.0f, by = 0.0f;
  HudAnchor(0.0f, -252.0f, 6, 6, &bx, &by);
  const int32_t phase = hud.tallyPhase;
  const float A = phase == 1 || phase == 7 ? std::min(hud.tallyTimer * 0.1f, 1.0f) : 1.0f;
  BoardFrame(b, bx, by, Clamp01(A));
  if (kind7)
    BoardRows(b, kCrystal, static_cast<int32_t>(sizeof kCrystal / sizeof kCrystal[0]), bx, by, true);
  else
    BoardRows(b, kOrdinary, static_cast<int32_t>(sizeof kOrdinary / sizeof kOrdinary[0]), bx, by, false);
  Prompt(b, bx, by);
  Supporters(b, bx, by);
}

}  // namespace

void DrawInterceptResultBoardKind7(InterceptBattle* b) { Board(b, true); }

void DrawInterceptResultBoard(InterceptBattle* b) {
  if (!b) return;
  const InterceptHudState& hud = b->hud;
  if (hud.tallyPhase == 0 || hud.tallyPhase == 8) return;
  const int32_t kind = InterceptStageKind(b);
  if (kind == 7)
    DrawInterceptResultBoardKind7(b);
  else if (kind != 6)
    Board(b, false);
  Dimming(b);
}
