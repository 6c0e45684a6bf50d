// The menu framework's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"
#include "menu9/async_textures.h"
#include "menu9/menu9_canvas.h"

struct GameContext;
struct TextRenderer;

// What the drawing reads: where it draws, the game it draws for, and what the menu system
// loaded and keeps for it.
struct Menu9DrawState {
  Menu9Canvas canvas = RendererMenu9Canvas();
  GameContext* context = nullptr;   // textures, the release switch, items, scene, effects
  TextRenderer* text = nullptr;     // the root record's
  int32_t uiWinTexture = -1;        // "system/ui_win.itp", loaded with the system
  EffectDataHandle menuEffect = 0;  // "efx_ze9/efx_menu.efh", 0 when not loaded
  double menuClock = 0.0;           // advanced once per frame by the layer update
  // The output rectangle of a plain sprite drawn over a letterboxed screen (the camp background
  // sets it); all zero: the whole picture of the settings.
  int32_t outputViewport[4] = {};
};

struct Menu9Area {
  Menu9DrawState draw;
  Menu9AsyncTextureTable asyncTextures;
  Menu9AsyncReader asyncReader = DefaultMenu9AsyncReader();
};

Menu9Area& GetMenu9Area();
// Every member back to its start value (tests); no asynchronous job may be running.
void ResetMenu9Area();
