#include "game/talk_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t kCtxStayOpen = 0x1;
constexpr uint32_t kCtxNarration = 0x10000;
constexpr uint32_t kCtxAutoAdvance = 0x2000000;
constexpr int32_t kSuppressFlag = 761;

bool IsDigitOrMinus(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// atoi over [from, to): an optional sign then digits, saturating.
int32_t ParseCodeNumber(const char* from, const char* to) {
  bool neg = false;
  if (from < to && *from == '-') {
    neg = true;
    ++from;
  }
  int64_t v = 0;
  while (from < to && *from >= '0' && *from <= '9') {
    if (v < 100000000) v = v * 10 + (*from - '0');
    ++from;
  }
  return static_cast<int32_t>(neg ? -v : v);
}

void StopVoice(TalkWindow* w) {
  if (w->voiceNo > -1) {
    if (w->voiceNo > 10000) {
      ErrorLog("StopSE no over");
    } else {
      StopSE(w->voiceNo + 0x10000000, 150);
    }
  }
  StopSE(kTalkVoiceSound, 150);
  w->voiceNo = -1;
}

// The bytes typing reads: the popup block, or the inline text up to its terminator.
const char* TypingText(const TalkWindow* w, int32_t* size) {
  if (TalkWindowIsPopupStyle(w) && w->popupText) {
    *size = w->popupTextSize;
    return w->popupText;
  }
  *size = static_cast<int32_t>(strnlen(w->text, kTalkTextBytes));
  return w->text;
}

// Bytes of the sequence at pos, never past size or a terminator.
int32_t SequenceAt(const char* text, int32_t pos, int32_t size) {
  const uint8_t lead = static_cast<uint8_t>(text[pos]);
  if ((lead & 0xC0) == 0x80) {
    ErrorLog("this code isn't UTF 1st byte code.");
    return 1;
  }
  int32_t n = DialogSequenceLength(text + pos);
  if (n < 1) n = 1;
  if (pos + n > size) n = size - pos;
  return n;
}

void AddWindowPage(const char* speaker, const char* text, int32_t kind) {
  MessageLog* log = GetDialogServices().log;
  if (!log) return;
  BacklogSetSuppress(log, DialogGetFlag(kSuppressFlag) != 0);
  AddBacklogMessage(log, speaker, text, kind);
}

void BuildLines(TalkWindow* w, const char* line1, const char* line2, const char* line3, bool padMissing) {
  CopyUtf8Cut(w->text, kTalkTextBytes, line1 ? line1 : "");
  const char* more[2] = {line2, line3};
  for (const char* line : more) {
    if (line) {
      AppendUtf8Cut(w->text, kTalkTextBytes, "\n");
      AppendUtf8Cut(w->text, kTalkTextBytes, line);
    } else if (padMissing) {
      AppendUtf8Cut(w->text, kTalkTextBytes, "\n");
    }
  }
}

void PlayEventAnimation(TalkWindow* w, int32_t set) {
  const DialogServices& s = GetDialogServices();
  if (!w->speaker || !s.speakerObjectSet) return;
  const int32_t objectSet = s.speakerObjectSet(w->speaker);
  if (objectSet < 0 || objectSet > 127) {
    ErrorLog("GetEvAniSet id hen");
    return;
  }
  int32_t count = 0;
  const int32_t* rows = s.eventAnimations ? s.eventAnimations(objectSet, &count) : nullptr;
  if (!rows) return;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* e = rows + i * 6;
    if (e[0] != set) continue;
    if (e[1] >= 0 && s.startBodyMotion) s.startBodyMotion(w->speaker, e[1]);
    for (int32_t k = 0; k < 4; ++k) {
      if (e[2 + k] >= 0 && s.startSlotMotion) s.startSlotMotion(w->speaker, k, e[2 + k]);
    }
    return;
  }
}

void ActOnCode(TalkWindow* w, char letter, int32_t n) {
  switch (letter) {
    case 'W': {
      const int32_t cost = n < -129 ? -128 : (n > 126 ? 127 : n + 1);
      w->charCost = static_cast<int8_t>(cost);
      break;
    }
    case 'R':
      w->noCost = w->noCost ? 0 : 1;
      break;
    case 'F':
    case 'f':
      if (w->mode == 2) TalkWindowLoadFace(w, n);
      break;
    case 'V':
      w->voiceNo = n;
      PlayVoice(n, kTalkVoiceSound, 0, 0);
      w->voiceStarted = 1;
      break;
    case 'A':
    case 'a':
    case 'i':
      PlayEventAnimation(w, n);
      break;
    case 'e':
      PlayEventAnimation(w, n + 1000);
      break;
    case 'm':
      PlayEventAnimation(w, n + 2000);
      break;
    case 'l':
      PlayEventAnimation(w, n + 3000);
      break;
    case 'L':
      w->lipSync = n != 0;
      break;
    case 'O':
      w->silentTyping = n == 0;
      break;
    default:
      break;
  }
}

bool PageComplete(const TalkWindow* w) {
  if (TalkWindowIsPopupStyle(w) && w->popupText) {
    if (w->typedPos >= w->popupTextSize) return true;
    return w->typedPos >= 0 && w->typedPos + 1 < w->popupTextSize && w->popupText[w->typedPos] == '\\' &&
           w->popupText[w->typedPos + 1] == 'p';
  }
  return w->typedPos >= static_cast<int32_t>(strnlen(w->text, kTalkTextBytes));
}

void TypeCharacters(TalkWindow* w, bool complete) {
  int32_t size = 0;
  const char* text = TypingText(w, &size);
  while (w->charCost <= w->typeCounter) {
    if (complete || TalkWindowIsPageEnd(w, w->typedPos, text) || w->typedPos >= size) {
      w->typeCounter = 0.0f;
      return;
    }
    const char c = text[w->typedPos];
    if (c == '#') {
      int32_t i = w->typedPos + 1;
      while (i < size && IsDigitOrMinus(text[i])) ++i;
      if (i >= size || text[i] == '\0') {
        // A code cut off by the end of the text: typing stops on the terminator.
        w->typedPos = i;
        continue;
      }
      const int32_t n = ParseCodeNumber(text + w->typedPos + 1, text + i);
      const bool negative = std::memchr(text + w->typedPos + 1, '-', static_cast<size_t>(i - w->typedPos - 1));
      w->typedPos = i + 1;
      ActOnCode(w, text[i], negative && n > 0 ? -n : n);
      // A face or voice hook may not change the text; re-read the bounds all the same.
      text = TypingText(w, &size);
      continue;
    }
    if (c == '\n' || c == '\0') {
      ++w->typedPos;
      continue;
    }
    w->typedPos += SequenceAt(text, w->typedPos, size);
    if (!w->noCost) {
      if (w->mode >= 1 && w->voiceNo == -1 && !w->silentTyping) PlaySE3D(kTalkTypeSe, 100);
      if (w->charCost > 0) w->typeCounter -= w->charCost;
    }
  }
}

// A window on screen that the player advances (a popup without its text, a fixed text or a
// short input block takes none).
bool TakesPresses(const TalkWindow* w) {
  return !(TalkWindowIsPopupStyle(w) && !w->popupText) && !(GetDialogServices().sceneFlags & 0x40) &&
         w->inputBlockTimer == 0.0f && !w->fixedText;
}

int32_t GameTick(const GameScene* scene) { return scene && scene->context ? scene->context->tickCount : 0; }

void MarkPressTaken() {
  if (GameScene* scene = ScriptGameScene()) scene->talkPressTick = GameTick(scene) + 1;
}

// Talk windows also take the inputs that other windows leave to their own use.
bool AdvanceInput(const TalkWindow* w) {
  const DialogServices& s = GetDialogServices();
  const int32_t input = s.advanceInput ? s.advanceInput() : 0;
  return input == kAdvanceAny || (input == kAdvanceTalkOnly && w->mode == 2);
}

void AdvancePage(TalkWindow* w) {
  DialogServices& s = GetDialogServices();
  if (w->prompt) StopVoice(w);
  const bool popup = TalkWindowIsPopupStyle(w) && w->popupText;
  const int32_t lastLine = popup && w->popupLineCount > 0 ? w->popupLines[w->popupLineCount - 1] : 0;
  const bool autoOn = TalkAutoAdvanceInForce(w);
  if (popup && w->typedPos < lastLine) {
    w->typedPos += 2;
    w->pageStart = w->typedPos;
    TalkWindowBeginPage(w);
  } else if ((s.contextFlags & kCtxStayOpen) && !w->prompt) {
    // the window stays shown
  } else if (w->active) {
    w->active = 0;
    w->prompt = 0;
  }
  if (!s.pageSoundMute && !autoOn) DialogPlaySe(kTalkPageSe);
  s.messagePending = 0;
  if (s.sceneState != 5) s.messageShown = 1;
  if (s.log) {
    s.log->newWindow = 0;
    BacklogPushEntry(s.log);
  }
}

}  // namespace

bool TalkWindowIsPopupStyle(const TalkWindow* w) { return w->style >= 4 && w->style <= 11; }

bool TalkWindowIsNarration(const TalkWindow* w) {
  return w->style == 9 || w->style == 10 || (w->style >= 12 && w->style <= 15);
}

const char* TalkWindowShownName(const TalkWindow* w) { return w->nameOverride[0] ? w->nameOverride : w->name; }

void TalkWindowInit(TalkWindow* w, int32_t mode) {
  void* block = w->popupLines;
  std::memset(w, 0, sizeof *w);
  if (block) MemFree(block);
  w->mode = static_cast<uint8_t>(mode);
  w->faceSlot = -1;
  w->voiceNo = -1;
  w->charCost = 1;
  w->frameTex = -1;
  w->posX = w->posY = -1.0f;
  const DialogServices& s = GetDialogServices();
  char path[kDialogPathBytes];
  const int32_t n = std::snprintf(path, sizeof path, "%s/%s", s.dataRoot ? s.dataRoot : "", "system/if_win.itp");
  int32_t tw = 0, th = 0;
  const int32_t slot = n > 0 && n < kDialogPathBytes ? DialogLoadPicture(path, &tw, &th) : -1;
  w->frameTex = static_cast<int16_t>(slot < 0 ? -1 : slot);
  w->frameInvWidth = tw > 0 ? 1.0f / static_cast<float>(tw) : 0.0f;
  w->frameInvHeight = th > 0 ? 1.0f / static_cast<float>(th) : 0.0f;
}

void TalkWindowSetText(TalkWindow* w, const char* name, const char* line1, const char* line2, const char* line3,
                       int32_t keepLines) {
  CopyUtf8Cut(w->name, kTalkNameBytes, name ? name : "");
  BuildLines(w, line1, line2, line3, w->mode == 2 && keepLines == 0);
  w->active = 1;
  w->prompt = 0;
  w->charCost = 1;
  w->lipSync = 0;
  w->typeCounter = 0.0f;
  w->speaker = nullptr;
  w->typedPos = 0;
  w->pageStart = 0;
  w->frameType = 0;
  w->tailSide = 0;
  w->inputBlockTimer = 0.0f;
  w->keepMusicDuck = 0;
  w->faceRight = 0;
  w->style = 0;
  w->hasSpeaker = 0;
  w->fixedText = 0;
  w->silentTyping = 0;
  w->noCost = 0;
  w->posX = w->posY = -1.0f;
  w->voiceNo = -1;
  TalkWindowBeginPage(w);
  if (w->text[0] != '\0') {
    GetDialogServices().messagePending = 1;
    char buf[kTalkTextBytes + 8];
    std::snprintf(buf, sizeof buf, "#874c%s", w->text);
    AddWindowPage(w->name, buf, 0);
  }
}

void TalkWindowSetSpeakerText(TalkWindow* w, void* speaker, const char* line1, const char* line2,
                              const char* line3) {
  DialogServices& s = GetDialogServices();
  const char* name = speaker && s.speakerName ? s.speakerName(speaker) : nullptr;
  CopyUtf8Cut(w->name, kTalkNameBytes, name ? name : "");
  w->speaker = speaker;
  BuildLines(w, line1, line2, line3, w->mode == 2);
  w->typeCounter = 0.0f;
  w->charCost = 1;
  w->lipSync = 1;
  w->typedPos = 0;
  w->pageStart = 0;
  w->active = 1;
  if (!(w->openTimer > 0.0f)) w->posX = w->posY = -1.0f;
  w->frameType = 0;
  w->keepMusicDuck = 0;
  w->faceRight = 0;
  w->noCost = 0;
  int32_t kind = 0;
  if (s.contextFlags & kCtxNarration) {
    w->style = 12;
    kind = 1;
  } else {
    w->style = 0;
  }
  s.messagePending = 1;
  AddWindowPage(w->name, w->text, kind);
  w->voiceNo = -1;
  w->silentTyping = 0;
  w->hasSpeaker = speaker != nullptr;
  w->fixedText = 0;
  w->tailSide = 0;
  w->prompt = 0;
  int32_t n = 0;
  if (TalkWindowFindCode(w, 'f', &n, nullptr)) w->faceRight = 1;
  if (TalkWindowFindCode(w, 'M', &n, nullptr)) {
    w->style = 0;
    w->posY = 880.0f;
    if (n == 0) w->posX = 0.0f;
    else if (n == 1) w->posX = 960.0f;
    else if (n == 3) {
      w->posX = 0.0f;
      w->style = 1;
    } else w->posX = 480.0f;
  } else if (TalkWindowFindCode(w, 'p', &n, nullptr)) {
    w->style = 0;
    w->posX = static_cast<float>(n);
    w->posY = 880.0f;
  } else if (TalkWindowIsNarration(w)) {
    w->frameType = 1;
    w->posX = -1.0f;
    w->posY = 930.0f;
  } else if (speaker && !(w->openTimer > 0.0f) && s.projectSpeaker) {
    float x = 0.0f, y = 0.0f;
    bool behind = false;
    if (s.projectSpeaker(speaker, 0, &x, &y, &behind)) {
      float px = x - 480.0f;
      if (!(px >= 0.0f)) px = 0.0f;
      if (px > 960.0f) px = 960.0f;
      w->posX = px;
      w->posY = 880.0f;
    }
  }
  TalkWindowBeginPage(w);
}

void TalkWindowSetNameOverride(TalkWindow* w, const char* name) {
  CopyUtf8Cut(w->nameOverride, kTalkNameBytes, name ? name : "");
}

int32_t TalkWindowFindCode(const TalkWindow* w, char letter, int32_t* outNumber, const char* text) {
  const char* p = text ? text : w->text;
  const char* end = text ? p + std::strlen(p) : p + strnlen(p, kTalkTextBytes);
  while (p < end) {
    if (*p == '#') {
      const char* digits = p + 1;
      const char* q = digits;
      while (q < end && IsDigitOrMinus(*q)) ++q;
      if (q >= end) return 0;
      if (*q == letter) {
        if (outNumber) *outNumber = ParseCodeNumber(digits, q);
        return 1;
      }
      p = q;
      continue;
    }
    const int32_t n = DialogSequenceLength(p);
    p += n < 1 ? 1 : n;
  }
  return 0;
}

void TalkWindowBeginPage(TalkWindow* w) {
  const char* from = w->text;
  const char* to = w->text + strnlen(w->text, kTalkTextBytes);
  if (TalkWindowIsPopupStyle(w) && w->popupText) {
    const char* base = w->popupText;
    const char* end = base + w->popupTextSize;
    int32_t start = w->pageStart < 0 ? 0 : w->pageStart;
    if (start > w->popupTextSize) start = w->popupTextSize;
    from = base + start;
    while (from < end && *from == '\0') ++from;
    to = end;
    // The page runs to the "\p" of the first line, from here on, that ends with one.
    for (int32_t i = 0; i < w->popupLineCount; ++i) {
      const char* line = base + w->popupLines[i];
      const size_t n = strnlen(line, static_cast<size_t>(end - line));
      const char* lineEnd = line + n;
      if (lineEnd <= from) continue;
      if (n >= 2 && lineEnd[-2] == '\\' && lineEnd[-1] == 'p') {
        to = lineEnd - 2;
        break;
      }
    }
  }
  int32_t count = 0;
  const char* p = from;
  while (p < to) {
    const char c = *p;
    if (c == '#') {
      ++p;
      while (p < to && IsDigitOrMinus(*p)) ++p;
      if (p < to) ++p;
      continue;
    }
    if (c == '\n' || c == '\0') {
      ++p;
      continue;
    }
    int32_t n = DialogSequenceLength(p);
    if (n < 1) n = 1;
    if (p + n > to) n = static_cast<int32_t>(to - p);
    p += n;
    ++count;
  }
  const float s = static_cast<float>(GetDialogServices().autoSpeed);
  w->autoCounter = 0.0f;
  w->voiceStarted = 0;
  w->autoWait = 0.75f * static_cast<float>(count) * (2.66667f - s) + 60.0f - 30.0f * s;
}

bool TalkWindowIsPageEnd(const TalkWindow* w, int32_t pos, const char* text) {
  if (TalkWindowIsPopupStyle(w) && w->popupText) {
    if (pos >= w->popupTextSize) return true;
    return pos >= 0 && pos + 1 < w->popupTextSize && text[pos] == '\\' && text[pos + 1] == 'p';
  }
  const int32_t n = static_cast<int32_t>(strnlen(text, kTalkTextBytes));
  return pos >= n;
}

bool TalkWindowIsTextDone(const TalkWindow* w) {
  if (!w->active) return false;
  if (TalkWindowIsPopupStyle(w)) {
    if (!w->popupText || w->typedPos < 0) return false;
    if (w->typedPos + 1 < w->popupTextSize && w->popupText[w->typedPos] == '\\' &&
        w->popupText[w->typedPos + 1] == 'p')
      return true;
    const int32_t last = w->popupLineCount > 0 ? w->popupLines[w->popupLineCount - 1] : 0;
    const int32_t lastEnd =
        last + static_cast<int32_t>(strnlen(w->popupText + last, static_cast<size_t>(w->popupTextSize - last)));
    return w->typedPos >= lastEnd;
  }
  return w->typedPos >= static_cast<int32_t>(strnlen(w->text, kTalkTextBytes));
}

bool TalkAutoAdvanceInForce(const TalkWindow* w) {
  const DialogServices& s = GetDialogServices();
  if (w->mode != 2) return false;
  if (s.sceneFlags & 0x69) return false;
  if (s.contextFlags & 0x2208) return false;
  if (!(s.contextFlags & kCtxAutoAdvance)) return false;
  if (s.autoMode == 0 || s.autoMode == -1) return false;
  if (s.autoMode == 2 && !(s.contextFlags & kCtxNarration)) return false;
  return true;
}

void TalkWindowUpdate(TalkWindow* w, float frameTime) {
  const DialogServices& s = GetDialogServices();
  if (!w->active && !(w->openTimer > 0.0f)) return;
  bool complete = false;
  if (!w->active) {
    w->openTimer -= frameTime;
    if (!(w->openTimer > 0.0f)) TalkWindowClose(w, 0);
  } else {
    w->openTimer += frameTime;
    float f = 1.0f;
    switch (s.messageSpeed) {
      case -1: f = 0.5f; break;
      case 1: f = 2.0f; break;
      case 2: f = 500.0f; break;
      default: break;
    }
    w->typeCounter += frameTime * f;
    complete = PageComplete(w);
    if (w->speaker && (w->style == 4 || w->style == 5 || w->style == 6 || w->style == 11))
      TalkWindowFollowTail(w, frameTime);
    TypeCharacters(w, complete);
  }
  if (w->openTimer < 0.0f) w->openTimer = 0.0f;
  if (w->openTimer > 9.0f) w->openTimer = 9.0f;
  if (!w->active) return;
  if (w->mode == 2) {
    w->autoCounter += frameTime;
    if (w->voiceStarted) {
      w->autoWait = 1.0f + 15.0f * (1.0f - static_cast<float>(s.autoSpeed));
      if (IsSoundPlaying(kTalkVoiceSound)) w->autoCounter = 0.0f;
    }
  }
  const bool inputAllowed = TakesPresses(w);
  if (!inputAllowed) {
    if (w->inputBlockTimer > 0.0f) {
      w->inputBlockTimer -= frameTime;
      if (w->inputBlockTimer < 0.0f) w->inputBlockTimer = 0.0f;
    }
    return;
  }
  const bool pressed = AdvanceInput(w);
  if (pressed) MarkPressTaken();
  if (complete) {
    const bool autoAdvance = TalkAutoAdvanceInForce(w) && w->autoCounter >= w->autoWait;
    if (pressed || autoAdvance) AdvancePage(w);
  } else if (pressed && w->prompt && w->charCost < 2) {
    w->typeCounter = 100000000.0f;
  }
}

int32_t TalkWindowClose(TalkWindow* w, int32_t keepText) {
  DialogServices& s = GetDialogServices();
  int32_t result = 0;
  if (w->active) {
    w->active = 0;
    StopVoice(w);
    result = 1;
  }
  if (keepText) return result;
  if (w->popupLines) MemFree(w->popupLines);
  w->popupText = nullptr;
  w->popupLines = nullptr;
  w->popupLineCount = 0;
  w->popupTextSize = 0;
  w->pageStart = 0;
  w->text[0] = '\0';
  w->name[0] = '\0';
  w->charCost = 1;
  w->lipSync = 1;
  w->openTimer = 0.0f;
  w->fixedText = 0;
  w->prompt = 0;
  w->typedPos = 0;
  if ((s.contextFlags & 0x8) && !(s.contextFlags & 0x10)) s.contextFlags &= ~0x8u;
  // A notice's music ducking ends with it, unless the message asked to keep it.
  if (w->mode == 0 && !w->keepMusicDuck)
    if (GameScene* scene = ScriptGameScene(); scene && scene->musicDuck == 1) scene->musicDuck = 0;
  if (w->mode == 2) {
    StopVoice(w);
    DialogReleasePicture(&w->faceSlot);
  }
  return result;
}

bool TalkWindowsHoldPresses(const GameScene* scene) {
  if (!scene) return false;
  if (scene->talkPressTick > 0 && GameTick(scene) + 1 - scene->talkPressTick <= 1) return true;
  for (const TalkWindow& w : scene->talkWindows)
    if (w.active && TakesPresses(&w)) return true;
  return false;
}

void CloseBusyTalkWindows(GameScene* scene) {
  if (!scene) return;
  for (TalkWindow& w : scene->talkWindows)
    if (w.mode == 2) TalkWindowClose(&w, 0);
}

void TalkWindowLoadFace(TalkWindow* w, int32_t faceNo) {
  const DialogServices& s = GetDialogServices();
  char path[kDialogPathBytes];
  const int32_t n = std::snprintf(path, sizeof path, "%s/visual/talkface/f_%05d.itp", s.dataRoot ? s.dataRoot : "",
                                  faceNo);
  if (n < 0 || n >= kDialogPathBytes) {
    ErrorLog("TalkWindowLoadFace: path too long");
    return;
  }
  if (w->faceSlot >= 0 && w->faceNumber == faceNo) return;  // the same face is held
  int32_t tw = 0, th = 0;
  const int32_t slot = DialogLoadPicture(path, &tw, &th);
  if (slot < 0) return;
  // One reference per held face: the face held so far is let go before the new one is stored.
  DialogReleasePicture(&w->faceSlot);
  w->faceSlot = slot;
  w->faceWidth = tw;
  w->faceHeight = th;
  w->faceColour = 0xFFFFFFFFu;
  w->faceFlags = 0;
  w->faceNumber = faceNo;
}

bool TalkWindowReadyForSpeaker(TalkWindow* w, const char* name) {
  if (!w->active && !(w->openTimer > 0.0f)) return true;
  if (!w->active) return false;  // still closing
  if (std::strcmp(TalkWindowShownName(w), name ? name : "") == 0) return true;
  TalkWindowClose(w, 1);
  return false;
}
