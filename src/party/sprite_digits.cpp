#include "party/sprite_digits.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/scene_services.h"
#include "game/time_attack.h"
#include "libmisc/errorlog.h"
#include "party/canvas2d.h"
#include "party/party_area.h"
#include "party/party_internal.h"
#include "render/draw2d/prim_batch.h"

namespace {

using party::Flag;

constexpr int32_t kMaxGlyphs = 16;
constexpr uint32_t kBandLine = 0x57616Bu;
constexpr uint32_t kBandFill = 0x393D4Cu;

// The glyph row of the system sheet for a scale (within 0.01).
float GlyphRowTop(float scale) {
  auto near = [scale](float s) { return std::fabs(scale - s) <= 0.01f; };
  if (near(0.8f)) return 96.0f;
  if (near(1.0f)) return 64.0f;
  if (near(0.72f)) return 160.0f;
  if (near(0.9f)) return 128.0f;
  return 64.0f;
}

// The glyph's texel column, or -1 for a character the sheet has no glyph for.
float GlyphColumn(char c) {
  if (c >= '0' && c <= '9') return 160.0f + 32.0f * static_cast<float>(c - '0');
  if (c == '-') return 64.0f;
  if (c == ':') return 128.0f;
  if (c == '/') return 96.0f;
  return -1.0f;
}

void DigitQuad(TexturedVertex2D* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          uint32_t argb) {
  const uint8_t a = static_cast<uint8_t>(argb >> 24), r = static_cast<uint8_t>(argb >> 16),
                g = static_cast<uint8_t>(argb >> 8), b = static_cast<uint8_t>(argb);
  v[0] = TexturedVertex2D{u0, v0, r, g, b, a, x0, y0, 0xFFFF};
  v[1] = TexturedVertex2D{u1, v1, r, g, b, a, x1, y1, 0xFFFF};
}

void DigitPrims(int32_t texture, TexturedVertex2D* v, int32_t quads) {
  if (auto prims = GetCanvas2D().colorPrims; prims && quads > 0) prims(texture, v, quads, kPrimSpriteQuads, 0xFFFFFFFFu);
}

// The value of the game flag whose number another value holds; out of range: 0, logged.
int32_t FlagNamedBy(const GameContext* context, int32_t number) {
  if (number < 0 || number >= kGameFlagCount) {
    ErrorLog("GetFlag flag_no over\n");
    return 0;
  }
  return context->gameFlags[number];
}

// Times of 0 or less show as hyphens.
int32_t ShownTime(int32_t ms) { return ms > 0 ? ms : -1; }

int32_t TimeLength(int32_t ms, bool padded, bool slash, bool plain) {
  char text[32];
  FormatPlayTime(0, text, ShownTime(ms), padded, slash, plain);
  return static_cast<int32_t>(std::strlen(text));
}

// The line's band: a line above, the band, a line below, each from x0 to the safe edge with a
// 96-pixel soft end at either side.
void TimeBand(float x0, float lineTop, float fillTop, float fillBottom, float lineBottom) {
  auto soft = GetCanvas2D().softRect;
  if (!soft) return;
  const float top[4] = {x0, lineTop, kSafeHighX, fillTop};
  const float fill[4] = {x0, fillTop, kSafeHighX, fillBottom};
  const float bottom[4] = {x0, fillBottom, kSafeHighX, lineBottom};
  soft(5, top, 96.0f, 0.0f, kBandLine, 1.0f);
  soft(5, fill, 96.0f, 0.0f, kBandFill, 0.8f);
  soft(5, bottom, 96.0f, 0.0f, kBandLine, 1.0f);
}

// The reference time of the second line: the flag the current record names for rank and mode.
int32_t RankReference(const GameContext* context, int32_t rank, int32_t mode) {
  const TimeAttackTable* table = context->timeAttack.get();
  int32_t record = -1;
  if (table && table->records && table->run.stage >= 0 && table->run.stage < kTimeAttackIds)
    record = table->idMap[table->run.stage];
  if (record < 0 || record >= table->count) return Flag(context, 0);
  return FlagNamedBy(context, table->records[record].timeFlag[rank][mode]);
}

}  // namespace

int32_t DrawSpriteDigits(GameScene*, float x, float y, float scale, int32_t milliseconds, bool padded, bool slash,
                         bool plain) {
  char text[32];
  FormatPlayTime(0, text, milliseconds, padded, slash, plain);
  const float top = GlyphRowTop(scale);
  TexturedVertex2D v[2 * kMaxGlyphs];
  int32_t n = 0;
  float pen = x;
  for (int32_t i = 0; text[i] && i < kMaxGlyphs; ++i) {
    const float u = GlyphColumn(text[i]);
    if (u >= 0.0f) {
      DigitQuad(&v[2 * n], pen, y, pen + 32.0f, y + 32.0f, u, top, u + 32.0f, top + 32.0f, 0xFFFFFFFFu);
      ++n;
      pen += 20.0f * scale;
    } else {
      pen += 32.0f;
    }
  }
  DigitPrims(GetHudSheets().system, v, n);
  return 1;
}

void DrawSheetNumber(GameContext*, int32_t texture, int32_t value, float x, float y, float cellWidth,
                     float cellHeight, float advance, float texelLeft, float texelTop, float texelCellWidth,
                     int32_t align, uint32_t colour) {
  if (value < 0) value = 0;
  if (value > 99999999) value = 99999999;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  const float span = static_cast<float>(n - 1) * advance + cellWidth;
  if (align == 1) x -= span / 2.0f;
  if (align == 2) x -= span;
  TexturedVertex2D v[2 * 8];
  for (int32_t k = 0; k < n; ++k) {
    const float d = static_cast<float>(text[k] - '0');
    const float left = x + static_cast<float>(k) * advance;
    DigitQuad(&v[2 * k], left, y, left + cellWidth, y + cellHeight, texelLeft + d * texelCellWidth, texelTop,
         texelLeft + (d + 1.0f) * texelCellWidth, texelTop + 48.0f, colour);
  }
  DigitPrims(texture, v, n);
}

TexelCorner TimeAttackBadge(bool flag768, bool flag588, int32_t f) {
  if (f & 4) return {0.0f, 192.0f};
  if (f & 2) {
    if (flag768 && flag588) return {128.0f, 224.0f};
    if (flag588) return {0.0f, 224.0f};
    return {384.0f, 192.0f};
  }
  if (f & 1) return {256.0f, 192.0f};
  return {128.0f, 192.0f};
}

void DrawGameModeTimes(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(-32.0f, 64.0f, 1, 0, &X, &Y);
  if (scene->saveBlocks.timeAttackState != 1 && Flag(context, 556) == 0) return;

  // First line: the reference time after a slash, and the run's time before it.
  const float b = Y + 31.0f;
  const int32_t reference = FlagNamedBy(context, Flag(context, 9505));
  const float a = X - 13.0f - 16.0f * static_cast<float>(TimeLength(reference, false, true, true));
  TimeBand(a - 96.0f, b - 5.0f, b - 4.0f, b + 36.0f, b + 37.0f);
  DrawSpriteDigits(scene, a, b, 0.8f, ShownTime(reference), false, true, true);
  const int32_t run = Flag(context, 557);
  const float a2 = a - 24.0f - 20.0f * static_cast<float>(TimeLength(run, true, false, false));
  DrawSpriteDigits(scene, a2, b, 1.0f, ShownTime(run), true, false, false);

  // Second line: the reference of the chosen rank and mode, in the three-digit minute form so
  // that it ends at the first line's right edge.
  if (Flag(context, 654) != 0) {
    int32_t rank = Flag(context, 9506);
    if (rank < 0 || rank > 5) {
      ErrorLog("Invalid game rank\n");
      rank = 1;
    }
    int32_t mode = Flag(context, 9509);
    if (mode < 0 || mode > 2) {
      ErrorLog("Invalid game mode\n");
      mode = 0;
    }
    const int32_t ref2 = RankReference(context, rank, mode);
    const float b2 = Y + 70.0f;
    const float B = X - 13.0f - 14.4f * 11.0f;
    TimeBand(B - 96.0f, b2 + 2.0f, b2 + 3.0f, b2 + 33.0f, b2 + 34.0f);
    DrawSpriteDigits(scene, B, b2, 0.72f, ShownTime(ref2), false, true, false);
    const int32_t time2 = Flag(context, 655);
    const float x2 = B - 18.0f * static_cast<float>(TimeLength(time2, true, false, false)) - 26.0f;
    DrawSpriteDigits(scene, x2, b2, 0.9f, ShownTime(time2), true, false, false);
  }

  // The header plate over the run's time and the badge of the play setting.
  const float h = a2 + 64.0f, top = Y - 4.0f;
  const TexelCorner badge = TimeAttackBadge(Flag(context, 768) != 0, Flag(context, 588) != 0, Flag(context, 504));
  TexturedVertex2D v[4];
  DigitQuad(&v[0], h, top, h + 192.0f, top + 32.0f, 320.0f, 224.0f, 512.0f, 256.0f, 0xFFFFFFFFu);
  DigitQuad(&v[2], h + 32.0f, top - 8.0f, h + 160.0f, top + 24.0f, badge.u, badge.v, badge.u + 128.0f, badge.v + 32.0f,
       0xFFFFFFFFu);
  DigitPrims(GetHudSheets().system, v, 2);
}
