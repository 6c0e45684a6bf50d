// The shop main screen's small panels: the fee panel (the unit price and the total, or what a
// sale brings in, with a material list below for the mixing and rank-up shops), the possession
// panel (bag count, equipped count, money) on which the fee panel sits, and the before/after
// panel of the rank-up confirmation. Owners write the fields directly and refill them whenever
// the cursor moves.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

class CMenu9MaterialListObj;
struct ItemEntry;

constexpr int32_t kMenu9ClassShopTotalFee = 32;
constexpr int32_t kMenu9ClassShopPossStatus = 33;
constexpr int32_t kMenu9ClassShopBeforeAfter = 34;

class CMenu9ShopTotalFeeObj : public CMenu9ObjBase {
 public:
  CMenu9ShopTotalFeeObj();
  ~CMenu9ShopTotalFeeObj() override;
  void OnDraw(float factor) override;
  bool Open() override;

  // Sizes the panel (and its material list) for its flags and shop type.
  void Relayout();
  // The price of one unit: a quarter of the sale price in a sell shop, else the goods line's
  // price unless it is -1, then the item's own; 0 without an entry.
  void SetUnitPrice(const ItemEntry* entry, int32_t linePrice);
  // The unit line (with withUnit) and the total, right-aligned; the widths drawn.
  float DrawPriceLine(float x, float y, float w, bool withUnit, const float* colour);
  CMenu9MaterialListObj* Materials() const;

  CMenu9BaseNode* materialList = nullptr;  // the owned material list; its destructor clears this
  Menu9WindowStyle style{};
  int32_t texture = -1;
  int32_t shopType = 0;
  int32_t unitPrice = 0;
  int32_t quantity = 0;
  uint8_t showPriceLine = 1;
  uint8_t showLabel = 1;
  uint8_t hasMaterials = 0;
};

class CMenu9ShopPossStatusObj : public CMenu9ObjBase {
 public:
  CMenu9ShopPossStatusObj();
  ~CMenu9ShopPossStatusObj() override;
  void OnDraw(float factor) override;

  Menu9WindowStyle style{};
  int32_t texture = -1;
  int32_t bagCount = 0;
  int32_t equippedCount = -1;  // -1: the item is no equipment
  int32_t money = 0;
};

class CMenu9ShopItemBeforeAfterObj : public CMenu9ObjBase {
 public:
  CMenu9ShopItemBeforeAfterObj();
  ~CMenu9ShopItemBeforeAfterObj() override;
  void OnDraw(float factor) override;

  Menu9WindowStyle style{};
  int32_t texture = -1;
  int32_t sheet = -1;
  int32_t beforeItem = -1;
  int32_t afterItem = -1;
};

// A panel label: a centred text cue of size 24 shrunk to the box, in the colour (white when null)
// times the label tint, with the panels' drop shadow; its width.
float ShopDrawPanelLabel(float x, float y, float w, const char* text, const float* colour);
