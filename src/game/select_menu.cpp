#include "game/select_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/game_area.h"
#include "game/hud_anchor.h"
#include "game/tail_window.h"
#include "game/talk_window.h"
#include "libmisc/errorlog.h"

namespace {

SelectMenu*& OwnerOf(int32_t slot) { return GetGameArea().selectMenuOwners[slot]; }

void Play(const SelectMenu* menu, int32_t se) {
  if (menu->soundsOn) DialogPlaySe(se);
}

void ListEvent(const ListMenuEvent* e) {
  if (!e || e->id < 0 || e->id >= kListMenuSlots) return;
  SelectMenu* menu = OwnerOf(e->id);
  if (!menu || !e->item) return;
  int32_t kind = -1;
  if (e->kind == kListDecided) kind = 0;
  else if (e->kind == kListCursorMoved) kind = 1;
  else if (e->kind == kListTouchChosen) kind = 3;
  if (kind >= 0) SelectMenuOnEvent(menu, kind, e->item->key);
}

void DrawRow(const ListMenuHeader* header, const ListMenuRow* row, int32_t cursor, float) {
  if (!header || !row || !row->item || header->id < 0 || header->id >= kListMenuSlots) return;
  SelectMenu* menu = OwnerOf(header->id);
  const int32_t r = row->item->key;
  if (!menu || r < 0 || r >= menu->rowCount) return;
  const float fade = menu->fadeLength > 0 ? static_cast<float>(menu->fadeCounter) / menu->fadeLength : 0.0f;
  const bool lit = cursor != 0 || r == menu->cursorRow;
  uint32_t colour = (lit || menu->menuType == 0) ? 0xFFFFFFFFu : 0xFFAFAFAFu;
  if (!menu->enabled[r]) {
    const uint32_t red = ((colour >> 16) & 0xFF) * 111 / 255, green = ((colour >> 8) & 0xFF) * 111 / 255,
                   blue = (colour & 0xFF) * 127 / 255;
    colour = 0xFF000000u | (red << 16) | (green << 8) | blue;
  }
  const float textY = static_cast<float>(row->y) +
                      (menu->menuType == 1 || menu->menuType == 3 ? 2.0f : (menu->menuType == 0 ? 32.0f : 0.0f));
  char label[kSelectLabelBytes + 16];
  if (menu->isCheckBox[r]) {
    std::snprintf(label, sizeof label, "%s%s", menu->checked[r] ? "[x]" : "[ ]", menu->labels[r]);
  } else {
    std::snprintf(label, sizeof label, "%s", menu->labels[r]);
  }
  const DialogServices& s = GetDialogServices();
  const uint32_t alpha = static_cast<uint32_t>((fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade)) * 255.0f) << 24;
  if (menu->menuType == 0) {
    uint32_t barColour = 0x0F1F7Fu;
    if (lit) {
      // The highlighted bar pulses over 64 frames.
      const float t = std::fabs(static_cast<float>((s.frameCounter % 64) - 31) / 32.0f);
      const auto scale = [](uint32_t c, float k) { return static_cast<uint32_t>(static_cast<float>(c) * k) & 0xFFu; };
      barColour = scale(0x64, (183.75f + 28.5f * t) / 255.0f) << 16 | scale(0xA9, (207.75f + 18.9f * t) / 255.0f) << 8 |
                  scale(0xFF, (231.75f + 9.3f * t) / 255.0f);
    }
    const DialogQuad bar{static_cast<float>(row->x), textY - 32.0f, static_cast<float>(row->x) + 1312.0f,
                         textY + 96.0f, 0, 0, 0, 0, alpha | barColour};
    DialogDrawQuads(kDialogNoTexture, &bar, 1);
  }
  // The label, scaled down to fit its area.
  const float area = menu->width - (menu->menuType == 3 ? 64.0f : (menu->menuType == 0 ? 128.0f : 0.0f));
  float size = menu->rowTextSize;
  float labelWidth = 0.0f;
  DialogMeasure(label, size, &labelWidth, nullptr, nullptr, nullptr);
  if (labelWidth > area && area > 0.0f) {
    size *= area / labelWidth;
    labelWidth = area;
  }
  const float labelX = menu->menuType == 3 ? menu->x + 32.0f : menu->x + (menu->width - labelWidth) / 2.0f;
  DialogDrawText(labelX, textY, label, size, fade, -1, 2, colour);
  if (lit && menu->menuType != 0) {
    const float bob = 16.0f * std::sin(static_cast<float>(s.frameCounter % 31) * 3.1415927f / 31.0f);
    const DialogQuad icon{labelX - 80.0f + bob, textY - 11.0f, labelX - 16.0f + bob, textY + 53.0f,
                          224, 384, 352, 512, alpha | 0xFFFFFFu};
    DialogDrawQuads(kDialogUiSheet, &icon, 1);
  }
  if (lit && menu->hasCaptions && menu->captions[r][0]) {
    float bottom = 0.0f;
    HudAnchor(0.0f, 0.0f, 0, 5, nullptr, &bottom);
    const float areaBottom = (bottom + 999.0f) / 2.0f;
    float ch = 0.0f;
    int32_t lines = 0;
    DialogMeasure(menu->captions[r], menu->captionTextSize, nullptr, &lines, &ch, nullptr);
    DialogDrawText(468.0f, areaBottom - 72.0f - ch * static_cast<float>(lines) / 2.0f, menu->captions[r],
                   menu->captionTextSize, fade, -1, 0, 0xFFFFFFFFu);
  }
}

}  // namespace

int32_t SelectMenuInit(SelectMenu* menu) {
  std::memset(menu, 0, sizeof *menu);
  menu->menuType = 3;
  menu->rowTextSize = menu->captionTextSize = 40.0f;
  menu->listSlot = -1;
  menu->chosenRow = -1;
  for (int32_t i = 0; i < kSelectRows; ++i) {
    menu->rowRecords[i].key = i;
    menu->rowRecords[i].extra = 0;
    menu->rowRecords[i].data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
  }
  return 1;
}

static bool Holds(const SelectMenu* menu) {
  return menu->listSlot >= 0 && menu->listSlot < kListMenuSlots && OwnerOf(menu->listSlot) == menu;
}

// Only a slot this menu holds is released (a zeroed record reads slot 0).
static void ReleaseSlot(SelectMenu* menu) {
  if (Holds(menu)) {
    OwnerOf(menu->listSlot) = nullptr;
    ListMenuRelease(menu->listSlot);
  }
  menu->listSlot = -1;
}

static void AcquireSlot(SelectMenu* menu) {
  ReleaseSlot(menu);
  for (int32_t i = 0; i < kListMenuSlots; ++i) {
    ListMenu* l = ListMenuAt(i);
    if (l && l->id < 0) {
      ListMenuReset(i, true);
      l->id = i;
      l->acceptInput = 1;
      // A decide press must choose: with the reset's arm bits equal to the decide bits it would
      // only ever arm the list.
      l->armBits = 0;
      l->eventCallback = ListEvent;
      l->rowCallback = DrawRow;
      menu->listSlot = i;
      OwnerOf(i) = menu;
      return;
    }
  }
}

int32_t SelectMenuClear(SelectMenu* menu) {
  ReleaseSlot(menu);
  std::memset(menu->labels, 0, sizeof menu->labels);
  std::memset(menu->captions, 0, sizeof menu->captions);
  menu->menuType = 3;
  menu->rowCount = 0;
  menu->fadeCounter = menu->fadeLength = menu->secondCounter = menu->secondLength = 0;
  menu->state = 0;
  menu->flagIndex = 0;
  menu->cursorRow = 0;
  menu->hasCaptions = 0;
  menu->soundsOn = 0;
  menu->rowTextSize = menu->captionTextSize = 40.0f;
  return 1;
}

int32_t SelectMenuAddItem(SelectMenu* menu, const char* text, int32_t value, int32_t isCheckBox, int32_t checked) {
  if (menu->rowCount >= kSelectRows || menu->rowCount < 0) {
    ErrorLog("SelectMenu Item Over");
    return 0;
  }
  const int32_t r = menu->rowCount++;
  CopyUtf8Cut(menu->labels[r], kSelectLabelBytes, text ? text : "");
  menu->values[r] = value;
  menu->isCheckBox[r] = isCheckBox ? 1 : 0;
  menu->checked[r] = checked ? 1 : 0;
  menu->enabled[r] = 1;
  return 1;
}

int32_t SelectMenuSetCaption(SelectMenu* menu, const char* text, int32_t value) {
  bool found = false;
  for (int32_t r = 0; r < menu->rowCount; ++r) {
    if (menu->values[r] != value) continue;
    CopyUtf8Cut(menu->captions[r], kSelectCaptionBytes, text ? text : "");
    found = true;
  }
  if (!found) {
    ErrorLog("SelectMenu CaptionItem ID hen.");
    return 0;
  }
  menu->hasCaptions = 1;
  return 1;
}

void SelectMenuEnable(SelectMenu* menu, int32_t value, bool on) {
  for (int32_t r = 0; r < menu->rowCount; ++r) {
    if (menu->values[r] == value) menu->enabled[r] = on ? 1 : 0;
  }
}

void SelectMenuLayout(SelectMenu* menu, float x, float y, float width, float height, int32_t) {
  const DialogServices& s = GetDialogServices();
  CheckSystemServiceCore();
  const float safeTop = kSafeLowY, safeLeft = kSafeLowX;
  float safeBottom = kSafeHighY;
  const int32_t type = menu->menuType < 0 || menu->menuType > 5 ? 3 : menu->menuType;
  const bool balloon = type == 1 || type == 3;
  if (menu->hasCaptions && balloon) safeBottom -= 144.0f;
  else menu->hasCaptions = 0;
  const int32_t rows = menu->rowCount;
  const bool lowLayout = s.layoutState == 2;
  float widest = 0.0f;
  bool anyCheck = false;
  for (int32_t r = 0; r < rows; ++r) {
    float w = 0.0f;
    DialogMeasure(menu->labels[r], menu->rowTextSize, &w, nullptr, nullptr, nullptr);
    if (w > widest) widest = w;
    if (menu->isCheckBox[r]) anyCheck = true;
  }
  if (anyCheck) widest += 2.0f * menu->rowTextSize;
  float rowH = 42.0f, boxW = widest, defY = 888.0f;
  int32_t fixedVisible = 0;
  const int32_t panelRows = lowLayout ? 2 : 3;
  switch (type) {
    case 0:
      rowH = 128.0f;
      boxW = 1288.0f;
      defY = 548.0f - static_cast<float>(rows < 6 ? rows : 6) * 64.0f;
      break;
    case 1:
    case 3:
      boxW = widest + 64.0f < 112.0f ? 112.0f : widest + 64.0f;
      defY = 548.0f - static_cast<float>(rows < 8 ? rows : 8) * 21.0f;
      break;
    case 4:
      defY = 540.0f - 63.0f;
      fixedVisible = panelRows;
      break;
    default:
      defY = lowLayout ? 930.0f : 888.0f;
      fixedVisible = panelRows;
      break;
  }
  if (type == 2 && y != -1.0f) menu->menuType = 4;
  if (width != -1.0f && width != -2.0f && width > boxW) boxW = width;
  float bx = x == -1.0f ? 960.0f - boxW / 2.0f : (width == -2.0f ? x - boxW / 2.0f : x);
  float by = y == -1.0f ? defY : y;
  if (by < safeTop + 28.0f) by = safeTop + 28.0f;
  if ((type == 2 || type == 4 || type == 5) && rows < panelRows) by += (panelRows - rows) * rowH / 2.0f;
  const float margin = balloon ? 28.0f : 0.0f;
  float centred = static_cast<float>(rows) * rowH;
  if (height == -2.0f) {
    if (y != -1.0f) by -= centred / 2.0f;
    if (by < safeTop + margin) by = safeTop + margin;
    if (by + centred > safeBottom - margin) by = safeBottom - margin - centred;
    if (by < safeTop + margin) by = safeTop + margin;
  }
  int32_t visible = fixedVisible;
  if (!fixedVisible) {
    visible = static_cast<int32_t>(std::floor((safeBottom - margin - by) / rowH));
    if (visible > rows) visible = rows;
    if (visible < 1) visible = 1;
  }
  float boxH;
  const int32_t shown = rows < visible ? rows : visible;
  if (height == -1.0f) boxH = static_cast<float>(shown) * rowH;
  else if (height == -2.0f) boxH = centred < visible * rowH ? centred : visible * rowH;
  else boxH = height < visible * rowH ? height : visible * rowH;
  float refTop = by;
  if (balloon) {
    const TalkWindow* talk = s.talkWindows ? &s.talkWindows[2] : nullptr;
    if (talk && NameIsShown(talk->nameOverride)) {
      by -= 96.0f;
      boxH += 48.0f;
      refTop = by + 48.0f;
    }
    if (boxH < 112.0f) {
      refTop += (112.0f - boxH) / 2.0f;
      boxH = 112.0f;
    }
  }
  if (type == 0 || balloon) {
    if (bx < safeLeft) bx = safeLeft;
    if (refTop < safeTop) {
      by += safeTop - refTop;
    } else if (refTop + boxH > safeBottom) {
      by -= refTop + boxH - safeBottom;
    }
  }
  menu->x = bx;
  menu->y = by;
  menu->width = boxW;
  menu->height = boxH;
  menu->rowHeight = rowH;
  menu->visibleRows = visible;
  AcquireSlot(menu);
  if (Holds(menu)) {
    ListMenu* l = ListMenuAt(menu->listSlot);
    l->x = static_cast<int32_t>(std::lround(bx));
    l->y = static_cast<int32_t>(std::lround(by));
    l->w = static_cast<int32_t>(std::lround(boxW));
    l->h = static_cast<int32_t>(std::lround(static_cast<float>(visible) * rowH));
    ListMenuSetItems(menu->listSlot, menu->rowRecords, rows, static_cast<int32_t>(rowH), static_cast<int32_t>(rowH));
    ListMenuSetCursor(menu->listSlot, 0, 1);
  }
}

int32_t SelectMenuOpen(SelectMenu* menu, int32_t flagIndex, float x, float y, float width, float height,
                       int32_t openFrames, int32_t cancelValue) {
  SelectMenuLayout(menu, x, y, width, height, 0);
  menu->fadeLength = openFrames > 1 ? openFrames : 1;
  menu->cancelValue = cancelValue;
  menu->secondLength = 0;
  menu->closeTween = 7;
  menu->state = 1;
  menu->flagIndex = flagIndex;
  menu->chosenRow = -1;
  const int32_t current = DialogGetFlag(flagIndex);
  int32_t found = -1;
  bool labelled = false;
  for (int32_t r = 0; r < menu->rowCount; ++r) {
    if (menu->values[r] == current) found = r;
    if (menu->labels[r][0]) labelled = true;
  }
  menu->soundsOn = labelled ? 1 : 0;
  menu->cursorRow = found < 0 ? 0 : found;
  menu->rowsAtOpen = menu->rowCount;
  if (Holds(menu)) {
    const uint8_t sounds = menu->soundsOn;
    if (menu->menuType == 5) menu->soundsOn = 0;
    ListMenuSetCursor(menu->listSlot, menu->cursorRow, 1);
    ListMenuOpen(menu->listSlot, true);
    menu->soundsOn = sounds;
  }
  DialogSetFlag(flagIndex, found < 0 ? -1 : current);
  return 1;
}

int32_t SelectMenuClose(SelectMenu* menu, int32_t closeFrames, int32_t value) {
  if (menu->state != 0 && value != kSelectNoWrite) DialogSetFlag(menu->flagIndex, value);
  menu->fadeLength = menu->secondLength = closeFrames + 1;
  menu->fadeCounter = menu->secondCounter = closeFrames;
  menu->state = 0;
  if (Holds(menu)) ListMenuHide(menu->listSlot);
  return 1;
}

bool SelectMenuIsBusy(const SelectMenu* menu) { return menu->state != 0 || menu->fadeCounter > 0; }

void SelectMenuOnEvent(SelectMenu* menu, int32_t kind, int32_t row) {
  if (row < 0 || row >= menu->rowCount) return;
  if (kind == 0) {
    if (menu->enabled[row]) {
      menu->chosenRow = row;
      menu->cursorRow = row;
    } else {
      Play(menu, kSelectBuzzSe);
    }
  } else if (kind == 1) {
    menu->cursorRow = row;
    Play(menu, kSelectCursorSe);
  } else if (kind == 3) {
    if (row != menu->cursorRow) Play(menu, kSelectCursorSe);
    menu->cursorRow = row;
  }
}

int32_t SelectMenuUpdate(SelectMenu* menu) {
  DialogServices& s = GetDialogServices();
  if (menu->state == 0) {
    if (menu->fadeCounter > 0) {
      --menu->fadeCounter;
      menu->secondCounter = menu->fadeCounter;
      if (menu->fadeCounter == 0) SelectMenuClear(menu);
    }
    return 1;
  }
  if (menu->state == 2) {
    if (menu->secondCounter < menu->secondLength) ++menu->secondCounter;
    if (menu->secondCounter >= menu->secondLength) menu->state = 1;
    return 1;
  }
  if (menu->fadeCounter < menu->fadeLength) ++menu->fadeCounter;
  if (menu->fadeCounter <= menu->fadeLength / 2) return 1;
  const int32_t row = menu->chosenRow;
  if (row >= 0 && row < menu->rowCount) {
    if (menu->isCheckBox[row]) {
      menu->checked[row] = menu->checked[row] ? 0 : 1;
      Play(menu, kSelectDecideSe);
      menu->chosenRow = -1;
      DialogSetFlag(menu->flagIndex, 0);
      return 1;
    }
    SelectMenuClose(menu, menu->closeTween, kSelectNoWrite);
    Play(menu, kSelectDecideSe);
    if (s.sceneExists && s.log) {
      char text[134];
      std::snprintf(text, sizeof text, "#874c%s", menu->labels[row]);
      // The format cut may split a sequence; cut it again on a boundary.
      text[Utf8CutLength(text, static_cast<int32_t>(std::strlen(text)), 133)] = '\0';
      s.messagePending = 1;
      AddBacklogMessage(s.log, "", text, 0);
    }
    DialogSetFlag(menu->flagIndex, menu->values[row]);
    return 1;
  }
  if (menu->cancelValue != 0 && s.cancelInput && s.cancelInput()) {
    SelectMenuClose(menu, menu->closeTween, kSelectNoWrite);
    Play(menu, kSelectCancelSe);
    DialogSetFlag(menu->flagIndex, -1);
    return 1;
  }
  DialogSetFlag(menu->flagIndex, 0);
  return 1;
}

void DrawScrollBar(float x, float y, float length, float alpha, float start, float end) {
  const uint32_t c = (static_cast<uint32_t>(alpha * 255.0f) << 24) | 0xFFFFFFu;
  const float track = length > 96.0f ? length : 96.0f;
  float t0 = start * length, t1 = end * length;
  if (t1 > length) t1 = length;
  if (t1 - t0 < 96.0f) {
    const float grow = (96.0f - (t1 - t0)) / 2.0f;
    t0 -= grow;
    t1 += grow;
  }
  if (t0 < 0.0f) {
    t1 -= t0;
    t0 = 0.0f;
  }
  if (t1 > track) {
    t0 -= t1 - track;
    t1 = track;
  }
  const DialogQuad quads[2] = {{x - 12.0f, y, x + 20.0f, y + track, 0, 0, 32, 32, c},
                               {x - 12.0f, y + t0, x + 20.0f, y + t1, 32, 0, 64, 32, c}};
  DialogDrawQuads(kDialogUiSheet, quads, 2);
}

int32_t SelectMenuDraw(SelectMenu* menu) {
  if ((menu->fadeCounter <= 0 && menu->secondCounter <= 0) || menu->rowCount <= 0) return 1;
  const DialogServices& s = GetDialogServices();
  float fade = menu->fadeLength > 0 ? static_cast<float>(menu->fadeCounter) / menu->fadeLength : 0.0f;
  fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
  const int32_t type = menu->menuType;
  if (type == 1 || type == 3) {
    TailWindow t{};
    t.openTime = fade * 0.5f;
    t.sideWidth = t.topHeight = t.bottomHeight = 28.0f;
    t.boxX = menu->x - 56.0f;
    t.boxY = menu->y - 56.0f;
    t.boxWidth = menu->width + 112.0f;
    t.boxHeight = menu->height + 112.0f;
    t.texture = s.talkWindows ? s.talkWindows[2].frameTex : -1;
    t.noTail = 1;
    DrawTailWindow(t);
  }
  // Rows: through the list when it holds them, else directly.
  int32_t first = 0;
  if (Holds(menu)) {
    const ListMenu* l = ListMenuAt(menu->listSlot);
    first = static_cast<int32_t>(std::ceil(l->scroll - 0.01f));
    if (first < 0) first = 0;
  }
  const int32_t visible = menu->visibleRows < 1 ? 1 : menu->visibleRows;
  for (int32_t i = 0; i < visible && first + i < menu->rowCount; ++i) {
    ListMenuRow row{};
    row.item = &menu->rowRecords[first + i];
    row.x = static_cast<int32_t>(menu->x);
    row.y = static_cast<int32_t>(menu->y + static_cast<float>(i) * menu->rowHeight);
    const ListMenuHeader header{menu->listSlot < 0 ? 0 : menu->listSlot, 0, 0, 0, 0, 0};
    SelectMenu*& owner = OwnerOf(header.id);
    SelectMenu* saved = owner;
    owner = menu;
    DrawRow(&header, &row, first + i == menu->cursorRow, 0.0f);
    owner = saved;
  }
  if (menu->rowCount > menu->visibleRows) {
    const float sbX = (type == 2 || type == 4 || type == 5) ? menu->x + menu->width + 16.0f
                                                            : menu->x + menu->width - 8.0f;
    const float rows = static_cast<float>(menu->rowCount);
    DrawScrollBar(sbX, menu->y, menu->height, fade, static_cast<float>(first) / rows,
                  static_cast<float>(menu->visibleRows + first) / rows);
  }
  return 1;
}
