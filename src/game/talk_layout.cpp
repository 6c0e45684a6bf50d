// Talk window layout on the 1920 x 1080 base and its drawing: box, name, typed text, page
// cursor and face.
#include <cmath>
#include <cstring>

#include "game/dialog_services.h"
#include "game/hud_anchor.h"
#include "game/tail_window.h"
#include "game/talk_window.h"

namespace {

struct FrameKind {
  float marginW, marginH, insetX, insetY, minW, minH;
};
constexpr FrameKind kFrames[8] = {
    {64, 64, 32, 32, 64, 64}, {0, 0, 0, 0, 0, 0},     {96, 96, 48, 48, 64, 64},   {64, 64, 32, 32, 64, 64},
    {16, 16, 8, 8, 32, 32},   {96, 16, 48, 8, 128, 32}, {16, 32, 8, 16, 32, 64}, {96, 32, 48, 16, 128, 64},
};

const FrameKind& FrameOf(const TalkWindow* w) {
  const int32_t t = w->frameType < 0 || w->frameType > 7 ? 0 : w->frameType;
  return kFrames[t];
}

// Line by line: trailing line feeds and "\n" pairs removed, continuing lines 8 shorter.
void MeasureLines(const char* text, float* width, float* height) {
  char buf[kTalkTextBytes];
  CopyUtf8Cut(buf, sizeof buf, text);
  size_t n = std::strlen(buf);
  for (;;) {
    if (n >= 1 && buf[n - 1] == '\n') --n;
    else if (n >= 2 && buf[n - 2] == '\\' && buf[n - 1] == 'n') n -= 2;
    else break;
  }
  buf[n] = '\0';
  float w = 0.0f, h = 0.0f;
  char* line = buf;
  bool first = true;
  for (;;) {
    char* nl = std::strchr(line, '\n');
    if (nl) *nl = '\0';
    float lw = 0.0f, lh = 0.0f;
    uint8_t raised = 0;
    int32_t count = 0;
    DialogMeasure(line, 36.0f, &lw, &count, &lh, &raised);
    if (count <= 0) lh = 0.0f;
    if (lw > w) w = lw;
    h += (!first && raised) ? lh - 8.0f : lh;
    first = false;
    if (!nl) break;
    line = nl + 1;
  }
  *width = w;
  *height = h;
}

const TexelRect kWindowSlices[9] = {
    {0, 512, 56, 568},  {56, 512, 56, 568},  {56, 512, 112, 568}, {0, 568, 56, 568},   {56, 568, 56, 568},
    {56, 568, 112, 568}, {0, 568, 56, 624}, {56, 568, 56, 624},  {56, 568, 112, 624},
};
constexpr TexelRect kTailPiece = {234.5f, 522.5f, 325.5f, 613.5f};
constexpr TexelRect kTailPieceB = {122.5f, 522.5f, 213.5f, 613.5f};

void DrawFrame(TalkWindow* w, float x, float y, float width, float height, float fade, bool tail, bool tailUp,
               bool secondTail) {
  TailWindow t{};
  for (int32_t i = 0; i < 9; ++i) t.slices[i] = kWindowSlices[i];
  const TexelRect piece = secondTail ? kTailPieceB : kTailPiece;
  for (auto& r : t.tails) r = piece;
  t.sideMemory = &w->tailSide;  // keeps the tail picture steady near its thresholds
  t.openTime = fade * 0.5f;
  t.sideWidth = t.topHeight = t.bottomHeight = 28.0f;
  t.tailWidth = 91.0f;
  t.tailHeight = 91.0f;
  t.tailOverlap = 18.0f;
  t.targetX = w->tailX;
  t.boxX = x;
  t.boxY = y;
  t.boxWidth = width;
  t.boxHeight = height;
  t.texture = w->frameTex;
  t.tailOnTop = tailUp;
  t.noTail = tail ? 0 : 1;
  DrawTailWindow(t);
}

// One axis of a box into the safe span: moved in from the low side, then moved back from the
// high side as far as the low side allows and cut to what is left; its text moves with it.
void FitIntoSafeSpan(float* pos, float* text, float* size, float low, float high) {
  if (*pos < low) {
    *text += low - *pos;
    *pos = low;
  }
  if (*pos + *size > high) {
    const float move = *pos + *size - high;
    const float room = *pos - low;
    const float by = move < room ? move : room;
    *pos -= by;
    *text -= by;
    *size = high - *pos < *size ? high - *pos : *size;
  }
}

void DrawBlackBox(float x, float y, float width, float height, float alpha) {
  const uint32_t a = static_cast<uint32_t>(alpha * 0.65f * 255.0f) & 0xFFu;
  const DialogQuad q{x, y, x + width, y + height, 0, 0, 0, 0, a << 24};
  DialogDrawQuads(kDialogNoTexture, &q, 1);
}

}  // namespace

void TalkWindowLayout(const TalkWindow* w, float fontSize, float* outX, float* outY, float* outW, float* outH,
                      float* outTextX, float* outTextY) {
  (void)fontSize;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, tx = 0.0f, ty = 0.0f;
  const bool popup = TalkWindowIsPopupStyle(w);
  const bool narration = TalkWindowIsNarration(w);
  const FrameKind& frame = FrameOf(w);
  bool fixedBox = false;
  if (popup) {
    x = w->posX;
    y = w->posY;
    width = w->popupWidth;
    height = w->popupHeight;
    if (w->style == 9 || w->style == 10) {
      width = -1.0f;
      tx = x;
      ty = y;
    } else {
      tx = x + 32.0f;
      ty = y + 32.0f;
    }
  } else if (w->posX == -1.0f && w->posY == -1.0f && w->mode != 1 && w->frameType == 0 && !narration) {
    x = 480.0f;
    y = 826.0f;
    width = 960.0f;
    height = 200.0f;
    tx = 544.0f;
    ty = 858.0f;
    fixedBox = true;
  } else if (narration) {
    MeasureLines(w->text, &width, &height);
    float ax = 0.0f, ay = 0.0f;
    HudAnchor(0.0f, 0.0f, 4, 5, &ax, &ay);
    x = ax;
    tx = 960.0f;
    ty = (ay + w->posY - height) / 2.0f;
    y = ty;
  } else {
    if (!w->speaker && w->frameType != 0) {
      MeasureLines(w->text, &width, &height);
    } else {
      float lh = 0.0f;
      int32_t lines = 0;
      DialogMeasure(w->text, 36.0f, &width, &lines, &lh, nullptr);
      height = static_cast<float>(lines) * lh;
    }
    if (w->speaker) {
      width = w->style == 1 ? 1920.0f : 960.0f;
      height = 200.0f;
    } else {
      width += frame.marginW;
      height += frame.marginH;
    }
    x = (w->posX < 0.0f || w->mode == 1) ? 960.0f - width / 2.0f : w->posX;
    y = (w->posY < 0.0f || w->mode == 1) ? 510.0f - height / 2.0f : w->posY;
    tx = x + frame.insetX;
    ty = y + frame.insetY;
  }
  if (w->frameType != 1 && !narration) {
    if (popup) {
      if (width < 112.0f) width = 112.0f;
      if (height < 112.0f) {
        ty += (112.0f - height) / 2.0f;
        height = 112.0f;
      }
    } else {
      if (width < frame.minW) width = frame.minW;
      if (height < frame.minH) height = frame.minH;
    }
  }
  if (w->mode == 2 && w->faceSlot >= 0 && w->speaker) {
    if (w->style == 0) {
      x -= 84.0f;
      tx -= 84.0f;
    }
    if (w->style == 0 || w->style == 2) width += 168.0f;
  }
  if (x + width > 1920.0f) {
    tx -= x + width - 1920.0f;
    x = 1920.0f - width;
  }
  if (x < 0.0f) {
    tx -= x;
    x = 0.0f;
  }
  // The fixed talk box is authored against the general bottom (1026) and stays where it is.
  if (width > 0.0f && !fixedBox) {
    CheckSystemServiceCore();
    constexpr float kTalkBottom = 1009.8f;
    FitIntoSafeSpan(&x, &tx, &width, kSafeLowX, kSafeHighX);
    FitIntoSafeSpan(&y, &ty, &height, kSafeLowY, kTalkBottom);
  }
  *outX = x;
  *outY = y;
  *outW = width;
  *outH = height;
  *outTextX = tx;
  *outTextY = ty;
}

void TalkWindowDraw(TalkWindow* w) {
  if (!(w->openTimer > 0.0f)) return;
  const DialogServices& s = GetDialogServices();
  float fade = (w->openTimer < 7.0f ? w->openTimer : 7.0f) / 7.0f;
  if (fade < 0.0f) fade = 0.0f;
  float x, y, width, height, tx, ty;
  TalkWindowLayout(w, 36.0f, &x, &y, &width, &height, &tx, &ty);
  const bool popup = TalkWindowIsPopupStyle(w);
  const bool narration = TalkWindowIsNarration(w);
  // Other styles: the name tab sits on the box's top edge, above the text's first line (for the
  // fixed talk box at 480, 826 the name starts at x 612), so name and text never overlap.
  float nameX = x + 132.0f, nameY = y - 36.0f;
  if (popup && !narration) {
    nameX = x + 24.0f;
    nameY = y + 14.0f;
  } else if (popup) {
    nameX = x - 18.0f;
    nameY = y - 36.0f;
  }
  const char* name = w->nameOverride[0] ? w->nameOverride
                     : (w->style == 9 || (w->style >= 12 && w->style <= 15)) ? ""
                                                                              : w->name;
  const bool named = NameIsShown(name);
  if (w->frameType != 1 && !narration) {
    if (popup && w->style != 9 && w->style != 10) {
      // The balloon below its anchor carries the tail on top; above the head (style 5) below.
      DrawFrame(w, x, y, width, height, fade, w->style != 7, w->style != 5, w->style == 8);
    } else if (w->frameType == 0 || w->frameType == 2 || w->frameType == 3) {
      DrawFrame(w, x, y, width, height, fade, w->frameType == 3, false, false);
    } else {
      DrawBlackBox(x, y, width, height, fade);
    }
  }
  if (named) {
    float nw = 0.0f;
    DialogMeasure(name, 32.0f, &nw, nullptr, nullptr, nullptr);
    const uint32_t c = (static_cast<uint32_t>(fade * 255.0f) << 24) | 0xFFFFFFu;
    if (narration) {
      const DialogQuad plate{nameX, nameY, nameX + nw + 72.0f, nameY + 40.0f, 404, 444, 572, 604, c};
      DialogDrawQuads(kDialogUiSheet, &plate, 1);
    } else {
      // The name tab: its left cap, then its body stretched to the name.
      const DialogQuad tab[2] = {{nameX - 24.0f, nameY - 28.0f, nameX + 64.0f, nameY + 60.0f, 552, 584, 640, 672, c},
                                 {nameX + 64.0f, nameY - 28.0f, nameX + nw + 88.0f, nameY + 60.0f, 640, 584, 1024,
                                  672, c}};
      DialogDrawQuads(w->frameTex, tab, 2);
    }
    DialogDrawText(nameX, nameY, name, 32.0f, fade, -1, 0, 0xFFF7E9BDu);
  }
  float textWidth = 0.0f;
  if (!popup || !w->popupText) {
    const int32_t align = narration ? 3 : (w->frameType == 0 ? 5 : 4);
    DialogDrawText(tx, ty, w->text, 36.0f, fade, w->typedPos, align, 0xFFFFFFFFu);
    DialogMeasure(w->text, 36.0f, &textWidth, nullptr, nullptr, nullptr);
  } else {
    float lineX = tx + ((w->faceRight && w->faceSlot >= 0) ? 180.0f : 0.0f);
    float lineY = ty;
    const int32_t size = w->popupTextSize;
    int32_t pos = w->pageStart < 0 ? 0 : w->pageStart;
    const int32_t typed = w->typedPos < size ? w->typedPos : size;
    while (pos < typed) {
      const char* line = w->popupText + pos;
      const int32_t n = static_cast<int32_t>(strnlen(line, static_cast<size_t>(size - pos)));
      const int32_t shown = typed - pos < n ? typed - pos : n;
      float lw = 0.0f, lh = 0.0f;
      DialogMeasure(line, 36.0f, &lw, nullptr, &lh, nullptr);
      DialogDrawText(lineX, lineY, line, 36.0f, fade, shown, 2, 0xFFFFFFFFu);
      if (lw > textWidth) textWidth = lw;
      lineY += lh;
      const char* mark = std::strstr(line, "\\p");
      if (mark && mark - line < n) break;
      pos += n + 1;
    }
    if (narration && tx + textWidth > 1776.0f) textWidth = 1776.0f - tx;
  }
  const bool cursor = w->inputBlockTimer == 0.0f && w->active && !w->fixedText && TalkWindowIsTextDone(w) &&
                      (!(s.contextFlags & 0x1) || w->prompt);
  if (cursor) {
    const float bounce = 8.0f * std::sin(static_cast<float>(s.frameCounter % 31) * 6.2831853f / 31.0f) - 8.0f;
    float cx, cy;
    if (w->frameType == 1 && !narration) {
      cx = tx + textWidth + 16.0f;
      cy = ty + height - 32.0f;
    } else if (!narration) {
      const bool faceOnRight = w->faceRight && w->faceSlot >= 0;
      cx = x + width - (popup ? (faceOnRight ? 424.0f : 56.0f) : (faceOnRight ? 412.0f : 44.0f));
      cy = y + height - 56.0f;
    } else {
      cx = tx + textWidth > 1298.0f ? tx + textWidth : 1298.0f;
      cy = s.layoutState == 2 ? 980.0f : 972.0f;
    }
    const uint32_t c = (static_cast<uint32_t>(fade * 255.0f) << 24) | 0xFFFFFFu;
    DialogQuad icons[2] = {{cx, cy + bounce, cx + 32.0f, cy + bounce + 32.0f, 432, 512, 464, 544, c},
                           {cx, cy + bounce - 16.0f, cx + 32.0f, cy + bounce + 16.0f, 400, 512, 432, 544, c}};
    DialogDrawQuads(kDialogUiSheet, icons, (w->mode == 2 && TalkAutoAdvanceInForce(w)) ? 2 : 1);
  }
  TalkWindowDrawFace(w, narration ? tx + textWidth : 0.0f);
}

void TalkWindowDrawFace(const TalkWindow* w, float minimumX) {
  if (w->faceSlot < 0) return;
  float x, y, width, height, tx, ty;
  TalkWindowLayout(w, 36.0f, &x, &y, &width, &height, &tx, &ty);
  float c = x - 273.0f;
  if (w->faceRight) {
    c = x + 677.0f;
    if (c < minimumX) c = minimumX;
  }
  float fade = (w->openTimer < 7.0f ? w->openTimer : 7.0f) / 7.0f;
  if (fade < 0.0f) fade = 0.0f;
  const uint32_t alpha = static_cast<uint32_t>(fade * static_cast<float>(w->faceColour >> 24));
  const DialogQuad q{c + 128.0f - static_cast<float>(w->faceWidth) / 2.0f, y + 123.0f - static_cast<float>(w->faceHeight),
                     c + 256.0f, y + 123.0f, 0.0f, 0.0f, static_cast<float>(w->faceWidth),
                     static_cast<float>(w->faceHeight), (alpha << 24) | (w->faceColour & 0xFFFFFFu)};
  DialogDrawQuads(w->faceSlot, &q, 1);
}
