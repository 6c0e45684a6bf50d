// Drawing the event portraits and comic panels on the 1920 x 1080 layout through the 2D canvas,
// and the blurred copies the portraits with a blur amount draw from.
#pragma once
#include <cstdint>

#include "game/portraits.h"

class CTexMgr;

// Portrait n's blurred copy, made from its texture (dropping one it has). A portrait whose
// texture never loaded, or a slot that is no picture, gets none.
void PortraitMakeBlur(CTexMgr* textures, PortraitSet* set, int32_t n);
void PortraitReleaseBlur(PortraitSet* set, int32_t n);
// The shown portraits of one layer (0 under the panels, 1..20 inside that panel, 999 above), in
// index order. With a clip (a panel's four fill corners, x and y) they are cut to that shape.
void PortraitDrawLayer(PortraitSet* set, int32_t layer, const float* clip = nullptr);

// Where a panel is drawn this frame: its corners after the slide and the shake, and its border
// as a strip of outer and inner points (corners 0..3, then corner 0 again).
struct KomaGeometry {
  float border[8];
  float fill[8];
  float strip[20];
};
KomaGeometry KomaPanelGeometry(const KomaPanel& panel);
// Base only (the 3D pass): the portraits under the panels. Else (the 2D pass) every open panel
// with its portraits, then the portraits above the panels.
void KomaDraw(KomaSet* komas, PortraitSet* portraits, bool baseOnly);

// The portraits' blur hooks of the running game.
void InstallPortraitDrawing();
