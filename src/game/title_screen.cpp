#include "game/title_screen.h"

#include "game/bgm_player.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/opening_movie.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "game/scene_hooks.h"
#include "game/scene_start.h"
#include "game/screen_fade.h"
#include "game/select_menu.h"
#include "game/tail_window.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "model/node_draw.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/pad_state.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kTitleItems = 5;
constexpr float kItemRows[kTitleItems] = {0.0f, 0.0703125f, 0.140625f, 0.5625f, 0.2109375f};
constexpr int32_t kItemHelp[kTitleItems] = {623, 624, 625, 626, 627};
// The difficulty list's entries: the art row of each, in list order, with the entry's word.
constexpr int32_t kDifficultyEntries = 6;
constexpr float kDifficultyRows[kDifficultyEntries] = {0.28125f, 0.3515625f, 0.6328125f,
                                                       0.703125f, 0.7734375f, 0.84375f};
constexpr int32_t kCarryFlags[10] = {566, 567, 568, 569, 570, 574, 596, 571, 573, 572};
constexpr int32_t kSoundCursor = 1001;
constexpr int32_t kSoundDecide = 999;
constexpr int32_t kTitleMusic = 2;
constexpr int32_t kCarryFlag657Offset = 16028 + 657 * 4;

void PlaySE(int32_t id) { PlaySE3D(id, 100); }

const char* Text(int32_t n) {
  const char* text = LiteralText(n);
  return text ? text : "";
}

// Scene-less games read their flags from the context (the dialogs' flags and pictures are the
// scene context's); the dialogs' cancel hook defaults to the pad while no later area has
// installed its own.
void BindTitleDialogs(GameContext* context) {
  SceneContext() = context;
  DialogServices& s = GetDialogServices();
  // The dialogs' pictures (window sheet, faces, name plates) lie under the data folder.
  if (const PathState* paths = GetPathState()) s.dataRoot = paths->dataFolder;
  if (!s.cancelInput)
    s.cancelInput = [] {
      const PadBindings* b = GetGamePadBindings();
      return b && IsPadTriggered(*b, 13, 1) != 0;
    };
}

// A missing texture was reported when it failed to load; its draws are skipped.
void Sprite(CTexMgr* textures, int32_t id, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
            float v1, float depth, float alpha, float angle, uint32_t rgb, uint32_t tint) {
  if (id >= 0) DrawSprite2D(textures, id, x0, y0, x1, y1, u0, v0, u1, v1, depth, alpha, angle, rgb, tint);
}

float TickGrowth(const GameContext* context) {
  if (!context->kernel) return 1.0f;
  return std::clamp(static_cast<float>(context->kernel->frame.frameInterval), 0.25f, 3.0f);
}

float FrameStep(const GameContext* context) {
  return context->kernel && context->kernel->frame.frameStep > 0.0f ? context->kernel->frame.frameStep : 1.0f;
}

bool Decided(const GameContext* context) {
  return IsPadTriggered(*context->padBindings, 12, 1) != 0 || CheckAction(GetActionBindings(), 100, kCheckPressed) != 0;
}

bool AnyInput(const GameContext* context) { return IsAnyInputActive(*context->padBindings, 0x3F) != 0; }

bool ListNewlyPressed(const GameContext* context) {
  return IsPadTriggered(*context->padBindings, 12, 1) != 0 || IsPadTriggered(*context->padBindings, 13, 1) != 0;
}

PointerRegion* Region(GameContext* context, int32_t id) {
  return context->pointer ? FindPointerRegion(*context->pointer, id) : nullptr;
}

void RegionsEnabled(GameContext* context, bool on) {
  for (int32_t id = kTitleRegionFirst; id <= kTitleRegionLast; ++id)
    if (PointerRegion* r = Region(context, id)) r->enabled = on ? 1 : 0;
}

void MakeRegion(GameContext* context, int32_t id, float x0, float y0, float x1, float y1, int64_t show) {
  if (!context->pointer) return;
  PointerRegion* r = Region(context, id);
  if (!r) {
    if (AddPointerRegion(*context->pointer, id) < 0) return;
    r = Region(context, id);
    if (!r) return;
  }
  r->shape = 0;
  r->v[0] = x0;
  r->v[1] = y0;
  r->v[2] = x1;
  r->v[3] = y1;
  r->kinds = kPointerTap;
  r->enabled = 1;
  r->userValue = show;
}

// Counts toward a target by one.
void CountTo(int32_t* value, int32_t target) {
  if (*value < target) ++*value;
  else if (*value > target) --*value;
}

void CountFloatTo(float* value, float target) {
  if (*value < target) *value = std::min(*value + 1.0f, target);
  else if (*value > target) *value = std::max(*value - 1.0f, target);
}

// Shown items in order; their count.
int32_t ShownItems(const GameContext* context, int32_t* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < kTitleItems; ++i)
    if (TitleItemShown(context, i)) out[n++] = i;
  return n;
}

void RegisterClickRegions(TitleState* title) {
  GameContext* context = title->context;
  ClickRegionRemoveGroup(kTitleItemGroup);
  int32_t shown[kTitleItems];
  const int32_t count = ShownItems(context, shown);
  for (int32_t k = 0; k < count; ++k) {
    MouseMenuItem item;
    item.x = 366 - 28 * k;
    item.y = 607 + 64 * k;
    item.w = 456;
    item.h = 64;
    const int32_t row = shown[k];
    item.callback = [row](const MouseMenuItemID&, const MouseMenuItem&) {
      TitleHoverSelect(SceneContext(), row);
    };
    ClickRegionAdd(kTitleItemGroup, MouseMenuItemID{k, 0}, item);
    // A click decides the item under the pointer (the click is no plain decide while regions
    // are active).
    item.callback = [row](const MouseMenuItemID&, const MouseMenuItem&) { TitleClickItem(SceneContext(), row); };
    ClickRegionAdd(kTitleItemGroup, MouseMenuItemID{k, 1}, item);
  }
  ClickRegionRemoveGroup(kTitleListGroup);
  for (int32_t k = 0; k < 6; ++k) {
    MouseMenuItem item;
    item.x = 807 - 28 * k;
    item.y = 559 + 64 * k;
    item.w = 456;
    item.h = 64;
    item.callback = [k](const MouseMenuItemID&, const MouseMenuItem&) { TitleHoverCursor(k); };
    ClickRegionAdd(kTitleListGroup, MouseMenuItemID{k, 0}, item);
    item.callback = [](const MouseMenuItemID&, const MouseMenuItem&) { TitleClickDecide(); };
    ClickRegionAdd(kTitleListGroup, MouseMenuItemID{k, 1}, item);
  }
}

void DispatchClickRegions(TitleState* title, int32_t state) {
  switch (state) {
    case kTitleStateMenu:
      ClickRegionActivate(kTitleItemGroup, true);
      ClickRegionUpdate(kTitleItemGroup);
      break;
    case kTitleStateDifficultyList:
      ClickRegionActivate(kTitleListGroup, true);
      ClickRegionUpdate(kTitleListGroup);
      break;
    case 8: case 9: case 16: case 23: case 24: case 25: case 26:
      break;
    default:
      ClickRegionDeactivateAll(false);
      break;
  }
  (void)title;
}

void MoveCursor(TitleState* title, int32_t step) {
  int32_t cursor = title->cursor;
  for (int32_t i = 0; i < kTitleItems; ++i) {
    cursor = (cursor + step + kTitleItems) % kTitleItems;
    if (TitleItemShown(title->context, cursor)) break;
  }
  title->cursor = cursor;
  PlaySE(kSoundCursor);
}

void ClearGameFlags(GameContext* context) { std::memset(context->gameFlags, 0, sizeof context->gameFlags); }

void Decide(TitleState* title, int32_t* state) {
  GameContext* context = title->context;
  ClearGameFlags(context);
  title->pressAnim = 2;
  switch (title->cursor) {
    case 0: *state = kTitleStateDifficulty; title->mode = kStartNewGame; break;
    case 1: *state = kTitleStateLoad; title->mode = kStartContinue; break;
    case 2: *state = 5; title->mode = kStartTimeAttack; break;
    case 3: *state = 5; title->mode = kStartSettings; break;
    default: {
      SaveSettings(GetSettings());
      if (const CWindow* window = GetGameWindow(); window && window->hwnd)
        hal::PostMessage(window->hwnd, hal::kMsgClose, 0, 0);
      return;
    }
  }
  if (title->flashTime > 83.0f) title->flashTime = 90.0f - title->flashTime;
  else if (title->flashTime > 7.0f) title->flashTime = 7.0f;
  PlaySE(kSoundDecide);
}

// A list opened on the title's scratch flag, its value starting at -1.
void OpenList(GameContext* context, int32_t columns, float layoutValue) {
  SetFlag(context, kTitleSelectFlag, -1);
  const float width = 456.0f * static_cast<float>(columns);
  SelectMenuOpen(context->selectMenu.get(), kTitleSelectFlag, 960.0f - width / 2.0f, layoutValue, width, 64.0f, 10, 1);
}

// The list's answer once it has closed: -1 cancelled, else the value; kSelectNoWrite while it runs.
// A closed list still fades out (and is emptied at the end of it); its rows are read at once.
int32_t ListAnswer(GameContext* context) {
  SelectMenu* menu = context->selectMenu.get();
  SelectMenuUpdate(menu);
  if (menu->state != 0) return kSelectNoWrite;
  return GetFlag(context, kTitleSelectFlag);
}

void OpenCarryOverList(GameContext* context) {
  static constexpr int32_t kTexts[11] = {395, 396, 397, 398, 399, 1394, 1395, 400, 403, 402, 404};
  static constexpr int32_t kCaptions[11] = {557, 558, 559, 560, 561, 1396, 1397, 562, 565, 564, 567};
  SelectMenu* menu = context->selectMenu.get();
  SelectMenuClear(menu);
  for (int32_t i = 0; i < 11; ++i) SelectMenuAddItem(menu, Text(kTexts[i]), i + 1, i < 10 ? 1 : 0, 0);
  for (int32_t i = 0; i < 11; ++i) SelectMenuSetCaption(menu, Text(kCaptions[i]), i + 1);
  OpenList(context, 3, 350.0f);
}

void OpenDifficultyList(GameContext* context) {
  static constexpr int32_t kCaptions[6] = {572, 573, 574, 575, 576, 1416};
  SelectMenu* menu = context->selectMenu.get();
  SelectMenuClear(menu);
  for (int32_t v = 0; v < 6; ++v) SelectMenuAddItem(menu, " ", v, 0, 0);
  for (int32_t v = 0; v < 6; ++v) SelectMenuSetCaption(menu, Text(kCaptions[v]), v);
  OpenList(context, 1, 559.0f);
}

void OpenOptionList(GameContext* context, int32_t textA, int32_t valueA, int32_t captionA, int32_t textB,
                    int32_t valueB, int32_t captionB) {
  SelectMenu* menu = context->selectMenu.get();
  SelectMenuClear(menu);
  SelectMenuAddItem(menu, Text(textA), valueA, 0, 0);
  SelectMenuAddItem(menu, Text(textB), valueB, 0, 0);
  SelectMenuSetCaption(menu, Text(captionA), valueA);
  SelectMenuSetCaption(menu, Text(captionB), valueB);
  menu->rowTextSize = 44.0f;
  menu->captionTextSize = 32.0f;
  OpenList(context, 1, 559.0f);
}

// Opens the save-slot list in load mode with a fresh pending buffer; game flag 503 while the
// service works.
void RequestTitleLoad(GameContext* context) {
  MemFree(context->savePending);
  context->savePending = static_cast<uint8_t*>(MemCalloc(1, kSaveBufferSize));
  if (!context->savePending) {
    ErrorLog("title: no memory for the save buffer");
    return;
  }
  RequestSaveLoad(context->savePending, kSaveBufferSize, 2, -1);
  SaveListOpen(1);
  SetFlag(context, 503, 1);
}

// The save service's step as the title needs it: a finished load sets flag 505; the busy flag
// follows the service.
void StepTitleLoad(GameContext* context) {
  SaveService& service = GetSaveService();
  const int32_t before = service.state;
  const int32_t result = SaveServiceStep(1);
  if (result > 0 && before == 1 && result == kSaveDone) SetFlag(context, 505, 1);
  if (service.state != 0) {
    SetFlag(context, 503, 1);
    return;
  }
  SetFlag(context, 503, 0);
  if (GetFlag(context, 505) == 0) {
    MemFree(context->savePending);
    context->savePending = nullptr;
  }
}

// The command line's new game answers each list at once with the value given, as a player
// deciding at once would.
void AutoAnswer(GameContext* context, int32_t value) {
  if (AutoNewGame() && context->selectMenu->state != 0) SelectMenuClose(context->selectMenu.get(), 0, value);
}

void StepState(TitleState* title, int32_t lastTick, int32_t* statePtr) {
  GameContext* context = title->context;
  int32_t& state = *statePtr;
  switch (state) {
    case kTitleStateIntro:
      // The title fades in from its load (fadeOut 10 draws it fully faded).
      CountTo(&title->fadeOut, 0);
      if (title->introTime >= kTitleIntroEnd) {
        state = kTitleStateMenu;
      } else if (AnyInput(context) || AutoNewGame()) {
        title->introTime = 270.0f;
        if (context->kernel) StartCrossFade(context->kernel, 10);
        state = kTitleStateMenu;
      }
      break;
    case kTitleStateMenu:
      CountTo(&title->fadeOut, 0);
      CountFloatTo(&title->itemsFade, 0.0f);
      CountTo(&title->waitCount, 0);
      if (IsPadRepeated(*context->padBindings, 10)) MoveCursor(title, -1);
      else if (IsPadRepeated(*context->padBindings, 11)) MoveCursor(title, 1);
      if (title->introTime > 5.0f && AutoNewGame()) {
        // The command line's new game: the first item, as if the player had decided on it.
        title->cursor = 0;
        Decide(title, &state);
      } else if (title->introTime > 5.0f && (Decided(context) || title->clickDecide)) {
        Decide(title, &state);
      }
      title->clickDecide = 0;
      break;
    case 5: case 6:
      AutoNewGame() = 0;
      if (title->fadeOut != 11) CountTo(&title->fadeOut, 11);
      else state = state == 5 ? 6 : kTitleStateStart;
      break;
    case kTitleStateLoad:
      if (title->fadeOut < 11) {
        CountTo(&title->fadeOut, 11);
      } else if (lastTick) {
        RequestTitleLoad(context);
        state = kTitleStateLoadWait;
      }
      break;
    case kTitleStateLoadWait: {
      StepTitleLoad(context);
      if (GetFlag(context, 503) != 0) break;
      if (GetFlag(context, 505) == 0 || !context->savePending) {
        TitleBackToMenu(title);
        state = kTitleStateMenu;
        break;
      }
      int32_t flag657 = 0;
      std::memcpy(&flag657, context->savePending + kCarryFlag657Offset, sizeof flag657);
      if (flag657 != 0) {
        SetFlag(context, 505, 0);
        MemFree(context->carryOver);
        context->carryOver = static_cast<uint8_t*>(MemAlloc(kSaveBufferSize));
        if (context->carryOver) std::memcpy(context->carryOver, context->savePending, kSaveBufferSize);
        state = 10;
      } else {
        SetFlag(context, 505, 100);
        state = 5;
      }
      break;
    }
    case 10:
      CountTo(&title->fadeOut, 0);
      if (title->itemsFade < 15.0f) {
        CountFloatTo(&title->itemsFade, 15.0f);
      } else {
        title->waitCount = 0;
        title->mode = kStartCarryOver;
        state = 13;
      }
      break;
    case 13:
      if (title->waitCount < 7) ++title->waitCount;
      else if (ListNewlyPressed(context)) state = 14;
      break;
    case 14:
      --title->waitCount;
      if (title->waitCount < 1) state = 15;
      break;
    case 15:
      CountTo(&title->fadeOut, 0);
      if (title->itemsFade < 15.0f) {
        CountFloatTo(&title->itemsFade, 15.0f);
      } else {
        RegionsEnabled(context, false);
        OpenCarryOverList(context);
        state = kTitleStateCarryList;
      }
      break;
    case kTitleStateCarryList: {
      if (ListAnswer(context) == kSelectNoWrite) break;
      title->pressAnim = 2;
      const SelectMenu& menu = *context->selectMenu;
      for (int32_t v = 1; v <= 10; ++v) {
        int32_t on = 0;
        for (int32_t r = 0; r < menu.rowCount; ++r)
          if (menu.values[r] == v) on = menu.enabled[r] && menu.checked[r] ? 1 : 0;
        SetFlag(context, kCarryFlags[v - 1], on);
      }
      state = kTitleStateDifficulty;
      break;
    }
    case kTitleStateDifficulty:
      CountTo(&title->fadeOut, 0);
      if (title->itemsFade < 15.0f) {
        CountFloatTo(&title->itemsFade, 15.0f);
      } else {
        RegionsEnabled(context, false);
        OpenDifficultyList(context);
        state = kTitleStateDifficultyList;
      }
      break;
    case kTitleStateDifficultyList: {
      AutoAnswer(context, kTitleNormalChoice);
      const int32_t answer = ListAnswer(context);
      if (answer == kSelectNoWrite) break;
      if (answer < 0) {
        MemFree(context->carryOver);
        context->carryOver = nullptr;
        state = 20;
      } else {
        title->pressAnim = 2;
        title->difficulty = answer;
        state = context->firstStartDone ? 5 : 21;
      }
      break;
    }
    case 20:
      CountFloatTo(&title->itemsFade, 0.0f);
      if (title->itemsFade <= 0.0f) {
        TitleBackToMenu(title);
        state = kTitleStateMenu;
      }
      break;
    case 21:
      if (title->fadeOut < 11) CountTo(&title->fadeOut, 11);
      else state = 23;
      break;
    case 22:
      CountTo(&title->fadeOut, 0);
      if (title->fadeOut < 1) {
        title->itemsFade = 15.0f;
        state = kTitleStateDifficulty;
      }
      break;
    case 23:
      OpenOptionList(context, 1352, 1, 1357, 1350, 0, 1355);
      state = kTitleStateOptionA;
      break;
    case kTitleStateOptionA: {
      AutoAnswer(context, 1);
      const int32_t answer = ListAnswer(context);
      if (answer == kSelectNoWrite) break;
      if (answer < 0) {
        state = 22;
      } else {
        title->pressAnim = 2;
        context->optionA = static_cast<int8_t>(answer == 0 ? -2 : 0);
        state = 25;
      }
      break;
    }
    case 25:
      OpenOptionList(context, 1361, 0, 1365, 1362, 1, 1366);
      state = kTitleStateOptionB;
      break;
    case kTitleStateOptionB: {
      AutoAnswer(context, 0);
      const int32_t answer = ListAnswer(context);
      if (answer == kSelectNoWrite) break;
      if (answer < 0) {
        state = 23;
      } else {
        title->pressAnim = 2;
        context->optionB = static_cast<int8_t>(answer);
        context->firstStartDone = 1;
        state = 27;
      }
      break;
    }
    case 27:
      if (title->waitCount < 7) ++title->waitCount;
      else if (ListNewlyPressed(context) || AutoNewGame()) state = 28;
      break;
    case 28:
      --title->waitCount;
      if (title->waitCount < 1) state = 5;
      break;
    default:
      break;
  }
}

// The help line beside the cursor row at (1522, y), size 30, one line a little lower.
void DrawHelpLine(GameContext* context, const char* help, float y, float alpha) {
  if (!context->font) return;
  const float width = MeasureTextWidth(context->font, help, 30.0f, 1.0f);
  // At most 574 wide, and narrowed further to end inside the screen with a small margin.
  const float room = std::min(574.0f, 1920.0f - 1522.0f - 24.0f);
  const float squeeze = width > room ? room / width : 1.0f;
  const float helpY = std::strchr(help, '\n') ? y : y + 16.0f;
  DrawFontText(context->font, 1522.0f, helpY, help, 0xFFFFFF, 0, alpha, 30.0f, squeeze, 0.0f, nullptr);
}

void DrawItem(GameContext* context, TitleState* title, int32_t item, float x, float y, float alpha, bool cursor,
              float a) {
  CTexMgr* textures = context->textures;
  const float row = kItemRows[item];
  if (!cursor) {
    Sprite(textures, title->logoTexture, x, y, x + 256.0f, y + 72.0f, 0.0f, row, 0.25f, row + 0.0703125f, 0.0f,
                 alpha, 0.0f, 0xFFFFFF, 0);
    return;
  }
  const float h = alpha;
  DrawColorRect(textures, 0.0f, y + 29.0f - 40.0f * h, 1920.0f, y + 29.0f + 40.0f * h, 0x000000, 0.0f, 0.5f * h);
  Sprite(textures, title->logoTexture, x - 36.0f, y + 41.0f, x - 36.0f + 344.0f, y + 73.0f, 0.5f, 0.40625f,
               0.8359375f, 0.4375f, 0.0f, alpha, 0.0f, 0xFFFFFF, 0);
  Sprite(textures, title->logoTexture, x, y, x + 256.0f, y + 72.0f, 0.25f, row, 0.5f, row + 0.0703125f, 0.0f,
               alpha, 0.0f, 0xFFFFFF, 0);
  DrawHelpLine(context, Text(kItemHelp[item]), y, alpha * a);
}

void DrawCentredText(GameContext* context, const char* text, float centreY, float size, float alpha, bool arrow) {
  if (!context->font) return;
  const float width = MeasureTextWidth(context->font, text, size, 1.0f);
  TitleMessageBox(context, centreY, width, size, alpha, arrow);
  DrawFontText(context->font, 960.0f - width / 2.0f, centreY - size / 2.0f, text, 0xFFFFFF, 0, alpha, size, 1.0f,
               0.0f, nullptr);
}

}  // namespace

bool TitleItemShown(const GameContext* context, int32_t item) {
  if (item < 0 || item >= kTitleItems) return false;
  return item != 2 || (context && context->timeAttackUnlocked);
}

// ---- Procedures ---------------------------------------------------------------------------------

int32_t TitleMenu(GameContext* context, int32_t lastTick, int32_t) {
  TitleState* title = context ? context->title : nullptr;
  if (!title) return 1;
  title->introTime += TickGrowth(context);
  title->totalTime += FrameStep(context);
  ScreenFadeUpdate(FrameStep(context));
  title->flashTime = std::max(0.0f, title->flashTime - FrameStep(context));
  RegisterClickRegions(title);
  DispatchClickRegions(title, context->titleState);
  // A list that was answered or cancelled fades out and is gone, whatever the title shows next
  // (the states that wait on a list step it themselves).
  const int32_t state = context->titleState;
  SelectMenu* list = context->selectMenu.get();
  if (state != kTitleStateDifficultyList && state != kTitleStateOptionA && state != kTitleStateOptionB &&
      list->state == 0 && list->fadeCounter > 0)
    SelectMenuUpdate(list);
  StepState(title, lastTick, &context->titleState);
  if (title->pressAnim >= 1 && title->pressAnim <= 5) ++title->pressAnim;
  else if (title->pressAnim >= 6) title->pressAnim = 0;
  return 1;
}

int32_t TitleTask(GameContext* context, int32_t, int32_t) {
  if (!context || context->titleState != kTitleStateStart || !context->title) return 1;
  // 1, 2.
  ClickRegionDeactivateAll(false);
  if (context->kernel) FlushDrawCommands(context->kernel);
  TitleState* title = context->title;
  const int32_t cursor = title->cursor;
  const int32_t difficulty = title->difficulty;
  const int32_t mode = title->mode;
  TitleRelease(title);
  // 3.
  if (context->sceneSlots) {
    context->sceneSlots[0] = ScenePhaseSlot{SceneDraw3D, 0};
    context->sceneSlots[1] = ScenePhaseSlot{SceneDraw2D, 0};
    context->sceneSlots[2] = ScenePhaseSlot{SceneUpdate, 0};
    context->sceneSlots[3] = ScenePhaseSlot{SceneMenuUpdate, 0};
  }
  InstallSceneOwnSteps(&GetSceneTickHooks());
  // 4.
  context->titleState = kTitleStateGame;
  SelectMenuClear(context->selectMenu.get());
  TitleDestroy(context);
  // 5.
  GameScene* scene = SceneAllocate(context);
  if (!scene) return 0;
  if (cursor != 3) {
    SceneStart(scene, context, mode, difficulty);
    return 0;
  }
  // 7. Settings from the title: a scene without a game under the camp menu's page 8.
  SetFlag(context, 770, 1);
  SceneStart(scene, context, kStartSettings, -1);
  SetFlag(context, 512, 1);
  SetFlag(context, 594, 1);
  SetFlag(context, 770, 1);
  scene->menuType = 15;
  scene->menuHandle = GetSceneHooks().openCampMenu ? GetSceneHooks().openCampMenu(scene, 8, 0) : nullptr;
  scene->menuActive = 2;
  scene->screenMode = 0;
  // A scene without a game draws nothing of its own: without the menu it would be a black window
  // nothing leaves, so it goes straight back to the title.
  if (!scene->menuHandle) {
    ErrorLog("title: the settings pages could not open; back to the title");
    scene->returnToTitle = 1;
  } else {
    // The scene's start leaves the screen covered; the pages fade in.
    ScreenFadeIn(0, 10);
  }
  return 0;
}

int32_t TitleDraw(GameContext* context, int32_t, int32_t) {
  TitleState* title = context ? context->title : nullptr;
  if (!title || !context->textures) return 0;
  CTexMgr* textures = context->textures;
  const int32_t state = context->titleState;
  const float a = 1.0f - static_cast<float>(std::min(title->fadeOut, 10)) / 10.0f;
  // Nothing else draws the title's frame: it starts black, with the depth buffer cleared.
  if (context->kernel) SetState(context->kernel, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  // The model, with the projection fixed and the eye at the origin looking along +z.
  if (title->modelLoaded) {
    Matrix44 projection;
    MatrixPerspective(&projection, 0.001745f, 1.76471f, 10.0f, 5000.0f);
    Matrix44 view;
    MatrixIdentity(&view);
    const float frame = std::round(title->introTime);
    title->model.AnimateAndCalc(&view, &view, frame, 0);
    const Vec4 colour{a, a, a, 1.0f};
    const Vec4 added{0.0f, 0.0f, 0.0f, 0.0f};
    // Nodes of later model passes are cued by the walk and drawn after it, pass by pass.
    ResetModelCues();
    title->model.Draw(&view, &projection, -1, &colour, &added, 0, 0);
    for (int32_t pass = 0; pass < 3; ++pass) DrawModelPass(pass);
  }
  // The logo banner and the version text.
  float logoAlpha = 0.0f;
  if (title->introTime > kTitleIntroEnd) logoAlpha = std::min(1.0f, (title->introTime - kTitleIntroEnd) * 0.2f) * a;
  Sprite(textures, title->logoTexture, 800.0f, 962.0f, 1824.0f, 1026.0f, 0.0f, 0.4375f, 1.0f, 0.5f, 0.0f,
               logoAlpha, 0.0f, 0xFFFFFF, 0);
  if (context->font)
    DrawFontText(context->font, 10.0f, 1046.0f, "Ze9 PC Version 1.0.4", 0xDDDDDD, 0, logoAlpha, 32.0f, 1.0f, 0.0f,
                 nullptr);
  // Veils behind the lists.
  if (state == 18 || state == 20)
    DrawColorRect(textures, 0.0f, 0.0f, 1920.0f, 1080.0f, 0x000000, 0.0f, title->itemsFade / 15.0f * 0.5f);
  else if (state == 19 || (state >= 21 && state <= 28))
    DrawColorRect(textures, 0.0f, 0.0f, 1920.0f, 1080.0f, 0x000000, 0.0f, 0.5f);
  // The items.
  int32_t shown[kTitleItems];
  const int32_t count = ShownItems(context, shown);
  const float itemAlpha = a * (1.0f - std::min(title->itemsFade / 15.0f, 1.0f));
  for (int32_t k = 0; k < count; ++k) {
    const float x = 466.0f + 17.066668f * title->itemsFade - 28.0f * static_cast<float>(k);
    const float y = 607.0f + 64.0f * static_cast<float>(k);
    DrawItem(context, title, shown[k], x, y, itemAlpha, shown[k] == title->cursor, a);
  }
  if (state < 18 || state > 20) SelectMenuDraw(context->selectMenu.get());
  // Messages.
  if (state == 13 || state == 14)
    DrawCentredText(context, Text(393), 550.0f, 32.0f, static_cast<float>(title->waitCount) / 7.0f, false);
  if (state == 27 || state == 28)
    DrawCentredText(context, Text(588), 550.0f, 36.0f, static_cast<float>(title->waitCount) / 7.0f, true);
  if (state == 16) DrawCentredText(context, Text(394), 240.0f, 44.0f, 1.0f, false);
  if (state == 24) DrawCentredText(context, Text(1349), 240.0f, 44.0f, 1.0f, false);
  if (state == 26) DrawCentredText(context, Text(1360), 240.0f, 44.0f, 1.0f, false);
  if (state == kTitleStateDifficultyList && context->font) {
    const SelectMenu& menu = *context->selectMenu;
    const float r = menu.fadeLength > 0 ? static_cast<float>(menu.fadeCounter) / static_cast<float>(menu.fadeLength) : 1.0f;
    const float headerWidth = MeasureTextWidth(context->font, Text(570), 32.0f, 1.0f);
    DrawFontText(context->font, 960.0f - headerWidth / 2.0f, 476.0f, Text(570), 0xFFFFFF, 0, r, 32.0f, 1.0f, 0.0f,
                 nullptr);
    // Each entry shows its own word from its row of the title sheet, as the title items do.
    for (int32_t k = 0; k < menu.rowCount && k < kDifficultyEntries; ++k) {
      const float x = 907.0f + (1.0f - r) * 256.0f - 28.0f * static_cast<float>(k);
      const float y = 559.0f + 64.0f * static_cast<float>(k);
      const float u = k == menu.cursorRow ? 0.25f : 0.0f;
      const float v = kDifficultyRows[k];
      Sprite(textures, title->logoTexture, x, y, x + 256.0f, y + 72.0f, u, v, u + 0.25f, v + 0.0703125f, 0.0f, r,
             0.0f, 0xFFFFFF, 0);
      if (k == menu.cursorRow) DrawHelpLine(context, menu.captions[k], y, r);
    }
  }
  if (title->flashTime > 0.0f) {
    float alpha = 1.0f;
    if (title->flashTime < 7.0f) alpha = title->flashTime / 7.0f;
    else if (title->flashTime > 83.0f) alpha = (90.0f - title->flashTime) / 7.0f;
    DrawCentredText(context, Text(589), 640.0f, 56.0f, alpha, false);
  }
  return 0;
}

void TitleMessageBox(GameContext* context, float centreY, float textWidth, float textHeight, float alpha,
                     bool withArrow) {
  TailWindow window{};
  const float width = textWidth + 112.0f;
  const float height = std::max(textHeight + 112.0f, 112.0f);
  window.boxX = 960.0f - width / 2.0f;
  window.boxY = centreY - height / 2.0f;
  window.boxWidth = width;
  window.boxHeight = height;
  window.sideWidth = window.topHeight = window.bottomHeight = 18.0f;
  window.noTail = 1;
  window.openTime = alpha;
  window.texture = -1;
  DrawTailWindow(window);
  if (!withArrow || !context || !context->textures) return;
  const float s = std::sin(0.2027f * std::fmod(context->gameTime, 31.0f));
  const uint32_t level = static_cast<uint32_t>(std::clamp(64.0f * (s + 1.0f), 0.0f, 255.0f));
  const float x = 902.0f + width / 2.0f;
  const float y = centreY + height / 2.0f + 8.0f * s - 68.0f;
  Sprite(context->textures, context->fade.texture, x, y, x + 32.0f, y + 32.0f, 432.0f / 1024.0f,
               512.0f / 1024.0f, 464.0f / 1024.0f, 544.0f / 1024.0f, 0.0f, alpha, 0.0f,
               (level << 16) | (level << 8) | level, 0);
}

// ---- Assets and life cycle ----------------------------------------------------------------------

void LoadTitleAssets(TitleState* title, GameContext* context) {
  // 1.
  title->context = context;
  context->timedAutosaveRequest = 0;
  ScreenFade& fade = context->fade;
  if (fade.frames > 0) fade.level = fade.level * 62.0f / static_cast<float>(fade.frames);
  fade.frames = 62;
  // The title draws with its own fixed projection: a view a scene left behind would cull the
  // title model's meshes against that scene's camera.
  for (GameViewRecord& view : context->views) view = GameViewRecord{};
  // 2. The cursor starts on Continue when there is a save to continue, else on New game.
  title->cursor = AnySaveExists() ? 1 : 0;
  title->difficulty = 1;
  title->itemsFade = 15.0f;
  title->mode = 0;
  // 3.
  const char* name = context->secondRangeSave ? "system/title2.it3" : "system/title.it3";
  const char* path = DataPath(GetPathState(), name);
  title->modelLoaded = 0;
  if (title->model.LoadIt3(path, 0, 0, 0, nullptr)) {
    title->model.BindBones(&title->model, nullptr, nullptr);
    title->model.SetupMatrix(0);
    title->model.ResolveAttach(&title->model);
    title->model.SetMarkNodeId(1);
    title->model.BuildNodeList();
    title->modelLoaded = 1;
  } else {
    ErrorLog("title: %s not loaded", name);
  }
  title->introTime = 0.0f;
  // 4.
  SceneHooks& hooks = GetSceneHooks();
  title->logoTexture = hooks.loadTexture ? hooks.loadTexture("system/ti_icon.itp")
                                         : (context->textures ? context->textures->LoadTexFile("system/ti_icon.itp", 0, 0) : -1);
  if (title->logoTexture < 0) ErrorLog("title: system/ti_icon.itp not loaded");
  title->fadeOut = 10;
  title->flashTime = 0.0f;
  // 5.
  ClearGameFlags(context);
  context->sceneState = 0;
  if (hooks.trace) hooks.trace("StopAllSounds");
  // The music stops at once; the title's piece is held against the automatic selection.
  BgmHoldAndStop(context->bgmStates.get(), context->bgmPlayer.get(), 0);
  BgmScriptPlay(context->bgmStates.get(), context->bgmPlayer.get(), kTitleMusic, 0);
  // 6.
  MakeRegion(context, 6001, 466.0f, 607.0f, 722.0f, 775.0f, 5);
  MakeRegion(context, 6002, 466.0f, 671.0f, 722.0f, 839.0f, 1);
  SelectMenuClose(context->selectMenu.get(), 0, kSelectNoWrite);
  SelectMenuUpdate(context->selectMenu.get());
  SelectMenuClear(context->selectMenu.get());
  BindTitleDialogs(context);
}

void TitleRelease(TitleState* title) {
  GameContext* context = title->context;
  title->model.Release(1);
  title->model.Init();
  title->modelLoaded = 0;
  if (title->logoTexture >= 0) {
    SceneHooks& hooks = GetSceneHooks();
    if (hooks.releaseTexture) hooks.releaseTexture(title->logoTexture);
    else if (context && context->textures) ReleaseTex(context->textures, title->logoTexture, 0);
  }
  title->logoTexture = -1;
  for (int32_t id = kTitleRegionFirst; id <= 6006; ++id)
    if (context && context->pointer)
      if (PointerRegion* r = FindPointerRegion(*context->pointer, id)) r->deleteMark = 1;
}

void TitleBackToMenu(TitleState* title) {
  GameContext* context = title->context;
  RegionsEnabled(context, false);
  if (PointerRegion* r = Region(context, 6001)) r->enabled = 1;
  if (PointerRegion* r = Region(context, 6002)) r->enabled = 1;
  context->titleState = kTitleStateMenu;
}

TitleState* TitleCreate(GameContext* context) {
  void* block = MemCalloc(1, sizeof(TitleState));
  if (!block) {
    ErrorLog("title: no memory for the title");
    return nullptr;
  }
  auto* title = new (block) TitleState();
  title->logoTexture = -1;
  context->title = title;
  LoadTitleAssets(title, context);
  return title;
}

void TitleDestroy(GameContext* context) {
  TitleState* title = context ? context->title : nullptr;
  if (!title) return;
  if (title->modelLoaded || title->logoTexture >= 0) TitleRelease(title);
  title->~TitleState();
  MemFree(title);
  context->title = nullptr;
}

void TitleInstall(GameContext* context) {
  if (context->kernel) FlushDrawCommands(context->kernel);
  // Flag 770 marks a scene opened from the title's settings; the title's load clears it.
  const bool fromSettings = GetFlag(context, 770) != 0;
  if (!TitleCreate(context)) return;
  if (context->sceneSlots) {
    context->sceneSlots[0] = ScenePhaseSlot{TitleDraw, 0};
    context->sceneSlots[1] = ScenePhaseSlot{nullptr, 0};
    context->sceneSlots[2] = ScenePhaseSlot{TitleMenu, 0};
    context->sceneSlots[3] = ScenePhaseSlot{TitleTask, 0};
  }
  context->titleState = kTitleStateIntro;
  if (fromSettings) {
    // Back from the settings the intro is not played again: the menu comes back as the intro's
    // skip brings it, with the cursor on the item the player left by.
    context->title->introTime = kTitleIntroEnd + 5.0f;
    context->title->cursor = 3;
    context->titleState = kTitleStateMenu;
  }
}
