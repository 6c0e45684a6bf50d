#include "menus/backlog_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/backlog.h"
#include "game/chatter_faces.h"
#include "game/context_services.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/picture_requests.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/paths.h"
#include "menus/menus_area.h"
#include "party/canvas2d.h"
#include "ui/ui_area.h"
#include "party/glyph_draw.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kTabs = 3;
constexpr float kFrameX = 150.0f, kFrameRight = 1770.0f, kTextX = 650.0f, kPlateX = 662.5f;
constexpr float kPageBottom = 880.0f, kPageTop = 250.0f;
// The pad actions the screen moves with, in the order of the held states.
constexpr int32_t kHeldPads[4] = {8, 10, 9, 11};

BacklogScreenState& State() { return GetMenusArea().backlog; }
BacklogScreenServices& Services() { return GetMenusArea().backlogServices; }

int32_t TabOfKind(int32_t kind) {
  if (kind >= 0 && kind <= 2) return 0;
  if (kind == 3) return 1;
  if (kind == 4) return 2;
  return -1;
}

bool Listed(const MessageLog* log, int32_t place, int32_t tab) {
  const MessageLogEntry& e = log->entries[place];
  return e.shown && TabOfKind(e.kind) == tab;
}

int32_t Count(const MessageLog* log) { return std::clamp(log->count, 0, kBacklogEntries); }

void Sound(int32_t number) {
  if (Services().sound) Services().sound(number);
}
bool PadRepeated(int32_t pad) { return Services().padRepeated && Services().padRepeated(pad); }
bool PadHeld(int32_t pad) { return Services().padHeld && Services().padHeld(pad); }
bool Pressed(int32_t action) { return Services().pressed && Services().pressed(action); }

CTexMgr* Textures() {
  GameContext* c = State().context;
  return c ? c->textures : nullptr;
}

int32_t HeldIndex(int32_t pad) {
  for (int32_t i = 0; i < 4; ++i)
    if (kHeldPads[i] == pad) return i;
  return 0;
}

// The log place of a tab's entry by sequence number; -1 when none.
int32_t EntryOfSeq(const MessageLog* log, int32_t tab, int32_t seq) {
  for (int32_t i = Count(log) - 1; i >= 0; --i)
    if (Listed(log, i, tab) && log->layouts[i].seq == seq) return i;
  return -1;
}

int32_t FirstOfTab(const MessageLog* log, int32_t tab) {
  for (int32_t i = 0; i < Count(log); ++i)
    if (Listed(log, i, tab)) return i;
  return -1;
}
int32_t LastOfTab(const MessageLog* log, int32_t tab) {
  for (int32_t i = Count(log) - 1; i >= 0; --i)
    if (Listed(log, i, tab)) return i;
  return -1;
}

void MoveCursorTo(MessageLog* log, int32_t place) {
  if (place < 0) return;
  log->cursorSeq[log->tab] = log->layouts[place].seq;
  log->cursorEntry[log->tab] = place;
}

// Kept for the steps that change the cursor: the column's follow starts from where it is.
void BeginStep(MessageLog* log) {
  log->scrollWork[log->tab] = log->scroll[log->tab];
  log->jumping[log->tab] = 0;
}

void ReleaseSlot(GameContext* context, int32_t* slot) {
  if (*slot < 0) return;
  if (context) ReleaseHeldTexture(context, slot);
  *slot = -1;
}

struct FaceRow {
  const char* id;
  int32_t index;
};
constexpr FaceRow kFaces[] = {{"BRENN", 0},     {"BRENNT", 10},  {"BRENNP", 6},   {"MAUVIN", 1},    {"MAUVINT", 11},
                              {"SERINDE", 2},   {"SERINDET", 12}, {"TORVANE", 3}, {"TORVANET", 13}, {"PELLIS", 4},
                              {"PELLIST", 14},  {"LISETH", 5},   {"LISETHT", 15}};

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// The face picture of an active-voice entry: the party's preloaded face, else a texture of the
// name. False when none is loaded yet.
bool ResolveFace(MessageLog* log, int32_t place) {
  MessageLogLayout& l = log->layouts[place];
  GameContext* c = State().context;
  CTexMgr* textures = Textures();
  if (!textures) return true;
  int32_t slot = -1;
  bool tableMatch = false;
  for (const FaceRow& row : kFaces)
    if (EqualNoCase(row.id, l.faceName)) {
      tableMatch = true;
      slot = c ? ChatterFaceSlot(c->chatterFaces.get(), row.index) : -1;
      break;
    }
  if (slot < 0) slot = FindTexByName(textures, l.faceName, 1);
  if (slot < 0) return false;
  l.faceTex = slot;
  AddTexRef(textures, slot);
  if (!tableMatch)
    for (int32_t i = 0; i < Count(log); ++i) {
      MessageLogLayout& other = log->layouts[i];
      if (i == place || log->entries[i].kind != 4 || other.faceTex <= 0 || other.faceTex == slot) continue;
      if (!EqualNoCase(other.faceName, l.faceName)) continue;
      other.faceTex = slot;
      AddTexRef(textures, slot);
    }
  return true;
}

// A face picture file read in the background; its texture appears under the name once read.
void RequestFace(const char* name) {
  // Face names come from the save data: only plain names become paths.
  if (!name || !name[0] || std::strpbrk(name, "/\\:.") || CAsyncMgrIsPending(name)) return;
  const PathState* paths = GetPathState();
  char path[512];
  const int n = std::snprintf(path, sizeof path, "%s/actev/%s.itp", paths ? paths->dataFolder : ".", name);
  if (n < 0 || n >= static_cast<int>(sizeof path)) return;
  if (DiskPictureReader().fileSize(path) <= 0) return;
  StartPictureRequest(path);
}

void PlaceEntries(MessageLog* log) {
  float nextY[kTabs] = {65.0f, 65.0f, 65.0f};
  for (int32_t i = 0; i < Count(log); ++i) {
    const MessageLogEntry& e = log->entries[i];
    const int32_t tab = TabOfKind(e.kind);
    if (!e.shown || tab < 0) continue;
    MessageLogLayout& l = log->layouts[i];
    l.y = l.seq == 0 ? 65.0f : nextY[tab];
    nextY[tab] = l.y + l.height + 40.0f;
    l.textX = kTextX;
    l.plateX = kPlateX;
    l.frameX = kFrameX;
    l.frameRight = kFrameRight;
    l.frameH = l.height;
    l.alpha = 0.85f;
    l.screenY = log->scroll[tab] + l.y + 125.0f;
    l.textY = l.screenY + 15.0f;
    l.plateY = l.screenY - 35.0f;
  }
}

}  // namespace

BacklogScreenServices DefaultBacklogScreenServices() {
  BacklogScreenServices s;
  s.padRepeated = [](int32_t pad) {
    const PadBindings* b = GetGamePadBindings();
    return b && IsPadRepeated(*b, pad) != 0;
  };
  s.padHeld = [](int32_t pad) {
    const PadBindings* b = GetGamePadBindings();
    return b && IsPadHeld(*b, pad, 1) != 0;
  };
  s.pressed = [](int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; };
  s.sound = [](int32_t number) { PlaySE3D(number, 100); };
  s.voice = [](int32_t voice, uint32_t group) {
    StopAllSE(20);
    PlaySE3D(voice, 100, group, 1.0f, 1);
  };
  return s;
}

void OpenBacklogScreen(MessageLog* log, GameContext* context) {
  State().context = context;
  BacklogScreenInit(log);
  if (UiLayout* layout = GetUiLayout()) layout->menuFlag = 1;
}

void BacklogScreenInit(MessageLog* log) {
  BacklogScreenState& s = State();
  GameContext* c = s.context;
  CTexMgr* textures = Textures();
  RenderContext* kernel = c ? c->kernel : nullptr;
  log->open = 1;
  log->paging = 0;
  log->lastDir = 0;
  log->blackTex = kernel ? kernel->blackTexture : -1;
  log->menuTex = textures ? textures->LoadTexFile("system/menu9_00.itp", 0, 0) : -1;
  log->winTex = textures ? textures->LoadTexFile("system/ui_win.itp", 0, 0) : -1;
  // The field as the last frame showed it, blurred behind the list.
  s.captureSlot = -1;
  if (textures && kernel) {
    int32_t slot = FindTexByName(textures, "mencap", 1);
    if (slot >= 0) AddTexRef(textures, slot);
    else slot = CreateScreenTex(kernel, nullptr, "mencap", -1, -1);
    if (slot >= 0) CopyScreenToTex(kernel, slot);
    s.captureSlot = slot;
  }
  BlurredPictureCreate(&s.background, textures, s.captureSlot);
  for (int32_t t = 0; t < kTabs; ++t) {
    int32_t highest = -1;
    for (int32_t i = 0; i < Count(log); ++i)
      if (Listed(log, i, t)) highest = std::max(highest, log->layouts[i].seq);
    log->cursorSeq[t] = highest;
    log->seqCount[t] = highest + 1;
    log->cursorEntry[t] = BacklogFindEntryBySeq(log, t);
    log->scroll[t] = log->scrollWork[t] = log->minScroll[t] = 0.0f;
    log->labelSize[t] = 25.0f;
    log->jumping[t] = 1;
  }
  log->tab = 0;
  for (int32_t& h : log->held) h = 0;
  for (float& v : log->cursorBox) v = 0.0f;
}

int32_t BacklogFindEntryBySeq(const MessageLog* log, int32_t tab) {
  if (tab < 0 || tab >= kTabs) return -1;
  return EntryOfSeq(log, tab, log->cursorSeq[tab]);
}

void BacklogScanVoiceCode(MessageLog* log, int32_t place) {
  MessageLogEntry& e = log->entries[place];
  const auto* text = reinterpret_cast<const unsigned char*>(e.text);
  // The text may come from save data: the walk never leaves its buffer.
  int32_t end = kBacklogTextBytes - 1;
  if (e.kind == 2) end = std::clamp(e.textLength, 0, end);
  int32_t voice = -1;
  int32_t i = 0;
  while (i < end && text[i]) {
    if (e.kind == 2 && text[i] == '\\' && i + 1 < end && text[i + 1] == 'p') break;
    if (text[i] == '#') {
      int32_t j = i + 1, value = 0;
      bool negative = false;
      while (j < end && ((text[j] >= '0' && text[j] <= '9') || text[j] == '-')) {
        if (text[j] == '-') negative = true;
        else value = std::min(value * 10 + (text[j] - '0'), 99999999);
        ++j;
      }
      if (j < end && text[j] == 'V') voice = negative ? -value : value;
      i = j < end && text[j] ? j + 1 : j;
      continue;
    }
    const unsigned char c = text[i];
    int32_t length = 1;
    if (c >= 0xF0 && c < 0xF8) length = 4;
    else if (c >= 0xE0) length = c < 0xF0 ? 3 : 1;
    else if (c >= 0xC0) length = 2;
    else if (c >= 0x80) {
      ErrorLog("this code isn't UTF 1st byte code.");
      length = 1;
    }
    i = std::min(i + length, end);
  }
  log->layouts[place].shownLength = i;
  if (e.kind >= 0 && e.kind <= 2 && voice >= 0) e.voice = voice;
}

void BacklogPageScroll(MessageLog* log, int32_t direction) {
  const int32_t tab = log->tab;
  if (tab < 0 || tab >= kTabs) {
    ErrorLog("NoTab ERROR!");
    return;
  }
  const int32_t cursor = log->cursorEntry[tab];
  const float scroll = log->scroll[tab];
  const MessageLogLayout* L = log->layouts;
  const int32_t first = FirstOfTab(log, tab), last = LastOfTab(log, tab);
  if (direction == 9) {
    int32_t candidate = -1;
    for (int32_t i = 0; i < Count(log) && candidate < 0; ++i)
      if (Listed(log, i, tab) && scroll + 125.0f + L[i].y + L[i].height >= kPageBottom) candidate = i;
    if (candidate < 0) candidate = last;
    if (candidate != cursor) {
      MoveCursorTo(log, candidate);
      return;
    }
    log->paging = 1;
    if (cursor == last) {
      log->jumping[tab] = 1;
      return;
    }
    int32_t target = last;
    for (int32_t j = cursor + 1; j < Count(log); ++j)
      if (Listed(log, j, tab) && L[j].screenY + L[j].frameH - L[cursor].screenY + 190.0f >= kPageBottom) {
        target = j;
        break;
      }
    MoveCursorTo(log, target);
    return;
  }
  int32_t candidate = -1;
  for (int32_t i = Count(log) - 1; i >= 0 && candidate < 0; --i)
    if (Listed(log, i, tab) && L[i].y + 155.0f + scroll <= kPageTop) candidate = i;
  if (candidate < 0) candidate = first;
  if (candidate != cursor) {
    MoveCursorTo(log, candidate);
    return;
  }
  log->paging = 1;
  if (cursor == first) {
    log->jumping[tab] = 1;
    return;
  }
  int32_t target = first;
  for (int32_t j = cursor - 1; j >= 0; --j)
    if (Listed(log, j, tab) && kPageBottom - L[cursor].height - (L[cursor].screenY - L[j].screenY) <= kPageTop) {
      target = j;
      break;
    }
  MoveCursorTo(log, target);
}

int32_t BacklogScreenInput(MessageLog* log) {
  if (!log->open) return 0;
  const int32_t tab = std::clamp(log->tab, 0, kTabs - 1);
  log->tab = tab;
  const int32_t last = log->seqCount[tab] - 1;
  int32_t& cursor = log->cursorSeq[tab];
  log->paging = 0;
  const auto heldBefore = [&](int32_t pad) { return log->held[HeldIndex(pad)] != 0; };
  int32_t result = 0;
  if (PadRepeated(11) && last > 0 && (!heldBefore(11) || cursor < last)) {
    BeginStep(log);
    log->lastDir = 11;
    if (++cursor > last) {
      cursor = last;
      if (!heldBefore(11)) log->jumping[tab] = 1;  // past the newest: back to the oldest
    }
    Sound(1004);
  } else if (PadRepeated(10) && last > 0 && (!heldBefore(10) || cursor > 0)) {
    BeginStep(log);
    log->lastDir = 10;
    if (--cursor < 0) {
      cursor = 0;
      if (!heldBefore(10)) log->jumping[tab] = 1;  // before the oldest: on to the newest
    }
    Sound(1004);
  } else if (PadRepeated(9) && last > 0 && (!heldBefore(9) || cursor < last)) {
    BeginStep(log);
    BacklogPageScroll(log, 9);
    log->lastDir = 11;
    Sound(1004);
  } else if (PadRepeated(8) && last > 0 && (!heldBefore(8) || cursor > 0)) {
    BeginStep(log);
    BacklogPageScroll(log, 8);
    log->lastDir = 10;
    Sound(1004);
  } else if (Pressed(161) && last > 0 && (tab == 0 || tab == 2) && log->cursorEntry[tab] >= 0 &&
             log->entries[log->cursorEntry[tab]].voice >= 0) {
    BeginStep(log);
    if (Services().voice) Services().voice(log->entries[log->cursorEntry[tab]].voice, tab == 0 ? 0x101u : kVoiceGroup);
  } else if (Pressed(101)) {
    result = 1;
  } else if (Pressed(8) || Pressed(9)) {
    static constexpr int32_t kBack[kTabs] = {2, 0, 1}, kOn[kTabs] = {1, 2, 0};
    const int32_t next = Pressed(8) ? kBack[tab] : kOn[tab];
    log->tab = next;
    if (log->jumping[next] || log->cursorSeq[next] == log->seqCount[next] - 1) log->lastDir = 10;
    Sound(1881);
  }
  const int32_t now = log->tab;
  if (log->jumping[now]) {
    log->cursorSeq[now] = log->lastDir == 11 ? 0 : std::max(log->seqCount[now] - 1, 0);
    log->cursorEntry[now] = BacklogFindEntryBySeq(log, now);
  }
  for (int32_t i = 0; i < 4; ++i) log->held[i] = PadHeld(kHeldPads[i]) ? 1 : 0;
  for (int32_t t = 0; t < kTabs; ++t) log->cursorEntry[t] = Count(log) > 0 ? BacklogFindEntryBySeq(log, t) : -1;
  return result;
}

void BacklogFollowCursor(MessageLog* log, bool jumping) {
  const int32_t tab = log->tab;
  const int32_t e = log->cursorEntry[tab];
  if (log->seqCount[tab] <= 0 || e < 0) return;
  const MessageLogLayout& l = log->layouts[e];
  float& scroll = log->scroll[tab];
  float& work = log->scrollWork[tab];
  const float top = scroll + l.y + 155.0f;
  const float bottom = top + l.height - 30.0f;
  if (bottom > kPageBottom) work += kPageBottom - bottom;
  else if (top < kPageTop) work += kPageTop - top;
  if (l.seq == 0) work = 0.0f;
  float columnRate = 0.3f, boxRate = 0.3f;
  if (jumping) columnRate = boxRate = 0.8f;
  else if (log->paging) columnRate = 0.8f, boxRate = 0.1f;
  scroll = work = scroll + (work - scroll) * columnRate;
  const bool toFirst = log->lastDir == 11;
  float target = l.screenY;
  if (jumping) target = toFirst ? 190.0f : (bottom > kPageBottom ? kPageBottom - l.height : l.screenY);
  log->cursorBox[0] += (target - log->cursorBox[0]) * boxRate;
  log->cursorBox[1] = l.height;
  log->cursorBox[2] = log->cursorBox[0];
  log->cursorBox[3] = log->cursorBox[0] + l.height;
  if (!jumping) return;
  if (toFirst) {
    if (scroll == 0.0f) log->jumping[tab] = 0;
  } else if (scroll < log->minScroll[tab]) {
    log->minScroll[tab] = scroll;
  } else if (scroll == log->minScroll[tab]) {
    log->jumping[tab] = 0;
  }
}

int32_t BacklogScreenUpdate(MessageLog* log) {
  const int32_t r = BacklogScreenInput(log);
  int32_t loadPlace = -1;
  for (int32_t i = 0; i < Count(log); ++i) {
    const MessageLogEntry& e = log->entries[i];
    MessageLogLayout& l = log->layouts[i];
    if (e.kind == 4 && l.faceTex < 0 && l.faceName[0] && l.chatterType != 2 && !ResolveFace(log, i)) loadPlace = i;
    BacklogScanVoiceCode(log, i);
  }
  PlaceEntries(log);
  if (loadPlace >= 0) RequestFace(log->layouts[loadPlace].faceName);
  BacklogFollowCursor(log, log->jumping[log->tab] != 0);
  return r;
}

void CloseBacklogScreen(MessageLog* log) {
  BacklogScreenState& s = State();
  GameContext* c = s.context;
  ReleaseSlot(c, &log->menuTex);
  ReleaseSlot(c, &log->winTex);
  BlurredPictureRelease(&s.background);
  ReleaseSlot(c, &s.captureSlot);
  log->open = 0;
  Sound(1000);
  if (UiLayout* layout = GetUiLayout()) layout->menuFlag = 0;
}

namespace {

const char* const kTitle = "訊息履歷";
const char* const kGuideSelect = ":選擇履歷";
const char* const kGuidePage = ":換頁";
const char* const kGuideVoice = ":播放語音";
// Left to right: the plates of tabs 0, 2 and 1.
const char* const kTabLabels[kTabs] = {"　訊息　", "主動語音", "系統訊息"};
constexpr int32_t kPlateOrder[kTabs] = {0, 2, 1};
constexpr float kPlateWiden[kTabs] = {70.0f, 45.0f, 70.0f};

void Text(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour) {
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, alpha, xScale, colour, 0);
}
float Measure(const char* text, float size, int32_t* lines, float* lineHeight) {
  if (auto measure = GetCanvas2D().measure) return measure(text, size, 0, lines, lineHeight);
  if (lines) *lines = 1;
  if (lineHeight) *lineHeight = size;
  return 0.0f;
}
// Narrowed to fit a width.
float FitScale(const char* text, float size, float width) {
  const float w = Measure(text, size, nullptr, nullptr);
  return w > width && w > 0.0f ? width / w : 1.0f;
}

void Sheet(int32_t texture, float x0, float y0, float x1, float y1, float tx0, float ty0, float tx1, float ty1,
           float alpha, uint32_t rgb = 0xFFFFFF) {
  CanvasSheetSprite(texture, x0, y0, x1, y1, tx0, ty0, tx1, ty1, alpha, 0.0f, rgb);
}

void DrawEntryText(const MessageLog* log, int32_t place, float x, float y, float fit) {
  const MessageLogLayout& l = log->layouts[place];
  char text[kBacklogTextBytes];
  const int32_t n = std::clamp(l.shownLength, 0, kBacklogTextBytes - 1);
  std::memcpy(text, log->entries[place].text, static_cast<size_t>(n));
  text[n] = '\0';
  Text(text, x, y, 32.0f, 1.0f, FitScale(text, 32.0f, fit), 0xFFFFFFFFu);
}

bool NamedSpeaker(const char* speaker) {
  return speaker[0] && speaker[0] != ' ' && std::strcmp(speaker, "\xE3\x80\x80") != 0;
}

void DrawEntryContents(const MessageLog* log, int32_t place) {
  const MessageLogEntry& e = log->entries[place];
  const MessageLogLayout& l = log->layouts[place];
  switch (log->tab) {
    case 0:
      if (NamedSpeaker(e.speaker)) {
        const float fit = FitScale(e.speaker, 32.0f, 832.0f);
        Text(e.speaker, l.plateX + 2.0f, l.plateY + 10.0f, 32.0f, 1.0f, fit, 0xFF000000u);  // shadow
        Text(e.speaker, l.plateX, l.plateY + 8.0f, 32.0f, 1.0f, fit, 0xFFF7E9BDu);
      }
      DrawEntryText(log, place, l.textX, l.textY, 576.0f);
      break;
    case 1:
      DrawEntryText(log, place, l.textX, l.textY, 576.0f);
      break;
    default: {
      const bool face = l.faceTex >= 0 && l.chatterType != 2;
      float textX = l.textX;
      if (face && (l.chatterType == 0 || l.chatterType == 1)) {
        const float x0 = l.chatterType == 0 ? l.textX + 608.0f - 97.0f : l.textX - 28.0f;
        const float y0 = l.textY - 5.0f;
        // Rows outside the band between the bands are cut off.
        const float top = std::max(y0, 130.0f), bottom = std::min(y0 + 84.0f, 1025.0f);
        if (bottom > top) {
          const float ty0 = 45.0f + (top - y0) / 84.0f * 166.0f, ty1 = 45.0f + (bottom - y0) / 84.0f * 166.0f;
          Sheet(l.faceTex, x0, top, x0 + 97.0f, bottom, 34.0f, ty0, 226.0f, ty1, 1.0f);
        }
        if (l.chatterType == 1) textX += 100.0f;
      }
      if (face && l.chatterType != 0 && l.chatterType != 1) break;
      DrawEntryText(log, place, textX, l.textY, face ? 480.0f : 576.0f);
      break;
    }
  }
}

}  // namespace

void BacklogDrawEntryFrame(MessageLog* log, int32_t place) {
  MessageLogLayout& l = log->layouts[place];
  if (l.screenY - 30.0f > 1080.0f || l.screenY + l.frameH + 30.0f < 0.0f) {
    l.visible = 0.0f;
    return;
  }
  l.visible = 1.0f;
  const float rect[4] = {l.frameX, l.screenY - 30.0f, l.frameRight, l.screenY + l.frameH + 30.0f};
  if (place == log->cursorEntry[log->tab]) {
    // The cursor's frame is lightened.
    float w = 0.0f, h = 0.0f;
    CanvasTextureSize(log->winTex, &w, &h);
    const float iw = w > 0.0f ? 1.0f / w : 0.0f, ih = h > 0.0f ? 1.0f / h : 0.0f;
    const float uv[4] = {0.0f, 784.0f * ih, 448.0f * iw, 1008.0f * ih};
    if (auto draw = GetCanvas2D().texRect) draw(log->winTex, rect, uv, l.alpha, 0.0f, 0xFFFFFFFFu, 0x333333u);
  } else {
    Sheet(log->winTex, rect[0], rect[1], rect[2], rect[3], 0.0f, 784.0f, 448.0f, 1008.0f, l.alpha);
  }
  const MessageLogEntry& e = log->entries[place];
  if (log->tab != 0 || !NamedSpeaker(e.speaker)) return;
  int32_t lines = 1;
  float lineHeight = 32.0f;
  const float width = Measure(e.speaker, 32.0f, &lines, &lineHeight);
  const float y0 = l.plateY + 5.0f, y1 = l.plateY + lineHeight * static_cast<float>(lines) + 10.0f;
  if (y0 > 1025.0f || y1 < 130.0f) return;
  const float x0 = l.plateX - 29.0f, x1 = l.plateX + 29.0f + width;
  // A plate of three parts across: its caps keep their width, the middle stretches.
  Sheet(log->winTex, x0, y0, x0 + 29.0f, y1, 0.0f, 384.0f, 29.0f, 448.0f, 1.0f);
  Sheet(log->winTex, x0 + 29.0f, y0, x1 - 29.0f, y1, 29.0f, 384.0f, 227.0f, 448.0f, 1.0f);
  Sheet(log->winTex, x1 - 29.0f, y0, x1, y1, 227.0f, 384.0f, 256.0f, 448.0f, 1.0f);
}

void BacklogScreenDraw(MessageLog* log) {
  if (!log->open) return;
  BacklogScreenState& s = State();
  CanvasRegion(1);
  BlurredPictureDraw(&s.background, 12.0f, 0xFFFFFFu);
  Sheet(log->blackTex, 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
  const int32_t tab = log->tab;
  for (int32_t i = 0; i < Count(log); ++i) {
    if (!Listed(log, i, tab)) continue;
    BacklogDrawEntryFrame(log, i);
    if (log->layouts[i].visible > 0.0f) DrawEntryContents(log, i);
  }
  const double cycle = 0.03 * s.clock;
  const float wave = static_cast<float>(std::sin(2.0 * 3.14159265358979 * (cycle - std::floor(cycle))));
  const int32_t cursor = log->cursorEntry[tab];
  if (cursor >= 0) {
    const float middle = std::clamp(log->cursorBox[0] + log->cursorBox[1] * 0.5f, 180.0f, 950.0f);
    const float x = 560.0f + 8.0f * wave;
    Sheet(log->winTex, x, middle - 24.0f, x + 48.0f, middle + 24.0f, 224.0f, 384.0f, 352.0f, 512.0f, 1.0f);
  }
  if (log->minScroll[tab] < 0.0f) {
    const float range = 895.0f - log->minScroll[tab];
    const float length = 800.0f * 895.0f / range, start = 192.0f + 800.0f * -log->scroll[tab] / range;
    Sheet(log->winTex, 1780.0f, 192.0f, 1805.0f, 992.0f, 336.0f, 520.0f, 368.0f, 600.0f, 1.0f);
    Sheet(log->winTex, 1780.0f, start, 1805.0f, start + length, 368.0f, 520.0f, 400.0f, 600.0f, 1.0f);
  }
  Sheet(log->winTex, 0.0f, 0.0f, 1920.0f, 128.0f, 177.0f, 640.0f, 303.0f, 768.0f, 1.0f);
  Sheet(log->winTex, 0.0f, 952.0f, 1920.0f, 1080.0f, 303.0f, 768.0f, 177.0f, 640.0f, 1.0f);
  Sheet(log->menuTex, 72.0f, 14.0f, 872.0f, 422.0f, 0.0f, 1224.0f, 800.0f, 1632.0f, 1.0f, 0x000000);
  Sheet(log->menuTex, 125.0f, 67.0f, 189.0f, 131.0f, 1920.0f, 576.0f, 1984.0f, 640.0f, 1.0f);
  Text(kTitle, 200.0f, 78.0f, 52.0f, 1.0f, FitScale(kTitle, 52.0f, 356.0f), 0xFFFFFFFFu);
  // The key guide: cursor, page and voice keys.
  const bool keyboard = GetControllerGlyphType() == 4;
  if (keyboard) {
    DrawKeyGlyph(155, 100.0f, 997.5f, 1.0f, 1.0f, -1, 0);
    DrawKeyGlyph(156, 245.0f, 997.5f, 1.0f, 1.0f, -1, 0);
  } else {
    DrawPadGlyph(10, 100.0f, 997.5f, 1.0f, 1.0f, -1, 0);
    DrawPadGlyph(8, 245.0f, 997.5f, 1.0f, 1.0f, -1, 0);
  }
  Text(kGuideSelect, 135.0f, 997.5f, 27.5f, 1.0f, 1.0f, 0xFFFFFFFFu);
  Text(kGuidePage, 280.0f, 997.5f, 27.5f, 1.0f, 1.0f, 0xFFFFFFFFu);
  const float voiceAlpha = cursor >= 0 && log->entries[cursor].voice >= 0 ? 1.0f : 0.5f;
  DrawActionGlyph(161, 415.0f, 997.5f, voiceAlpha, 1.0f, 0xFFFFFFFFu);
  Text(kGuideVoice, 450.0f, 997.5f, 27.5f, voiceAlpha, 1.0f, 0xFFFFFFFFu);
  DrawActionGlyph(9, 610.0f + 2.5f * wave, 95.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  DrawActionGlyph(8, 1210.0f - 2.5f * wave, 95.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  float x = 675.0f;
  for (int32_t k = 0; k < kTabs; ++k) {
    const int32_t t = kPlateOrder[k];
    float& size = log->labelSize[t];
    size += ((t == tab ? 35.0f : 25.0f) - size) * 0.5f;
    int32_t lines = 1;
    float lineHeight = size;
    const float labelWidth = Measure(kTabLabels[k], size, &lines, &lineHeight);
    const float width = labelWidth + kPlateWiden[k];
    const float top = 95.0f - lineHeight;
    const float row = t == tab ? 448.0f : 384.0f;
    Sheet(log->winTex, x, top, x + width, 130.0f, 0.0f, row, 256.0f, row + 64.0f, 1.0f);
    Text(kTabLabels[k], x + (width - labelWidth) * 0.5f, top + (130.0f - top - lineHeight) * 0.5f, size, 1.0f, 1.0f,
         t == tab ? 0xFF292929u : 0xFFDED2A7u);
    x += width - 15.2f;
  }
  CanvasRegion(-1);
}

namespace {

constexpr int32_t kBacklogMenuType = 2;

bool BacklogMenuStep(GameScene* scene, int32_t, int32_t, float) {
  if (!scene) return true;
  State().clock = scene->gameClock;
  return BacklogScreenUpdate(&scene->messageLog) == 1;
}

void BacklogReleaseMenu(GameScene* scene, int32_t, void* handle) {
  if (scene && handle == &scene->messageLog && scene->messageLog.open) CloseBacklogScreen(&scene->messageLog);
}

void BacklogOpen(GameScene* scene) {
  if (!scene) return;
  scene->menuHandle = &scene->messageLog;
  OpenBacklogScreen(&scene->messageLog, scene->context);
}

}  // namespace

void InstallBacklogScreen() {
  MenusArea& area = GetMenusArea();
  area.backlogServices = DefaultBacklogScreenServices();
  GetFieldControlHooks().openActPictureMenu = BacklogOpen;
  GetSceneTickHooks().menuSteps[kBacklogMenuType] = BacklogMenuStep;
  GetSceneHooks().releaseMenus[kBacklogMenuType] = BacklogReleaseMenu;
  GetFrontEndArea().backlogPass = [](GameScene* scene) {
    if (scene) BacklogScreenDraw(&scene->messageLog);
  };
}
