// System icons (two sheets of 256 icons, 16 x 16 cells each), as the formatted text's hooks
// reach them; the owned-item count they show is the game's GetItemCount (game/member_records.h).
#pragma once
#include <cstdint>


// Texture ids of the two icon sheets; -1 until the boot sets them (nothing is drawn then).
void SetSysIconSheets(int32_t first, int32_t second);
// Icon 0-511 as a size x size square at (x, y); colour 0xRRGGBB. Other icons draw nothing.
void DrawSysIcon(int32_t icon, float x, float y, float size, float alpha, uint32_t colour);
