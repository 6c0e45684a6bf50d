// System icons (two sheets of 256 icons, 16 x 16 cells each) and the owned-item count, as the
// formatted text's hooks reach them.
#pragma once
#include <cstdint>

struct GameScene;

// Texture ids of the two icon sheets; -1 until the boot sets them (nothing is drawn then).
void SetSysIconSheets(int32_t first, int32_t second);
// Icon 0-511 as a size x size square at (x, y); colour 0xRRGGBB. Other icons draw nothing.
void DrawSysIcon(int32_t icon, float x, float y, float size, float alpha, uint32_t colour);
// How many of item 0-1115 the party owns; 0 until the party exists.
int32_t GetItemCount(GameScene* scene, int32_t item);
