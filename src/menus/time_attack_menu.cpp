#include "menus/time_attack_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_panels.h"
#include "fishing/fishing_screen.h"
#include "game/context_services.h"
#include "game/context_sizes.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "game/scene_services.h"
#include "game/select_menu.h"
#include "game/time_attack.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/filesystem.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/run_trace.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_system.h"
#include "menu9/plain_obj.h"
#include "menu9/sprites.h"
#include "menu9/windows.h"
#include "menus/menus_area.h"
#include "menus/modal_dialog.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "party/party_formation.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/platform_interface.h"
#include "render/kernel/frame.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "ui/ui_area.h"

namespace {

constexpr int32_t kTaFlagDifficulty = 504;
constexpr int32_t kTaFlagHardA = 588;
constexpr int32_t kTaFlagModeCode = 597;
constexpr int32_t kTaFlagHardB = 768;
constexpr int32_t kTaFlagAchievementCheck = 9513;
constexpr int32_t kTaFlagAchievementBlock = 9508;
constexpr int32_t kTaAchievementRun = 39;
constexpr int32_t kTaAchievementRunAlone = 40;
constexpr uint32_t kTaNewBest = 0x80000000u;
constexpr float kTaClockLimit = 2592000.0f;
constexpr float kTaVisibleRows = 11.923077f;
constexpr float kTaListX = 214.0f, kTaListY = 314.0f;
constexpr uint32_t kTaDimRow = 0xFFC0C0C0u;
constexpr int32_t kTaNoteFirst = 0x100001, kTaNoteLast = 0x100245;
constexpr int32_t kTaAnchorClass = 3;
constexpr int32_t kTaHighlightStyle = 9;

TimeAttackServices& TaS() { return GetMenusArea().timeAttackServices; }
TimeAttackMenu*& TaOwnerOf(int32_t slot) { return GetMenusArea().timeAttackOwners[slot]; }

void TaPlay(int32_t n) {
  if (TaS().sound) TaS().sound(n);
}
bool TaPressed(int32_t action) { return TaS().pressed && TaS().pressed(action); }

GameScene* TaSceneOf(const TimeAttackMenu* menu) { return menu->context ? menu->context->scene : nullptr; }

bool TaValidFlag(int32_t n) { return n >= 1 && n < kGameFlagCount; }
int32_t TaFlagValue(const GameContext* c, int32_t n) { return c && n >= 0 && n < kGameFlagCount ? c->gameFlags[n] : 0; }
void TaSetFlag(GameContext* c, int32_t n, int32_t value) {
  if (c && TaValidFlag(n)) c->gameFlags[n] = value;
}

const TimeAttackRecord* TaRecordOf(const TimeAttackMenu* menu, int32_t id) {
  const TimeAttackTable* t = menu->table;
  if (!t || !t->records || id < 0 || id >= kTimeAttackIds) return nullptr;
  const int32_t row = t->idMap[id];
  return row >= 0 && row < t->count ? &t->records[row] : nullptr;
}

const char* TaText(const TimeAttackMenu* menu, uint32_t offset) {
  const char* s = TimeAttackText(menu->table, offset);
  return s ? s : "";
}

int32_t TaModeCode(int32_t mode) { return 3 - mode; }
int32_t TaMembers(int32_t mode) { return mode == 0 ? 3 : (mode == 1 ? 2 : 1); }

float TaClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

int32_t TaLoadTexture(const char* name) {
  if (!TaS().loadTexture || !name || !*name) return -1;
  return TaS().loadTexture(DataPath(GetPathState(), name));
}

void TaRelease(TimeAttackMenu* menu, int32_t* slot) {
  if (*slot < 0) return;
  if (menu->context) ReleaseHeldTexture(menu->context, slot);
  *slot = -1;
}

// The node pointer is cleared by the node's destructor.
template <typename T>
T* TaHold(CMenu9BaseNode** holder, T* node) {
  *holder = node;
  if (node) node->watcher = holder;
  return node;
}

void TaDrop(CMenu9BaseNode** holder) {
  CMenu9BaseNode* node = *holder;
  if (!node) return;
  node->watcher = nullptr;
  *holder = nullptr;
  node->CloseTree(kMenu9CloseDelete, true, true, 0);
  Menu9RemoveNode(Menu9Current(), node, true);
}

// The animated close: the layer's sweep deletes the node, which clears the pointer.
void TaCloseNode(CMenu9BaseNode* node) {
  if (node && node->state != kMenu9Closing && node->state != kMenu9Idle) node->Close(0, kMenu9CloseDelete);
}

CMenu9BaseNode* TaLayerRoot(int32_t layer) {
  Menu9System* system = Menu9Current();
  return system ? system->layers[layer] : nullptr;
}

CMenu9TabWindowObj1* TaTabs(const TimeAttackMenu* menu) { return static_cast<CMenu9TabWindowObj1*>(menu->tabWindow); }

// The boss of the list's current row.
int32_t TaCursorBoss(const TimeAttackMenu* menu) {
  const int32_t row = menu->listSlot >= 0 ? ListMenuCursorItem(menu->listSlot) : 0;
  return menu->rows && row >= 0 && row < menu->rowCount ? menu->rows[row].key : -1;
}

void TaShowRank(TimeAttackMenu* menu) {
  if (CMenu9TabWindowObj1* tabs = TaTabs(menu)) tabs->SetTab(menu->rank);
}

void TimeAttackBuildTabs(TimeAttackMenu* menu) {
  CMenu9BaseNode* root = TaLayerRoot(1);
  if (!root) return;
  auto* tabs = TaHold(&menu->tabWindow, new (std::nothrow) CMenu9TabWindowObj1());
  if (!tabs) return;
  tabs->SetName("TimeAtkTabWnd");
  tabs->JumpSize(992.0f, 711.0f);
  tabs->JumpPos(150.0f, 266.0f);
  Menu9AppendChild(root, tabs);
  for (int32_t label = 231; label <= 236; ++label) {
    const int32_t i = tabs->AddTab(label);
    if (i < 0) break;
    Menu9Tab& tab = tabs->tabs[i];
    tab.expandedWidth = 132.0f;
    tab.baseWidth = 104.0f;
    tab.expandedHeight = 60.0f;
    tab.baseHeight = 48.0f;
  }
  tabs->SetTab(menu->rank);
  tabs->Open();
}

void TimeAttackBuildCaption(TimeAttackMenu* menu) {
  CMenu9BaseNode* root = TaLayerRoot(0);
  if (!root) return;
  auto* caption = TaHold(&menu->caption, new (std::nothrow) CMenu9CampMainCaptionObj());
  if (!caption) return;
  Menu9AppendChild(root, caption);
  // At the top left, as the camp menu's caption.
  caption->JumpPos(-24.0f, -40.0f);
  caption->slideKind = 3;
  const float grey[4] = {0.75f, 0.75f, 0.75f, 1.0f};
  std::copy(grey, grey + 4, caption->plateColour);
  caption->custom = 1;
  const float icon[4] = {1920.0f, 768.0f, 1984.0f, 832.0f};
  std::copy(icon, icon + 4, caption->customIcon);
  caption->customSheet[0] = caption->customSheet[1] = 2048.0f;
  SafeCopyString(caption->customText, LiteralText(kTimeAttackCaptionText), sizeof caption->customText);
  caption->Open();
}

void TaBuildBands(TimeAttackMenu* menu) {
  CMenu9BaseNode* root = TaLayerRoot(0);
  if (!root) return;
  for (int32_t k = 0; k < 2; ++k) {
    auto* band = TaHold(&menu->bands[k], new (std::nothrow) CMenu9PlainObj());
    if (!band) continue;
    Menu9BarLayout layout;
    Menu9SpriteSetupBar(&band->sprite, k, &layout);
    band->JumpSize(layout.width, layout.height);
    band->anchorX = 4;
    band->anchorY = k == 0 ? 11 : 13;
    band->JumpPos(layout.x, layout.y);
    Menu9AppendChild(root, band);
    band->Open();
  }
}

void TaCrossFade(const TimeAttackMenu* menu) {
  if (menu->context && menu->context->kernel) StartCrossFade(menu->context->kernel, 10);
}

void TaAsk(TimeAttackMenu* menu, const TimeAttackRecord* record) {
  char text[128];
  // The literal text is data: a format that does not take the name is shown as it stands.
  CheckedFormat(text, sizeof text, LiteralText(kTimeAttackAskText), {TaText(menu, record->name)});
  menu->dialogOpen = 1;
  const int32_t answer = TaS().ask ? TaS().ask(TaSceneOf(menu), text) : 0;
  menu->dialogOpen = 0;
  if (answer == 1) {
    menu->started = 1;
    menu->chosenBoss = record->id;
    menu->result = 1;
  }
}

void TaRowRegions(TimeAttackMenu* menu) {
  ClickRegionRemoveGroup(kTimeAttackClickGroup);
  CMenu9TabWindowObj1* tabs = TaTabs(menu);
  for (int32_t i = 0; tabs && i < tabs->tabCount && i < kMenu9Tabs; ++i) {
    const Menu9Tab& tab = tabs->tabs[i];
    MouseMenuItem item;
    item.x = static_cast<int32_t>(tabs->absX + tab.x + (tab.width - 112.0f) / 2.0f);
    item.y = static_cast<int32_t>(tabs->absY - tab.height + (tab.height - 64.0f) / 2.0f);
    item.w = 112;
    item.h = 64;
    item.callback = [menu, i](const MouseMenuItemID&, const MouseMenuItem&) {
      if (menu->rank == i) return;
      menu->rank = i;
      TaShowRank(menu);
      TaPlay(1001);
    };
    ClickRegionAdd(kTimeAttackClickGroup, MouseMenuItemID{1000 + i, 1}, item);
  }
  ClickRegionActivate(kTimeAttackClickGroup, false);
  ClickRegionUpdate(kTimeAttackClickGroup);
}

void TaInput(TimeAttackMenu* menu) {
  if (TaPressed(9) || TaPressed(8)) {
    int32_t rank = menu->rank;
    if (rank < 0 || rank > 5) {
      ErrorLog("Invalid game rank\n");
      rank = 1;
    } else if (TaPressed(9)) {
      rank = rank == 0 ? 5 : rank - 1;
    } else {
      rank = rank == 5 ? 0 : rank + 1;
    }
    menu->rank = rank;
    TaPlay(1001);
    TaShowRank(menu);
    RUN_TRACE_EVENT("timeatk rank %d", rank);
  }
  if (TaPressed(166)) {
    int32_t mode = menu->mode;
    if (mode < 0 || mode > 2) {
      ErrorLog("Invalid game mode\n");
      mode = 0;
    } else {
      mode = mode == 2 ? 0 : mode + 1;
    }
    menu->mode = mode;
    TaPlay(1004);
    RUN_TRACE_EVENT("timeatk mode %d", mode);
    TaSetFlag(menu->context, kTaFlagModeCode, TaModeCode(mode));
    // The rank tabs slide in again with the list.
    if (CMenu9BaseNode* tabs = menu->tabWindow; tabs && tabs->state == kMenu9Open) {
      tabs->state = kMenu9Idle;
      tabs->Open();
    }
    menu->listFade = menu->listAlpha = 0.0f;
  }
  if (TaS().cancelPressed && TaS().cancelPressed()) {
    menu->closing = 1;
    TaPlay(1000);
  } else if (TaPressed(103)) {
    menu->result = 2;
    menu->closing = 1;
    menu->secondAction = 1;
    menu->chosenBoss = TaCursorBoss(menu);
  }
  TaRowRegions(menu);
}

// A picture name from the table stays inside its folder.
int32_t TaLoadPicture(const char* folder, const char* picture) {
  if (!picture[0]) return -1;
  if (std::strchr(picture, '/') || std::strchr(picture, '\\') || std::strstr(picture, "..")) {
    ErrorLog("timeatk: picture name refused (%.64s)\n", picture);
    return -1;
  }
  char file[512];
  if (SafeFormat(file, sizeof file, "%s/%s.itp", folder, picture) <= 0) return -1;
  return TaLoadTexture(file);
}

void TimeAttackLoadPictures(void* argument) {
  auto* menu = static_cast<TimeAttackMenu*>(argument);
  const TimeAttackRecord* record = TaRecordOf(menu, menu->loadingBoss);
  int32_t topic = -1, name = -1;
  if (record && TaS().loadTexture) {
    topic = TaLoadPicture("visual/topic/mons", TaText(menu, record->topicPicture));
    name = TaLoadPicture("visual/bossname", TaText(menu, record->namePicture));
  }
  menu->newTopicTex = topic;
  menu->newNameTex = name;
  menu->picturesLoaded.exchange(1, std::memory_order_acq_rel);
}

// Decoded party member codes of a mode (0 for none or a bad code).
int32_t TaDecodeParty(int32_t value, int32_t mode, int32_t codes[3]) {
  static constexpr int32_t kShift[3] = {0, 15, 25};
  const int32_t n = TaMembers(mode);
  for (int32_t k = 0; k < n; ++k) {
    int32_t code = static_cast<int32_t>((static_cast<uint32_t>(value) >> (kShift[mode] + 5 * k)) & 31u);
    if (code >= 11) {
      ErrorLog("Invalid chara\n");
      code = 0;
    }
    codes[k] = code;
  }
  return n;
}

uint32_t TaRgb(uint32_t argb) { return argb & 0xFFFFFFu; }

void TimeAttackDrawTime(int32_t ms, float x, float y, uint32_t argb, float alpha) {
  char text[24];
  TimeAttackFormatTime(ms, text, sizeof text);
  const int32_t sheet = GetHudSheets().system;
  float w = 0.0f, h = 0.0f;
  CanvasTextureSize(sheet, &w, &h);
  const float scale = w > 0.0f ? w / 512.0f : 1.0f;
  float pen = x;
  for (const char* c = text; *c; ++c, pen += 18.0f) {
    float u = -1.0f;
    if (*c >= '0' && *c <= '9') u = 160.0f + 32.0f * static_cast<float>(*c - '0');
    else if (*c == ':') u = 128.0f;
    else if (*c == '/') u = 96.0f;
    else if (*c == '-') u = 64.0f;
    else if (*c == ' ') u = 32.0f;
    else if (*c == ',') u = 480.0f;
    if (u < 0.0f) continue;
    CanvasSheetSprite(sheet, pen, y, pen + 32.0f, y + 32.0f, u * scale, 128.0f * scale, (u + 32.0f) * scale,
                      160.0f * scale, alpha, 0.0f, TaRgb(argb));
  }
}

void TaDrawText(const char* text, float x, float y, float size, float alpha, float xScale, uint32_t colour) {
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, alpha, xScale, colour, 0);
}

float TaSmooth(float v) { return EaseSmooth(v); }

void TimeAttackDrawRow(const ListMenuHeader* header, const ListMenuRow* row, int32_t cursor, float) {
  if (!header || !row || !row->item || header->id < 0 || header->id >= kListMenuSlots) return;
  TimeAttackMenu* menu = TaOwnerOf(header->id);
  if (!menu) return;
  const TimeAttackRecord* record = TaRecordOf(menu, row->item->key);
  if (!record) return;
  const float alpha = menu->listAlpha;
  const float x = static_cast<float>(row->x), y = static_cast<float>(row->y);
  const bool current = cursor != 0 || row->isCursorRow != 0;
  const uint32_t colour = current ? 0xFFFFFFFFu : kTaDimRow;
  const GameContext* c = menu->context;
  const uint32_t frame = c ? c->frameCounter : 0;
  if (current) {
    const int32_t window = GetHudSheets().window;
    const float glow = (std::sin(6.2831855f * static_cast<float>(std::fmod(frame / 30.0 * 0.5, 1.0))) + 1.0f) * 0.05f;
    Menu9WindowStyle style;
    Menu9GetWindowStyle(&style, kTaHighlightStyle);
    const float tint[4] = {style.colour[0], style.colour[1], style.colour[2], style.colour[3] * alpha};
    const float brighten[4] = {glow, glow, glow, 0.0f};
    Menu9Vertex frame[108];
    const int32_t n = Menu9BuildWindow(frame, &style, x - 8.0f, y, 896.0f, 40.0f, tint);
    Menu9DrawQuad(window, frame, n, sizeof frame, nullptr, brighten);
    const float bob = 16.0f * std::fabs(std::sin(menu->clock * 0.10472f));
    CanvasSprite(window, x - 88.0f + bob, y - 10.0f, x - 24.0f + bob, y + 54.0f, 0.4375f, 0.375f, 0.6875f, 0.5f,
                 alpha);
  }
  // The name, narrowed to its field.
  const bool unlocked = TimeAttackBossUnlocked(menu, record);
  const char* name = unlocked ? TaText(menu, record->name) : LiteralText(kTimeAttackLockedText);
  const float width = CanvasTextWidth(name, 40.0f);
  TaDrawText(name, x, y, 40.0f, alpha, width > 430.0f ? 430.0f / width : 1.0f, colour);
  // The best time; a new one blinks.
  const int32_t rank = std::clamp(menu->rank, 0, 5), mode = std::clamp(menu->mode, 0, 2);
  const int32_t flag = record->timeFlag[rank][mode];
  const uint32_t raw = TaValidFlag(flag) ? static_cast<uint32_t>(TaFlagValue(c, flag)) : 0u;
  const int32_t ms = TaValidFlag(flag) ? static_cast<int32_t>(raw & ~kTaNewBest) : 0;
  uint32_t timeColour = colour;
  if (raw & kTaNewBest) {
    const float step = c && c->scene && c->scene->gameStep > 1.0f ? c->scene->gameStep : 1.0f;
    const uint32_t t = static_cast<uint32_t>(static_cast<float>(frame) * step) & 31u;
    const float f = TaClamp01(std::sin(static_cast<float>(t) * 0.10134f));
    const uint32_t level = static_cast<uint32_t>(224.0f * (1.0f - f) + 128.0f * f);
    timeColour = 0xFF000000u | level << 16 | 0xFF00u | level;
    float glintX = x + 506.0f - 20.0f;
    if (ms >= 600000) glintX -= 22.0f;
    if (ms >= 6000000) glintX -= 22.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
    Menu9DrawCursorGlint(glintX, y + 4.0f, white);
  }
  TimeAttackDrawTime(ms, x + 506.0f, y + 4.0f, timeColour, alpha);
  // The party of the best time.
  const int32_t partyFlag = record->partyFlag[rank];
  if (!TaValidFlag(partyFlag) || ms <= 0) return;
  int32_t codes[3] = {};
  const int32_t n = TaDecodeParty(TaFlagValue(c, partyFlag), mode, codes);
  const float s = 195.0f / static_cast<float>(n + 1);
  for (int32_t k = 0; k < n; ++k) {
    if (codes[k] < 1 || codes[k] > 6) continue;
    const float left = x + 711.0f + s - 26.0f + static_cast<float>(k) * s;
    const float u = static_cast<float>(codes[k] - 1) * 64.0f;
    CanvasSheetSprite(menu->sheetTex, left, y - 6.0f, left + 52.0f, y + 46.0f, u, 1168.0f, u + 64.0f, 1232.0f, alpha);
  }
}

void TimeAttackDrawLamps(const TimeAttackMenu* menu, float x) {
  const float fade = menu->fade;
  // The plate, the mode icon 48 to its left and the header text.
  CanvasSheetSprite(menu->sheetTex, x, 51.0f, x + 192.0f, 179.0f, 384.0f, 128.0f, 576.0f, 256.0f, fade);
  const float icon = 256.0f + 128.0f * static_cast<float>(std::clamp(menu->mode, 0, 2));
  CanvasSheetSprite(menu->sheetTex, x - 176.0f, 51.0f, x - 48.0f, 179.0f, icon, 0.0f, icon + 128.0f, 128.0f, fade);
  char header[16];
  SafeFormat(header, sizeof header, "#%dP", 78);
  TaDrawText(header, x + 32.0f, 115.0f - 22.0f, 44.0f, fade, 1.0f, 0xFFFFFFFFu);
  // The members, the third first, each sliding in along its lamp.
  for (int32_t k = 2; k >= 0; --k) {
    const int32_t code = menu->party[k];
    const float lamp = menu->lamps[k];
    if (code < 1 || code > 6 || !(lamp > 0.0f)) continue;
    const float u = (code % 2 == 1) ? 112.0f : 624.0f;
    const float v = 456.0f + 144.0f * static_cast<float>((code - 1) / 2);
    const float left = x + 192.0f + 160.0f * static_cast<float>(k) + 64.0f * (1.0f - TaSmooth(lamp));
    CanvasSheetSprite(menu->sheetTex, left, 51.0f, left + 288.0f, 179.0f, u, v, u + 288.0f, v + 128.0f, fade * lamp);
  }
}

}  // namespace

TimeAttackServices DefaultTimeAttackServices() {
  TimeAttackServices s;
  s.sound = [](int32_t n) { PlaySE3D(n, 100); };
  s.pressed = [](int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; };
  s.cancelPressed = [] {
    const PadBindings* pad = GetGamePadBindings();
    if (pad && IsPadTriggered(*pad, 13, 1) == 1) return true;
    return CheckAction(GetActionBindings(), 101, kCheckPressed) != 0;
  };
  s.ask = [](GameScene* scene, const char* text) { return RunModalDialog(scene, text, 0, 1, 5, 0); };
  s.loadTexture = [](const char* path) {
    CTexMgr* textures = CurrentTexMgr();
    return textures && path ? textures->LoadTexFile(path, 0, 0) : -1;
  };
  s.queueJob = [](void (*job)(void*), void* argument) { return AsyncReadCall("timeatk", job, argument) >= 0; };
  return s;
}

int32_t TimeAttackOpenRank(const GameContext* context, int32_t rankFlag) {
  if (TaValidFlag(rankFlag)) {
    const int32_t v = TaFlagValue(context, rankFlag);
    if (v >= 0 && v <= 5) return v;
  }
  const int32_t difficulty = TaFlagValue(context, kTaFlagDifficulty);
  if (difficulty & 4) return 0;
  if (difficulty & 2) {
    if (TaFlagValue(context, kTaFlagHardA) == 0) return 3;
    return TaFlagValue(context, kTaFlagHardB) != 0 ? 5 : 4;
  }
  if (difficulty & 1) return 2;
  return 1;
}

bool TimeAttackBossUnlocked(const TimeAttackMenu* menu, const TimeAttackRecord* record) {
  if (!record) return false;
  if (record->noteId == 0) return true;
  GameScene* scene = TaSceneOf(menu);
  if (!scene || record->noteId < kTaNoteFirst || record->noteId > kTaNoteLast) return false;
  // The meeting counts reach types up to 0xFF; a note beyond them was never met.
  const int32_t type = record->noteId - 0x100000;
  const SceneServiceState& s = SceneServices(scene);
  return type < static_cast<int32_t>(sizeof s.meetCount) && s.meetCount[type] > 0;
}

void TimeAttackFormatTime(int32_t ms, char* out, int32_t size) {
  if (!out || size <= 0) return;
  if (ms <= 0) {
    SafeCopyString(out, " --:--:---", static_cast<size_t>(size));
    return;
  }
  SafeFormat(out, static_cast<size_t>(size), "%3d:%02d:%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
}

bool TimeAttackMenuOpen(TimeAttackMenu* menu, GameContext* context, TimeAttackTable* table, int32_t rankFlag,
                        int32_t modeFlag, int32_t bossFlag, int32_t resultFlag) {
  if (!menu || !context) return false;
  menu->context = context;
  menu->table = table;
  menu->rankFlag = TaValidFlag(rankFlag) ? rankFlag : 0;
  menu->modeFlag = TaValidFlag(modeFlag) ? modeFlag : 0;
  menu->bossFlag = TaValidFlag(bossFlag) ? bossFlag : 0;
  menu->resultFlag = TaValidFlag(resultFlag) ? resultFlag : 0;
  GameScene* scene = context->scene;
  if (scene) {
    FixPartyFormation(scene);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t member = scene->save.partyOrder.member[k];
      menu->party[k] = member >= 0 && member <= 5 ? member + 1 : 0;
    }
  }
  menu->backTex = TaLoadTexture("system/ta_back.itp");
  menu->sheetTex = TaLoadTexture("system/timeatk.itp");
  menu->fade = menu->clock = menu->listFade = menu->listAlpha = 0.0f;
  std::fill(menu->lamps, menu->lamps + 3, 0.0f);
  menu->achievementDelay = 15.0f;
  if (CMenu9BaseNode* root = TaLayerRoot(1)) {
    if (auto* anchor = TaHold(&menu->anchor, new (std::nothrow) CMenu9ObjBase())) {
      anchor->classId = kTaAnchorClass;
      anchor->SetName("TimeAtkAnchor");
      Menu9AppendChild(root, anchor);
    }
  }
  menu->rank = TimeAttackOpenRank(context, menu->rankFlag);
  const int32_t mode = TaValidFlag(menu->modeFlag) ? TaFlagValue(context, menu->modeFlag) : -1;
  menu->mode = mode >= 0 && mode <= 2 ? mode : 0;
  TimeAttackLamps(menu, 5.0f);
  // The list: the records with a best-time flag of rank 1, mode 0, in table order.
  for (int32_t i = 0; i < kListMenuSlots; ++i) {
    ListMenu* l = ListMenuAt(i);
    if (l && l->id < 0) {
      ListMenuReset(i, true);
      l->id = i;
      menu->listSlot = i;
      TaOwnerOf(i) = menu;
      break;
    }
  }
  const int32_t count = table && table->records ? table->count : 0;
  menu->rows = count > 0 ? static_cast<ListMenuItem*>(MemAlloc(static_cast<size_t>(count) * sizeof(ListMenuItem)))
                         : nullptr;
  menu->rowCount = 0;
  for (int32_t i = 0; menu->rows && i < count; ++i) {
    const TimeAttackRecord& r = table->records[i];
    if (!TaValidFlag(r.timeFlag[1][0]) || TaRecordOf(menu, r.id) != &r) continue;
    menu->rows[menu->rowCount++] = ListMenuItem{r.id, i, nullptr};
  }
  if (menu->rowCount == 0) {
    ErrorLog("No timeattack data!!\n");
    if (menu->listSlot >= 0) {
      TaOwnerOf(menu->listSlot) = nullptr;
      ListMenuRelease(menu->listSlot);
      menu->listSlot = -1;
    }
    return false;
  }
  if (menu->listSlot >= 0) {
    ListMenu* l = ListMenuAt(menu->listSlot);
    l->rowCallback = TimeAttackDrawRow;
    l->eventCallback = TimeAttackDecide;
    l->acceptInput = 1;
    // A decide press chooses at once.
    l->armBits = 0;
    l->x = static_cast<int32_t>(kTaListX);
    l->y = static_cast<int32_t>(kTaListY);
    l->w = 896;
    l->h = 620;
    l->scale[0] = l->scale[1] = 0.75f;
    l->frameKind = 4;
    l->inputSource = context->inputMask;
    ListMenuSetItems(menu->listSlot, menu->rows, menu->rowCount, 52, 64);
  }
  const int32_t boss = TaValidFlag(menu->bossFlag) ? TaFlagValue(context, menu->bossFlag) : -1;
  TimeAttackSelectListRow(menu, boss >= 0 && boss < kTimeAttackIds ? boss : 0);
  TaSetFlag(context, kTaFlagModeCode, TaModeCode(menu->mode));
  CheckedFormat(menu->guideText, sizeof menu->guideText, LiteralText(kTimeAttackGuideText), {11, 78, 9, 8});
  TimeAttackBuildCaption(menu);
  TaBuildBands(menu);
  TimeAttackBuildTabs(menu);
  TaCrossFade(menu);
  menu->opened = 1;
  RUN_TRACE_EVENT("timeatk open %d rank %d mode %d", menu->rowCount, menu->rank, menu->mode);
  return true;
}

void TimeAttackSelectListRow(TimeAttackMenu* menu, int32_t id) {
  const int32_t slot = menu->listSlot;
  if (slot < 0) {
    TimeAttackSelectBoss(menu, id);
    return;
  }
  ListMenuHide(slot);
  ListMenuOpen(slot, true);
  if (id != 0) ListMenuSetCursor(slot, id, 0);
  const ListMenu* l = ListMenuAt(slot);
  menu->currentRow = l ? l->cursor : 0;
  TimeAttackSelectBoss(menu, TaCursorBoss(menu));
}

void TimeAttackSelectBoss(TimeAttackMenu* menu, int32_t id) {
  GameScene* scene = TaSceneOf(menu);
  if (id >= 0 && scene && scene->screenMode == 4) return;
  const TimeAttackRecord* record = TaRecordOf(menu, id);
  menu->wantedBoss = record && TimeAttackBossUnlocked(menu, record) ? id : -1;
  menu->pictureFade = 0.0f;
}

bool TimeAttackPictureStep(TimeAttackMenu* menu, float step) {
  if (menu->loaderState == 0) {
    if (menu->wantedBoss != menu->shownBoss) {
      menu->loadingBoss = menu->wantedBoss;
      menu->picturesLoaded.store(0, std::memory_order_relaxed);
      if (menu->wantedBoss < 0) {
        menu->newTopicTex = menu->newNameTex = -1;
        menu->picturesLoaded.store(1, std::memory_order_relaxed);
        menu->loaderState = 1;
      } else if (TaS().queueJob && TaS().queueJob(TimeAttackLoadPictures, menu)) {
        menu->loaderState = 1;
      }
      return true;
    }
    menu->pictureFade = std::min(1.0f, menu->pictureFade + 0.2f * step);
    return false;
  }
  if (menu->picturesLoaded.load(std::memory_order_acquire) == 0) return true;
  TaRelease(menu, &menu->topicTex);
  TaRelease(menu, &menu->nameTex);
  menu->topicTex = menu->newTopicTex;
  menu->nameTex = menu->newNameTex;
  menu->newTopicTex = menu->newNameTex = -1;
  menu->shownBoss = menu->loadingBoss;
  menu->loaderState = 0;
  return false;
}

void TimeAttackLamps(TimeAttackMenu* menu, float step) {
  const float d = 0.2f * step;
  const int32_t mode = menu->mode;
  menu->lamps[0] = TaClamp01(menu->lamps[0] + d);
  menu->lamps[1] = TaClamp01(menu->lamps[1] + (mode == 2 ? -d : d));
  menu->lamps[2] = TaClamp01(menu->lamps[2] + (mode == 0 ? d : -d));
}

void TimeAttackDecide(const ListMenuEvent* event) {
  if (!event || event->id < 0 || event->id >= kListMenuSlots) return;
  TimeAttackMenu* menu = TaOwnerOf(event->id);
  if (!menu || !event->item) return;
  const int32_t id = event->item->key;
  if (event->kind == kListCursorMoved) {
    TaPlay(1001);
    const ListMenu* l = ListMenuAt(event->id);
    menu->currentRow = l ? l->cursor : menu->currentRow;
    TimeAttackSelectBoss(menu, id);
    RUN_TRACE_EVENT("timeatk boss %d", id);
    return;
  }
  if (event->kind != kListDecided && event->kind != kListTouchChosen) return;
  if (menu->started || menu->closing || menu->dialogOpen) return;
  ListMenuSetCursor(event->id, id, 0);
  const TimeAttackRecord* record = TaRecordOf(menu, id);
  if (record && TimeAttackBossUnlocked(menu, record)) {
    TaPlay(999);
    TaAsk(menu, record);
  } else {
    TaPlay(1005);
  }
}

void TimeAttackAchievements(TimeAttackMenu* menu) {
  GameContext* c = menu->context;
  if (!c || TaFlagValue(c, kTaFlagAchievementCheck) == 0) return;
  auto give = [c](int32_t n) {
    if (c->unlocked[n] || c->unlockBlocked) return;
    unlockAchievementID(GetPlatformInterface(), n);
    c->unlocked[n] = 1;
  };
  give(kTaAchievementRun);
  if (TaFlagValue(c, kTaFlagAchievementBlock) == 0) give(kTaAchievementRunAlone);
  c->gameFlags[kTaFlagAchievementCheck] = 0;
}

int32_t TimeAttackMenuUpdate(TimeAttackMenu* menu, float step) {
  GameScene* scene = menu ? TaSceneOf(menu) : nullptr;
  if (!scene) return 1;
  int32_t& state = scene->screenMode;
  if (state == 1) {
    menu->fade += 0.2f * step;
    if (menu->fade >= 1.0f) {
      menu->fade = 1.0f;
      state = 2;
    }
  } else if (state == 4) {
    menu->fade -= 0.2f * step;
    if (menu->fade <= 0.0f) {
      menu->fade = 0.0f;
      ++menu->closeCounter;
    }
  }
  if (state > 0) {
    menu->clock += step;
    while (menu->clock > kTaClockLimit) menu->clock -= 1296000.0f;
  }
  menu->listFade = TaClamp01(menu->listFade + step / 6.0f);
  menu->listAlpha = menu->listFade * menu->fade;
  TimeAttackLamps(menu, step);
  if (Menu9System* system = Menu9Current()) {
    Menu9UpdateLayer(system, 0, step);
    Menu9UpdateLayer(system, 1, step);
  }
  if (menu->achievementDelay > 0.0f) {
    menu->achievementDelay -= step;
    if (menu->achievementDelay <= 0.0f) TimeAttackAchievements(menu);
  }
  const bool busy = TimeAttackPictureStep(menu, step);
  if (state == 4 && menu->fade <= 0.0f && menu->closeCounter > 1 && !busy) {
    ClickRegionDeactivateAll(false);
    return 1;
  }
  if ((state == 1 || state == 2) && !menu->started && !menu->closing && !menu->dialogOpen) TaInput(menu);
  if (menu->started || menu->closing) {
    state = 4;
    if (menu->achievementDelay > 0.0f) {
      menu->achievementDelay = 0.0f;
      TimeAttackAchievements(menu);
    }
    TaCloseNode(menu->tabWindow);
    TaCloseNode(menu->bands[0]);
    TaCloseNode(menu->bands[1]);
    TaCloseNode(menu->caption);
  }
  return 0;
}

void TimeAttackMenuClose(TimeAttackMenu* menu) {
  if (!menu) return;
  TaDrop(&menu->anchor);
  // The tabs sit in layer 1, the bands and the caption in layer 0: the menu owns both layers.
  if (Menu9System* system = Menu9Current()) {
    for (int32_t layer : {1, 0}) {
      if (CMenu9BaseNode* root = system->layers[layer]) root->KillTree(false, 0);
      Menu9SweepLayers(system, layer, true);
    }
  }
  ClickRegionRemoveGroup(kTimeAttackClickGroup);
  TaRelease(menu, &menu->backTex);
  TaRelease(menu, &menu->sheetTex);
  menu->wantedBoss = -1;
  menu->pictureFade = 0.0f;
  // The reader thread writes into this record until it marks the load done.
  while (menu->loaderState == 1 && menu->picturesLoaded.load(std::memory_order_acquire) == 0) hal::SleepMs(1);
  if (menu->loaderState == 1) {
    TaRelease(menu, &menu->newTopicTex);
    TaRelease(menu, &menu->newNameTex);
    menu->loaderState = 0;
  }
  TaRelease(menu, &menu->topicTex);
  TaRelease(menu, &menu->nameTex);
  GameContext* c = menu->context;
  if (menu->opened && c) {
    TaSetFlag(c, menu->rankFlag, menu->rank);
    TaSetFlag(c, menu->modeFlag, menu->mode);
    TaSetFlag(c, menu->bossFlag, menu->started || menu->secondAction ? menu->chosenBoss : -1);
    TaSetFlag(c, menu->resultFlag, menu->result);
    GameScene* scene = c->scene;
    // Only a run that starts takes the chosen party size; a cancel leaves the party as it was.
    if (scene && menu->result == 1) {
      const int32_t n = TaMembers(std::clamp(menu->mode, 0, 2));
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t code = menu->party[k];
        scene->save.partyOrder.member[k] = k < n && code >= 1 && code <= 6 ? code - 1 : -1;
      }
    }
    // The run the start command sets up: the chosen rank, party size and boss.
    if ((menu->started || menu->secondAction) && menu->table) {
      TimeAttackRun& run = menu->table->run;
      run.rank = menu->rank;
      run.mode = menu->mode;
      run.stage = menu->chosenBoss;
    }
    if (menu->result == 1 && menu->table && menu->table->records) {
      for (int32_t i = 0; i < menu->table->count; ++i)
        for (const auto& byRank : menu->table->records[i].timeFlag)
          for (int32_t flag : byRank)
            if (TaValidFlag(flag)) c->gameFlags[flag] = static_cast<int32_t>(static_cast<uint32_t>(c->gameFlags[flag]) & ~kTaNewBest);
    }
  }
  if (menu->listSlot >= 0) {
    if (TaOwnerOf(menu->listSlot) == menu) {
      TaOwnerOf(menu->listSlot) = nullptr;
      ListMenuRelease(menu->listSlot);
    }
    menu->listSlot = -1;
  }
  MemFree(menu->rows);
  menu->rows = nullptr;
  menu->rowCount = 0;
  if (menu->opened) {
    TaCrossFade(menu);
    RUN_TRACE_EVENT("timeatk close %d boss %d", menu->result, menu->started || menu->secondAction ? menu->chosenBoss : -1);
  }
  menu->opened = 0;
}

void TimeAttackMenuDraw(TimeAttackMenu* menu) {
  if (!menu) return;
  const float fade = menu->fade;
  CanvasSprite(menu->backTex, 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 0.9375f, 0.52734f, fade);
  if (menu->loaderState == 0) {
    const float a = fade * menu->pictureFade;
    if (menu->topicTex >= 0) CanvasSprite(menu->topicTex, 1248.0f, 240.0f, 1760.0f, 752.0f, 0, 0, 1, 1, a);
    if (menu->nameTex >= 0) CanvasSprite(menu->nameTex, 1216.0f, 750.0f, 1792.0f, 1038.0f, 0, 0, 1, 1, a);
  }
  if (Menu9System* system = Menu9Current()) {
    Menu9DrawLayer(system, 0, fade);
    Menu9DrawLayer(system, 1, menu->listAlpha);
  }
  const float slide = -240.0f * (1.0f - TaSmooth(menu->listAlpha));
  ListMenu* l = menu->listSlot >= 0 ? ListMenuAt(menu->listSlot) : nullptr;
  if (l) {
    l->x = static_cast<int32_t>(kTaListX + slide);
    ListMenuDraw(-1);
    l->x = static_cast<int32_t>(kTaListX);
    if (static_cast<float>(menu->rowCount) > kTaVisibleRows) {
      const float rows = static_cast<float>(menu->rowCount);
      const float first = l->scroll;  // in rows
      DrawScrollBar(1110.0f + slide, 314.0f, 620.0f, menu->listAlpha, TaClamp01(first / rows),
                    TaClamp01((first + kTaVisibleRows) / rows));
    }
  }
  TimeAttackDrawLamps(menu, 1860.0f - (900.0f + 300.0f * TaSmooth(fade)));
  TaDrawText(menu->guideText, 128.0f * TaSmooth(fade) - 24.0f, 992.0f, 32.0f, fade, 1.0f, 0xFFFFFFFFu);
}

// ---- The running game -------------------------------------------------------------------------

void InstallTimeAttackMenu() {
  MenuCommandHooks& commands = GetMenuCommandHooks();
  commands.newTimeAttackMenu = [](GameScene*) -> void* { return new (std::nothrow) TimeAttackMenu(); };
  commands.startTimeAttackMenu = [](void* menu, GameContext* context, int32_t rankFlag, int32_t modeFlag,
                                    int32_t bossFlag, int32_t resultFlag) {
    return menu && context &&
           TimeAttackMenuOpen(static_cast<TimeAttackMenu*>(menu), context, context->timeAttack.get(), rankFlag,
                              modeFlag, bossFlag, resultFlag);
  };
  GetSceneTickHooks().menuSteps[13] = [](GameScene* scene, int32_t, int32_t, float step) {
    if (!scene || scene->menuType != 13 || !scene->menuHandle) return true;
    return TimeAttackMenuUpdate(static_cast<TimeAttackMenu*>(scene->menuHandle), step) == 1;
  };
  GetSceneHooks().releaseMenus[13] = [](GameScene*, int32_t, void* handle) {
    auto* menu = static_cast<TimeAttackMenu*>(handle);
    TimeAttackMenuClose(menu);
    delete menu;
  };
  GetFrontEndArea().timeAttackPass = [](GameScene* scene) {
    if (scene && scene->menuType == 13 && scene->menuHandle)
      TimeAttackMenuDraw(static_cast<TimeAttackMenu*>(scene->menuHandle));
  };
}
