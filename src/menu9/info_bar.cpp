#include "menu9/info_bar.h"

#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_text.h"
#include "menu9/widget_slots.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kInfoBarTextName = 599, kInfoBarTextDescription = 600;
constexpr float kInfoBarInset = 19.0f;
constexpr float kInfoBarTextSize = 32.0f;

}  // namespace

CMenu9ItemInfoBarObj::CMenu9ItemInfoBarObj() {
  classId = kMenu9ClassItemInfoBar;
  SetName("ItemInfoBarObj");
  Menu9GetWindowStyle(&style, 0);
  for (float& c : style.colour) c = 1.0f;
  Menu9HoldSheet(&texture, style.texture);
  JumpSize(864.0f, 104.0f);
  margins[0] = 32.0f, margins[1] = 16.0f, margins[2] = 32.0f, margins[3] = 16.0f;
  ignoreAncestorSlide = 1;
  slideKind = 4;
  zoomKind = 0;
  fadeMode = 0;
}

CMenu9ItemInfoBarObj::~CMenu9ItemInfoBarObj() { Menu9DropSlot(&texture); }

void CMenu9ItemInfoBarObj::SetItemName(const ItemEntry* entry) {
  char text[kMenu9InfoBarNameBytes] = {};
  if (entry) CheckedFormat(text, sizeof text, LiteralText(kInfoBarTextName), {entry->name, entry->text2});
  Menu9CopyText(itemName, sizeof itemName, text);
}

void CMenu9ItemInfoBarObj::SetItemDescription(const ItemEntry* entry) {
  char text[kMenu9InfoBarTextBytes] = {};
  if (entry) CheckedFormat(text, sizeof text, LiteralText(kInfoBarTextDescription), {entry->text3});
  Menu9CopyText(description, sizeof description, text);
}

void CMenu9ItemInfoBarObj::OnDraw(float factor) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const float window[4] = {style.colour[0] * finalColour[0], style.colour[1] * finalColour[1],
                           style.colour[2] * finalColour[2], style.colour[3] * finalColour[3] * factor};
  if (window[3] > 0.0f) {
    Menu9Vertex v[216];
    const int32_t n = Menu9BuildWindow(v, &style, absX, absY, finalWidth, finalHeight, nullptr);
    // Without its sheet the window still shows, plain.
    const int32_t slot = texture >= 0 ? texture : (canvas.defaultTexture ? canvas.defaultTexture() : -1);
    Menu9DrawQuad(slot, v, n, sizeof v, window, nullptr);
  }
  if (canvas.keepPadGlyphs) canvas.keepPadGlyphs(padGlyphs != 0);
  const float alpha = finalColour[3] * factor;
  if (description[0] && alpha > 0.0f && canvas.drawFormatted) {
    const float available = finalWidth - margins[2] - margins[0] - kInfoBarInset;
    float scale = 1.0f;
    if (available > 0.0f && canvas.measureFormatted) {
      float measured = 0.0f;
      int32_t lines = 0;
      canvas.measureFormatted(description, kInfoBarTextSize, &measured, &lines);
      if (measured > available) scale = available / (measured > 1.0f ? measured : 1.0f);
    }
    const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
    canvas.drawFormatted(absX + margins[0] + kInfoBarInset, absY + margins[1], description, kInfoBarTextSize, alpha, scale, 99999,
                         Menu9PackArgb(colour), 0, nullptr);
  }
  if (canvas.keepPadGlyphs) canvas.keepPadGlyphs(false);
}
