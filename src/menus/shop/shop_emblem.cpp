#include "menus/shop/shop_emblem.h"

#include <algorithm>

#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
#include "table/balance.h"
#include "table/item_table.h"

namespace {

constexpr const char* kEmblemSheet = "system/menu9_00.itp";
constexpr int32_t kResultTextName = 630, kResultTextSecond = 631;
constexpr const char* kRankupEffectRow = "MENU9_SHOP_EFX_RANKUP";

bool UnderMenuLayer2(void* node) {
  const Menu9System* system = Menu9Current();
  return system && system->layers[2] && Menu9IsInSubtree(system->layers[2], static_cast<CMenu9BaseNode*>(node), 0);
}

float FormattedWidth(const char* text, float size) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  float w = 0.0f;
  int32_t lines = 0;
  if (canvas.measureFormatted && text) canvas.measureFormatted(text, size, &w, &lines);
  return w;
}

void ResultText(float x, float y, const char* text, float size, const float* colour) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (!text[0] || !(colour[3] > 0.0f) || !canvas.drawFormatted) return;
  canvas.drawFormatted(x, y, text, size, colour[3], 1.0f, 99999, Menu9PackArgb(colour), 0, nullptr);
}

}  // namespace

bool ShopEmblemCell(int32_t kind, float out[4]) {
  if (kind < 0 || kind > 8) return false;
  const float col = static_cast<float>(kind % 3), row = static_cast<float>(kind / 3);
  out[0] = 0.640625f + 0.109375f * col;
  out[1] = 0.75f + 0.046875f * row;
  out[2] = 0.75f + 0.109375f * col;
  out[3] = 0.796875f + 0.046875f * row;
  return true;
}

// ---- Emblem -----------------------------------------------------------------------------------

CMenu9ShopTypeIconObj::CMenu9ShopTypeIconObj() {
  classId = kMenu9ClassShopTypeIcon;
  SetName("ShopTypeIconObj");
  Menu9HoldSheet(&sheet, kEmblemSheet);
  JumpSize(224.0f, 96.0f);
}

CMenu9ShopTypeIconObj::~CMenu9ShopTypeIconObj() { Menu9DropSlot(&sheet); }

void CMenu9ShopTypeIconObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  float uv[4];
  if (!(a > 0.0f) || !ShopEmblemCell(emblemKind, uv)) return;
  const float x = absX + (finalWidth - 224.0f) / 2.0f, y = absY + (finalHeight - 96.0f) / 2.0f;
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, x, y, x + 224.0f, y + 96.0f, 0.0f, 0.0f, uv[0], uv[1], uv[2], uv[3], colour);
  Menu9DrawQuad(sheet, v, n, sizeof v, nullptr, nullptr);
}

// ---- Rank-up result window --------------------------------------------------------------------

CMenu9ShopRankupResultObj::CMenu9ShopRankupResultObj() {
  classId = kMenu9ClassShopRankupResult;
  SetName("ShopRankupResultObj");
  Menu9GetWindowStyle(&style, 13);
  Menu9HoldSheet(&texture, style.texture);
  JumpSize(488.0f, 176.0f);
  margins[0] = 48.0f, margins[1] = 24.0f, margins[2] = 48.0f, margins[3] = 24.0f;
  anchorX = 3, anchorY = 3;
  JumpPos(0.0f, 0.0f);
  Menu9SetSlideDuration(this, 3.0f, false, 0);
}

CMenu9ShopRankupResultObj::~CMenu9ShopRankupResultObj() { Menu9DropSlot(&texture); }

void CMenu9ShopRankupResultObj::SetProduct(int32_t item) {
  itemEntry = Menu9ItemRecord(item);
  if (!itemEntry) return;
  char name[256], second[256];
  CheckedFormat(name, sizeof name, LiteralText(kResultTextName), {itemEntry->name});
  CheckedFormat(second, sizeof second, LiteralText(kResultTextSecond), {itemEntry->text2});
  const float w = std::max({FormattedWidth(name, 40.0f), 120.0f, FormattedWidth(second, 28.0f)}) + 232.0f;
  JumpSize(w, 176.0f);
}

void CMenu9ShopRankupResultObj::OnUpdate(float dt) { InputIfFocused(dt); }

void CMenu9ShopRankupResultObj::OnDraw(float factor) {
  const float a = finalColour[3];
  const float alpha = a * factor;
  const float window[4] = {style.colour[0] * finalColour[0], style.colour[1] * finalColour[1],
                           style.colour[2] * finalColour[2], style.colour[3] * alpha};
  if (!(window[3] > 0.0f)) return;
  {
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &style, absX, absY, finalWidth, finalHeight, nullptr);
    Menu9DrawQuad(texture, v, n, sizeof v, window, nullptr);
  }
  if (!itemEntry) return;
  // The content box stays centred while the window grows open.
  const float cw = width - margins[0] - margins[2], ch = height - margins[1] - margins[3];
  const float x0 = absX + (finalWidth - width) / 2.0f + margins[0];
  const float y0 = absY + (finalHeight - height) / 2.0f + margins[1];
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3]};
  Menu9DrawIcon(Menu9ItemIcon(*itemEntry), x0, y0, 128.0f, 128.0f, colour);
  const float text[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  char name[256];
  CheckedFormat(name, sizeof name, LiteralText(kResultTextName), {itemEntry->name});
  const char* secondText = itemEntry->text2 ? itemEntry->text2 : "";
  if (!secondText[0]) {
    ResultText(x0 + 136.0f, y0 + (ch - 40.0f) / 2.0f, name, 40.0f, text);
  } else {
    const float mid = y0 + ch / 2.0f, tw = cw - 136.0f;
    ResultText(x0 + 136.0f, mid - 52.0f, name, 40.0f, text);
    const float end[4] = {text[0], text[1], text[2], 0.0f};
    Menu9Vertex v[18];
    const int32_t n = Menu9BuildFadedLine(v, x0 + 136.0f, x0 + 136.0f + tw, tw / 8.0f, tw / 8.0f, mid, 1.0f, text, end);
    const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
    Menu9DrawQuad(canvas.defaultTexture ? canvas.defaultTexture() : -1, v, n, sizeof v, nullptr, nullptr);
    char second[256];
    CheckedFormat(second, sizeof second, LiteralText(kResultTextSecond), {secondText});
    ResultText(x0 + 136.0f, mid + 12.0f, second, 28.0f, text);
  }
  if (a < 1.0f) return;
  Menu9DrawBobArrow(x0 + cw - 16.0f, y0 + ch - 32.0f, text);
  if (effectPlayed) return;
  const int32_t row = FindBalanceRow(kRankupEffectRow);
  const float effect = GetBalanceValue(row, 0), dx = GetBalanceValue(row, 1), dy = GetBalanceValue(row, 2);
  const float scale = GetBalanceValue(row, 3);
  const Menu9EffectOwner owner{this, &hasEffects, &effectFollow, &effectGroup, UnderMenuLayer2};
  Menu9PlayEffect(owner, static_cast<uint32_t>(effect), x0 + 64.0f + dx, y0 + 128.0f + dy, scale);
  effectPlayed = 1;
}
