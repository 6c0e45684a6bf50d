// The key-item bar at the bottom of the field screen: the party's key items in display order,
// scrolled with two buttons and used or examined with two more. Using an item queues its
// "item:<event>" script, or, while the free cursor has a target that lists the item, runs the
// target's script for it and answers the free cursor with 3.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;
struct ItemPalette;

constexpr int32_t kItemPaletteType = 163;   // key items
constexpr int32_t kItemPaletteFlag = 538;   // the bar exists while this game flag is set
constexpr float kItemPaletteInfoTicks = 120.0f;

void InitItemPalette(ItemPalette* palette, GameScene* scene);
bool ItemPaletteFinished(const ItemPalette* palette);
// Drops items the party no longer holds and appends newly held key items in display order.
void RefreshItemPaletteList(ItemPalette* palette);
void MoveItemPaletteCursor(ItemPalette* palette, bool right);
void UseItemPaletteEntry(ItemPalette* palette, bool look);
void UpdateItemPalette(ItemPalette* palette, float step);
// What the bar draws, on the 1920 x 1080 layout: sheet sprites (texel rectangles of the field
// icon sheet), item icons and the two button hints, in drawing order.
enum class ItemPalettePiece : uint8_t { kSheet, kItemIcon, kPadGlyph, kName };
struct ItemPaletteSprite {
  ItemPalettePiece piece;
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;  // texels (sheet pieces)
  float alpha;
  float angle;
  uint32_t argb;
  int32_t number;        // icon number or pad slot
  float size;            // name: its text size
};
// Twelve slots (ten and one fading in at each end) with their icons, the cursor, two hints and
// the pop-up's three panel pieces and name.
constexpr int32_t kItemPaletteMaxSprites = 2 * 12 + 1 + 2 + 4;
// The bar's pieces around the bottom-centre anchor (bx, by); their count. The name piece's
// width is measured with measure (null: 0 wide).
int32_t LayoutItemPalette(const ItemPalette* palette, float bx, float by, float (*measure)(const char* text, float size),
                          ItemPaletteSprite* out);
void DrawItemPalette(GameContext* context, const ItemPalette* palette);
// The scene's per-frame part: steps the bar, frees it once it has faded out with its flag
// clear, and makes one when the flag is set and none exists.
void ItemPaletteSceneStep(GameScene* scene, float step);
