// The menu9 area's state: one record, the only mutable file-scope object of the area. Each
// part of the framework keeps its own members.
#pragma once
#include <cstdint>

#include "field/frame_hooks.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_renderer.h"
#include "menu9/menu9_system.h"

struct GameContext;
struct GameScene;
struct CPyrelManager;
class CTexMgr;

struct Menu9Area {
  // The current system and its game context (set by Menu9Init).
  Menu9System* system = nullptr;
  GameContext* game = nullptr;
  Menu9FocusStack focus;
  // The menu clock and the frame number it last advanced in (-1: none yet).
  double menuClock = 0.0;
  int64_t clockFrame = -1;
  // The root classes of the screen types.
  Menu9ScreenClass screens[kMenu9ScreenTypes];
  Menu9Renderer renderer;
  // The game's hooks the area chains in front of: what it does not handle goes on to them.
  bool hooksChained = false;
  void (*nextFramePass)(GameScene* scene, FramePass pass, int32_t arg) = nullptr;
  bool (*nextMenuStep)(GameScene* scene, int32_t type, int32_t lastTick, float step) = nullptr;
  void (*nextReleaseMenu)(GameScene* scene, int32_t type, void* handle) = nullptr;
};

Menu9Area& GetMenu9Area();
// A fresh record (tests).
void ResetMenu9Area();
// The renderer's frame number (0 without a renderer).
int32_t Menu9FrameNumber();
// The game context's effect system and texture manager (null without a context).
CPyrelManager* Menu9Effects();
CTexMgr* Menu9Textures();
