#include "camp/camp_main_page.h"

#include <cmath>
#include <cstring>
#include <new>

#include "camp/camp_area.h"
#include "camp/camp_formation.h"
#include "camp/camp_panels.h"
#include "camp/camp_root.h"
#include "defence/intercept_battle.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "libmisc/literal.h"
#include "menu9/arrows_bars.h"
#include "menu9/dialogs.h"
#include "menu9/draw_prims.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "party/party_members.h"
#include "platform/click_regions.h"

namespace {

constexpr int32_t kMainClickGroup = 4;

bool Bag(int32_t item) { return Menu9BagCount(item) > 0; }

bool WaveDefenceBlocksWarp(GameScene* scene) {
  const auto* battle = static_cast<const InterceptBattle*>(scene->interceptBattle);
  if (!battle) return false;
  const StageEntry* stage = InterceptStageEntry(battle);
  if (stage && stage->kind == 9) return false;
  return IsInterceptActive(battle, true);
}

void MoveCursor(CMenu9CampMainMenuRootObj* list, int32_t row) {
  const int32_t old = list->cursor;
  list->cursor = row;
  list->OnCursorMoved(row, old);
}

}  // namespace

float CampPlateSlideDuration(int32_t n) {
  float sum = 0.0f;
  for (int32_t k = 1; k <= n; ++k) sum += 1.0f / static_cast<float>(k);
  return 6.0f + 3.0f * sum;
}

bool CampMainRowEnabled(int32_t row) {
  GameScene* scene = Menu9Scene();
  if (!Menu9Game() || !scene) return row == 0 || row == 1 || row == 2 || row == 3 || row == 7;
  switch (row) {
    case 0: return CampFlag(537) == 0;
    case 1: return CampFlag(669) == 0;
    case 2: return (CampFlag(512) == 0 && CampFlag(668) == 0) || CampFlag(718) != 0;
    case 3: return CampFlag(582) == 0 && CampFlag(726) == 0 && CampFlag(549) >= 0;
    case 4: {
      int32_t held = 0;
      for (int32_t k = 0; k < kPartyFormationSlots; ++k)
        if (scene->roster.formation[k] > 0) ++held;
      return CampFlag(664) == 0 && held >= 2;
    }
    case 5: return CampFlag(666) == 0 && CampFlag(592) == 0 && (Bag(580) || CampFlag(519) != 0);
    case 6:
      for (int32_t f : {512, 667, 579, 631, 632, 716})
        if (CampFlag(f) != 0) return false;
      if (WaveDefenceBlocksWarp(scene)) return false;
      if (IsBossBattleActive(scene, static_cast<int32_t>(0xFFFFFFFFu))) return false;
      return Bag(581) || Bag(579);
    case 7: return CampFlag(536) == 0;
    default: return row != -1 && row != 8;
  }
}

bool CampPartyLockSatisfied(int32_t kind) {
  GameScene* scene = Menu9Scene();
  if (!scene) return kind != 3;
  int32_t members[kPartyOrderSlots];
  int32_t n = 0;
  for (int32_t k = 0; k < kPartyOrderSlots; ++k)
    if (scene->save.partyOrder.member[k] != -1) members[n++] = Menu9BaseMemberType(scene->save.partyOrder.member[k]);
  switch (kind) {
    case 1:
      for (int32_t i = 0; i < n; ++i) {
        if (members[i] < 0 || members[i] > 19) return false;
        if (scene->save.members[members[i]].equipment[0] <= 0) return false;
      }
      return true;
    case 2:
      for (int32_t i = 0; i < n; ++i) {
        if (members[i] < 0 || members[i] > 19) return false;
        bool any = false;
        for (int32_t s = 0; s < 4; ++s) any = any || scene->save.members[members[i]].shortcuts[s] >= 0;
        if (!any) return false;
      }
      return true;
    case 3: {
      int32_t slots = CampFlag(549);
      slots = slots < 1 ? 1 : (slots > 6 ? 6 : slots);
      for (int32_t s = 0; s < slots; ++s)
        if (scene->party.bonusItems[s] != -1) return true;
      return false;
    }
    default:
      return true;
  }
}

// ---- The rows ---------------------------------------------------------------------------------------

CMenu9CampMainMenuObj::CMenu9CampMainMenuObj() {
  classId = kCampClassMainRow;
  SetName("CampMainMenuObj");
  JumpSize(384.0f, 128.0f);
}

void CMenu9CampMainMenuObj::OnDraw(float factor) {
  if (sheet < 0) return;
  float c[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  if (!enabled)
    for (int32_t i = 0; i < 3; ++i) c[i] *= 0.375f;
  float add[4] = {};
  if (selected) {
    const double t = Menu9Clock() * 0.75 / 30.0;
    const float pulse = static_cast<float>((1.0 + std::sin(2.0 * M_PI * (t - std::floor(t)))) * 0.15);
    add[0] = add[1] = add[2] = pulse;
  }
  const float x = absX, y = absY;
  const float id = static_cast<float>(rowId);
  Menu9Vertex v[18];
  int32_t n = Menu9BuildQuad(v, x, y, x + 384.0f, y + 128.0f, 0.0f, 0.0f, (selected ? 1344.0f : 960.0f) / kCampSheet,
                             1088.0f / kCampSheet, (selected ? 1728.0f : 1344.0f) / kCampSheet, 1216.0f / kCampSheet, nullptr);
  n += Menu9BuildQuad(v + n, x + 32.0f, y + 32.0f, x + 96.0f, y + 96.0f, 0.0f, 0.0f,
                      (selected ? 1985.0f : 1921.0f) / kCampSheet, 64.0f * id / kCampSheet,
                      (selected ? 2048.0f : 1984.0f) / kCampSheet, 64.0f * (id + 1.0f) / kCampSheet, nullptr);
  const float lx = x + labelOffset + 112.0f, ly = y + 40.0f;
  n += Menu9BuildQuad(v + n, lx, ly, lx + 256.0f, ly + 48.0f, 0.0f, 0.0f, (selected ? 1056.0f : 800.0f) / kCampSheet,
                      (1216.0f + 48.0f * id) / kCampSheet, (selected ? 1312.0f : 1056.0f) / kCampSheet,
                      (1264.0f + 48.0f * id) / kCampSheet, nullptr);
  Menu9DrawQuad(sheet, v, n, sizeof v, c, add);
  if (glint) Menu9DrawCursorGlint(x + 16.0f, y + 16.0f, nullptr);
}

CMenu9CampMainMenuRootObj::CMenu9CampMainMenuRootObj() {
  classId = kMenu9ClassCampMainList;
  SetName("CampMainMenuRootObj");
  const bool compact = CampFlag(726) != 0;
  nextAction = 11;
  previousAction = 10;
  pageForwardAction = pageBackAction = -1;
  groupJump = -1;
  rowWidth = 420.0f;
  rowHeight = compact ? 100.0f : 90.0f;
  rowCount = kCampMainRows;
  scrollDuration = 3.0f;
  drawRows = 0;
  pagingEnabled = 0;
  arrowKind = kMenu9ClassArrow2;
  const int32_t slot = Menu9LoadTexture("system/menu9_00.itp");
  sheet = slot >= 0 ? slot : -1;
  const float spacing = compact ? 100.0f : 90.0f;
  int32_t placed = 0;
  for (int32_t id = 0; id < kCampMainRows; ++id) {
    if (id == 3 && compact) continue;
    auto* row = new (std::nothrow) CMenu9CampMainMenuObj();
    if (!row) continue;
    const bool odd = (placed & 1) != 0;
    Menu9AppendChild(this, row);
    row->anchorX = row->anchorY = 0;
    row->homeX = odd ? 0.0f : 44.0f;
    row->homeY = static_cast<float>(placed) * spacing;
    row->labelOffset = odd ? 44.0f : 0.0f;
    row->JumpPos(row->homeX, row->homeY);
    row->sheet = sheet;
    row->rowId = id;
    row->priority = priority;
    row->slideDuration = 6.0f;
    row->slideDelay = static_cast<float>(placed) * 0.5f;
    row->slideKind = 2;
    row->zoomKind = 0;
    row->fadeMode = 1;
    row->slideStrength = 1.5f;
    row->ignoreAncestorSlide = 1;
    row->TweenStep(0.0f);
    row->Layout();
    rows[id] = row;
    ++placed;
  }
}

CMenu9CampMainMenuRootObj::~CMenu9CampMainMenuRootObj() {
  if (sheet >= 0) Menu9ReleaseTextureSlot(sheet, true);
}

bool CMenu9CampMainMenuRootObj::Open() {
  if (!CMenu9RowListBaseObj::Open()) return false;
  JumpPos(56.0f, 112.0f);
  anchorX = 6;
  anchorY = 7;
  JumpSize(420.0f, 720.0f);
  fadeMode = 0;
  slideKind = 2;
  zoomKind = 0;
  slideStrength = 1.5f;
  for (CMenu9CampMainMenuObj* row : rows) {
    if (!row) continue;
    row->selected = row->rowId == cursor ? 1 : 0;
    row->SetPos(row->selected ? row->homeX + 12.0f : row->homeX, row->homeY, false, 3, false,
                row->selected ? 3.0f : 6.0f);
  }
  if (arrow) arrow->priority = 11;
  return true;
}

bool CMenu9CampMainMenuRootObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9RowListBaseObj::Close(depth, mode)) return false;
  for (CMenu9CampMainMenuObj* row : rows) {
    if (!row) continue;
    row->slideDuration = 3.0f;
    row->slideDelay = static_cast<float>(row->rowId) * 0.25f;
    row->slideStrength = 1.25f;
  }
  if (mode == kMenu9CloseDelete)
    for (CMenu9CampMainMenuObj*& row : rows) row = nullptr;
  return true;
}

void CMenu9CampMainMenuRootObj::CursorArrowPos(float* outX, float* outY) {
  if (cursor < 0 || cursor >= kCampMainRows || !rows[cursor]) return;
  const CMenu9CampMainMenuObj* row = rows[cursor];
  float margin = 0.75f * margins[0];
  margin = margin < 0.0f ? 0.0f : (margin > width ? width : margin);
  if (outX) *outX = row->x + margin + arrowOffsetX + 28.0f;
  if (outY) *outY = row->y + 63.0f;
}

bool CMenu9CampMainMenuRootObj::IsRowDisabled(int32_t row) {
  if (row < 0 || row >= kCampMainRows || !rows[row]) return true;
  return !rows[row]->enabled;
}

void CMenu9CampMainMenuRootObj::OnCursorMoved(int32_t newRow, int32_t oldRow) {
  if (oldRow >= 0 && oldRow < kCampMainRows && rows[oldRow]) {
    CMenu9CampMainMenuObj* row = rows[oldRow];
    row->selected = 0;
    row->SetPos(row->homeX, row->homeY, false, 3, false, 6.0f);
  }
  if (newRow >= 0 && newRow < kCampMainRows && rows[newRow]) {
    CMenu9CampMainMenuObj* row = rows[newRow];
    row->selected = 1;
    row->SetPos(row->homeX + 12.0f, row->homeY, false, 3, false, 3.0f);
  }
  const Menu9Payload payload{{newRow, oldRow}};
  SendMessage(nullptr, kMenu9MsgCursorMoved, &payload);
}

// ---- The page and its handler ------------------------------------------------------------------------

void CMenu9CampMainNull::BuildMainPage(bool openNow) {
  BuildMainMenuList(openNow);
  KillAllOfClass(kCampClassSupportPanel);
  supportPanel = nullptr;
  if (auto* panel = new (std::nothrow) CMenu9CampSupprtMembersRootObj()) {
    Menu9AppendChild(this, panel);
    panel->priority = 12;
    if (openNow) panel->OpenTree(true, true, false, 0);
    supportPanel = panel;
  }
  BuildMoneyPanel(openNow);
  BuildFoodPanel(openNow);
}

void CMenu9CampMainNull::BuildMainMenuList(bool openNow) {
  KillAllOfClass(kMenu9ClassCampMainList);
  mainList = nullptr;
  auto* list = new (std::nothrow) CMenu9CampMainMenuRootObj();
  if (!list) return;
  Menu9AppendChild(this, list);
  list->priority = 10;
  for (CMenu9CampMainMenuObj* row : list->rows)
    if (row) row->priority = 10;
  Menu9PushInputFocus(list, false);
  list->focusOwner = list;
  list->listener = this;
  if (mainRowToRestore >= 0 && mainRowToRestore < kCampMainRows) list->cursor = mainRowToRestore;
  for (CMenu9CampMainMenuObj* row : list->rows)
    if (row) row->enabled = CampMainRowEnabled(row->rowId) ? 1 : 0;
  if (Menu9AnyNewSkill() && list->rows[1]) list->rows[1]->glint = 1;
  mainList = list;
  if (openNow) list->OpenTree(true, true, false, 0);
  SetHelp(1, 0);
}

bool CMenu9CampMainNull::OnMainMenuDecide(CMenu9CampMainMenuRootObj* list) {
  bool decided = false;
  const int32_t c = list ? list->cursor : -1;
  if (c >= 0 && c < kCampMainRows && list->rows[c] && list->rows[c]->enabled) {
    static constexpr int32_t kPageOfRow[kCampMainRows] = {1, 2, 3, 4, 5, 6, -1, 8};
    if (c == 4) {
      if (const int32_t block = CampFormationBlock()) {
        char text[kMenu9DialogQuestionBytes];
        Menu9PopupTextOfKind(text, block);
        ShowMessage(text);
      } else {
        const Menu9CampOpenRequest keep{-1, 2, -1, -1, 0};
        decided = SwitchPage(5, true, &keep);
      }
    } else if (c == 6) {
      if (background) background->keep = 1;
      EndMenu(kCampWarp);
      decided = true;
    } else {
      // A page not built yet is refused and the main page stays.
      decided = SwitchPage(kPageOfRow[c], true, nullptr);
    }
  }
  CampPlaySe(decided ? 999 : 1005);
  return false;
}

bool CMenu9CampMainNull::OnMainMenuCancel() {
  const int32_t lock = CampFlag(715);  // the cancel lock
  if (lock >= 1 && lock <= 3 && !CampPartyLockSatisfied(lock)) {
    CampPlaySe(1872);
    static constexpr int32_t kLockText[3] = {1217, 1218, 1326};
    ShowMessage(LiteralText(kLockText[lock - 1]));
    return false;
  }
  CampPlaySe(1000);
  EndMenu(kCampBackToField);
  return false;
}

bool CMenu9CampMainNull::OnMainMenuMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload&) {
  auto* list = static_cast<CMenu9CampMainMenuRootObj*>(sender);
  switch (code) {
    case kMenu9MsgDecide:
      return OnMainMenuDecide(list);
    case kMenu9MsgCancel:
      return OnMainMenuCancel();
    case 8: {
      // The quick save runs the system page's save sequence; without it saving is refused.
      const CampPageHooks& system = CampPage(8);
      if (CampSaveAllowed(true) && system.quickSave && system.quickSave(this)) {
        CampPlaySe(999);
      } else {
        CampPlaySe(1005);
        if (CampFlag(593) != 0) ShowMessage(LiteralText(777));
      }
      return false;
    }
    case kMenu9MsgLeft:
    case kMenu9MsgRight: {
      if (!list->rows[4] || !list->rows[4]->enabled) return false;
      if (const int32_t block = CampFormationBlock()) {
        CampPlaySe(1005);
        char text[kMenu9DialogQuestionBytes];
        Menu9PopupTextOfKind(text, block);
        ShowMessage(text);
        return false;
      }
      CampPlaySe(999);
      const Menu9CampOpenRequest r{-1, code == kMenu9MsgLeft ? 1 : 0, -1, -1, 0};
      SwitchPage(5, true, &r);
      return false;
    }
    case kMenu9MsgPointer: {
      ClickRegionRegistry& registry = GetClickRegionRegistry();
      if (registry.enabled) ClickRegionRemoveGroup(kMainClickGroup);
      Menu9RowParams params{};
      list->GetRowParams(&params, 0, 1.0f);
      for (CMenu9CampMainMenuObj* row : list->rows) {
        if (!row) continue;
        MouseMenuItem item;
        item.x = static_cast<int32_t>(row->absX);
        item.y = static_cast<int32_t>(row->absY + (128.0f - params.height) / 2.0f);
        item.w = static_cast<int32_t>(params.width);
        item.h = static_cast<int32_t>(params.height);
        item.enabled = row->enabled;
        item.callback = [list](const MouseMenuItemID& id, const MouseMenuItem&) {
          if (id.id <= 7) MoveCursor(list, id.id);
        };
        ClickRegionAdd(kMainClickGroup, MouseMenuItemID{row->rowId, 0}, item);
        item.callback = [this, list](const MouseMenuItemID& id, const MouseMenuItem&) {
          if (id.id > 7) return;
          MoveCursor(list, id.id);
          OnMainMenuDecide(list);
        };
        ClickRegionAdd(kMainClickGroup, MouseMenuItemID{row->rowId, 1}, item);
      }
      ClickRegionActivate(kMainClickGroup, true);
      if (registry.enabled) ClickRegionUpdate(kClickGroupAll);
      return false;
    }
    default:
      return code < 4 || code > 17 || code == 6 || code == 7 || (code >= 9 && code <= 13) || code == 16;
  }
}

// ---- Support members and guests ------------------------------------------------------------------------

CMenu9CampSupprtMembersRootObj::CMenu9CampSupprtMembersRootObj() {
  classId = kCampClassSupportPanel;
  SetName("CampSupprtMembersRootObj");
}

bool CMenu9CampSupprtMembersRootObj::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  GameScene* scene = Menu9Scene();
  int32_t collected[kPartyFormationSlots];
  int32_t count = 0;
  for (int32_t k = 0; scene && k < kPartyFormationSlots; ++k) {
    const int32_t id = scene->roster.formation[k];
    if (id > 0) collected[count++] = Menu9BaseMemberType(Menu9CharIdToSlot(id));
  }
  auto isSupport = [scene](int32_t m) {
    const int32_t alt = Menu9AltMemberType(m);
    auto state = [scene](int32_t k) { return k >= 0 && k < kPartyMembers ? scene->save.memberState[k] : -1; };
    return state(m) == 5 && (alt < 0 || state(alt) == 5);
  };
  int32_t remaining = 0;
  for (int32_t i = 0; i < count; ++i) remaining += isSupport(collected[i]) ? 1 : 0;
  memberPlates = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t m = collected[i];
    if (!isSupport(m)) continue;
    auto* plate = new (std::nothrow) CMenu9CampSupportMemberObj();
    if (plate) {
      plate->member = Menu9IsMemberJoined(m) ? Menu9AltMemberType(m) : m;
      Menu9SwapMemberPicture(plate->pictureName, &plate->slot, plate->member);
      plate->priority = priority;
      plate->slideKind = 1;
      plate->zoomKind = 0;
      plate->fadeMode = 0;
      Menu9AppendChild(this, plate);
      plate->anchorX = plate->anchorY = 1;
      plate->JumpPos(48.0f - 88.0f * static_cast<float>(memberPlates), -3.0f);
      plate->slideDuration = CampPlateSlideDuration(remaining - 1);
      plate->slideDelay = 3.0f;
      ++memberPlates;
    }
    --remaining;
  }
  guestPlates = 0;
  const int32_t listed = CampFlag(9540);
  const int32_t guests = listed > 8 ? 8 : listed;
  const auto nameText = GetCampArea().nameText;
  for (int32_t j = 0; j < guests; ++j) {
    const char* name = nameText ? nameText(Menu9PartyMember(j)) : nullptr;
    if (!name) continue;
    auto* plate = new (std::nothrow) CMenu9CampSupportGuestsObj();
    if (!plate) continue;
    std::strncpy(plate->guestName, name, sizeof plate->guestName - 1);
    plate->heading = guestPlates == 0 ? 1 : 0;
    Menu9AppendChild(this, plate);
    plate->anchorX = plate->anchorY = 1;
    plate->JumpPos(12.0f, 30.0f * static_cast<float>(guestPlates) + (memberPlates > 0 ? 28.0f : -32.0f));
    plate->slideDuration = CampPlateSlideDuration(guestPlates);
    plate->slideDelay = 3.0f;
    ++guestPlates;
  }
  anchorX = 8;
  anchorY = 7;
  JumpPos(0.0f, 100.0f);
  const float w = 88.0f * static_cast<float>(memberPlates) + 128.0f;
  JumpSize(w > 192.0f ? w : 192.0f, 8.0f);
  slideKind = 1;
  zoomKind = 1;
  fadeMode = 1;
  slideDuration = 6.0f;
  slideDelay = 3.0f;
  return true;
}

bool CMenu9CampSupprtMembersRootObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  slideKind = 1;
  zoomKind = 0;
  fadeMode = 1;
  slideDuration = 3.0f;
  slideDelay = 0.0f;
  // The plates ride on the panel.
  for (CMenu9BaseNode* child = firstChild; child; child = child->next) {
    child->slideKind = child->zoomKind = child->fadeMode = 0;
    child->slideDuration = 3.0f;
    child->slideDelay = 0.0f;
  }
  return true;
}

void CMenu9CampSupprtMembersRootObj::OnUpdate(float) {
  if (!signalBits) return;
  for (CMenu9BaseNode* child = firstChild; child; child = child->next) {
    if (child->classId != kCampClassSupportMember) continue;
    auto* plate = static_cast<CMenu9CampSupportMemberObj*>(child);
    Menu9SwapMemberPicture(plate->pictureName, &plate->slot, plate->member);
  }
}

void CMenu9CampSupprtMembersRootObj::OnDraw(float factor) {
  if (memberPlates < 1) return;
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t white = canvas.defaultTexture ? canvas.defaultTexture() : 0;
  const float inner[4] = {finalColour[0] * 0.25f, finalColour[1] * 0.25f, finalColour[2] * 0.25f,
                          finalColour[3] * factor * 0.8f};
  const float outer[4] = {inner[0], inner[1], inner[2], 0.0f};
  Menu9Vertex v[32];
  const int32_t n = Menu9BuildFadedLine(v, absX, absX + finalWidth, 128.0f, 64.0f, absY + 2.0f, 8.0f, inner, outer);
  Menu9DrawQuad(white, v, n, sizeof v, nullptr, nullptr);
}

CMenu9CampSupportMemberObj::CMenu9CampSupportMemberObj() {
  classId = kCampClassSupportMember;
  SetName("CampSupportMemberObj");
  flags |= kMenu9FlagAltBlend;
  JumpSize(192.0f, 152.0f);
}

CMenu9CampSupportMemberObj::~CMenu9CampSupportMemberObj() {
  if (slot >= 0) Menu9ReleaseTextureSlot(slot, true);
}

void CMenu9CampSupportMemberObj::OnDraw(float factor) {
  if (!(finalColour[3] > 0.0f) || !(factor > 0.0f)) return;
  float c[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  Menu9Vertex v[12];
  const float x = absX, y = absY;
  int32_t n = Menu9BuildQuad(v, x, y, x + 192.0f, y + 152.0f, 0.0f, 0.0f, 0.375f, 0.0f, 0.75f, 0.59375f, c);
  GameScene* scene = Menu9Scene();
  if (!scene || GetPartyStatusValue(scene, member, 2) < 1.0f) {
    c[0] *= 0.625f;
    c[1] *= 0.25f;
    c[2] *= 0.25f;
  }
  n += Menu9BuildQuad(v + n, x, y, x + 192.0f, y + 152.0f, 0.0f, 0.0f, source[0] / sheetSize[0],
                      source[1] / sheetSize[1], source[2] / sheetSize[0], source[3] / sheetSize[1], c);
  Menu9DrawQuad(slot, v, n, sizeof v, nullptr, nullptr);
}

CMenu9CampSupportGuestsObj::CMenu9CampSupportGuestsObj() {
  classId = kCampClassSupportGuest;
  SetName("CampSupportGuestsObj");
  JumpSize(338.0f, 28.0f);
  margins[0] = 64.0f;
  margins[2] = 32.0f;
}

void CMenu9CampSupportGuestsObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  const float cx = absX + (finalWidth - width) / 2.0f + margins[0];
  const float cy = absY + (finalHeight - height) / 2.0f + margins[1];
  const float cw = width - margins[0] - margins[2];
  const char* headingText = LiteralText(675);
  float d = 0.0f;
  if (headingText && *headingText) {
    Menu9MeasureText(headingText, 28.0f, &d, nullptr, nullptr);
    d *= 1.2f;
  }
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t white = canvas.defaultTexture ? canvas.defaultTexture() : 0;
  const float inner[4] = {finalColour[0] * 0.25f, finalColour[1] * 0.25f, finalColour[2] * 0.25f, a * 0.8f};
  const float outer[4] = {inner[0], inner[1], inner[2], 0.0f};
  Menu9Vertex v[32];
  const int32_t n = Menu9BuildFadedLine(v, heading ? absX : absX + d, absX + finalWidth, 80.0f, 48.0f,
                                        absY + finalHeight / 2.0f, finalHeight, inner, outer);
  Menu9DrawQuad(white, v, n, sizeof v, nullptr, nullptr);
  const float shadow[4] = {0.0f, 0.0f, 0.0f, a};
  if (heading) {
    const float gold[4] = {finalColour[0] * 0.953f, finalColour[1] * 0.8f, finalColour[2] * 0.467f, a};
    Menu9DrawTextLine(cx, cy, cw, headingText, gold, 28.0f, 0, 1.2f, 0.0f, 1.0f, 2.0f, shadow, 4.0f, false, nullptr);
  }
  const float c[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  Menu9DrawTextLine(cx + d, cy, cw - d, guestName, c, 28.0f, 2, 1.0f, cw - d, 1.0f, 2.0f, shadow, 4.0f, false, nullptr);
}
