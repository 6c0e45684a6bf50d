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

struct GameScene;

struct Menu9Area {
  Menu9DrawState draw;
  Menu9AsyncTextureTable asyncTextures;
  Menu9AsyncReader asyncReader = DefaultMenu9AsyncReader();
  // The scene's steps the texture hooks chain in front of.
  void (*nextLayerUpdate)(GameScene* scene, float step) = nullptr;
  void (*nextCloseUiLayers)(GameScene* scene) = nullptr;
};

Menu9Area& GetMenu9Area();
// The game the menus draw for and the root record's text renderer.
void Menu9BindDrawing(GameContext* context, TextRenderer* text);
// Binds the drawing, starts the picture cache on the context and hooks it into the scene: the
// menu layers' update pumps it once per frame, the teardown's closing of the UI layers flushes
// it and waits for a load under way. Whatever those slots held before still runs after.
void InstallMenu9Drawing(GameContext* context, TextRenderer* text);
// Every member back to its start value (tests); no asynchronous job may be running.
void ResetMenu9Area();
