// The shop type emblem on the shop's title plate (one cell of a 3 x 3 grid of the menu sheet),
// and the rank-up result window: the product's icon, name and second text in a centred window
// with a bobbing continue marker and a menu effect started once, on the first frame fully open.
// While it owns the input focus its button presses reach its listener as the framework's button
// messages.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

struct ItemEntry;

constexpr int32_t kMenu9ClassShopTypeIcon = 37;
constexpr int32_t kMenu9ClassShopRankupResult = 39;

class CMenu9ShopTypeIconObj : public CMenu9ObjBase {
 public:
  CMenu9ShopTypeIconObj();
  ~CMenu9ShopTypeIconObj() override;
  void OnDraw(float factor) override;

  int32_t sheet = -1;
  int32_t emblemKind = -1;  // cell 0-8; any other value draws nothing
};

// The emblem cell's texture rectangle (u0, v0, u1, v1); false for a kind outside 0-8.
bool ShopEmblemCell(int32_t kind, float out[4]);

class CMenu9ShopRankupResultObj : public CMenu9ObjBase {
 public:
  CMenu9ShopRankupResultObj();
  ~CMenu9ShopRankupResultObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  // The product to show (null for an index outside 0-1115 or without an entry), and the width
  // its texts need.
  void SetProduct(int32_t item);

  Menu9WindowStyle style{};
  const ItemEntry* itemEntry = nullptr;
  int32_t texture = -1;
  uint8_t effectPlayed = 0;
};
