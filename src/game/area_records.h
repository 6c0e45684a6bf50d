// Records of areas above the game that the game's scene and context hold for them: the game
// keeps and clears the pointers and never looks inside. The owning area's record derives from
// its base and casts back: the field's FieldMap and FieldScene, menu9's MenuData.
#pragma once
#include <cstdint>

struct SceneFieldMapBase {};
struct SceneFieldBase {};
struct GameMenuBase {};
// The menus' party panel (menu9's Menu9PartyPanel).
struct PartyPanelBase {};
// The open menu layer over the field (menu9's MenuLayerRecord); the effect shading reads only
// whether one is open and active.
struct MenuLayerBase {
  uint8_t active = 0;
};
