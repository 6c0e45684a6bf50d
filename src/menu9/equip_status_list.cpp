#include "menu9/equip_status_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "chara/char_mgr.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/literal.h"
#include "menu9/arrows_bars.h"
#include "menu9/draw_widgets.h"
#include "menu9/help_balloons.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/widget_slots.h"
#include "party/party_equip.h"
#include "party/party_members.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/item_table.h"

namespace {

constexpr const char* kStatusTipsName = "ShopEquipListTips";
constexpr int32_t kStatusTextLevel = 677, kStatusTextValue19 = 681, kStatusTextValue20 = 682, kStatusTextSlot = 614, kStatusTextSlotUnit = 685;
constexpr float kStatusRowWidth = 400.0f, kStatusRowHeight = 140.0f;
constexpr int32_t kStatusItems = 1116;
// The balance rows whose column 1 is each condition's step.
constexpr const char* kStatusBalanceRows[5] = {"STATUS_POISON", "STATUS_PANIC", "STATUS_STONE", "STATUS_WEAKNESS",
                                        "STATUS_CURSE"};

bool StatusTwoSlotKind(uint32_t category) { return (category & (kCategoryAccessory | kCategoryCostumeB)) != 0; }

int32_t StatusSystemSheet() {
  const Menu9System* system = Menu9Current();
  return system ? system->systemTextures[kMenu9SheetWindow] : -1;
}

// A text cue as the rows draw them: y is the bottom edge, a black drop shadow (1, 2) in the
// text's alpha, shrunk to its box, moving on after each draw.
Menu9TextCue StatusCue(float x, float y, float width, float size, float xScale, int32_t alignment, const float* colour,
                    float extra) {
  Menu9TextCue cue;
  cue.x = x, cue.y = y, cue.width = width, cue.fontSize = size, cue.xScale = xScale, cue.alignment = alignment;
  cue.extraAdvance = extra;
  for (int32_t i = 0; i < 4; ++i) cue.colour[i] = colour[i];
  cue.shadowX = 1.0f, cue.shadowY = 2.0f;
  cue.shadowColour[3] = colour[3];
  cue.widthAsLimit = 1;
  cue.raiseBySize = 1;
  cue.advance = 1;
  return cue;
}

float StatusCueText(Menu9TextCue* cue, const char* text) {
  cue->text = text;
  return Menu9DrawTextCue(cue);
}

bool StatusHoldsItem(int32_t member, int32_t item) {
  const GameScene* scene = Menu9Scene();
  if (!scene || member < 0 || member >= 20 || item <= 0) return false;
  const PartyMemberRecord& r = scene->save.members[member];
  for (int16_t e : r.equipment)
    if (e == item) return true;
  return scene->save.costumes.slot[member][1] == item || scene->save.costumeBanks.slot[member][0][1] == item ||
         scene->save.costumeBanks.slot[member][1][1] == item;
}

}  // namespace

// ---- Status icons -----------------------------------------------------------------------------

void Menu9DrawStatusIcons(const float* time, const float* value, float x, float y, uint32_t argb, float alpha) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (!time || !value || !canvas.statusIcon) return;
  struct Shown {
    int32_t kind;
    float time, value, step;
  } shown[kMenu9StatusKinds];
  int32_t n = 0;
  for (int32_t k = 0; k < kMenu9StatusKinds; ++k) {
    if (!(time[k] > 0.0f) && !(value[k] > 0.0f)) continue;
    const int32_t kind = k <= 4 ? k : k == 12 ? 13 : k == 13 ? 14 : -1;
    const float step = k <= 4 ? GetBalanceValue(FindBalanceRow(kStatusBalanceRows[k]), 1) : 0.0f;
    shown[n++] = Shown{kind, time[k], value[k], step};
  }
  const int32_t lines = (n + 3) / 4;
  for (int32_t j = 0; j < n; ++j) {
    const float X = x - 96.0f + static_cast<float>(4 - std::min(n, 4)) * 24.0f + static_cast<float>(j % 4) * 24.0f;
    const float Y = y + 132.0f - static_cast<float>(lines) * 25.0f + static_cast<float>(j / 4) * 25.0f;
    canvas.statusIcon(shown[j].kind, X, Y, shown[j].time, shown[j].step, shown[j].value, 24.0f, argb, alpha);
  }
}

// ---- Slot hint tag ----------------------------------------------------------------------------

CMenu9ShopEquipStatusTipsObj::CMenu9ShopEquipStatusTipsObj() {
  classId = kMenu9ClassEquipStatusTips;
  SetName("ShopEquipStatusTipsObj");
  Menu9GetWindowStyle(&style, 11);
  Menu9HoldSheet(&texture, style.texture);
  JumpSize(384.0f, 40.0f);
}

CMenu9ShopEquipStatusTipsObj::~CMenu9ShopEquipStatusTipsObj() { Menu9DropSlot(&texture); }

void CMenu9ShopEquipStatusTipsObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (texture < 0 || !(alpha > 0.0f)) return;
  const float x0 = absX + margins[0] + (finalWidth - width) / 2.0f;
  const float y0 = absY + margins[1] + (finalHeight - height) / 2.0f;
  const float cw = width - margins[0] - margins[2];
  const float window[4] = {style.colour[0] * finalColour[0], style.colour[1] * finalColour[1],
                           style.colour[2] * finalColour[2], style.colour[3] * alpha};
  if (window[3] > 0.0f) {
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &style, absX, absY, finalWidth, finalHeight, nullptr);
    Menu9DrawQuad(texture, v, n, sizeof v, window, nullptr);
  }
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t glyph = Menu9ActionGlyph(kMenu9SlotSwitchAction);
  if (glyph >= 0) {
    if (GetControllerGlyphType() == 4) {
      if (canvas.keyGlyph) canvas.keyGlyph(glyph, x0 + 16.0f, y0 + 4.0f, alpha, 2.0f, Menu9PackArgb(colour));
    } else if (canvas.padGlyph) {
      canvas.padGlyph(glyph, x0 + 16.0f, y0 + 4.0f, alpha, 2.0f, Menu9PackArgb(colour));
    }
  }
  const float text[4] = {finalColour[0] * 0.871f, finalColour[1] * 0.824f, finalColour[2] * 0.655f, alpha};
  Menu9TextCue label = StatusCue(x0 + 52.0f, y0 + 32.0f, 192.0f, 24.0f, 1.0f, 0, text, 0.0f);
  StatusCueText(&label, LiteralText(kStatusTextSlot));
  char number[16];
  std::snprintf(number, sizeof number, "%d", slotNumber);
  Menu9TextCue right = StatusCue(x0 + cw - 112.0f, y0 + 38.0f, 80.0f, 36.0f, 1.0f, 2, text, 4.0f);
  StatusCueText(&right, number);
  right.y = y0 + 34.0f;
  right.fontSize = 24.0f;
  right.extraAdvance = 0.0f;
  StatusCueText(&right, LiteralText(kStatusTextSlotUnit));
}

// ---- The list ---------------------------------------------------------------------------------

CMenu9ShopEquipStatusListObj::CMenu9ShopEquipStatusListObj() {
  classId = kMenu9ClassEquipStatusList;
  SetName("ShopEquipStatusListObj");
  JumpSize(kStatusRowWidth, 980.0f);
  margins[0] = 0.0f, margins[1] = 70.0f, margins[2] = 0.0f, margins[3] = 70.0f;
  arrowKind = 8;
  arrowOffsetX = 24.0f;
  arrowOffsetY = 0.0f;
  scrollBarKind = 10;
}

CMenu9ShopEquipStatusListObj::~CMenu9ShopEquipStatusListObj() { ReleaseRows(); }

void CMenu9ShopEquipStatusListObj::ReleaseRows() {
  for (ShopEquipStatusRow& row : rows) {
    Menu9DropSlot(&row.faceTexture);
    row = ShopEquipStatusRow{};
  }
  Menu9DropSlot(&rowTexture);
  Menu9DropSlot(&cursorTexture);
}

void CMenu9ShopEquipStatusListObj::RefreshFaces() {
  for (int32_t i = 0; i < rowCount; ++i) {
    ShopEquipStatusRow& row = rows[i];
    Menu9SwapMemberPicture(row.faceName, &row.faceTexture, row.faceMember);
  }
}

bool CMenu9ShopEquipStatusListObj::Open() {
  if (!CMenu9RowListBaseObj::Open()) return false;
  int32_t members[kMenu9EquipStatusRows] = {};
  int32_t n = Menu9RosterMembers(members);
  if (n > kMenu9EquipStatusRows) {
    ErrorLog("Shop PartyList over!! (num=%d, max=%d)", n, kMenu9EquipStatusRows);
    n = kMenu9EquipStatusRows;
  }
  nextAction = 11, previousAction = 10, pageForwardAction = 9, pageBackAction = 8;
  groupJump = -1;
  drawRows = 1;
  pagingEnabled = 1;
  rowWidth = kStatusRowWidth;
  rowHeight = kStatusRowHeight;
  rowCount = n;
  scrollDuration = 3.0f;
  scroll.speed = 1.0f / 3.0f;
  for (int32_t i = 0; i < kMenu9EquipStatusRows; ++i) {
    ShopEquipStatusRow& row = rows[i];
    if (i >= n) continue;
    row.member = members[i];
    row.faceMember = Menu9IsMemberJoined(row.member) ? Menu9AltMemberType(row.member) : row.member;
  }
  RefreshFaces();
  Menu9GetWindowStyle(&rowStyle, 2);
  Menu9GetWindowStyle(&cursorStyle, 0);
  Menu9HoldSheet(&rowTexture, rowStyle.texture);
  Menu9HoldSheet(&cursorTexture, cursorStyle.texture);
  if (arrow) arrow->priority = 1001;
  SetItem(item, compareMode, true);
  return true;
}

bool CMenu9ShopEquipStatusListObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9RowListBaseObj::Close(depth, mode)) return false;
  Menu9CloseBalloons(this, rowCount - 1);
  if (mode == kMenu9CloseDelete) tips = nullptr;
  return true;
}

void CMenu9ShopEquipStatusListObj::ShowSlotTips(int32_t number) {
  KillAllNamed(kStatusTipsName);
  tips = nullptr;
  auto* tag = new (std::nothrow) CMenu9ShopEquipStatusTipsObj();
  if (!tag) return;
  Menu9AppendChild(this, tag);
  tag->SetName(kStatusTipsName);
  tag->slotNumber = number;
  tag->anchorX = 1, tag->anchorY = 0;
  tag->JumpPos(0.0f, 22.0f);
  tag->slideKind = 1, tag->zoomKind = 0, tag->fadeMode = 1;
  tag->OpenTree(true, true, true, 0);
  tips = tag;
}

void CMenu9ShopEquipStatusListObj::SetItem(int32_t newItem, int32_t mode, bool force) {
  item = newItem;
  compareMode = mode;
  if (!force && item == lastItem && compareMode == lastMode) return;
  const int32_t previousSlots = slotCount;
  const ItemEntry* entry = item >= 0 && item < kStatusItems ? Menu9ItemRecord(item) : nullptr;
  category = entry ? static_cast<int32_t>(ItemTypeCategory(entry->type)) : 0;
  if (entry && StatusTwoSlotKind(static_cast<uint32_t>(category))) {
    slotCount = 2;
    slotIndex %= 2;
    if (previousSlots == 0) ShowSlotTips(slotIndex + 1);
    else if (tips) tips->slotNumber = slotIndex + 1;
  } else {
    slotCount = 0;
    if (previousSlots > 0 && tips) tips->CloseTree(kMenu9CloseDelete, true, false, 0);
    tips = nullptr;
  }
  for (int32_t i = 0; i < rowCount; ++i) {
    ShopEquipStatusRow& row = rows[i];
    const int32_t state = Menu9EquipState(row.member, item, slotIndex);
    row.equippable = state == 0;
    if (compareMode == 0) row.lit = state != 2;
    else if (compareMode == 1)
      row.lit = !((state == 1 || state == 2) && !Menu9ItemSelectable(item, row.member) && Menu9ItemTargetsMember(item));
    row.itemHeld = StatusHoldsItem(row.member, item);
    row.equippedElsewhere = state == 3 || state == 4;
    const uint8_t wasValid = row.previewValid;
    const int32_t was[3] = {row.maxHpChange, row.value19Change, row.value20Change};
    row.previewValid = 0;
    if (row.equippable) {
      EquipPreview preview{};
      if (PreviewEquipStats(Menu9Scene(), row.member, item, category, &preview, slotIndex) != 0 && preview.ok) {
        row.maxHpChange = preview.maxHpChange;
        row.value19Change = preview.attackChange;
        row.value20Change = preview.defenceChange;
        row.previewValid = 1;
      }
    }
    if (row.previewValid == wasValid && row.maxHpChange == was[0] && row.value19Change == was[1] &&
        row.value20Change == was[2])
      continue;
    char name[kMenu9NameBytes];
    std::snprintf(name, sizeof name, "BalloonSt%d", i);
    for (int32_t k = 0;; ++k) {
      CMenu9BaseNode* b = Menu9FindByName(firstChild, name, k, 1);
      if (!b) break;
      b->slideDelay = 0.0f;
      b->CloseTree(kMenu9CloseDelete, true, false, 0);
    }
    if (!row.previewValid) continue;
    Menu9Rect box{};
    RowRect(&box, i);
    float delay = 1.0f;
    if (row.maxHpChange != 0) {
      Menu9ShowBalloon(this, i, box.left + 309.0f, box.top + 67.0f, delay, row.maxHpChange);
      delay = 1.5f;
    }
    if (row.value19Change != 0) {
      Menu9ShowBalloon(this, i, box.left + 168.0f, box.top + 116.0f, delay, row.value19Change);
      delay += 0.5f;
    }
    if (row.value20Change != 0) Menu9ShowBalloon(this, i, box.left + 308.0f, box.top + 116.0f, delay, row.value20Change);
  }
  lastItem = item;
  lastMode = compareMode;
}

void CMenu9ShopEquipStatusListObj::CycleSlot() {
  if (slotCount < 1) return;
  slotIndex = (slotIndex + 1) % slotCount;
  SetItem(item, compareMode, true);
  if (slotCount > 1) PlaySE3D(1004, 100);
  const Menu9Payload payload{{slotIndex, 0}};
  SendMessage(nullptr, kMenu9MsgSlotChanged, &payload);
}

void CMenu9ShopEquipStatusListObj::OnButton6(const int32_t*, int32_t) { CycleSlot(); }

bool CMenu9ShopEquipStatusListObj::OnListUpdate(float, bool, bool inputTaken) {
  if (inputTaken || Menu9BlockedByModal(this) || CheckAction(GetActionBindings(), kMenu9SlotSwitchAction, kCheckPressed) == 0) return false;
  CycleSlot();
  return true;
}

void CMenu9ShopEquipStatusListObj::SnapCursorToEquippable() {
  const int32_t current = cursor;
  if (current < 0 || current >= rowCount || rows[current].equippable) return;
  int32_t best = -1;
  for (int32_t i = 0; i < rowCount; ++i)
    if (rows[i].equippable && (best < 0 || std::abs(i - current) <= std::abs(best - current))) best = i;
  if (best < 0 || best == current) return;
  cursor = best;
  OnCursorMoved(best, current);
}

void CMenu9ShopEquipStatusListObj::OnUpdate(float dt) {
  const bool focused = focusOwner && Menu9FocusedNode(false, -1) == focusOwner;
  Menu9Retarget(&focusStrip, focused ? 1.0f : 0.0f);
  Menu9TweenStep(&focusStrip, dt);
  if (signalBits != 0) RefreshFaces();
  CMenu9RowListBaseObj::OnUpdate(dt);
}

void CMenu9ShopEquipStatusListObj::OnDraw(float factor) { CMenu9RowListBaseObj::OnDraw(factor); }

void CMenu9ShopEquipStatusListObj::DrawRow(const Menu9RowParams& p) {
  if (p.row < 0 || p.row >= rowCount) return;
  const ShopEquipStatusRow& row = rows[p.row];
  const float x = p.x, y = p.y, w = p.width, h = p.height;
  const float A = p.visibility * p.colour[3];
  float c[3] = {p.colour[0], p.colour[1], p.colour[2]};
  if (!row.lit)
    for (float& channel : c) channel *= 0.5f;
  const bool pulse = p.row == cursor && Menu9FocusedNode(false, -1) == this;
  const double t = Menu9Clock() / 40.0;
  const float k = pulse ? 0.15f + 0.05f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * (t - std::floor(t)))) : 0.0f;
  const float add[4] = {k, k, k, 0.0f};
  const float* pulseAdd = pulse ? add : nullptr;
  const float L[4] = {c[0] * 0.58f, c[1] * 0.655f, c[2] * 0.816f, A};
  const float V[4] = {c[0], c[1], c[2], A};
  const float S[4] = {c[0] * 0.945f, c[1] * 0.898f, c[2] * 0.8f, A};
  const float rowColour[4] = {c[0], c[1], c[2], A};
  if (rowTexture >= 0 && A > 0.0f) {
    Menu9Vertex frame[432];
    int32_t n = Menu9BuildWindow(frame, &rowStyle, x, y, w, h, rowColour);
    if (pulse && cursorTexture >= 0) {
      if (rowTexture != cursorTexture) {
        Menu9DrawQuad(rowTexture, frame, n, sizeof frame, nullptr, pulseAdd);
        n = 0;
      }
      n += Menu9BuildWindow(frame + n, &cursorStyle, x + 8.0f, y + 4.0f, w - 18.0f, h - 8.0f, rowColour);
      Menu9DrawQuad(cursorTexture, frame, n, sizeof frame, nullptr, pulseAdd);
    } else {
      Menu9DrawQuad(rowTexture, frame, n, sizeof frame, nullptr, nullptr);
    }
    const int32_t sheet = StatusSystemSheet();
    Menu9Vertex v[96];
    const float bars[4] = {c[0], c[1], c[2], A * 0.25f};
    int32_t m = Menu9BuildQuad(v, x + 112.0f, y + 70.0f, x + 384.0f, y + 78.0f, 0.0f, 0.0f, 0.625f, 0.28125f, 0.875f,
                               0.2890625f, bars);
    m += Menu9BuildQuad(v + m, x + 112.0f, y + 114.0f, x + 384.0f, y + 122.0f, 0.0f, 0.0f, 0.625f, 0.28125f, 0.875f,
                        0.2890625f, bars);
    float tagTop = -1.0f;
    if (row.equippable) tagTop = row.itemHeld ? 192.0f : 160.0f;
    else if (row.equippedElsewhere) tagTop = 224.0f;
    if (tagTop >= 0.0f)
      m += Menu9BuildQuad(v + m, x + 272.0f, y + 12.0f, x + 384.0f, y + 44.0f, 0.0f, 0.0f, 0.125f, tagTop / 1024.0f,
                          0.34375f, (tagTop + 32.0f) / 1024.0f, rowColour);
    if (sheet >= 0) {
      m += Menu9DrawGauge(v + m, 1, x + 120.0f, y + 70.0f, 252.0f, 8.0f, Menu9HpRatio(row.member), rowColour);
      const float exp = row.member == 6 ? 0.0f : std::clamp(Menu9ExpRatio(row.member), 0.0f, 1.0f);
      m += Menu9DrawGauge(v + m, 0, x + 120.0f, y + 82.0f, 252.0f, 4.0f, exp, rowColour);
    }
    Menu9DrawQuad(sheet, v, m, sizeof v, nullptr, nullptr);
    if (p.row == 0) {
      const float strip[4] = {p.colour[0], p.colour[1], p.colour[2], A * focusStrip.current};
      Menu9Vertex s[6];
      const int32_t sn = Menu9BuildQuad(s, x + 6.0f, y + 3.0f, x + 6.0f + w - 16.0f, y + 11.0f, 0.0f, 0.0f, 0.75f,
                                        0.0703125f, 1.0f, 0.078125f, strip);
      Menu9DrawQuad(sheet, s, sn, sizeof s, nullptr, nullptr);
    }
  }
  GameScene* scene = Menu9Scene();
  if (row.faceTexture >= 0) {
    float face[4] = {c[0], c[1], c[2], A};
    if (GetPartyStatusValue(scene, row.member, 2) < 1.0f) face[0] *= 0.625f, face[1] *= 0.25f, face[2] *= 0.25f;
    Menu9Vertex v[6];
    const int32_t n = Menu9BuildQuad(v, x + 8.0f, y + 6.0f, x + 104.0f, y + 134.0f, 0.0f, 0.0f, 0.765625f, 0.0f,
                                     0.953125f, 0.5f, face);
    Menu9DrawQuad(row.faceTexture, v, n, sizeof v, nullptr, pulseAdd);
  }
  char number[24];
  Menu9TextCue level = StatusCue(x + 120.0f, y + 48.0f, 128.0f, 32.0f, 1.0f, 0, L, 1.0f);
  StatusCueText(&level, LiteralText(kStatusTextLevel));
  std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(std::round(GetPartyStatusValue(scene, row.member, 0))));
  level.fontSize = 28.0f, level.xScale = 1.1f;
  for (int32_t i = 0; i < 4; ++i) level.colour[i] = V[i];
  StatusCueText(&level, number);
  Menu9TextCue hp = StatusCue(x + 120.0f, y + 74.0f, 252.0f, 24.0f, 1.1f, 2, S, 1.0f);
  std::snprintf(number, sizeof number, "/%d", static_cast<int32_t>(std::floor(GetPartyStatusValue(scene, row.member, 1))));
  StatusCueText(&hp, number);
  hp.fontSize = 28.0f;
  for (int32_t i = 0; i < 4; ++i) hp.colour[i] = V[i];
  std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(std::floor(GetPartyStatusValue(scene, row.member, 2))));
  StatusCueText(&hp, number);
  const struct {
    float x;
    int32_t label, kind;
  } values[2] = {{120.0f, kStatusTextValue19, 19}, {260.0f, kStatusTextValue20, 20}};
  for (const auto& value : values) {
    Menu9TextCue cue = StatusCue(x + value.x, y + 124.0f, 48.0f, 28.0f, 1.5f, 0, L, 4.0f);
    StatusCueText(&cue, LiteralText(value.label));
    cue.width = 60.0f, cue.xScale = 1.1f, cue.alignment = 2;
    for (int32_t i = 0; i < 4; ++i) cue.colour[i] = V[i];
    std::snprintf(number, sizeof number, "%d",
                  static_cast<int32_t>(std::floor(GetPartyStatusValue(scene, row.member, value.kind))));
    StatusCueText(&cue, number);
  }
  if (row.member >= 0 && row.member < 20 && scene)
    if (SceneObject* o = MemberChrOf(scene, row.member)) {
      const CharConditions& cond = ChrOf(o)->m_conditions;
      const uint8_t bytes[4] = {Menu9ColorByte(c[0]), Menu9ColorByte(c[1]), Menu9ColorByte(c[2]), 255};
      const uint32_t argb = (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
      Menu9DrawStatusIcons(cond.condTime, cond.condBuild, x, y, argb, A);
    }
}
