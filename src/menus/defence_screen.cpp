#include "menus/defence_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "camp/camp_panels.h"
#include "camp/camp_root.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_achievements.h"
#include "game/screen_fade.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/run_trace.h"
#include "menu9/async_textures.h"
#include "menu9/dialogs.h"
#include "menu9/material_list.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_install.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/plain_obj.h"
#include "menu9/shop_tables.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "menus/side_menus.h"
#include "party/party_items.h"
#include "platform/click_regions.h"
#include "table/item_table.h"

namespace {

constexpr float kDsLabelTint[3] = {0.894f, 0.882f, 0.722f};
constexpr float kDsNextColour[4] = {1.0f, 0.69f, 0.0f, 1.0f};
constexpr float kDsEmptyTint = 0.6f;
constexpr const char* kDsListWindowName = "KessDefListWnd";
constexpr const char* kDsInfoWindowName = "KessDefJnfotWnd";
constexpr const char* kDsResultName = "KessDefResWnd";
constexpr const char* kDsPopupName = "KessDefPopupWnd";
constexpr int32_t kDsLineBytes = 128;

const char* DsText(int32_t n) {
  const char* t = LiteralText(n);
  return t ? t : "";
}

const ItemEntry* DsValidItem(const DefenceItemRecord* r) {
  if (!r) return nullptr;
  const ItemEntry* e = Menu9ItemRecord(r->item);
  return e && e->type != 0 ? e : nullptr;
}

void DsTinted(float out[4], const float node[4], const float* tint, float alpha) {
  for (int32_t i = 0; i < 3; ++i) out[i] = node[i] * (tint ? tint[i] : 1.0f);
  out[3] = alpha;
}

// A text drawn with its bottom at y that moves x on by its width.
void DsRun(float* x, float y, const char* text, const float* colour, float size = 28.0f) {
  if (!text || !text[0]) return;
  Menu9TextCue cue;
  cue.x = *x;
  cue.y = y;
  cue.width = 1024.0f;
  cue.text = text;
  cue.fontSize = size;
  cue.raiseBySize = 1;
  cue.advance = 1;
  std::memcpy(cue.colour, colour, sizeof cue.colour);
  Menu9DrawTextCue(&cue);
  *x = cue.x;
}

// A mark text repeated, cut to what the line buffer holds.
std::string DsRepeat(const char* mark, int32_t times) {
  std::string out;
  const size_t unit = mark ? std::strlen(mark) : 0;
  for (int32_t i = 0; unit > 0 && i < times && out.size() + unit <= kDsLineBytes - 1; ++i) out += mark;
  return out;
}

void DsMarkLine(float x, float y, const DefenceLineColours& c, int32_t count, int32_t nextCount, bool withNext,
              int32_t total) {
  char number[32];
  std::snprintf(number, sizeof number, "%d", count);
  float at = x;
  DsRun(&at, y, number, c.current);
  if (withNext && nextCount != count) {
    char text[kDsLineBytes];
    std::snprintf(text, sizeof text, "%s%d", DsText(1270), nextCount);
    DsRun(&at, y, text, c.next);
  }
  at = x + 80.0f;
  const char* mark = DsText(1271);
  DsRun(&at, y, DsRepeat(mark, count).c_str(), c.current);
  int32_t shown = count;
  if (withNext && nextCount > count) {
    DsRun(&at, y, DsRepeat(mark, nextCount - count).c_str(), c.next);
    shown = nextCount;
  }
  DsRun(&at, y, DsRepeat(DsText(1272), total - shown).c_str(), c.empty);
}

int32_t DsMarkCount(const DefenceItemRecord* r) {
  if (!r || r->level < r->minimum) return 0;
  return std::max(r->isKind1 ? r->level : r->markCount, 0);
}

bool DsAnyBonus(const DefenceItemRecord* r) {
  for (int32_t b = 0; r && b < kDefenceBonuses; ++b)
    if (r->bonuses[b] >= 1) return true;
  return false;
}

// Bonus names that pass the test, joined by the separator, after an optional prefix.
std::string DsNames(const DefenceItemRecord* r, const DefenceItemRecord* n, bool (*keep)(int32_t, int32_t),
                  const char* prefix) {
  std::string out;
  bool any = false;
  for (int32_t b = 0; b < kDefenceBonuses; ++b) {
    if (!keep(r->bonuses[b], n ? n->bonuses[b] : 0)) continue;
    if (!any && prefix) {
      out += " ";
      out += prefix;
    }
    if (any) out += DsText(1274);
    const char* name = DefenceBonusName(b);
    out += name ? name : "";
    any = true;
  }
  if (!any) return {};
  if (out.size() > kDsLineBytes - 1) out.resize(kDsLineBytes - 1);
  return out;
}

}  // namespace

// ---- The status lines --------------------------------------------------------------------------

const char* DefenceBonusName(int32_t bonus) { return bonus >= 0 && bonus < kDefenceBonuses ? LiteralText(1277 + bonus) : nullptr; }

void DrawDefenceItemPips(float x, float y, const DefenceLineColours& c, const DefenceItemRecord* record,
                         const DefenceItemRecord* next) {
  if (!record) return;
  DsMarkLine(x, y, c, DsMarkCount(record), DsMarkCount(next), next != nullptr, std::max(record->markCount, 0));
}

void DrawDefenceItemLevelPips(float x, float y, const DefenceLineColours& c, const DefenceItemRecord* record,
                              const DefenceItemRecord* next) {
  if (!record) return;
  const int32_t count = std::max(record->level - record->minimum + 1, 0);
  const int32_t nextCount = next ? next->level - record->minimum + 1 : 0;
  DsMarkLine(x, y, c, count, nextCount, next != nullptr, record->maximum - record->minimum + 1);
}

void DrawDefenceItemBonuses(float x, float y, const DefenceLineColours& c, const DefenceItemRecord* record,
                            const DefenceItemRecord* next) {
  if (!record) return;
  const std::string held = DsNames(record, nullptr, [](int32_t v, int32_t) { return v >= 1; }, nullptr);
  std::string gained, lost;
  if (next) {
    const bool has = DsAnyBonus(record);
    gained = DsNames(record, next, [](int32_t v, int32_t n) { return v < 1 && n >= 1; }, has ? DsText(1275) : nullptr);
    lost = DsNames(record, next, [](int32_t v, int32_t n) { return v >= 1 && n < 1; }, has ? DsText(1276) : nullptr);
  }
  float at = x;
  if (!held.empty()) DsRun(&at, y, held.c_str(), c.current);
  else if (gained.empty()) DsRun(&at, y, DsText(1284), c.current);
  if (!gained.empty()) DsRun(&at, y, gained.c_str(), c.next);
  if (!lost.empty()) DsRun(&at, y, lost.c_str(), c.empty);
}

void DefenceLevelText(char* out, size_t size, const DefenceItemRecord& r) {
  if (r.level < 0) {
    Menu9CopyText(out, size, DsText(1266));
  } else if (r.level < r.maximum) {
    // The literal text is data: it takes the ordinal only when it asks for one number. Drawn
    // every frame, so a text that does not is shown as it stands without a log line each time.
    const char* format = DsText(1268);
    if (FormatTakes(format, {r.level - r.minimum + 1})) CheckedFormat(out, size, format, {r.level - r.minimum + 1});
    else Menu9CopyText(out, size, format);
  } else {
    Menu9CopyText(out, size, DsText(1267));
  }
}

// ---- The item list -------------------------------------------------------------------------------

CMenu9KessDefenceItemListObj::CMenu9KessDefenceItemListObj() {
  classId = kDefenceClassList;
  SetName("KessDefenceItemListObj");
  JumpSize(560.0f, 248.0f);
  margins[1] = margins[3] = 24.0f;
  margins[0] = margins[2] = 48.0f;
}


void CMenu9KessDefenceItemListObj::FillRows(const DefenceItemTable& table) {
  rowCount = 0;
  for (int32_t p = 0; p < kDefenceKinds; ++p)
    if (const DefenceItemRecord* r = DefenceCurrentRecord(table, p)) rows[rowCount++] = r;
  JumpSize(560.0f, static_cast<float>(rowCount) * 40.0f + 48.0f);
}

const DefenceItemRecord* CMenu9KessDefenceItemListObj::RecordOfRow(int32_t row) const {
  return row >= 0 && row < rowCount && row < kDefenceKinds ? rows[row] : nullptr;
}

void CMenu9KessDefenceItemListObj::DrawRow(const Menu9RowParams& row) {
  const DefenceItemRecord* r = RecordOfRow(row.row);
  if (!r || !(row.colour[3] > 0.0f)) return;
  char level[kDsLineBytes];
  DefenceLevelText(level, sizeof level, *r);
  Menu9TextCue cue;
  cue.x = row.x + 8.0f;
  cue.y = row.y + 40.0f;
  cue.width = cue.maxWidth = 88.0f;
  cue.text = level;
  cue.fontSize = 38.0f;
  cue.xScale = 0.9f;
  cue.raiseBySize = 1;
  const bool top = r->level >= r->maximum;
  if (top) {
    DsTinted(cue.colour, kDsNextColour, nullptr, row.colour[3]);
    cue.fontOption = 5.0f;
  } else {
    std::memcpy(cue.colour, row.colour, sizeof cue.colour);
  }
  if (level[0]) Menu9DrawTextCue(&cue);
  const ItemEntry* e = DsValidItem(r);
  if (!e || !e->name) return;
  Menu9TextCue name;
  name.x = row.x + 100.0f;
  name.y = row.y + 40.0f;
  name.width = name.maxWidth = rowWidth - 100.0f;
  name.text = e->name;
  name.fontSize = 36.0f;
  name.raiseBySize = 1;
  std::memcpy(name.colour, row.colour, sizeof name.colour);
  Menu9DrawTextCue(&name);
}

// ---- The information panel ---------------------------------------------------------------------

CMenu9KessDefenceItemInfoObj::CMenu9KessDefenceItemInfoObj() {
  classId = kDefenceClassInfo;
  SetName("KessDefenceItemInfoObj");
  Menu9HoldSheet(&sheetTexture, kMenu9UiWinSheet);
}

CMenu9KessDefenceItemInfoObj::~CMenu9KessDefenceItemInfoObj() { Menu9DropSlot(&sheetTexture); }

void CMenu9KessDefenceItemInfoObj::BuildView() {
  KillAllOfClass(kDefenceClassView);
  view = nullptr;
  auto* v = new (std::nothrow) CMenu9KessDefenceItem3DObj();
  if (!v) return;
  v->JumpPos(0.0f, 12.0f);
  v->anchorX = 2;
  v->anchorY = 0;
  v->JumpSize(1024.0f, 580.0f);
  v->slideKind = v->zoomKind = v->fadeMode = 0;
  // It stays visible while the info window fades out around it.
  v->colourFollow = 0;
  v->priority = 1;
  Menu9AppendChild(this, v);
  view = v;
}

bool CMenu9KessDefenceItemInfoObj::Open() {
  if (state != kMenu9Idle) return false;
  if (!CMenu9ObjBase::Open()) return false;
  SetTimer(0.0f);
  BuildView();
  if (view) {
    view->listener = pendingListener;
    view->SetRecord(record, 0.0f);
  }
  KillAllOfClass(kMenu9ClassMaterialList);
  materials = nullptr;
  if (auto* list = new (std::nothrow) CMenu9MaterialListObj()) {
    list->JumpPos(0.0f, 644.0f);
    list->anchorX = 2;
    list->anchorY = 0;
    list->JumpSize(448.0f, 160.0f);
    list->slideKind = list->zoomKind = list->fadeMode = 0;
    list->priority = priority;
    Menu9AppendChild(this, list);
    materials = list;
  }
  FillMaterials(record);
  return true;
}

bool CMenu9KessDefenceItemInfoObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  SetTimer(0.0f);
  if (mode == kMenu9CloseDelete) {
    materials = nullptr;
    view = nullptr;
  }
  return true;
}

void CMenu9KessDefenceItemInfoObj::FillMaterials(const DefenceItemRecord* shown) {
  if (!materials) return;
  materials->Clear();
  if (shown && shown->recipe) materials->AddRecipe(shown->recipe, true, -1);
}

void CMenu9KessDefenceItemInfoObj::Show(const DefenceItemRecord* shown, const DefenceItemRecord* following,
                                        float delay) {
  record = shown;
  nextRank = following;
  FillMaterials(shown);
  if (view) view->SetRecord(shown, delay);
}

void CMenu9KessDefenceItemInfoObj::SetPopMode(int32_t mode) {
  if (view) {
    if (mode == 1) {
      const float restX = view->x, restY = view->y;
      view->SetScreenPos((1920.0f - view->finalWidth) / 2.0f, (1080.0f - view->finalHeight) / 2.0f - 74.0f, false);
      const float targetX = view->x, targetY = view->y;
      view->JumpPos(restX, restY);
      view->SetPos(targetX, targetY, false, 3, false, 6.0f);
      view->SetZoomTarget(1.0f);
    } else if (mode == 0) {
      view->SetPos(0.0f, 12.0f, false, 3, false, 6.0f);
      view->SetZoomTarget(0.0f);
    }
  }
  popMode = mode;
}

void CMenu9KessDefenceItemInfoObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  float node[4], label[4], empty[4];
  DsTinted(node, finalColour, nullptr, a);
  DsTinted(label, finalColour, kDsLabelTint, a);
  const float grey[3] = {kDsEmptyTint, kDsEmptyTint, kDsEmptyTint};
  DsTinted(empty, finalColour, grey, a);
  const float ox = absX + margins[0], oy = absY + margins[1];
  const float contentWidth = finalWidth - margins[0] - margins[2];
  Menu9Vertex v[18 * 5];
  int32_t n = 0;
  for (float y : {492.0f, 528.0f, 564.0f}) n += Menu9BuildDivider(v + n, ox + 72.0f, oy + y, 504.0f, node);
  n += Menu9BuildHeadingBand(v + n, ox, oy + 32.0f, contentWidth, node);
  n += Menu9BuildHeadingBand(v + n, ox, oy + 596.0f, contentWidth, node);
  Menu9DrawQuad(sheetTexture, v, n, sizeof v, nullptr, nullptr);
  const ItemEntry* e = DsValidItem(record);
  if (!e) return;
  Menu9TextCue title;
  title.x = ox;
  title.y = oy + 40.0f;
  title.width = title.maxWidth = contentWidth;
  title.text = e->name;
  title.fontSize = 40.0f;
  title.alignment = 1;
  title.raiseBySize = 1;
  std::memcpy(title.colour, label, sizeof label);
  if (e->name && e->name[0]) Menu9DrawTextCue(&title);
  Menu9TextCue body;
  body.x = ox + 20.0f;
  body.y = oy + 60.0f;
  body.width = contentWidth - 40.0f;
  body.text = e->text2;
  body.fontSize = 28.0f;
  body.alignment = 1;
  body.widthAsLimit = 1;
  std::memcpy(body.colour, node, sizeof node);
  if (e->text2 && e->text2[0]) Menu9DrawTextCue(&body);
  DefenceLineColours colours{};
  std::memcpy(colours.current, node, sizeof node);
  std::memcpy(colours.empty, empty, sizeof empty);
  DsTinted(colours.next, kDsNextColour, nullptr, a);
  const int32_t labels[3] = {1346, 1269, 1273};
  const float bottoms[3] = {523.0f, 559.0f, 595.0f};
  for (int32_t i = 0; i < 3; ++i) {
    float at = ox + 90.0f;
    DsRun(&at, oy + bottoms[i], DsText(labels[i]), label);
  }
  DrawDefenceItemPips(ox + 224.0f, oy + bottoms[0], colours, record, nextRank);
  DrawDefenceItemLevelPips(ox + 224.0f, oy + bottoms[1], colours, record, nextRank);
  DrawDefenceItemBonuses(ox + 224.0f, oy + bottoms[2], colours, record, nextRank);
}

// ---- The rank-up status panel ------------------------------------------------------------------

CMenu9KessDefenceItemRankupStatusObj::CMenu9KessDefenceItemRankupStatusObj() {
  classId = kDefenceClassStatus;
  SetName("KessDefenceItemRankupStatusObj");
  Menu9HoldSheet(&sheetTexture, kMenu9UiWinSheet);
}

CMenu9KessDefenceItemRankupStatusObj::~CMenu9KessDefenceItemRankupStatusObj() { Menu9DropSlot(&sheetTexture); }

void CMenu9KessDefenceItemRankupStatusObj::OnUpdate(float dt) { Menu9TweenStep(&pulse, dt); }

void CMenu9KessDefenceItemRankupStatusObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  float node[4], label[4];
  DsTinted(node, finalColour, nullptr, a);
  DsTinted(label, finalColour, kDsLabelTint, a);
  Menu9Vertex v[18 * 3];
  int32_t n = 0;
  for (float dy : {-36.0f, 0.0f, 36.0f}) n += Menu9BuildDivider(v + n, absX, absY + dy, finalWidth, node);
  Menu9DrawQuad(sheetTexture, v, n, sizeof v, nullptr, nullptr);
  const float t = pulse.current;
  const float pulseTint[3] = {1.0f, 0.69f + 0.285f * t, 0.75f * t};
  DefenceLineColours colours{};
  DsTinted(colours.current, finalColour, pulseTint, a);
  const float grey[3] = {kDsEmptyTint, kDsEmptyTint, kDsEmptyTint};
  DsTinted(colours.empty, finalColour, grey, a);
  std::memcpy(colours.next, colours.current, sizeof colours.next);
  const int32_t labels[3] = {1346, 1269, 1273};
  const float bottoms[3] = {absY - 5.0f, absY + 31.0f, absY + 67.0f};
  for (int32_t i = 0; i < 3; ++i) {
    float at = absX + 24.0f;
    DsRun(&at, bottoms[i], DsText(labels[i]), label);
  }
  DrawDefenceItemPips(absX + 160.0f, bottoms[0], colours, record, nullptr);
  DrawDefenceItemLevelPips(absX + 160.0f, bottoms[1], colours, record, nullptr);
  DefenceLineColours bonus = colours;
  if (!DsAnyBonus(record)) std::memcpy(bonus.current, node, sizeof node);
  DrawDefenceItemBonuses(absX + 160.0f, bottoms[2], bonus, record, nullptr);
}

// ---- The root ----------------------------------------------------------------------------------

CMenu9KessDefenceRootNull::CMenu9KessDefenceRootNull() {
  classId = kMenu9ClassDefence;
  SetName("KessDefenceRootNull");
}

CMenu9KessDefenceRootNull::~CMenu9KessDefenceRootNull() {
  ClickRegionRemoveGroup(kDefenceClickGroup);
  Menu9FlushAsyncTextures(&GetMenu9Area().asyncTextures, false);
  FreeDefenceItemTable(&table);
  ScreenCrossFade(4);
}

bool CMenu9KessDefenceRootNull::Open() {
  if (!CMenu9ScreenRootNullBase::Open()) return false;
  OpenFrame("KessDefTopLines");
  if (CMenu9CampMainCaptionObj* c = SideMenuBuildCaption(this, DsText(1259), 1000)) {
    const float icon[4] = {1920.0f, 704.0f, 1984.0f, 768.0f};
    std::memcpy(c->customIcon, icon, sizeof icon);
    c->customSheet[0] = c->customSheet[1] = 2048.0f;
    caption = c;
  }
  BuildItemList(false, keptCursor);
  BuildItemInfo();
  if (SideMenuFlag(765) == 0) SideMenuVoice(102);
  return true;
}

void CMenu9KessDefenceRootNull::BuildItemList(bool openNow, int32_t keptRow) {
  KillAllOfClass(kDefenceClassList);
  itemList = nullptr;
  auto* list = new (std::nothrow) CMenu9KessDefenceItemListObj();
  if (list) list->FillRows(table);
  if (BuildListWindow(kDsListWindowName, list, openNow, keptRow)) itemList = list;
}

void CMenu9KessDefenceRootNull::BuildItemInfo() {
  KillAllOfClass(kDefenceClassInfo);
  KillAllNamed(kDsInfoWindowName);
  info = nullptr;
  infoWindow = nullptr;
  CMenu9WindowObj1* window = SideMenuAppendWindow(this, 1, kDsInfoWindowName, 184.0f, 2);
  if (!window) return;
  infoWindow = window;
  auto* panel = new (std::nothrow) CMenu9KessDefenceItemInfoObj();
  if (!panel) return;
  panel->JumpSize(784.0f, 820.0f);
  panel->margins[1] = panel->margins[3] = 16.0f;
  panel->margins[0] = panel->margins[2] = 64.0f;
  panel->TweenStep(0.0f);
  panel->Layout();
  window->CopyLayout(panel);
  panel->priority = 2;
  Menu9AppendChild(window, panel);
  info = panel;
  panel->pendingListener = this;
  if (itemList) {
    const DefenceItemRecord* r = itemList->RecordOfRow(itemList->cursor);
    panel->Show(r, FindNextRank(r), 0.0f);
  }
  if (panel->view) panel->view->listener = this;
}

CMenu9PopupMessageNull* CMenu9KessDefenceRootNull::Popup(const char* popupName, const char* text, float atY,
                                                         int32_t drawPriority) {
  KillAllNamed(popupName);
  auto* popup = new (std::nothrow) CMenu9PopupMessageNull();
  if (!popup) return nullptr;
  Menu9AppendChild(this, popup);
  popup->SetName(popupName);
  popup->windowStyle = 12;
  popup->anchorX = popup->anchorY = 2;
  popup->JumpPos(0.0f, atY);
  popup->priority = drawPriority;
  popup->modal = 0;
  popup->continueMark = 1;
  Menu9CopyText(popup->message, sizeof popup->message, text);
  Menu9PushInputFocus(popup, false);
  popup->focusOwner = popup;
  popup->listener = this;
  popup->OpenTree(true, true, false, 0);
  popup->slideKind = 0;
  popup->zoomKind = 2;
  popup->fadeMode = 1;
  return popup;
}

void CMenu9KessDefenceRootNull::ShowMessage(const char* text) { messagePopup = Popup(kDsPopupName, text, 0.0f, 1010); }

void CMenu9KessDefenceRootNull::ShowResult(const DefenceItemRecord* shown) {
  const ItemEntry* e = DsValidItem(shown);
  const int32_t format = shown && shown->isFirstLevel ? 1264 : (shown && shown->isKind1 ? 1345 : 1265);
  CheckedFormat(resultText, sizeof resultText, DsText(format), {e ? e->name : nullptr});
  resultPopup = Popup(kDsResultName, resultText, 300.0f, 1002);
}

void CMenu9KessDefenceRootNull::ShowRankupStatus(const DefenceItemRecord* shown) {
  KillAllOfClass(kDefenceClassStatus);
  status = nullptr;
  auto* panel = new (std::nothrow) CMenu9KessDefenceItemRankupStatusObj();
  if (!panel) return;
  panel->JumpSize(488.0f, 80.0f);
  panel->anchorX = 3;
  panel->anchorY = 2;
  panel->JumpPos(0.0f, 180.0f);
  panel->priority = 1002;
  panel->slideKind = 0;
  panel->zoomKind = 2;
  panel->fadeMode = 1;
  panel->slideStrength = 4.0f;
  panel->record = shown;
  Menu9AppendChild(this, panel);
  status = panel;
  panel->OpenTree(true, true, false, 0);
}

void CMenu9KessDefenceRootNull::OpenQuestion(const char* text, const char* line1, const char* line2) {
  question = nullptr;
  const float dim[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  CMenu9YesNoNull* dialog = SideMenuOpenQuestion(this, text, line1, line2, 300.0f, dim, 1001);
  if (!dialog) return;
  dialog->spareValue = 8.0f;
  dialog->slideStrength = 0.5f;
  question = dialog;
}

void CMenu9KessDefenceRootNull::SelectItem() {
  if (!itemList) return;
  keptCursor = itemList->cursor;
  selected = itemList->RecordOfRow(itemList->cursor);
  if (info) info->SetPopMode(1);
  if (infoWindow) SideMenuSetGrey(infoWindow, 1.0f, 0.0f, 6.0f);
  if (background) SideMenuSetGrey(background, 0.25f, 1.0f, 6.0f);
  const int32_t format = selected && selected->level < 0 ? 1260 : (selected && selected->isKind1 ? 1344 : 1261);
  const ItemEntry* e = DsValidItem(selected);
  char text[128];
  CheckedFormat(text, sizeof text, DsText(format), {e ? e->name : nullptr});
  OpenQuestion(text, LiteralText(1262), LiteralText(1263));
  if (SideMenuFlag(765) == 0) SideMenuVoice(104);
  if (listWindow) listWindow->CloseTree(kMenu9CloseDelete, true, false, 0);
  itemList = nullptr;
  listWindow = nullptr;
}

void CMenu9KessDefenceRootNull::ReturnToList() {
  if (question) question->CloseTree(kMenu9CloseDelete, true, false, 0);
  question = nullptr;
  if (background) SideMenuSetGrey(background, 0.8f, 1.0f, 6.0f);
  if (info) info->SetPopMode(0);
  if (infoWindow) infoWindow->SetColor(colour, false, 1, false, 6.0f);
  BuildItemList(true, keptCursor);
}

void CMenu9KessDefenceRootNull::ExecuteRankUp() {
  const DefenceItemRecord* next = FindNextRank(selected);
  SideMenuSe(1044);
  if (SideMenuFlag(765) == 0) SideMenuVoice(105);
  if (ApplyDefenceItemRank(selected, next)) {
    const MixRecipe* recipe = selected->recipe;
    const int32_t pairs = recipe ? std::min(recipe->pairCount, kMixPairs) : 0;
    for (int32_t i = 0; i < pairs; ++i)
      if (recipe->pairs[i].item >= 0) RemoveItem(Menu9Scene(), recipe->pairs[i].item, recipe->pairs[i].count);
    CheckRematchAchievement(Menu9Scene());
    RUN_TRACE_EVENT("defence rank up %d", next ? next->item : -1);
  }
  if (info) info->FillMaterials(info->record);
  ShowRankupStatus(next);
  ShowResult(next);
  if (info && next && info->view) {
    const Menu9EffectOwner owner = CampEffectOwner(info);
    const float at[4] = {};
    Menu9PlayEffectEx(owner, static_cast<uint32_t>(std::max(next->rankupEffectId, 0)), at, next->rankupEffectScale,
                      true, static_cast<CMenu9BaseNode*>(info->view));
  }
  rankupPending = 0;
}

void CMenu9KessDefenceRootNull::CloseResult() {
  if (resultPopup) resultPopup->CloseTree(kMenu9CloseDelete, true, false, 0);
  resultPopup = nullptr;
  if (status) status->CloseTree(kMenu9CloseDelete, true, false, 0);
  status = nullptr;
  ReturnToList();
}

void CMenu9KessDefenceRootNull::PointListRow(int32_t regionId) {
  // The cursor report reaches this root, which plays the cursor sound.
  Menu9PointListRow(itemList, regionId - 100);
}

void CMenu9KessDefenceRootNull::RegisterRegions() {
  SideMenuRowRegions(kDefenceClickGroup, itemList, 100, kClickGroupAll, [this](int32_t row, bool click) {
    if (!itemList) return;
    PointListRow(100 + row);
    if (click) OnMessage(itemList, kMenu9MsgDecide, Menu9Payload{{itemList->cursor, 0}});
  });
}

void CMenu9KessDefenceRootNull::Refuse(int32_t text) {
  ShowMessage(LiteralText(text));
  SideMenuSe(1005);
}

void CMenu9KessDefenceRootNull::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  CMenu9BaseNode* list = itemList;
  CMenu9BaseNode* dialog = question;
  CMenu9BaseNode* result = resultPopup;
  CMenu9BaseNode* popup = messagePopup;
  if (code == kMenu9MsgCursorMoved) {
    if (itemList && info) {
      const DefenceItemRecord* r = itemList->RecordOfRow(payload.values[0]);
      info->Show(r, FindNextRank(r), 0.0f);
    }
    Menu9PlayCursorSe(code, payload);
    return;
  }
  if (code == kMenu9MsgPointer) {
    RegisterRegions();
    return;
  }
  if (code == kDefenceViewReady) {
    if (sender && sender->classId == kDefenceClassView && rankupPending) ExecuteRankUp();
    return;
  }
  if (sender && (sender == result || sender == popup) && (code == kMenu9MsgDecide || code == kMenu9MsgCancel)) {
    SideMenuSe(1003);
    if (sender == result) {
      CloseResult();
    } else {
      messagePopup->CloseTree(kMenu9CloseDelete, true, false, 0);
      messagePopup = nullptr;
    }
    return;
  }
  if (code == kMenu9MsgDecide && sender && sender == list) {
    const DefenceItemRecord* r = itemList->RecordOfRow(itemList->cursor);
    if (!r) return;
    if (r->level >= r->maximum) return Refuse(1285);
    if (!r->recipe) return Refuse(1286);
    const int32_t pairs = std::min(r->recipe->pairCount, kMixPairs);
    for (int32_t i = 0; i < pairs; ++i) {
      const MixPair& p = r->recipe->pairs[i];
      // Only the bag counts: a material worn as equipment is not spent.
      if (Menu9BagCount(p.item) < p.count) return Refuse(1286);
    }
    SideMenuSe(999);
    SelectItem();
    return;
  }
  if (code == kMenu9MsgDecide && sender && sender == dialog) {
    if (payload.values[0] != 0) {
      ReturnToList();
      return;
    }
    rankupPending = 1;
    question->CloseTree(kMenu9CloseDelete, true, false, 0);
    question = nullptr;
    const DefenceItemRecord* next = FindNextRank(selected);
    if (info && info->view) {
      info->Show(next, FindNextRank(next), 6.0f);
      info->view->announceEmpty = 1;
    } else {
      // Nothing will say the model is up: rank up now.
      if (info) info->Show(next, FindNextRank(next), 6.0f);
      ExecuteRankUp();
    }
    return;
  }
  if (code == kMenu9MsgCancel && sender && sender == list) {
    SideMenuSe(1000);
    CloseTree(kMenu9CloseDelete, true, false, 0);
    return;
  }
  if (code == kMenu9MsgCancel && sender && sender == dialog) {
    SideMenuSe(1000);
    ReturnToList();
    return;
  }
  Menu9PlayCursorSe(code, payload);
}

bool CMenu9KessDefenceRootNull::Close(int32_t depth, int32_t mode) {
  bool deleting = false;
  if (!BeginClose(depth, mode, &deleting)) return false;
  if (!deleting) return true;
  if (SideMenuFlag(765) == 0) SideMenuVoice(103);
  // A rank-up still waiting for its model is dropped with the screen.
  rankupPending = 0;
  if (info && info->view) info->view->announceEmpty = 0;
  ForgetFrame();
  itemList = nullptr;
  info = nullptr;
  infoWindow = nullptr;
  resultPopup = nullptr;
  status = nullptr;
  messagePopup = nullptr;
  question = nullptr;
  return true;
}

// ---- Screen type and opener ----------------------------------------------------------------------

void DefenceRegisterScreen() {
  Menu9ScreenClass screen;
  screen.create = []() -> CMenu9BaseNode* {
    auto* root = new (std::nothrow) CMenu9KessDefenceRootNull();
    if (root) root->BuildItemTable();
    return root;
  };
  Menu9RegisterScreen(kDefenceScreenType, screen);
}

void* DefenceOpen(GameScene*) {
  Menu9System* system = Menu9Current();
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 2, kDefenceScreenType, true);
  Menu9ScreenEntry* entry = handle ? Menu9ScreenByHandle(system, handle) : nullptr;
  if (!entry || !entry->node || entry->node->classId != kMenu9ClassDefence) return nullptr;
  entry->node->OpenTree(true, true, true, 0);
  RUN_TRACE_EVENT("defence menu open");
  return Menu9HandleToSlot(handle);
}
