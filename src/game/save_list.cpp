#include "game/save_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hal/clock.h"
#include "hal/file.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/render_context.h"
#include "render/text/font_renderer.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kRows = 10;
constexpr double kFirstRepeatMs = 200.0;
constexpr double kRepeatMs = 200.0 / 3.0;
constexpr double kHoverMs = 200.0;

// The list's time: the hooked clock, else the game's frames (a 60th of a second a tick), so a
// replay draws the cursor's pulse and repeats the held moves as it did before.
double NowMs(const SaveList& list) {
  const hal::Clock* clock = list.hooks.clock;
  if (!clock) return static_cast<double>(list.ticks) * (1000.0 / 60.0);
  return static_cast<double>(clock->Counter()) * 1000.0 / static_cast<double>(clock->Frequency());
}

// Direction bits held this tick: the left stick, else the pad's direction inputs and their keys.
uint32_t HeldDirections() {
  const PadBindings* pad = GetGamePadBindings();
  const int32_t x = pad ? GetLeftStickX(*pad) : 0;
  const int32_t y = pad ? GetLeftStickY(*pad) : 0;
  uint32_t mask = 0;
  if (x > 0) mask |= kSaveBtnPageForward;
  if (x < 0) mask |= kSaveBtnPageBack;
  if (y > 0) mask |= kSaveBtnDown;
  if (y < 0) mask |= kSaveBtnUp;
  if (x != 0 || y != 0) return mask;
  const ActionBindings& keys = GetActionBindings();
  auto held = [&](int32_t slot, int32_t action) {
    return (pad && IsPadHeld(*pad, slot, 1)) || CheckAction(keys, action, kCheckHeld);
  };
  if (held(9, 113)) mask |= kSaveBtnPageForward;
  if (held(8, 112)) mask |= kSaveBtnPageBack;
  if (held(11, 110)) mask |= kSaveBtnDown;
  if (held(10, 111)) mask |= kSaveBtnUp;
  return mask;
}

// An action newly pressed this tick (100 confirm, 101 cancel, 102 details, 179 delete).
bool Pressed(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; }

void PlaySound(int32_t sound) {
  PlaySE(sound, nullptr);
}

void ReleaseNow(const SaveList& list, int32_t texture, int32_t force) {
  if (texture >= 0 && list.textures) ReleaseTex(list.textures, texture, force);
}

// A texture of the root folder (the menu texture): its slot, -1 on failure.
int32_t LoadRootFolderTexture(const SaveList& list, const char* name) {
  if (!list.kernel || !list.textures) return -1;
  char path[600];
  const int n = std::snprintf(path, sizeof path, "%s/%s", list.kernel->paths.rootFolder, name);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return -1;
  return list.textures->LoadTexFile(path, 0, 0);
}

void FollowCursor(SaveList& list) {
  if (list.cursor < list.windowStart) list.windowStart = list.cursor;
  if (list.cursor >= list.windowStart + kRows) list.windowStart = list.cursor - (kRows - 1);
}

const SaveSlotRow* CursorRow(const SaveList& list) {
  const int32_t row = list.cursor - list.windowStart;
  return row >= 0 && row < kRows ? &list.rows[row] : nullptr;
}

bool CursorRowExists(const SaveList& list) {
  const SaveSlotRow* row = CursorRow(list);
  return row && row->exists != 0;
}

// The list index of the remembered slot, else the one whose info.txt was written last.
int32_t StartingCursor(const SaveService& service) {
  const int32_t count = std::min(service.slotCount, kSaveSlotMax);
  const int32_t remembered = service.rememberedSlot.load();
  if (service.openAtRemembered == 1 && remembered != -1)
    for (int32_t i = 0; i < count; ++i)
      if (service.slotNumbers[i] == remembered) return i;
  int32_t best = 0;
  int64_t newest = 0;
  bool found = false;
  for (int32_t i = 0; i < count; ++i) {
    char path[kSavePathUnits];
    int64_t written = 0;
    if (!GetSaveFolderPath(path, sizeof path, i, "info.txt") || !hal::FileLastWriteTime(path, &written)) continue;
    if (!found || written > newest) {
      best = i;
      newest = written;
      found = true;
    }
  }
  return best;
}

void ClearRows(SaveList& list) {
  for (SaveSlotRow& row : list.rows) row = SaveSlotRow{};
}

// Repeats of a held direction: the press, then after 200 ms, then every 66.67 ms.
bool RepeatMove(bool held, double now, double* due) {
  if (!held) {
    *due = 0.0;
    return false;
  }
  if (now < *due) return false;
  *due = now + (*due == 0.0 ? kFirstRepeatMs : kRepeatMs);
  return true;
}

void DeleteCursorSlot(SaveList& list) {
  const int32_t index = list.cursor - list.windowStart;
  if (index < 0 || index >= kRows) return;
  SaveSlotRow& row = list.rows[index];
  DeleteSaveSlotFiles(row.folderName);
  ReleaseNow(list, row.iconTexture, 0);
  row.iconTexture = -1;
  row.exists = 0;
  row.folderName[0] = '\0';
}

constexpr int32_t kRowGroup = 2;
constexpr int32_t kButtonGroup = 3;

// The list's regions, described anew each tick: the rows (hover moves the cursor, a click also
// confirms) and the two strips above and below them; the No and Yes buttons of the questions.
void RegisterRegions(const SaveList& list) {
  ClickRegionRemoveGroup(kRowGroup);
  ClickRegionRemoveGroup(kButtonGroup);
  for (int32_t i = 0; i < kRows && list.windowStart + i < list.count; ++i) {
    MouseMenuItem row;
    row.x = 450;
    row.y = 108 * i;
    row.w = 1470;
    row.h = 108;
    row.callback = [i](const MouseMenuItemID&, const MouseMenuItem&) {
      SaveList& l = GetSaveList();
      l.cursor = l.windowStart + i;
    };
    ClickRegionAdd(kRowGroup, {i, 0}, row);
    row.callback = [i](const MouseMenuItemID&, const MouseMenuItem&) {
      SaveList& l = GetSaveList();
      l.cursor = l.windowStart + i;
      l.mouseConfirm = 1;
    };
    ClickRegionAdd(kRowGroup, {i, 1}, row);
  }
  MouseMenuItem strip;
  strip.x = 450;
  strip.w = 1470;
  strip.h = 108;
  strip.y = 0;
  strip.callback = [](const MouseMenuItemID&, const MouseMenuItem&) { SaveListWheelUp(); };
  ClickRegionAdd(kRowGroup, {kRows, 0}, strip);
  strip.y = 972;
  strip.callback = [](const MouseMenuItemID&, const MouseMenuItem&) { SaveListWheelDown(); };
  ClickRegionAdd(kRowGroup, {kRows + 1, 0}, strip);
  MouseMenuItem button;
  button.y = 840;
  button.w = 680;
  button.h = 100;
  button.x = 200;
  button.callback = [](const MouseMenuItemID&, const MouseMenuItem&) { GetSaveList().mouseCancel = 1; };
  ClickRegionAdd(kButtonGroup, {0, 1}, button);
  button.x = 1040;
  button.callback = [](const MouseMenuItemID&, const MouseMenuItem&) { GetSaveList().mouseConfirm = 1; };
  ClickRegionAdd(kButtonGroup, {1, 1}, button);
}

// The mouse of a tick: the regions of the state, and in browsing the wheel, which moves the
// window and the cursor one row against its sign.
void DispatchMouse(SaveList& list) {
  list.mouseConfirm = list.mouseCancel = 0;
  RegisterRegions(list);
  if (list.state == 1) {
    ClickRegionActivate(kRowGroup, true);
    ClickRegionUpdate(kRowGroup);
    const MouseInput* mouse = GetMouseInput();
    const int32_t wheel = mouse ? mouse->current.wheel : 0;
    if (wheel != 0 && list.count > 0) {
      const int32_t step = wheel > 0 ? -1 : 1;
      list.windowStart = std::clamp(list.windowStart + step, 0, std::max(list.count - kRows, 0));
      list.cursor = std::clamp(list.cursor + step, 0, list.count - 1);
    }
  } else if (list.state == 3 || list.state == 6) {
    ClickRegionActivate(kButtonGroup, true);
    ClickRegionUpdate(kButtonGroup);
  } else if (list.state == 2 || list.state == 7) {
    ClickRegionDeactivateAll(false);
  }
}

// One tick; 1 when the list has closed.
int32_t Tick(SaveList& list, bool firstTick) {
  ++list.ticks;
  const double now = NowMs(list);
  uint32_t mask = HeldDirections();
  mask &= kSaveBtnPageBack | kSaveBtnPageForward | kSaveBtnUp | kSaveBtnDown;
  // Opposite directions held together cancel out.
  if ((mask & (kSaveBtnUp | kSaveBtnDown)) == (kSaveBtnUp | kSaveBtnDown)) mask &= ~(kSaveBtnUp | kSaveBtnDown);
  if ((mask & (kSaveBtnPageBack | kSaveBtnPageForward)) == (kSaveBtnPageBack | kSaveBtnPageForward))
    mask &= ~(kSaveBtnPageBack | kSaveBtnPageForward);
  if (Pressed(100)) mask |= kSaveBtnConfirm;
  if (Pressed(101)) mask |= kSaveBtnCancel;
  if (Pressed(102)) mask |= kSaveBtnDetails;
  const bool deletePressed = Pressed(179);
  DispatchMouse(list);
  if (list.mouseConfirm) mask |= kSaveBtnConfirm;
  if (list.mouseCancel) mask |= kSaveBtnCancel;
  list.pressed = mask & ~list.held;
  list.held = mask;
  const bool up = RepeatMove((mask & kSaveBtnUp) != 0, now, &list.upRepeatMs);
  const bool down = RepeatMove((mask & kSaveBtnDown) != 0, now, &list.downRepeatMs);
  const bool confirm = (list.pressed & kSaveBtnConfirm) != 0;
  const bool cancel = (list.pressed & kSaveBtnCancel) != 0;

  switch (list.state) {
    case 0:
      list.state = 1;
      break;
    case 1: {
      if (list.count <= 0 || cancel) {
        list.cursor = -1;
        list.state = 7;
        break;
      }
      if (down)
        list.cursor += 1;
      else if (up)
        list.cursor -= 1;
      else if (list.pressed & kSaveBtnPageForward)
        list.cursor += kRows;
      else if (list.pressed & kSaveBtnPageBack)
        list.cursor -= kRows;
      list.cursor = std::clamp(list.cursor, 0, list.count - 1);
      FollowCursor(list);
      if ((list.pressed & kSaveBtnDetails) && CursorRowExists(list))
        list.state = 2;
      else if (confirm && (!list.loadMode || CursorRowExists(list)))
        list.state = 3;
      else if (deletePressed && CursorRowExists(list))
        list.state = 6;
      break;
    }
    case 2:
      if (cancel || confirm) list.state = 1;
      break;
    case 3:
      if (cancel)
        list.state = 1;
      else if (confirm)
        SaveListConfirmSlot();
      break;
    case 4:
    case 5:
    case 8:
      if (cancel || confirm) list.state = 1;
      break;
    case 6:
      if (cancel) {
        list.state = 1;
      } else if (confirm) {
        DeleteCursorSlot(list);
        list.state = 1;
      }
      break;
    case 7:
      if (firstTick && ++list.closeFrames >= 3) {
        SaveListReleaseAll();
        ClickRegionRemoveGroup(kRowGroup);
        ClickRegionRemoveGroup(kButtonGroup);
        list.isOpen = 0;
        return 1;
      }
      break;
    default:
      list.state = 7;
      break;
  }

  if (list.cursor != list.soundCursor) {
    PlaySound(1001);
    list.soundCursor = list.cursor;
  }
  if (list.state != list.soundState) {
    int32_t sound = 999;
    if (list.state == 1)
      sound = list.soundState == 6 ? 999 : (list.soundState >= 2 && list.soundState <= 5) ? 1000 : 0;
    else if (list.state == 7)
      sound = list.soundState == 3 ? 999 : 1000;
    if (sound) PlaySound(sound);
    list.soundState = list.state;
  }
  SaveListRefreshRows();
  return 0;
}

// Texts of the list: the font renderer when there is one.
void Text(const SaveList& list, float x, float y, const char* text, float size, float squeeze = 1.0f) {
  if (list.font && text && text[0]) DrawFontText(list.font, x, y, text, 0xFFFFFF, 0, 1.0f, size, squeeze, 0.0f, nullptr);
}

// The key (keyboard and mouse in use) or pad button of an input action, size pixels square.
void ActionGlyph(int32_t action, float x, float y, float size) {
  const ButtonGlyphHooks& hooks = GetButtonGlyphHooks();
  const ActionKeys keys = ActionBindingsAt(GetActionBindings(), action);
  GetHelpGlyphOverlay(0);
  const float scale = size / 16.0f;
  if (GetControllerGlyphType() == 4) {
    if (hooks.drawKeyGlyph) hooks.drawKeyGlyph(keys.key1, x, y, 1.0f, scale, -1, 0);
  } else if (hooks.drawPadGlyph) {
    hooks.drawPadGlyph(keys.padSlot, x, y, 1.0f, scale, -1, 0);
  }
}

float TextWidth(const SaveList& list, const char* text, float size) {
  return list.font && text ? MeasureTextWidth(list.font, text, size, 1.0f) : 0.0f;
}

void TextFit(const SaveList& list, float x, float y, const char* text, float size, float maxWidth) {
  const float width = TextWidth(list, text, size);
  Text(list, x, y, text, size, width < 1.0f ? 1.0f : std::min(1.0f, maxWidth / width));
}

void TextRight(const SaveList& list, float right, float y, const char* text, float size) {
  Text(list, right - TextWidth(list, text, size), y, text, size);
}

void TextCentred(const SaveList& list, float left, float span, float y, const char* text, float size) {
  Text(list, left + (span - TextWidth(list, text, size)) * 0.5f, y, text, size);
}

void Rect(const SaveList& list, float x0, float y0, float x1, float y1, uint32_t rgb, float alpha) {
  DrawColorRect(list.textures, x0, y0, x1, y1, rgb, 0.0f, alpha);
}

void Icon(const SaveList& list, const SaveSlotRow& row, float x0, float y0, float x1, float y1) {
  const bool held = row.exists || row.damaged;
  const int32_t texture = held ? row.iconTexture : list.newSlotTexture;
  if (texture >= 0)
    DrawSprite2D(list.textures, texture, x0, y0, x1, y1, 0.0f, 0.0f, 0.890625f, 1.0f, 0.0f, 1.0f, 0.0f, 0xFFFFFF, 0);
  else if (held)
    Rect(list, x0, y0, x1, y1, 0xFFFFFF, 0.5f);
}

// The detail text from its first "Play T" up to the first line break.
void PlayTime(const char* detail, char* out, size_t size) {
  out[0] = '\0';
  const char* start = std::strstr(detail, "Play T");
  if (!start) return;
  size_t n = std::strcspn(start, "\r\n");
  n = std::min(n, size - 1);
  std::memcpy(out, start, n);
  out[n] = '\0';
}

void DrawRows(const SaveList& list, double seconds) {
  char position[32];
  for (int32_t r = 0; r < kRows && list.windowStart + r < list.count; ++r) {
    const float y = 108.0f * static_cast<float>(r);
    const SaveSlotRow& row = list.rows[r];
    Rect(list, 450.0f, y - 1.0f, 1920.0f, y + 1.0f, 0x000000, 0.5f);
    if (list.windowStart + r == list.cursor)
      Rect(list, 450.0f, y, 1920.0f, y + 108.0f, 0x4444BB, 0.3f + static_cast<float>(std::sin(5.0 * seconds)) / 3.0f);
    else
      Rect(list, 450.0f, y, 1920.0f, y + 108.0f, 0x000000, 0.25f);
    Icon(list, row, 450.0f, y, 642.0f, y + 108.0f);
    if (row.damaged) {
      TextFit(list, 662.0f, y + 6.0f, "文件已損壞。", 46.0f, 840.0f);
      TextFit(list, 662.0f, y + 58.0f, row.title, 36.0f, 840.0f);
    } else if (row.exists) {
      TextFit(list, 662.0f, y + 6.0f, row.title, 46.0f, 840.0f);
      TextRight(list, 1900.0f, y + 6.0f, row.date, 46.0f);
      TextFit(list, 662.0f, y + 58.0f, row.subtitle, 36.0f, 840.0f);
      char play[1024];
      PlayTime(row.detail, play, sizeof play);
      TextRight(list, 1900.0f, y + 58.0f, play, 36.0f);
    } else if (!list.loadMode) {
      TextFit(list, 662.0f, y, list.emptySlotText, 46.0f, 840.0f);
    }
  }
  const int32_t lead = list.loadMode ? 6 : 0;
  const int32_t n = list.cursor + 1 - lead;
  if (n < 1)
    SafeCopyString(position, "Autosave", sizeof position);
  else
    std::snprintf(position, sizeof position, "%3d / %3d", n, list.count - lead);
  Text(list, 68.0f, 970.0f, position, 50.0f);
}

void DrawDetails(const SaveList& list, const SaveSlotRow& row) {
  Rect(list, 0.0f, 0.0f, 1920.0f, 1080.0f, 0x000000, 0.9f);
  Icon(list, row, 300.0f, 128.0f, 620.0f, 308.0f);
  TextFit(list, 660.0f, 186.0f, row.title, 64.0f, 1000.0f);
  Text(list, 660.0f, 360.0f, row.subtitle, 48.0f);
  Text(list, 300.0f, 460.0f, "存檔日", 48.0f);
  Text(list, 660.0f, 460.0f, row.date, 48.0f);
  Text(list, 300.0f, 540.0f, "詳情", 48.0f);
  const char* p = row.detail;
  int32_t lines = 0;
  char line[1025];
  while (*p) {
    const size_t n = std::strcspn(p, "\r\n");
    if (n > 0) {
      if (lines == 8) {
        Text(list, 660.0f, 540.0f + 56.0f * 8.0f, "...", 48.0f);
        break;
      }
      const size_t kept = std::min<size_t>(n, 1024);
      std::memcpy(line, p, kept);
      line[kept] = '\0';
      TextFit(list, 660.0f, 540.0f + 56.0f * static_cast<float>(lines), line, 48.0f, 1000.0f);
      ++lines;
    }
    p += n;
    while (*p == '\r' || *p == '\n') ++p;
  }
}

// A box with its label centred; with an action, the action's glyph 96 pixels left of the label
// (left out while the mouse regions answer and the keyboard and mouse are in use: Enter and Esc
// answer then, not the actions' first keys).
void DrawBox(const SaveList& list, float x, const char* label, int32_t action = -1) {
  Rect(list, x, 840.0f, x + 680.0f, 940.0f, 0xFFFFFF, 0.2f);
  TextCentred(list, x, 640.0f, 858.0f, label, 64.0f);
  if (action < 0) return;
  const bool regions = GetClickRegionRegistry().enabled != 0;
  const InputDeviceState* device = GetInputDeviceState();
  if (regions && device && device->lastDevice == 4 && GetControllerGlyphType() == 4) return;
  const float labelX = x + (640.0f - TextWidth(list, label, 64.0f)) * 0.5f;
  ActionGlyph(action, labelX - 96.0f, 858.0f, 64.0f);
}

void DrawQuestion(const SaveList& list, const SaveSlotRow* row) {
  static const SaveSlotRow kEmpty{};
  const SaveSlotRow& shown = row ? *row : kEmpty;
  Rect(list, 0.0f, 0.0f, 1920.0f, 1080.0f, 0x000000, 0.9f);
  Icon(list, shown, 200.0f, 160.0f, 520.0f, 340.0f);
  if (shown.exists) {
    TextFit(list, 560.0f, 160.0f, shown.title, 64.0f, 1200.0f);
    TextFit(list, 560.0f, 232.0f, shown.date, 44.0f, 1200.0f);
    TextFit(list, 560.0f, 284.0f, shown.subtitle, 44.0f, 1200.0f);
  } else if (shown.damaged) {
    Text(list, 560.0f, 218.0f, "文件已損壞。", 64.0f);
  } else {
    Text(list, 560.0f, 218.0f, list.emptySlotText, 64.0f);
  }
  Rect(list, 200.0f, 360.0f, 1720.0f, 364.0f, 0xFFFFFF, 0.5f);
  const char* question = SaveListQuestion();
  if (question) {
    TextCentred(list, 0.0f, 1920.0f, 540.0f, question, 56.0f);
    DrawBox(list, 200.0f, "否", 101);
    DrawBox(list, 1040.0f, "是", 100);
  } else if (list.state == 5 || list.state == 8) {
    TextCentred(list, 0.0f, 1920.0f, 540.0f, list.state == 5 ? "文件已損壞。" : "無法保存存檔。", 56.0f);
    DrawBox(list, 600.0f, "OK");
  } else if (list.state == 4) {
    const char* text = LiteralText(list.refusal == 1 ? 408 : 409);
    const float width = TextWidth(list, text, 56.0f);
    const float squeeze = width < 1.0f ? 1.0f : std::min(1.0f, 1860.0f / width);
    Text(list, (1920.0f - width * squeeze) * 0.5f, 540.0f, text, 56.0f, squeeze);
    DrawBox(list, 600.0f, "OK");
  }
}

}  // namespace

void SetSaveListHooks(const SaveListHooks& hooks) { GetSaveList().hooks = hooks; }

int32_t SaveListLoadIcon(const char* path) {
  CTexMgr* textures = GetSaveList().textures;
  if (!textures || !path) return -1;
  wchar_t wide[600];
  size_t n = 0;
  for (; path[n] && n + 1 < sizeof wide / sizeof wide[0]; ++n) wide[n] = static_cast<unsigned char>(path[n]);
  if (path[n]) return -1;
  wide[n] = L'\0';
  uint32_t key = 2166136261u;
  for (const char* p = path; *p; ++p) key = (key ^ static_cast<unsigned char>(*p)) * 16777619u;
  return LoadTexFromImageFile(textures, wide, static_cast<int32_t>(key >> 1));
}

const char* SaveMenuTextureFile(int32_t language) {
  if (language == 0) return "system_en/menu9_00.itp";
  if (language == 1) return "system_fr/menu9_00.itp";
  return "system/menu9_00.itp";
}

void SaveMenuInit(RenderContext* kernel, FontRenderer* font) {
  SaveList& list = GetSaveList();
  const SaveListHooks hooks = list.hooks;
  list = SaveList{};
  list.hooks = hooks;
  list.kernel = kernel;
  list.textures = kernel ? kernel->textureManager : nullptr;
  list.font = font;
  list.emptySlotText = GetSaveService().emptySlotText;
  const char* file = SaveMenuTextureFile(GetSettings().language);
  list.menuTexture = LoadRootFolderTexture(list, file);
  FollowCursor(list);
}

int32_t SaveListOpen(int32_t loadMode) {
  SaveList& list = GetSaveList();
  SaveService& service = GetSaveService();
  list.loadMode = loadMode;
  list.cursor = list.windowStart = list.closeFrames = list.state = 0;
  list.held = list.pressed = 0;
  list.refusal = 0;
  list.soundState = 0;
  list.soundCursor = -1;
  list.emptySlotText = service.emptySlotText;
  ReleaseNow(list, list.newSlotTexture, 1);
  list.newSlotTexture = -1;
  char icon[600];
  const int n = std::snprintf(icon, sizeof icon, "%ssavefile/icon_ne4.png", service.iconFolder);
  if (n > 0 && static_cast<size_t>(n) < sizeof icon) list.newSlotTexture = SaveListLoadIcon(icon);
  list.count = std::clamp(service.slotCount, 0, kSaveSlotMax);
  // Textures of rows left from an earlier opening go back first.
  for (SaveSlotRow& row : list.rows) ReleaseNow(list, row.iconTexture, 1);
  ClearRows(list);
  list.cursor = list.count > 0 ? StartingCursor(service) : 0;
  list.upRepeatMs = list.downRepeatMs = 0.0;
  // Each opening starts the list's time again: its pulse and repeats run from the opening on.
  list.ticks = 0;
  list.hoverMoveMs = NowMs(list) - kHoverMs;
  list.isOpen = 1;
  SetSaveMenuOpen(true);
  FollowCursor(list);
  return 1;
}

int32_t SaveListStep(int32_t ticks) {
  SaveList& list = GetSaveList();
  int32_t result = 0;
  for (int32_t t = 0; t < ticks && result == 0; ++t) result = Tick(list, t == 0);
  for (int32_t& texture : list.releaseQueue) {
    if (texture < 0) continue;
    if (!list.textures || IsTexIdle(list.textures, texture)) {
      ReleaseNow(list, texture, 0);
      texture = -1;
    }
  }
  return result;
}

int32_t SaveListFrame(int32_t ticks) {
  SaveList& list = GetSaveList();
  const int32_t wasOpen = list.isOpen;
  list.isOpen = 0;
  const int32_t result = SaveListStep(ticks);
  if (result == 0) list.isOpen = wasOpen;
  if (result != 0) SetSaveMenuOpen(false);
  return result;
}

void SaveListDrawIfOpen() {
  if (GetSaveList().isOpen) SaveListDraw();
}

void SaveListDraw() {
  const SaveList& list = GetSaveList();
  if (!list.textures) return;
  if (list.menuTexture >= 0) {
    DrawSprite2D(list.textures, list.menuTexture, 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 0.9375f, 0.52734375f, 0.0f,
                 1.0f, 0.0f, 0xFFFFFF, 0);
    DrawSprite2D(list.textures, list.menuTexture, 65.0f, 30.0f, 285.0f, 360.0f, 0.0f, 0.60058594f, 0.07568359f,
                 0.74707031f, 0.0f, 1.0f, 0.0f, 0xFFFFFF, 0);
    DrawSprite2D(list.textures, list.menuTexture, 220.0f, 30.0f, 550.0f, 360.0f, 0.20507813f, 0.60058594f,
                 0.25878906f, 0.74707031f, 0.0f, 1.0f, 0.0f, 0xFFFFFF, 0);
  }
  Text(list, 133.0f, 90.0f, list.loadMode ? "載入" : "保存", 56.0f);
  Rect(list, 36.0f, 436.0f, 352.0f, 650.0f, 0x000000, 0.2f);
  Text(list, 90.0f, 450.0f, "選擇", 36.0f);
  Text(list, 90.0f, 500.0f, "關閉選單", 36.0f);
  Text(list, 90.0f, 550.0f, "顯示存檔詳情", 36.0f);
  Text(list, 90.0f, 600.0f, "刪除存檔", 36.0f);
  ActionGlyph(100, 50.0f, 450.0f, 36.0f);
  ActionGlyph(101, 50.0f, 500.0f, 36.0f);
  ActionGlyph(102, 50.0f, 550.0f, 36.0f);
  ActionGlyph(179, 50.0f, 600.0f, 36.0f);
  const double seconds = NowMs(list) / 1000.0;
  if (list.state >= 1 && list.state <= 3) DrawRows(list, seconds);
  const SaveSlotRow* row = CursorRow(list);
  if (list.state == 2 && row) DrawDetails(list, *row);
  if ((list.state >= 3 && list.state <= 6) || list.state == 8) DrawQuestion(list, row);
}

const char* SaveListQuestion() {
  const SaveList& list = GetSaveList();
  const SaveSlotRow* row = CursorRow(list);
  if (list.state == 6) return "是否刪除存檔？";
  if (list.state != 3) return nullptr;
  if (list.loadMode) return "是否載入存檔？";
  return row && (row->exists || row->damaged) ? "是否覆蓋存檔？" : "是否保存存檔？";
}

void SaveListWheelUp() {
  SaveList& list = GetSaveList();
  const double now = NowMs(list);
  if (now - list.hoverMoveMs < kHoverMs || list.count <= 0) return;
  list.hoverMoveMs = now;
  list.cursor = std::max(list.cursor - 1, 0);
  list.windowStart = std::min(list.windowStart, list.cursor);
}

void SaveListWheelDown() {
  SaveList& list = GetSaveList();
  const double now = NowMs(list);
  if (now - list.hoverMoveMs < kHoverMs || list.count <= 0) return;
  list.hoverMoveMs = now;
  list.cursor = std::min(list.cursor + 1, list.count - 1);
  if (list.cursor > list.windowStart + kRows) list.windowStart = list.cursor - (kRows - 1);
}

void SaveListQueueRelease(int32_t texture) {
  SaveList& list = GetSaveList();
  if (texture < 0) return;
  for (int32_t& entry : list.releaseQueue) {
    if (entry == -1) {
      entry = texture;
      return;
    }
  }
  ReleaseNow(list, texture, 0);
}

void SaveListReleaseAll() {
  SaveList& list = GetSaveList();
  for (SaveSlotRow& row : list.rows) {
    ReleaseNow(list, row.iconTexture, 1);
    row.iconTexture = -1;
  }
  ReleaseNow(list, list.newSlotTexture, 1);
  list.newSlotTexture = -1;
  for (int32_t& entry : list.releaseQueue) {
    ReleaseNow(list, entry, 1);
    entry = -1;
  }
}
