// Popup balloons: the owned text block of several pages, their backlog entries, the balloon's
// size and placement next to the speaker, and the tail that follows the speaker.
#include <cmath>
#include <cstring>

#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/talk_window.h"
#include "libmisc/errorlog.h"
#include "libmisc/run_trace.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kPopupMaxBytes = 1 << 20;

float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  return v;
}

// Copies the text block after checking that every offset starts a terminated line inside it.
bool CopyPopupBlock(TalkWindow* w, const char* lines, const int32_t* offsets, int32_t count) {
  if (!lines || !offsets || count <= 0 || count > 4096) return false;
  int32_t end = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (offsets[i] < end || offsets[i] > kPopupMaxBytes) return false;
    const size_t n = strnlen(lines + offsets[i], static_cast<size_t>(kPopupMaxBytes - offsets[i]));
    if (static_cast<int64_t>(offsets[i]) + static_cast<int64_t>(n) >= kPopupMaxBytes) return false;
    end = offsets[i] + static_cast<int32_t>(n) + 1;
  }
  const size_t tableBytes = sizeof(int32_t) * static_cast<size_t>(count);
  auto* block = static_cast<char*>(MemCalloc(1, tableBytes + static_cast<size_t>(end)));
  if (!block) return false;
  w->popupLines = reinterpret_cast<int32_t*>(block);
  w->popupText = block + tableBytes;
  std::memcpy(w->popupLines, offsets, tableBytes);
  std::memcpy(w->popupText, lines, static_cast<size_t>(end));
  w->popupLineCount = count;
  w->popupTextSize = end;
  return true;
}

void FreePopupBlock(TalkWindow* w) {
  if (w->popupLines) MemFree(w->popupLines);
  w->popupLines = nullptr;
  w->popupText = nullptr;
  w->popupLineCount = 0;
  w->popupTextSize = 0;
}

// Measures every page; each line goes to the backlog as a kind-2 page.
void MeasurePages(TalkWindow* w, const char* shownName) {
  DialogServices& s = GetDialogServices();
  float pageW = 0.0f, pageH = 0.0f;
  bool firstLine = true;
  for (int32_t i = 0; i < w->popupLineCount; ++i) {
    const char* line = w->popupText + w->popupLines[i];
    if (s.log) {
      if (i == 0) s.log->newWindow = 1;
      BacklogSetSuppress(s.log, DialogGetFlag(761) != 0);
      AddBacklogMessage(s.log, shownName, line, 2);
    }
    CopyUtf8Cut(w->text, kTalkTextBytes, line);
    const char* mark = std::strstr(w->text, "\\p");
    const bool pageEnd = mark != nullptr;
    if (mark) w->text[mark - w->text] = '\0';
    float lw = 0.0f, lh = 0.0f;
    int32_t lines = 0;
    uint8_t raised = 0;
    DialogMeasure(w->text, 36.0f, &lw, &lines, &lh, &raised);
    if (lw > pageW) pageW = lw;
    pageH += (!firstLine && raised) ? lh - 8.0f : lh;
    firstLine = false;
    if (pageEnd || i == w->popupLineCount - 1) {
      if (pageW > w->popupWidth) w->popupWidth = pageW;
      if (pageH > w->popupHeight) w->popupHeight = pageH;
      pageW = pageH = 0.0f;
      firstLine = true;
    }
  }
  if (s.log) BacklogPushEntry(s.log);
}

int32_t FindPopupCode(const TalkWindow* w, char letter, int32_t* n) {
  for (int32_t i = 0; i < w->popupLineCount; ++i) {
    if (TalkWindowFindCode(w, letter, n, w->popupText + w->popupLines[i])) return 1;
  }
  return 0;
}

}  // namespace

void TalkWindowSetPopup(TalkWindow* w, void* speaker, const char* lines, const int32_t* lineOffsets,
                        int32_t lineCount, int32_t kind, float offsetX, float offsetY, int32_t offsetRelative) {
  DialogServices& s = GetDialogServices();
  const char* name = speaker && s.speakerName ? s.speakerName(speaker) : nullptr;
  CopyUtf8Cut(w->name, kTalkNameBytes, name ? name : "");
  w->speaker = speaker;
  const char* shown = TalkWindowShownName(w);
  const bool named = NameIsShown(shown);
  FreePopupBlock(w);
  if (!CopyPopupBlock(w, lines, lineOffsets, lineCount)) {
    ErrorLog("TalkWindowSetPopup: bad text block");
    return;
  }
  w->pageStart = 0;
  w->hasSpeaker = speaker != nullptr;
  if (!w->active) RUN_TRACE_EVENT("talk open %s", w->name);
  w->active = 1;
  w->prompt = 0;
  w->charCost = 1;
  w->lipSync = 1;
  w->typedPos = 0;
  w->typeCounter = 0.0f;
  w->posX = w->posY = -1.0f;
  w->openTimer = 0.0f;
  w->faceRight = 0;
  w->frameType = 3;
  w->keepMusicDuck = 0;
  w->style = 4;
  w->voiceNo = -1;
  w->silentTyping = 0;
  w->fixedText = 0;
  w->tailSide = 0;
  w->noCost = 0;
  s.messagePending = 1;
  s.messageShown = 1;
  w->popupWidth = 0.0f;
  if (named) DialogMeasure(shown, 36.0f, &w->popupWidth, nullptr, nullptr, nullptr);
  w->popupHeight = 0.0f;
  MeasurePages(w, named ? shown : nullptr);
  const float width = w->popupWidth + 80.0f < 192.0f ? 192.0f : w->popupWidth + 80.0f;
  const float height = w->popupHeight + 64.0f;
  w->popupWidth = width;
  w->popupHeight = height;

  int32_t n = 0;
  if (FindPopupCode(w, 'f', &n)) w->faceRight = 1;
  const bool hasOffset = offsetX != 0.0f || offsetY != 0.0f;
  float ax = 0.0f, ay = 0.0f;
  bool behind = false;
  const bool anchored = speaker && kind != 0 && kind != 7 && s.projectSpeaker &&
                        s.projectSpeaker(speaker, 0, &ax, &ay, &behind);
  if (FindPopupCode(w, 'M', &n)) {
    if (n == 0) w->posX = 0.0f;
    else if (n == 1) w->posX = 1920.0f - width;
    else if (n == 3) {
      w->posX = 0.0f;
      w->style = 4;
    } else w->posX = (1920.0f - width) / 2.0f;
    w->posY = 1080.0f - height;
  } else if (FindPopupCode(w, 'p', &n)) {
    w->style = 6;
    w->posX = static_cast<float>(n);
    w->posY = 1080.0f - height;
  } else if (anchored) {
    float hx = 0.0f, headY = ay, rawHeadY = ay;
    s.projectSpeaker(speaker, 1, &hx, &headY, &behind);
    s.projectSpeaker(speaker, 2, &hx, &rawHeadY, &behind);
    w->tailX = Clamp(ax, 0.0f, 1919.0f);
    w->tailY = Clamp(ay, 0.0f, 1079.0f);
    w->tailSpeed = 0.0f;
    w->tailSide = 0;
    w->posX = ax - width / 2.0f;
    w->posY = ay;
    if (hasOffset) {
      if (offsetRelative) {
        w->posX += offsetX;
        w->posY = ay + offsetY;
      } else {
        w->posX = offsetX - width / 2.0f;
        w->posY = offsetY;
      }
    }
    if (kind == 6 || kind == 2) {
      w->style = 5;
      w->posY = headY - height;
    } else if (kind == 3) {
      w->style = 7;
      w->posY -= height / 2.0f;
    } else if (kind == 5) {
      w->style = 8;
      w->posY -= height / 2.0f;
    }
    w->posX = Clamp(w->posX, 0.0f, 1920.0f - width);
    w->posY = Clamp(w->posY, 0.0f, (w->style == 5 ? 1016.0f : 1048.0f) - height);
    if (!hasOffset) {
      if (kind == 4 && rawHeadY > w->posY && headY - height >= 0.0f) {
        w->style = 5;
        w->posY = Clamp(headY - height, 0.0f, 1016.0f - height);
      } else if (kind == 6 && headY - height < 0.0f && rawHeadY < Clamp(ay, 0.0f, 1048.0f - height)) {
        w->style = 4;
        w->posY = Clamp(ay, 0.0f, 1048.0f - height);
      }
    }
  } else {
    w->tailX = 960.0f;
    w->tailY = 540.0f;
    if (kind == 0 || kind == 7) {
      w->style = kind == 0 ? 9 : 10;
      w->frameType = 1;
      w->posX = 630.0f;
      const float y = kind == 0 ? 930.0f : 888.0f;
      w->posY = 1080.0f - height < y ? 1080.0f - height : y;
    } else {
      w->style = kind == 5 ? 8 : 7;
      if (!hasOffset) {
        w->posX = 960.0f - width / 2.0f;
        w->posY = 540.0f - height / 2.0f;
      } else if (offsetRelative) {
        w->posX += offsetX;
        w->posY += offsetY;
      } else {
        w->posX = offsetX - width / 2.0f;
        w->posY = offsetY - height / 2.0f;
      }
      w->posX = Clamp(w->posX, 0.0f, 1920.0f - width);
      w->posY = Clamp(w->posY, 0.0f, 1048.0f - height);
    }
  }
  TalkWindowBeginPage(w);
}

void TalkWindowFollowTail(TalkWindow* w, float frameTime) {
  const DialogServices& s = GetDialogServices();
  if (!w->speaker || !s.projectSpeaker) return;
  float x = 0.0f, y = 0.0f, bw = 0.0f, bh = 0.0f, tx = 0.0f, ty = 0.0f;
  TalkWindowLayout(w, 36.0f, &x, &y, &bw, &bh, &tx, &ty);
  float px = 0.0f, py = 0.0f;
  bool behind = false;
  if (!s.projectSpeaker(w->speaker, 0, &px, &py, &behind)) return;
  float target = Clamp(px, x, x + bw);
  if (behind) target = -target;
  const float s60 = frameTime;
  const float delta = target - w->tailX;
  float k = std::fabs(delta) * 0.00625f * s60;
  k = Clamp(k, 0.025f, 0.3f);
  w->tailSpeed += (k - w->tailSpeed) * s60 * 0.5f;
  const float before = w->tailX;
  const float step = w->tailSpeed * s60 < 1.0f ? w->tailSpeed * s60 : 1.0f;
  w->tailX += step * delta;
  const bool crossed = (before <= 960.0f) != (w->tailX <= 960.0f);
  if (crossed && std::fabs(delta) < 2.0f * s60) w->tailX = before <= 960.0f ? 959.9f : 960.1f;
}
