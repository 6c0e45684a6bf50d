#include "menus/shop/shop_panels.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/draw_widgets.h"
#include "menu9/material_list.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/shop_tables.h"
#include "menu9/widget_slots.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kFeeTextUnit = 1195, kFeeTextTotal = 1196, kPossTextNotEquipment = 1200;
constexpr int32_t kPossLabels[3] = {1197, 1198, 1199};
constexpr float kLabelTint[3] = {0.776f, 0.749f, 0.545f};
constexpr const char* kSheetName = "system/menu9_00.itp";

// The panels' text cue: y the bottom edge, the black drop shadow (1, 2), shrunk to the box.
Menu9TextCue PanelCue(float x, float y, float width, float size, int32_t alignment, const float* colour) {
  Menu9TextCue cue;
  cue.x = x, cue.y = y, cue.width = width, cue.fontSize = size, cue.alignment = alignment;
  for (int32_t i = 0; i < 4; ++i) cue.colour[i] = colour[i];
  cue.shadowX = 1.0f, cue.shadowY = 2.0f;
  cue.shadowColour[3] = colour[3];
  cue.widthAsLimit = 1;
  cue.raiseBySize = 1;
  return cue;
}

float PanelText(float x, float y, float width, float size, int32_t alignment, const float* colour, const char* text) {
  Menu9TextCue cue = PanelCue(x, y, width, size, alignment, colour);
  cue.text = text;
  return Menu9DrawTextCue(&cue);
}

void PanelWindow(const Menu9WindowStyle& style, int32_t texture, const CMenu9BaseNode& node, float factor) {
  const float colour[4] = {style.colour[0] * node.finalColour[0], style.colour[1] * node.finalColour[1],
                           style.colour[2] * node.finalColour[2], style.colour[3] * node.finalColour[3] * factor};
  if (!(colour[3] > 0.0f)) return;
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t slot = texture >= 0 ? texture : (canvas.defaultTexture ? canvas.defaultTexture() : -1);
  Menu9Vertex v[216];
  const int32_t n = Menu9BuildWindow(v, &style, node.absX, node.absY, node.finalWidth, node.finalHeight, nullptr);
  Menu9DrawQuad(slot, v, n, sizeof v, colour, nullptr);
}

// A rule across the panel, half as bright as its colour, clear at both ends.
void PanelRule(float x, float y, float w, float fade, const float* colour) {
  const float middle[4] = {colour[0] * 0.5f, colour[1] * 0.5f, colour[2] * 0.5f, colour[3] * 0.75f};
  const float end[4] = {middle[0], middle[1], middle[2], 0.0f};
  Menu9Vertex v[18];
  const int32_t n = Menu9BuildFadedLine(v, x, x + w, fade, fade, y, 2.0f, middle, end);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  Menu9DrawQuad(canvas.defaultTexture ? canvas.defaultTexture() : -1, v, n, sizeof v, nullptr, nullptr);
}

void LoadPanelStyle(Menu9WindowStyle* style, int32_t* texture, int32_t number) {
  Menu9GetWindowStyle(style, number);
  Menu9HoldSheet(texture, style->texture);
}

int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

float ShopDrawPanelLabel(float x, float y, float w, const char* text, const float* colour) {
  const float* c = Menu9OrWhite(colour);
  const float tinted[4] = {c[0] * kLabelTint[0], c[1] * kLabelTint[1], c[2] * kLabelTint[2], c[3]};
  return PanelText(x, y, w, 24.0f, 1, tinted, text);
}

// ---- Fee panel --------------------------------------------------------------------------------

CMenu9ShopTotalFeeObj::CMenu9ShopTotalFeeObj() {
  classId = kMenu9ClassShopTotalFee;
  SetName("ShopTotalFeeObj");
  if (auto* list = new (std::nothrow) CMenu9MaterialListObj()) {
    Menu9AppendChild(this, list);
    materialList = list;
    list->watcher = &materialList;
  }
  LoadPanelStyle(&style, &texture, 2);
  JumpSize(300.0f, 96.0f);
  margins[0] = 24.0f, margins[1] = 16.0f, margins[2] = 24.0f, margins[3] = 16.0f;
  anchorX = 0, anchorY = 1;
  JumpPos(152.0f, 0.0f);
}

CMenu9ShopTotalFeeObj::~CMenu9ShopTotalFeeObj() {
  if (materialList) materialList->watcher = nullptr;
  Menu9DropSlot(&texture);
}

CMenu9MaterialListObj* CMenu9ShopTotalFeeObj::Materials() const {
  return static_cast<CMenu9MaterialListObj*>(materialList);
}

void CMenu9ShopTotalFeeObj::Relayout() {
  float h = margins[1] + margins[3];
  if (showLabel) h += 32.0f;
  if (showPriceLine) h += 32.0f;
  float w = 300.0f;
  if (hasMaterials && materialList) {
    if (showLabel || showPriceLine) h += 32.0f;
    const float listHeight = shopType == kShopRankUp || shopType == kShopRankUpFree ? 128.0f : 160.0f;
    for (float& m : materialList->margins) m = 0.0f;
    materialList->JumpSize(std::max(416.0f - margins[0] - margins[2], 0.0f), listHeight);
    h += listHeight;
    w = 416.0f;
  }
  JumpSize(w, h);
}

bool CMenu9ShopTotalFeeObj::Open() {
  if (state != kMenu9Idle) return false;
  if (!CMenu9ObjBase::Open()) return false;
  if (!hasMaterials || !materialList) {
    if (materialList) {
      const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
      materialList->SetColor(clear, true, 1, false, 0.0f);
    }
    hasMaterials = 0;
  }
  Relayout();
  if (CMenu9MaterialListObj* list = Materials()) {
    list->JumpPos(margins[0], -margins[3]);
    list->anchorX = 0, list->anchorY = 1;
    list->iconSize = 26.0f, list->lineHeight = 32.0f, list->needWidth = 68.0f, list->haveWidth = 68.0f;
  }
  return true;
}

void CMenu9ShopTotalFeeObj::SetUnitPrice(const ItemEntry* entry, int32_t linePrice) {
  if (!entry) {
    unitPrice = 0;
  } else if (shopType == kShopSell) {
    // A sale is priced by the alias entry; an alias outside the table has no price to read.
    const ItemEntry* alias = Menu9ItemRecord(entry->id);
    unitPrice = alias ? Menu9ItemPrice(*alias) >> 2 : 0;
  } else {
    unitPrice = linePrice != -1 ? linePrice : Menu9ItemPrice(*entry);
  }
}

float CMenu9ShopTotalFeeObj::DrawPriceLine(float atX, float atY, float w, bool withUnit, const float* tint) {
  const float* c = Menu9OrWhite(tint);
  char text[128];
  float drawn = 0.0f, boxX = atX, boxW = w;
  if (withUnit) {
    CheckedFormat(text, sizeof text, LiteralText(kFeeTextUnit), {unitPrice, quantity});
    drawn += PanelText(atX, atY, w * 0.65f, 28.0f, 2, c, text);
    boxX = atX + w * 0.65f, boxW = w * 0.35f;
  }
  const int64_t total = int64_t{unitPrice} * quantity;
  CheckedFormat(text, sizeof text, LiteralText(kFeeTextTotal), {Saturated(total)});
  float totalColour[4] = {c[0], c[1], c[2], c[3]};
  const GameScene* scene = Menu9Scene();
  const int64_t money = scene ? int64_t{scene->save.money} : 0;
  if (shopType != kShopSell && total > money) totalColour[1] *= 0.5f, totalColour[2] *= 0.5f;
  drawn += PanelText(boxX, atY, boxW, 28.0f, 2, totalColour, text);
  return drawn;
}

void CMenu9ShopTotalFeeObj::OnDraw(float factor) {
  PanelWindow(style, texture, *this, factor);
  const float C[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  const char* label = nullptr;
  switch (shopType) {
    case kShopBuy: label = LiteralText(1191); break;
    case kShopSell: label = LiteralText(1192); break;
    case kShopMixFree: case kShopMix: label = LiteralText(1194); break;
    case kShopRankUp: case kShopRankUpFree: label = LiteralText(1193); break;
    default: break;
  }
  const float x0 = absX + margins[0], cw = finalWidth - margins[0] - margins[2];
  float y0 = absY + margins[1];
  const CMenu9MaterialListObj* list = hasMaterials ? Materials() : nullptr;
  const float mw = list ? std::max(list->finalWidth - list->margins[0] - list->margins[2] - list->needWidth -
                                       list->haveWidth, 80.0f)
                        : 0.0f;
  if (showLabel) {
    if (showPriceLine) {
      const float o = list ? 32.0f : 28.0f;
      ShopDrawPanelLabel(x0, y0 + o, list ? mw : cw, label, C);
      DrawPriceLine(x0, y0 + o + 32.0f, cw, true, C);
      y0 += 64.0f;
    } else {
      const float lw = list ? mw : cw * 0.5f;
      y0 += 32.0f;
      ShopDrawPanelLabel(x0, y0, lw, label, C);
      DrawPriceLine(x0 + lw, y0, cw - lw, false, C);
    }
  }
  if (list && (showLabel || showPriceLine)) PanelRule(x0, y0 + 12.0f, cw, 64.0f, C);
}

// ---- Possession panel -------------------------------------------------------------------------

CMenu9ShopPossStatusObj::CMenu9ShopPossStatusObj() {
  classId = kMenu9ClassShopPossStatus;
  SetName("ShopPossStatusObj");
  LoadPanelStyle(&style, &texture, 2);
  JumpSize(300.0f, 146.0f);
  margins[0] = 24.0f, margins[1] = 16.0f, margins[2] = 24.0f, margins[3] = 16.0f;
  anchorX = 0, anchorY = 1;
  JumpPos(152.0f, 0.0f);
}

CMenu9ShopPossStatusObj::~CMenu9ShopPossStatusObj() { Menu9DropSlot(&texture); }

void CMenu9ShopPossStatusObj::OnDraw(float factor) {
  PanelWindow(style, texture, *this, factor);
  const float a = finalColour[3] * factor;
  const float x0 = absX + margins[0], y0 = absY + margins[1], cw = finalWidth - margins[0] - margins[2];
  const float labelColour[4] = {finalColour[0] * kLabelTint[0], finalColour[1] * kLabelTint[1],
                                finalColour[2] * kLabelTint[2], a};
  const float valueColour[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  char values[3][256];
  std::snprintf(values[0], sizeof values[0], "%d", bagCount);
  if (equippedCount < 0) Menu9CopyText(values[1], sizeof values[1], LiteralText(kPossTextNotEquipment));
  else std::snprintf(values[1], sizeof values[1], "%d", equippedCount);
  std::snprintf(values[2], sizeof values[2], "%d", money);
  constexpr float kRowBottom[3] = {32.0f, 70.0f, 108.0f};
  for (int32_t r = 0; r < 3; ++r) {
    PanelText(x0, y0 + kRowBottom[r], cw * 0.45f, 24.0f, 0, labelColour, LiteralText(kPossLabels[r]));
    PanelText(x0 + cw * 0.45f, y0 + kRowBottom[r], cw * 0.55f, 28.0f, 2, valueColour, values[r]);
  }
  PanelRule(x0, y0 + 34.0f, cw, cw * 0.2f, valueColour);
  PanelRule(x0, y0 + 72.0f, cw, cw * 0.2f, valueColour);
}

// ---- Before/after panel -----------------------------------------------------------------------

CMenu9ShopItemBeforeAfterObj::CMenu9ShopItemBeforeAfterObj() {
  classId = kMenu9ClassShopBeforeAfter;
  SetName("ShopItemBeforeAfterObj");
  LoadPanelStyle(&style, &texture, 12);
  Menu9HoldSheet(&sheet, kSheetName);
  JumpSize(904.0f, 128.0f);
  for (float& m : margins) m = 32.0f;
}

CMenu9ShopItemBeforeAfterObj::~CMenu9ShopItemBeforeAfterObj() {
  Menu9DropSlot(&texture);
  Menu9DropSlot(&sheet);
}

void CMenu9ShopItemBeforeAfterObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  PanelWindow(style, texture, *this, factor);
  Menu9ItemLine line;
  line.width = 380.0f, line.height = 64.0f, line.nameWidth = 380.0f;
  const float first[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  const float second[4] = {finalColour[0], finalColour[1] * 0.773f, finalColour[2] * 0.329f, a};
  for (int32_t i = 0; i < 4; ++i) line.nameColour[i] = first[i], line.lineColour[i] = second[i], line.rightColour[i] = first[i];
  line.x = absX + margins[0], line.y = absY + margins[1];
  Menu9DrawItemRow(beforeItem, line);
  line.x = absX + finalWidth - margins[2] - 380.0f;
  Menu9DrawItemRow(afterItem, line);
  const float cx = absX + finalWidth / 2.0f, cy = absY + finalHeight / 2.0f;
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, cx - 32.0f, cy - 24.0f, cx + 32.0f, cy + 24.0f, 0.0f, 0.0f, 0.96875f, 0.75f, 1.0f,
                                   0.7734375f, first);
  Menu9DrawQuad(sheet, v, n, sizeof v, nullptr, nullptr);
}
