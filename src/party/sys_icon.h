// The icons of the game's icon sheets as the HUD, the menus and the text renderer's inline icons
// draw them: item icons (two sheets of 256, 16 x 16 cells), skill icons (two sheets of 64, 8 x 8
// cells), condition icons (one sheet of 4 x 4) and a condition icon with its time bar. Sizes are
// in pixels of the 1920 x 1080 layout; colours are 0xAARRGGBB, an add colour of 0 adds nothing.
#pragma once
#include <cstdint>

struct GameScene;
struct Vec4;

// Texture ids of the two item icon sheets; -1 until the boot sets them (nothing is drawn then).
void SetSysIconSheets(int32_t first, int32_t second);
// Item icon 0-511 as a 16 x scale square at (x, y); other icons draw nothing. Its alpha byte is
// the colour's alpha byte AND trunc(alpha x 255).
void DrawSysIcon(int32_t icon, float x, float y, float alpha, float scale, uint32_t colour, uint32_t addColour);
// Skill icon 0-79 as a 32 x scale square; any other icon draws skill icon 0 (an empty slot).
void DrawSkillIcon(GameScene* scene, int32_t icon, float x, float y, float alpha, float scale, uint32_t colour);
// Condition icon n (cell n AND 3, n >> 2 of the 4 x 4 sheet; not range-checked) as a 16 x scale
// square.
void DrawCondIcon(GameScene* scene, int32_t icon, float x, float y, float alpha, float scale, uint32_t colour,
                  uint32_t addColour);
// A condition icon of size pixels with a bar of up to three levels under it: remaining time in
// units of unit (icon 6: value per mille while no time remains).
void DrawGaugeBar(GameScene* scene, int32_t icon, float x, float y, float remaining, float unit, float value,
                  float size, uint32_t colour, float alpha);

// The custom 3D vertex of the item icon billboard (24 bytes): texture point, colour bytes
// R, G, B, A, position.
struct IconBillboardVertex {
  float u, v;
  uint8_t rgba[4];
  float x, y, z;
};
static_assert(sizeof(IconBillboardVertex) == 24);
// The billboard's quad in its own frame: half a unit wide and high, standing on the origin,
// sampling the first of the sheet's 16 x 16 cells less 1/256 of the sheet on each side.
extern const IconBillboardVertex kIconBillboardQuad[4];

// Item icon 0-511 in the world pass as the upright quad standing on a world point, turned to face
// the scene's camera, with the alpha (the fading debris). Other icons draw nothing; a sheet not
// loaded logs "TexID 変" and draws nothing. Render state 2 is (1, 127) during the draw and gets
// its second value back afterwards.
void DrawIconBillboard(GameScene* scene, int32_t icon, const Vec4* position, float alpha = 1.0f);
