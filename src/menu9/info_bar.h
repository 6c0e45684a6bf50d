// The item information bar: a wide, low window along the bottom of the shop and camp screens
// that shows the description of the item under the cursor, squeezed to fit its width. The name
// line is kept for the owner and not drawn. Owners may write both texts and the pad-glyph switch
// directly.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

struct ItemEntry;

constexpr int32_t kMenu9ClassItemInfoBar = 40;
constexpr int32_t kMenu9InfoBarNameBytes = 256;
constexpr int32_t kMenu9InfoBarTextBytes = 1024;

class CMenu9ItemInfoBarObj : public CMenu9ObjBase {
 public:
  CMenu9ItemInfoBarObj();
  ~CMenu9ItemInfoBarObj() override;
  void OnDraw(float factor) override;

  // The name line from the entry's two first texts; empty for null.
  void SetItemName(const ItemEntry* entry);
  // The description from the entry's third text; empty for null.
  void SetItemDescription(const ItemEntry* entry);

  Menu9WindowStyle style{};
  int32_t texture = -1;
  char itemName[kMenu9InfoBarNameBytes] = {};
  char description[kMenu9InfoBarTextBytes] = {};
  uint8_t padGlyphs = 0;  // button codes show pad glyphs even while the keyboard is in use
};
