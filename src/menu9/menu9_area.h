// The menu9 area's state: one record, the only mutable file-scope object of the area. Each
// part of the framework keeps its own members.
#pragma once
#include <cstdint>

#include "field/area_change.h"
#include "field/frame_hooks.h"
#include "menu9/async_textures.h"
#include "menu9/menu9_canvas.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"

struct GameContext;
struct GameScene;
struct CPyrelManager;
struct TextRenderer;
class CTexMgr;
struct UserRenderTarget;

// What the drawing reads besides the system and its game: where it draws and with which text.
struct Menu9DrawState {
  Menu9Canvas canvas = RendererMenu9Canvas();
  TextRenderer* text = nullptr;  // the root record's
  // The output rectangle of a plain sprite drawn over a letterboxed screen (the camp background
  // sets it); all zero: the whole picture of the settings.
  int32_t outputViewport[4] = {};
};

struct Menu9Area {
  // The current system and the game context the menus run and draw for (set by Menu9Init and
  // Menu9BindDrawing): textures, the release switch, items, scene, effects.
  Menu9System* system = nullptr;
  GameContext* game = nullptr;
  Menu9FocusStack focus;
  // The menu clock and the frame number it last advanced in (-1: none yet).
  double menuClock = 0.0;
  int64_t clockFrame = -1;
  // The root classes of the screen types.
  Menu9ScreenClass screens[kMenu9ScreenTypes];
  Menu9DrawState draw;
  Menu9DrawOrders drawOrders;
  // Whether a "file:label" call names a loaded script function (null: the game's own look-up).
  int32_t (*resolveScriptLabel)(const char* call) = nullptr;
  Menu9AsyncTextureTable asyncTextures;
  Menu9AsyncReader asyncReader = DefaultMenu9AsyncReader();
  // The menu models' supersampling target and the render size it was made for.
  UserRenderTarget* modelTarget = nullptr;
  int32_t modelTargetSize[2] = {};
  // The game's hooks the area chains in front of: what it does not handle goes on to them.
  bool hooksChained = false;
  void (*nextFramePass)(GameScene* scene, FramePass pass, int32_t arg) = nullptr;
  void (*nextAreaStep)(GameScene* scene, AreaStep step) = nullptr;
};

Menu9Area& GetMenu9Area();
// Every member back to its start value (tests); no asynchronous job may be running.
void ResetMenu9Area();
// The game the menus draw for and the root record's text renderer.
void Menu9BindDrawing(GameContext* context, TextRenderer* text);
// Binds the drawing and starts the picture cache on the context. The menu layers' update pumps
// the cache and the closing of all layers flushes it (see Menu9UpdateLayer, Menu9CloseAllLayers).
void InstallMenu9Drawing(GameContext* context, TextRenderer* text);
// The canvas's frame number (0 without one).
int32_t Menu9FrameNumber();
// The game context's effect system and texture manager (null without a context).
CPyrelManager* Menu9Effects();
CTexMgr* Menu9Textures();
